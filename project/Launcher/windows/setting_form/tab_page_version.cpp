/*
 * Fills the versions page. Both version labels are built by VersionLine from one language text,
 * and they are refreshed together with the two update buttons from the store's UI view. Each
 * update button cancels the window before asking the store's relay to start its check. The labels
 * start empty and get their text in the Refresh that ends Init. The agreement and privacy buttons
 * are shown only when the game services report that their link opens.
 */
#include "project/Launcher/windows/setting_form/tab_page_version.h"

#include <utility>

#include "base/util/string_util.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/services/events/usage_events.h"
#include "project/Launcher/windows/setting_form/named_descendant.h"
#include "project/Launcher/windows/setting_form/setting_form.h"
#include "project/Launcher/windows/setting_form/tab_page_resource.h"
#include "ui/language_table.h"

namespace SettingComponents {
namespace {

constexpr size_t kVersionLineLength = 260;

}  // namespace

std::u16string TabPageVersion::VersionLine(const std::u16string& text,
                                           const std::u16string& version) {
  std::u16string line = text;
  const size_t wide = line.find(u"%ls");
  const size_t narrow = line.find(u"%s");
  // Only the earlier placeholder is replaced, once: "%s of %ls" with "1.2" gives "1.2 of %ls".
  // Text with neither placeholder stays as it is, apart from the cut.
  if (wide != std::u16string::npos && (narrow == std::u16string::npos || wide <= narrow)) {
    line.replace(wide, 3, version);
  } else if (narrow != std::u16string::npos) {
    line.replace(narrow, 2, version);
  }
  // The cut comes after substitution, so a long version can push the end of the text off.
  if (line.size() > kVersionLineLength) line.resize(kVersionLineLength);
  return line;
}

void TabPageVersion::Init(const std::u16string& page_name, SettingForm* owner) {
  TabPage::Init(page_name, owner);
  launcher_update_ = FindNamed<ui::Button>(this, u"btn_launcher_update");
  if (launcher_update_ != nullptr) {
    launcher_update_->AttachClick(
        [this](ui::EventArgs* event) { return OnLauncherUpdateClick(event); });
  }
  launcher_version_ = FindNamed<ui::Label>(this, u"label_launcher_version");
  // Left empty here; the Refresh at the end of Init writes the version line.
  if (launcher_version_ != nullptr) launcher_version_->SetText(std::u16string());
  game_update_ = FindNamed<ui::Button>(this, u"btn_game_update");
  if (game_update_ != nullptr) {
    game_update_->AttachClick([this](ui::EventArgs* event) { return OnGameUpdateClick(event); });
  }
  game_version_ = FindNamed<ui::Label>(this, u"label_game_version");
  if (game_version_ != nullptr) game_version_->SetText(std::u16string());

  AttachAboutLinks(owner->Store());
  Refresh();
}

void TabPageVersion::AttachAboutLinks(LauncherStore& store) {
  const std::pair<const char16_t*, const char*> links[] = {{u"btn_agreement", "Service"},
                                                           {u"btn_privacy", "Privacy"}};
  for (const auto& [name, key] : links) {
    auto* button = FindNamed<ui::Button>(this, name);
    if (button == nullptr) continue;
    // A link the skin gives no web address would open nothing: not offered.
    // Its row keeps its place, so the pages keep their heights (the tabs
    // follow the pages by their offsets).
    const std::string link = key;
    // Hidden, not removed: the click handler is still attached below, and it acts only when this
    // button sends the click.
    button->SetVisible(store.gameServices().LinkOpens(link));
    // The handler keeps this store pointer and a copy of the key, so the store has to outlive the
    // button's events.
    LauncherStore* owner_store = &store;
    button->AttachClick([button, owner_store, link](ui::EventArgs* event) {
      if (event->pSender == button) owner_store->gameServices().OpenLink(link, true);
      return true;
    });
  }
}

void TabPageVersion::ResetControls() {
  launcher_update_ = nullptr;
  launcher_version_ = nullptr;
  game_update_ = nullptr;
  game_version_ = nullptr;
}

void TabPageVersion::Refresh() {
  if (owner_ == nullptr) return;
  // Both update buttons lock while any flow runs; the game's button also needs an installed
  // version.
  const bool enabled = !IsUpdateFlowBusy(owner_->Store());
  const StoreUiView view = owner_->Store().UiView();
  // Without a game there is nothing to update: the install is the main
  // button's.
  const bool gameInstalled = !view.localGameVersion.empty();
  if (launcher_update_ != nullptr) launcher_update_->SetEnabled(enabled);
  if (game_update_ != nullptr) game_update_->SetEnabled(enabled && gameInstalled);
  const ui::LanguageTable& table = ui::LanguageTable::GetInstance();
  const std::u16string text = table.GetText(u"STRING_VERSION_LABEL");
  if (launcher_version_ != nullptr) {
    // The program that runs, not a staged one waiting for the restart.
    const std::string& running =
        view.runningLauncherVersion.empty() ? view.launcherVersion : view.runningLauncherVersion;
    launcher_version_->SetText(VersionLine(text, kbase::UTF8ToUTF16(running)));
  }
  if (game_version_ != nullptr) {
    // Without a game, the same template shows the not-installed text where the version would be.
    game_version_->SetText(VersionLine(
        text, gameInstalled ? kbase::UTF8ToUTF16(view.displayGameVersion)
                            : table.GetText(u"STRING_VERSION_NOT_INSTALLED")));
  }
}

bool TabPageVersion::OnLauncherUpdateClick(ui::EventArgs* event) {
  if (event->pSender != launcher_update_ || owner_ == nullptr) return true;
  // Usage events go first, then the button is disabled, the window cancelled and the check
  // started. Unlike the game check, the launcher check is not refused while the game runs.
  LauncherStore& store = owner_->Store();
  SendLauncherDetailEvent(&store, "21", "", "", "");
  SendInstallAttribution(&store, "click_launch_update_launcher", "", "", "");
  launcher_update_->SetEnabled(false);
  owner_->Cancel();
  store.relay().StartLauncherCheck();
  return true;
}

bool TabPageVersion::OnGameUpdateClick(ui::EventArgs* event) {
  if (event->pSender != game_update_ || owner_ == nullptr) return true;
  // Refused while the game runs, the same as a repair; otherwise the same order as the launcher
  // check, with both check flags set to true.
  if (RefuseWhileGameRuns(owner_)) return true;
  LauncherStore& store = owner_->Store();
  SendLauncherDetailEvent(&store, "20", "", "", "");
  SendInstallAttribution(&store, "click_launch_update_game", "", "", "");
  game_update_->SetEnabled(false);
  owner_->Cancel();
  store.relay().StartGameCheck(true, true);
  return true;
}

}  // namespace SettingComponents

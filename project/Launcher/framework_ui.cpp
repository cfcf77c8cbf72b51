/*
 * Starts and ends the UI framework, and routes the launcher's font and store hooks into it.
 * StartFrameworkUi registers the widget tags, binds the font hooks and opens the skin package,
 * then starts the global manager on the resource root and the default theme. BindFrameworkHooks
 * fills StoreHooks with lambdas that convert UTF-8 keys and channels to UTF-16 for the language
 * table and the global manager. It binds the font hooks again, beside the skin reading and keeping
 * functions.
 */
#include "project/Launcher/framework_ui.h"

#include "base/util/string_util.h"
#include "project/Launcher/skin_package.h"
#include "project/Launcher/core/store_hooks.h"
#include "project/Launcher/services/system/font_installer.h"
#include "ui/controls/control_widgets.h"
#include "ui/font_settings.h"
#include "ui/global_manager.h"
#include "ui/language_table.h"

namespace {

constexpr char16_t kResourceRoot[] = u"resources/";
constexpr char16_t kTheme[] = u"themes/default";

ui::FontFaceSet ToFrameworkSet(CarriedFaceSet set) {
  // Every set other than kSystem maps to the button set.
  return set == CarriedFaceSet::kSystem ? ui::FontFaceSet::kSystem : ui::FontFaceSet::kButton;
}

void BindFontSettings() {
  FontSettingsHooks hooks;
  hooks.setFaces = [](CarriedFaceSet set, const CarriedFontFaces& faces) {
    // The three probed faces are passed on in regular, bold, italic order.
    ui::SetProbedFontFaces(ToFrameworkSet(set), {faces.regular, faces.bold, faces.italic});
  };
  hooks.setAntiAlias = [](bool antiAlias) { ui::SetTextAntiAlias(antiAlias); };
  SetFontSettingsHooks(std::move(hooks));
}

}  // namespace

void StartFrameworkUi(const std::string& language) {
  // The widget tags are known before the first layout is read.
  ui::RegisterControlWidgets();
  BindFontSettings();
  // The package is opened before Startup, which reads the theme and language table from it.
  PrepareSkinPackage();
  ui::GlobalManager::Startup(kResourceRoot, ui::CreateControlCallback(), kTheme,
                             kbase::UTF8ToUTF16(language));
}

void ShutdownFrameworkUi() { ui::GlobalManager::Shutdown(); }

void BindFrameworkHooks(StoreHooks* hooks) {
  hooks->languageText = [](const std::string& key) {
    return ui::LanguageTable::GetInstance().GetText(kbase::UTF8ToUTF16(key));
  };
  hooks->addLanguageOverride = [](const std::string& key, const std::u16string& text) {
    ui::LanguageTable::GetInstance().SetOverrideText(kbase::UTF8ToUTF16(key), text);
  };
  hooks->readResourceFile = ReadSkinThemeFile;
  hooks->setUiChannel = [](const std::string& channel) {
    ui::GlobalManager::SetChannel(kbase::UTF8ToUTF16(channel));
  };
  // A package an update delivered is opened, then its tables are read again.
  hooks->reloadSkin = [] {
    // The package is opened again first, so the reload reads the tables of the package the update
    // delivered.
    PrepareSkinPackage();
    ui::GlobalManager::ReloadSkin(std::u16string(), nullptr);
  };
  hooks->keepSkinPackage = KeepUsableSkinPackage;
  BindFontSettings();
}

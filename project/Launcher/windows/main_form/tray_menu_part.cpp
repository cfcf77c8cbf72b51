/*
 * Fills the tray menu once on Attach, shows it on demand against the main window's handle, and
 * closes it on Detach.
 */
#include "project/Launcher/windows/main_form/tray_menu_part.h"

#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/windows/main_form/main_form.h"
#include "base/util/string_util.h"
#include "ui/global_manager.h"
#include "ui/language_table.h"

void TrayMenuPart::Attach(MainForm& form) {
  // OnTrayMenu relies on Attach having run; before that, the owner handle is null.
  owner_ = form.GetHWND();
  const ui::LanguageTable& texts = ui::LanguageTable::GetInstance();
  menu_.AppendItem(kMsgShowLauncher, texts.GetText(u"STRING_NOTIFYTRAY_OPEN"));
  menu_.AppendItem(kMsgExitLauncher, texts.GetText(u"STRING_NOTIFYTRAY_EXIT"));
  // The language is read once, so a later switch leaves the items unchanged.
  menu_.SetLanguage(kbase::UTF16ToUTF8(ui::GlobalManager::GetRunningLanguage()));
}

bool TrayMenuPart::OnTrayMenu(int x, int y) {
  return menu_.Track(platform::TPM_BOTTOMALIGN, platform::Point{x, y}, owner_);
}

void TrayMenuPart::Detach() { menu_.Close(); }

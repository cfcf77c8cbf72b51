#pragma once
// The main window's side of the settings window: "btn_settings" opens it
// (owned by the main window, one at a time), the main window's state refresh
// reaches its pages, the resources page chooses folders with the desktop's
// folder picker, and confirmed settings that turn automatic update on start
// an update that waits. UI thread only.

#include <cstdint>

#include "project/Launcher/windows/main_form/main_form_part.h"

class SettingFormPart : public MainFormPart {
 public:
  SettingFormPart() = default;

  void Attach(MainForm& form) override;
  void OnRefreshState() override;
  bool OnClick(ui::EventArgs& event) override;

 private:
  // The settings window's answer (1 confirmed, 0 cancelled); |mayStartBefore|
  // whether automatic update could start an update when it opened.
  static void OnSettingsClosed(MainForm& form, int32_t result, bool mayStartBefore);

  MainForm* form_ = nullptr;
};

/*
 * Builds and attaches the panels for the form's store, then replays the last stored pre-download
 * report.
 */
#include "project/Launcher/windows/panels_part/main_panels_part.h"

#include "project/Launcher/windows/main_form/main_form.h"

void MainPanelsPart::Attach(MainForm& form) {
  panels_ = std::make_unique<MainComponents::MainPanels>(form.store(), form);
  panels_->Attach();
  if (preDownloadStatus_) panels_->SelectPreDlcPanel(preDownloadStatus_->first, preDownloadStatus_->second);
}

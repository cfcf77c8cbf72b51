/*
 * Forwards main window events to a MainPanels object that exists only between Attach and Detach;
 * every forward is skipped while it is absent. Pre-download reports are also remembered so that
 * Attach can replay them.
 */
#pragma once
// The main button and the install and pre-download pages as a part of the
// main window.

#include <memory>
#include <cstdint>
#include <optional>
#include <utility>

#include "project/Launcher/windows/main_form/main_form_part.h"
#include "project/Launcher/windows/panels/main_panels.h"

class MainPanelsPart : public MainFormPart {
 public:
  void Attach(MainForm& form) override;
  void OnRefreshState() override { Call(&MainComponents::MainPanels::RefreshGameButton); }
  void OnGameVersionChanged() override { Call(&MainComponents::MainPanels::RefreshGameButton); }
  void OnConfigReloaded() override { Call(&MainComponents::MainPanels::OnConfigReloaded); }
  void OnCheckProgress(platform::WPARAM, platform::LPARAM percent) override {
    if (panels_) panels_->ShowCheckProgress(percent);
  }
  void OnDownloadSpeed(platform::WPARAM seconds, platform::LPARAM bytesPerSecond) override {
    if (panels_) panels_->OnDownloadSpeed(seconds, bytesPerSecond);
  }
  void OnDownloadProgress(platform::WPARAM total, platform::LPARAM downloaded) override {
    if (panels_) panels_->OnDownloadProgress(total, downloaded);
  }
  void OnDownloadPaused(platform::LPARAM paused) override {
    if (panels_) panels_->OnDownloadPaused(paused);
  }
  // The report is stored even while no panels exist, so the next Attach selects the page it named.
  void OnPreDownloadStatus(platform::WPARAM index, platform::LPARAM value) override {
    preDownloadStatus_ = {static_cast<int64_t>(index), value};
    if (panels_) panels_->SelectPreDlcPanel(preDownloadStatus_->first, preDownloadStatus_->second);
  }
  void OnUiTick() override { Call(&MainComponents::MainPanels::OnUiTick); }
  // Hiding the window closes the hover pop-up; showing it does nothing here.
  void OnShownChanged(bool shown) override {
    if (!shown) Call(&MainComponents::MainPanels::CloseHoverPopup);
  }
  void OnCloseHoverPopup(platform::WPARAM identifier) override {
    if (panels_) panels_->CloseHoverPopup(identifier);
  }
  // Without panels there is no answer, and the game question gets an empty optional.
  std::optional<GameAnswer> AnswerGame(uint32_t question) override {
    if (!panels_) return std::nullopt;
    return panels_->AnswerGame(question);
  }
  // The panels detach before they are destroyed; the stored report survives for the next Attach.
  void Detach() override {
    if (panels_) panels_->Detach();
    panels_.reset();
  }

 private:
  // Calls a parameterless MainPanels member, but only when the panels exist.
  void Call(void (MainComponents::MainPanels::*operation)()) {
    if (panels_) ((*panels_).*operation)();
  }
  std::unique_ptr<MainComponents::MainPanels> panels_;
  // The worker's last pre-download report: a layout built again (at a new
  // scale) shows the page it named without waiting for the next one.
  std::optional<std::pair<int64_t, int64_t>> preDownloadStatus_;
};

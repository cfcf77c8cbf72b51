/*
 * Drives the download page from progress, speed and pause reports. UpdateProgress and UpdateSpeed
 * store the latest numbers and redraw through ShowProgressText, ShowSpeed and ShowRemainingTime,
 * which read only the stored fields, so any of them can be called again to repaint. The flags
 * waitingForServer_, paused_ and timeKnown_ choose which time line shows, and SetPaused clears the
 * first and last so the time stays unknown until the next speed report. InitPage and ResetControls
 * both bring every number and flag back to zero; the first also binds the controls and the
 * button's click, the second drops the control pointers.
 */
#include "project/Launcher/windows/panels/tab_asset_download.h"

#include <cstdio>

#include "platform/text/utf_conversion.h"
#include "project/Launcher/core/store_game_services.h"
#include "project/Launcher/windows/panels/panel_texts.h"
#include "ui/event_args.h"
#include "ui/language_table.h"

namespace MainComponents {
namespace {

// The language code for which the percent sign goes before the number.
constexpr int32_t kTurkish = 10;

}  // namespace

void TabAssetDownload::InitPage() {
  info_ = Find<ui::Label>(u"text_download_info");
  time_ = Find<ui::Label>(u"text_download_time");
  speed_ = Find<ui::Label>(u"text_download_speed");
  progress_ = Find<ui::Progress>(u"progress");
  button_ = Find<ui::Button>(u"btn_download_ctrl");
  totalBytes_ = doneBytes_ = 0;
  bytesPerSecond_ = 0;
  remainingSeconds_ = 0;
  waitingForServer_ = false;
  paused_ = false;
  timeKnown_ = false;
  for (ui::Label* label : {info_, time_, speed_})
    if (label != nullptr) label->SetText(u"");
  if (progress_ != nullptr) progress_->SetValue(0);
  if (button_ != nullptr)
    button_->AttachClick([this](ui::EventArgs* event) { return OnDownloadCtrlClick(event); });
}

void TabAssetDownload::ResetControls() {
  info_ = time_ = speed_ = nullptr;
  progress_ = nullptr;
  button_ = nullptr;
  totalBytes_ = doneBytes_ = 0;
  bytesPerSecond_ = 0;
  remainingSeconds_ = 0;
  waitingForServer_ = false;
  paused_ = false;
  timeKnown_ = false;
}

void TabAssetDownload::Refresh() {
  // The lines are put back to their waiting state; only a paused download gets its stored
  // progress, speed and time redrawn here.
  if (info_ != nullptr) info_->SetText(u" ");
  if (speed_ != nullptr) speed_->SetText(u"");
  if (time_ != nullptr) time_->SetTextId(u"STRING_RESOURCE_WAITING", true);
  if (button_ != nullptr) button_->SetFadeVisible(true);
  paused_ = context_.DownloadsPaused();
  if (paused_) {
    ShowProgressText();
    ShowSpeed();
    ShowRemainingTime();
  }
}

void TabAssetDownload::UpdateProgress(int64_t total, int64_t done) {
  // A report with more done than total is dropped whole: the stored numbers and the bar keep their
  // last values.
  if (total < done) return;
  totalBytes_ = total;
  doneBytes_ = done;
  ShowProgressText();
  // A total of zero or less fills the bar; otherwise total 200 and done 50 give 25.
  const float ratio = total <= 0 ? 1.0f : static_cast<float>(done) / static_cast<float>(total);
  if (progress_ != nullptr) progress_->SetValue(static_cast<double>(ratio * 100.0f));
}

void TabAssetDownload::UpdateSpeed(int64_t bytesPerSecond, int64_t remainingSeconds) {
  // The stored speed is what SpeedBytes makes of the report, and a negative time left is kept as
  // 0.
  bytesPerSecond_ = panel_texts::SpeedBytes(bytesPerSecond);
  remainingSeconds_ = remainingSeconds < 0 ? 0 : remainingSeconds;
  timeKnown_ = true;
  // A zero speed means waiting for the server only while not paused; a paused download reports
  // zero by choice.
  waitingForServer_ = bytesPerSecond_ == 0 && !paused_;
  ShowProgressText();
  ShowSpeed();
  ShowRemainingTime();
}

void TabAssetDownload::ShowProgressText() {
  // Nothing is written until a positive total is known, which also keeps the division below from
  // being by zero.
  if (info_ == nullptr || totalBytes_ <= 0) return;
  const float ratio = static_cast<float>(doneBytes_) / static_cast<float>(totalBytes_);
  const std::u16string done = panel_texts::AmountText(static_cast<uint64_t>(doneBytes_ < 0 ? 0 : doneBytes_));
  const std::u16string total = panel_texts::AmountText(static_cast<uint64_t>(totalBytes_));
  char number[32];
  // Example: done 50 of 200 gives "25.00"; the argument becomes "25.00% (done/total)", or "%25.00
  // (done/total)" for Turkish.
  std::snprintf(number, sizeof number, "%.2f", static_cast<double>(ratio * 100.0f));
  const std::u16string percent = platform::UTF8ToUTF16(number);
  const std::u16string sizes = u" (" + done + u"/" + total + u")";
  const std::u16string argument =
      context_.LanguageType() == kTurkish ? u"%" + percent + sizes : percent + u"%" + sizes;
  const bool launcherFlow = context_.StateType() >= 0 && context_.StateMode() == 0;
  // Paused wins over both; otherwise a non-negative state type with state mode 0 picks the
  // launcher text, and anything else the asset text.
  const char16_t* key = paused_        ? u"STRING_DOWNLOAD_PAUSED"
                        : launcherFlow ? u"STRING_DOWNLOAD_LAUNCHER"
                                       : u"STRING_DOWNLOAD_ASSET";
  const std::u16string format = ui::LanguageText(key);
  info_->SetText(panel_texts::WithArgument(format, argument));
}

void TabAssetDownload::ShowSpeed() {
  if (speed_ == nullptr) return;
  speed_->SetText(panel_texts::WithArgument(ui::LanguageText(u"STRING_DOWNLOAD_SPEED"),
                                            panel_texts::AmountText(paused_ ? 0 : bytesPerSecond_)));
}

void TabAssetDownload::ShowRemainingTime() {
  if (time_ == nullptr) return;
  // The waiting-for-server line takes the place of the time line.
  if (waitingForServer_) {
    time_->SetText(ui::LanguageText(u"STRING_DOWNLOAD_WAITING_SERVER"));
    return;
  }
  // Paused, or no speed yet since the download went on: no time is known.
  const bool known = timeKnown_ && !paused_;
  time_->SetText(panel_texts::WithArgument(
      ui::LanguageText(u"STRING_DOWNLOAD_TIME"),
      known ? panel_texts::ClockText(remainingSeconds_) : std::u16string(panel_texts::kUnknownClockText)));
}

void TabAssetDownload::SetPaused(bool paused) {
  // Without a bound button the whole call is ignored and paused_ stays as it was.
  if (button_ == nullptr) return;
  button_->SetEnabled(true);
  // The button's class switches between continue and pause while its size is kept.
  SetClassKeepingSize(button_, paused ? u"btn_continue" : u"btn_pause");
  paused_ = paused;
  // Paused, the speed is 0 because the player asked for it; going on, the
  // time left is known again with the next speed.
  waitingForServer_ = false;
  timeKnown_ = false;
  ShowProgressText();
  ShowSpeed();
  ShowRemainingTime();
}


void TabAssetDownload::OnPauseAnswered() {
  if (button_ != nullptr) button_->SetEnabled(true);
}

void TabAssetDownload::ShowCheckProgress(int32_t percent) {
  // During a file check the pause button is hidden and the bar shows the check's percent.
  if (button_ != nullptr) button_->SetFadeVisible(false);
  if (progress_ != nullptr) progress_->SetValue(percent);
}

bool TabAssetDownload::OnDownloadCtrlClick(ui::EventArgs* event) {
  if (event == nullptr || event->pSender != button_ || button_ == nullptr) return true;
  // The button stays disabled until OnPauseAnswered or SetPaused enables it again, so clicks in
  // between send no second toggle.
  button_->SetEnabled(false);
  ToggleDownloadPause();
  return true;
}

}  // namespace MainComponents

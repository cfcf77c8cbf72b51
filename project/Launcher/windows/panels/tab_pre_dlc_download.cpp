/*
 * Tracks a running pre-download on one panel. Refresh and SetPaused set status_, where a negative
 * value means paused. ShowsPaused combines that value with the context's blocking and paused
 * states to pick the button class, the title and the game codes 2 or 3. SetProgress and SetSpeed
 * keep the numbers and their formatted texts, which the panel and any open pop-up both show. The
 * pop-up is held by a raw pointer that is checked through its weak flag.
 */
#include "project/Launcher/windows/panels/tab_pre_dlc_download.h"

#include "project/Launcher/core/flow/update_flow.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/store_game_services.h"
#include "project/Launcher/windows/panels/panel_texts.h"
#include "project/Launcher/windows/panels/pre_dlc_popup_form.h"
#include "ui/event_args.h"
#include "ui/language_table.h"

namespace MainComponents {
namespace {

// Compared with the store's preDownloadStep: at this step the control button toggles the pause
// instead of starting the pre-download.
constexpr int32_t kDownloadStep = 5;


}  // namespace

// The pop-up is closed so it is not left open after the panel is gone.
TabPreDlcDownload::~TabPreDlcDownload() { ClosePopup(); }

void TabPreDlcDownload::InitPage() {
  title_ = Find<ui::Label>(u"text_title");
  info_ = Find<ui::Label>(u"text_info");
  progress_ = Find<ui::Progress>(u"progress");
  button_ = Find<ui::Button>(u"btn_download_ctrl");
  hint_ = Find<ui::Box>(u"box_hint");
  if (title_ != nullptr) title_->SetText(ui::LanguageText(u"STRING_CHECK_ASSET"));
  if (info_ != nullptr) info_->SetText(u"");
  if (progress_ != nullptr) progress_->SetValue(0);
  if (button_ != nullptr)
    button_->AttachClick([this](ui::EventArgs* event) { return OnDownloadCtrlClick(event); });
  if (hint_ != nullptr) {
    auto weak = [this](auto handler) {
      return kbase::WeakCallback<ui::EventCallback>(GetWeakFlag(), ui::EventCallback(handler));
    };
    hint_->AttachBubbledEvent(ui::kEventClick, weak([this](ui::EventArgs*) {
                                if (button_ != nullptr) button_->Activate();
                                return false;
                              }));
    hint_->AttachBubbledEvent(ui::kEventMouseEnter, weak([this](ui::EventArgs*) {
                                ShowPopup();
                                return false;
                              }));
    hint_->AttachBubbledEvent(ui::kEventMouseLeave, weak([this](ui::EventArgs*) {
                                HidePopup();
                                return false;
                              }));
  }
}

void TabPreDlcDownload::ResetControls() {
  ClosePopup();
  // Both statuses go back to 0, the checking state, so a rebuilt page starts with the checking
  // title.
  status_ = savedStatus_ = 0;
  title_ = info_ = nullptr;
  progress_ = nullptr;
  button_ = nullptr;
  hint_ = nullptr;
  dotPhase_ = 0;
}

bool TabPreDlcDownload::ShowsPaused() const {
  return context_.BlockingStateRuns() || context_.DownloadsPaused() || status_ < 0;
}

void TabPreDlcDownload::Refresh(int32_t status) {
  if (button_ == nullptr) return;
  // -1 pauses: time and speed are reset and both statuses become -1. -11 only redraws the percent
  // and keeps the status. Any other value is stored in both.
  if (status == -1) {
    ResetTimeAndSpeed();
    status_ = savedStatus_ = -1;
    button_->SetEnabled(true);
  } else if (status == -11) {
    ShowPercent();
  } else {
    status_ = savedStatus_ = status;
    button_->SetEnabled(true);
  }
  const bool paused = ShowsPaused();
  SetClassKeepingSize(button_, paused ? u"btn_continue_predlc" : u"btn_pause_predlc");
  ShowTitle(paused);
}

int32_t TabPreDlcDownload::GameStateCode() { return ShowsPaused() ? 2 : 3; }

std::pair<int64_t, int64_t> TabPreDlcDownload::GetGameSpeedState() const {
  if (ShowsPaused()) return {0, 0};
  return {remainingSeconds_, static_cast<int64_t>(bytesPerSecond_)};
}

void TabPreDlcDownload::SetPaused(bool paused) {
  // The store's flag follows the context's paused state, not |paused|.
  context_.store->flags.preDownloadPausedByUser = context_.DownloadsPaused();
  if (button_ != nullptr) button_->SetEnabled(true);
  int32_t code;
  if (paused) {
    if (button_ != nullptr) SetClassKeepingSize(button_, u"btn_continue_predlc");
    // The running status is kept in savedStatus_ so a later resume restores it; a status_ of -1
    // makes ShowsPaused true.
    savedStatus_ = status_;
    status_ = -1;
    ShowTitle(true);
    ResetTimeAndSpeed();
    code = 2;
  } else {
    if (button_ != nullptr) SetClassKeepingSize(button_, u"btn_pause_predlc");
    status_ = savedStatus_;
    ShowTitle(false);
    code = 3;
  }
  // Tells the game windows the new state with the same codes GameStateCode gives: 2 for paused, 3
  // for running.
  context_.store->gameServices().PostToGameWindows(kMsgPreDownloadActionReply, 0, code);
}

void TabPreDlcDownload::SetProgress(int64_t total, int64_t done) {
  totalBytes_ = total;
  doneBytes_ = done;
  // The numbers are kept even when done exceeds total, but the display is left as it was.
  if (total < done) return;
  // A total of 0 or less counts as complete; for example, a total of 200 and done of 50 give 0.25,
  // so the bar shows 25.
  const float ratio = total <= 0 ? 1.0f : static_cast<float>(done) / static_cast<float>(total);
  ShowPercent();
  if (progress_ != nullptr) progress_->SetValue(static_cast<double>(ratio * 100.0f));
  // Negative byte counts are shown as 0 in the "(done/total)" text.
  sizeText_ = u"(" + panel_texts::AmountText(static_cast<uint64_t>(done < 0 ? 0 : done)) + u"/" +
              panel_texts::AmountText(static_cast<uint64_t>(total < 0 ? 0 : total)) + u")";
  if (PreDlcPopupForm* shown = popup()) shown->SetSizeText(sizeText_);
}

void TabPreDlcDownload::SetSpeed(int64_t remainingSeconds, int64_t bytesPerSecond) {
  remainingSeconds_ = remainingSeconds < 0 ? 0 : remainingSeconds;
  timeText_ = panel_texts::ClockText(remainingSeconds_);
  bytesPerSecond_ = panel_texts::SpeedBytes(bytesPerSecond);
  speedText_ = panel_texts::AmountText(bytesPerSecond_) + u"/S";
  if (PreDlcPopupForm* shown = popup()) shown->SetTexts(timeText_, speedText_);
}

void TabPreDlcDownload::ShowPercent() {
  if (info_ == nullptr || totalBytes_ <= 0) return;
  info_->SetText(panel_texts::PercentText(doneBytes_, totalBytes_, context_.LanguageType()));
}

void TabPreDlcDownload::ShowTitle(bool paused) {
  if (title_ == nullptr) return;
  if (paused)
    title_->SetText(ui::LanguageText(u"STRING_PREDLC_PAUSE"));
  else
    title_->SetText(ui::LanguageText(status_ == 0 ? u"STRING_CHECK_ASSET" : u"STRING_PREDLC_DOWNLOAD"));
}

void TabPreDlcDownload::ResetTimeAndSpeed() {
  timeText_ = panel_texts::kUnknownClockText;
  speedText_ = panel_texts::AmountText(0) + u"/S";
  if (PreDlcPopupForm* shown = popup()) shown->SetTexts(timeText_, speedText_);
}


void TabPreDlcDownload::AnimateStatus() {
  if (ShowsPaused() || title_ == nullptr) return;
  // The phase cycles from 0 to 3, so the call after three dots shows none.
  dotPhase_ = (dotPhase_ + 1) % 4;
  static const char16_t* kDots[] = {u"", u".", u"..", u"..."};
  title_->SetText(ui::LanguageText(status_ == 0 ? u"STRING_CHECK_ASSET" : u"STRING_PREDLC_DOWNLOAD") +
                  kDots[dotPhase_]);
}

void TabPreDlcDownload::OnPauseAnswered() {
  if (button_ != nullptr) button_->SetEnabled(true);
}

bool TabPreDlcDownload::OnDownloadCtrlClick(ui::EventArgs*) {
  if (button_ == nullptr) return true;
  if (context_.BlockingStateRuns()) {
    ShowOccupiedMessage();
    return true;
  }
  button_->SetEnabled(false);
  // Only at kDownloadStep does the button toggle the pause; at any other step it clears the user
  // pause and requests the pre-download again. The button stays disabled until OnPauseAnswered or
  // Refresh enables it.
  if (context_.store->UiView().preDownloadStep == kDownloadStep) {
    ToggleDownloadPause();
  } else {
    context_.store->flags.preDownloadPausedByUser = false;
    context_.store->flags.preDownloadRequested = true;
    StartPreDownload(*context_.store);
  }
  return true;
}

void TabPreDlcDownload::ShowPopup() {
  if (popup_ != nullptr) return;
  // The pop-up is placed against owner_'s rectangle when there is one, otherwise against this
  // panel's.
  const ui::UiRect panel = owner_ != nullptr ? owner_->GetPos() : GetPos();
  popup_ = PreDlcPopupForm::ShowAtPanel(context_.window, panel, sizeText_, timeText_, speedText_);
  if (popup_ != nullptr) popupAlive_ = popup_->GetWeakFlag();
}

void TabPreDlcDownload::HidePopup() { ClosePopup(); }

void TabPreDlcDownload::ClosePopup() {
  // The pop-up deletes itself when closed, so Close is called only while its weak flag lives; the
  // pointer and the flag are cleared either way.
  if (popup_ != nullptr && !popupAlive_.expired()) popup_->Close(1);
  popup_ = nullptr;
  popupAlive_.reset();
}

}  // namespace MainComponents

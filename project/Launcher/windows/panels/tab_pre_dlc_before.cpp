/*
 * Shows the pre-download offer and starts the pre-download. InitPage finds the label, button and
 * hint box, wires their clicks and calls Refresh. Refresh picks the Continue or Download look from
 * whether an unfinished pre-download exists. A click reports a blocking state, resumes at once, or
 * opens the confirmation dialog. A non-zero answer from that dialog leads to Start, which disables
 * the button, sets the store's request flag and calls StartPreDownload.
 */
#include "project/Launcher/windows/panels/tab_pre_dlc_before.h"

#include "project/Launcher/core/flow/update_flow.h"
#include "project/Launcher/services/events/usage_events.h"
#include "project/Launcher/windows/panels/pre_dlc_form.h"
#include "ui/event_args.h"

namespace MainComponents {

void TabPreDlcBefore::InitPage() {
  info_ = Find<ui::Label>(u"text_info");
  button_ = Find<ui::Button>(u"btn_download_ctrl");
  hint_ = Find<ui::Box>(u"box_hint");
  if (button_ != nullptr)
    button_->AttachClick([this](ui::EventArgs* event) { return OnDownloadClick(event); });
  if (hint_ != nullptr) {
    // A weak callback, so a click that bubbles up after the panel's weak flag has expired does
    // nothing.
    hint_->AttachBubbledEvent(ui::kEventClick,
                              kbase::WeakCallback<ui::EventCallback>(
                                  GetWeakFlag(), [this](ui::EventArgs* e) { return OnHintClick(e); }));
  }
  Refresh(0);
}

void TabPreDlcBefore::ResetControls() {
  info_ = nullptr;
  button_ = nullptr;
  hint_ = nullptr;
}

void TabPreDlcBefore::Refresh(int32_t) {
  if (info_ == nullptr || button_ == nullptr) return;
  button_->SetEnabled(true);
  if (context_.UnfinishedPreDownload()) {
    SetClassKeepingSize(button_, u"btn_continue_predlc");
    info_->SetTextId(u"STRING_PREDLC_CONTINUE", true);
  } else {
    SetClassKeepingSize(button_, u"btn_download_predlc");
    info_->SetTextId(u"STRING_PREDLC_BEFORE", true);
  }
}

bool TabPreDlcBefore::OnDownloadClick(ui::EventArgs*) {
  if (context_.BlockingStateRuns()) {
    ShowOccupiedMessage();
  } else if (context_.UnfinishedPreDownload()) {
    Start();
  } else {
    PreDlcForm::Open(context_.window, *context_.store,
                     kbase::WeakCallback<DialogResult::Callback>(
                         GetWeakFlag(), [this](int32_t result) { OnPreDlcFormResult(result); }));
  }
  return true;
}

void TabPreDlcBefore::OnPreDlcFormResult(int32_t result) {
  // A zero answer starts nothing; the blocking state is checked again because it may have begun
  // while the dialog was open.
  if (result == 0) return;
  if (context_.BlockingStateRuns()) {
    ShowOccupiedMessage();
    return;
  }
  Start();
  SendLauncherEvent(context_.store, "", "", "", "", "pre_install", false);
}

void TabPreDlcBefore::Start() {
  if (button_ != nullptr) button_->SetEnabled(false);
  context_.store->flags.preDownloadRequested = true;
  StartPreDownload(*context_.store);
}

bool TabPreDlcBefore::OnHintClick(ui::EventArgs* event) {
  if (button_ == nullptr || event == nullptr) return false;
  // Only clicks whose mouse point lies inside this panel activate the button.
  if (ContainsPoint(event->ptMouse)) button_->Activate();
  return false;
}

}  // namespace MainComponents

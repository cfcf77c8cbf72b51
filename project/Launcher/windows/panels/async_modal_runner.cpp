/*
 * Runs one dialog's modal loop on a thread of its own: Run calls RunModal, then tells the delegate
 * under delegate_lock_, then sets finished_ under finish_lock_ and wakes WaitForRunEnd.
 */
#include "project/Launcher/windows/panels/async_modal_runner.h"

#include <utility>

namespace jov_comp {

AsyncModalRunner::AsyncModalRunner(Delegate* delegate) : delegate_(delegate) {}

AsyncModalRunner::~AsyncModalRunner() {
  RequestEnd();
  // Joined before the dialog goes: Run may still be using it.
  Join();
  dialog_.reset();
}

void AsyncModalRunner::SetDialog(std::unique_ptr<ModalWndBase> dialog) {
  dialog_ = std::move(dialog);
}

void AsyncModalRunner::ClearDelegate() {
  // Run holds this same lock while it calls the delegate, so ClearDelegate waits for any call
  // already in progress.
  std::lock_guard<std::mutex> hold(delegate_lock_);
  delegate_ = nullptr;
}

void AsyncModalRunner::RequestEnd() {
  if (!running_ || end_requested_) return;
  end_requested_ = true;
  if (dialog_) dialog_->EndModal();
}

bool AsyncModalRunner::WaitForRunEnd(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(finish_lock_);
  return finished_cv_.wait_for(hold, limit, [this] { return finished_; });
}

void AsyncModalRunner::Run() {
  if (dialog_) dialog_->RunModal();
  {
    std::lock_guard<std::mutex> hold(delegate_lock_);
    if (delegate_ != nullptr) delegate_->OnThreadWillExit(this);
  }
  std::lock_guard<std::mutex> hold(finish_lock_);
  // Set only after the delegate has been told, so a true from WaitForRunEnd means Run has nothing
  // left but to return.
  finished_ = true;
  finished_cv_.notify_all();
}

}  // namespace jov_comp

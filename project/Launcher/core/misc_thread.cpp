/*
 * Runs the worker thread's life. Init registers it as kThreadMisc and starts the store's worker
 * side and the ticker, which calls Tick each turn. QuitAndWait, called from another thread, posts
 * the quit, then waits on a condition variable that Cleanup signals once the ticker, the store's
 * worker side and the registration are undone.
 */
#include "project/Launcher/core/misc_thread.h"

#include "base/framework/message_loop_proxy.h"
#include "base/thread/thread_registry.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/flow/state.h"
#include "project/Launcher/services/download/download_manager.h"

MiscThread::MiscThread(LauncherStore& store, std::function<void(const std::string&)> record)
    : kbase::FrameworkThread("MiscThread"), store_(store), ticker_(store), record_(std::move(record)) {}

MiscThread::~MiscThread() { Stop(); }

void MiscThread::Init() {
  kbase::ThreadRegistry::GetInstance()->RegisterCurrentThread(kThreadMisc);
  store_.StartWorker();
  // Cleared so that the next Tick, the first, begins the launcher flow.
  store_.worker.firstTick = false;
  ticker_.Start();
}

void MiscThread::Tick(LauncherStore& store) {
  if (!store.worker.firstTick) {
    store.worker.firstTick = true;
    store.stateMachine().BeginFlow(store.stateMachine().MakeFirstState(kLauncherFlow), false);
  }
  if (State* current = store.stateMachine().current()) current->Update();
  if (store.worker.preDownloadState) store.worker.preDownloadState->Update();
  DownloadManager::GetInstance().PumpTransfers();
  // Published last, so the UI reads the values this turn's states and transfers left.
  store.PublishUiView();
}

void MiscThread::Cleanup() {
  ticker_.Stop();
  store_.StopWorker();
  kbase::ThreadRegistry::GetInstance()->UnregisterCurrentThread();
  if (record_) record_("worker_cleaned_up");
  // Set under the lock, so the predicate in QuitAndWait cannot miss it between its check and its
  // sleep.
  std::lock_guard<std::mutex> hold(doneLock_);
  cleanupDone_ = true;
  doneEvent_.notify_all();
}

bool MiscThread::QuitAndWait(std::chrono::milliseconds timeout) {
  if (std::shared_ptr<kbase::MessageLoopProxy> proxy = message_loop_proxy()) {
    // The ticker stops first: while a state has work its tick is due every
    // 2 ms, and a loop that always has due work never reaches the idle point
    // at which it honours the quit.
    proxy->PostNonNestableTask([this] {
      ticker_.Stop();
      kbase::FrameworkThread::QuitCurrentLoop();
    });
  }
  // Without a proxy no quit is posted, so the wait returns true only if the clean-up already ran.
  // The predicate also covers a clean-up that finished before the wait began.
  std::unique_lock<std::mutex> hold(doneLock_);
  return doneEvent_.wait_for(hold, timeout, [this] { return cleanupDone_; });
}

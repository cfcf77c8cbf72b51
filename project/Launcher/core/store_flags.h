#pragma once
// The flags both threads read and write: each is atomic on its own, and none
// is read together with another as one value.

#include <atomic>
#include <cstdint>

struct StoreFlags {
  // Set by the update as it applies the launcher's own files; read by the
  // restart question and the shut-down.
  std::atomic<bool> launcherReplaced{false};
  std::atomic<bool> browserFilesChanged{false};
  std::atomic<bool> fontsChanged{false};
  // The last request of the UI thread; the flow it starts carries its own
  // copy (StoreStateMachine::BeginFlow).
  std::atomic<bool> enterGameAfterFlow{false};
  // Written by the UI thread, read by the worker's states.
  // The pre-download is to be (re)started when the update flow allows it.
  std::atomic<bool> preDownloadRequested{false};
  // The user paused the pre-download; it is not restarted by itself.
  std::atomic<bool> preDownloadPausedByUser{false};
  std::atomic<bool> errorShown{false};
  // Written by the worker, read by the main window: the last check of the
  // launcher or the game found no update server to answer (the gate or the
  // mirrors unreachable). Each new check starts without it.
  std::atomic<bool> updateServerUnreachable{false};
  // Message boxes opened through StoreRelay::ShowMessageBox and not answered
  // yet: one closing leaves "a box is open" while another still is.
  std::atomic<int32_t> openMessageBoxes{0};
  std::atomic<bool> messageBoxRequested{false};

  bool messageBoxOpen() const { return openMessageBoxes.load() > 0; }
};

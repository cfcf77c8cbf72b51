#include "project/Launcher/services/download/transfer_pool.h"

#include <algorithm>

#include "project/Launcher/services/download/curl_handle_options.h"
#include "project/Launcher/services/download/file_download.h"
#include "project/Launcher/services/download/request_client.h"

TransferPool::TransferPool(DownloadHost* const& host, const DownloadTuning& tuning,
                           TransferDriver& driver, LocalFileMaker& files, DownloadTrace& trace,
                           const int64_t& pumpTick, Callbacks callbacks)
    : host_(host),
      tuning_(tuning),
      driver_(driver),
      files_(files),
      trace_(trace),
      pump_tick_(pumpTick),
      callbacks_(callbacks) {}

TransferPool::~TransferPool() {
  if (!multi_) return;
  // The driver forgets the handle first: it would otherwise unset its
  // callbacks on the freed handle when it goes.
  driver_.BindMulti(nullptr);
  curl_multi_cleanup(multi_);
}

void TransferPool::ConfigureHandle(CURL* easy) const {
  ApplyCommonCurlOptions(easy, host_->CaFile(), tuning_.connectTimeoutSeconds);
}

long TransferPool::ReceiveBufferFor(const DownloadTask& task) const {
  // libcurl makes a transfer's buffer as the transfer starts and frees it at
  // its end. A buffer beyond the part's bytes is never filled: a game of many
  // small files made and dropped half a megabyte for each of them. 16 kB
  // (libcurl's own default) holds an answer's headers in a few reads.
  constexpr int64_t kLeastBytes = 16384;
  const int64_t wanted = std::max(task.end - task.begin + 1, kLeastBytes);
  return static_cast<long>(std::min<int64_t>(wanted, tuning_.receiveBufferBytes));
}

bool TransferPool::EnsureMulti() {
  if (!multi_) {
    multi_ = curl_multi_init();
    if (!multi_) return false;
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    driver_.BindMulti(multi_);
  }
  return true;
}

void TransferPool::FillHandlePool() {
  for (int i = 0; i < tuning_.maxActive; ++i) {
    CURL* easy = curl_easy_init();
    if (!easy) return;
    ConfigureHandle(easy);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, callbacks_.onData);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, callbacks_.onHeader);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, callbacks_.onProgress);
    // No total time-out: a slow transfer that moves goes on; one that receives
    // nothing for stallSeconds fails and is tried again.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(tuning_.stallSeconds));
    idle_handles_.push_back(easy);
  }
}

bool TransferPool::StartTask(DownloadTask& task, std::string* error) {
  error->clear();
  const FileRequest& file = task.file->request();
  try {
    if (!files_.CreateParentFolder(file.localFile)) {
      *error = OpenError(file.localFile, ENOENT);
      return false;
    }
    ReleaseTaskHandles(task);
    // The file made by a fresh start is written through the descriptor that
    // made it; any other part opens the file.
    const int fresh = task.file->TakeFreshFile();
    if (fresh >= 0) {
      task.writer.Adopt(fresh);
    } else if (!task.writer.Open(file.localFile, error)) {
      files_.ForgetFolder();
      return false;
    }
    if (idle_handles_.empty()) FillHandlePool();
    if (!EnsureMulti() || idle_handles_.empty()) {
      ReleaseTaskHandles(task);
      *error = "no transfer handle";
      return false;
    }
    task.easy = idle_handles_.front();
    idle_handles_.pop_front();

    std::string url = JoinUrl(file.mirrors.at(static_cast<size_t>(task.mirror)), file.urlPath);
    if (host_->UseWebExtraParam()) url += "?t=" + std::to_string(pump_tick_);
    const std::string range = std::to_string(task.begin) + "-" + std::to_string(task.end);
    task.errorText[0] = '\0';
    task.beginAtStart = task.begin;
    task.writer.StartAnswer();
    task.writeFailed = false;
    task.writeError = 0;
    task.heldByLimit = false;
    task.heldByHasher = false;
    SetTransferUrl(task.easy, url);
    curl_easy_setopt(task.easy, CURLOPT_WRITEDATA, &task);
    curl_easy_setopt(task.easy, CURLOPT_HEADERDATA, &task);
    curl_easy_setopt(task.easy, CURLOPT_XFERINFODATA, &task);
    curl_easy_setopt(task.easy, CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(task.easy, CURLOPT_BUFFERSIZE, ReceiveBufferFor(task));
    curl_easy_setopt(task.easy, CURLOPT_ERRORBUFFER, task.errorText);
    const CURLMcode added = curl_multi_add_handle(multi_, task.easy);
    if (added != CURLM_OK) {
      *error = curl_multi_strerror(added);
      ReleaseTaskHandles(task);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    ReleaseTaskHandles(task);
    *error = e.what();
    AppendTrace("start task failed:" + file.urlPath + ":" + e.what() + "\n");
    return false;
  }
}

void TransferPool::ReleaseTaskHandles(DownloadTask& task) {
  task.writer.Close();
  if (task.easy) {
    curl_multi_remove_handle(multi_, task.easy);
    curl_easy_setopt(task.easy, CURLOPT_ERRORBUFFER, nullptr);
    idle_handles_.push_back(task.easy);
    task.easy = nullptr;
  }
}

std::vector<CURL*> TransferPool::ActiveHandles() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<CURL*> handles;
  for (const auto& task : active_)
    if (task->easy) handles.push_back(task->easy);
  return handles;
}

bool TransferPool::IsTaskRunning(const DownloadTask* task) const {
  if (!task) return false;
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& t : active_)
    if (t.get() == task) return true;
  return false;
}

void TransferPool::DropSupersededTasks() {
  std::list<TaskPtr> dropped;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = active_.begin(); it != active_.end();) {
      if ((*it)->superseded) {
        dropped.push_back(std::move(*it));
        it = active_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& task : dropped) ReleaseTaskHandles(*task);
}

void TransferPool::DropUnaskedTransfers() {
  std::list<TaskPtr> unasked;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = active_.begin(); it != active_.end();) {
      long asked = 0;
      curl_easy_getinfo((*it)->easy, CURLINFO_REQUEST_SIZE, &asked);
      if (asked == 0) {
        unasked.push_back(std::move(*it));
        it = active_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& task : unasked) {
    ReleaseTaskHandles(*task);
    pending_.push_back(std::move(task));  // its file's record is saved with the rest
  }
}

bool TransferPool::AwaitsAnAnswer() const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& task : active_) {
    long status = 0;
    curl_easy_getinfo(task->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status == 0) return true;
  }
  return false;
}

TransferPool::TaskPtr TransferPool::TakeNextToStart() {
  // The lowest unfinished part of a file goes first (a file none of whose
  // parts runs yet, or a part tried again): the file's hash follows that
  // part, and several files side by side are hashed side by side.
  auto next = pending_.begin();
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if ((*it)->begin == (*it)->file->WrittenPrefix()) {
      next = it;
      break;
    }
  }
  TaskPtr task = std::move(*next);
  pending_.erase(next);
  return task;
}

void TransferPool::AddActive(TaskPtr task) {
  std::lock_guard<std::mutex> guard(lock_);
  active_.push_back(std::move(task));
}

TransferPool::TaskPtr TransferPool::TakeActive(CURL* easy) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = active_.begin(); it != active_.end(); ++it) {
    if ((*it)->easy == easy) {
      TaskPtr task = std::move(*it);
      active_.erase(it);
      return task;
    }
  }
  return nullptr;
}

void TransferPool::SupersedeOtherParts(const DownloadTask& task) {
  const FileDownload* file = task.file.get();
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& other : active_)
      if (other.get() != &task && other->file.get() == file) other->superseded = true;
  }
  for (auto& other : pending_)
    if (other->file.get() == file) other->superseded = true;
}

std::list<TransferPool::TaskPtr> TransferPool::TakeFileTasks(const FileDownload& file) {
  auto sameFile = [&file](const TaskPtr& t) { return t->file.get() == &file; };
  std::list<TaskPtr> dropped;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = active_.begin(); it != active_.end();) {
      if (sameFile(*it)) {
        dropped.push_back(std::move(*it));
        it = active_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto* list : {&pending_, &verifying_}) {
    for (auto it = list->begin(); it != list->end();) {
      if (sameFile(*it)) {
        dropped.push_back(std::move(*it));
        it = list->erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& task : dropped) ReleaseTaskHandles(*task);
  return dropped;
}

void TransferPool::CancelAll() {
  std::list<TaskPtr> cancelled;
  {
    std::lock_guard<std::mutex> guard(lock_);
    cancelled.swap(active_);
  }
  // Outside the lock: removing a handle may call back into the transfers.
  for (auto& task : cancelled) ReleaseTaskHandles(*task);
  cancelled.clear();
  for (auto& task : pending_) ReleaseTaskHandles(*task);
  pending_.clear();
}

void TransferPool::ReleaseIdleHandles() {
  for (CURL* easy : idle_handles_) curl_easy_cleanup(easy);
  idle_handles_.clear();
}

void TransferPool::FlushHashers() {
  // Each file's hasher once, however many of its parts are listed (they
  // mostly follow each other).
  const FileDownload* last = nullptr;
  auto flush = [&last](const TaskPtr& task) {
    if (task->file.get() == last) return;
    last = task->file.get();
    if (FileHasher* hasher = last->hasher()) hasher->Flush();
  };
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& task : active_) flush(task);
  }
  for (const auto& task : pending_) flush(task);
  for (const auto& task : verifying_) flush(task);
}

void TransferPool::WakeOnHasherProgress(FileHasher& hasher) {
  TransferDriver* driver = &driver_;
  hasher.NotifyOnProgress([driver] { driver->Wake(); });
}

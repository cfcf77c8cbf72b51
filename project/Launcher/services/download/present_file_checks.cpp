#include "project/Launcher/services/download/present_file_checks.h"

void PresentFileChecks::Add(Check check) {
  total_bytes_ += check.file->request().size;
  entries_.push_back(Entry{std::move(check), nullptr});
}

bool PresentFileChecks::TakeFinished(Check* check, std::string* md5, std::string* error) {
  if (entries_.empty()) return false;
  Entry& front = entries_.front();
  md5->clear();
  error->clear();
  if (!front.hasher) {
    const FileRequest& request = front.check.file->request();
    front.hasher = std::make_unique<FileHasher>(request.localFile, request.size);
    if (!front.hasher->Start(threads_, error)) front.hasher.reset();
    if (front.hasher) front.hasher->Advance(request.size);  // the whole file is final
  }
  if (front.hasher && !front.hasher->Finished(md5)) return false;
  *check = std::move(front.check);
  done_bytes_ += check->file->request().size;
  entries_.pop_front();
  return true;
}

bool PresentFileChecks::TakeProgress(int* percent) {
  if (total_bytes_ <= 0) return false;
  int64_t checked = done_bytes_;
  if (!entries_.empty() && entries_.front().hasher) checked += entries_.front().hasher->hashed();
  const int now = static_cast<int>(checked * 100 / total_bytes_);
  const bool changed = now != reported_;
  reported_ = now;
  *percent = now;
  if (entries_.empty()) {  // the run is over; the next check starts a new one
    total_bytes_ = 0;
    done_bytes_ = 0;
    reported_ = -1;
  }
  return changed;
}

void PresentFileChecks::Clear() {
  entries_.clear();
  total_bytes_ = 0;
  done_bytes_ = 0;
  reported_ = -1;
}

/*
 * Keeps each file's unfinished parts in a map keyed by file name: Add or Reset create a file's
 * list, Update moves a part's next byte, Remove drops a part, and the queries read the lists
 * without changing them. Update and Remove do nothing for a file never added or reset.
 */
#include "project/Launcher/services/download/resume_ledger.h"

#include <algorithm>

void ResumeLedger::Add(const std::string& file, const PartInfo& part) {
  files_[file].push_back(part);
}

void ResumeLedger::Reset(const std::string& file, std::vector<PartInfo> parts) {
  files_[file] = std::move(parts);
}

// An unknown file gives 0; an index not found leaves the list and its count unchanged. A file
// whose list empties stays in the map, so Holds(file) stays true until Forget.
int32_t ResumeLedger::Remove(const std::string& file, int32_t index) {
  auto it = files_.find(file);
  if (it == files_.end()) return 0;
  auto& list = it->second;
  auto part = std::find_if(list.begin(), list.end(),
                           [&](const PartInfo& p) { return p.index == index; });
  if (part != list.end()) list.erase(part);
  return static_cast<int32_t>(list.size());
}

bool ResumeLedger::Holds(const std::string& file, int32_t index) const {
  auto it = files_.find(file);
  return it != files_.end() &&
         std::any_of(it->second.begin(), it->second.end(),
                     [&](const PartInfo& p) { return p.index == index; });
}

// Only the first part with a matching index is replaced, should Add have listed one twice.
bool ResumeLedger::Update(const std::string& file, const PartInfo& part) {
  auto it = files_.find(file);
  if (it == files_.end()) return false;
  for (auto& p : it->second) {
    if (p.index == part.index) {
      p = part;
      return true;
    }
  }
  return false;
}

std::vector<PartInfo> ResumeLedger::PartsOf(const std::string& file) const {
  auto it = files_.find(file);
  return it == files_.end() ? std::vector<PartInfo>() : it->second;
}

std::vector<std::string> ResumeLedger::Files() const {
  std::vector<std::string> files;
  for (const auto& [file, parts] : files_) files.push_back(file);
  return files;
}

// Finished parts (begin past end) are skipped: parts at begin 100, end 99 and begin 300, end 499
// give 300.
int64_t ResumeLedger::WrittenPrefix(const std::string& file) const {
  int64_t prefix = INT64_MAX;
  auto it = files_.find(file);
  if (it != files_.end())
    for (const auto& p : it->second)
      if (p.begin <= p.end) prefix = std::min(prefix, p.begin);
  return prefix;
}

int64_t ResumeLedger::Missing(const std::string& file) const {
  int64_t missing = 0;
  auto it = files_.find(file);
  if (it != files_.end())
    for (const auto& p : it->second) missing += std::max<int64_t>(0, p.end - p.begin + 1);
  return missing;
}

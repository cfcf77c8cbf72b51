/*
 * Used by the update-state tests in place of the download service. Each probe, memory download and
 * URL fetch is appended to asked, each file request to files and each cancel mode to cancelled, so
 * a test can compare them afterwards. A request that has a callback is answered from answers
 * before the call returns, and DownloadMemory and FetchUrlMemory share that answer path. The byte
 * counters report the job size set last and report nothing as downloaded.
 */
#pragma once
// A download service that records what the update states ask of it and
// answers their requests at once from a table, as the manager answers them
// (synchronously); a path without an answer fails as no mirror had it.

#include <map>
#include <string>
#include <vector>

#include "project/Launcher/services/download/download_service.h"

class FakeDownloadService : public DownloadService {
 public:
  // One recorded request. FetchUrlMemory records its URL as path with an empty mirror list, so
  // tests can tell it apart from a mirror download.
  struct Asked {
    std::vector<std::string> mirrors;
    std::string path;
    bool operator==(const Asked&) const = default;
  };

  std::vector<std::string> gateUrls;
  std::vector<std::string> dlcUrls;
  std::map<std::string, std::string> answers;  // path -> body
  std::vector<Asked> asked;
  std::vector<FileRequest> files;
  std::vector<int32_t> cancelled;  // the modes of CancelAllTasks

  const std::vector<std::string>& gate_urls() const override { return gateUrls; }
  const std::vector<std::string>& dlc_urls() const override { return dlcUrls; }
  void SetDlcUrls(const std::vector<std::string>& urls) override { dlcUrls = urls; }
  std::vector<std::string> DlcUrlsFor(const std::vector<std::string>& urls) const override {
    return urls;
  }
  void DownloadFile(FileRequest request) override { files.push_back(std::move(request)); }
  void CancelAllTasks(int32_t mode) override { cancelled.push_back(mode); }
  bool ProbeRemoteFile(const std::vector<std::string>& mirrors, const std::string& path,
                       const std::string&, ProbeDoneCallback callback, int32_t user) override {
    asked.push_back({mirrors, path});
    // The probe itself always reports kDownloadOk. Whether the file exists is the fourth argument,
    // which is true only when answers has the path.
    if (callback) callback(user, kDownloadOk, path, answers.count(path) != 0, std::string());
    return true;
  }
  bool DownloadMemory(const std::vector<std::string>& mirrors, const std::string& path,
                      const std::string&, MemoryDoneCallback callback, int32_t user) override {
    asked.push_back({mirrors, path});
    Answer(path, callback, user);
    return true;
  }
  bool FetchUrlMemory(const std::string& url, const std::string&, MemoryDoneCallback callback,
                      int32_t user) override {
    asked.push_back({{}, url});
    Answer(url, callback, user);
    return true;
  }
  void SetJob(int64_t totalBytes) override { total = totalBytes; }
  void ResetSpeedStats() override {}
  int64_t total_bytes() const override { return total; }
  int64_t downloaded_bytes() const override { return 0; }
  void ReportDownloadSpeed(const std::string&) override {}
  void ReportDownloadStats(const std::string&, const std::string&, bool) override {}
  void SendQueuedEvent() override {}
  size_t queued_event_count() const override { return 0; }

 private:
  // A missing path gets kDownloadStartFailed with null data, size 0 and the text "404". A known
  // path gets the body's bytes, which point into the map entry and stay valid only while that
  // entry is unchanged.
  void Answer(const std::string& path, const MemoryDoneCallback& callback, int32_t user) {
    if (!callback) return;
    auto answer = answers.find(path);
    if (answer == answers.end()) {
      callback(user, kDownloadStartFailed, path, nullptr, 0, "404");
      return;
    }
    callback(user, kDownloadOk, path, answer->second.data(),
             static_cast<int64_t>(answer->second.size()), std::string());
  }

  int64_t total = 0;
};

// What the update flow asks of the download service: files fetched from
// mirrors, requests answered from memory, the servers the gate named and the
// job's figures and reports. The download manager is the service; the states
// reach it through the launcher store, and their tests give them a fake.
// Every call is made on the worker thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "project/Launcher/services/download/download_task.h"
#include "project/Launcher/services/download/file_request.h"

class DownloadService {
 public:
  virtual ~DownloadService() = default;

  // --- servers ---
  virtual const std::vector<std::string>& gate_urls() const = 0;
  virtual const std::vector<std::string>& dlc_urls() const = 0;
  // The download servers: |urls| unless the gate configuration names its own.
  virtual void SetDlcUrls(const std::vector<std::string>& urls) = 0;
  virtual std::vector<std::string> DlcUrlsFor(const std::vector<std::string>& urls) const = 0;

  // --- files ---
  // The request's outcome comes to its callback, once.
  virtual void DownloadFile(FileRequest request) = 0;
  // Ends every download without a callback; their resume records stay. The
  // speed limit of |mode| applies from now on (0: game, 1: pre-download).
  virtual void CancelAllTasks(int32_t mode) = 0;

  // --- requests answered at once ---
  // Each asks |mirrors| in order for |path| below them; the answer has been
  // handed to |callback| when the call returns. False when none went out.
  virtual bool ProbeRemoteFile(const std::vector<std::string>& mirrors, const std::string& path,
                               const std::string& body, ProbeDoneCallback callback,
                               int32_t user) = 0;
  virtual bool DownloadMemory(const std::vector<std::string>& mirrors, const std::string& path,
                              const std::string& body, MemoryDoneCallback callback,
                              int32_t user) = 0;
  virtual bool FetchUrlMemory(const std::string& url, const std::string& body,
                              MemoryDoneCallback callback, int32_t user) = 0;

  // --- the job ---
  // The job being downloaded, set by the state that queues it.
  virtual void SetJob(int64_t totalBytes) = 0;
  virtual void ResetSpeedStats() = 0;
  virtual int64_t total_bytes() const = 0;
  virtual int64_t downloaded_bytes() const = 0;
  // Usage reports of the job's speed and figures.
  virtual void ReportDownloadSpeed(const std::string& actionType) = 0;
  virtual void ReportDownloadStats(const std::string& actionId, const std::string& eventName,
                                   bool onlyWhileMoving) = 0;

  // --- usage events ---
  virtual void SendQueuedEvent() = 0;
  virtual size_t queued_event_count() const = 0;
};

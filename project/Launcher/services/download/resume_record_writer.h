// Writes the resume records of the files in download on a thread of its own,
// so the transfers never wait for the disk. Each record is written through a
// temporary file renamed over the old one. The record only has to survive a
// kill of this process, which loses nothing the system was handed: it goes
// to the page cache and is not flushed to the disk, so a write costs tens of
// microseconds and a file's record can follow its bytes closely: it is
// written at most every kPeriod while its transfers run, and at once when a
// part ends or the downloads pause or stop. (A power loss may take a record
// back or lose it; the file's digest still judges the file.) The latest state
// handed over for a file replaces any older one not yet written, and the
// record on disk never runs ahead of what the worker handed over, which
// claims only bytes already written to the file.
//
// The worker is the only thread that hands records over, reads them or
// deletes them; before it reads or deletes a record it settles that file, so
// no older state lands on disk after it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "project/Launcher/services/download/resume_info.h"

class ResumeRecordWriter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kPeriod{100};

  ResumeRecordWriter();
  ~ResumeRecordWriter();  // writes what is pending, then stops
  ResumeRecordWriter(const ResumeRecordWriter&) = delete;
  ResumeRecordWriter& operator=(const ResumeRecordWriter&) = delete;

  // The record of |file| is to hold these parts: written within kPeriod of
  // its last write, or at once when |now| is set.
  void Save(const std::string& file, const std::string& md5, std::vector<PartInfo> parts,
            bool now);
  // Writes every pending record at once and waits until they are on disk.
  void Flush();
  // Writes the pending record of |file| on the calling thread (after any
  // write of it in progress): what is on disk is then the latest state.
  void Settle(const std::string& file);
  // Drops what is pending for |file| and deletes its record.
  void Remove(const std::string& file);

  // Records written so far (tests, benchmarks).
  int64_t writes() const;

 private:
  struct Pending {
    std::string md5;
    std::vector<PartInfo> parts;
    Clock::time_point due;
  };

  void Run();
  // Waits (lock held) until no write of |file| is in progress.
  void WaitIdle(std::unique_lock<std::mutex>& lock, const std::string& file);
  void Write(const std::string& file, const Pending& pending);
  void Finish(const std::string& file);

  mutable std::mutex mutex_;
  std::condition_variable wake_;   // the thread: something became due
  std::condition_variable idle_;   // Settle, Remove, Flush: a write ended
  std::map<std::string, Pending> pending_;
  std::map<std::string, Clock::time_point> last_write_;
  std::set<std::string> writing_;  // files whose record is being written
  bool stop_ = false;
  int64_t writes_ = 0;
  std::thread thread_;
};

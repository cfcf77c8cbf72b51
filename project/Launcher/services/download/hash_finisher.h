// Finishes the hashes of files whose every byte had arrived when their
// downloads ended (a cancel, a failed file ending the job): the worker does
// not wait for them, so the end takes no longer than the transfers' own.
// Each file's record says it is whole before it is handed over, so a process
// that ends meanwhile leaves the next run a file to hash once, never to
// fetch. On its own thread the finisher waits for each hash; a file whose
// digest matches is marked checked, then its record goes (the proof is on
// the disk before the record leaves); a file whose digest differs goes with
// its record, so the next run fetches it afresh without hashing it.
//
// The worker hands the hashes over and settles a file before it queues it
// again; the finisher's thread judges them.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "project/Launcher/services/download/file_hasher.h"
#include "project/Launcher/services/download/thread_starter.h"

class HashFinisher {
 public:
  // |threads| makes the finisher's thread (once, at the first hand-over) and
  // outlives it.
  explicit HashFinisher(const ThreadStarter& threads) : threads_(threads) {}
  // The hashes still running stop (their files' records stay whole for the
  // next run), and the thread ends.
  ~HashFinisher();
  HashFinisher(const HashFinisher&) = delete;
  HashFinisher& operator=(const HashFinisher&) = delete;

  // Worker: the hash of |localFile| (expected digest |md5|), whose record on
  // disk says every byte is there, is judged when it ends. False when no
  // thread could be had for that: the hasher is dropped and the record left
  // for the next run.
  bool Add(std::unique_ptr<FileHasher> hasher, const std::string& localFile,
           const std::string& md5);
  // Worker: waits until the hash of |localFile|, if one is handed over, is
  // judged: the file is then marked, or gone, and its record with it.
  void Settle(const std::string& localFile);
  // Hashes handed over and not judged yet.
  size_t size() const;

 private:
  struct Entry {
    std::unique_ptr<FileHasher> hasher;
    std::string localFile;
    std::string md5;
  };

  void Run();
  // Marks the file, or deletes it, and deletes its record (finisher's thread).
  static void Judge(const Entry& entry, const std::string& computed);
  void Wake();

  const ThreadStarter& threads_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // a hash moved, an entry came or went
  std::vector<Entry> entries_;
  // Files being judged by the thread right now (their entry has left).
  std::vector<std::string> judging_;
  bool stop_ = false;
  bool woken_ = false;
  std::thread thread_;
};

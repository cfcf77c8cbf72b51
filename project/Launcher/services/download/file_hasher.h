// The MD5 of a file in download, computed while the file arrives, so the
// check at the end costs only the tail.
//
// The worker (the thread that writes the file) hands the hasher the file in
// order, from its start. Bytes written at the hash's frontier are hashed
// straight from the receive buffer on the worker, with no copy, whenever the
// hashing side is idle; that is the common case of a file fetched in one
// part at a time. Bytes of parts beyond the frontier are kept in memory only
// inside a small window after the bytes hashed so far (per file, and for all
// files together, a fixed bound); everything else is read back from the file
// (the page cache, as the bytes were written a moment before) once it is
// final, on the hasher's thread so the transfers go on meanwhile. Each byte
// enters the digest once, in file order: what the hasher has been handed
// never shrinks, and only bytes past it are taken.
//
// A small file's hasher gets no thread: it works on the worker alone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "project/Launcher/services/download/md5_context.h"
#include "project/Launcher/services/download/thread_starter.h"

class FileHasher {
 public:
  // Received bytes kept in memory for one file at most: only bytes that lie
  // less than this far past what is hashed are kept; past it, bytes are read
  // back from the file.
  static constexpr int64_t kStashBytes = int64_t{8} << 20;
  // The same for all the hashers of the process together.
  static constexpr int64_t kAllStashBytes = int64_t{24} << 20;
  // A gap before the frontier's bytes up to this size is read back on the
  // worker when the hashing thread is idle, so the hash goes back to taking
  // the bytes from the receive buffer; a larger one is left to the thread.
  static constexpr int64_t kCatchUpBytes = int64_t{1} << 20;
  // The part at the written prefix waits once its bytes lie this far past
  // what is hashed: the bytes waiting for the hash stay in the page cache.
  static constexpr int64_t kLagBytes = int64_t{256} << 20;

  // Hashes on the caller's thread until started.
  FileHasher(std::string path, int64_t size);
  ~FileHasher();  // stops the thread, if any, and waits for it
  FileHasher(const FileHasher&) = delete;
  FileHasher& operator=(const FileHasher&) = delete;

  // Gives the hasher a thread of its own, before anything is handed over.
  // False, with the reason in |error|, when no thread could be made: the
  // hasher then stays on the caller's thread.
  bool Start(const ThreadStarter& threads, std::string* error);

  // --- the worker's side ---
  // The |n| bytes at |offset| have just been written, and every byte before
  // |offset| is final: hashed from |data| now when the hashing side is idle
  // (after the gap before them, when that is small), else kept in memory
  // while the window allows, else read back later. Bytes below what the
  // hasher has already been handed are skipped.
  void Feed(int64_t offset, const char* data, size_t n);
  // The |n| bytes at |offset| have just been written beyond the final prefix:
  // kept until the prefix reaches them, while the window allows.
  void Stash(int64_t offset, const char* data, size_t n);
  // Bytes kept in memory for later, not handed over yet (tests).
  int64_t stashed() const { return stash_bytes_; }
  // Received bytes of this hasher in memory: kept, or handed over and not
  // hashed yet.
  int64_t held() const { return held_.load(std::memory_order_relaxed); }
  // The same for every hasher of the process.
  static int64_t held_by_all() { return held_by_all_.load(std::memory_order_relaxed); }
  // Bytes [0, prefix) of the file will not change any more; those not fed are
  // read back from the file, a MiB or more at a time (all at the file's end).
  void Advance(int64_t prefix);
  // The hashing side is idle: the final bytes not handed over yet are taken
  // (on the worker when they are few), so the hash does not wait for the
  // next MiB while the transfers are slow.
  void Flush();
  // A resumed file: bytes [0, prefix) were written by an earlier run and are
  // read back first. The transfers never wait for them (that can take long on
  // a cold disk, and the network need not idle meanwhile).
  void StartAfterPresentBytes(int64_t prefix);
  // True when the part at the final prefix should wait for the hasher: once
  // its bytes lie kLagBytes past what is hashed. The other parts never wait.
  // Never while a resumed file's present bytes are hashed, nor once the hash
  // has ended.
  bool Holds(bool atPrefix) const;

  // --- any thread ---
  // True once the whole file is hashed (or could not be read); `md5` gets the
  // 32 lower-case hex digits, or stays empty after a read error.
  bool Finished(std::string* md5) const;
  // Waits until Finished would be true (tests, and the end of a process).
  void Wait();
  // |notify| is called once, on the thread that hashed, the next time a run
  // of bytes has been hashed on the hasher's thread or the hash ends: a
  // worker that waits for the hasher (a held transfer, a file to judge)
  // sleeps until then. A later call replaces it. Look again after asking:
  // progress made just before is not told.
  void NotifyOnProgress(std::function<void()> notify);
  // Bytes hashed so far.
  int64_t hashed() const { return hashed_.load(std::memory_order_relaxed); }
  // Bytes the hasher read back from the file so far.
  int64_t read_back() const { return read_back_.load(std::memory_order_relaxed); }

 private:
  // A run of the file to hash: bytes in memory, or (without them) bytes to
  // read back from the file.
  struct Segment {
    int64_t offset = 0;
    int64_t length = 0;
    std::unique_ptr<char[]> bytes;
  };

  // What the hashing side owns, under state_mutex_: the hasher's thread, or
  // the worker while the thread is idle.
  struct HashState {
    Md5Context context;
    std::unique_ptr<char[]> readBuffer;
    int fd = -1;
    int64_t hashed = 0;
    bool failed = false;
    bool ended = false;
  };

  void Run();
  // Takes the bytes at the state's frontier into the digest; false when they
  // are not at it (never a byte twice or out of order: the hash fails).
  bool HashBytes(HashState& st, int64_t offset, const char* data, int64_t n);
  // Takes one segment into the digest; false when a stop ended a read early.
  bool HashSegment(HashState& st, Segment& segment);
  // Ends the hash once no byte is left or a read failed; true when it ended
  // now (the caller publishes it after letting go of state_mutex_).
  bool EndIfDone(HashState& st, bool stopped);
  // Publishes the ended hash: Finished, Wait and the notification.
  void Publish();
  // Calls the notification asked for, if any (no lock held).
  void TellProgress();

  // True when the hashing side has hashed everything handed over: the
  // worker may hash itself.
  bool Idle() const;
  // Worker, with the hashing side idle (or without a thread): hashes the
  // bytes [given_, offset) (kept runs from memory, the rest read back) and
  // then |n| bytes of |data| at |offset|.
  void HashOnWorker(int64_t offset, const char* data, int64_t n);
  // Each of these hands bytes over: to the thread, or hashed at once on the
  // worker when |here|.
  // The bytes [given_, until), to be read back from the file.
  void QueueReadBack(int64_t until, bool here);
  // Every byte below |until|: kept runs from memory, the gaps between them
  // read back.
  void GiveUpTo(int64_t until, bool here);
  // The kept runs that start at given_ (they end at or below |until|).
  void GiveStashed(int64_t until, bool here);
  // Drops the kept runs that lie wholly below given_ (handed over another
  // way).
  void DropStaleRuns();
  void Push(Segment segment, bool here);
  // Reserves |n| bytes of the memory bounds; false when they are used up.
  bool Reserve(int64_t n);
  void Release(int64_t n);

  static std::atomic<int64_t> held_by_all_;

  const std::string path_;
  const int64_t size_;
  bool threaded_ = false;  // set before anything is handed over

  // The worker's own state.
  int64_t given_ = 0;    // bytes [0, given_) are handed over (or hashed)
  int64_t prefix_ = 0;   // bytes [0, prefix_) are final on the disk
  int64_t present_ = 0;  // bytes of a resumed file present at the start
  std::map<int64_t, Segment> stash_;  // kept runs beyond the prefix, by offset
  int64_t stash_bytes_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable work_;     // the thread waits here for segments
  std::condition_variable changed_;  // Wait() waits here for the end
  std::deque<Segment> queue_;
  bool stop_ = false;
  bool finished_ = false;
  std::string md5_;
  std::function<void()> notify_;

  std::atomic<bool> stopping_{false};  // stop_ without the lock, for long reads
  std::atomic<bool> done_{false};
  std::atomic<int64_t> hashed_{0};
  std::atomic<int64_t> read_back_{0};
  std::atomic<int64_t> held_{0};
  std::mutex state_mutex_;
  HashState state_;
  std::thread thread_;
};

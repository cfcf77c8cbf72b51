/*
 * Computes MD5 digests of whole files, from an ifstream or an open descriptor, as 32 lower-case
 * hex digits with the byte count, and adds every byte read to one process-wide tally. CheckFileMd5
 * opens the path and judges it through FileMd5; OpenFileMd5 reads with read(2) until end of file
 * or the known size.
 */
#include "project/Launcher/services/download/file_md5.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include "project/Launcher/services/download/md5_context.h"

namespace {

// Large blocks keep the hashing of game files fast; the digest does not
// depend on the block size.
constexpr size_t kMd5ReadBlock = 1 << 16;

std::atomic<int64_t> g_hashedFileBytes{0};

}  // namespace

bool FileMd5(std::ifstream& file, std::string& md5, int64_t& size) {
  Md5Context context;
  std::unique_ptr<char[]> buffer(new char[kMd5ReadBlock]);
  int64_t total = 0;
  // The last short block makes read fail yet leaves gcount above zero, so it is still hashed: a
  // 70000-byte file gives 65536, then 4464, then 0, which ends the loop.
  while (file.read(buffer.get(), kMd5ReadBlock) || file.gcount() > 0) {
    context.Update(buffer.get(), static_cast<uint64_t>(file.gcount()));
    total += file.gcount();
  }
  CountHashedFileBytes(total);
  // The failed final read sets eof and fail, which are expected at the end; only bad marks a read
  // error.
  const bool read_ok = !file.bad();
  file.close();
  if (!read_ok) {
    md5.clear();
    size = 0;
    return false;
  }
  context.finished = true;
  context.Final();
  md5 = Md5DigestToHex(context.digest);
  size = total;
  return true;
}

bool CheckFileMd5(const std::string& path, const std::string& expected, std::string& md5,
                  int64_t& size) {
  md5.clear();
  size = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return false;
  if (!FileMd5(file, md5, size)) return false;
  return !expected.empty() && md5 == expected;
}

bool OpenFileMd5(int fd, int64_t knownSize, char* buffer, size_t bufferBytes, std::string* md5,
                 int64_t* size, const std::function<bool(int64_t)>& onBytes) {
  md5->clear();
  *size = 0;
  Md5Context context;
  int64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, bufferBytes);
    // A read interrupted by a signal is retried rather than failing the hash.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    context.Update(buffer, static_cast<uint64_t>(n));
    total += n;
    CountHashedFileBytes(n);
    if (onBytes && !onBytes(n)) return false;
    // A short read at the size the file had is its end.
    if (static_cast<size_t>(n) < bufferBytes && knownSize >= 0 && total >= knownSize) break;
  }
  context.finished = true;
  context.Final();
  *md5 = Md5DigestToHex(context.digest);
  *size = total;
  return true;
}

int64_t HashedFileBytes() { return g_hashedFileBytes.load(std::memory_order_relaxed); }

void CountHashedFileBytes(int64_t bytes) {
  g_hashedFileBytes.fetch_add(bytes, std::memory_order_relaxed);
}

size_t HashingThreadsForTheMachine() {
  constexpr size_t kMostThreads = 4;
  // hardware_concurrency may report 0 when unknown; the clamp turns that into 1.
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMostThreads);
}

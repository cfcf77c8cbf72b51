// The hasher of a file in download: bytes handed over from the receive
// buffer and bytes read back from the file make one digest, each byte once
// and in file order, whatever order the file's parts were written in.
#include "project/Launcher/services/download/file_hasher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/test_server/test_server.h"

namespace file_hasher_test {

namespace {

constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = 1024 * kKiB;

std::string Bytes(const testsrv::Content& content, int64_t offset, int64_t n) {
  std::string out(static_cast<size_t>(n), '\0');
  EXPECT_TRUE(content.Read(offset, out.data(), out.size()));
  return out;
}

// A file being downloaded: it starts sparse at its size, and each chunk is
// written where it belongs, as the parts' transfers do.
class FileInDownload {
 public:
  FileInDownload(const std::string& path, int64_t size) : path_(path) {
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
  }
  void Write(int64_t offset, const std::string& bytes) {
    std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::string path_;
};

// The hasher works on a thread of its own, as a large file's does.
void GiveThread(FileHasher& hasher) {
  std::string error;
  ASSERT_TRUE(hasher.Start(ThreadStarter(), &error)) << error;
}

std::string Digest(FileHasher& hasher) {
  hasher.Wait();
  std::string md5;
  EXPECT_TRUE(hasher.Finished(&md5));
  return md5;
}

TEST(FileHasherTest, FollowsTheFinalPrefixAndReportsUnreadableFiles) {
  TempFolder dir;
  const int64_t size = 3'000'001;
  auto content = testsrv::MakePatternContent(size, 51);
  const std::string path = dir.Join("h.bin");
  ASSERT_TRUE(testsrv::WriteContentToFile(*content, path));
  FileHasher hasher(path, size);
  GiveThread(hasher);
  std::string md5;
  hasher.Advance(1'000'000);
  hasher.Advance(500);  // never backwards
  EXPECT_FALSE(hasher.Finished(&md5));
  hasher.Advance(INT64_MAX);
  EXPECT_EQ(Digest(hasher), testsrv::ContentMd5(*content));
  EXPECT_EQ(hasher.read_back(), size);

  FileHasher missing(dir.Join("none.bin"), 10);
  missing.Advance(10);
  EXPECT_TRUE(Digest(missing).empty());
}

// Three parts written in the orders the transfers can take; only the bytes
// at the final prefix are handed over from memory, so every other byte is
// read back; in order, nothing is read at all.
TEST(FileHasherTest, PartsInAnyOrderGiveTheFilesDigest) {
  const int64_t part = 3 * kMiB + 123;
  const int64_t size = 3 * part - 7;
  const int64_t chunk = 256 * kKiB + 5;
  auto content = testsrv::MakePatternContent(size, 77);
  struct Case {
    const char* name;
    std::vector<int> partOrder;  // the order the parts are written in
  };
  const Case cases[] = {
      {"in order", {0, 1, 2}},
      {"last first", {2, 1, 0}},
      {"middle first", {1, 0, 2}},
      {"interleaved", {0, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string path = dir.Join("f.bin");
    FileInDownload file(path, size);
    FileHasher hasher(path, size);
    GiveThread(hasher);
    // The final prefix: the first byte of the lowest part not written yet.
    std::vector<int64_t> next = {0, part, 2 * part};
    auto prefix = [&] {
      for (int p = 0; p < 3; ++p)
        if (next[p] < std::min(size, (p + 1) * part)) return next[p];
      return size;
    };
    int64_t fed = 0;
    for (int p : c.partOrder) {
      const int64_t end = std::min(size, (p + 1) * part);
      while (next[p] < end) {
        const int64_t n = std::min(chunk, end - next[p]);
        const std::string bytes = Bytes(*content, next[p], n);
        const bool atPrefix = next[p] == prefix();
        file.Write(next[p], bytes);
        if (atPrefix) {
          hasher.Feed(next[p], bytes.data(), bytes.size());
          fed += n;
        }
        next[p] += n;
        hasher.Advance(prefix());
      }
    }
    hasher.Advance(INT64_MAX);
    EXPECT_EQ(Digest(hasher), testsrv::ContentMd5(*content));
    EXPECT_EQ(hasher.hashed(), size);
    // Bytes handed over while the thread was busy may wait in memory instead
    // of being read back; bytes never handed over can only come from the file.
    EXPECT_GE(hasher.read_back(), size - fed);
    if (std::is_sorted(c.partOrder.begin(), c.partOrder.end())) {
      EXPECT_EQ(hasher.read_back(), 0);
    } else {
      EXPECT_GT(hasher.read_back(), 0);
    }
    EXPECT_EQ(hasher.held(), 0);
  }
}

// A part's transfer fails and the next attempt starts over from an earlier
// byte, or hands over bytes again: what the hasher has once taken is never
// taken again, so a retry cannot enter the digest twice or out of order.
TEST(FileHasherTest, BytesHandedOverAgainNeverEnterTwice) {
  TempFolder dir;
  const int64_t size = 2 * kMiB + 333;
  auto content = testsrv::MakePatternContent(size, 9);
  const std::string path = dir.Join("r.bin");
  FileInDownload file(path, size);
  FileHasher hasher(path, size);
  GiveThread(hasher);
  auto write = [&](int64_t offset, int64_t n) {
    const std::string bytes = Bytes(*content, offset, n);
    file.Write(offset, bytes);
    hasher.Feed(offset, bytes.data(), bytes.size());
  };
  write(0, 300 * kKiB);
  // A retried transfer repeats what the last one wrote, with a chunk that
  // straddles the end of what was handed over.
  write(100 * kKiB, 400 * kKiB);
  write(0, 500 * kKiB);
  // A stale chunk below the handed-over bytes (here garbage) is ignored: the
  // file holds the right bytes there, and so must the digest.
  const std::string garbage(64 * kKiB, 'x');
  hasher.Feed(10 * kKiB, garbage.data(), garbage.size());
  // Bytes of a part further on, kept in memory, then sent again by a
  // transfer that took that part over from the prefix: they are hashed from
  // the receive buffer, and the kept copy goes at once.
  const std::string ahead = Bytes(*content, 900 * kKiB, 100 * kKiB);
  hasher.Stash(900 * kKiB, ahead.data(), ahead.size());
  EXPECT_EQ(hasher.held(), 100 * kKiB);
  write(500 * kKiB, size - 500 * kKiB);
  EXPECT_EQ(hasher.held(), 0);
  EXPECT_EQ(Digest(hasher), testsrv::ContentMd5(*content));
  EXPECT_EQ(hasher.read_back(), 0);
}

// A byte that arrived damaged in a part written out of order is read back
// from the file and makes the digest differ; the digest is the damaged
// file's, not the expected one.
TEST(FileHasherTest, DamagedByteInAnOutOfOrderPartIsCaught) {
  TempFolder dir;
  const int64_t part = 2 * kMiB;
  const int64_t size = 2 * part;
  auto content = testsrv::MakePatternContent(size, 13);
  const std::string path = dir.Join("d.bin");
  FileInDownload file(path, size);
  FileHasher hasher(path, size);
  GiveThread(hasher);
  std::string second = Bytes(*content, part, part);
  second[777] = static_cast<char>(second[777] ^ 0x20);
  file.Write(part, second);  // the second part first: out of order
  const std::string first = Bytes(*content, 0, part);
  file.Write(0, first);
  hasher.Feed(0, first.data(), first.size());
  hasher.Advance(INT64_MAX);
  const std::string digest = Digest(hasher);
  EXPECT_NE(digest, testsrv::ContentMd5(*content));
  EXPECT_EQ(digest, testsrv::ContentMd5(*testsrv::MakeStringContent(first + second)));
  EXPECT_EQ(hasher.read_back(), part);
}

// A resumed file: what an earlier run wrote is read back from the disk, then
// the rest comes from memory as it arrives.
TEST(FileHasherTest, ResumedFileReadsBackOnlyWhatWasOnDisk) {
  TempFolder dir;
  const int64_t size = 5 * kMiB + 17;
  const int64_t onDisk = 3 * kMiB + 1;
  auto content = testsrv::MakePatternContent(size, 31);
  const std::string path = dir.Join("p.bin");
  FileInDownload file(path, size);
  file.Write(0, Bytes(*content, 0, onDisk));
  FileHasher hasher(path, size);
  GiveThread(hasher);
  hasher.StartAfterPresentBytes(onDisk);
  for (int64_t at = onDisk; at < size;) {
    const int64_t n = std::min<int64_t>(100 * kKiB, size - at);
    const std::string bytes = Bytes(*content, at, n);
    file.Write(at, bytes);
    hasher.Feed(at, bytes.data(), bytes.size());
    at += n;
    hasher.Advance(at);
  }
  EXPECT_EQ(Digest(hasher), testsrv::ContentMd5(*content));
  EXPECT_EQ(hasher.read_back(), onDisk);
}

// Bytes of the parts beyond the prefix are kept in memory as they arrive
// and hashed once the prefix reaches them: in whatever order the parts of a
// file that fits the window come, nothing is read back from the disk.
TEST(FileHasherTest, PartsBeyondThePrefixAreHashedFromMemory) {
  const int64_t part = FileHasher::kStashBytes / 4 + 123;
  const int64_t size = 3 * part - 7;
  const int64_t chunk = 200 * kKiB + 3;
  auto content = testsrv::MakePatternContent(size, 78);
  const std::vector<std::vector<int>> orders = {{2, 1, 0}, {1, 0, 2}, {0, 2, 1}};
  for (const auto& order : orders) {
    TempFolder dir;
    const std::string path = dir.Join("m.bin");
    FileInDownload file(path, size);
    FileHasher hasher(path, size);
    GiveThread(hasher);
    std::vector<int64_t> next = {0, part, 2 * part};
    auto prefix = [&] {
      for (int p = 0; p < 3; ++p)
        if (next[p] < std::min(size, (p + 1) * part)) return next[p];
      return size;
    };
    // The parts take turns chunk by chunk, the first of |order| a head start.
    auto writeChunk = [&](int p) {
      const int64_t end = std::min(size, (p + 1) * part);
      if (next[p] >= end) return;
      const int64_t n = std::min(chunk, end - next[p]);
      const std::string bytes = Bytes(*content, next[p], n);
      file.Write(next[p], bytes);
      if (next[p] == prefix())
        hasher.Feed(next[p], bytes.data(), bytes.size());
      else
        hasher.Stash(next[p], bytes.data(), bytes.size());
      next[p] += n;
      hasher.Advance(prefix());
    };
    for (int i = 0; i < 5; ++i) writeChunk(order[0]);
    while (prefix() < size)
      for (int p : order) writeChunk(p);
    hasher.Advance(INT64_MAX);
    EXPECT_EQ(Digest(hasher), testsrv::ContentMd5(*content));
    EXPECT_EQ(hasher.read_back(), 0);
    EXPECT_EQ(hasher.stashed(), 0);
    EXPECT_EQ(hasher.held(), 0);
  }
}

// Memory is bounded: only bytes less than the window past what is hashed
// are kept; the rest is read back once the prefix gets there, and the digest
// is still the file's.
TEST(FileHasherTest, KeptBytesBeyondTheWindowAreReadBack) {
  const int64_t first = kMiB;
  const int64_t beyond = FileHasher::kStashBytes + 2 * kMiB;
  const int64_t size = first + beyond;
  auto content = testsrv::MakePatternContent(size, 79);
  TempFolder dir;
  const std::string path = dir.Join("b.bin");
  FileInDownload file(path, size);
  FileHasher hasher(path, size);
  GiveThread(hasher);
  for (int64_t at = first; at < size; at += kMiB) {
    const std::string bytes = Bytes(*content, at, std::min<int64_t>(kMiB, size - at));
    file.Write(at, bytes);
    hasher.Stash(at, bytes.data(), bytes.size());
  }
  // Nothing is hashed yet: the window ends kStashBytes into the file.
  const int64_t kept = FileHasher::kStashBytes - first;
  EXPECT_EQ(hasher.stashed(), kept);
  EXPECT_EQ(hasher.held(), kept);
  const std::string bytes = Bytes(*content, 0, first);
  file.Write(0, bytes);
  hasher.Feed(0, bytes.data(), bytes.size());
  hasher.Advance(INT64_MAX);
  EXPECT_EQ(Digest(hasher), testsrv::ContentMd5(*content));
  EXPECT_EQ(hasher.read_back(), beyond - kept);
  EXPECT_EQ(hasher.held(), 0);
}

// Several files whose parts arrive out of order keep no more than the
// process's bound in memory together; what does not fit is read back, and
// each file's digest is its own. Their hashers gone, the bound is whole
// again for the next files.
TEST(FileHasherTest, AllFilesTogetherKeepNoMoreThanTheProcessBound) {
  const int64_t held = FileHasher::held_by_all();
  const int files = static_cast<int>(FileHasher::kAllStashBytes / FileHasher::kStashBytes) + 2;
  const int64_t first = kMiB;
  const int64_t size = FileHasher::kStashBytes + first;
  TempFolder dir;
  {
    std::vector<std::unique_ptr<FileHasher>> hashers;
    std::vector<std::shared_ptr<testsrv::Content>> contents;
    for (int f = 0; f < files; ++f) {
      contents.push_back(testsrv::MakePatternContent(size, 90 + f));
      const std::string path = dir.Join("all" + std::to_string(f) + ".bin");
      FileInDownload file(path, size);
      hashers.push_back(std::make_unique<FileHasher>(path, size));
      GiveThread(*hashers.back());
      for (int64_t at = first; at < size; at += kMiB) {
        const std::string bytes = Bytes(*contents.back(), at, kMiB);
        file.Write(at, bytes);
        hashers.back()->Stash(at, bytes.data(), bytes.size());
        EXPECT_LE(FileHasher::held_by_all(), FileHasher::kAllStashBytes);
      }
      file.Write(0, Bytes(*contents.back(), 0, first));
    }
    EXPECT_GT(FileHasher::held_by_all(), FileHasher::kAllStashBytes - FileHasher::kStashBytes);
    EXPECT_EQ(hashers.back()->stashed(), 0);  // nothing was left for the last
    int64_t readBack = 0;
    for (int f = 0; f < files; ++f) {
      SCOPED_TRACE(f);
      const std::string bytes = Bytes(*contents[f], 0, first);
      hashers[f]->Feed(0, bytes.data(), bytes.size());
      hashers[f]->Advance(INT64_MAX);
      EXPECT_EQ(Digest(*hashers[f]), testsrv::ContentMd5(*contents[f]));
      readBack += hashers[f]->read_back();
    }
    EXPECT_EQ(readBack, files * (size - first) - (FileHasher::kAllStashBytes - held));
  }
  EXPECT_EQ(FileHasher::held_by_all(), held);
}

// Without a thread of its own, the hasher takes the bytes that come in order
// straight from the receive buffer on the caller's thread; a gap before them
// and a part written out of order are taken in too, so the digest is the
// file's as soon as its last byte is handed over.
TEST(FileHasherTest, WithoutAThreadHashesOnTheCallersThreadAsBytesCome) {
  const int64_t size = 300 * kKiB + 7;
  auto content = testsrv::MakePatternContent(size, 83);
  TempFolder dir;
  const std::string path = dir.Join("s.bin");
  FileInDownload file(path, size);
  FileHasher hasher(path, size);
  const int64_t gap = 10 * kKiB;  // written, but never handed over
  const int64_t tail = 200 * kKiB;  // written first, beyond the prefix
  file.Write(0, Bytes(*content, 0, gap));
  const std::string late = Bytes(*content, tail, size - tail);
  file.Write(tail, late);
  hasher.Stash(tail, late.data(), late.size());
  for (int64_t at = gap; at < tail; at += 16 * kKiB) {
    const std::string bytes = Bytes(*content, at, std::min<int64_t>(16 * kKiB, tail - at));
    file.Write(at, bytes);
    hasher.Feed(at, bytes.data(), bytes.size());
    EXPECT_EQ(hasher.hashed(), at + static_cast<int64_t>(bytes.size()));
  }
  hasher.Advance(INT64_MAX);
  std::string md5;
  ASSERT_TRUE(hasher.Finished(&md5));  // no waiting: it is done already
  EXPECT_EQ(md5, testsrv::ContentMd5(*content));
  EXPECT_EQ(hasher.read_back(), gap);
  EXPECT_FALSE(hasher.Holds(true));
}

TEST(FileHasherTest, AThreadRefusedLeavesTheHasherOnTheCallersThread) {
  TempFolder dir;
  const std::string path = dir.Join("r.bin");
  std::ofstream(path, std::ios::binary) << "abc";
  FileHasher hasher(path, 3);
  const ThreadStarter refusing([](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  std::string error;
  EXPECT_FALSE(hasher.Start(refusing, &error));
  EXPECT_EQ(error, std::make_error_code(std::errc::resource_unavailable_try_again).message());
  hasher.Advance(INT64_MAX);
  EXPECT_EQ(Digest(hasher), "900150983cd24fb0d6963f7d28e17f72");  // MD5("abc")
}

}  // namespace

}  // namespace file_hasher_test

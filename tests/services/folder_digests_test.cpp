#include "project/Launcher/services/download/folder_digests.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "project/Launcher/services/download/file_md5.h"
#include "project/Launcher/services/download/resume_info.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using Found = std::map<std::string, std::pair<std::string, int64_t>>;

constexpr char kAbcMd5[] = "900150983cd24fb0d6963f7d28e17f72";
constexpr char kEmptyMd5[] = "d41d8cd98f00b204e9800998ecf8427e";

// The digest and size of a file as a whole-stream read finds them.
std::pair<std::string, int64_t> StreamDigest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string md5;
  int64_t size = -1;
  EXPECT_TRUE(FileMd5(in, md5, size)) << path;
  return {md5, size};
}

std::string Bytes(size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xff);
  return bytes;
}

struct Outcome {
  Found found;
  int64_t listed = 0;
  int64_t lastDone = -1;
  int64_t lastTotal = -1;
  // What the walk told before the digests, and how many were found by then.
  int64_t listedFiles = -1;
  int64_t listedNameBytes = -1;
  size_t foundWhenListed = 0;
};

Outcome RunDigests(const ThreadStarter& threads, const std::string& folder,
                   FolderDigests::Pool pool = FolderDigests::Pool::kWhenTheDiskWaits) {
  Outcome outcome;
  FolderDigests digests(threads, pool);
  outcome.listed = digests.Run(
      folder, {"save", "update"},
      [&](const std::string& name, const std::string& md5, int64_t size) {
        EXPECT_TRUE(outcome.found.emplace(name, std::make_pair(md5, size)).second) << name;
      },
      [&](int64_t done, int64_t total) {
        EXPECT_GE(done, outcome.lastDone);
        outcome.lastDone = done;
        outcome.lastTotal = total;
      },
      [&](int64_t files, int64_t nameBytes) {
        outcome.listedFiles = files;
        outcome.listedNameBytes = nameBytes;
        outcome.foundWhenListed = outcome.found.size();
      });
  return outcome;
}

// A game folder of nested folders, files of several sizes (one larger than
// a hashing thread's read), folders passed by at the top and deeper, links
// and a FIFO, and enough files that the hashing threads wait for more.
TEST(FolderDigestsTest, DigestsEveryReadableFileByItsNameInTheFolder) {
  struct Case {
    const char* what;
    ThreadStarter threads;
    FolderDigests::Pool pool;
  };
  const ThreadStarter refusing([](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  const Case cases[] = {
      {"hashing threads", ThreadStarter(), FolderDigests::Pool::kAlways},
      {"no thread to be had", refusing, FolderDigests::Pool::kAlways},
      {"threads once the disk waits", ThreadStarter(), FolderDigests::Pool::kWhenTheDiskWaits},
  };
  TempFolder tmp;
  Found expected;
  tmp.Write("a.bin", "abc");
  expected["a.bin"] = {kAbcMd5, 3};
  tmp.Write("sub/deep/empty.txt", "");
  expected["sub/deep/empty.txt"] = {kEmptyMd5, 0};
  const std::string big = tmp.Write("sub/big.bin", Bytes(700001, 1));
  expected["sub/big.bin"] = StreamDigest(big);
  for (int i = 0; i < 300; ++i) {
    const std::string name = "many/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".bin";
    expected[name] = StreamDigest(tmp.Write(name, Bytes(static_cast<size_t>(i * 37 % 5000), i)));
  }
  tmp.Write("save/settings.json", "{}");
  tmp.Write("sub/update/staged.bin", "staged");
  tmp.Write("sub/saved/kept.bin", "abc");  // only the exact names are passed by
  expected["sub/saved/kept.bin"] = {kAbcMd5, 3};
  fs::create_directory_symlink(tmp.File("sub"), tmp.File("linked_folder"));
  fs::create_symlink(tmp.File("a.bin"), tmp.File("linked_file"));
  expected["linked_file"] = {kAbcMd5, 3};
  fs::create_symlink(tmp.File("gone"), tmp.File("dangling"));
  ASSERT_EQ(::mkfifo(tmp.File("fifo").c_str(), 0600), 0);
  // The dangling link and the FIFO are listed, then left out.
  const int64_t listed = static_cast<int64_t>(expected.size()) + 2;
  int64_t nameBytes = static_cast<int64_t>(std::string("dangling").size() + std::string("fifo").size());
  for (const auto& [name, digest] : expected) nameBytes += static_cast<int64_t>(name.size());

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = RunDigests(c.threads, tmp.path(), c.pool);
    EXPECT_EQ(outcome.found, expected);
    EXPECT_EQ(outcome.listed, listed);
    EXPECT_EQ(outcome.lastDone, listed);
    EXPECT_EQ(outcome.lastTotal, listed);
    EXPECT_EQ(outcome.listedFiles, listed);
    EXPECT_EQ(outcome.listedNameBytes, nameBytes);
    EXPECT_EQ(outcome.foundWhenListed, 0u);
  }
  FolderDigests digests{ThreadStarter()};
  EXPECT_EQ(digests.Run(tmp.File("missing"), {}, [](auto&, auto&, int64_t) {}, {}), -1);
}

// A file's mark gives its digest while the file is unchanged since it was
// marked: its bytes are not read. A changed file is hashed; a mark under the
// name earlier launchers gave it counts and is moved to the current name.
TEST(FolderDigestsTest, TakesAHoldingMarkInsteadOfTheBytes) {
  TempFolder tmp;
  // The marks name a digest the bytes do not have: a digest found from the
  // bytes cannot pass for one found from the mark.
  const std::string marked = "0123456789abcdef0123456789abcdef";
  const std::string kept = tmp.Write("kept.bin", Bytes(5000, 1));
  const std::string changed = tmp.Write("d/changed.bin", Bytes(5000, 2));
  const std::string old = tmp.Write("d/old.bin", Bytes(5000, 3));
  if (!MarkFileChecked(kept, marked)) GTEST_SKIP() << "no file tags on this file system";
  ASSERT_TRUE(MarkFileChecked(changed, marked));
  ASSERT_TRUE(MarkFileChecked(old, marked));
  char text[256];
  const ssize_t n = ::getxattr(old.c_str(), "user.vdl.mark", text, sizeof text);
  ASSERT_GT(n, 0);
  ASSERT_EQ(::setxattr(old.c_str(), "user.launcher.checked", text, static_cast<size_t>(n), 0), 0);
  ASSERT_EQ(::removexattr(old.c_str(), "user.vdl.mark"), 0);
  // Rewritten in place at its size, with a modification time of its own.
  tmp.Write("d/changed.bin", Bytes(5000, 4));
  const struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
  ASSERT_EQ(::utimensat(AT_FDCWD, changed.c_str(), times, 0), 0);

  const int64_t hashedBefore = HashedFileBytes();
  const Outcome outcome = RunDigests(ThreadStarter(), tmp.path(), FolderDigests::Pool::kAlways);
  EXPECT_EQ(HashedFileBytes() - hashedBefore, 5000);  // the changed file alone
  const Found expected = {{"kept.bin", {marked, 5000}},
                          {"d/changed.bin", StreamDigest(changed)},
                          {"d/old.bin", {marked, 5000}}};
  EXPECT_EQ(outcome.found, expected);
  EXPECT_LT(::getxattr(old.c_str(), "user.launcher.checked", text, sizeof text), 0);
  EXPECT_GT(::getxattr(old.c_str(), "user.vdl.mark", text, sizeof text), 0);
}

}  // namespace

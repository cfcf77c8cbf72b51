// A downloading process killed with SIGKILL at chosen instants (its first
// byte, early, mid-download, right after its last byte, while a finished file
// is judged) and started again: the rerun fetches at most one second of the
// first run's rate of what had arrived, reads back at most what was on the
// disk (a file once), and ends with every file whole and no record left. A
// run stopped by a full disk records exactly what it wrote: the rerun with
// room fetches none of those bytes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "project/Launcher/services/download/file_md5.h"
#include "project/Launcher/services/download/resume_info.h"
#include "tests/services/download_test_support.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"
#include "tools/test_server/test_server.h"

namespace download_kill_test {

namespace {

constexpr int64_t kMiB = 1 << 20;

// The files of a run: a file hashed on a thread of its own that lasts the
// whole run, a shorter one of that kind, and a small one hashed as it
// arrives (its record comes only once its transfer has run a while).
std::vector<ServedFile> KillFiles() {
  return {{"data/long.bin", 9 * kMiB + 7}, {"mid.bin", 5 * kMiB + 3}, {"small.bin", 2 * kMiB + 1}};
}

int64_t TotalSize(const std::vector<ServedFile>& files) {
  int64_t total = 0;
  for (const auto& f : files) total += f.size;
  return total;
}

int64_t SentBytes(const testsrv::TestServer& server) {
  int64_t sent = 0;
  for (const auto& r : server.Requests()) sent += r.bytesSent;
  return sent;
}

// How long a wait for the server's bytes lasts before the child is looked at
// again: the bytes wake it as they go out, the child's end does not.
constexpr int kChildLookMs = 50;

// The bytes the process read through read() and pread(): from files (the
// transfers' sockets are read with recv(), which this count leaves out).
int64_t ReadCharacters(const std::string& ioFile) {
  std::ifstream in(ioFile);
  std::string name;
  int64_t value = 0;
  while (in >> name >> value)
    if (name == "rchar:") return value;
  return -1;
}

void WriteList(const std::string& path, const std::vector<ServedFile>& files) {
  std::ofstream out(path);
  for (const auto& f : files) out << f.name << " " << f.local << " " << f.md5 << " " << f.size << "\n";
}

// True once some file's record says every byte of it is there, or the file
// is marked checked: the file is being judged, or has just been.
bool SomeFileJudged(const std::vector<ServedFile>& files, const TempFolder& dir) {
  for (const auto& f : files) {
    if (IsFileChecked(f.local, f.md5, f.size)) return true;
    const std::string copy = dir.Join("peek.bin");
    std::error_code ec;
    std::filesystem::copy_file(f.local + ".cfg", copy + ".cfg",
                               std::filesystem::copy_options::overwrite_existing, ec);
    std::vector<PartInfo> parts;
    if (!ec && HasResumeInfo(copy, f.md5) && !LoadResumeInfo(copy, f.md5, f.size, &parts))
      return true;
  }
  return false;
}

// Which bytes of a file on the disk are the served ones, as counts: the
// entry at b is how many of the bytes before b are (so a range's count is
// a difference of two entries, and the last entry the file's count). Four
// bytes an entry: the files are megabytes.
using InPlace = std::vector<uint32_t>;

// The bytes of |f| on the disk that are the served ones (a hole of the sized
// file reads as zeros, which the pattern's bytes seldom are).
InPlace BytesInPlace(const ServedFile& f, const testsrv::Content& content) {
  std::ifstream file(f.local, std::ios::binary);
  std::string disk(static_cast<size_t>(f.size), '\0');
  file.read(disk.data(), f.size);
  const size_t onDisk = static_cast<size_t>(file.gcount());
  std::string served(static_cast<size_t>(f.size), '\0');
  content.Read(0, served.data(), served.size());
  InPlace before(static_cast<size_t>(f.size) + 1, 0);
  const char* d = disk.data();
  const char* s = served.data();
  uint32_t* out = before.data();
  uint32_t count = 0;
  for (size_t i = 0; i < static_cast<size_t>(f.size); ++i) {
    if (i < onDisk && d[i] == s[i] && s[i] != '\0') ++count;
    out[i + 1] = count;
  }
  return before;
}

int64_t PresentBytes(const InPlace& inPlace) { return static_cast<int64_t>(inPlace.back()); }

// The bytes the server sent in answer to the requests it logged that were
// on the disk already (|inPlace|, by file).
int64_t FetchedAgain(const testsrv::TestServer& server, const std::vector<ServedFile>& files,
                     const std::vector<InPlace>& inPlace) {
  int64_t again = 0;
  for (const auto& r : server.Requests()) {
    const auto file = std::find_if(files.begin(), files.end(),
                                   [&](const ServedFile& f) { return "/m/" + f.name == r.path; });
    if (file == files.end()) continue;
    const size_t i = static_cast<size_t>(file - files.begin());
    const int64_t begin = std::min(std::max<int64_t>(0, r.rangeBegin), file->size);
    const int64_t end = std::min(begin + std::max<int64_t>(0, r.bytesSent), file->size);
    again += static_cast<int64_t>(inPlace[i][static_cast<size_t>(end)]) -
             static_cast<int64_t>(inPlace[i][static_cast<size_t>(begin)]);
  }
  return again;
}

// The served contents of |files| as ServeFiles made them from |seed|.
std::vector<std::shared_ptr<testsrv::Content>> ContentsOf(const std::vector<ServedFile>& files,
                                                          uint32_t seed) {
  std::vector<std::shared_ptr<testsrv::Content>> contents;
  for (const auto& f : files) contents.push_back(testsrv::MakePatternContent(f.size, ++seed));
  return contents;
}

struct KillCase {
  enum When {
    kRateShare,  // once the server has sent |share| of a second of the rate
    kAllShare,   // once it has sent |share| of all the bytes
    kFileEnd,    // once it has sent the last byte of the second file
    kJudged,     // once a finished file is being judged (or just was)
  };
  const char* name;
  When when;
  double share;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class DownloadKillTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(DownloadKillTest, RerunFetchesAtMostASecondAndReadsOnlyWhatWasThere) {
  const KillCase c = GetParam();
  TempFolder dir;
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  std::vector<ServedFile> files = KillFiles();
  constexpr int64_t kRatePerTransfer = 2 * kMiB;
  testsrv::Fault throttle;
  throttle.throttle = kRatePerTransfer;
  ServeFiles(server, dir, files, 90, &throttle);
  const int64_t rate = kRatePerTransfer * static_cast<int64_t>(files.size());  // all at once
  const int64_t total = TotalSize(files);
  const std::string list = dir.Join("files.txt");
  WriteList(list, files);
  const std::string mirror = server.BaseUrl() + "/m/";

  const pid_t first = SpawnChild({mirror, "--list", list});
  ASSERT_GT(first, 0);
  // Whether the kill is due, waiting up to kChildLookMs for the server's
  // bytes that make it so; a file being judged shows only on the disk, which
  // is looked at every millisecond.
  auto dueWithinALook = [&] {
    switch (c.when) {
      case KillCase::kRateShare: {
        const int64_t mark = std::max<int64_t>(1, static_cast<int64_t>(c.share * rate));
        return server.WaitForTotalBytesSent(mark, kChildLookMs) >= mark;
      }
      case KillCase::kAllShare: {
        const auto mark = static_cast<int64_t>(c.share * static_cast<double>(total));
        return server.WaitForTotalBytesSent(mark, kChildLookMs) >= mark;
      }
      case KillCase::kFileEnd:
        return server.WaitForBytesSent("/m/" + files[1].name, files[1].size, kChildLookMs) >=
               files[1].size;
      case KillCase::kJudged:
        if (SomeFileJudged(files, dir)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    }
    return true;
  };
  for (;;) {
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, WNOHANG), 0) << "the download ended before the kill";
    if (dueWithinALook()) break;
  }
  kill(first, SIGKILL);
  WaitChild(first);
  const int64_t sentBefore = SentBytes(server);
  // What had reached the disk (the server's count also holds what still sat
  // in the sockets).
  const auto contents = ContentsOf(files, 90);
  std::vector<InPlace> inPlace;
  int64_t present = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    inPlace.push_back(BytesInPlace(files[i], *contents[i]));
    present += PresentBytes(inPlace.back());
  }

  server.ClearRequests();
  server.ClearFaults();
  const std::string io = dir.Join("io.txt");
  const pid_t second = SpawnChild({mirror, "--list", list, "--io", io});
  ASSERT_GT(second, 0);
  const int status = WaitChild(second);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  const int64_t refetched = FetchedAgain(server, files, inPlace);
  const int64_t reread = ReadCharacters(io);
  std::printf("[ kill at %s: %lld of %lld B had been sent, %lld B were on the disk; the rerun "
              "fetched %lld B of them again and read %lld B ]\n",
              c.name, static_cast<long long>(sentBefore), static_cast<long long>(total),
              static_cast<long long>(present), static_cast<long long>(refetched),
              static_cast<long long>(reread));
  // What is fetched again is what arrived after the last record (records
  // follow the bytes within about 0.2 s; a machine whose disk is busy with
  // other work may hold the record writer's renames back longer) and what a
  // small file's missing record could not hold: at most a second of the
  // rate...
  EXPECT_LE(refetched, rate);
  // ...and nothing is read back but the bytes that were on the disk, each
  // once (what the process and its sanitizer read of their own on top: a few
  // hundred KiB).
  ASSERT_GE(reread, 0);
  EXPECT_LE(reread, present + kMiB);
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    std::string digest;
    int64_t digestSize = 0;
    EXPECT_TRUE(CheckFileMd5(f.local, f.md5, digest, digestSize));
    EXPECT_FALSE(std::filesystem::exists(f.local + ".cfg"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Instants, DownloadKillTest,
    ::testing::Values(KillCase{"first_byte", KillCase::kRateShare, 0.0},
                      KillCase{"at_0_3_s", KillCase::kRateShare, 0.3},
                      KillCase{"at_0_8_s", KillCase::kRateShare, 0.8},
                      KillCase{"mid_download", KillCase::kAllShare, 0.5},
                      KillCase{"after_a_files_last_byte", KillCase::kFileEnd, 0.0},
                      KillCase{"while_a_file_is_judged", KillCase::kJudged, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// A file whose parts run side by side is killed while bytes of its later
// parts wait in memory for the hash: the rerun fetches at most a second of
// the rate of what had arrived, reads back no more than was on the disk, and
// ends with the file whole and no record left.
TEST(DownloadKillTest, KillWhileLaterPartsWaitInMemoryLosesNothingOnTheDisk) {
  TempFolder dir;
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  const int64_t partSize = 2 * kMiB;
  // Four parts at once, the later ones within the hash's memory window.
  std::vector<ServedFile> files = {{"parts.bin", 4 * partSize - 3}};
  constexpr int64_t kRatePerTransfer = kMiB;
  testsrv::Fault throttle;
  throttle.throttle = kRatePerTransfer;
  ServeFiles(server, dir, files, 120, &throttle);
  const int64_t rate = kRatePerTransfer * 4;
  const std::string list = dir.Join("files.txt");
  WriteList(list, files);
  const std::string mirror = server.BaseUrl() + "/m/";
  const std::string parts = std::to_string(partSize);

  const pid_t first = SpawnChild({mirror, "--list", list, "--part-size", parts});
  ASSERT_GT(first, 0);
  // Past the first half of every part: the later parts' bytes are in memory.
  for (;;) {
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, WNOHANG), 0) << "the download ended before the kill";
    if (server.WaitForTotalBytesSent(files[0].size / 2, kChildLookMs) >= files[0].size / 2) break;
  }
  kill(first, SIGKILL);
  WaitChild(first);
  const auto contents = ContentsOf(files, 120);
  const std::vector<InPlace> inPlace = {BytesInPlace(files[0], *contents[0])};
  const int64_t present = PresentBytes(inPlace[0]);

  server.ClearRequests();
  server.ClearFaults();
  const std::string io = dir.Join("io.txt");
  const pid_t second = SpawnChild({mirror, "--list", list, "--io", io, "--part-size", parts});
  ASSERT_GT(second, 0);
  const int status = WaitChild(second);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(present, 0);
  EXPECT_LE(FetchedAgain(server, files, inPlace), rate);
  const int64_t reread = ReadCharacters(io);
  ASSERT_GE(reread, 0);
  EXPECT_LE(reread, present + kMiB);
  std::string digest;
  int64_t digestSize = 0;
  EXPECT_TRUE(CheckFileMd5(files[0].local, files[0].md5, digest, digestSize));
  EXPECT_FALSE(std::filesystem::exists(files[0].local + ".cfg"));
}

// The disk fills while the files arrive: the run fails as a full disk, and
// once there is room the rerun asks for none of the bytes it had written.
TEST(DownloadKillFullDiskTest, RerunWithRoomFetchesNothingThatWasOnTheDisk) {
  TempFolder dir;
  SmallDisk disk(dir.Join("disk"), "size=8m");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted (errno " << disk.error() << ")";
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  // Files whose first record is written as they start (a small file that
  // came in a moment has none, and is fetched afresh).
  std::vector<ServedFile> files = KillFiles();
  files.pop_back();
  ServeFiles(server, dir, files, 95);
  const auto contents = ContentsOf(files, 95);
  for (auto& f : files) f.local = dir.Join("disk/game/" + f.name);
  const std::string list = dir.Join("files.txt");
  WriteList(list, files);
  const std::string mirror = server.BaseUrl() + "/m/";

  int status = WaitChild(SpawnChild({mirror, "--list", list}));
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 1) << "the disk should have been full";
  std::vector<InPlace> inPlace;
  int64_t present = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    inPlace.push_back(BytesInPlace(files[i], *contents[i]));
    present += PresentBytes(inPlace.back());
  }
  ASSERT_GT(present, 5 * kMiB);  // most of the disk took the files' bytes

  ASSERT_TRUE(disk.Remount("size=64m"));
  server.ClearRequests();
  status = WaitChild(SpawnChild({mirror, "--list", list}));
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const int64_t fetchedAgain = FetchedAgain(server, files, inPlace);
  std::printf("[ full disk: %lld B were on the disk, the rerun fetched %lld B of them again ]\n",
              static_cast<long long>(present), static_cast<long long>(fetchedAgain));
  EXPECT_EQ(fetchedAgain, 0);
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    std::string digest;
    int64_t digestSize = 0;
    EXPECT_TRUE(CheckFileMd5(f.local, f.md5, digest, digestSize));
    EXPECT_FALSE(std::filesystem::exists(f.local + ".cfg"));
  }
}

}  // namespace

}  // namespace download_kill_test

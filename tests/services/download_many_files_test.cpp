// A game of many files: the download's threads and memory follow the
// transfers that run, not the number of files queued, and a file that fails
// (no thread for its hash, no way to make it, no room on the disk) fails
// alone, with its reason, while the others complete.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <openssl/evp.h>

#include "project/Launcher/services/download/file_md5.h"
#include "tests/services/download_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/test_server/test_server.h"

namespace download_many_files_test {

namespace {

#ifdef LAUNCHER_SANITIZE_THREAD
// ThreadSanitizer's shadow of every allocation made along the way stays
// resident: the memory of the run says nothing of what it holds, and the run
// is several times slower. Its point there is the threads.
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif
// Twenty-five times the files of the small run: enough to show a thread,
// an open file or a buffer a file (a few kB each, megabytes in all), and a
// run of seconds under AddressSanitizer (20,000 files took minutes on a
// busy machine).
constexpr int kFewFiles = 200;
constexpr int kManyFiles = 5000;
// What a queued file may cost: its waiting request (a few hundred bytes,
// the sanitizer's guards around it included), nothing beyond it.
constexpr int64_t kQueuedFileBytes = 1240;

// |count| files of 1 to 2,000 bytes spread over a hundred folders, as a
// game's data lies.
std::vector<ServedFile> TinyFiles(int count) {
  std::vector<ServedFile> files;
  files.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    files.push_back({"d" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".bin",
                     1 + (static_cast<int64_t>(i) * 7919) % 2000});
  return files;
}

// Serves each file under "/m/" with bytes of its own (a small string each:
// a game's many tiny files cost the server little), to be downloaded into
// |dir|'s "game/".
void ServeTinyFiles(testsrv::TestServer& server, const TempFolder& dir,
                    std::vector<ServedFile>& files) {
  for (ServedFile& f : files) {
    std::string bytes(static_cast<size_t>(f.size), '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>((i * 31 + f.name.size() * 7 + f.name.back()) & 0xff);
    bytes.replace(0, std::min(bytes.size(), f.name.size()), f.name, 0,
                  std::min(bytes.size(), f.name.size()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    f.md5.clear();
    for (unsigned int i = 0; i < length; ++i) {
      f.md5 += kHex[digest[i] >> 4];
      f.md5 += kHex[digest[i] & 15];
    }
    f.local = dir.Join("game/" + f.name);
    server.AddFile("/m/" + f.name, testsrv::MakeStringContent(std::move(bytes)));
  }
}

std::string WriteList(const TempFolder& dir, const std::string& name,
                      const std::vector<ServedFile>& files) {
  const std::string path = dir.Join(name);
  std::ofstream out(path);
  for (const ServedFile& f : files)
    out << f.name << ' ' << f.local << ' ' << f.md5 << ' ' << f.size << '\n';
  return path;
}

// A figure of a /proc status text ("Threads:", "VmHWM:" in kB); -1 when
// absent.
int64_t StatusFigure(const std::string& status, const std::string& key) {
  std::istringstream lines(status);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(key, 0) == 0) return std::strtoll(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ChildRun {
  int status = -1;
  int64_t peakThreads = 0;  // the most threads seen while it ran
  int64_t peakKb = 0;       // its resident memory's high-water mark at the end
};

// Downloads |files| in a child process, looking at its thread count all the
// while it runs.
ChildRun RunChild(const TempFolder& dir, const std::string& mirror,
                  const std::vector<ServedFile>& files, const std::string& tag) {
  ChildRun run;
  const std::string list = WriteList(dir, tag + ".list", files);
  const std::string statusOut = dir.Join(tag + ".status");
  // AddressSanitizer keeps freed memory aside (256 MB by default), which would
  // hide what the process holds; a small quarantine shows it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                  ":quarantine_size_mb=1:thread_local_quarantine_size_kb=64";
  const pid_t child =
      SpawnChild({mirror, "--list", list, "--status", statusOut}, {asanOptions});
  if (child <= 0) return run;
  const std::string procStatus = "/proc/" + std::to_string(child) + "/status";
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    run.peakThreads =
        std::max(run.peakThreads, StatusFigure(ReadAll(procStatus), "Threads:"));
    usleep(2000);  // a sample every 2 ms: a thread per file would be seen at once
  }
  run.status = status;
  run.peakKb = StatusFigure(ReadAll(statusOut), "VmHWM:");
  return run;
}

bool Complete(const ServedFile& f) {
  std::string digest;
  int64_t size = 0;
  return CheckFileMd5(f.local, f.md5, digest, size) && !std::filesystem::exists(f.local + ".cfg");
}

TEST(DownloadManyFilesTest, ThousandsOfFilesCostTheThreadsAndMemoryOfAFew) {
  TempFolder dir;
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  std::vector<ServedFile> few = TinyFiles(kFewFiles);
  for (ServedFile& f : few) f.name = "few/" + f.name;
  std::vector<ServedFile> many = TinyFiles(kManyFiles);
  ServeTinyFiles(server, dir, few);
  ServeTinyFiles(server, dir, many);
  const std::string mirror = server.BaseUrl() + "/m/";

  const ChildRun small = RunChild(dir, mirror, few, "few");

  ASSERT_TRUE(WIFEXITED(small.status) && WEXITSTATUS(small.status) == 0);
  server.ClearRequests();
  const ChildRun large = RunChild(dir, mirror, many, "many");

  ASSERT_TRUE(WIFEXITED(large.status)) << large.status;
  EXPECT_EQ(WEXITSTATUS(large.status), 0);
  std::printf("%d files: %lld threads, %lld kB; %d files: %lld threads, %lld kB\n", kFewFiles,
              static_cast<long long>(small.peakThreads), static_cast<long long>(small.peakKb),
              kManyFiles, static_cast<long long>(large.peakThreads),
              static_cast<long long>(large.peakKb));

  // A fixed few threads whatever the count: the process's own, the record
  // writer, libcurl's.
  EXPECT_GT(large.peakThreads, 0);
  EXPECT_LE(large.peakThreads, 16);
  // The waiting requests' memory at most, nothing per file beyond it.
  ASSERT_GT(small.peakKb, 0);
  if (kMeasuresMemory) {
    EXPECT_LT((large.peakKb - small.peakKb) * 1024, (kManyFiles - kFewFiles) * kQueuedFileBytes);
  }

  size_t incomplete = 0;
  for (const ServedFile& f : many)
    if (!Complete(f)) ++incomplete;
  EXPECT_EQ(incomplete, 0u);

  // Connections are kept across files.
  std::set<uint64_t> connections;
  for (const auto& r : server.Requests()) connections.insert(r.connection);
  EXPECT_EQ(server.Requests().size(), many.size());
  EXPECT_LE(connections.size(), 50u);
}

// A many-file install killed at three moments and then run to its end: no
// file is taken with wrong bytes, every file ends with its digest and no
// record, and each run fetches again only files whose transfers were running
// at the kill before it (a few at once), never the files that had completed.
TEST(DownloadManyFilesTest, KilledAtAnyMomentARerunFetchesAgainOnlyWhatWasRunning) {
  TempFolder dir;
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  std::vector<ServedFile> files = TinyFiles(3000);
  ServeTinyFiles(server, dir, files);
  // A large file among them, in parts with a record and a hashing thread.
  std::vector<ServedFile> large = {{"big/pack.bin", 40 << 20}};
  ServeFiles(server, dir, large, 90);
  files.insert(files.begin() + 1000, large[0]);
  const std::string list = WriteList(dir, "game.list", files);
  const std::vector<std::string> args = {server.BaseUrl() + "/m/", "--list", list};
  auto pathsAsked = [&server] {
    std::set<std::string> paths;
    for (const auto& r : server.Requests()) paths.insert(r.path);
    return paths;
  };

  std::set<std::string> askedBefore;
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE("run " + std::to_string(round));
    server.ClearRequests();
    const pid_t child = SpawnChild(args);
    ASSERT_GT(child, 0);
    int status = 0;
    if (round < 4) {
      // Killed once this run has asked for some hundreds of files.
      const size_t mark = 150 * static_cast<size_t>(round);
      ASSERT_TRUE(server.WaitForRequestCount([](const testsrv::RequestRecord&) { return true; },
                                             mark, 120000));
      ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the install ended before the kill";
      kill(child, SIGKILL);
      WaitChild(child);
    } else {
      status = WaitChild(child);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    const std::set<std::string> asked = pathsAsked();
    size_t again = 0;
    for (const std::string& path : asked) again += askedBefore.count(path);
    EXPECT_LE(again, static_cast<size_t>(DownloadTuning().maxActive));
    askedBefore = asked;
  }
  size_t incomplete = 0;
  for (const ServedFile& f : files)
    if (!Complete(f)) ++incomplete;
  EXPECT_EQ(incomplete, 0u);
}

// One file fails in each way a system can refuse it; the job's other files
// complete, and the failed one says why.
TEST(DownloadManyFilesTest, AFileThatFailsFailsAloneWithItsReason) {
  struct Case {
    const char* what;
    int32_t result;
    std::string (*expected)(const std::string& local);
  };
  const Case cases[] = {
      {"no thread for its hash", kDownloadStartFailed,
       [](const std::string&) {
         return "no thread to hash odd.bin: " +
                std::make_error_code(std::errc::resource_unavailable_try_again).message();
       }},
      {"no thread to check it", kDownloadStartFailed,
       [](const std::string&) {
         return "no thread to check odd.bin: " +
                std::make_error_code(std::errc::resource_unavailable_try_again).message();
       }},
      {"cannot be made", kDownloadStartFailed,
       [](const std::string& local) { return "open:(" + local + ") failed,errno:2"; }},
      {"full disk", kDownloadDiskFull,
       [](const std::string& local) {
         return std::filesystem::path(local).parent_path().string() + "/";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    testsrv::TestServer server;
    ASSERT_TRUE(server.Start());
    std::vector<ServedFile> files = TinyFiles(300);
    ServeTinyFiles(server, dir, files);
    std::vector<ServedFile> odd1 = {{"odd.bin", 300000}};  // above the inline hash bound below
    ServeFiles(server, dir, odd1, 7);
    files.push_back(odd1[0]);
    ServedFile& odd = files.back();
    const std::string what = c.what;
    if (what == "cannot be made") {
      const std::string blocker = dir.Write("blocker", "a file, not a folder");
      odd.local = blocker + "/odd.bin";
    }

    RecordingHost host;
    DownloadManager manager;
    DownloadTuning tuning;
    tuning.inlineHashBytes = 100000;
    manager.Init(&host, tuning);
    if (what == "no thread to check it") {
      // Left at its size by an earlier install: its digest must be checked.
      std::filesystem::create_directories(std::filesystem::path(odd.local).parent_path());
      std::ofstream(odd.local, std::ios::binary) << std::string(300000, 'x');
    }
    if (what == "no thread for its hash" || what == "no thread to check it") {
      manager.SetThreadFactory([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      });
    }
    if (what == "full disk") {
      const std::string full = odd.local;
      manager.SetWriteFault([full](const std::string& local, int64_t) {
        return local == full ? ENOSPC : 0;
      });
    }
    std::vector<FileOutcome> outcomes(files.size());
    for (size_t i = 0; i < files.size(); ++i)
      manager.DownloadFile({.urlPath = files[i].name,
                            .localFile = files[i].local,
                            .md5 = files[i].md5,
                            .size = files[i].size,
                            .mirrors = {server.BaseUrl() + "/m/"},
                            .onDone = outcomes[i].Callback(),
                            .user = static_cast<int32_t>(i)});
    ASSERT_TRUE(PumpUntil(manager, [&] {
      return std::all_of(outcomes.begin(), outcomes.end(),
                         [](const FileOutcome& o) { return o.called; });
    }));
    EXPECT_EQ(outcomes.back().result, c.result);
    EXPECT_EQ(outcomes.back().message, c.expected(odd.local));
    EXPECT_EQ(outcomes.back().calls, 1);
    for (size_t i = 0; i + 1 < files.size(); ++i) {
      ASSERT_EQ(outcomes[i].result, kDownloadOk) << files[i].name << ": " << outcomes[i].message;
      ASSERT_TRUE(Complete(files[i])) << files[i].name;
    }
  }
}

}  // namespace

}  // namespace download_many_files_test

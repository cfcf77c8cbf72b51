// What the player sees and what a restart finds: the progress shown reaches
// the bytes that arrived when transfers go quiet or pause, the resume records
// hold every written byte after a clean exit, and a file whose MD5 matched is
// not hashed again by the next start unless it changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "project/Launcher/services/download/download_manager.h"
#include "project/Launcher/services/download/resume_record_writer.h"
#include "tests/services/download_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/test_server/test_server.h"

namespace download_records_test {

namespace {

constexpr int64_t kMiB = 1 << 20;

int64_t Remaining(const std::vector<PartInfo>& parts) {
  int64_t n = 0;
  for (const auto& p : parts) n += p.end - p.begin + 1;
  return n;
}

std::optional<std::tuple<uint32_t, int64_t, int64_t>> LastOf(RecordingHost& host,
                                                             uint32_t kind) {
  std::optional<std::tuple<uint32_t, int64_t, int64_t>> last;
  for (const auto& m : host.Messages())
    if (std::get<0>(m) == kind) last = m;
  return last;
}

TEST(DownloadProgressTest, StalledTransferShowsEveryByteThatArrived) {
  TempFolder dir;
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  const int64_t size = 4 * kMiB;
  const int64_t arrived = size - 1000;
  auto content = testsrv::MakePatternContent(size, 7);
  server.AddFile("/m/s.bin", content);
  testsrv::Fault stall;
  stall.stallAfter = arrived;  // most bytes, then silence
  server.SetFault("/m/s.bin", stall);

  RecordingHost host;
  DownloadTuning tuning;
  tuning.stallSeconds = 600;  // the stall lasts as long as the test looks
  DownloadManager manager;
  manager.Init(&host, tuning);
  const std::vector<std::string> mirrors = {server.BaseUrl() + "/m/"};
  FileOutcome outcome;
  manager.DownloadFile({.urlPath = "s.bin",
                        .localFile = dir.Join("s.bin"),
                        .md5 = testsrv::ContentMd5(*content),
                        .size = size,
                        .mirrors = mirrors,
                        .onDone = outcome.Callback()});
  manager.SetJob(size);
  // Nothing arrives after the stall begins; the shown figure still gets
  // there once the second after the last report is over.
  ASSERT_TRUE(PumpUntil(manager, [&] {
    return host.HasMessage(RecordingHost::kProgress, size, arrived);
  }, 60));
  EXPECT_EQ(manager.downloaded_bytes(), arrived);
  EXPECT_FALSE(outcome.called);
}

TEST(DownloadProgressTest, PauseShowsArrivedBytesTheTimeLeftAndNoSpeed) {
  TempFolder dir;
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  const int64_t size = 8 * kMiB;
  auto content = testsrv::MakePatternContent(size, 8);
  server.AddFile("/m/p.bin", content);
  testsrv::Fault slow;
  slow.throttle = kMiB;
  server.SetFault("/m/p.bin", slow);

  RecordingHost host;
  DownloadManager manager;
  manager.Init(&host);
  const std::vector<std::string> mirrors = {server.BaseUrl() + "/m/"};
  FileOutcome outcome;
  manager.DownloadFile({.urlPath = "p.bin",
                        .localFile = dir.Join("p.bin"),
                        .md5 = testsrv::ContentMd5(*content),
                        .size = size,
                        .mirrors = mirrors,
                        .onDone = outcome.Callback()});
  manager.SetJob(size);
  // Paused once a speed was shown and bytes arrived after the last report.
  ASSERT_TRUE(PumpUntil(manager, [&] {
    auto progress = LastOf(host, RecordingHost::kProgress);
    return LastOf(host, RecordingHost::kSpeed) && progress &&
           std::get<2>(*progress) < manager.downloaded_bytes();
  }, 60));
  const int64_t shownLeft = std::get<1>(*LastOf(host, RecordingHost::kSpeed));
  const size_t before = host.Messages().size();
  manager.PauseTransfers();
  const int64_t arrived = manager.downloaded_bytes();
  auto messages = host.Messages();
  ASSERT_EQ(messages.size(), before + 3);
  EXPECT_EQ(messages[before], std::make_tuple(uint32_t{RecordingHost::kProgress}, size, arrived));
  EXPECT_EQ(messages[before + 1],
            std::make_tuple(uint32_t{RecordingHost::kSpeed}, shownLeft, int64_t{0}));
  EXPECT_EQ(messages[before + 2],
            std::make_tuple(uint32_t{RecordingHost::kPaused}, int64_t{0}, int64_t{1}));
  // While paused nothing moves and nothing more is shown.
  for (int i = 0; i < 50; ++i) manager.PumpTransfers();
  EXPECT_EQ(host.Messages().size(), before + 3);
  EXPECT_EQ(manager.downloaded_bytes(), arrived);
}

TEST(ResumeRecordWriterTest, KeepsTheLatestStateAndNeverWritesAfterARemove) {
  TempFolder dir;
  const std::string file = dir.Join("f.bin");
  std::vector<PartInfo> parts;
  {
    ResumeRecordWriter writer;
    // A file's first record is due at once; the ones after it wait for the
    // period to pass since that write, and a newer state replaces a waiting one.
    writer.Save(file, "aa", {PartInfo{0, 5, 99}}, false);
    writer.Flush();
    ASSERT_EQ(writer.writes(), 1);
    writer.Save(file, "aa", {PartInfo{0, 10, 99}}, false);
    writer.Save(file, "aa", {PartInfo{0, 60, 99}}, false);
    writer.Flush();
    ASSERT_TRUE(LoadResumeInfo(file, "aa", 100, &parts));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].begin, 60);
    EXPECT_EQ(writer.writes(), 2);  // the older waiting state was never written

    writer.Save(file, "aa", {PartInfo{0, 70, 99}}, false);  // due within the second
    writer.Remove(file);
    writer.Flush();
    EXPECT_FALSE(std::filesystem::exists(ResumeInfoPath(file)));

    writer.Save(file, "aa", {PartInfo{0, 80, 99}}, false);
  }
  // Stopping writes what is pending.
  ASSERT_TRUE(LoadResumeInfo(file, "aa", 100, &parts));
  EXPECT_EQ(parts[0].begin, 80);
}

TEST(DownloadRecordsTest, CleanExitKeepsEveryWrittenByteAndTheRestartFetchesTheRestOnly) {
  TempFolder dir;
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  const int64_t size = 3 * kMiB + 5;
  auto content = testsrv::MakePatternContent(size, 9);
  const std::string md5 = testsrv::ContentMd5(*content);
  server.AddFile("/m/r.bin", content);
  testsrv::Fault slow;
  slow.throttle = kMiB / 2;  // per transfer: the exit comes mid-part
  server.SetFault("/m/r.bin", slow);
  const std::string local = dir.Join("game/r.bin");
  DownloadTuning tuning;
  tuning.partSize = kMiB;  // four parts at once

  int64_t written = 0;
  {
    DownloadHost host;
    DownloadManager manager;
    manager.Init(&host, tuning);
    const std::vector<std::string> mirrors = {server.BaseUrl() + "/m/"};
    manager.DownloadFile(
        {.urlPath = "r.bin", .localFile = local, .md5 = md5, .size = size, .mirrors = mirrors});
    ASSERT_TRUE(PumpUntil(manager, [&] { return manager.downloaded_bytes() >= kMiB; }));
    written = manager.downloaded_bytes();
    ASSERT_LT(written, size);
    manager.Stop();  // the launcher's exit
    manager.Shutdown();
  }
  std::vector<PartInfo> parts;
  const std::string peek = dir.Join("peek.bin");
  std::filesystem::copy_file(local + ".cfg", peek + ".cfg");
  ASSERT_TRUE(LoadResumeInfo(peek, md5, size, &parts));
  EXPECT_EQ(Remaining(parts), size - written);

  server.ClearRequests();
  server.ClearFaults();
  DownloadHost host;
  DownloadManager manager;
  manager.Init(&host, tuning);
  const std::vector<std::string> mirrors = {server.BaseUrl() + "/m/"};
  FileOutcome outcome;
  manager.DownloadFile({.urlPath = "r.bin",
                        .localFile = local,
                        .md5 = md5,
                        .size = size,
                        .mirrors = mirrors,
                        .onDone = outcome.Callback()});
  ASSERT_TRUE(PumpUntil(manager, [&] { return outcome.called; }));
  EXPECT_EQ(outcome.result, kDownloadOk) << outcome.message;
  int64_t requested = 0;
  for (const auto& r : server.Requests()) requested += r.rangeEnd - r.rangeBegin + 1;
  EXPECT_EQ(requested, size - written);
  EXPECT_EQ(server.WaitForBytesSent("/m/r.bin", size - written, 5000), size - written);
}

// A cancel (a new flow, a failure, the exit) writes the record of every
// file in download to the byte, the files whose parts still wait included,
// after the running transfers took what had arrived: the files then hold at
// least the bytes written before the cancel, and the next start asks for
// exactly the bytes no file holds yet.
TEST(DownloadRecordsTest, CancelKeepsEveryFilesWrittenBytesAndTheRestartFetchesTheRestOnly) {
  TempFolder dir;
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  std::vector<ServedFile> files = {{"a.bin", 3 * kMiB + 5}, {"b.bin", 2 * kMiB + 17},
                                   {"c.bin", kMiB / 2 + 3}};
  testsrv::Fault slow;
  slow.throttle = kMiB / 4;  // per transfer: the cancel comes mid-part
  ServeFiles(server, dir, files, 40, &slow);
  int64_t total = 0;
  for (const auto& f : files) total += f.size;
  DownloadTuning tuning;
  tuning.partSize = kMiB;  // seven parts: some run, some wait

  DownloadHost host;
  DownloadManager manager;
  manager.Init(&host, tuning);
  const std::vector<std::string> mirrors = {server.BaseUrl() + "/m/"};
  QueueFiles(manager, files, mirrors);
  ASSERT_TRUE(PumpUntil(manager, [&] { return manager.downloaded_bytes() >= kMiB; }));
  const int64_t written = manager.downloaded_bytes();
  ASSERT_LT(written, total);
  manager.CancelAllTasks(0);
  // What the files hold now: a checked file all of it, a recorded one all
  // but its record's parts (a record whose parts are all written leaves the
  // file to its check).
  int64_t missing = 0;
  for (const auto& f : files) {
    std::vector<PartInfo> parts;
    if (IsFileChecked(f.local, f.md5, f.size)) continue;
    missing += LoadResumeInfo(f.local, f.md5, f.size, &parts) ? Remaining(parts)
               : HasResumeInfo(f.local, f.md5)                 ? 0
                                                               : f.size;
  }
  EXPECT_LE(missing, total - written);

  server.ClearRequests();
  server.ClearFaults();
  std::vector<FileOutcome> outcomes(files.size());
  QueueFiles(manager, files, mirrors, &outcomes);
  ASSERT_TRUE(PumpUntil(manager, [&] {
    return std::all_of(outcomes.begin(), outcomes.end(), [](const FileOutcome& o) { return o.called; });
  }));
  for (const auto& o : outcomes) EXPECT_EQ(o.result, kDownloadOk) << o.urlPath << o.message;
  int64_t requested = 0;
  for (const auto& r : server.Requests()) requested += r.rangeEnd - r.rangeBegin + 1;
  EXPECT_EQ(requested, missing);
  manager.Shutdown();
}

// A cancel first takes what the server had sent the running transfers:
// files whose bytes the speed limit held in the connections come whole and
// are checked, a file the server stopped part-way is recorded at the
// server's last byte, and no outcome is told. The next start, the limit
// lifted, fetches the rest of the stopped file and nothing else.
TEST(DownloadRecordsTest, CancelTakesTheBytesTheServerHadSent) {
  TempFolder dir;
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  std::vector<ServedFile> files = {{"a.bin", 40000}, {"b.bin", 30000}, {"c.bin", 60000}};
  ServeFiles(server, dir, files, 70);
  constexpr int64_t kStopAt = 25000;
  testsrv::Fault stop;
  stop.stallAfter = kStopAt;
  server.SetFault("/m/c.bin", stop);

  RecordingHost host;
  host.SetLimit(0, {true, 1});  // 1 KB a second: what comes waits in the connections
  DownloadManager manager;
  manager.Init(&host);
  const std::vector<std::string> mirrors = {server.BaseUrl() + "/m/"};
  std::vector<FileOutcome> ended(files.size());
  QueueFiles(manager, files, mirrors, &ended);
  ASSERT_TRUE(PumpUntil(manager, [&] {
    return server.BytesSent("/m/a.bin") == files[0].size && server.BytesSent("/m/b.bin") == files[1].size &&
           server.BytesSent("/m/c.bin") == kStopAt;
  }));
  manager.CancelAllTasks(0);
  server.ReleaseStalls();
  for (const auto& o : ended) EXPECT_FALSE(o.called) << o.urlPath << o.message;
  EXPECT_TRUE(IsFileChecked(files[0].local, files[0].md5, files[0].size));
  EXPECT_TRUE(IsFileChecked(files[1].local, files[1].md5, files[1].size));
  std::vector<PartInfo> parts;
  ASSERT_TRUE(LoadResumeInfo(files[2].local, files[2].md5, files[2].size, &parts));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].begin, kStopAt);

  host.SetLimit(0, {false, 1});
  server.ClearFaults();
  server.ClearRequests();
  std::vector<FileOutcome> outcomes(files.size());
  QueueFiles(manager, files, mirrors, &outcomes);
  ASSERT_TRUE(PumpUntil(manager, [&] {
    return std::all_of(outcomes.begin(), outcomes.end(), [](const FileOutcome& o) { return o.called; });
  }));
  for (const auto& o : outcomes) EXPECT_EQ(o.result, kDownloadOk) << o.urlPath << o.message;
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/m/c.bin");
  EXPECT_EQ(requests[0].rangeBegin, kStopAt);
  EXPECT_EQ(requests[0].rangeEnd, files[2].size - 1);
  manager.Shutdown();
}

// A file in parts with a hashing thread that has come whole when another
// file's failure ends the job is judged as a file that completes in the
// run: its hash ends (on its thread, after the job's end, which does not
// wait for it), it is marked and its record goes, so the next start takes it
// at once, neither hashing nor fetching it. Its last bytes come
// while the job ends (the speed limit held them in the connections), or
// came before and its hash still runs. The hash is as slow as on a busy
// machine: the hashing thread starts only once the job is ending and the
// file's record says every part is written.
// A thread joined when it goes out of scope (also when a test stops early).
class JoinedThread {
 public:
  explicit JoinedThread(std::function<void()> body) : thread_(std::move(body)) {}
  ~JoinedThread() { thread_.join(); }
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;

 private:
  std::thread thread_;
};

struct FileWholeAtTheEndCase {
  const char* name;
  bool lastBytesWhileEnding;
};

void PrintTo(const FileWholeAtTheEndCase& c, std::ostream* out) { *out << c.name; }

class FileWholeAtTheEndTest : public ::testing::TestWithParam<FileWholeAtTheEndCase> {};

TEST_P(FileWholeAtTheEndTest, IsMarkedAndNotHashedAgain) {
  const FileWholeAtTheEndCase c = GetParam();
  TempFolder dir;
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  std::vector<ServedFile> files = {{"missing.bin", 1000}, {"large.bin", 12 * kMiB - 5}};
  // The large file's parts run side by side, so the bytes of the last one,
  // far past the hash, wait for the hashing thread (bytes that come in order
  // would be hashed on the worker as they arrive).
  testsrv::Fault sideBySide;
  sideBySide.throttle = 2 * kMiB;
  ServeFiles(server, dir, files, 80, &sideBySide);
  testsrv::Fault missing;
  missing.status = 404;
  server.SetFault("/m/missing.bin", missing);
  const ServedFile& large = files[1];
  DownloadTuning tuning;
  tuning.partSize = 3 * kMiB;
  ASSERT_GT(large.size, tuning.inlineHashBytes);  // hashed on a thread of its own

  {
    std::atomic<bool> ending{false};
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    JoinedThread opener([&] {
      const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      std::vector<PartInfo> parts;
      while (!(ending && HasResumeInfo(large.local, large.md5) &&
               !LoadResumeInfo(large.local, large.md5, large.size, &parts)) &&
             std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      gate.set_value();
    });
    RecordingHost host;
    // 1 KB a second: what comes waits in the connections.
    if (c.lastBytesWhileEnding) host.SetLimit(0, {true, 1});
    DownloadManager manager;
    manager.SetThreadFactory([opened](std::function<void()> body) {
      return std::thread([opened, body = std::move(body)] {
        opened.wait();
        body();
      });
    });
    manager.Init(&host, tuning);
    const std::vector<std::string> mirrors = {server.BaseUrl() + "/m/"};
    std::vector<FileOutcome> outcomes(files.size());
    auto queue = [&](size_t i) {
      manager.DownloadFile({.urlPath = files[i].name,
                            .localFile = files[i].local,
                            .md5 = files[i].md5,
                            .size = files[i].size,
                            .mirrors = mirrors,
                            .onDone = outcomes[i].Callback()});
    };
    if (c.lastBytesWhileEnding) {
      // The missing file and the large file's four parts run together.
      queue(0);
      queue(1);
      auto largeRequests = [&] {
        const auto requests = server.Requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const testsrv::RequestRecord& r) { return r.path == "/m/large.bin"; });
      };
      // Every byte of the large file waits in its connection: the server
      // has sent them all.
      ASSERT_TRUE(PumpUntil(manager, [&] {
        return outcomes[0].called && largeRequests() == 4 &&
               server.BytesSent("/m/large.bin") == large.size;
      }));
      ASSERT_LT(manager.downloaded_bytes(), large.size);
    } else {
      // The large file has come whole and waits for its hash when the
      // missing file is asked for.
      queue(1);
      ASSERT_TRUE(PumpUntil(manager, [&] { return manager.verifying_count() == 1; }));
      queue(0);
      ASSERT_TRUE(PumpUntil(manager, [&] { return outcomes[0].called; }));
    }
    ASSERT_EQ(outcomes[0].result, kDownloadFileMissing);
    // The job's end, as the flow ends it after a failed file.
    ending = true;
    manager.CancelAllTasks(0);
    EXPECT_FALSE(outcomes[1].called);
    // The end waits for no hash: the file's record says it is whole until
    // the hash, going on on its thread, has marked it; then the record goes.
    // At no moment is the file neither (a kill then would fetch it).
    auto recordSaysWhole = [&] {
      std::vector<PartInfo> parts;
      return HasResumeInfo(large.local, large.md5) &&
             !LoadResumeInfo(large.local, large.md5, large.size, &parts);
    };
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!HasNoResumeInfo(large.local) && std::chrono::steady_clock::now() < bound) {
      EXPECT_TRUE(recordSaysWhole() || IsFileChecked(large.local, large.md5, large.size));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(IsFileChecked(large.local, large.md5, large.size));
    EXPECT_TRUE(HasNoResumeInfo(large.local));
  }

  server.ClearRequests();
  RecordingHost host;
  DownloadManager manager;
  manager.Init(&host, tuning);
  const std::vector<std::string> mirrors = {server.BaseUrl() + "/m/"};
  FileOutcome outcome;
  manager.DownloadFile({.urlPath = large.name,
                        .localFile = large.local,
                        .md5 = large.md5,
                        .size = large.size,
                        .mirrors = mirrors,
                        .onDone = outcome.Callback()});
  // Taken at the first look: no hash, no request.
  manager.PumpTransfers();
  EXPECT_TRUE(outcome.called);
  EXPECT_EQ(outcome.result, kDownloadOk);
  EXPECT_EQ(manager.checking_count(), 0u);
  EXPECT_EQ(manager.verifying_count(), 0u);
  EXPECT_TRUE(server.Requests().empty());
  manager.Shutdown();
}

INSTANTIATE_TEST_SUITE_P(DownloadRecordsTest, FileWholeAtTheEndTest,
                         ::testing::Values(FileWholeAtTheEndCase{"LastBytesWhileTheJobEnds", true},
                                           FileWholeAtTheEndCase{"HashStillRunning", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cancel waits for no hash: a file that came whole while its hash cannot
// run yet (its thread is held back until the cancel has returned) is left
// with a record that says it is whole; the hash then ends on its thread,
// marks the file and removes the record, and the next start takes the file
// without hashing or fetching it.
TEST(DownloadRecordsTest, ACancelWaitsForNoHashAndTheMarkFollows) {
  TempFolder dir;
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  std::vector<ServedFile> files = {{"large.bin", 12 * kMiB - 5}};
  // The parts run side by side, so the bytes of the last one, far past the
  // hash, wait for the hashing thread (bytes that come in order would be
  // hashed on the worker as they arrive).
  testsrv::Fault sideBySide;
  sideBySide.throttle = 2 * kMiB;
  ServeFiles(server, dir, files, 85, &sideBySide);
  const ServedFile& large = files[0];
  DownloadTuning tuning;
  tuning.partSize = 3 * kMiB;
  const std::vector<std::string> mirrors = {server.BaseUrl() + "/m/"};
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  bool gateOpen = false;
  auto openGate = [&] {
    if (!gateOpen) gate.set_value();
    gateOpen = true;
  };
  {
    // Opened at the latest when the test leaves the scope early, so no
    // thread waits on it while it is joined.
    struct OpenAtExit {
      std::function<void()> open;
      ~OpenAtExit() { open(); }
    } openAtExit{openGate};
    RecordingHost host;
    DownloadManager manager;
    // Held back until the gate opens, for half a minute at most: a cancel
    // that waited for the hash would return only after it, the file marked.
    manager.SetThreadFactory([opened](std::function<void()> body) {
      return std::thread([opened, body = std::move(body)] {
        opened.wait_for(std::chrono::seconds(30));
        body();
      });
    });
    manager.Init(&host, tuning);
    FileOutcome outcome;
    manager.DownloadFile({.urlPath = large.name,
                          .localFile = large.local,
                          .md5 = large.md5,
                          .size = large.size,
                          .mirrors = mirrors,
                          .onDone = outcome.Callback()});
    ASSERT_TRUE(PumpUntil(manager, [&] { return manager.verifying_count() == 1; }));
    manager.CancelAllTasks(0);
    EXPECT_FALSE(outcome.called);
    EXPECT_FALSE(IsFileChecked(large.local, large.md5, large.size));
    std::vector<PartInfo> parts;
    EXPECT_TRUE(HasResumeInfo(large.local, large.md5));
    EXPECT_FALSE(LoadResumeInfo(large.local, large.md5, large.size, &parts));
    EXPECT_TRUE(std::filesystem::exists(large.local));
    openGate();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!HasNoResumeInfo(large.local) && std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(IsFileChecked(large.local, large.md5, large.size));
    EXPECT_TRUE(HasNoResumeInfo(large.local));
  }

  server.ClearRequests();
  RecordingHost host;
  DownloadManager manager;
  manager.Init(&host, tuning);
  FileOutcome outcome;
  manager.DownloadFile({.urlPath = large.name,
                        .localFile = large.local,
                        .md5 = large.md5,
                        .size = large.size,
                        .mirrors = mirrors,
                        .onDone = outcome.Callback()});
  manager.PumpTransfers();
  EXPECT_TRUE(outcome.called);
  EXPECT_EQ(outcome.result, kDownloadOk);
  EXPECT_EQ(manager.checking_count(), 0u);
  EXPECT_TRUE(server.Requests().empty());
  manager.Shutdown();
}

TEST(DownloadRecordsTest, CheckedFilesAreNotHashedAgainUnlessTheyChanged) {
  TempFolder dir;
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  std::vector<ServedFile> files = {{"a.bin", 3 * kMiB + 1}, {"b.bin", 200 * 1024}};
  ServeFiles(server, dir, files, 60);
  const std::vector<std::string> mirrors = {server.BaseUrl() + "/m/"};
  auto downloadAll = [&](DownloadManager& manager, std::vector<FileOutcome>& outcomes) {
    QueueFiles(manager, files, mirrors, &outcomes);
  };
  {
    // The first run ends right after the last byte's check: nothing it did
    // afterwards is needed by the next start.
    DownloadHost host;
    DownloadManager manager;
    manager.Init(&host);
    std::vector<FileOutcome> outcomes(files.size());
    downloadAll(manager, outcomes);
    ASSERT_TRUE(PumpUntil(manager, [&] { return outcomes[0].called && outcomes[1].called; }));
    ASSERT_EQ(outcomes[0].result, kDownloadOk);
    ASSERT_EQ(outcomes[1].result, kDownloadOk);
  }
  server.ClearRequests();
  {
    RecordingHost host;
    DownloadManager manager;
    manager.Init(&host);
    manager.SetJob(files[0].size + files[1].size);
    std::vector<FileOutcome> outcomes(files.size());
    downloadAll(manager, outcomes);
    // Taken at the first look: no hash, no request.
    manager.PumpTransfers();
    for (const auto& o : outcomes) {
      EXPECT_TRUE(o.called);
      EXPECT_EQ(o.result, kDownloadOk);
    }
    EXPECT_EQ(manager.checking_count(), 0u);
    EXPECT_EQ(manager.downloaded_bytes(), files[0].size + files[1].size);
    EXPECT_TRUE(server.Requests().empty());
  }
  // A file written since (same size, one byte changed) is hashed again and,
  // differing, fetched again.
  {
    std::fstream f(files[1].local, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100);
    f.put('\x5a');
  }
  DownloadHost host;
  DownloadManager manager;
  manager.Init(&host);
  std::vector<FileOutcome> outcomes(files.size());
  downloadAll(manager, outcomes);
  manager.PumpTransfers();
  EXPECT_TRUE(outcomes[0].called);
  EXPECT_FALSE(outcomes[1].called);
  EXPECT_EQ(manager.checking_count(), 1u);
  ASSERT_TRUE(PumpUntil(manager, [&] { return outcomes[1].called; }));
  EXPECT_EQ(outcomes[1].result, kDownloadOk);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].path, "/m/b.bin");
}

// Blocks of the file at |path| and of an unmarked copy of its bytes beside
// it: equal when the file's tags take no block of their own.
std::pair<int64_t, int64_t> BlocksMarkedAndUnmarked(const std::string& path) {
  const std::string twin = path + ".twin";
  {
    std::ifstream in(path, std::ios::binary);
    std::ofstream out(twin, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
  }
  struct stat marked {};
  struct stat unmarked {};
  ::stat(path.c_str(), &marked);
  ::stat(twin.c_str(), &unmarked);
  std::filesystem::remove(twin);
  return {static_cast<int64_t>(marked.st_blocks), static_cast<int64_t>(unmarked.st_blocks)};
}

// A checked file's mark stays in its inode where the file system keeps tags
// there (ext4): the file takes no more of the disk than its bytes alone, so
// a later look at the mark reads no block of its own (with a block for each
// file, a check of 100,000 files read 400 MB from a cold disk). Files of every
// size a game holds, past a thousand bytes (the mark's size grows with the
// file's). A file an earlier launcher marked under the mark's old, longer
// name is still taken at the first look, without a hash or a request, and
// its mark moves to the new name, which frees the block.
TEST(DownloadRecordsTest, CheckMarksTakeNoBlockOfTheirOwn) {
  TempFolder dir;
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  std::vector<ServedFile> files = {{"one.bin", 1},         {"nines.bin", 999},       {"thousand.bin", 1000},
                                   {"small.bin", 20000},   {"large.bin", 3 * kMiB + 1}};
  ServeFiles(server, dir, files, 90);
  const std::vector<std::string> mirrors = {server.BaseUrl() + "/m/"};
  {
    DownloadHost host;
    DownloadManager manager;
    manager.Init(&host);
    std::vector<FileOutcome> outcomes(files.size());
    QueueFiles(manager, files, mirrors, &outcomes);
    ASSERT_TRUE(PumpUntil(manager, [&] {
      return std::all_of(outcomes.begin(), outcomes.end(), [](const FileOutcome& o) { return o.called; });
    }));
  }
  for (const ServedFile& f : files) {
    if (!IsFileChecked(f.local, f.md5, f.size)) GTEST_SKIP() << "the file system keeps no file tags";
    const auto [marked, unmarked] = BlocksMarkedAndUnmarked(f.local);
    EXPECT_EQ(marked, unmarked) << f.name << " (" << f.size << " bytes)";
  }

  // An earlier launcher's mark: the same text under the old name.
  const ServedFile& old = files[3];
  char text[256];
  const ssize_t n = ::getxattr(old.local.c_str(), "user.vdl.mark", text, sizeof text);
  ASSERT_GT(n, 0);
  ASSERT_EQ(::setxattr(old.local.c_str(), "user.launcher.checked", text, static_cast<size_t>(n), 0), 0);
  ASSERT_EQ(::removexattr(old.local.c_str(), "user.vdl.mark"), 0);
  server.ClearRequests();
  DownloadHost host;
  DownloadManager manager;
  manager.Init(&host);
  std::vector<FileOutcome> outcomes(files.size());
  QueueFiles(manager, files, mirrors, &outcomes);
  manager.PumpTransfers();
  for (const FileOutcome& o : outcomes) {
    EXPECT_TRUE(o.called);
    EXPECT_EQ(o.result, kDownloadOk);
  }
  EXPECT_EQ(manager.checking_count(), 0u);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_LT(::getxattr(old.local.c_str(), "user.launcher.checked", text, sizeof text), 0);
  EXPECT_GT(::getxattr(old.local.c_str(), "user.vdl.mark", text, sizeof text), 0);
  const auto [marked, unmarked] = BlocksMarkedAndUnmarked(old.local);
  EXPECT_EQ(marked, unmarked);
}

}  // namespace

}  // namespace download_records_test

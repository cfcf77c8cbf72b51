// The download manager on a thread that runs an I/O loop, as the worker
// does: the transfers join the loop and nothing pumps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <iterator>
#include <utility>
#include <condition_variable>
#include <future>
#include <mutex>

#include "base/framework/message_loop_proxy.h"
#include "base/thread/framework_thread.h"
#include "project/Launcher/services/download/download_manager.h"
#include "project/Launcher/services/download/file_md5.h"
#include "tests/services/download_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/test_server/test_server.h"

namespace download_loop_test {

namespace {

constexpr int64_t kKiB = 1024;

std::string Md5Of(const std::string& path) {
  std::string md5;
  int64_t size = 0;
  CheckFileMd5(path, "-", md5, size);
  return md5;
}

// A file's outcome, told on the loop's thread and read on the test's.
class SharedOutcome {
 public:
  FileDoneCallback Callback() {
    return [this](int32_t, int32_t result, std::string, std::string) {
      // Told under the lock: the test may end, and this object with it, as
      // soon as the lock is free.
      std::lock_guard<std::mutex> lock(mutex_);
      ++calls_;
      result_ = result;
      changed_.notify_all();
    };
  }
  // The result of the first call; false when none came within the bound.
  bool Wait(int32_t* result, int boundSeconds = 120) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(boundSeconds), [&] { return calls_ > 0; }))
      return false;
    *result = result_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
  int32_t result_ = 99;
};

class LoopThread : public kbase::FrameworkThread {
 public:
  LoopThread() : kbase::FrameworkThread("TransferLoop") {}
};

class DownloadLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    host_.saveFolder = dir_.path();
    ASSERT_TRUE(loop_.StartWithLoop(kbase::MessageLoop::kIOMessageLoop));
  }
  void TearDown() override {
    OnLoop([this] {
      manager_.Stop();
      manager_.Shutdown();
    });
    loop_.Stop();
  }
  // Runs |task| on the loop's thread and waits until it has run.
  void OnLoop(const std::function<void()>& task) {
    std::promise<void> ran;
    ASSERT_TRUE(loop_.message_loop_proxy()->PostTask([&] {
      task();
      ran.set_value();
    }));
    ran.get_future().wait();
  }
  void Init(const DownloadTuning& tuning) {
    OnLoop([&] {
      manager_.Init(&host_, tuning);
    });
    mirrors_ = {server_.BaseUrl() + "/m/"};
  }
  // The request for |file| served as |name| from the fixture's mirrors.
  FileRequest RequestOf(const std::string& name, const ServedFile& file,
                        FileDoneCallback onDone) const {
    return {.urlPath = name,
            .localFile = file.local,
            .md5 = file.md5,
            .size = file.size,
            .mirrors = mirrors_,
            .onDone = std::move(onDone),
            .user = 1};
  }

  TempFolder dir_;
  testsrv::TestServer server_;
  RecordingHost host_;
  DownloadManager manager_;
  LoopThread loop_;
  std::vector<std::string> mirrors_;
};

// Several files in several parts each, checked against their MD5, arrive
// with nobody calling the pump: the loop runs the transfers, and the worker
// is not asked for its short tick.
TEST_F(DownloadLoopTest, FilesInPartsArriveCheckedWithoutAPump) {
  DownloadTuning tuning;
  tuning.partSize = 512 * kKiB;
  Init(tuning);
  std::vector<ServedFile> files = {{"one.bin", 1800 * kKiB}, {"two.bin", 700 * kKiB},
                                   {"three.bin", 3 * kKiB}};
  ServeFiles(server_, dir_, files, 40);
  std::vector<SharedOutcome> outcomes(files.size());
  bool loopDriven = false;
  bool askedForTicks = true;
  OnLoop([&] {
    for (size_t i = 0; i < files.size(); ++i)
      manager_.DownloadFile(RequestOf(files[i].name, files[i], outcomes[i].Callback()));
    loopDriven = manager_.loop_driven();
    askedForTicks = manager_.HasWork();
  });
  EXPECT_TRUE(loopDriven);
  EXPECT_FALSE(askedForTicks);
  for (size_t i = 0; i < files.size(); ++i) {
    int32_t result = 99;
    ASSERT_TRUE(outcomes[i].Wait(&result)) << files[i].name;
    EXPECT_EQ(result, kDownloadOk) << files[i].name;
    EXPECT_EQ(Md5Of(files[i].local), files[i].md5) << files[i].name;
  }
  size_t active = 1;
  OnLoop([&] { active = manager_.active_count() + manager_.pending_count(); });
  EXPECT_EQ(active, 0u);
}

// A file whose content differs from its digest is fetched again, at last
// from the next mirror (ServeFiles gave the first content seed 8, the one
// the second mirror serves whole); the loop drives every attempt.
TEST_F(DownloadLoopTest, AWrongDigestIsFetchedAgainFromTheNextMirror) {
  Init(DownloadTuning());
  std::vector<ServedFile> files = {{"bad.bin", 300 * kKiB}};
  ServeFiles(server_, dir_, files, 7);
  server_.AddFile("/n/bad.bin", testsrv::MakePatternContent(files[0].size, 8));
  testsrv::Fault corrupt;
  corrupt.corrupt = true;
  server_.SetFault("/m/bad.bin", corrupt);
  mirrors_ = {server_.BaseUrl() + "/m/", server_.BaseUrl() + "/n/"};
  SharedOutcome outcome;
  OnLoop([&] {
    manager_.DownloadFile(RequestOf("bad.bin", files[0], outcome.Callback()));
  });
  int32_t result = 99;
  ASSERT_TRUE(outcome.Wait(&result));
  EXPECT_EQ(result, kDownloadOk);
  EXPECT_EQ(Md5Of(files[0].local), files[0].md5);
}

// Paused on the loop, the transfers wait; resumed, they go on to the end.
TEST_F(DownloadLoopTest, PausedTransfersGoOnWhenResumed) {
  Init(DownloadTuning());
  testsrv::Fault slow;
  slow.throttle = 400 * kKiB;
  std::vector<ServedFile> files = {{"p.bin", 600 * kKiB}};
  ServeFiles(server_, dir_, files, 3, &slow);
  SharedOutcome outcome;
  OnLoop([&] {
    manager_.SetJob(files[0].size);
    manager_.DownloadFile(RequestOf("p.bin", files[0], outcome.Callback()));
  });
  ASSERT_TRUE(host_.WaitForMessage(RecordingHost::kProgress));
  OnLoop([&] { manager_.PauseTransfers(); });
  ASSERT_TRUE(host_.WaitForMessage(RecordingHost::kPaused, std::make_pair(0, 1)));
  OnLoop([&] { manager_.ResumeTransfers(); });
  int32_t result = 99;
  ASSERT_TRUE(outcome.Wait(&result));
  EXPECT_EQ(result, kDownloadOk);
  EXPECT_EQ(Md5Of(files[0].local), files[0].md5);
  EXPECT_TRUE(host_.HasMessage(RecordingHost::kPaused, 0, 0));
}

// Under a speed limit the transfers are paused while the budget is spent
// and released when it has refilled: the loop wakes for the data and for
// the refills, not at a fixed period (a 2 ms tick would look about 500
// times a second), and the limit holds.
TEST_F(DownloadLoopTest, SpeedLimitReleasesHeldTransfersOnTheRefillTimer) {
  Init(DownloadTuning());
  host_.SetLimit(0, {true, 200});  // 204,800 bytes a second
  std::vector<ServedFile> files = {{"l.bin", 800 * kKiB}};
  ServeFiles(server_, dir_, files, 11);
  SharedOutcome outcome;
  const auto start = std::chrono::steady_clock::now();
  OnLoop([&] {
    manager_.DownloadFile(RequestOf("l.bin", files[0], outcome.Callback()));
  });
  int32_t result = 99;
  ASSERT_TRUE(outcome.Wait(&result));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(result, kDownloadOk);
  EXPECT_EQ(Md5Of(files[0].local), files[0].md5);
  int64_t looks = 0;
  OnLoop([&] { looks = manager_.service_runs(); });
  // The budget lets a tenth of a second through at once; the rest waits.
  EXPECT_LE(static_cast<double>(files[0].size), (seconds + 0.2) * 204800 * 1.15);
  EXPECT_LT(looks, 400) << "looks at the transfers in " << seconds << " s";
}

// The body bytes the server handed to its sockets for one path, over every
// request of it, by the moment (seconds since |start|) their write began.
class Delivered {
 public:
  Delivered(const std::vector<testsrv::RequestRecord>& requests, const std::string& path,
            std::chrono::steady_clock::time_point start) {
    std::vector<std::pair<double, int64_t>> writes;
    for (const testsrv::RequestRecord& r : requests) {
      if (r.path != path) continue;
      int64_t before = 0;
      for (const auto& [when, sent] : r.timeline) {
        writes.emplace_back(std::chrono::duration<double>(when - start).count(), sent - before);
        before = sent;
      }
    }
    std::sort(writes.begin(), writes.end());
    int64_t total = 0;
    for (const auto& [at, bytes] : writes) by_.emplace_back(at, total += bytes);
  }
  // Bytes written by |at|.
  int64_t By(double at) const {
    auto it = std::upper_bound(by_.begin(), by_.end(), std::make_pair(at, INT64_MAX));
    return it == by_.begin() ? 0 : std::prev(it)->second;
  }
  double FirstWrite() const { return by_.empty() ? 0 : by_.front().first; }
  bool empty() const { return by_.empty(); }

 private:
  std::vector<std::pair<double, int64_t>> by_;  // (moment, bytes written by then)
};

// A transfer the server paces to a steady rate, taken over 20 s: once the
// statistics' window is full, every speed reported is the rate of the bytes
// the server wrote over that window (within 10 %), the time left is the bytes
// still to come at the rate they have come, and it falls with the clock as
// they come. The bytes reported follow the bytes as they arrive, never in
// steps of a part or a file. The reports are held against what the server
// actually wrote, not against its nominal rate: a loaded machine deschedules
// the paced sender too, and it then catches up in bursts.
TEST_F(DownloadLoopTest, SteadyRateShowsASteadySpeedAndATimeLeftThatFallsWithTheClock) {
  constexpr int64_t kRate = 256 * kKiB;
  constexpr double kWindowSeconds = DownloadStatistics::kSpeedWindowMs / 1000.0;
  constexpr double kWarmUpSeconds = kWindowSeconds + 1;
  Init(DownloadTuning());
  testsrv::Fault steady;
  steady.throttle = kRate;
  std::vector<ServedFile> files = {{"s.bin", kRate * 27}};
  ServeFiles(server_, dir_, files, 60, &steady);
  SharedOutcome outcome;
  const auto start = std::chrono::steady_clock::now();
  OnLoop([&] {
    manager_.SetJob(files[0].size);
    manager_.DownloadFile(RequestOf("s.bin", files[0], outcome.Callback()));
  });
  int32_t result = 99;
  ASSERT_TRUE(outcome.Wait(&result));
  EXPECT_EQ(result, kDownloadOk);
  // The client may have read the last bytes before the server logged them.
  EXPECT_EQ(server_.WaitForBytesSent("/m/s.bin", files[0].size, 10000), files[0].size);
  const Delivered delivered(server_.Requests(), "/m/s.bin", start);
  ASSERT_FALSE(delivered.empty());
  EXPECT_EQ(delivered.By(1e9), files[0].size);

  struct Report {
    double at;  // seconds since the start
    int64_t secondsLeft;
    int64_t speed;
  };
  std::vector<Report> all;
  const auto messages = host_.Messages();
  const auto times = host_.Times();
  for (size_t i = 0; i < messages.size(); ++i) {
    if (std::get<0>(messages[i]) != RecordingHost::kSpeed) continue;
    const double at = std::chrono::duration<double>(times[i] - start).count();
    all.push_back({at, std::get<1>(messages[i]), std::get<2>(messages[i])});
  }
  // The last second's report may come as the file completes.
  if (!all.empty()) all.pop_back();
  std::vector<Report> reports;
  for (const Report& r : all)
    if (r.at >= kWarmUpSeconds) reports.push_back(r);
  ASSERT_GE(reports.size(), 15u);
  EXPECT_GE(reports.back().at - reports.front().at, 15.0);

  // Each report samples the bytes received; its speed covers them since the
  // newest earlier report at least a window before it.
  for (const Report& r : reports) {
    const Report* base = nullptr;
    for (const Report& b : all)
      if (r.at - b.at >= kWindowSeconds) base = &b;
    if (base == nullptr) continue;
    const double rate = static_cast<double>(delivered.By(r.at) - delivered.By(base->at)) / (r.at - base->at);
    EXPECT_NEAR(static_cast<double>(r.speed), rate, rate * 0.1) << "at " << r.at << " s";
  }
  // The time left: the bytes still to come at the rate they came so far.
  auto expectedLeft = [&](double at) {
    const double rate = static_cast<double>(delivered.By(at)) / (at - delivered.FirstWrite());
    return static_cast<double>(files[0].size - delivered.By(at)) / rate;
  };
  for (const Report& r : reports) {
    const double left = expectedLeft(r.at);
    EXPECT_NEAR(static_cast<double>(r.secondsLeft), left, left * 0.1 + 1) << "at " << r.at << " s";
  }
  for (size_t i = 1; i < reports.size(); ++i) {
    const double shouldFall = expectedLeft(reports[i - 1].at) - expectedLeft(reports[i].at);
    const auto fell = static_cast<double>(reports[i - 1].secondsLeft - reports[i].secondsLeft);
    EXPECT_NEAR(fell, shouldFall, 1.5) << "at " << reports[i].at << " s";
  }
  const double shouldFall = expectedLeft(reports.front().at) - expectedLeft(reports.back().at);
  const auto fell = static_cast<double>(reports.front().secondsLeft - reports.back().secondsLeft);
  EXPECT_NEAR(fell, shouldFall, shouldFall * 0.1 + 1);

  struct Progress {
    double at;
    int64_t bytes;
  };
  std::vector<Progress> progress;
  for (size_t i = 0; i < messages.size(); ++i) {
    const double at = std::chrono::duration<double>(times[i] - start).count();
    if (std::get<0>(messages[i]) == RecordingHost::kProgress && at >= 1.0)
      progress.push_back({at, std::get<2>(messages[i])});
  }
  // The last report may come as the file completes.
  if (!progress.empty()) progress.pop_back();
  ASSERT_GE(progress.size(), 15u);
  // Never ahead of the bytes the server had begun to write, and never behind
  // what it had written a second before (the client reads on its own time,
  // which a loaded machine delays): a report that waits for a part or a file
  // to end falls seconds behind.
  for (const Progress& p : progress) {
    EXPECT_LE(p.bytes, delivered.By(p.at)) << "at " << p.at << " s";
    EXPECT_GE(p.bytes, delivered.By(p.at - 1.0)) << "at " << p.at << " s";
  }
}

}  // namespace

}  // namespace download_loop_test

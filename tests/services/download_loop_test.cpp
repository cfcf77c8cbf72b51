// The download manager on a thread that runs an I/O loop, as the worker
// does: the transfers join the loop and nothing pumps them.
#include <gtest/gtest.h>

#include <chrono>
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

// A transfer the server holds to a steady rate: once the statistics' window
// is full, every speed reported is within 10 % of that rate, and the time
// left falls by about a second each second (the reports, with the moments
// they arrived, are taken over 20 s). The bytes reported follow the bytes
// as they arrive: between two reports they grow by what the rate gives in
// the time between, never in steps of a part or a file.
TEST_F(DownloadLoopTest, SteadyRateShowsASteadySpeedAndATimeLeftThatFallsWithTheClock) {
  constexpr int64_t kRate = 256 * kKiB;
  constexpr double kWarmUpSeconds = DownloadStatistics::kSpeedWindowMs / 1000.0 + 1;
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

  struct Report {
    double at;  // seconds since the start
    int64_t secondsLeft;
    int64_t speed;
  };
  std::vector<Report> reports;
  const auto messages = host_.Messages();
  const auto times = host_.Times();
  for (size_t i = 0; i < messages.size(); ++i) {
    const double at = std::chrono::duration<double>(times[i] - start).count();
    if (std::get<0>(messages[i]) != RecordingHost::kSpeed || at < kWarmUpSeconds) continue;
    reports.push_back({at, std::get<1>(messages[i]), std::get<2>(messages[i])});
  }
  // The last second's report may come as the file completes.
  if (!reports.empty()) reports.pop_back();
  ASSERT_GE(reports.size(), 15u);
  EXPECT_GE(reports.back().at - reports.front().at, 15.0);
  for (const Report& r : reports) {
    EXPECT_NEAR(static_cast<double>(r.speed), static_cast<double>(kRate), kRate * 0.1)
        << "at " << r.at << " s";
  }
  for (size_t i = 1; i < reports.size(); ++i) {
    const double elapsed = reports[i].at - reports[i - 1].at;
    const auto fell = static_cast<double>(reports[i - 1].secondsLeft - reports[i].secondsLeft);
    EXPECT_NEAR(fell, elapsed, 1.5) << "at " << reports[i].at << " s";
  }
  const double elapsed = reports.back().at - reports.front().at;
  const auto fell = static_cast<double>(reports.front().secondsLeft - reports.back().secondsLeft);
  EXPECT_NEAR(fell, elapsed, elapsed * 0.1 + 1);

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
  for (size_t i = 1; i < progress.size(); ++i) {
    const double between = progress[i].at - progress[i - 1].at;
    EXPECT_NEAR(static_cast<double>(progress[i].bytes - progress[i - 1].bytes), kRate * between, kRate * 0.15)
        << "at " << progress[i].at << " s";
  }
}

}  // namespace

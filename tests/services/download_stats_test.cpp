// Speed statistics, the reports built from them, the limit figures and the
// manager's bookkeeping when a job is cancelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "project/Launcher/services/download/download_manager.h"
#include "project/Launcher/services/download/download_statistics.h"
#include "project/Launcher/services/download/file_hasher.h"
#include "tests/services/download_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/test_server/test_server.h"

namespace download_stats_test {

namespace {

class StatsHost : public RecordingHost {
 public:
  struct Event {
    std::string kind, a, b, c, d;
  };
  std::vector<Event> events;
  int64_t loggedSize = 0;
  int64_t recordedSpeed = -1, recordedSize = -1, recordedSeconds = -1;

  int64_t LoggedDownloadSize() override { return loggedSize; }
  void RecordDownloadStats(int64_t speed, int64_t size, int64_t seconds) override {
    recordedSpeed = speed, recordedSize = size, recordedSeconds = seconds;
  }
  void SendLauncherEvent(const std::string& speed, const std::string& size,
                         const std::string& type) override {
    events.push_back({"launcher", speed, size, type, ""});
  }
  void SendLauncherDetailEvent(const std::string& id, const std::string& speed,
                               const std::string& size, const std::string& time) override {
    events.push_back({"detail", id, speed, size, time});
  }
  void SendInstallAttribution(const std::string& name, const std::string& speed,
                              const std::string& size, const std::string& time) override {
    events.push_back({"attribution", name, speed, size, time});
  }
};

class DownloadStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_.SetClock([this] { return now_; });
    manager_.Init(&host_);
  }
  int64_t now_ = 1'000'000;
  StatsHost host_;
  DownloadManager manager_;
};

// The statistics of a job on their own, with the fixture's clock.
class JobStatisticsTest : public ::testing::Test {
 protected:
  JobStatisticsTest() { stats_.Bind(&host_); }
  // One second passes in which |bytes| arrive, in one burst.
  void Second(int64_t bytes) {
    now_ += 1000;
    stats_.AddReceived(bytes, now_);
    stats_.AddDownloaded(bytes, now_, false);
    stats_.AddSample(now_, false);
  }
  std::vector<std::pair<int64_t, int64_t>> Speeds() {
    std::vector<std::pair<int64_t, int64_t>> speeds;
    for (const auto& [event, left, speed] : host_.Messages())
      if (event == RecordingHost::kSpeed) speeds.emplace_back(left, speed);
    return speeds;
  }
  int64_t now_ = 1'000'000;
  StatsHost host_;
  DownloadStatistics stats_;
};

TEST_F(JobStatisticsTest, SpeedIsTheBytesReceivedOverTheWindowAndTheTimeLeftFollowsIt) {
  stats_.SetJob(1'000'000, now_);
  // Bytes a resume or a check found present count as downloaded, never as
  // speed.
  stats_.AddDownloaded(400'000, now_, false);
  stats_.AddSample(now_, false);  // the window starts
  stats_.AddReceived(900, now_);
  stats_.AddSample(now_ + 999, false);
  EXPECT_TRUE(Speeds().empty());  // less than a second of it
  now_ += 999;
  stats_.AddDownloaded(900, now_, false);
  Second(1100);  // 2000 in 1999 ms
  ASSERT_EQ(Speeds().size(), 1u);
  EXPECT_EQ(Speeds().back(), std::make_pair(int64_t{598'000} / 1000, int64_t{1000}));
  // Bursts every other second average out over the window.
  for (int i = 0; i < 8; ++i) Second(i % 2 == 0 ? 4000 : 0);
  const auto steady = Speeds();
  // The last report: the two bursts of 4000 that came in the four seconds
  // after the burst at the window's start (the sender's 2000 a second), and
  // the time left at that speed.
  EXPECT_EQ(steady.back().second, 8'000 / 4);
  EXPECT_EQ(steady.back().first, (1'000'000 - stats_.downloaded_bytes()) / (8'000 / 4));
  EXPECT_EQ(stats_.max_speed(), std::max_element(steady.begin(), steady.end(), [](auto a, auto b) {
                                  return a.second < b.second;
                                })->second);
  // The minimum is trusted only once the window is full.
  EXPECT_LE(stats_.min_speed(), stats_.speed());
  EXPECT_NE(stats_.min_speed(), DownloadStatistics::kNoMinSpeed);

  // A stall: the speed falls to 0 within the window; the time left stays as
  // it was last shown with a speed.
  for (int i = 0; i < 5; ++i) Second(0);
  const auto stalled = Speeds();
  EXPECT_EQ(stalled.back().second, 0);
  EXPECT_EQ(stats_.speed(), 0);
  auto lastMoving = std::find_if(stalled.rbegin(), stalled.rend(),
                                 [](const auto& report) { return report.second > 0; });
  ASSERT_NE(lastMoving, stalled.rend());
  EXPECT_EQ(stalled.back().first, lastMoving->first);
}

// A sender held at a steady rate: five connections of 3 MiB a second, each
// second's bytes sent at once (as a mirror's per-connection rate limit
// sends them) or spread evenly. The samples fall wherever the transfers'
// progress calls put them (every 330 ms here), at any moment between the
// bursts. Once the speed's window is full every speed shown is within 10 %
// of the rate, and once the time left's window is full the time left falls
// by the seconds that passed between two reports (within a second).
struct SteadySenderCase {
  const char* name;
  int64_t chunkEveryMs;  // each connection's bytes come this often
};

void PrintTo(const SteadySenderCase& c, std::ostream* out) { *out << c.name; }

class SteadySenderTest : public JobStatisticsTest,
                         public ::testing::WithParamInterface<SteadySenderCase> {};

TEST_P(SteadySenderTest, ShowsItsRateAndATimeLeftThatFallsWithTheClock) {
  const SteadySenderCase c = GetParam();
  constexpr int64_t kConnections = 5;
  constexpr int64_t kPerConnection = 3 << 20;  // a second
  constexpr int64_t kRate = kConnections * kPerConnection;
  const int64_t start = now_;
  stats_.SetJob(kRate * 150, now_);
  stats_.AddSample(now_, false);
  struct Report {
    int64_t tick, left, speed;
  };
  std::vector<Report> reports;
  for (int64_t ms = 1; ms <= 100'000; ++ms) {
    const int64_t tick = start + ms;
    for (int64_t connection = 0; connection < kConnections; ++connection) {
      // Each connection a few milliseconds after the one before.
      if ((ms - 137 - 3 * connection) % c.chunkEveryMs != 0) continue;
      const int64_t bytes = kPerConnection * c.chunkEveryMs / 1000;
      stats_.AddReceived(bytes, tick);
      stats_.AddDownloaded(bytes, tick, false);
    }
    if (ms % 330 != 0) continue;
    stats_.AddSample(tick, false);
    const auto speeds = Speeds();
    if (speeds.size() > reports.size())
      reports.push_back({tick, speeds.back().first, speeds.back().second});
  }
  ASSERT_GE(reports.size(), 70u);
  // A window is full once a sample after the first lies at or before its
  // start (the first, at the job's start, follows no arrival): samples are
  // at most 1320 ms apart here.
  constexpr int64_t kSampleGapMs = 1320;
  for (const Report& r : reports) {
    if (r.tick - start < DownloadStatistics::kSpeedWindowMs + kSampleGapMs) continue;
    EXPECT_NEAR(static_cast<double>(r.speed), static_cast<double>(kRate), kRate * 0.1)
        << "at " << r.tick - start << " ms";
  }
  std::erase_if(reports, [&](const Report& r) {
    return r.tick - start < DownloadStatistics::kTimeLeftWindowMs + kSampleGapMs;
  });
  ASSERT_GE(reports.size(), 20u);
  for (size_t i = 1; i < reports.size(); ++i) {
    const double elapsed = static_cast<double>(reports[i].tick - reports[i - 1].tick) / 1000;
    const auto fell = static_cast<double>(reports[i - 1].left - reports[i].left);
    EXPECT_NEAR(fell, elapsed, 1.0) << "at " << reports[i].tick - start << " ms";
  }
  const double elapsed = static_cast<double>(reports.back().tick - reports.front().tick) / 1000;
  EXPECT_NEAR(static_cast<double>(reports.front().left - reports.back().left), elapsed, 1.0);
}

INSTANTIATE_TEST_SUITE_P(JobStatisticsTest, SteadySenderTest,
                         ::testing::Values(SteadySenderCase{"EachSecondAtOnce", 1000},
                                           SteadySenderCase{"Evenly", 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sender that pauses for two minutes and then sends at its rate again:
// the bytes after the pause count over each window's own length (plus at
// most the gap a steady sender leaves), never over the silence before it.
TEST_F(JobStatisticsTest, AfterAQuietSpellSpeedAndTimeLeftCountOnlyTheirWindow) {
  constexpr int64_t kRate = 1'000'000;
  constexpr int64_t kTotal = kRate * 1000;
  constexpr int64_t kSpeedWindow = DownloadStatistics::kSpeedWindowMs;
  constexpr int64_t kLeftWindow = DownloadStatistics::kTimeLeftWindowMs;
  stats_.SetJob(kTotal, now_);
  stats_.AddSample(now_, false);
  for (int i = 0; i < 30; ++i) Second(kRate);
  for (int i = 0; i < 120; ++i) Second(0);
  for (int64_t k = 1; k <= 70; ++k) {
    Second(kRate);
    const auto [left, speed] = Speeds().back();
    const int64_t speedBytes = kRate * std::min(k, kSpeedWindow / 1000);
    EXPECT_GE(speed, speedBytes * 1000 / (kSpeedWindow + 1000)) << k << " s";
    EXPECT_LE(speed, speedBytes * 1000 / kSpeedWindow) << k << " s";
    const int64_t leftBytes = kRate * std::min(k, kLeftWindow / 1000);
    const int64_t remaining = kTotal - stats_.downloaded_bytes();
    EXPECT_GE(left, remaining * kLeftWindow / 1000 / leftBytes - 1) << k << " s";
    EXPECT_LE(left, remaining * (kLeftWindow + 1000) / 1000 / leftBytes + 1) << k << " s";
  }
}

TEST_F(JobStatisticsTest, PausedTheHostSeesEveryByteTheTimeLeftAsShownAndNoSpeed) {
  stats_.SetJob(100'000, now_);
  stats_.AddSample(now_, false);
  Second(2000);
  const auto shown = Speeds().back();
  stats_.AddReceived(500, now_ + 10);
  stats_.AddDownloaded(500, now_ + 10, false);  // within the second: held back
  const size_t before = host_.Messages().size();
  stats_.ShowPaused(now_ + 20);
  auto messages = host_.Messages();
  ASSERT_EQ(messages.size(), before + 2);
  EXPECT_EQ(messages[before], std::make_tuple(uint32_t{RecordingHost::kProgress},
                                              int64_t{100'000}, int64_t{2500}));
  EXPECT_EQ(messages[before + 1],
            std::make_tuple(uint32_t{RecordingHost::kSpeed}, shown.first, int64_t{0}));
  // Nothing is sampled while paused.
  now_ += 5000;
  stats_.AddSample(now_, true);
  EXPECT_EQ(host_.Messages().size(), before + 2);
}

TEST_F(JobStatisticsTest, ReportsAverageTheJobSinceItStarted) {
  stats_.ResetSpeeds(now_);
  stats_.SetJob(0, now_);
  stats_.ReportSpeed("done", now_);
  EXPECT_TRUE(host_.events.empty());  // no speed yet: nothing to report

  host_.loggedSize = 1 << 20;  // present when the job was queued
  stats_.AddSample(now_, false);
  Second(4 << 20);
  now_ += 3000;
  stats_.ReportStats("22", "update_game_finish", true, now_);
  ASSERT_EQ(host_.events.size(), 2u);
  EXPECT_EQ(host_.events[0].kind, "detail");
  EXPECT_EQ(host_.events[0].a, "22");
  EXPECT_EQ(host_.events[0].d, "4");
  EXPECT_EQ(host_.events[1].kind, "attribution");
  EXPECT_EQ(host_.events[1].a, "update_game_finish");
  EXPECT_EQ(host_.recordedSeconds, 4);
  EXPECT_EQ(host_.recordedSize, 4 << 20);

  host_.events.clear();
  stats_.ReportSpeed("pause", now_);
  ASSERT_EQ(host_.events.size(), 1u);
  EXPECT_EQ(host_.events[0].c, "pause");
  // Time is 64-bit: weeks of uptime do not wrap.
  now_ += 60LL * 24 * 3600 * 1000;
  stats_.ReportStats("23", "x", false, now_);
  EXPECT_EQ(host_.recordedSeconds, 4 + 60LL * 24 * 3600);
}

TEST_F(DownloadStatsTest, LimitFigures) {
  host_.SetLimit(0, {true, 4096});
  host_.SetLimit(1, {false, 4096});
  EXPECT_EQ(manager_.ReceiveLimit(0), 4194304);  // 4096 KB a second
  EXPECT_EQ(manager_.ReceiveLimit(1), 0);
  host_.SetLimit(1, {true, INT64_MAX / 2});
  EXPECT_EQ(manager_.ReceiveLimit(1), INT64_MAX);  // no overflow
}

TEST(DownloadCancelTest, CancelCallsNobodyKeepsRecordsAndSetsTheMode) {
  TempFolder dir;
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  const int64_t size = 4 << 20;
  auto content = testsrv::MakePatternContent(size, 41);
  server.AddFile("/m/c.bin", content);
  testsrv::Fault slow;
  slow.throttle = 1 << 20;
  server.SetFault("/m/c.bin", slow);
  RecordingHost host;
  DownloadManager manager;
  manager.Init(&host);
  const std::vector<std::string> mirrors = {server.BaseUrl() + "/m/"};
  FileOutcome outcome;
  manager.DownloadFile({.urlPath = "c.bin",
                        .localFile = dir.Join("c.bin"),
                        .md5 = testsrv::ContentMd5(*content),
                        .size = size,
                        .mirrors = mirrors,
                        .onDone = outcome.Callback(),
                        .user = 5});
  ASSERT_TRUE(PumpUntil(manager, [&] { return manager.downloaded_bytes() > 0; }));
  // The transfer's speed went straight to the job's statistics.
  EXPECT_GT(manager.sample_count(), 0u);
  manager.CancelAllTasks(1);
  EXPECT_EQ(manager.limit_mode(), 1);
  EXPECT_EQ(manager.active_count() + manager.pending_count(), 0u);
  EXPECT_EQ(manager.downloaded_bytes(), 0);
  for (int i = 0; i < 20; ++i) manager.PumpTransfers();
  EXPECT_FALSE(outcome.called);
  EXPECT_TRUE(std::filesystem::exists(dir.Join("c.bin.cfg")));
}

TEST(DownloadCancelTest, LocalFileThatCannotBeMadeFailsAtOnce) {
  TempFolder dir;
  const std::string blocker = dir.Write("blocker", "a file, not a folder");
  DownloadManager manager;
  RecordingHost host;
  manager.Init(&host);
  const std::vector<std::string> mirrors = {"http://127.0.0.1:9/"};
  FileOutcome outcome;
  manager.DownloadFile({.urlPath = "x",
                        .localFile = blocker + "/sub/x.bin",
                        .md5 = "0123456789abcdef0123456789abcdef",
                        .size = 10,
                        .mirrors = mirrors,
                        .onDone = outcome.Callback(),
                        .user = 1});
  manager.PumpTransfers();  // fails at the first look, before any request
  EXPECT_EQ(outcome.result, kDownloadStartFailed);
  EXPECT_EQ(outcome.message.rfind("open:(" + blocker + "/sub/x.bin) failed,errno:", 0), 0u)
      << outcome.message;
  EXPECT_EQ(manager.pending_count(), 0u);
}

}  // namespace

}  // namespace download_stats_test

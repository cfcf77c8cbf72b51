/*
 * Checks the usage-event builders and senders. Each Build* function turns the store's facts, the
 * environment's figures and the call's arguments into one of two things: a JSON record with its
 * members in key order, or a percent-encoded attribution query. The results are compared here
 * against whole golden texts and, case by case, against members that must or must not appear. The
 * Send* functions are checked for the route and URL each record takes through the transport, for
 * building records on the worker rather than at the call, and for sending nothing while any of the
 * three services is not registered.
 */
#include "project/Launcher/services/events/usage_events.h"

#include <gtest/gtest.h>

#include "tests/services/fake_event_services.h"

namespace {

// Store fake whose facts a test edits directly; UsageEventFacts returns them by value, so each
// build sees the facts as they stand at the moment it runs.
class FakeStore : public UsageEventStore {
 public:
  FakeStore() {
    facts.installPackageType = "steam";
    facts.languageCode = "ko";
    facts.publicAddress = "203.0.113.7";
    facts.gid = "\ucc44\ub110";
    facts.localGameVersion = "10077_0_1";
    facts.remoteGameVersion = "10078_0_1";
    facts.downloadingGameVersion = "10078_0_1";
    facts.gamePath = u"/games/\uac8c\uc784";
    facts.downloadSpeedSetting = 4096;
  }
  UsageEventStoreFacts UsageEventFacts() const override { return facts; }
  UsageEventStoreFacts facts;
};

// A transport whose worker runs tasks only when the test says so.
class DeferredTransport : public FakeEventTransport {
 public:
  // Holds each posted task instead of running it, so a test can change facts between a send and
  // the worker's run.
  void PostToWorker(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  void RunWorker() {
    for (auto& task : tasks) task();
    tasks.clear();
  }
  std::vector<std::function<void()>> tasks;
};

class UsageEventsTest : public ::testing::Test {
 protected:
  FakeStore store_;
  FakeEventEnvironment env_;
  // The second figure is 3 MiB plus 512 KiB, which the golden records print as highest_speed
  // "3.500"; the last is the file reported as lowest_speed_location.
  DownloadSpeedFigures speeds_{100000000000, 3 * 1048576 + 524288, "KVOR_Data/big.bin"};
};

}  // namespace

TEST_F(UsageEventsTest, RecordsAsGoldenText) {
  // Record members come out in key order whatever order the builder fills them, and the action
  // "Install" is lower-cased to "install".
  EXPECT_EQ(BuildUiClickRecord(store_.facts, env_, "click_button", "Install"),
            R"~({"action":"install","event_date":"2025-03-07","event_time":"2025-03-07 14:05:09",)~"
            R"~("game_id":"10043","install_package_type":"steam","log_type":"ovdnlepcstarteruiclick",)~"
            R"~("pc_id":"pc-1","uitype":"click_button"})~");

  // The arguments after the speeds are action id, speed, size and download time; action 17 keeps
  // all of them along with the three speed members.
  EXPECT_EQ(BuildLauncherDetailRecord(store_.facts, env_, speeds_, "17", "1024", "2048", "9"),
            R"~({"action_id":"17","channel":"채널","country":"KR",)~"
            R"~("cpu":"Intel(R) Core(TM) i7 CPU @ 2.80GHz","download_game_version":"10078_0_1",)~"
            R"~("download_time":"9","event_date":"2025-03-07","event_time":"2025-03-07 14:05:09",)~"
            R"~("game_id":"10043","game_version":"10077_0_1","highest_speed":"3.500",)~"
            R"~("idfa":"guid-1","install_package_type":"steam","ip":"203.0.113.7","language":"ko",)~"
            R"~("log_type":"ovdnlepclauncherdetail","lowest_speed":"95367.430",)~"
            R"~("lowest_speed_location":"KVOR_Data/big.bin","machine_guid":"guid-1",)~"
            R"~("pkg":"com.orvanegames.vdl.pc.kr","size":"2048","speed":"1024",)~"
            R"~("system_type":"win","system_ver":"6.1.0"})~");

  // The arguments are print info, speed, size, action and step. "Pause" and "Done" are
  // lower-cased, limit_speed echoes the store's downloadSpeedSetting of 4096, and the store's
  // UTF-16 game path comes out as UTF-8.
  EXPECT_EQ(BuildLauncherRecord(store_.facts, env_, speeds_, "", "10", "20", "Pause", "Done"),
            R"~({"action_type":"pause","download_game_version":"10078_0_1",)~"
            R"~("event_date":"2025-03-07","event_time":"2025-03-07 14:05:09","game_id":"10043",)~"
            R"~("game_version":"10077_0_1","highest_speed":"3.500",)~"
            R"~("install_game_path":"/games/게임","install_launcher_path":"/opt/launcher/",)~"
            R"~("install_package_type":"steam","ip":"203.0.113.7","language":"ko",)~"
            R"~("left_capacity":"5.000","limit_speed":"4096","log_type":"ovdnlepclauncher",)~"
            R"~("lowest_speed":"95367.430","lowest_speed_location":"KVOR_Data/big.bin",)~"
            R"~("machine_guid":"guid-1","pc_id":"pc-1","print_info":"","size":"20","speed":"10",)~"
            R"~("step":"done","system":"Debian GNU/Linux 12 (bookworm)","system_language":"ko"})~");

  // The two integers land in install_speed_limit and pre_install_speed_limit, and the texts "1"
  // and "2" in if_autostart and close_set.
  EXPECT_EQ(BuildSettingRecord(store_.facts, env_, "1", "2", 300, 0),
            R"~({"close_set":"2","event_date":"2025-03-07","event_time":"2025-03-07 14:05:09",)~"
            R"~("game_id":"10043","if_autostart":"1","install_package_type":"steam",)~"
            R"~("install_speed_limit":"300","language":"ko","log_type":"ovdnlepcstartersetting",)~"
            R"~("machine_guid":"guid-1","pc_id":"pc-1","pre_install_speed_limit":"0"})~");

  // A gid holding '&' and '=' must be encoded into a single query value, so "g&id=1" becomes
  // g%26id%3D1 instead of splitting the query.
  store_.facts.gid = "g&id=1";
  // For this event the empty second value still appears as "event_value2=". The CPU name's blanks,
  // parentheses and '@' are encoded like any other reserved byte.
  EXPECT_EQ(BuildInstallAttributionQuery(store_.facts, env_, "download_game_finish", "1", "", "3"),
            "activity_kind=pc_starter&install_package_type=steam&uuid=guid-1&gid=g%26id%3D1"
            "&app_version=10077_0_1&app_id=com.orvanegames.vdl.pc.kr"
            "&app_name=com.orvanegames.vdl.pc.kr&package_name=com.orvanegames.vdl.pc.kr"
            "&created_at=4102444800&store=pc&game_id=_VDL_GAME_KOREA&ip_address=203.0.113.7"
            "&language=ko&os_version=6.1.0&event_name=download_game_finish&event_value1=1"
            "&event_value2=&event_value3=3"
            "&cpu_type=Intel%28R%29%20Core%28TM%29%20i7%20CPU%20%40%202.80GHz");
}

// Each case builds one text and looks for members by substring; a member given without its value
// only proves that the key is there or gone.
TEST_F(UsageEventsTest, ConditionalMembers) {
  struct Case {
    const char* name;
    std::function<std::string()> build;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // Detail builder with the action id varied and speed "1", size "2" and download time "3" fixed,
  // so the cases show which ids keep which members.
  auto detail = [this](const char* actionId) {
    return [this, actionId] {
      return BuildLauncherDetailRecord(store_.facts, env_, speeds_, actionId, "1", "2", "3");
    };
  };
  // Sets the pre-download facts and whether the game runs inside the returned closure, because the
  // loop resets store_ and env_ just before calling it.
  auto launcher = [this](std::string pre, int comparison, bool running, const char* info,
                         const char* step) {
    return [=, this] {
      store_.facts.preDownloadVersion = pre;
      store_.facts.preDownloadComparison = comparison;
      env_.gameRunning = running;
      return BuildLauncherRecord(store_.facts, env_, speeds_, info, "", "", "", step);
    };
  };
  auto attribution = [this](const char* event) {
    return [this, event] {
      return BuildInstallAttributionQuery(store_.facts, env_, event, "a b", "", "");
    };
  };
  // Action ids are matched exactly: "15 " with a trailing blank and "150" lose members that "15"
  // keeps. In pre_install steps, if_install_play is -1 without a pre-download version or with
  // comparison -6. It is 1 when the game runs or when print info is exactly "rungame", which is
  // then emptied, and 0 otherwise. The step is lower-cased before this check. Empty setting texts
  // drop their members, while the numbers always stay.
  const Case cases[] = {
      {"detail 15", detail("15"),
       {"\"speed\":\"1\"", "\"size\":\"2\"", "\"download_time\":\"3\"", "\"lowest_speed\"",
        "\"highest_speed\"", "\"lowest_speed_location\""},
       {}},
      {"detail 22", detail("22"), {"\"download_time\":\"3\""}, {}},
      {"detail 15 and a blank", detail("15 "), {}, {"\"speed\"", "\"lowest_speed\""}},
      {"detail 150", detail("150"), {}, {"\"speed\"", "\"download_time\"", "\"highest_speed\""}},
      {"detail 13", detail("13"), {"\"action_id\":\"13\""}, {"\"size\""}},
      {"detail without a country",
       [this] {
         // Without a country the member is left out rather than written empty.
         env_.country.reset();
         return BuildLauncherDetailRecord(store_.facts, env_, speeds_, "13", "", "", "");
       },
       {}, {"\"country\""}},
      {"setting without texts",
       [this] { return BuildSettingRecord(store_.facts, env_, "", "", 0, 512); },
       {"\"install_speed_limit\":\"0\"", "\"pre_install_speed_limit\":\"512\""},
       {"if_autostart", "close_set"}},
      {"setting autostart only",
       [this] { return BuildSettingRecord(store_.facts, env_, "0", "", 0, 0); },
       {"\"if_autostart\":\"0\""}, {"close_set"}},
      {"pre-install, no pre-download", launcher("", 1, true, "x", "pre_install"),
       {"\"if_install_play\":\"-1\"", "\"print_info\":\"x\""}, {}},
      {"pre-install, pre-download not applicable",
       launcher("10100_0_1", -6, true, "", "pre_install"), {"\"if_install_play\":\"-1\""}, {}},
      {"pre-install, launched by us", launcher("10100_0_1", 1, false, "rungame", "PRE_INSTALL"),
       {"\"if_install_play\":\"1\"", "\"print_info\":\"\"", "\"step\":\"pre_install\""}, {}},
      {"pre-install, mixed-case print info", launcher("10100_0_1", 1, false, "RunGame", "pre_install"),
       {"\"if_install_play\":\"0\"", "\"print_info\":\"RunGame\""}, {}},
      {"pre-install, game running", launcher("10100_0_1", 1, true, "", "pre_install"),
       {"\"if_install_play\":\"1\""}, {}},
      {"other step", launcher("10100_0_1", 1, true, "rungame", "install"),
       {"\"print_info\":\"rungame\""}, {"if_install_play"}},
      {"unknown drive space",
       [this] {
         // Unknown free space gives an empty left_capacity; with zeroed figures, lowest_speed
         // still reads "95367.430" and highest_speed reads "0.000".
         env_.available.reset();
         return BuildLauncherRecord(store_.facts, env_, DownloadSpeedFigures{}, "", "", "", "", "");
       },
       {"\"left_capacity\":\"\"", "\"lowest_speed\":\"95367.430\"", "\"highest_speed\":\"0.000\""},
       {}},
      {"attribution without values", attribution("apply_update_game_success"),
       {"event_name=apply_update_game_success&cpu_type="}, {"event_value"}},
      {"attribution with empty values", attribution("click_launch_pause_game"),
       {"&event_value1=a%20b&event_value2=&event_value3=&cpu_type="}, {}},
      {"attribution of another finish", attribution("update_game_finish"), {"&event_value3="}, {}},
  };
  // store_ and env_ are rebuilt before each case, so one case's resets and settings never reach
  // the next.
  for (const Case& c : cases) {
    store_ = FakeStore();
    env_ = FakeEventEnvironment();
    std::string text = c.build();
    for (const std::string& member : c.present) {
      EXPECT_NE(text.find(member), std::string::npos) << c.name << ": " << member << "\n" << text;
    }
    for (const std::string& member : c.absent) {
      EXPECT_EQ(text.find(member), std::string::npos) << c.name << ": " << member << "\n" << text;
    }
  }
}

TEST_F(UsageEventsTest, RoutingThroughTheTransport) {
  FakeEventTransport transport;
  ScopedEventServices services(&store_, &env_, &transport);
  using Sent = FakeEventTransport::Sent;

  // UI clicks, install-step launcher events and settings are queued, and the detail record is
  // posted as JSON. The attribution query and a launcher event whose last argument is true go out
  // at once.
  SendUiClickEvent("community", "discord");
  SendLauncherDetailEvent(&store_, "14", "", "", "");
  SendInstallAttribution(&store_, "click_launch_download_game", "", "", "");
  SendLauncherEvent(&store_, "", "", "", "", "install", false);
  SendLauncherEvent(&store_, "boom", "", "", "exception", "", true);
  SendSettingEvent(&store_, "1", "", 0, 0);

  // Each send produces exactly one transport entry in call order, which the expected table matches
  // index by index.
  ASSERT_EQ(transport.sent.size(), 6u);
  const std::string track = transport.TrackUrl();
  const struct {
    Sent::Route route;
    std::string url;
    std::string contains;
  } expected[] = {
      {Sent::kQueued, track, "ovdnlepcstarteruiclick"},
      {Sent::kPostedJson, track, "ovdnlepclauncherdetail"},
      {Sent::kSentNow, transport.AttributionUrl(), "event_name=click_launch_download_game"},
      {Sent::kQueued, track, "\"step\":\"install\""},
      {Sent::kSentNow, track, "\"action_type\":\"exception\""},
      {Sent::kQueued, track, "ovdnlepcstartersetting"},
  };
  for (size_t i = 0; i < transport.sent.size(); ++i) {
    EXPECT_EQ(transport.sent[i].route, expected[i].route) << i;
    EXPECT_EQ(transport.sent[i].url, expected[i].url) << i;
    EXPECT_NE(transport.sent[i].body.find(expected[i].contains), std::string::npos) << i;
  }
  // posted reads six for the six sends, whatever route each took.
  EXPECT_EQ(transport.posted, 6);
}

TEST_F(UsageEventsTest, FiguresAreReadWhenTheWorkerBuildsTheRecord) {
  DeferredTransport transport;
  ScopedEventServices services(&store_, &env_, &transport);
  // The record is built when the worker runs, not at the send call, so the address changed after
  // the send is the one the record carries.
  SendLauncherDetailEvent(&store_, "13", "0", "0", "0");
  EXPECT_TRUE(transport.sent.empty());
  store_.facts.publicAddress = "198.51.100.9";
  transport.RunWorker();
  ASSERT_EQ(transport.sent.size(), 1u);
  EXPECT_EQ(transport.OnlyRecord()["ip"], "198.51.100.9");
}

TEST_F(UsageEventsTest, NothingIsSentWithoutRegisteredServices) {
  FakeEventTransport transport;
  // With the environment missing, nothing is posted; after all three are cleared, even a null
  // store is accepted and still nothing is sent.
  SetUsageEventServices(&store_, nullptr, &transport);
  SendUiClickEvent("click_button", "play");
  SendSettingEvent(&store_, "", "", 0, 0);
  SetUsageEventServices(nullptr, nullptr, nullptr);
  SendLauncherDetailEvent(&store_, "13", "", "", "");
  SendLauncherEvent(nullptr, "", "", "", "", "", true);
  EXPECT_TRUE(transport.sent.empty());
  EXPECT_EQ(transport.posted, 0);
}

TEST(PercentEncodeTest, OnlyUnreservedCharactersStay) {
  EXPECT_EQ(PercentEncode("AZaz09-._~"), "AZaz09-._~");
  // Every byte outside letters, digits and -._~ becomes '%' and two upper-case hex digits, '%'
  // itself included; UTF-8 bytes and a NUL byte are encoded one by one.
  EXPECT_EQ(PercentEncode("a b&c=d?e/f%"), "a%20b%26c%3Dd%3Fe%2Ff%25");
  EXPECT_EQ(PercentEncode("\xea\xb0\x80"), "%EA%B0%80");
  EXPECT_EQ(PercentEncode(std::string("\0", 1)), "%00");
  // The figure is bytes per second divided by 1048576, printed with three decimals.
  EXPECT_EQ(FormatMebibytesPerSecond(0), "0.000");
  EXPECT_EQ(FormatMebibytesPerSecond(1048576), "1.000");
}

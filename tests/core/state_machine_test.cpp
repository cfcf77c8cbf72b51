#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "project/Launcher/core/flow/exception_state.h"
#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/flow/pre_download_state.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/services/download/download_task.h"
#include "tests/core/fake_state.h"
#include "tests/support/temp_folder.h"

namespace {

// The states report to the process's store; each test starts and ends with
// no current state.
class StateMachineTest : public testing::Test {
 protected:
  void SetUp() override { store_.stateMachine().ChangeState(nullptr); }
  void TearDown() override {
    store_.stateMachine().ChangeState(nullptr);
    journal_.clear();
  }
  std::unique_ptr<FakeState> Make(int32_t type, int32_t flow, const char* name) {
    return std::make_unique<FakeState>(type, flow, name, &journal_);
  }

  LauncherStore& store_ = LauncherStore::GetInstance();
  Journal journal_;
};

TEST_F(StateMachineTest, FromNoneEntersAndPublishesTypeAndMode) {
  store_.stateMachine().ChangeState(Make(kPrepareStateId, kLauncherFlow, "a"));
  EXPECT_EQ(journal_, (Journal{"a.enter(none)"}));
  StoreUiView view = store_.UiView();
  EXPECT_EQ(view.stateType, kPrepareStateId);
  EXPECT_EQ(view.stateMode, kLauncherFlow);
}

TEST_F(StateMachineTest, SameTypeInTheSameFlowIsRefusedUntouched) {
  for (int32_t flow : {kLauncherFlow, kGameFlow}) {
    SCOPED_TRACE(flow);
    store_.stateMachine().ChangeState(Make(kPrepareStateId, flow, "a"));
    journal_.clear();
    auto* before = store_.stateMachine().current();
    // Any non-zero mode is the game flow.
    store_.stateMachine().ChangeState(Make(kPrepareStateId, flow == kGameFlow ? 7 : kLauncherFlow, "b"));
    EXPECT_EQ(journal_, (Journal{"b.destroyed"}));
    EXPECT_EQ(store_.stateMachine().current(), before);
    store_.stateMachine().ChangeState(nullptr);
    journal_.clear();
  }
}

TEST_F(StateMachineTest, AGameFlowReplacesTheLauncherFlowOfTheSameType) {
  store_.stateMachine().ChangeState(Make(kPrepareStateId, kLauncherFlow, "launcher"));
  journal_.clear();
  store_.stateMachine().ChangeState(Make(kPrepareStateId, kGameFlow, "game"));
  // The old state is left, the new one entered while the old one still
  // lives, and only then is the old one destroyed.
  EXPECT_EQ(journal_, (Journal{"launcher.leave(game)", "game.enter(launcher)", "launcher.destroyed"}));
  EXPECT_EQ(store_.UiView().stateMode, kGameFlow);
}

TEST_F(StateMachineTest, ToNoneLeavesAndDestroysAndNoneToNoneDoesNothing) {
  store_.stateMachine().ChangeState(Make(kEnterGameStateId, kGameFlow, "idle"));
  journal_.clear();
  store_.stateMachine().ChangeState(nullptr);
  EXPECT_EQ(journal_, (Journal{"idle.leave(none)", "idle.destroyed"}));
  EXPECT_EQ(store_.stateMachine().current(), nullptr);
  EXPECT_EQ(store_.UiView().stateType, -1);

  journal_.clear();
  store_.stateMachine().ChangeState(nullptr);
  EXPECT_TRUE(journal_.empty());
}

TEST_F(StateMachineTest, ResultsReachOnlyTheStateThatAskedForThem) {
  auto first = Make(kRequestRemoteStateId, kGameFlow, "first");
  const int32_t staleToken = first->JobToken();
  store_.stateMachine().ChangeState(std::move(first));
  // Another state of the very same type, now of the launcher flow, replaces
  // the first; the first one's answers arrive late.
  auto second = Make(kRequestRemoteStateId, kLauncherFlow, "second");
  const int32_t token = second->JobToken();
  EXPECT_NE(token, staleToken);
  store_.stateMachine().ChangeState(std::move(second));
  journal_.clear();

  store_.stateMachine().RouteRequestDone(staleToken, 0, "map", "old", 3, "");
  store_.stateMachine().RouteFileDone(staleToken, 0, "file", "");
  store_.stateMachine().RouteProbeDone(staleToken, 0, "probe", true, "");
  store_.stateMachine().RouteRequestDone(token + 1000, 0, "unknown", "x", 1, "");
  EXPECT_TRUE(journal_.empty());

  store_.stateMachine().RouteRequestDone(token, -3, "map", "body\0tail", 9, "timeout");
  store_.stateMachine().RouteFileDone(token, -4, "file", "md5");
  store_.stateMachine().RouteProbeDone(token, 0, "probe", false, "");
  EXPECT_EQ(journal_, (Journal{std::string("second.request(-3,map,body\0tail,timeout)", 40),
                               "second.file(-4,file,md5)", "second.probe(0,probe,no,)"}));
}

TEST_F(StateMachineTest, TheDownloadManagersCallbacksRouteByToken) {
  auto state = Make(kDownloadFilesStateId, kGameFlow, "download");
  const int32_t token = state->JobToken();
  store_.stateMachine().ChangeState(std::move(state));
  journal_.clear();
  // The callbacks as the download manager holds them.
  FileDoneCallback onFile = RouteFileDoneCallback();
  MemoryDoneCallback onRequest = RouteRequestDoneCallback();
  onFile(token + 1, 0, "other", "");
  onFile(token, 0, "mine", "");
  onRequest(token, -1, "list", nullptr, 0, "no mirror");
  EXPECT_EQ(journal_, (Journal{"download.file(0,mine,)", "download.request(-1,list,,no mirror)"}));
}

TEST_F(StateMachineTest, EveryChangeIsTracedWithTheStatesNamesAndARefusalIsNot) {
  std::vector<std::string> lines;
  store_.stateMachine().SetTrace([&lines](const std::string& line) { lines.push_back(line); });
  store_.stateMachine().ChangeState(Make(kPrepareStateId, kLauncherFlow, "a"));
  store_.stateMachine().ChangeState(Make(kPrepareStateId, kLauncherFlow, "refused"));
  store_.stateMachine().ChangeState(Make(kDownloadFilesStateId, kGameFlow, "b"));
  store_.stateMachine().ChangeState(nullptr);
  store_.stateMachine().SetTrace(nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{"state none -> PrepareState(launcher)",
                                             "state PrepareState(launcher) -> DownloadFilesState(game)",
                                             "state DownloadFilesState(game) -> none"}));
}

TEST_F(StateMachineTest, PreDownloadStepsAreTracedAndTheDueStepIsNotAResult) {
  // The pre-download makes its folder below the working folder.
  TempFolder dir;
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::vector<std::string> lines;
  store_.stateMachine().SetTrace([&lines](const std::string& line) { lines.push_back(line); });
  PreDownloadState state;
  state.Enter(nullptr);
  EXPECT_EQ(state.step(), PreDownloadState::kPreDownloadRequest);
  EXPECT_EQ(state.result, kStateSucceeded);  // due: the next tick sends the request
  EXPECT_TRUE(state.HasWork());
  // No pre-download server answers: the gate is asked next.
  state.OnRequestDone(-2, "pre_download", std::string(), "no mirror");
  EXPECT_EQ(state.step(), PreDownloadState::kGateRequest);
  EXPECT_EQ(state.result, kStateSucceeded);
  // Nor does the gate: the pre-download fails with the transport's text.
  state.OnRequestDone(-2, "get/urls", std::string(), "no mirror");
  EXPECT_EQ(state.step(), PreDownloadState::kFailed);
  EXPECT_EQ(state.result, kStateFailed);
  EXPECT_EQ(state.errorCode, -2);
  state.Leave(nullptr);
  EXPECT_EQ(state.step(), PreDownloadState::kIdle);
  EXPECT_EQ(state.result, kStatePending);
  EXPECT_FALSE(state.HasWork());
  store_.stateMachine().SetTrace(nullptr);
  std::filesystem::current_path(old);
  EXPECT_EQ(lines, (std::vector<std::string>{"pre-download Idle -> PreDownloadRequest",
                                             "pre-download PreDownloadRequest -> GateRequest",
                                             "pre-download GateRequest -> Failed",
                                             "pre-download Failed -> Idle"}));
}

TEST(StateFailTest, FailSetsTheFailedResultWithItsCodeTextAndDetail) {
  FakeState state(kDownloadFilesStateId, kGameFlow, "s", nullptr);
  EXPECT_EQ(state.result, kStatePending);
  state.Fail(-3, "Request Failed:timeout", "Data/level0.assets");
  EXPECT_EQ(state.result, kStateFailed);
  EXPECT_EQ(state.result, -1);  // the number callers and records compare with
  EXPECT_EQ(state.ErrorDetailText(), u"Error -3 \u00B7 Request Failed:timeout \u00B7 Data/level0.assets");
  EXPECT_EQ(state.ErrorReportText(), "-3\nRequest Failed:timeout(Data/level0.assets)");
}

TEST_F(StateMachineTest, NewStatesClearTheErrorFlag) {
  store_.flags.errorShown = true;
  auto state = Make(kExceptionStateId, kGameFlow, "e");
  EXPECT_FALSE(store_.flags.errorShown);
}

// The window sees a state as soon as it is current, before its Enter: an
// error state is marked shown from its making, so the window never takes it
// for an idle launcher and goes on with the unfinished update behind the box.
TEST_F(StateMachineTest, AnErrorStateIsMarkedShownBeforeTheWindowCanSeeIt) {
  store_.flags.errorShown = false;
  auto error = std::make_unique<ExceptionState>(-3, "HTTP 500", "Data/level0.assets", false);
  EXPECT_TRUE(store_.flags.errorShown);
}

TEST(StateErrorTextTest, CodeTextAndDetailMakeTheDetailLine) {
  FakeState state(kDownloadFilesStateId, kGameFlow, "s", nullptr);
  state.errorText = "Request Failed:";
  EXPECT_EQ(state.ErrorDetailText(), u"Request Failed:");
  state.errorCode = -3;
  state.detail = "a.zip";
  EXPECT_EQ(state.ErrorDetailText(), u"Error -3 \u00B7 Request Failed: \u00B7 a.zip");
}

// The error box's detail line under the sentence that says what happened:
// the code and where, one short printable line. A failure the sentence
// explains shows no library text; no request's query (the gate's holds the
// device's identifier) reaches the box or the report; the answer a gate sent
// stays out of the box when the box names what was asked.
TEST(StateErrorTextTest, TheBoxShowsTheCodeAndWhereNeverTheDeviceOrTheLibrarysWords) {
  struct Case {
    const char* name;
    int32_t code;
    std::string text;
    std::string detail;
    std::string reasonKey;
    std::string boxDetail;
    std::u16string expected;
  };
  const std::string curl =
      "Request Failed:Failed to connect to 127.0.0.1 port 43401 after 0 ms: Couldn't connect to server";
  const Case cases[] = {
      {"unreachable gate", -10, curl, "127.0.0.1:43401", "STRING_ERROR_NO_CONNECTION", "",
       u"Error -10 \u00B7 127.0.0.1:43401"},
      {"gate error with its query", -2, "Request Failed:500", "get/urls?key=WIN10KOREA_1&udid=DEVICE-42 from g:80",
       "STRING_ERROR_SERVER_NO_ANSWER", "", u"Error -2 \u00B7 get/urls from g:80"},
      {"unexplained, with a query", -3, "7,0 from https://m/x?udid=DEVICE-42,more", "", "", "",
       u"Error -3 \u00B7 7,0 from https://m/x,more"},
      {"garbage answer", 0, "Parse Failed:* Line 1, Column 1\n  Syntax error", "\x01\x02 garbage {{{",
       "STRING_ERROR_BAD_SERVER_ANSWER", "get/urls from g:80", u"get/urls from g:80"},
      {"long unexplained text", -3, std::string(300, 'x'), "", "", "",
       u"Error -3 \u00B7 " + std::u16string(80 - 11, u'x') + u"..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeState state(kDownloadFilesStateId, kGameFlow, "s", nullptr);
    state.Fail(c.code, c.text, c.detail, c.reasonKey);
    state.boxDetail = c.boxDetail;
    EXPECT_EQ(state.ErrorDetailText(), c.expected);
    EXPECT_EQ(state.ErrorReportText().find("DEVICE-42"), std::string::npos) << state.ErrorReportText();
  }
}

}  // namespace

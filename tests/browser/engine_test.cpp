// The browser against the real engine, one engine for the whole program:
// loads and their errors, the page bridge, refused pop-ups, dialogs,
// downloads and a renderer that dies. Pages come from a server on 127.0.0.1.

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "browser/cef_manager.h"
#include "tests/browser/engine_harness.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tools/test_server/test_server.h"

namespace {

using browser_test::OnUi;
using browser_test::Recorder;
using jov_comp::BrowserHandler;
using jov_comp::CefManager;

// run(name, arg) calls a launcher function through the page object and writes the outcome into the
// title as "answer:name:error:result", so the Recorder's title event carries it back to the test.
// For example, echo with {a:1} becomes "title:answer:echo:false:{\"a\":1}".
const char kBridgePage[] = R"(<html><head><title>bridge</title></head><body><script>
function run(name, arg) {
  JovCefWebInstance.call(name, arg, (error, result) => {
    document.title = 'answer:' + name + ':' + error + ':' + JSON.stringify(result);
  });
}
</script></body></html>)";

// One engine, one server, one UI thread and one HOME serve the whole suite, held in static
// pointers made in SetUpTestSuite and deleted in TearDownTestSuite. Each test gets a fresh
// Recorder and browser in SetUp, and TearDown closes them.
class EngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_ = new TempFolder();
    // HOME points into the temp folder, so anything written under the home folder lands inside the
    // folder that the download test walks.
    home_ = new ScopedEnv("HOME", temp_->path());
    server_ = new testsrv::TestServer();
    // The server must run before files are added and before any Url() is built, since Url() uses
    // its base URL.
    ASSERT_TRUE(server_->Start());
    auto page = [](const std::string& body) { return testsrv::MakeStringContent(body); };
    server_->AddFile("/page.html", page("<html><head><title>plain</title></head><body>ok</body></html>"));
    server_->AddFile("/bridge.html", page(kBridgePage));
    server_->AddFile("/bridge2.html", page(kBridgePage));
    server_->AddFile("/popup.html", page(
        "<html><body><a id='l' target='_blank' href='/pop-a.html'>a</a>"
        "<button id='b' onclick=\"window.open('/pop-b.html')\">b</button></body></html>"));
    server_->AddFile("/alert.html", page(
        "<html><body><script>alert('a'); confirm('b'); prompt('c');"
        "document.title = 'script finished';</script></body></html>"));
    // A binary body that the engine takes as a download, not a page; the download test expects
    // "download:file.bin" from it.
    server_->AddFile("/file.bin", testsrv::MakePatternContent(4096, 7));
    // The iframe's host is under .invalid and never resolves, so only the sub-frame fails while
    // the page itself still ends with 200.
    server_->AddFile("/frame-error.html", page(
        "<html><body><iframe src='http://sub-frame.invalid/inner.html'></iframe></body></html>"));
    // A page that asks "leave this page?" once the user has touched it.
    server_->AddFile("/leave.html", page(
        "<html><head><title>leave</title></head><body><script>"
        "window.addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = 'stay?'; });"
        "</script></body></html>"));
    // The UI thread must exist before the first OnUi call, because every engine call below runs on
    // it.
    ui_ = new browser_test::UiThread();
    const std::string data = temp_->File("cef_temp");
    // The engine environment is set up before Initialize; on failure the message names the default
    // engine path.
    ASSERT_TRUE(OnUi([data] { return CefManager::GetInstance()->SetupEngineEnvironment(); }))
        << "no engine at " << CefManager::kDefaultEnginePath;
    ASSERT_TRUE(OnUi([data] { return CefManager::GetInstance()->Initialize(data); }))
        << "the engine did not answer\n" << browser_test::EngineLogTail(data);
  }
  // Shutdown runs on the UI thread while that thread still exists. The rest is released in reverse
  // order of creation, so HOME is restored before the folder it pointed to is removed.
  static void TearDownTestSuite() {
    OnUi([] { CefManager::GetInstance()->Shutdown(); });
    delete ui_;
    delete server_;
    delete home_;
    delete temp_;
  }

  // "echo" answers with error false and the params unchanged. It is registered before the browser
  // exists, and SetUp waits for "created" so every test starts with a live browser.
  void SetUp() override {
    recorder_ = std::make_unique<Recorder>();
    Recorder* recorder = recorder_.get();
    recorder->bridge->RegisterCppFunc(
        "echo", [](const std::string& params, const jov_comp::CefJSBridge::LauncherResultReporter&
                                                  reply) { reply(false, params); });
    handler_ = OnUi([recorder] {
      auto handler = BrowserHandler::Create();
      handler->SetHandlerDelegate(recorder);
      handler->CreateBrowser();
      return handler;
    });
    ASSERT_TRUE(recorder_->WaitFor("created"));
  }
  void TearDown() override {
    // A failure says what the browser saw and what the engine wrote.
    if (HasFailure()) {
      // kill with signal 0 only probes whether the engine process still exists; it sends nothing.
      const pid_t engine = OnUi([] { return CefManager::GetInstance()->engine_pid(); });
      std::cerr << "events:\n" << recorder_->Dump() << "engine " << engine
                << (engine > 0 && ::kill(engine, 0) == 0 ? " runs" : " is gone") << "\n"
                << browser_test::EngineLogTail(temp_->File("cef_temp")) << std::endl;
    }
    // The local copy keeps the handler alive inside the lambda. The test waits for "closed" so the
    // browser is gone before the handler is released.
    auto handler = handler_;
    OnUi([handler] { handler->CloseAllBrowser(); });
    EXPECT_TRUE(recorder_->WaitFor("closed")) << recorder_->Dump();
    handler.reset();
    // The handler is released on the UI thread, where the engine manager
    // keeps its routes.
    OnUi([this] {
      // The delegate is cleared before the release because recorder_ is destroyed right after, at
      // the end of TearDown.
      handler_->SetHandlerDelegate(nullptr);
      handler_.reset();
    });
    recorder_.reset();
  }

  // Prefixes the server's base URL. Url("") is the bare base, which the sub-frame test uses as a
  // prefix.
  std::string Url(const std::string& path) { return server_->BaseUrl() + path; }
  void Load(const std::string& url) {
    auto handler = handler_;
    // Posts the load and returns at once; its outcome is seen only through Recorder events.
    OnUi([handler, url] { handler->LoadURL(handler->GetBrowser(), url); });
  }
  void Eval(const std::string& script) {
    auto handler = handler_;
    // A null callback discards the script's value.
    OnUi([handler, script] { handler->EvaluateScript(handler->GetBrowser(), script, nullptr); });
  }
  // Evaluates |script| and waits for its string value.
  std::string EvalString(const std::string& script) {
    // The promise sits in a shared_ptr because the callback may run after EvalString has timed out
    // and returned; the lambda's copy keeps set_value valid then.
    auto result = std::make_shared<std::promise<std::string>>();
    auto future = result->get_future();
    auto handler = handler_;
    OnUi([handler, script, result] {
      handler->EvaluateScript(handler->GetBrowser(), script, [result](const Json::Value* value) {
        // A null value means the script threw, reported as "<exception>"; otherwise the string
        // form of the result's "value" member is used.
        result->set_value(value ? (*value)["value"].asString() : "<exception>");
      });
    });
    // On timeout a readable marker comes back, so the comparison fails instead of the test
    // blocking.
    if (future.wait_for(std::chrono::milliseconds(browser_test::kEventTimeoutMs)) !=
        std::future_status::ready)
      return "<no answer>";
    return future.get();
  }
  bool ServerSaw(const std::string& path) {
    // Only requests that actually reached the server are recorded, so a path the engine never
    // fetched is absent.
    for (const auto& request : server_->Requests())
      if (request.path == path) return true;
    return false;
  }

  static TempFolder* temp_;
  static ScopedEnv* home_;
  static testsrv::TestServer* server_;
  static browser_test::UiThread* ui_;
  std::unique_ptr<Recorder> recorder_;
  std::shared_ptr<BrowserHandler> handler_;
};

// These stay null until SetUpTestSuite creates them.
TempFolder* EngineTest::temp_ = nullptr;
ScopedEnv* EngineTest::home_ = nullptr;
testsrv::TestServer* EngineTest::server_ = nullptr;
browser_test::UiThread* EngineTest::ui_ = nullptr;

TEST_F(EngineTest, LoadsEndWithTheirStatusAndUnresolvableNamesWithTheirError) {
  Load(Url("/page.html"));
  ASSERT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  EXPECT_TRUE(recorder_->Has("start"));
  EXPECT_TRUE(recorder_->WaitFor("title:plain")) << recorder_->Dump();
  EXPECT_TRUE(recorder_->Has("address:" + Url("/page.html"))) << recorder_->Dump();
  // The three digits are the loading, back and forward flags in the Recorder's order, so "010"
  // means loading has stopped, back is possible and forward is not.
  EXPECT_TRUE(recorder_->WaitFor("loading:010")) << recorder_->Dump();
  recorder_->Clear();
  Load(Url("/missing.html"));
  ASSERT_TRUE(recorder_->WaitFor("end:404")) << recorder_->Dump();
  recorder_->Clear();
  Load("http://no-such-host.invalid/");
  // An unresolvable host reports code -105 with its text and URL, and the load still ends, with
  // status 0.
  EXPECT_TRUE(recorder_->WaitFor("error:-105:net::ERR_NAME_NOT_RESOLVED:http://no-such-host.invalid/"))
      << recorder_->Dump();
  EXPECT_TRUE(recorder_->WaitFor("end:0")) << recorder_->Dump();
}

TEST_F(EngineTest, BridgeAnswersEchoAndUnknownNamesAndChecksItsArguments) {
  Load(Url("/bridge.html"));
  ASSERT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  // Non-ASCII text and mixed numbers must survive the round trip. echo returns the params as given
  // and JSON.stringify writes them again, so the expected title matches the input.
  Eval("run('echo', {text: 'héllo ✓ 한국어 😀', n: [1, 2.5, null]})");
  EXPECT_TRUE(recorder_->WaitFor(
      "title:answer:echo:false:{\"text\":\"héllo ✓ 한국어 😀\",\"n\":[1,2.5,null]}"))
      << recorder_->Dump();
  Eval("run('nope', {a: 1})");
  // An unregistered name answers with error true and a message object instead of failing silently.
  EXPECT_TRUE(recorder_->WaitFor(
      "title:answer:nope:true:{\"message\":\"Function does not exist.\"}"))
      << recorder_->Dump();
  // The page object's own checks, as texts of thrown errors.
  EXPECT_EQ("Invalid arguments.",
            EvalString("try { JovCefWebInstance.call('echo', {a: 1}); 'none' } catch (e) { e.message }"));
  EXPECT_EQ("Invalid arguments.",
            EvalString("try { JovCefWebInstance.register('f'); 'none' } catch (e) { e.message }"));
  // The first registration of 'f' succeeds; the second of the same name throws.
  EXPECT_EQ("Failed to register function.",
            EvalString("JovCefWebInstance.register('f', () => ({})); try { "
                       "JovCefWebInstance.register('f', () => ({})); 'none' } catch (e) { e.message }"));
  // call(name, callback) sends "{}".
  Eval("JovCefWebInstance.call('echo', (e, r) => { document.title = 'empty:' + JSON.stringify(r); })");
  EXPECT_TRUE(recorder_->WaitFor("title:empty:{}")) << recorder_->Dump();
  // Every answered call has left the handler.
  auto handler = handler_;
  // Every call the page made has been answered, so none should remain counted in the handler.
  EXPECT_EQ(OnUi([handler] { return handler->pending_page_calls(); }), 0u);
}

TEST_F(EngineTest, BridgeDropsOversizePayloadsAndAnswersToAPageThatWentAway) {
  Load(Url("/bridge.html"));
  ASSERT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  // Answers arrive in call order: once the small one is there, the big one
  // was dropped.
  Eval("JovCefWebInstance.call('echo', {big: 'x'.repeat(2 << 20)}, () => { document.title = 'big'; });"
       "JovCefWebInstance.call('echo', {small: 1}, () => { document.title = 'small'; });");
  EXPECT_TRUE(recorder_->WaitFor("title:small")) << recorder_->Dump();
  EXPECT_FALSE(recorder_->Has("title:big"));

  // A launcher function that answers only when told to.
  auto held = std::make_shared<std::vector<jov_comp::CefJSBridge::LauncherResultReporter>>();
  Recorder* recorder = recorder_.get();
  OnUi([recorder, held] {
    recorder->bridge->RegisterCppFunc(
        "later", [recorder, held](const std::string& params,
                                  const jov_comp::CefJSBridge::LauncherResultReporter& reply) {
          held->push_back(reply);
          recorder->Add("later:" + params);
        });
  });
  Eval("run('later', {from: 'first'})");
  ASSERT_TRUE(recorder_->WaitFor("later:{\"from\":\"first\"}")) << recorder_->Dump();
  recorder_->Clear();
  // Loading the second page replaces the first one while its call is still unanswered.
  Load(Url("/bridge2.html"));
  ASSERT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  // The new page has a call pending under the same page id as the old one.
  Eval("run('later', {from: 'second'})");
  ASSERT_TRUE(recorder_->WaitFor("later:{\"from\":\"second\"}")) << recorder_->Dump();
  // Both answers are sent. Only the new page's answer may reach a title: the old one shares its
  // page id but belongs to the page that went away.
  OnUi([held] {
    (*held)[0](false, "{\"answer\":\"old\"}");
    (*held)[1](false, "{\"answer\":\"new\"}");
  });
  EXPECT_TRUE(recorder_->WaitFor("title:answer:later:false:{\"answer\":\"new\"}"))
      << recorder_->Dump();
  EXPECT_FALSE(recorder_->HasPrefix("title:answer:later:false:{\"answer\":\"old\"}"));
}

TEST_F(EngineTest, LauncherCallsAFunctionThePageRegistered) {
  Load(Url("/bridge.html"));
  ASSERT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  // The page registers sum. The launcher then calls it with a=2 and b=40, and the callback records
  // "sum:{\"sum\":42}".
  Eval("JovCefWebInstance.register('sum', (p) => ({sum: p.a + p.b}))");
  Recorder* recorder = recorder_.get();
  auto handler = handler_;
  OnUi([recorder, handler] {
    recorder->bridge->CallJSFunction(
        "sum", "{\"a\":2,\"b\":40}", [recorder](const std::string& json) { recorder->Add("sum:" + json); },
        handler->GetBrowser());
  });
  EXPECT_TRUE(recorder_->WaitFor("sum:{\"sum\":42}")) << recorder_->Dump();
}

TEST_F(EngineTest, PopupsAreRefusedAndReportedWithTheirUrl) {
  Load(Url("/popup.html"));
  ASSERT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  // A _blank link and a window.open call cover the two ways a page can ask for a pop-up.
  Eval("document.getElementById('l').click(); document.getElementById('b').click();");
  EXPECT_TRUE(recorder_->WaitFor("popup:" + Url("/pop-a.html"))) << recorder_->Dump();
  EXPECT_TRUE(recorder_->WaitFor("popup:" + Url("/pop-b.html"))) << recorder_->Dump();
  // A later load in the same engine has gone through the server: a pop-up
  // request would have reached it by then.
  recorder_->Clear();
  // Requests reach the server in order, so once this load has ended, a pop-up request would
  // already have been recorded.
  Load(Url("/page.html"));
  ASSERT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  EXPECT_FALSE(ServerSaw("/pop-a.html"));
  EXPECT_FALSE(ServerSaw("/pop-b.html"));
}

TEST_F(EngineTest, DialogsAreDismissedAndDownloadsLeaveNoFile) {
  Load(Url("/alert.html"));
  // alert, confirm and prompt are all dismissed, so the script goes on to set its title.
  EXPECT_TRUE(recorder_->WaitFor("title:script finished")) << recorder_->Dump();
  EXPECT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  recorder_->Clear();
  Load(Url("/file.bin"));
  EXPECT_TRUE(recorder_->WaitFor("download:file.bin")) << recorder_->Dump();
  // Waiting for a 200 for the file shows that the engine really fetched it before the folder is
  // searched.
  ASSERT_TRUE(server_->WaitForRequest([](const testsrv::RequestRecord& r) {
    return r.path == "/file.bin" && r.status == 200;
  }, browser_test::kEventTimeoutMs));
  // Something after the download has run through the engine.
  Load(Url("/page.html"));
  ASSERT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  // The engine keeps writing its profile meanwhile: a folder it removes
  // while the walk goes on is passed over, not an error.
  std::error_code error;
  // The error_code overloads keep a vanished or unreadable folder from throwing; on an error the
  // loop skips that entry. No file name anywhere under the temp folder may contain "file.bin".
  for (auto it = std::filesystem::recursive_directory_iterator(
           temp_->path(), std::filesystem::directory_options::skip_permission_denied, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) continue;
    const std::string name = it->path().filename().string();
    EXPECT_EQ(name.find("file.bin"), std::string::npos) << it->path();
  }
}

TEST_F(EngineTest, ASubFramesLoadErrorNamesTheSubFrame) {
  Load(Url("/frame-error.html"));
  EXPECT_TRUE(recorder_->WaitFor("error:-105:net::ERR_NAME_NOT_RESOLVED:http://sub-frame.invalid/inner.html"))
      << recorder_->Dump();
  EXPECT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  // The main page's URL starts with Url(""), so this prefix would catch an error wrongly blamed on
  // the page instead of its sub-frame.
  EXPECT_FALSE(recorder_->HasPrefix("error:-105:net::ERR_NAME_NOT_RESOLVED:" + Url("")))
      << recorder_->Dump();
}

// A page that asks "leave this page?": its own navigation is held back (the
// question is dismissed), the launcher's reload and load go ahead.
TEST_F(EngineTest, ALeaveQuestionHoldsThePageButNotTheLauncher) {
  Load(Url("/leave.html"));
  ASSERT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  ASSERT_TRUE(recorder_->WaitFor("title:leave")) << recorder_->Dump();
  // A script run as from a click: the page has been touched, so the engine
  // asks its question, and the script goes on once it has been answered.
  EXPECT_EQ(EvalString("location.href = '/elsewhere.html'; document.title = 'stayed'"), "stayed");
  ASSERT_TRUE(recorder_->WaitFor("title:stayed")) << recorder_->Dump();
  recorder_->Clear();
  auto handler = handler_;
  OnUi([handler] { handler->Reload(handler->GetBrowser()); });
  EXPECT_TRUE(recorder_->WaitFor("title:leave")) << recorder_->Dump();
  EXPECT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  // The engine had answered the page's own navigation before the reload.
  EXPECT_FALSE(ServerSaw("/elsewhere.html"));
  // The first load plus the launcher's reload make two requests for /leave.html.
  int loads = 0;
  for (const auto& request : server_->Requests()) loads += request.path == "/leave.html";
  EXPECT_EQ(loads, 2);

  // The page is touched again, so the question would come up; the launcher's load must still go
  // through.
  EXPECT_EQ(EvalString("document.title = 'touched'"), "touched");
  recorder_->Clear();
  Load(Url("/page.html"));
  EXPECT_TRUE(recorder_->WaitFor("title:plain")) << recorder_->Dump();
  EXPECT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
}

// Without developer tools the engine listens on no port: only the pipe
// reaches it.
TEST_F(EngineTest, WithoutDeveloperToolsTheEngineListensNowhere) {
  Load(Url("/page.html"));
  ASSERT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  const pid_t engine = OnUi([] { return CefManager::GetInstance()->engine_pid(); });
  ASSERT_GT(engine, 0);
  // With no developer tools the engine has no listening socket, and the manager reports port 0.
  EXPECT_TRUE(browser_test::ListeningPortsOf(engine).empty());
  EXPECT_EQ(OnUi([] { return CefManager::GetInstance()->dev_tools_port(); }), 0);
}

TEST_F(EngineTest, PicturesOfTheViewArriveAtItsSize) {
  auto handler = handler_;
  OnUi([handler] {
    // A transparent view is painted in PNG (with its alpha).
    handler->SetTransparentPainting(true);
    // The view is 330 - 10 = 320 wide and 260 - 20 = 240 high, which is the size the PNG paint
    // event reports.
    handler->SetViewRect(10, 20, 330, 260);
    handler->SetPaintingEnabled(handler->GetBrowser(), true);
  });
  Load(Url("/page.html"));
  ASSERT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  EXPECT_TRUE(recorder_->WaitFor("paint:png:320x240")) << recorder_->Dump();
  OnUi([handler] { handler->SetPaintingEnabled(handler->GetBrowser(), false); });
}

// The renderers of the engine (processes below it).
std::vector<pid_t> RenderersOf(pid_t engine) {
  std::vector<pid_t> found;
  for (pid_t pid : browser_test::ProcessTree(engine)) {
    // cmdline holds the arguments separated by NUL bytes; find still locates "--type=renderer"
    // inside that text.
    std::ifstream cmd("/proc/" + std::to_string(pid) + "/cmdline");
    std::string args((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
    if (args.find("--type=renderer") != std::string::npos) found.push_back(pid);
  }
  return found;
}

TEST_F(EngineTest, AKilledRendererIsReportedAndAReloadRecovers) {
  Load(Url("/page.html"));
  ASSERT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  const pid_t engine = OnUi([] { return CefManager::GetInstance()->engine_pid(); });
  const auto renderers = RenderersOf(engine);
  ASSERT_FALSE(renderers.empty());
  // Every renderer is killed, so the browser loses its page's process and must report
  // "terminated". The reload then starts a new renderer.
  for (pid_t pid : renderers) ::kill(pid, SIGKILL);
  EXPECT_TRUE(recorder_->WaitFor("terminated")) << recorder_->Dump();
  recorder_->Clear();
  auto handler = handler_;
  OnUi([handler] { handler->Reload(handler->GetBrowser()); });
  EXPECT_TRUE(recorder_->WaitFor("end:200")) << recorder_->Dump();
  EXPECT_TRUE(recorder_->WaitFor("title:plain")) << recorder_->Dump();
}

}  // namespace

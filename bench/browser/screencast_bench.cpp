// The web view's pictures as a player sees them: frames per second of an
// animated page, and the time from a mouse press to the first frame that
// shows its effect. Three clients of the same engine build, one after the
// other:
// - ours: the control's whole way: engine, pipe, the transport thread, the
//   UI thread, the decoder thread, the view's paint buffer and the window's
//   paint, with the press sent by XTest through the X server and the
//   window's message filter;
// - transport: the launcher's engine client (pipe, transport thread, UI
//   thread) with a delegate that only counts the pictures, no decoding and
//   no window; the press goes straight to the engine;
// - ceiling: a bare client on an engine of its own that acknowledges each
//   picture on its reading thread the moment it has arrived: what the
//   engine delivers at most.
// They alternate round by round (frame rate) and press by press (latency),
// so a busy machine weighs on all alike.
//
// Needs a display: xvfb-run -a -s "-screen 0 1920x1080x24".
//
// Counters: fps (pictures into our buffer a second), painted_fps (window
// paints of the view), received_fps (pictures reaching the control before
// decoding), transport_fps, ceiling_fps, ratio = fps / ceiling_fps; latency
// ours_median_ms and ours_p90_ms, the same for transport and ceiling, ratio =
// ours / ceiling (medians). Goals: 50 fps at 490x305, 25 at 1340x750, a
// median press to frame of 20 ms at 490x305.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/browser/bare_engine_client.h"
#include "browser/browser_handler.h"
#include "browser/cef_control.h"
#include "browser/cef_manager.h"
#include "browser/input_event_builder.h"
#include "platform/window/window_api.h"
#include "platform/window/window_messages.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_display.h"
#include "tests/browser/engine_harness.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tools/test_server/test_server.h"
#include "ui/box.h"
#include "ui/global_manager.h"
#include "ui/timer_manager.h"
#include "ui/window.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/extensions/XTest.h>

namespace {

using browser_test::OnUi;
using Clock = std::chrono::steady_clock;
using jov_comp::BrowserHandler;
using jov_comp::BrowserPtr;
using jov_comp::CefControl;
using jov_comp::CefManager;

constexpr int kWaitMs = 30000;
// The main window's size and place on the screen; the small view sits in it
// as the launcher's web view does.
const ui::UiRect kWindowRect{40, 40, 40 + 1340, 40 + 750};
constexpr int kSmallViewLeft = 30;
constexpr int kSmallViewTop = 90;

constexpr int kFrameRateRounds = 3;
constexpr auto kSettle = std::chrono::milliseconds(500);
constexpr auto kFrameRateWindow = std::chrono::seconds(2);
constexpr int kPresses = 60;
// Between presses the page and the engine come to rest, as between a
// player's clicks.
constexpr auto kPressGap = std::chrono::milliseconds(40);

// Every animation frame changes the whole view: a turning gradient, a
// moving block and a frame counter in text.
const char kAnimatedPage[] =
    "<html><body style='margin:0;overflow:hidden'>"
    "<div id='box' style='position:absolute;width:90px;height:90px;background:#fff'></div>"
    "<div id='text' style='position:absolute;left:20px;top:20px;font:28px sans-serif;color:#fff'>"
    "</div><script>"
    "let n = 0;"
    "function step() {"
    "  n++;"
    "  document.body.style.background = 'linear-gradient(' + (n * 3 % 360) + 'deg, hsl(' +"
    "      (n * 2 % 360) + ',70%,45%), hsl(' + ((n * 2 + 120) % 360) + ',70%,30%))';"
    "  box.style.transform = 'translate(' + (n * 4 % innerWidth) + 'px,' +"
    "      (innerHeight / 2 - 45) + 'px) rotate(' + (n * 5) + 'deg)';"
    "  text.textContent = 'frame ' + n;"
    "  requestAnimationFrame(step);"
    "}"
    "requestAnimationFrame(step);"
    "</script></body></html>";

// Still until pressed; each press flips it between blue and red.
const char kPressPage[] =
    "<html><body style='margin:0;background:rgb(0,0,255)'><script>"
    "let red = false;"
    "addEventListener('mousedown', () => {"
    "  red = !red;"
    "  document.body.style.background = red ? 'rgb(255,0,0)' : 'rgb(0,0,255)';"
    "});"
    "</script></body></html>";

bool IsRed(uint32_t p) { return ((p >> 16) & 0xFF) > 200 && (p & 0xFF) < 60; }
bool IsBlue(uint32_t p) { return (p & 0xFF) > 200 && ((p >> 16) & 0xFF) < 60; }

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// A moment set on the UI thread that the bench thread waits for.
class Moment {
 public:
  void Arm() {
    std::lock_guard<std::mutex> guard(lock_);
    armed_ = true;
    reached_ = false;
  }
  bool armed() {
    std::lock_guard<std::mutex> guard(lock_);
    return armed_;
  }
  void Reach() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!armed_) return;
    armed_ = false;
    reached_ = true;
    at_ = Clock::now();
    changed_.notify_all();
  }
  // The time it was reached, or nothing within the bound.
  bool Wait(Clock::time_point* at) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!changed_.wait_for(guard, std::chrono::milliseconds(kWaitMs), [this] { return reached_; }))
      return false;
    *at = at_;
    return true;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool reached_ = false;
  Clock::time_point at_;
};

// Polls |done| on the UI thread until it holds (bounded).
bool WaitOnUi(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (Clock::now() < deadline) {
    if (OnUi(done)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The launcher's engine client with pictures that are only counted (the
// handler acknowledges them), never decoded. Runs on the UI thread.
class CountingDelegate : public BrowserHandler::HandlerDelegate {
 public:
  // The first picture that differs from the one shown when armed.
  Moment changed;
  int frames = 0;
  bool created = false;
  bool closed = false;
  int status = 0;

  void OnAfterCreated(const BrowserPtr&) override { created = true; }
  void OnLoadEnd(const BrowserPtr&, int http_status) override { status = http_status; }
  void OnBeforeClose(const BrowserPtr&) override { closed = true; }
  void OnPaint(const BrowserPtr&, const std::string& picture, const Json::Value&) override {
    ++frames;
    if (!keep_pictures_) return;
    if (changed.armed() && picture != shown_) changed.Reach();
    shown_ = picture;
  }
  // Keeps each picture's bytes, to tell a changed picture without decoding.
  void KeepPictures() { keep_pictures_ = true; }

 private:
  bool keep_pictures_ = false;
  std::string shown_;
};

// The launcher's control, telling when the window paints a picture of the
// watched colour and counting what it receives and paints.
class WatchedControl : public CefControl {
 public:
  Moment shown;
  int received = 0;
  int paints = 0;
  int status = 0;

  void WatchFor(bool red) {
    want_red_ = red;
    shown.Arm();
  }
  void OnPaint(const BrowserPtr& browser, const std::string& picture,
               const Json::Value& metadata) override {
    ++received;
    CefControl::OnPaint(browser, picture, metadata);
  }
  void PaintContent(ui::IRenderContext* render, const ui::UiRect& paint_rect) override {
    CefControl::PaintContent(render, paint_rect);
    ++paints;
    if (!shown.armed()) return;
    const uint32_t p = ViewPixelAt(GetPos().Width() / 2, GetPos().Height() / 2);
    if (want_red_ ? IsRed(p) : IsBlue(p)) shown.Reach();
  }

 private:
  bool want_red_ = false;
};

// One engine, one page server, the X window system and the UI thread for the
// whole program.
class Environment {
 public:
  bool Start() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      error_ = "no X display (run under xvfb-run -a -s \"-screen 0 1920x1080x24\")";
      return false;
    }
    home_ = std::make_unique<ScopedEnv>("HOME", temp_.path());
    if (!server_.Start()) {
      error_ = "the page server did not start";
      return false;
    }
    server_.AddFile("/animated.html", testsrv::MakeStringContent(kAnimatedPage));
    server_.AddFile("/press.html", testsrv::MakeStringContent(kPressPage));
    input_ = platform::x11::OpenDisplay();
    if (input_ == nullptr) {
      error_ = "cannot open the display for XTest";
      return false;
    }
    ui_ = std::make_unique<browser_test::UiThread>();
    const std::string data = temp_.File("cef_temp");
    const bool started = OnUi([this, data] {
      backend_.reset(platform::x11::X11Backend::Open(platform::x11::X11Backend::Options{}).release());
      if (!backend_) return false;
      platform::InstallWindowBackend(backend_.get());
      ui::GlobalManager::Startup(u"/nonexistent/", nullptr, u"", u"en");
      return CefManager::GetInstance()->SetupEngineEnvironment() &&
             CefManager::GetInstance()->Initialize(data);
    });
    if (!started) {
      error_ = "the window system or the engine did not start";
      return false;
    }
    if (!bare_.Start(CefManager::kDefaultEnginePath, temp_.File("bare"))) {
      error_ = "the bare client's engine did not start";
      return false;
    }
    return true;
  }

  void Stop() {
    if (ui_) {
      OnUi([this] {
        CefManager::GetInstance()->Shutdown();
        ui::TimerManager::GetInstance()->Shutdown();
        ui::GlobalManager::Shutdown();
        platform::InstallWindowBackend(nullptr);
        backend_.reset();
      });
      ui_.reset();
    }
    if (input_ != nullptr) XCloseDisplay(input_);
    input_ = nullptr;
  }

  const std::string& error() const { return error_; }
  std::string Url(const std::string& path) const { return server_.BaseUrl() + path; }
  Display* input() const { return input_; }
  BareEngineClient& bare() { return bare_; }

 private:
  TempFolder temp_;
  std::unique_ptr<ScopedEnv> home_;
  testsrv::TestServer server_;
  Display* input_ = nullptr;
  std::unique_ptr<browser_test::UiThread> ui_;
  std::unique_ptr<platform::x11::X11Backend> backend_;
  BareEngineClient bare_;
  std::string error_;
};

Environment* env = nullptr;

// The transport's browser at a view size with one page loaded and its
// pictures flowing.
class TransportView {
 public:
  TransportView(int width, int height, const std::string& path) : width_(width), height_(height) {
    client_ = std::make_unique<CountingDelegate>();
    if (path == "/press.html") client_->KeepPictures();
    CountingDelegate* client = client_.get();
    handler_ = OnUi([client, width, height] {
      auto handler = BrowserHandler::Create();
      handler->SetHandlerDelegate(client);
      handler->SetViewRect(0, 0, width, height);
      handler->CreateBrowser();
      return handler;
    });
    const std::string url = env->Url(path);
    ok_ = WaitOnUi([client] { return client->created; });
    if (!ok_) return;
    OnUi([this, url] {
      handler_->LoadURL(handler_->GetBrowser(), url);
      handler_->SetPaintingEnabled(handler_->GetBrowser(), true);
    });
    ok_ = WaitOnUi([client] { return client->status == 200 && client->frames > 0; });
  }
  ~TransportView() {
    CountingDelegate* client = client_.get();
    OnUi([this] {
      if (handler_->GetBrowser()) handler_->SetPaintingEnabled(handler_->GetBrowser(), false);
      handler_->CloseAllBrowser();
    });
    WaitOnUi([client] { return client->closed || !client->created; });
    OnUi([this] {
      handler_->SetHandlerDelegate(nullptr);
      handler_.reset();
    });
  }
  bool ok() const { return ok_; }
  int Frames() {
    return OnUi([this] { return client_->frames; });
  }
  // A press in the middle of the view, sent straight to the engine; the
  // time of the first picture that differs from the one shown before.
  bool Press(Clock::duration* latency) {
    Clock::time_point sent;
    client_->changed.Arm();
    OnUi([this, &sent] {
      sent = Clock::now();
      Send("mousePressed", platform::MK_LBUTTON);
    });
    Clock::time_point seen;
    const bool ok = client_->changed.Wait(&seen);
    OnUi([this] { Send("mouseReleased", 0); });
    *latency = seen - sent;
    return ok;
  }

 private:
  void Send(const char* type, platform::WPARAM buttons) {
    const jov_comp::InputEventBuilder input([](uint32_t) -> int16_t { return 0; });
    handler_->DispatchInput(handler_->GetBrowser(), "Input.dispatchMouseEvent",
                            input.MouseEvent(type, width_ / 2, height_ / 2, "left", 1, buttons));
  }

  int width_;
  int height_;
  std::unique_ptr<CountingDelegate> client_;
  std::shared_ptr<BrowserHandler> handler_;
  bool ok_ = false;
};

// Our control in the launcher-sized window, with one page loaded and shown.
class OurView {
 public:
  OurView(int width, int height, const std::string& path) {
    // The full-window view fills the window; the small one sits inside it.
    const bool full = width == kWindowRect.Width();
    view_ = ui::UiRect{full ? 0 : kSmallViewLeft, full ? 0 : kSmallViewTop, 0, 0};
    view_.right = view_.left + width;
    view_.bottom = view_.top + height;
    OnUi([this] {
      window_ = std::make_unique<ui::Window>();
      window_->SetShadowAttached(false);
      const platform::HWND hwnd = window_->Create(nullptr, u"bench", 0, 0, true, kWindowRect);
      window_->AttachWindowHandle(hwnd);
      auto* root = new ui::Box;
      window_->AttachRoot(root);
      control_ = new WatchedControl;
      control_->AttachLoadEnd([this](int status) { control_->status = status; });
      control_->SetFixedWidth(view_.Width(), false, false);
      control_->SetFixedHeight(view_.Height(), false);
      control_->SetMargin(ui::UiRect{view_.left, view_.top, 0, 0}, false);
      root->Add(control_);
      platform::ShowWindow(hwnd, platform::SW_SHOW);
    });
    const std::string url = env->Url(path);
    OnUi([this, url] { control_->LoadURL(url); });
    ok_ = WaitOnUi([this] { return control_->status == 200 && control_->painted_frame_count() > 0; });
  }
  ~OurView() {
    const int before = OnUi([this] {
      const int count = CefManager::GetInstance()->browser_count();
      if (window_->GetHWND() != nullptr) platform::DestroyWindow(window_->GetHWND());
      window_.reset();
      return count;
    });
    // The control's browser closes with it.
    WaitOnUi([before] { return CefManager::GetInstance()->browser_count() < before; });
  }
  bool ok() const { return ok_; }

  struct Counts {
    int buffered, painted, received;
  };
  Counts Frames() {
    return OnUi([this] {
      return Counts{control_->painted_frame_count(), control_->paints, control_->received};
    });
  }

  // A press in the middle of the view through the X server; the time the
  // window paints the flipped colour.
  bool Press(bool to_red, Clock::duration* latency) {
    Display* input = env->input();
    XTestFakeMotionEvent(input, -1, kWindowRect.left + (view_.left + view_.right) / 2,
                         kWindowRect.top + (view_.top + view_.bottom) / 2, CurrentTime);
    XFlush(input);
    OnUi([this, to_red] { control_->WatchFor(to_red); });
    const Clock::time_point sent = Clock::now();
    XTestFakeButtonEvent(input, 1, True, CurrentTime);
    XFlush(input);
    Clock::time_point seen;
    const bool ok = control_->shown.Wait(&seen);
    XTestFakeButtonEvent(input, 1, False, CurrentTime);
    XFlush(input);
    *latency = seen - sent;
    return ok;
  }

 private:
  std::unique_ptr<ui::Window> window_;
  WatchedControl* control_ = nullptr;
  ui::UiRect view_;
  bool ok_ = false;
};

double Rate(uint64_t frames, Clock::duration window) {
  return static_cast<double>(frames) / std::chrono::duration<double>(window).count();
}

double Median(const std::vector<double>& values) { return Percentile(values, 0.5); }

// The index of the median value (of an odd count).
size_t MedianRound(const std::vector<double>& values) {
  std::vector<size_t> order(values.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
  return order[order.size() / 2];
}

// Frames counted by |count| over the measurement window, after the page has
// run for a moment. Sleeps: measurement windows, not waits for an event.
template <typename Count>
std::pair<Count, Clock::duration> Measure(const std::function<Count()>& count, Count* before) {
  std::this_thread::sleep_for(kSettle);
  *before = count();
  const auto start = Clock::now();
  std::this_thread::sleep_for(kFrameRateWindow);
  return {count(), Clock::now() - start};
}

void BM_AnimatedFrameRate(benchmark::State& state) {
  if (!env->error().empty()) {
    state.SkipWithError(env->error().c_str());
    return;
  }
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const std::string page = "/animated.html";
  std::vector<double> ours, painted, received, transport, ceiling;
  for (auto _ : state) {
    for (int round = 0; round < kFrameRateRounds; ++round) {
      BareEngineClient& bare = env->bare();
      if (!bare.OpenPage(width, height, env->Url(page))) {
        state.SkipWithError("the bare client's page did not show");
        return;
      }
      uint64_t before = 0;
      const auto [after, window] =
          Measure<uint64_t>([&bare] { return bare.frames(); }, &before);
      ceiling.push_back(Rate(after - before, window));
      bare.ClosePage();
      {
        TransportView view(width, height, page);
        if (!view.ok()) {
          state.SkipWithError("the transport's page did not show");
          return;
        }
        int start = 0;
        const auto [end, span] = Measure<int>([&view] { return view.Frames(); }, &start);
        transport.push_back(Rate(static_cast<uint64_t>(end - start), span));
      }
      {
        OurView view(width, height, page);
        if (!view.ok()) {
          state.SkipWithError("our control's page did not show");
          return;
        }
        OurView::Counts start{};
        const auto [end, span] =
            Measure<OurView::Counts>([&view] { return view.Frames(); }, &start);
        ours.push_back(Rate(static_cast<uint64_t>(end.buffered - start.buffered), span));
        painted.push_back(Rate(static_cast<uint64_t>(end.painted - start.painted), span));
        received.push_back(Rate(static_cast<uint64_t>(end.received - start.received), span));
      }
    }
  }
  // Our counters all from the round of the median frame rate.
  const size_t middle = MedianRound(ours);
  state.counters["fps"] = ours[middle];
  state.counters["painted_fps"] = painted[middle];
  state.counters["received_fps"] = received[middle];
  state.counters["transport_fps"] = Median(transport);
  state.counters["ceiling_fps"] = Median(ceiling);
  state.counters["ratio"] = Median(ceiling) > 0 ? Median(ours) / Median(ceiling) : 0;
}
BENCHMARK(BM_AnimatedFrameRate)
    ->Args({490, 305})
    ->Args({1340, 750})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_PressToFrame(benchmark::State& state) {
  if (!env->error().empty()) {
    state.SkipWithError(env->error().c_str());
    return;
  }
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const std::string page = "/press.html";
  std::vector<double> ours, transport, ceiling;
  for (auto _ : state) {
    BareEngineClient& bare = env->bare();
    TransportView direct(width, height, page);
    OurView view(width, height, page);
    if (!bare.OpenPage(width, height, env->Url(page)) || !direct.ok() || !view.ok()) {
      state.SkipWithError("a page did not show");
      return;
    }
    // The pages are still between presses, which go to the three in turn.
    bool red = false;
    for (int i = 0; i < kPresses; ++i) {
      Clock::duration latency{};
      std::this_thread::sleep_for(kPressGap);
      if (!bare.Press(&latency)) {
        state.SkipWithError("the bare client's page never showed a press");
        return;
      }
      ceiling.push_back(Milliseconds(latency));
      std::this_thread::sleep_for(kPressGap);
      if (!direct.Press(&latency)) {
        state.SkipWithError("the transport's page never showed a press");
        return;
      }
      transport.push_back(Milliseconds(latency));
      std::this_thread::sleep_for(kPressGap);
      red = !red;
      if (!view.Press(red, &latency)) {
        state.SkipWithError("our view never showed a press");
        return;
      }
      ours.push_back(Milliseconds(latency));
    }
    bare.ClosePage();
  }
  state.counters["ours_median_ms"] = Median(ours);
  state.counters["ours_p90_ms"] = Percentile(ours, 0.9);
  state.counters["transport_median_ms"] = Median(transport);
  state.counters["transport_p90_ms"] = Percentile(transport, 0.9);
  state.counters["ceiling_median_ms"] = Median(ceiling);
  state.counters["ceiling_p90_ms"] = Percentile(ceiling, 0.9);
  state.counters["ratio"] = Median(ceiling) > 0 ? Median(ours) / Median(ceiling) : 0;
}
BENCHMARK(BM_PressToFrame)
    ->Args({490, 305})
    ->Args({1340, 750})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Environment environment;
  env = &environment;
  if (!environment.Start()) std::fprintf(stderr, "%s\n", environment.error().c_str());
  benchmark::RunSpecifiedBenchmarks();
  environment.Stop();
  env = nullptr;
  benchmark::Shutdown();
  return 0;
}

// Touch and pen of XInput 2.2 as the window code sees them: recorded device
// events (as the X server reports them for a window) go through the
// back-end's translator into WM_TOUCH and WM_POINTER* messages, which a
// window of the in-memory back-end handles with the translator as its touch
// and pointer source. A finger drag scrolls a list, a finger on an edit asks
// for the on-screen keyboard, a pen presses with its pressure, and what the
// window took is not delivered again as mouse input.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/keyboard/on_screen_keyboard.h"
#include "platform/message/message_api.h"
#include "platform/window/memory_backend.h"
#include "platform/window/window_api.h"
#include "platform/x11/xi2_input.h"
#include "tests/ui/control_tree_fixture.h"
#include "tests/widgets/fake_on_screen_keyboard.h"
#include "ui/controls/list_box.h"
#include "ui/controls/list_container_element.h"
#include "ui/controls/on_screen_keyboard_manager.h"
#include "ui/controls/rich_edit.h"
#include "ui/vlayout.h"

namespace ui::testing {
namespace {

using platform::x11::Xi2Input;

constexpr int kTouchScreen = 11;
constexpr int kPen = 12;
constexpr int kMouse = 13;
constexpr int kPenPressureAxis = 2;
// The window's top-left corner on the screen.
constexpr int kLeft = 100;
constexpr int kTop = 100;

// A control that records the touch and pointer events it gets.
class Recorder : public Control {
 public:
  void HandleEvent(EventArgs& event) override {
    if (event.Type >= kEventTouchDown && event.Type <= kEventPointUp) events.push_back(event);
    Control::HandleEvent(event);
  }
  std::vector<EventArgs> events;
};

// One device event as the server reports it; the valuators (axis, value)
// are packed as XI2 packs them.
struct RecordedEvent {
  int type;
  int device;
  int detail;
  int x;  // client
  int y;
  std::vector<std::pair<int, double>> axes;
  int flags = 0;
};

class TouchInputTest : public ControlTreeTest {
 protected:
  void SetUp() override {
    platform::InstallWindowBackend(&backend_);
    GlobalManager::Startup(u"/nonexistent/", nullptr, u"", u"en");
    GlobalManager::AddFont(u"edit", u"DejaVu Sans", 14, false, false, false, true);
    platform::InstallOnScreenKeyboard(&keyboard_);
    OnScreenKeyboardManager::GetInstance()->ResetAvailability();
    xi2_.SetDevice(kTouchScreen, Xi2Input::Device{Xi2Input::Device::Kind::kTouch});
    xi2_.SetDevice(kPen, Xi2Input::Device{Xi2Input::Device::Kind::kPen, kPenPressureAxis, 0, 2048});
    xi2_.SetDevice(kMouse, Xi2Input::Device{});
    backend_.UseTouchPointerSource(&xi2_);
    window_ = std::make_unique<Window>();
    const platform::HWND hwnd = window_->Create(nullptr, u"touch", 0, 0, true, UiRect{kLeft, kTop, kLeft + 300, kTop + 300});
    ASSERT_NE(hwnd, nullptr);
    window_->AttachWindowHandle(hwnd);
    root_ = new Box;
    window_->AttachRoot(root_);
    root_->SetPos(UiRect{0, 0, 300, 300});
  }
  void TearDown() override {
    Advance(OnScreenKeyboardManager::kCheckDelayMs);
    if (window_ && window_->GetHWND() != nullptr) platform::DestroyWindow(window_->GetHWND());
    Drain();
    window_.reset();
    backend_.UseTouchPointerSource(nullptr);
    platform::InstallOnScreenKeyboard(nullptr);
    OnScreenKeyboardManager::GetInstance()->ResetAvailability();
    GlobalManager::RemoveAllFonts();
    GlobalManager::Shutdown();
    platform::InstallWindowBackend(nullptr);
    ControlTreeTest::TearDown();
  }
  void Drain() {
    platform::MSG msg;
    while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) {
      platform::TranslateMessage(&msg);
      platform::DispatchMessage(&msg);
    }
  }

  // Translates the event and sends what it stands for to the window, as the
  // X11 back-end does; returns the messages and the mouse messages made of
  // touches the window left alone.
  std::vector<Xi2Input::Message> Deliver(const RecordedEvent& recorded,
                                         std::vector<Xi2Input::Message>* mouse = nullptr) {
    XIDeviceEvent event{};
    event.type = GenericEvent;
    event.evtype = recorded.type;
    event.deviceid = 2;
    event.sourceid = recorded.device;
    event.detail = recorded.detail;
    event.event = static_cast<::Window>(platform::GetNativeWindow(window_->GetHWND()));
    event.root_x = kLeft + recorded.x;
    event.root_y = kTop + recorded.y;
    event.event_x = recorded.x;
    event.event_y = recorded.y;
    event.flags = recorded.flags;
    event.time = ++time_;
    unsigned char mask[4] = {};
    std::vector<double> values;
    for (const auto& [axis, value] : recorded.axes) {
      XISetMask(mask, axis);
      values.push_back(value);
    }
    event.valuators.mask_len = sizeof(mask);
    event.valuators.mask = mask;
    event.valuators.values = values.data();
    const std::vector<Xi2Input::Message> messages = xi2_.Translate(event);
    for (const Xi2Input::Message& m : messages) {
      const platform::LRESULT result = platform::SendMessage(window_->GetHWND(), m.message, m.wparam, m.lparam);
      if (m.message == platform::WM_TOUCH) {
        if (auto made = xi2_.MouseForUnclaimedTouch(m); made && mouse != nullptr) mouse->push_back(*made);
      } else {
        xi2_.PointerAnswered(m, result);
      }
    }
    Drain();
    return messages;
  }

  platform::MemoryBackend backend_;
  FakeOnScreenKeyboard keyboard_;
  Xi2Input xi2_;
  std::unique_ptr<Window> window_;
  Box* root_ = nullptr;
  Time time_ = 1000;
};

TEST_F(TouchInputTest, PrimaryFingerBecomesTouchInputsAndReachesTheControl) {
  auto* target = new Recorder;
  root_->Add(target);
  target->SetPos(UiRect{0, 0, 300, 300});
  struct Step {
    RecordedEvent event;
    uint32_t flags;  // of the one touch input; 0: no message
    int type;        // the control's event; 0: none
  };
  const Step steps[] = {
      {{XI_TouchBegin, kTouchScreen, 40, 50, 60, {}}, platform::TOUCHEVENTF_DOWN, kEventTouchDown},
      // A second finger while the first touches is not the primary one.
      {{XI_TouchBegin, kTouchScreen, 41, 90, 90, {}}, 0, 0},
      {{XI_TouchUpdate, kTouchScreen, 41, 95, 95, {}}, 0, 0},
      {{XI_TouchUpdate, kTouchScreen, 40, 52, 70, {}}, platform::TOUCHEVENTF_MOVE, kEventTouchMove},
      {{XI_TouchEnd, kTouchScreen, 40, 52, 75, {}}, platform::TOUCHEVENTF_UP, kEventTouchUp},
      {{XI_TouchEnd, kTouchScreen, 41, 95, 95, {}}, 0, 0},
      // Pointer events the server made of a touch, and a mouse's own events,
      // are not the translator's.
      {{XI_ButtonPress, kTouchScreen, 1, 50, 60, {}, XIPointerEmulated}, 0, 0},
      {{XI_ButtonPress, kMouse, 1, 50, 60, {}}, 0, 0},
  };
  for (const Step& step : steps) {
    target->events.clear();
    std::vector<Xi2Input::Message> mouse;
    const auto messages = Deliver(step.event, &mouse);
    SCOPED_TRACE(step.event.detail);
    if (step.flags == 0) {
      EXPECT_TRUE(messages.empty());
      EXPECT_TRUE(target->events.empty());
      continue;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, platform::WM_TOUCH);
    ASSERT_EQ(target->events.size(), 1u);
    EXPECT_EQ(target->events[0].Type, step.type);
    EXPECT_EQ(target->events[0].ptMouse, (UiPoint{step.event.x, step.event.y}));
    EXPECT_TRUE(mouse.empty()) << "a touch the window took is not a mouse press as well";
  }
  EXPECT_EQ(xi2_.OpenTouchHandles(), 0u);
  EXPECT_EQ(window_->GetFocus(), target);
}

TEST_F(TouchInputTest, FingerDragScrollsAList) {
  auto* list = new ListBox(new VLayout);
  root_->Add(list);
  list->SetAttribute(u"vscrollbar", u"true");
  for (int i = 0; i < 10; ++i) {
    auto* item = new ListContainerElement;
    item->SetFixedHeight(50);
    list->Add(item);
  }
  list->SetPos(UiRect{0, 0, 300, 200});
  ASSERT_EQ(list->GetScrollRange().cy, 300);
  Deliver({XI_TouchBegin, kTouchScreen, 7, 100, 150, {}});
  Deliver({XI_TouchUpdate, kTouchScreen, 7, 100, 130, {}});
  Deliver({XI_TouchUpdate, kTouchScreen, 7, 100, 110, {}});
  EXPECT_EQ(list->GetScrollPos().cy, 40) << "the finger moved up by 40 pixels";
  Deliver({XI_TouchUpdate, kTouchScreen, 7, 100, 125, {}});
  Deliver({XI_TouchEnd, kTouchScreen, 7, 100, 125, {}});
  EXPECT_EQ(list->GetScrollPos().cy, 25);
}

TEST_F(TouchInputTest, FingerOnAnEditAsksForTheKeyboard) {
  auto* edit = new RichEdit;
  edit->SetAttribute(u"font", u"edit");
  root_->Add(edit);
  edit->SetPos(UiRect{10, 10, 210, 40});
  Deliver({XI_TouchBegin, kTouchScreen, 3, 20, 20, {}});
  Deliver({XI_TouchEnd, kTouchScreen, 3, 20, 20, {}});
  EXPECT_EQ(window_->GetFocus(), edit);
  Advance(OnScreenKeyboardManager::kCheckDelayMs);
  EXPECT_TRUE(keyboard_.shown);
  window_->SetFocus(nullptr);
  Advance(OnScreenKeyboardManager::kCheckDelayMs);
  EXPECT_FALSE(keyboard_.shown);
}

TEST_F(TouchInputTest, PenPressesWithItsPressureAndItsPointerEventIsNotAMouse) {
  auto* target = new Recorder;
  root_->Add(target);
  target->SetPos(UiRect{0, 0, 300, 300});
  const auto down = Deliver({XI_ButtonPress, kPen, 1, 30, 40, {{0, 130}, {1, 140}, {kPenPressureAxis, 1024}}});
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].message, platform::WM_POINTERDOWN);
  EXPECT_NE(platform::HiWord(down[0].wparam) & platform::POINTER_MESSAGE_FLAG_PRIMARY, 0u);
  ASSERT_EQ(target->events.size(), 1u);
  EXPECT_EQ(target->events[0].Type, kEventPointDown);
  EXPECT_EQ(target->events[0].ptMouse, (UiPoint{30, 40}));
  EXPECT_FLOAT_EQ(target->events[0].pressure, 0.5f);
  // The control took the pen: the core pointer event of the same time is a
  // duplicate, one of another time is not.
  EXPECT_TRUE(xi2_.IsCoreDuplicate(time_));
  EXPECT_FALSE(xi2_.IsCoreDuplicate(time_ + 1));
  // A barrel button is not the tip.
  EXPECT_TRUE(Deliver({XI_ButtonPress, kPen, 2, 30, 40, {}}).empty());
  Deliver({XI_Motion, kPen, 0, 35, 45, {{kPenPressureAxis, 2048}}});
  ASSERT_EQ(target->events.size(), 2u);
  EXPECT_EQ(target->events[1].Type, kEventPointMove);
  EXPECT_FLOAT_EQ(target->events[1].pressure, 1.0f);
  Deliver({XI_ButtonRelease, kPen, 1, 35, 45, {}});
  ASSERT_EQ(target->events.size(), 3u);
  EXPECT_EQ(target->events[2].Type, kEventPointUp);
  // Hovering without a capture: the window leaves the pen to the system,
  // whose pointer events then move the mouse.
  Deliver({XI_Motion, kPen, 0, 60, 60, {}});
  EXPECT_FALSE(xi2_.IsCoreDuplicate(time_));
}

TEST_F(TouchInputTest, TouchIgnoredDuringAMousePressBecomesMouseInput) {
  auto* target = new Recorder;
  root_->Add(target);
  target->SetPos(UiRect{0, 0, 300, 300});
  backend_.InjectButton(platform::GetNativeWindow(window_->GetHWND()), 1, true, platform::Point{10, 10});
  Drain();
  ASSERT_EQ(window_->GetPushedControl(), target);
  std::vector<Xi2Input::Message> mouse;
  Deliver({XI_TouchBegin, kTouchScreen, 9, 70, 80, {}}, &mouse);
  EXPECT_TRUE(target->events.empty()) << "the mouse press holds the capture";
  ASSERT_EQ(mouse.size(), 1u) << "the touch the window left alone is promoted to the mouse";
  EXPECT_EQ(mouse[0].message, platform::WM_LBUTTONDOWN);
  EXPECT_EQ(platform::GetXLParam(mouse[0].lparam), 70);
  EXPECT_EQ(platform::GetYLParam(mouse[0].lparam), 80);
  EXPECT_EQ(xi2_.OpenTouchHandles(), 0u);
}

}  // namespace
}  // namespace ui::testing

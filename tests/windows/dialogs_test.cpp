// The message box and the options box on the in-memory back-end, built from
// the launcher's own skin package and opened through the window-backed
// dialog host: each box answers once whatever arrives after it started to
// close (Esc, then the window's close during the fade), the options box
// answers the selection on close and nothing on Esc, the owner is disabled
// while a box is open, the store counts its open message boxes, and the
// message box holds every text it shows, in every language, above its
// buttons inside its frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock/fake_clock.h"
#include "platform/text/utf_conversion.h"
#include "platform/window/memory_backend.h"
#include "platform/window/window_api.h"
#include "platform/window/window_messages.h"
#include "project/Launcher/core/launcher_languages.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/windows/dialogs/msg_box.h"
#include "project/Launcher/windows/dialogs/options_box.h"
#include "project/Launcher/windows/dialogs/window_dialog_host.h"
#include "tests/windows/ui_thread_fixture.h"
#include "ui/control.h"
#include "ui/controls/label.h"
#include "ui/controls/option.h"
#include "ui/dpi_manager.h"
#include "ui/global_manager.h"
#include "ui/language_table.h"
#include "ui/registered_window_list.h"
#include "ui/skin_archive.h"
#include "ui/state_image_map.h"
#include "ui/timer_manager.h"
#include "ui/window.h"

namespace windows_test {
namespace {

using Answers = std::vector<int32_t>;

// Every window call runs on the UI thread through OnUi; backend_ stands in for the window system
// and clock_ is the fake clock that FinishFades advances to run out each box's fade.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_ = std::make_unique<UiThread>();
    owner_ = OnUi([this] {
      // The backend gets its one monitor and is installed before the skin starts, and the owner
      // window is created last, on that backend.
      backend_.SetMonitors({platform::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
      platform::InstallWindowBackend(&backend_);
      StartLauncherSkin();
      return CreateOwnerWindow(platform::Rect{100, 100, 1440, 850});
    });
    ASSERT_NE(owner_, nullptr);
  }
  // Tear-down runs SetUp backwards on the UI thread: owner, queued messages, skin, backend; the UI
  // thread itself goes last, after the work it ran.
  void TearDown() override {
    OnUi([this] {
      // The owner takes the boxes it owns with it.
      if (owner_ != nullptr && platform::IsWindow(owner_)) platform::DestroyWindow(owner_);
      DrainMessages();
      StopLauncherSkin();
      platform::InstallWindowBackend(nullptr);
    });
    ui_.reset();
  }

  // Opens a box through the host; its answers are collected in |answers_|.
  bool OpenMessageBox(const MessageBoxContent& content) {
    // Messages are drained before returning, so the box already exists when the test looks for it;
    // the result only says whether the host opened one.
    return OnUi([this, content] {
      const bool opened = host_.OpenMessageBox(reinterpret_cast<WindowHandle>(owner_), content,
                                               [this](int32_t answer) { answers_.push_back(answer); });
      DrainMessages();
      return opened;
    });
  }
  bool OpenOptionsBox(const OptionsBoxContent& content) {
    return OnUi([this, content] {
      const bool opened = host_.OpenOptionsBox(reinterpret_cast<WindowHandle>(owner_), content,
                                               [this](int32_t answer) { answers_.push_back(answer); });
      DrainMessages();
      return opened;
    });
  }

  // The framework windows of a class, oldest first (UI thread).
  static std::vector<ui::Window*> WindowsOfClass(const std::u16string& class_name) {
    // Class names come from the native window of each entry, so the message box and the options
    // box are told apart by their registered classes.
    std::vector<ui::Window*> found;
    for (const auto& entry : ui::RegisteredWindowList::GetInstance().entries()) {
      if (platform::GetClassName(entry.hwnd) == class_name) found.push_back(entry.window);
    }
    return found;
  }
  static ui::Window* OnlyWindowOfClass(const std::u16string& class_name) {
    const auto found = WindowsOfClass(class_name);
    // Null for none and for several alike, so one ASSERT_NE catches both a missing box and a box
    // left over from an earlier case.
    return found.size() == 1 ? found[0] : nullptr;
  }

  // The update notice with "confirm" as the second button and |first| (a
  // key, or empty for none) as the first, the two looks swapped.
  static MessageBoxContent SwappedNotice(const std::u16string& first) {
    // An empty key leaves the first button out: the test below finds the no button hidden.
    MessageBoxContent content;
    content.title = {u"STRING_UPDATE_NOTICE", true};
    content.firstButton = {first, true};
    content.secondButton = {u"STRING_CONFIRM", true};
    content.swapButtons = true;
    return content;
  }
  // Injected input reaches the window in the next dispatch (UI thread).
  void Click(ui::Window* window, const std::u16string& control_name) {
    // The pointer moves to the control's centre before press and release, all handled in one
    // drain; for a control spanning 40..120 across, the centre is 80.
    ui::Control* control = window->FindControlByName(control_name);
    ASSERT_NE(control, nullptr) << "no control " << std::string(control_name.begin(), control_name.end());
    const ui::UiRect rect = control->GetPos(true);
    const platform::Point centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    const platform::NativeWindow native = platform::GetNativeWindow(window->GetHWND());
    backend_.InjectMouseMove(native, centre);
    backend_.InjectButton(native, 1, true, centre);
    backend_.InjectButton(native, 1, false, centre);
    DrainMessages();
  }
  void PressEscape(ui::Window* window) {
    const platform::NativeWindow native = platform::GetNativeWindow(window->GetHWND());
    backend_.InjectKey(native, platform::VK_ESCAPE, true);
    backend_.InjectKey(native, platform::VK_ESCAPE, false);
    DrainMessages();
  }
  void RequestClose(ui::Window* window) {
    // The close request comes from the backend, as from the window system, not from a button of
    // the box.
    backend_.InjectCloseRequest(platform::GetNativeWindow(window->GetHWND()));
    DrainMessages();
  }
  // Lets the fade run out and the delayed close arrive, then the answers
  // posted to the UI thread run.
  void FinishFades() {
    // Each round advances the fake clock, then polls the timers and drains on the UI thread; four
    // rounds leave room for timers that come due in turn.
    for (int i = 0; i < 4; ++i) {
      clock_.Advance(100 * 1000);
      OnUi([] {
        ui::TimerManager::GetInstance()->Poll();
        DrainMessages();
      });
    }
    OnUi([] {});
  }
  Answers TakeAnswers() {
    // Copied and cleared on the UI thread, where the answers are pushed, so the next case starts
    // empty.
    return OnUi([this] {
      Answers taken = answers_;
      answers_.clear();
      return taken;
    });
  }

  // The bool beside each text marks a language key: the detail is literal text, which the first
  // test reads back unchanged, while the content's key is what GetTextId returns.
  static MessageBoxContent RetryQuestion() {
    MessageBoxContent content;
    content.title = {u"STRING_ERROR_NOTICE", true};
    content.content = {u"STRING_ERROR_UPDATE", true};
    content.detail = {u"-3 Request Failed", false};
    content.firstButton = {u"STRING_CANCEL", true};
    content.secondButton = {u"STRING_ERROR_RETRY", true};
    return content;
  }
  // Two options in one named group; the index of the selected one is what the box answers.
  static OptionsBoxContent ShutdownQuestion() {
    OptionsBoxContent content;
    content.contentKey = "STRING_SHUT_OPTION_NOTICE";
    content.groupName = u"shutdown_options";
    content.optionKeys = {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"};
    content.buttonKey = "STRING_CONFIRM";
    return content;
  }

  // Declared first, the fake clock is built before and destroyed after every other member.
  platform::ScopedFakeClock clock_;
  platform::MemoryBackend backend_;
  std::unique_ptr<UiThread> ui_;
  WindowDialogHost host_;
  // Set to null by tests that destroy the owner themselves, so TearDown skips it.
  platform::HWND owner_ = nullptr;
  Answers answers_;  // UI thread
};

TEST_F(DialogsTest, MessageBoxShowsItsTextsDisablesTheOwnerAndAnswersItsButton) {
  ASSERT_TRUE(OpenMessageBox(RetryQuestion()));
  OnUi([this] {
    ui::Window* box = OnlyWindowOfClass(u"MsgBox");
    ASSERT_NE(box, nullptr);
    // The box is owned by the owner window, which stays disabled while the box is open.
    EXPECT_EQ(platform::GetWindow(box->GetHWND(), platform::GW_OWNER), owner_);
    EXPECT_FALSE(platform::IsWindowEnabled(owner_));
    EXPECT_TRUE(platform::IsWindowVisible(box->GetHWND()));
    auto* content = dynamic_cast<ui::Label*>(box->FindControlByName(u"content"));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->GetTextId(), u"STRING_ERROR_UPDATE");
    EXPECT_EQ(dynamic_cast<ui::Label*>(box->FindControlByName(u"detail"))->GetText(), u"-3 Request Failed");
    // The yes button shows the second button's key, the retry text here.
    auto* yes = dynamic_cast<ui::Label*>(box->FindControlByName(u"btn_yes"));
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(yes->GetTextId(), u"STRING_ERROR_RETRY");
    EXPECT_FALSE(yes->GetText().empty()) << "the language table's text of the key";
    EXPECT_EQ(box->GetFocus(), yes);
    Click(box, u"btn_yes");
    // Answered after the click has finished, in a task of its own.
    EXPECT_TRUE(answers_.empty());
    // The owner is enabled again as soon as the click starts the close, before the fade has run
    // out.
    EXPECT_TRUE(platform::IsWindowEnabled(owner_));
  });
  FinishFades();
  // The yes button answers 1.
  EXPECT_EQ(TakeAnswers(), Answers{1});
  OnUi([] { EXPECT_EQ(OnlyWindowOfClass(u"MsgBox"), nullptr) << "the box is gone after its fade"; });
}

// Whatever arrives once a box has started to close, it answers once: the
// first way of closing decides.
TEST_F(DialogsTest, MessageBoxAnswersOnceWhateverFollowsDuringTheFade) {
  struct Case {
    const char* name;
    std::vector<const char*> steps;  // "esc", "close", "yes", "no"
    int32_t answer;
  };
  // Esc, the window's close and the no button answer 0, the yes button 1; whatever comes second
  // reaches a box already closing and adds no answer.
  const std::vector<Case> cases = {
      {"Esc then the window's close", {"esc", "close"}, 0},
      {"the window's close then Esc", {"close", "esc"}, 0},
      {"Esc then the yes button", {"esc", "yes"}, 0},
      {"the yes button then the window's close", {"yes", "close"}, 1},
      {"the yes button twice", {"yes", "yes"}, 1},
      {"the no button then Esc", {"no", "esc"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(OpenMessageBox(RetryQuestion()));
    OnUi([&] {
      ui::Window* box = OnlyWindowOfClass(u"MsgBox");
      ASSERT_NE(box, nullptr);
      // Each step is copied into a std::string so that == compares text and not pointers.
      for (const std::string step : c.steps) {
        if (step == "esc") PressEscape(box);
        if (step == "close") RequestClose(box);
        if (step == "yes") Click(box, u"btn_yes");
        if (step == "no") Click(box, u"btn_no");
      }
    });
    FinishFades();
    EXPECT_EQ(TakeAnswers(), Answers{c.answer});
    // No box is left once the fades are over, whichever steps ran.
    OnUi([] { EXPECT_TRUE(WindowsOfClass(u"MsgBox").empty()); });
  }
}

TEST_F(DialogsTest, OneVisibleButtonTakesTheFocusAndSwappedLooksKeepTheAnswers) {
  // No first key: only the yes button shows, and it takes the focus.
  ASSERT_TRUE(OpenMessageBox(SwappedNotice(u"")));
  OnUi([this] {
    ui::Window* box = OnlyWindowOfClass(u"MsgBox");
    ASSERT_NE(box, nullptr);
    ui::Control* yes = box->FindControlByName(u"btn_yes");
    ui::Control* no = box->FindControlByName(u"btn_no");
    EXPECT_TRUE(yes->IsVisible());
    EXPECT_FALSE(no->IsVisible());
    EXPECT_EQ(box->GetFocus(), yes);
    // The yes button wears the gray look, the no button the blue one.
    EXPECT_NE(yes->GetStateImageMap().GetImagePath(ui::kStateImageBk, ui::kControlStateNormal).find(u"gray"),
              std::u16string::npos);
    EXPECT_NE(yes->GetStateImageMap().GetImagePath(ui::kStateImageBk, ui::kControlStateHot).find(u"gray"),
              std::u16string::npos);
    EXPECT_NE(no->GetStateImageMap().GetImagePath(ui::kStateImageBk, ui::kControlStatePushed).find(u"blue"),
              std::u16string::npos);
    // Swapped looks change only the images: the yes button still answers 1.
    Click(box, u"btn_yes");
  });
  FinishFades();
  EXPECT_EQ(TakeAnswers(), Answers{1});
}

TEST_F(DialogsTest, ANewScaleBuildsTheBoxesAgainWithTheirTextsChoicesAndLooks) {
  const auto rescale = [](ui::Window* box) {
    ui::DpiManager::GetInstance()->SetAdaptDPI(true);
    // 192 against the 96 that restore returns to: the box is expected at twice its width and
    // height below.
    platform::SendMessage(box->GetHWND(), platform::WM_DPICHANGED, platform::MakeWParam(192, 192), 0);
    // The new layout takes its places as it is painted.
    platform::UpdateWindow(box->GetHWND());
  };
  // Scale back to 96 and rescale the fonts, inside the same UI task, so later boxes and tests lay
  // out at the first scale.
  const auto restore = [] {
    ui::DpiManager::GetInstance()->SetScaleFromDpi(96);
    ui::DpiManager::GetInstance()->SetAdaptDPI(false);
    ui::GlobalManager::RescaleFonts();
  };
  ASSERT_TRUE(OpenMessageBox(SwappedNotice(u"STRING_CANCEL")));
  OnUi([&] {
    ui::Window* message = OnlyWindowOfClass(u"MsgBox");
    ASSERT_NE(message, nullptr);
    const std::u16string title = dynamic_cast<ui::Label*>(message->FindControlByName(u"title"))->GetText();
    platform::Rect before;
    platform::GetWindowRect(message->GetHWND(), &before);
    rescale(message);
    platform::Rect after;
    platform::GetWindowRect(message->GetHWND(), &after);
    EXPECT_EQ(after.Width(), 2 * before.Width());
    EXPECT_EQ(after.Height(), 2 * before.Height());
    // Built again at the new scale, the box keeps its title text and its swapped looks.
    EXPECT_EQ(dynamic_cast<ui::Label*>(message->FindControlByName(u"title"))->GetText(), title);
    ui::Control* yes = message->FindControlByName(u"btn_yes");
    EXPECT_NE(yes->GetStateImageMap().GetImagePath(ui::kStateImageBk, ui::kControlStateNormal).find(u"gray"),
              std::u16string::npos)
        << "the swapped looks stay swapped";
    Click(message, u"btn_yes");
    restore();
  });
  FinishFades();
  EXPECT_EQ(TakeAnswers(), Answers{1});

  ASSERT_TRUE(OpenOptionsBox(ShutdownQuestion()));
  OnUi([&] {
    auto* options = dynamic_cast<OptionsBox*>(OnlyWindowOfClass(u"OptionsBox"));
    ASSERT_NE(options, nullptr);
    rescale(options);
    // Rebuilt, the options box still has both options with the first one selected, which
    // confirming answers as 0.
    auto* list = dynamic_cast<ui::Box*>(options->FindControlByName(u"option_vlist"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_TRUE(dynamic_cast<ui::Option*>(list->GetItemAt(0))->IsSelected());
    Click(options, u"btn_ok");
    restore();
  });
  FinishFades();
  EXPECT_EQ(TakeAnswers(), Answers{0});
}

// The box tests that walk every text of a language: a case a language, so
// that the languages run side by side.
class DialogsLanguageTest : public DialogsTest, public testing::WithParamInterface<const char*> {};

// Every text a box shows, in every language, with the detail an error box
// gives (its code and what failed, here a path that breaks over lines):
// the buttons stay inside the frame's picture, under the texts, and the
// frame inside the window. A frame whose texts fit keeps the height of its
// layout.
TEST_P(DialogsLanguageTest, EveryBoxTextKeepsTheButtonsInsideTheFrame) {
  // The texts the launcher shows as a box's content; the placeholders filled
  // as the launcher fills them.
  const char* const keys[] = {
      "STRING_ERROR_UPDATE", "STRING_ERROR_NO_CONNECTION", "STRING_ERROR_SERVER_FAILED",
      "STRING_ERROR_FILE_MISSING", "STRING_ERROR_NOT_A_FILE", "STRING_ERROR_SERVER_STOPPED",
      "STRING_ERROR_FILE_DAMAGED", "STRING_ERROR_BAD_VERSION_LIST", "STRING_ERROR_FOLDER_NOT_WRITABLE",
      "STRING_ERROR_EXCEED_MAX_GAME_INSTANCE", "STRING_ERROR_CLOSE_GAME_FIRST", "STRING_ERROR_NO_FOLDER_PICKER",
      "STRING_ERROR_CHECK_GAME_FAILED", "STRING_ERROR_INVALID_GAME_PATH", "STRING_ERROR_INVALID_DISKSPACE",
      "STRING_ERROR_NEED_DISKSPACE", "STRING_ERROR_NEED_DISKSPACE_R", "STRING_ERROR_DLC_CLOSE",
      "STRING_ERROR_DLC_OCCUPIED", "STRING_ERROR_DLC_FIRST", "STRING_ERROR_DLC_LAST", "STRING_ERROR_DLC_OUTDATED",
      "STRING_UPDATE_LAUNCHER", "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD"};
  // The newline splits the detail in two and the path is long, so the texts take more than one
  // line.
  const std::u16string detail = u"-3\nWrite Failed:/home/player/Games/Valdrenth Game/tmp_version_map.txt";
  int layoutHeight = 0;
  const char* code = GetParam();
  // The language table is loaded from the skin's own file for this language code; the boxes below
  // take their texts from it.
  OnUi([code] {
    std::string bytes;
    ASSERT_TRUE(ui::SkinArchive::ReadEntry(u"resources\\lang\\" + platform::UTF8ToUTF16(code) + u".ini", &bytes));
    ui::LanguageTable::GetInstance().LoadFromMemory(bytes);
  });
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    MessageBoxContent content;
    content.title = {u"STRING_ERROR_NOTICE", true};
    std::u16string text = OnUi([key] { return ui::LanguageTable::GetInstance().GetText(platform::UTF8ToUTF16(key)); });
    ASSERT_FALSE(text.empty());
    // Every occurrence is replaced; the search restarts from the start, so a replacement must not
    // contain its own placeholder.
    for (const auto& [from, to] : {std::pair<std::u16string, std::u16string>{u"%ls", u"3.52G"},
                                   {u"{p1}", u"/home/player/Games/Valdrenth Game/"},
                                   {u"{p2}", u"3.52G"}}) {
      for (size_t at; (at = text.find(from)) != std::u16string::npos;) text.replace(at, from.size(), to);
    }
    // Placeholders filled, the content goes in as literal text, not as a key.
    content.content = {text, false};
    content.detail = {detail, false};
    content.firstButton = {u"STRING_CANCEL", true};
    content.secondButton = {u"STRING_ERROR_RETRY", true};
    ASSERT_TRUE(OpenMessageBox(content));
    OnUi([&] {
      ui::Window* box = OnlyWindowOfClass(u"MsgBox");
      ASSERT_NE(box, nullptr);
      // Painting first gives the controls their places before they are read.
      platform::UpdateWindow(box->GetHWND());
      ui::Control* texts = box->FindControlByName(u"content");
      auto* frame = dynamic_cast<ui::Box*>(texts->GetParent());
      ASSERT_NE(frame, nullptr);
      // inner is the frame's room without its padding, outer the frame itself, window the root's
      // area, under the detail line the buttons must stay below.
      const ui::UiRect inner = frame->GetPosWithoutPadding();
      const ui::UiRect outer = frame->GetPos(true);
      const ui::UiRect window = box->GetRoot()->GetPos(true);
      const ui::UiRect under = box->FindControlByName(u"detail")->GetPos(true);
      for (const char16_t* name : {u"btn_yes", u"btn_no"}) {
        const ui::UiRect button = box->FindControlByName(name)->GetPos(true);
        // Each button has to start no higher than the detail's bottom and stay inside the frame's
        // room on left, right and bottom.
        EXPECT_TRUE(button.top >= under.bottom && button.bottom <= inner.bottom && button.left >= inner.left &&
                    button.right <= inner.right)
            << platform::UTF16ToUTF8(name) << " at " << button.top << ".." << button.bottom << ", texts end at "
            << under.bottom << ", the frame's room ends at " << inner.bottom;
      }
      EXPECT_TRUE(outer.top >= window.top && outer.bottom <= window.bottom) << "the frame is cut by the window";
      // Only the English box with the first key is measured, for the check after the loop.
      if (std::string(code) == "en" && std::string(key) == "STRING_ERROR_UPDATE") layoutHeight = outer.Height();
      // Closed by the window's request; TakeAnswers below discards its answer so each key starts
      // empty.
      RequestClose(box);
    });
    FinishFades();
    TakeAnswers();
  }
  if (std::string(code) == "en") {
    // 320 is the frame's height from its layout, which a short English text must not change.
    EXPECT_EQ(layoutHeight, 320) << "a short text leaves the frame as its layout makes it";
  }
}

// An error box of the update flow, in every language: the sentence of what
// happened, under it the longest detail line the flow gives (the error code
// in the table's words and where, cut to its bound), and the buttons with
// room between them and the texts.
TEST_P(DialogsLanguageTest, AnErrorBoxLeavesRoomBetweenItsTextsAndButtons) {
  const char* const keys[] = {"STRING_ERROR_UPDATE", "STRING_ERROR_NO_CONNECTION", "STRING_ERROR_SERVER_FAILED",
                              "STRING_ERROR_FILE_MISSING", "STRING_ERROR_NOT_A_FILE", "STRING_ERROR_SERVER_STOPPED",
                              "STRING_ERROR_FILE_DAMAGED", "STRING_ERROR_BAD_VERSION_LIST",
                              "STRING_ERROR_FOLDER_NOT_WRITABLE", "STRING_ERROR_SIZE_MISMATCH",
                              "STRING_ERROR_BAD_SERVER_ANSWER", "STRING_ERROR_SERVER_NO_ANSWER"};
  constexpr int kRoom = 12;  // pixels at least between the detail line and the buttons
  const char* code = GetParam();
  OnUi([code] {
    std::string bytes;
    ASSERT_TRUE(ui::SkinArchive::ReadEntry(u"resources\\lang\\" + platform::UTF8ToUTF16(code) + u".ini", &bytes));
    ui::LanguageTable::GetInstance().LoadFromMemory(bytes);
  });
  // The flow's longest line: the code, then a file and its server, cut at
  // 80 characters.
  std::u16string detail = OnUi([] { return ui::LanguageTable::GetInstance().GetText(u"STRING_ERROR_CODE"); });
  // The code line must hold {p1}; it becomes -10, the path follows after a middle dot, and the
  // whole is cut to 80 characters plus three dots, 83 in all.
  ASSERT_NE(detail.find(u"{p1}"), std::u16string::npos);
  detail.replace(detail.find(u"{p1}"), 4, u"-10");
  detail += u" \u00B7 Data/StreamingAssets/aa/StandaloneLinux64/defaultlocalgroup_assets_all.bundle";
  detail = detail.substr(0, 80) + u"...";
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    MessageBoxContent content;
    content.title = {u"STRING_ERROR_NOTICE", true};
    // Here the content goes in as a key, looked up by the box itself.
    content.content = {platform::UTF8ToUTF16(key), true};
    content.detail = {detail, false};
    content.firstButton = {u"STRING_CANCEL", true};
    content.secondButton = {u"STRING_ERROR_RETRY", true};
    ASSERT_TRUE(OpenMessageBox(content));
    OnUi([&] {
      ui::Window* box = OnlyWindowOfClass(u"MsgBox");
      ASSERT_NE(box, nullptr);
      platform::UpdateWindow(box->GetHWND());
      auto* frame = dynamic_cast<ui::Box*>(box->FindControlByName(u"content")->GetParent());
      ASSERT_NE(frame, nullptr);
      const ui::UiRect inner = frame->GetPosWithoutPadding();
      const ui::UiRect under = box->FindControlByName(u"detail")->GetPos(true);
      for (const char16_t* name : {u"btn_yes", u"btn_no"}) {
        const ui::UiRect button = box->FindControlByName(name)->GetPos(true);
        EXPECT_GE(button.top - under.bottom, kRoom)
            << platform::UTF16ToUTF8(name) << " at " << button.top << ", the detail ends at " << under.bottom;
        EXPECT_LE(button.bottom, inner.bottom);
      }
      RequestClose(box);
    });
    FinishFades();
    TakeAnswers();
  }
}

// One instance per language code, each named after its code.
INSTANTIATE_TEST_SUITE_P(EveryLanguage, DialogsLanguageTest, testing::ValuesIn(kLanguageCodes),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(DialogsTest, OptionsBoxAnswersTheSelectionOnCloseAndNothingOnEsc) {
  struct Case {
    const char* name;
    std::vector<const char*> steps;  // "exit" (choose the second option), "ok", "close", "esc"
    Answers answers;
  };
  // Confirming or the window's close answers the selected index, 0 unless the second option was
  // clicked; Esc answers nothing, and the first way of closing decides.
  const std::vector<Case> cases = {
      {"confirm at once: the first option (tray)", {"ok"}, {0}},
      {"choose exit, then the window's close", {"exit", "close"}, {1}},
      {"choose exit, then confirm", {"exit", "ok"}, {1}},
      {"Esc", {"esc"}, {}},
      {"Esc, then the window's close during the fade", {"exit", "esc", "close"}, {}},
      {"confirm, then Esc during the fade", {"ok", "esc"}, {0}},
      {"the window's close, then confirm during the fade", {"close", "ok"}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(OpenOptionsBox(ShutdownQuestion()));
    OnUi([&] {
      auto* box = dynamic_cast<OptionsBox*>(OnlyWindowOfClass(u"OptionsBox"));
      ASSERT_NE(box, nullptr);
      EXPECT_FALSE(platform::IsWindowEnabled(owner_));
      for (const std::string step : c.steps) {
        if (step == "exit") {
          auto* list = dynamic_cast<ui::Box*>(box->FindControlByName(u"option_vlist"));
          ASSERT_NE(list, nullptr);
          ASSERT_EQ(list->GetCount(), 2);
          const ui::UiRect rect = list->GetItemAt(1)->GetPos(true);
          // The click lands 8 pixels inside the option's left edge, halfway down.
          const platform::Point centre{rect.left + 8, (rect.top + rect.bottom) / 2};
          const platform::NativeWindow native = platform::GetNativeWindow(box->GetHWND());
          backend_.InjectButton(native, 1, true, centre);
          backend_.InjectButton(native, 1, false, centre);
          DrainMessages();
          EXPECT_EQ(box->selected(), 1);
        }
        if (step == "ok") Click(box, u"btn_ok");
        if (step == "close") RequestClose(box);
        if (step == "esc") PressEscape(box);
      }
      // The owner is enabled again after every case's steps, Esc included.
      EXPECT_TRUE(platform::IsWindowEnabled(owner_));
    });
    FinishFades();
    EXPECT_EQ(TakeAnswers(), c.answers);
    OnUi([] { EXPECT_TRUE(WindowsOfClass(u"OptionsBox").empty()); });
  }
}

TEST_F(DialogsTest, OptionsWithTheSameTextStayApart) {
  OptionsBoxContent content = ShutdownQuestion();
  // Three options with the same key are still three options, told apart by position, not by text.
  content.optionKeys = {"STRING_CONFIRM", "STRING_CONFIRM", "STRING_CONFIRM"};
  ASSERT_TRUE(OpenOptionsBox(content));
  OnUi([this] {
    auto* box = dynamic_cast<OptionsBox*>(OnlyWindowOfClass(u"OptionsBox"));
    ASSERT_NE(box, nullptr);
    auto* list = dynamic_cast<ui::Box*>(box->FindControlByName(u"option_vlist"));
    ASSERT_EQ(list->GetCount(), 3);
    auto* first = dynamic_cast<ui::Option*>(list->GetItemAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsSelected());
    EXPECT_EQ(first->GetGroup(), u"shutdown_options");
    // Activating the third clears the first, as the options share one group; confirming then
    // answers its index, 2.
    list->GetItemAt(2)->Activate();
    EXPECT_FALSE(first->IsSelected());
    Click(box, u"btn_ok");
  });
  FinishFades();
  EXPECT_EQ(TakeAnswers(), Answers{2});
}

TEST_F(DialogsTest, NoBoxOpensWithoutALiveOwnerAndNoneAnswers) {
  const bool opened = OnUi([this] {
    // A handle offset from the owner's names no window; with 0, that makes three calls that must
    // all fail.
    const auto gone = reinterpret_cast<WindowHandle>(owner_) + 0x1000;
    const auto record = [this](int32_t answer) { answers_.push_back(answer); };
    // || stops at the first box that opens, so a false result means all three calls ran and none
    // opened.
    return host_.OpenMessageBox(0, RetryQuestion(), record) ||
           host_.OpenMessageBox(gone, RetryQuestion(), record) ||
           host_.OpenOptionsBox(0, ShutdownQuestion(), record);
  });
  EXPECT_FALSE(opened);
  FinishFades();
  EXPECT_TRUE(TakeAnswers().empty());
  // No framework window is left registered by the failed calls either.
  OnUi([] { EXPECT_TRUE(ui::RegisteredWindowList::GetInstance().entries().empty()); });
}

TEST_F(DialogsTest, AMessageBoxWhoseOwnerGoesAnswersNoOnce) {
  ASSERT_TRUE(OpenMessageBox(RetryQuestion()));
  OnUi([this] {
    // The box goes with its owner, and its answer, 0, arrives once after FinishFades.
    platform::DestroyWindow(owner_);
    owner_ = nullptr;
    DrainMessages();
    EXPECT_TRUE(WindowsOfClass(u"MsgBox").empty());
  });
  FinishFades();
  EXPECT_EQ(TakeAnswers(), Answers{0});
}

// The store with this host: a box closing leaves "a message box is open"
// while another one still is.
class StoreDialogsTest : public DialogsTest {
 protected:
  // The host is set before the main window is registered; TearDown unregisters on the UI thread
  // before the base class destroys the owner, and clears the host last.
  void SetUp() override {
    DialogsTest::SetUp();
    store_.relay().SetDialogHost(&host_);
    OnUi([this] { store_.relay().RegisterMainWindow(reinterpret_cast<WindowHandle>(owner_)); });
  }
  void TearDown() override {
    OnUi([this] { store_.relay().RegisterMainWindow(0); });
    DialogsTest::TearDown();
    store_.relay().SetDialogHost(nullptr);
  }
  // The store is the single instance from GetInstance, so its open-box count is checked back at 0
  // at the end of the test.
  LauncherStore& store_ = LauncherStore::GetInstance();
};

TEST_F(StoreDialogsTest, ClosingOneOfTwoOpenBoxesKeepsABoxOpen) {
  Answers answers;  // UI thread
  MessageBoxRequest request;
  request.titleKey = "STRING_ERROR_NOTICE";
  request.secondButtonKey = "STRING_CONFIRM";
  request.continuation = [&answers](int32_t answer) { answers.push_back(answer); };
  // Both boxes come from the same request, so both answers land in one list.
  store_.relay().ShowMessageBox(request);
  store_.relay().ShowMessageBox(request);
  OnUi([] { DrainMessages(); });
  EXPECT_TRUE(store_.flags.messageBoxOpen());
  OnUi([this] {
    const auto boxes = WindowsOfClass(u"MsgBox");
    ASSERT_EQ(boxes.size(), 2u);
    // boxes[1] is the newer box, as the list runs oldest first; its yes answers 1 while the other
    // box keeps messageBoxOpen true.
    Click(boxes[1], u"btn_yes");
  });
  FinishFades();
  EXPECT_EQ(OnUi([&answers] { return answers; }), Answers{1});
  EXPECT_TRUE(store_.flags.messageBoxOpen());
  OnUi([this] {
    const auto boxes = WindowsOfClass(u"MsgBox");
    ASSERT_EQ(boxes.size(), 1u);
    // Esc then the close request: one answer, 0, and the open count falls to zero.
    PressEscape(boxes[0]);
    RequestClose(boxes[0]);
  });
  FinishFades();
  EXPECT_EQ(OnUi([&answers] { return answers; }), (Answers{1, 0}));
  EXPECT_FALSE(store_.flags.messageBoxOpen());
  EXPECT_EQ(store_.flags.openMessageBoxes.load(), 0);
}

TEST_F(StoreDialogsTest, TheShutdownQuestionWithoutAMainWindowIsNotAnsweredAsTheTray) {
  // Without a registered main window no box opens, yet the continuation still runs, with
  // kBoxNotShown rather than 0, the index of the first option.
  OnUi([this] { store_.relay().RegisterMainWindow(0); });
  Answers answers;  // UI thread
  OptionsBoxRequest request;
  request.optionKeys = {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"};
  request.continuation = [&answers](int32_t answer) { answers.push_back(answer); };
  store_.relay().ShowOptionsBox(request);
  FinishFades();
  EXPECT_EQ(OnUi([&answers] { return answers; }), Answers{kBoxNotShown});
}

}  // namespace
}  // namespace windows_test

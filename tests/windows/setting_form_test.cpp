// The settings window on the in-memory back-end, built from the carried skin
// package: the tabs and pages in step, one answer per window, the general
// page's choices and speed fields, the resources page's folder choice and
// repair, and the version page. Every step runs on a UI thread registered as
// thread 0, beside a worker registered as thread 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/autostart/autostart_entry.h"
#include "platform/clock/fake_clock.h"
#include "platform/disk/disk_space.h"
#include "platform/instance/instance_lock.h"
#include "platform/message/message_api.h"
#include "platform/window/memory_backend.h"
#include "platform/window/window_api.h"
#include "platform/window/window_messages.h"
#include "project/Launcher/core/dialog_host.h"
#include "project/Launcher/framework_ui.h"
#include "project/Launcher/core/game_launch.h"
#include "project/Launcher/core/launcher_languages.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/skin_package.h"
#include "project/Launcher/windows/panels/folder_dialog.h"
#include "project/Launcher/windows/main_form/main_form.h"
#include "project/Launcher/windows/setting_form/setting_form.h"
#include "project/Launcher/windows/setting_form/setting_form_part.h"
#include "project/Launcher/windows/setting_form/setting_tab_label.h"
#include "project/Launcher/windows/setting_form/tab_page_resource.h"
#include "project/Launcher/windows/setting_form/tab_page_version.h"
#include "skin/embedded_resources.h"
#include "tests/core/fake_state.h"
#include "tests/core/store_fixture.h"
#include "tests/core/test_thread.h"
#include "tests/support/fifo_record.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/windows/text_room.h"
#include "ui/controls/button.h"
#include "ui/controls/check_box.h"
#include "ui/controls/combo.h"
#include "ui/controls/list_box.h"
#include "ui/controls/option.h"
#include "ui/controls/rich_edit.h"
#include "ui/dpi_manager.h"
#include "ui/global_manager.h"
#include "ui/language_table.h"
#include "ui/registered_window_list.h"
#include "ui/timer_manager.h"
#include "ui/window_impl_base.h"

namespace {

using Delivery = std::pair<WindowHandle, uint32_t>;

// Records the message boxes the store asks for; never answers.
class RecordingDialogHost : public DialogHost {
 public:
  // Keeps the owner and text of each call in arrival order and drops the answer callback, so any
  // code waiting on an answer never hears one; returning true tells the caller that the box
  // opened.
  bool OpenMessageBox(WindowHandle owner, const MessageBoxContent& content,
                      AnswerCallback) override {
    boxes.push_back({owner, content.content.text});
    return true;
  }
  // Options boxes are refused outright: false tells the caller that none opened, and nothing is
  // added to boxes, so the tests' counts cover message boxes only.
  bool OpenOptionsBox(WindowHandle, const OptionsBoxContent&, AnswerCallback) override {
    return false;
  }
  // Read by the tests inside Ui tasks after Settle; its size counts the notices and each pair
  // gives the owning window and the shown text.
  std::vector<std::pair<WindowHandle, std::u16string>> boxes;
};

// Procedure of the owner window that the settings form opens over; it hands every message to the
// default procedure, and the tests only check whether this window is enabled or disabled.
platform::LRESULT OwnerProc(platform::HWND hwnd, platform::UINT message, platform::WPARAM wparam,
                  platform::LPARAM lparam) {
  return platform::DefWindowProc(hwnd, message, wparam, lparam);
}

// Each test gets a fresh store folder, a fake clock, a memory window back-end, a UI thread and a
// worker, and an owner window; nothing carries over because TearDown clears every global hook that
// SetUp or a test installs.
class SettingFormTest : public testing::Test {
 protected:
  // The threads start before any RunOn, and the skin package is registered before the UI task that
  // starts the framework and later builds the windows from it.
  void SetUp() override {
    ASSERT_TRUE(ui_.Start());
    ASSERT_TRUE(worker_.Start());
    // This folder must exist because runtime_ points XDG_RUNTIME_DIR at it.
    std::filesystem::create_directories(folder_.folder.File("runtime"));
    const auto embedded = skin::EmbeddedSkinPackage();
    SetEmbeddedSkinPackage(embedded.data(), embedded.size());
    // Every step that touches windows, the framework or the store's UI side runs on the registered
    // UI thread; the memory back-end is installed first, so every window created afterwards lives
    // in it.
    Ui([this] {
      platform::InstallWindowBackend(&backend_);
      StartFrameworkUi("en");
      StoreHooks hooks;
      BindFrameworkHooks(&hooks);
      store().SetHooks(hooks);
      store().Init();
      store().relay().SetDialogHost(&dialogs_);
      WindowHooks window_hooks;
      // The relay's window sends are captured as (window, message) pairs rather than delivered,
      // and their two numeric arguments are ignored; a test can then look for kMsgRefreshState
      // sent to kMainWindow.
      window_hooks.sendMessage = [this](WindowHandle window, uint32_t message, uint64_t,
                                        int64_t) { delivered_.emplace_back(window, message); };
      store().relay().SetWindowHooks(window_hooks);
      // Registers kMainWindow as the relay's main window; the captured sends are matched against
      // this handle.
      store().relay().RegisterMainWindow(kMainWindow);
      // Every first state the machine builds is a FakeState named "flow" plus the mode, and it
      // writes into journal_; the repair test expects exactly "flow1.enter(none)".
      store().stateMachine().SetFirstStateFactory([this](int32_t mode) {
        return std::make_unique<FakeState>(1, mode, "flow" + std::to_string(mode), &journal_);
      });
      platform::WNDCLASS owner_class;
      owner_class.lpfnWndProc = OwnerProc;
      owner_class.lpszClassName = u"SettingOwner";
      platform::RegisterClass(owner_class);
      // The owner is a 1340 by 750 window with no parent, built from the class registered just
      // above.
      owner_ = platform::CreateWindowEx(0, u"SettingOwner", u"owner", 0, 0, 0, 1340, 750, nullptr,
                                        nullptr);
    });
  }

  // Teardown goes backwards: windows are destroyed and their messages pumped before the relay
  // forgets the main window and the dialog host, timers shut down before the framework, and the
  // back-end is removed last; only then is the state machine stopped on the worker and the threads
  // joined.
  void TearDown() override {
    Ui([this] {
      // A test may already have closed the form, so the saved handle is checked with IsWindow and
      // destroyed only if it still names a window.
      if (form_ != nullptr && platform::IsWindow(form_hwnd_)) platform::DestroyWindow(form_hwnd_);
      if (owner_ != nullptr) platform::DestroyWindow(owner_);
      Pump();
      store().relay().RegisterMainWindow(0);
      store().relay().SetDialogHost(nullptr);
      ui::TimerManager::GetInstance()->Shutdown();
      ShutdownFrameworkUi();
      ui::LanguageTable::GetInstance().Clear();
      platform::InstallWindowBackend(nullptr);
    });
    // The state machine is stopped on the worker thread that runs it, after the UI side is gone
    // and before that worker stops.
    RunOn(kThreadMisc, [this] { store().stateMachine().Stop(); });
    worker_.Stop();
    ui_.Stop();
    // Cleared here so that the next test starts with no embedded package and with the default
    // folder picker rather than a test's lambda.
    SetEmbeddedSkinPackage(nullptr, 0);
    SettingComponents::TabPageResource::SetFolderPicker(nullptr);
  }

  // The store lives in the scoped folder, so SavedSettings reads the very file that the store
  // writes.
  LauncherStore& store() { return folder_.store; }

  // Fails the test when RunOn reports false; an ASSERT inside task only returns from that lambda,
  // not from the calling test body.
  static void Ui(const std::function<void()>& task) { ASSERT_TRUE(RunOn(kThreadUI, task)); }

  // UI thread: dispatches every queued window message.
  static void Pump() {
    platform::MSG msg;
    // Removes and dispatches messages until the queue is empty; it never waits for new ones.
    while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) {
      platform::TranslateMessage(&msg);
      platform::DispatchMessage(&msg);
    }
  }
  // Window messages, then the tasks they posted to the UI thread, twice over.
  static void Settle() {
    // Each Ui call is its own task on the UI thread, so the tasks posted while one round
    // dispatches its messages run before the next round pumps again.
    for (int i = 0; i < 3; ++i) Ui(Pump);
  }
  // Moves the clock and runs what became due: the timers, the animations.
  void Advance(int ms) {
    // ms is scaled by 1000 for the clock, so Advance(400) moves it by 400000 units.
    clock_.Advance(int64_t{ms} * 1000);
    Ui([] {
      // Poll runs the timers that are due at the new time, and Pump then delivers whatever they
      // posted.
      ui::TimerManager::GetInstance()->Poll();
      Pump();
    });
  }
  void AdvanceInSteps(int total_ms, int step_ms, const std::function<void()>& check) {
    // The check runs after every step, so 1000 ms in 16 ms steps makes 63 steps (at = 0, 16, ...,
    // 992) and moves the clock 1008 ms in all.
    for (int at = 0; at < total_ms; at += step_ms) {
      Advance(step_ms);
      Ui(check);
    }
  }

  // The result callback appends each answer to results_, so a window that answers twice shows as
  // two entries; the handle is saved apart so that later checks can still test it once the form
  // has closed.
  void Open() {
    Ui([this] {
      form_ = SettingForm::Open(owner_, store(), [this](int32_t result) { results_.push_back(result); });
      ASSERT_NE(form_, nullptr);
      form_hwnd_ = form_->GetHWND();
    });
    Settle();
  }
  // Tests the saved handle on the UI thread; false is how these tests see that a close has
  // finished.
  bool FormAlive() {
    bool alive = false;
    Ui([&] { alive = platform::IsWindow(form_hwnd_); });
    return alive;
  }
  // Runs out the close fade and the delayed close.
  void FinishClose() {
    Advance(400);
    Settle();
  }

  // Returns null both when no control has the name and when it has another type, so a caller's
  // ASSERT_NE catches either.
  template <typename T>
  T* Find(const std::u16string& name) {
    return dynamic_cast<T*>(form_->FindControlByName(name));
  }
  platform::NativeWindow Native() { return platform::GetNativeWindow(form_hwnd_); }
  // A press and a release go into the form's native window and are pumped in the same UI task,
  // then Settle runs whatever they posted.
  void Key(uint32_t key) {
    Ui([&] {
      backend_.InjectKey(Native(), key, true);
      backend_.InjectKey(Native(), key, false);
      Pump();
    });
    Settle();
  }
  // A real mouse path: a move to the centre of the control, then button 1 down and up there, so
  // the form's own hit testing decides what is pressed; a control at left 10, right 110, top 20,
  // bottom 40 is pressed at (60, 30).
  void Click(const std::u16string& name) {
    Ui([&] {
      ui::Control* control = form_->FindControlByName(name);
      ASSERT_NE(control, nullptr);
      const ui::UiRect pos = control->GetPos(true);
      const platform::Point centre{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
      backend_.InjectMouseMove(Native(), centre);
      backend_.InjectButton(Native(), 1, true, centre);
      backend_.InjectButton(Native(), 1, false, centre);
      Pump();
    });
    Settle();
  }
  // UI thread: the tab marking, the index of each tab whose label shows it
  // current.
  std::vector<int> MarkedTabsNow() {
    std::vector<int> marked;
    for (int i = 0; i < SettingForm::kPageCount; ++i) {
      auto* tab = dynamic_cast<SettingComponents::TabLabel*>(form_->TabList()->GetItemAt(i));
      if (tab != nullptr && tab->TabName() != nullptr && !tab->TabName()->IsEnabled()) {
        marked.push_back(i);
      }
    }
    return marked;
  }
  // The same reading for the test body, run as a UI task.
  std::vector<int> MarkedTabs() {
    std::vector<int> marked;
    Ui([&] { marked = MarkedTabsNow(); });
    return marked;
  }
  // Tests search this text for JSON such as "\"closeToHide\" : true", so the blanks around the
  // colon take part in the match.
  std::string SavedSettings() { return ReadFile(folder_.folder.File("save/EnvConfig.json")); }

  static constexpr WindowHandle kMainWindow = 0x4d41494e;

  ScopedStoreFolder folder_;
  // Declared after folder_, and members initialise in declaration order, so the folder path
  // already exists when this initializer reads it.
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", folder_.folder.File("runtime")};
  platform::ScopedFakeClock clock_;
  // Started in SetUp and stopped in TearDown; kThreadUI and kThreadMisc are the ids that every
  // RunOn in this file addresses.
  RegisteredTestThread ui_{kThreadUI};
  RegisteredTestThread worker_{kThreadMisc};
  platform::MemoryBackend backend_;
  RecordingDialogHost dialogs_;
  platform::HWND owner_ = nullptr;
  SettingForm* form_ = nullptr;
  platform::HWND form_hwnd_ = nullptr;
  std::vector<int32_t> results_;          // UI thread
  std::vector<Delivery> delivered_;       // UI thread
  Journal journal_;                       // worker thread
};

// Opening over the owner disables it, the page list starts scrolled to the top, and FindOpen
// returns this same form.
TEST_F(SettingFormTest, OpensOnTheGeneralPageWithTheFirstTabMarked) {
  Open();
  Ui([this] {
    EXPECT_FALSE(platform::IsWindowEnabled(owner_));
    EXPECT_EQ(form_->GetCurrentPage(), 0);
    ASSERT_EQ(form_->TabList()->GetCount(), 3);
    ASSERT_EQ(form_->PageList()->GetCount(), 3);
    EXPECT_EQ(form_->PageList()->GetScrollPos().cy, 0);
    auto* second = dynamic_cast<SettingComponents::TabLabel*>(form_->TabList()->GetItemAt(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->TabName()->GetText(), u"Game Resources");
    EXPECT_EQ(SettingForm::FindOpen(), form_);
  });
  EXPECT_EQ(MarkedTabs(), std::vector<int>{0});
}

// In every language each text of the window fits its control, none sits at
// the top of a taller box, and the buttons leave room beside their texts.
TEST_F(SettingFormTest, EveryTextHasRoomInEveryLanguage) {
  // The language is loaded before Open so the form is built with its texts; the form is destroyed
  // inside the same UI task, and Settle lets that close finish before the next language opens a
  // new form.
  for (const char* code : kLanguageCodes) {
    Ui([&] { ASSERT_TRUE(LoadSkinLanguage(code)); });
    Open();
    Ui([&] {
      const std::vector<std::string> problems = windows_test::TextRoomProblems(*form_, 8);
      EXPECT_EQ(problems, std::vector<std::string>()) << code;
      platform::DestroyWindow(form_hwnd_);
    });
    Settle();
  }
}

TEST_F(SettingFormTest, ATabScrollsItsPageToTheTopAndTheMarkingMovesOnce) {
  Open();
  int target = 0;
  Ui([&] {
    // The target is the second page's top clipped to the scroll range, since the list cannot
    // scroll past its range: an offset of 500 with a range of 420 gives 420.
    const std::vector<int>& offsets = form_->PageList()->GetChildOffsets();
    ASSERT_EQ(offsets.size(), 3u) << "the pages are laid out and overflow the list";
    target = std::min(offsets[1], form_->PageList()->GetScrollRange().cy);
    ASSERT_GT(target, 0);
    form_->TabList()->SelectItem(1, false, true);  // what a click on the tab does
  });
  // Through every step of the animation the marking stays on the chosen tab.
  std::vector<int> scrolled;
  // The first sample is taken 16 ms in, so an animated scroll still lies short of target there,
  // while a jump would already sit on it.
  AdvanceInSteps(1000, 16, [&] {
    EXPECT_EQ(form_->GetCurrentPage(), 1);
    EXPECT_EQ(MarkedTabsNow(), std::vector<int>{1});
    scrolled.push_back(form_->PageList()->GetScrollPos().cy);
  });
  ASSERT_FALSE(scrolled.empty());
  EXPECT_LT(scrolled.front(), target) << "the scroll is animated";
  // By 1008 ms the animation has ended exactly on the target.
  Ui([&] { EXPECT_EQ(form_->PageList()->GetScrollPos().cy, target); });

  // Scrolling back to the top by hand marks the first tab again.
  Ui([&] { form_->PageList()->SetScrollPosY(0); });
  Settle();
  EXPECT_EQ(MarkedTabs(), std::vector<int>{0});
  Ui([&] { EXPECT_EQ(form_->GetCurrentPage(), 0); });

  // Out of range: nothing changes.
  Ui([&] {
    // -1 and 3 lie just outside the three pages; both calls are ignored.
    form_->SelectPage(-1);
    form_->SelectPage(3);
    EXPECT_EQ(form_->GetCurrentPage(), 0);
  });
  EXPECT_EQ(MarkedTabs(), std::vector<int>{0});
}

TEST_F(SettingFormTest, TheMarkedTabClickedAtTheListsEdgeLeavesTheMarkingFollowingTheScroll) {
  Open();
  int second = 0;
  Ui([&] {
    // The second page's top, the place a drag will reach.
    second = form_->PageList()->GetChildOffsets()[1];
    // The first page is in view and the list at its top: nothing to scroll.
    form_->TabList()->SelectItem(0, false, true);
  });
  // One frame for whatever the click on the already marked tab starts; the drag that follows must
  // still move the marking.
  Advance(16);
  // A drag of the page list moves the marking to the page in view.
  Ui([&] { form_->PageList()->SetScrollPosY(second); });
  Settle();
  EXPECT_EQ(MarkedTabs(), std::vector<int>{1});
  Ui([&] { EXPECT_EQ(form_->GetCurrentPage(), 1); });
}

TEST_F(SettingFormTest, AClosingWindowAnswersOnceWhateverFollows) {
  Open();
  Click(u"btn_cancel");
  Ui([this] {
    EXPECT_TRUE(platform::IsWindowEnabled(owner_));
    // The owner is enabled as soon as the cancel answers, although the form stays alive while it
    // fades.
    EXPECT_TRUE(form_->IsClosing());
    // The main window hiding itself asks the closing window to close again;
    // a late confirm must not apply the edits either.
    form_->EditedSettings().closeToHide = !form_->EditedSettings().closeToHide;
    platform::SendMessage(form_hwnd_, platform::WM_SYSCOMMAND, platform::SC_CLOSE, 0);
    form_->Confirm();
    form_->Cancel();
  });
  Key(platform::VK_RETURN);
  Settle();
  Ui([this] { EXPECT_EQ(results_, std::vector<int32_t>{0}); });
  const LauncherSettings saved = store().userFiles.SettingsCopy();
  EXPECT_FALSE(saved.closeToHide);
  // The same single answer must hold after the window is really gone.
  FinishClose();
  EXPECT_FALSE(FormAlive());
  Ui([this] { EXPECT_EQ(results_, std::vector<int32_t>{0}); });
}

TEST_F(SettingFormTest, TheSystemCloseAndEscapeCancelWithoutApplying) {
  // Both routes run against the same fixture; results_ is cleared between them, and autoUpdate set
  // to false in the edits must reach the store on neither route.
  for (const bool by_escape : {false, true}) {
    SCOPED_TRACE(by_escape ? "escape" : "system close");
    Open();
    Ui([this] {
      form_->EditedSettings().autoUpdate = false;
    });
    if (by_escape) {
      Key(platform::VK_ESCAPE);
    } else {
      Ui([this] { platform::SendMessage(form_hwnd_, platform::WM_SYSCOMMAND, platform::SC_CLOSE, 0); });
      Settle();
    }
    FinishClose();
    EXPECT_FALSE(FormAlive());
    Ui([this] {
      EXPECT_EQ(results_, std::vector<int32_t>{0});
      results_.clear();
    });
    EXPECT_TRUE(store().userFiles.SettingsCopy().autoUpdate);
  }
}

TEST_F(SettingFormTest, ANewScaleBuildsTheWindowAgainWithTheChoicesMadeSoFar) {
  Open();
  platform::Rect before{};
  Ui([&] {
    platform::GetWindowRect(form_hwnd_, &before);
    Find<ui::Option>(u"option_off")->Selected(true, true);
    // Adapting to DPI is switched on only for this message; 192 on both axes is twice 96, so the
    // window's width and height double.
    ui::DpiManager::GetInstance()->SetAdaptDPI(true);
    platform::SendMessage(form_hwnd_, platform::WM_DPICHANGED, platform::MakeWParam(192, 192), 0);
    platform::Rect after;
    platform::GetWindowRect(form_hwnd_, &after);
    EXPECT_EQ(after.Width(), 2 * before.Width());
    EXPECT_EQ(after.Height(), 2 * before.Height());
    // The rebuilt window keeps option_off selected, and confirming it afterwards stores autoUpdate
    // as false, so the choice lived on in the edits.
    EXPECT_TRUE(Find<ui::Option>(u"option_off")->IsSelected()) << "the choice made before";
    // Scale, adaptation and fonts go back to 96 within the same task, so the rest of this test and
    // the next tests run at the normal scale.
    ui::DpiManager::GetInstance()->SetScaleFromDpi(96);
    ui::DpiManager::GetInstance()->SetAdaptDPI(false);
    ui::GlobalManager::RescaleFonts();
  });
  Settle();
  Click(u"btn_confirm");
  Ui([this] { EXPECT_EQ(results_, std::vector<int32_t>{1}); });
  EXPECT_FALSE(store().userFiles.SettingsCopy().autoUpdate);
}

TEST_F(SettingFormTest, ConfirmAppliesTheChoicesOfTheGeneralPage) {
  Open();
  Ui([this] {
    Find<ui::Option>(u"option_trayicon")->Selected(true, true);
    Find<ui::Option>(u"option_off")->Selected(true, true);
    Find<ui::Option>(u"predlc_option_limit_speed")->Selected(true, true);
    // Only the pre-download limit was chosen, so only its speed field is enabled.
    EXPECT_TRUE(Find<ui::RichEdit>(u"predlc_text_speed")->IsEnabled());
    EXPECT_FALSE(Find<ui::RichEdit>(u"text_speed")->IsEnabled());
  });
  Click(u"btn_confirm");
  Ui([this] { EXPECT_EQ(results_, std::vector<int32_t>{1}); });
  const LauncherSettings applied = store().userFiles.SettingsCopy();
  EXPECT_TRUE(applied.closeToHide);
  EXPECT_FALSE(applied.autoUpdate);
  EXPECT_TRUE(applied.predlcLimit);
  EXPECT_EQ(applied.predlcSpeed, 4096);
  EXPECT_FALSE(applied.downloadLimit);
  // The choice must reach the saved file as well as the copy kept in memory.
  EXPECT_NE(SavedSettings().find("\"closeToHide\" : true"), std::string::npos) << SavedSettings();
}

TEST_F(SettingFormTest, TheLanguageListStartsAtTheStoredLanguageAndConfirmStoresTheChoice) {
  // Set directly in the stored settings before Open; the combo's rows carry the language type as
  // their data id, which is why row 2 must read "15".
  Ui([this] { store().userFiles.settings.languageType = 15; });  // German
  Open();
  int french = -1;
  Ui([&] {
    auto* combo = Find<ui::Combo>(u"combo_set_language");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCount(), 17);  // Japanese is not offered
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->GetListBox()->GetItemAt(2)->GetUtf8DataId(), "15");
    french = 1;
    EXPECT_EQ(dynamic_cast<ui::ListContainerElement*>(combo->GetListBox()->GetItemAt(1))->GetText(),
              u"Français");
    // A row chosen in the open drop list.
    combo->Activate();
    Pump();
    ASSERT_NE(combo->GetPopup(), nullptr);
    combo->GetListBox()->SelectItem(french, false, true);
    // Choosing row 1 changes the edited languageType to 6 at once, before any confirm.
    EXPECT_EQ(form_->EditedSettings().languageType, 6);
  });
  Click(u"btn_confirm");
  const LauncherSettings applied = store().userFiles.SettingsCopy();
  EXPECT_EQ(applied.languageType, 6);
  // Confirm stores the code that belongs with type 6 and raises the store's languageChanged flag.
  EXPECT_EQ(applied.languageCode, "fr");
  EXPECT_TRUE(store().ui.languageChanged);
  EXPECT_NE(SavedSettings().find("\"languageType\" : 6"), std::string::npos) << SavedSettings();
}

// The main window opens the settings from "btn_settings"; a language
// confirmed there switches the main window's texts once the settings window
// has closed and the main window is on top again.
TEST_F(SettingFormTest, TheMainWindowOpensTheSettingsAndSwitchesToTheChosenLanguageAfterwards) {
  MainForm* main = nullptr;
  platform::HWND main_hwnd = nullptr;
  Ui([&] {
    MainForm::Environment environment;
    environment.quit = [] {};
    main = new MainForm(store(), std::move(environment));
    main->AddPart(std::make_unique<SettingFormPart>());
    ASSERT_TRUE(main->CreateAndShow());
    main_hwnd = main->GetHWND();
  });
  Settle();
  Ui([&] {
    auto* settings_button = main->FindControl(u"btn_settings");
    ASSERT_NE(settings_button, nullptr);
    EXPECT_EQ(settings_button->GetToolTipText(), u"SETTINGS");
    // Two click events within one task: the second finds the form already open, and the window
    // list holds exactly one SettingForm.
    settings_button->FireEvent(ui::kEventClick);
    settings_button->FireEvent(ui::kEventClick);  // the second click opens no second window
    form_ = SettingForm::FindOpen();
    ASSERT_NE(form_, nullptr);
    form_hwnd_ = form_->GetHWND();
    int windows = 0;
    for (const auto& entry : ui::RegisteredWindowList::GetInstance().entries()) {
      windows += dynamic_cast<SettingForm*>(entry.window) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(windows, 1);
    EXPECT_FALSE(platform::IsWindowEnabled(main_hwnd));
    auto* combo = Find<ui::Combo>(u"combo_set_language");
    ASSERT_NE(combo, nullptr);
    combo->Activate();
    Pump();
    // Row 2 is Deutsch, the language whose tooltip later reads "EINSTELLUNGEN".
    combo->GetListBox()->SelectItem(2, false, true);  // Deutsch
  });
  Settle();
  Click(u"btn_confirm");
  // Still English while the settings window fades out.
  Ui([&] { EXPECT_EQ(main->FindControl(u"btn_settings")->GetToolTipText(), u"SETTINGS"); });
  FinishClose();
  EXPECT_FALSE(FormAlive());
  // Cleared so that TearDown, which checks form_ before the handle, leaves the closed form alone.
  form_ = nullptr;
  Settle();
  Ui([&] {
    EXPECT_TRUE(platform::IsWindowEnabled(main_hwnd));
    // Only after the close and a Settle do the global language and the main window's texts switch.
    EXPECT_EQ(ui::GlobalManager::GetLanguage(), u"de");
    EXPECT_EQ(main->FindControl(u"btn_settings")->GetToolTipText(), u"EINSTELLUNGEN");
    platform::DestroyWindow(main_hwnd);
    Pump();
  });
  EXPECT_EQ(store().userFiles.SettingsCopy().languageCode, "de");
}

// The main window's button follows the state again, at once, only when the
// settings window was confirmed with automatic update newly allowing a
// waiting update to start; a cancel, or a setting that already allowed it or
// still does not, leaves the button to the usual refreshes.
TEST_F(SettingFormTest, ConfirmingAutomaticUpdateNewlyOnRefreshesTheMainButtonOnce) {
  // Counts the main window's button refreshes.
  class ButtonRefreshes : public MainFormPart {
   public:
    // Each call adds one to a counter the test owns; this part is added before SettingFormPart on
    // every main window.
    explicit ButtonRefreshes(int* count) : count_(count) {}
    void OnGameVersionChanged() override { ++*count_; }

   private:
    int* count_;
  };
  // before is the stored autoUpdate, edited the value put in the form, confirmed picks Confirm or
  // Cancel, and refreshes the calls expected; only false to true, confirmed, gives one.
  const struct {
    bool before;
    bool edited;
    bool confirmed;
    int refreshes;
  } cases[] = {
      {false, true, true, 1},
      {false, true, false, 0},
      {true, true, true, 0},
      {false, false, true, 0},
      {true, false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.before << c.edited << c.confirmed);
    // Each case starts from the stored settings with autoUpdate forced, applied on the UI thread
    // before a fresh main window is built.
    LauncherSettings start = store().userFiles.SettingsCopy();
    start.autoUpdate = c.before;
    Ui([&] { store().ApplySettings(start); });
    int refreshes = 0;
    MainForm* main = nullptr;
    platform::HWND main_hwnd = nullptr;
    Ui([&] {
      MainForm::Environment environment;
      environment.quit = [] {};
      main = new MainForm(store(), std::move(environment));
      main->AddPart(std::make_unique<ButtonRefreshes>(&refreshes));
      main->AddPart(std::make_unique<SettingFormPart>());
      ASSERT_TRUE(main->CreateAndShow());
      main_hwnd = main->GetHWND();
    });
    Settle();
    Ui([&] {
      main->FindControl(u"btn_settings")->FireEvent(ui::kEventClick);
      form_ = SettingForm::FindOpen();
      ASSERT_NE(form_, nullptr);
      form_hwnd_ = form_->GetHWND();
      // The edit and the answer happen in the same task that opened the form, with no input in
      // between.
      form_->EditedSettings().autoUpdate = c.edited;
      if (c.confirmed)
        form_->Confirm();
      else
        form_->Cancel();
    });
    FinishClose();
    EXPECT_FALSE(FormAlive());
    form_ = nullptr;
    Settle();
    // The stored value is the edit when confirmed and the earlier value otherwise: {true, false,
    // true} stores false, yet still gives no refresh.
    EXPECT_EQ(store().userFiles.SettingsCopy().autoUpdate, c.confirmed ? c.edited : c.before);
    Ui([&] {
      EXPECT_EQ(refreshes, c.refreshes);
      // Each case destroys its own main window, so the next case counts on a new one.
      platform::DestroyWindow(main_hwnd);
      Pump();
    });
  }
}

TEST_F(SettingFormTest, TheStartCheckBoxWritesAndRemovesTheAutostartEntry) {
  // The entry's path is looked up once; the on pass must create the file and name the program in
  // it, and the off pass must remove it.
  const std::string entry = platform::AutostartEntryPath("VDLLauncher");
  for (const bool start : {true, false}) {
    SCOPED_TRACE(start ? "on" : "off");
    Open();
    Ui([this, start] {
      auto* check = Find<ui::CheckBox>(u"checkbox_start");
      ASSERT_NE(check, nullptr);
      // The box starts opposite to the value being chosen: unchecked before the on pass, and
      // checked before the off pass because the on pass stored true.
      EXPECT_EQ(check->IsSelected(), !start);
      check->Selected(start, true);
    });
    Click(u"btn_confirm");
    FinishClose();
    EXPECT_EQ(store().userFiles.SettingsCopy().automaticStart, start);
    EXPECT_EQ(std::filesystem::exists(entry), start) << entry;
    if (start) {
      EXPECT_NE(ReadFile(entry).find(folder_.ProgramPath()), std::string::npos) << ReadFile(entry);
    }
  }
}

TEST_F(SettingFormTest, TheSpeedFieldCapsWhileTypingAndClampsWhenLeft) {
  // Typed text, the field's content while typing, and the value stored on leaving: 20000 is capped
  // to 10240 as it is typed, while 5 and an empty field are raised to 100 only on leaving.
  const struct {
    std::u16string typed;
    std::string while_typing;
    int32_t stored;
  } cases[] = {
      {u"20000", "10240", 10240},
      {u"5", "5", 100},
      {u"", "", 100},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
    Ui([this, &c] {
      auto* field = Find<ui::RichEdit>(u"text_speed");
      Find<ui::Option>(u"option_limit_speed")->Selected(true, true);
      form_->SetFocus(field);
      // Emptied first, so each case types into a blank field.
      field->SetUTF8Text("");
      backend_.InjectText(Native(), c.typed);
      Pump();
      EXPECT_EQ(field->GetUTF8Text(), c.while_typing);
      form_->SetFocus(nullptr);  // leaving the field
      EXPECT_EQ(form_->EditedSettings().downloadSpeed, c.stored);
      EXPECT_EQ(field->GetUTF8Text(), std::to_string(c.stored));
    });
  }
  // A pasted run of digits beyond 32 bits counts as above the maximum.
  Ui([this] {
    auto* field = Find<ui::RichEdit>(u"text_speed");
    // Text set by code is capped in the same way as typed text.
    field->SetUTF8Text("99999999999999999999");
    EXPECT_EQ(field->GetUTF8Text(), "10240");
  });
}

TEST_F(SettingFormTest, EnterInTheGameFieldStoresItAndEnterInThePreDownloadFieldConfirms) {
  Open();
  Ui([this] {
    Find<ui::Option>(u"option_limit_speed")->Selected(true, true);
    Find<ui::Option>(u"predlc_option_limit_speed")->Selected(true, true);
    auto* field = Find<ui::RichEdit>(u"text_speed");
    form_->SetFocus(field);
    // 7 lies below the minimum: Enter in the game field only stores it, raised to 100, and drops
    // the focus; no result is given and the form does not close.
    field->SetUTF8Text("7");
  });
  Key(platform::VK_RETURN);
  Ui([this] {
    EXPECT_TRUE(results_.empty());
    EXPECT_FALSE(form_->IsClosing());
    EXPECT_EQ(form_->EditedSettings().downloadSpeed, 100);
    EXPECT_EQ(form_->GetFocus(), nullptr);
    // Esc in the game field only validates; the next Esc cancels.
    auto* field = Find<ui::RichEdit>(u"text_speed");
    form_->SetFocus(field);
    field->SetUTF8Text("300");
  });
  // Escape in the field stores 300 and keeps the form open.
  Key(platform::VK_ESCAPE);
  Ui([this] {
    EXPECT_FALSE(form_->IsClosing());
    EXPECT_EQ(form_->EditedSettings().downloadSpeed, 300);
    auto* predlc = Find<ui::RichEdit>(u"predlc_text_speed");
    form_->SetFocus(predlc);
    // 20000 in the pre-download field: Enter there confirms the whole form, and the value is
    // capped to 10240 before it is applied.
    predlc->SetUTF8Text("20000");
  });
  Key(platform::VK_RETURN);
  Ui([this] { EXPECT_EQ(results_, std::vector<int32_t>{1}); });
  const LauncherSettings applied = store().userFiles.SettingsCopy();
  EXPECT_EQ(applied.downloadSpeed, 300);
  EXPECT_EQ(applied.predlcSpeed, 10240);
  EXPECT_TRUE(applied.predlcLimit);
}

TEST_F(SettingFormTest, AChosenFolderWithoutTheGameGivesTheNoticeAndStoresNothing) {
  SettingComponents::TabPageResource::FolderPicker picker;
  std::vector<std::u16string> titles;
  std::vector<std::u16string> starts;
  SettingComponents::TabPageResource::FolderChosen answer;
  // This picker records the title and the start folder and keeps the callback, so the test answers
  // it by hand within the same UI task.
  SettingComponents::TabPageResource::SetFolderPicker(
      [&](platform::HWND, const std::u16string& title, const std::u16string& start,
          SettingComponents::TabPageResource::FolderChosen done) {
        titles.push_back(title);
        starts.push_back(start);
        answer = std::move(done);
      });
  const std::string empty_folder = folder_.folder.File("not_a_game");
  // A folder that exists but holds no game files.
  std::filesystem::create_directories(empty_folder);
  const std::string before = SavedSettings();
  const std::u16string path_before = store().userFiles.SettingsCopy().gamePath;
  Open();
  Ui([&] {
    Find<ui::Button>(u"btn_find_game")->FireEvent(ui::kEventClick);
    ASSERT_TRUE(answer);
    answer(1, ScopedStoreFolder::U16(empty_folder));
  });
  Settle();
  Ui([&] {
    EXPECT_EQ(titles, std::vector<std::u16string>{u"Select Directory"});
    // The picker opened in the game folder set, or in what of it exists.
    EXPECT_EQ(starts, std::vector<std::u16string>{ScopedStoreFolder::U16(
                          platform::NearestExistingFolder(platform::UTF16ToUTF8(path_before)))});
    EXPECT_FALSE(starts[0].empty());
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].first, reinterpret_cast<WindowHandle>(form_hwnd_));
    // The notice text is the string's key, the text this test expects.
    EXPECT_EQ(dialogs_.boxes[0].second, u"STRING_ERROR_INVALID_GAME_PATH");
    EXPECT_EQ(Find<ui::Label>(u"text_game_path")->GetText(), path_before);
    EXPECT_EQ(form_->EditedSettings().gamePath, path_before);
  });
  EXPECT_EQ(store().userFiles.SettingsCopy().gamePath, path_before);
  // The saved file is compared whole: nothing was written.
  EXPECT_EQ(SavedSettings(), before);
}

// A picker that could not be started is told to the user in a notice owned
// by the settings window; nothing chosen and nothing cancelled say nothing.
TEST_F(SettingFormTest, AMissingPickerProgramGivesItsNoticeAndStoresNothing) {
  SettingComponents::TabPageResource::FolderChosen answer;
  SettingComponents::TabPageResource::SetFolderPicker(
      [&](platform::HWND, const std::u16string&, const std::u16string&,
          SettingComponents::TabPageResource::FolderChosen done) { answer = std::move(done); });
  const std::string before = SavedSettings();
  const std::u16string path_before = store().userFiles.SettingsCopy().gamePath;
  Open();
  Ui([&] {
    // Two answers in turn; answer is cleared before each click, so the ASSERT proves that every
    // click opened the picker again, and only the second answer gives a notice.
    for (int32_t result : {FolderDialog::kNothingChosen, FolderDialog::kPickerMissing}) {
      answer = nullptr;
      Find<ui::Button>(u"btn_find_game")->FireEvent(ui::kEventClick);
      ASSERT_TRUE(answer);
      answer(result, std::u16string());
    }
  });
  Settle();
  Ui([&] {
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].first, reinterpret_cast<WindowHandle>(form_hwnd_));
    EXPECT_EQ(dialogs_.boxes[0].second, u"STRING_ERROR_NO_FOLDER_PICKER");
    EXPECT_EQ(Find<ui::Label>(u"text_game_path")->GetText(), path_before);
    EXPECT_FALSE(form_->IsClosing());
  });
  EXPECT_EQ(store().userFiles.SettingsCopy().gamePath, path_before);
  EXPECT_EQ(SavedSettings(), before);
}

TEST_F(SettingFormTest, AChosenGameFolderIsStoredAndItsVersionPublishedByTheWorker) {
  SettingComponents::TabPageResource::FolderChosen answer;
  SettingComponents::TabPageResource::SetFolderPicker(
      [&](platform::HWND, const std::u16string&, const std::u16string&,
          SettingComponents::TabPageResource::FolderChosen done) { answer = std::move(done); });
  const std::string game = folder_.folder.File("other game");
  std::filesystem::create_directories(game);
  // The folder gets an executable and a version map holding 10077_0_2, which the store reads once
  // the choice is made.
  std::ofstream(game + "/KVOR.exe") << "game";
  std::ofstream(game + "/version_map.txt") << R"({"version":"10077_0_2"})";
  Open();
  Ui([&] {
    Find<ui::Button>(u"btn_find_game")->FireEvent(ui::kEventClick);
    ASSERT_TRUE(answer);
    answer(1, ScopedStoreFolder::U16(game));
    EXPECT_EQ(Find<ui::Label>(u"text_game_path")->GetText(), ScopedStoreFolder::U16(game));
  });
  // An empty task on the worker lets the work that the choice queued there finish first.
  ASSERT_TRUE(RunOn(kThreadMisc, [] {}));
  Settle();
  EXPECT_EQ(store().userFiles.SettingsCopy().gamePath, ScopedStoreFolder::U16(game));
  EXPECT_NE(SavedSettings().find("other game"), std::string::npos);
  EXPECT_EQ(store().UiView().localGameVersion, "10077_0_2");
  Ui([&] {
    // The worker's result reaches the main window as kMsgRefreshState, captured in delivered_.
    EXPECT_NE(std::find(delivered_.begin(), delivered_.end(), Delivery{kMainWindow, kMsgRefreshState}),
              delivered_.end());
    // What the main window does on that message: the pages show the version.
    form_->RefreshPages();
    // After the refresh the label carries a version, not the bare prefix.
    EXPECT_NE(Find<ui::Label>(u"label_game_version")->GetText(), u"Current version: ");
  });
  // Cancelling afterwards keeps the folder.
  Click(u"btn_cancel");
  FinishClose();
  EXPECT_EQ(store().userFiles.SettingsCopy().gamePath, ScopedStoreFolder::U16(game));
}

TEST_F(SettingFormTest, RepairForgetsTheVersionStartsTheCheckAndClosesTheWindow) {
  const std::string game = store().GameFolder();
  std::filesystem::create_directories(game);
  // Joined without a separator, so GameFolder must end with one for the map to land inside the
  // folder.
  std::ofstream(game + "version_map.txt") << R"({"version":"10077_0_1"})";
  Open();
  Ui([this] { Find<ui::Button>(u"btn_repair_game")->FireEvent(ui::kEventClick); });
  ASSERT_TRUE(RunOn(kThreadMisc, [] {}));
  Settle();
  EXPECT_FALSE(std::filesystem::exists(game + "version_map.txt"));
  // The journal is read on the worker, its own thread: repair entered the first state once, with
  // mode 1.
  ASSERT_TRUE(RunOn(kThreadMisc, [this] { EXPECT_EQ(journal_, Journal{"flow1.enter(none)"}); }));
  Ui([this] {
    // Repair closes the form with result 0, the same result that a cancel gives.
    EXPECT_TRUE(form_->IsClosing());
    EXPECT_EQ(results_, std::vector<int32_t>{0});
  });
}

TEST_F(SettingFormTest, RepairAndGameUpdateAreRefusedWhileTheGameRuns) {
  const std::string game = store().GameFolder();
  std::filesystem::create_directories(game);
  std::ofstream(game + "version_map.txt") << R"({"version":"10077_0_1"})";
  // Holding the game's instance lock is what makes IsGameRunning true here.
  platform::InstanceLock running(kGameInstanceName);
  ASSERT_TRUE(running.Acquire());
  ASSERT_TRUE(IsGameRunning());
  Open();
  Ui([this] {
    Find<ui::Button>(u"btn_repair_game")->FireEvent(ui::kEventClick);
    Find<ui::Button>(u"btn_game_update")->FireEvent(ui::kEventClick);
  });
  ASSERT_TRUE(RunOn(kThreadMisc, [] {}));
  Settle();
  EXPECT_TRUE(std::filesystem::exists(game + "version_map.txt"));
  ASSERT_TRUE(RunOn(kThreadMisc, [this] { EXPECT_TRUE(journal_.empty()); }));
  Ui([this] {
    EXPECT_FALSE(form_->IsClosing());
    EXPECT_TRUE(results_.empty());
    // Both refusals show the same notice; the map stays, and the journal stays empty.
    ASSERT_EQ(dialogs_.boxes.size(), 2u);
    EXPECT_EQ(dialogs_.boxes[0].second, u"STRING_ERROR_CLOSE_GAME_FIRST");
    EXPECT_EQ(dialogs_.boxes[1].second, u"STRING_ERROR_CLOSE_GAME_FIRST");
  });
}

TEST_F(SettingFormTest, TheVersionPageShowsTheVersionsAndFollowsTheFlow) {
  store().worker.launcherVersion = "1.0.0";
  ASSERT_TRUE(RunOn(kThreadMisc, [this] {
    store().worker.localGameVersion = "10077_3_2";
    store().worker.displayGameVersion = "1.2.3";
    store().PublishUiView();
  }));
  Open();
  Ui([this] {
    EXPECT_EQ(Find<ui::Label>(u"label_launcher_version")->GetText(), u"Current version: 1.0.0");
    EXPECT_EQ(Find<ui::Label>(u"label_game_version")->GetText(), u"Current version: 1.2.3");
    EXPECT_TRUE(Find<ui::Button>(u"btn_game_update")->IsEnabled());
    EXPECT_TRUE(Find<ui::Button>(u"btn_repair_game")->IsEnabled());
    EXPECT_TRUE(Find<ui::Button>(u"btn_find_game")->IsEnabled());
  });
  // A game download runs: the page follows the main window's refresh.
  ASSERT_TRUE(RunOn(kThreadMisc, [this] {
    // While this state runs, a refresh disables all four action buttons.
    store().stateMachine().ChangeState(std::make_unique<FakeState>(5, 1, "download", nullptr));
  }));
  Ui([this] {
    form_->RefreshPages();
    EXPECT_FALSE(Find<ui::Button>(u"btn_game_update")->IsEnabled());
    EXPECT_FALSE(Find<ui::Button>(u"btn_launcher_update")->IsEnabled());
    EXPECT_FALSE(Find<ui::Button>(u"btn_repair_game")->IsEnabled());
    EXPECT_FALSE(Find<ui::Button>(u"btn_find_game")->IsEnabled());
  });
  // The launcher's own check: finding a folder stays possible.
  ASSERT_TRUE(RunOn(kThreadMisc, [this] {
    // In this state only the folder search is enabled again; repair stays disabled.
    store().stateMachine().ChangeState(std::make_unique<FakeState>(2, 0, "check", nullptr));
  }));
  Ui([this] {
    form_->RefreshPages();
    EXPECT_TRUE(Find<ui::Button>(u"btn_find_game")->IsEnabled());
    EXPECT_FALSE(Find<ui::Button>(u"btn_repair_game")->IsEnabled());
  });
}

// No game installed: the game's line says so and nothing can be updated;
// the launcher's line names the program that runs, not one staged for a
// restart the player declined (whose map the update adopted).
TEST_F(SettingFormTest, TheVersionPageShowsNoGameAndTheRunningLauncher) {
  ASSERT_TRUE(RunOn(kThreadMisc, [this] {
    // The running version differs from launcherVersion, and the page must show the running one.
    store().worker.runningLauncherVersion = "1.0.0";
    store().worker.launcherVersion = "1.0.1";
    store().worker.localGameVersion.clear();
    store().worker.displayGameVersion.clear();
    store().PublishUiView();
  }));
  Open();
  Ui([this] {
    EXPECT_EQ(Find<ui::Label>(u"label_launcher_version")->GetText(), u"Current version: 1.0.0");
    // Empty game versions read as "not installed" and disable the game update, while the launcher
    // update stays enabled.
    EXPECT_EQ(Find<ui::Label>(u"label_game_version")->GetText(), u"Current version: not installed");
    EXPECT_FALSE(Find<ui::Button>(u"btn_game_update")->IsEnabled());
    EXPECT_TRUE(Find<ui::Button>(u"btn_launcher_update")->IsEnabled());
  });
  // Installed since: the page follows the main window's refresh.
  ASSERT_TRUE(RunOn(kThreadMisc, [this] {
    store().worker.localGameVersion = "10077_0_1";
    store().worker.displayGameVersion = "1.0.77.1.0";
    store().PublishUiView();
  }));
  Ui([this] {
    form_->RefreshPages();
    EXPECT_EQ(Find<ui::Label>(u"label_game_version")->GetText(), u"Current version: 1.0.77.1.0");
    EXPECT_TRUE(Find<ui::Button>(u"btn_game_update")->IsEnabled());
  });
}

TEST_F(SettingFormTest, TheVersionTextIsNeverUsedAsAFormat) {
  using SettingComponents::TabPageVersion;
  // One placeholder is filled; in the second case %ls gives way to v, while %n%d and the later %s
  // stay as written.
  EXPECT_EQ(TabPageVersion::VersionLine(u"Current version: %s", u"1.0.0"), u"Current version: 1.0.0");
  EXPECT_EQ(TabPageVersion::VersionLine(u"%n%d %ls %s", u"v"), u"%n%d v %s");
  EXPECT_EQ(TabPageVersion::VersionLine(u"no placeholder", u"v"), u"no placeholder");
  // The result is capped: 400 digits put into a bare %s come out as 260 characters.
  EXPECT_EQ(TabPageVersion::VersionLine(u"%s", std::u16string(400, u'9')).size(), 260u);
}

TEST_F(SettingFormTest, TheAgreementLinkReachesTheOpener) {
  // A recorder linked as xdg-open in a folder that PATH holds alone, so opening a link runs the
  // recorder, which writes its record to the fifo.
  ASSERT_EQ(::symlink(SPAWN_RECORDER_PATH, folder_.folder.File("xdg-open").c_str()), 0);
  ASSERT_EQ(::mkfifo(folder_.folder.File("fifo").c_str(), 0600), 0);
  ScopedEnv path("PATH", folder_.folder.path());
  ScopedEnv record("SPAWN_RECORD", folder_.folder.File("fifo"));
  // Only "Service" is mapped, so the privacy button opens nothing and the record read next belongs
  // to the agreement.
  store().ui.linkMap = {{"Service", "https://example.com/terms"}};
  Open();
  Ui([this] {
    Find<ui::Button>(u"btn_privacy")->FireEvent(ui::kEventClick);  // no "Privacy": nothing
    Find<ui::Button>(u"btn_agreement")->FireEvent(ui::kEventClick);
  });
  const std::string text = ReadRecordFromFifo(folder_.folder.File("fifo"));
  // The recorder writes each argument on an arg= line; the link must arrive as one whole argument.
  EXPECT_NE(text.find("\narg=https://example.com/terms\n"), std::string::npos) << text;
  // Opening the link leaves the form open.
  Ui([this] { EXPECT_FALSE(form_->IsClosing()); });
}

// The question marks of the resources page explain the folder choice and
// the repair in the current language.
TEST_F(SettingFormTest, TheResourcesPageQuestionMarksCarryTheirTips) {
  Open();
  Ui([this] {
    ui::Control* local = form_->FindControlByName(u"local_tip");
    ui::Control* repair = form_->FindControlByName(u"repair_tip");
    ASSERT_NE(local, nullptr);
    ASSERT_NE(repair, nullptr);
    // The tips read in English, the language that SetUp starts the framework with.
    EXPECT_EQ(local->GetToolTipText(), u"Choose a folder that already holds the game.");
    EXPECT_EQ(repair->GetToolTipText(),
              u"Checks every game file and downloads the ones that are missing or damaged.");
  });
}

}  // namespace

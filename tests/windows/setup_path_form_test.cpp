// The install-path dialog: it opens on the stored game path as it stands,
// shows the needed and the free space of the folder's file system (red
// below 4 GiB), stores a picked parent with the game folder's name appended,
// refuses a folder whose space cannot be read with a notice, and answers
// exactly once: 1 for OK or Enter, 0 for close, Escape or the system close.
// A new display scale builds it anew, showing what it showed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/window/window_api.h"
#include "platform/window/window_messages.h"
#include "project/Launcher/core/launcher_languages.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/windows/panels/async_modal_runner_manager.h"
#include "project/Launcher/windows/panels/setup_path_form.h"
#include "tests/support/read_file.h"
#include "tests/ui/pixel_fixture.h"
#include "tests/windows/skin_fixture.h"
#include "tests/windows/stub_program.h"
#include "tests/windows/test_window.h"
#include "tests/windows/text_room.h"
#include "ui/controls/label.h"
#include "ui/dpi_manager.h"
#include "ui/global_manager.h"
#include "ui/language_table.h"
#include "ui/render/i_render_context.h"

namespace windows_test {
namespace {

class SetupPathFormTest : public SkinnedUiTest {
 protected:
  void SetUp() override {
    FreeSpace(uint64_t{8} << 30);
    stored_ = platform::UTF8ToUTF16(folder_.path() + "/prog/Valdrenth Game");
    LauncherStore::GetInstance().userFiles.SetGamePath(stored_);
    ASSERT_TRUE(OnUi([this] {
      owner_ = TestWindow::Open(u"setup", u"skin.xml");
      if (owner_ == nullptr) return false;
      LauncherStore::GetInstance().relay().RegisterMainWindow(
          reinterpret_cast<WindowHandle>(owner_->GetHWND()));
      form_ = SetupPathForm::Open(owner_, [this](int32_t result) { answers_.Set(result); });
      return form_ != nullptr;
    }));
  }
  void TearDown() override {
    OnUi([this] {
      LauncherStore::GetInstance().relay().RegisterMainWindow(0);
      if (platform::IsWindow(owner_->GetHWND())) platform::DestroyWindow(owner_->GetHWND());
    });
  }

  std::u16string LabelText(const char16_t* name) {
    return OnUi([&] {
      auto* label = dynamic_cast<ui::Label*>(form_->FindControlByName(name));
      return label != nullptr ? label->GetText() : std::u16string(u"<missing>");
    });
  }
  std::u16string FreeColour() {
    return OnUi([&] {
      auto* label = dynamic_cast<ui::Label*>(form_->FindControlByName(u"lable_free_space"));
      return label->GetStateTextColor(ui::kControlStateNormal);
    });
  }
  bool OwnerEnabled() { return OnUi([&] { return platform::IsWindowEnabled(owner_->GetHWND()); }); }
  void Click(const char16_t* name) {
    OnUi([&] { form_->FindControlByName(name)->Activate(); });
  }
  void Key(uint32_t key) {
    OnUi([&] { platform::SendMessage(form_->GetHWND(), platform::WM_KEYDOWN, key, 0); });
  }

  std::u16string stored_;
  TestWindow* owner_ = nullptr;
  SetupPathForm* form_ = nullptr;
  Awaited<int32_t> answers_;
};

TEST_F(SetupPathFormTest, OpensOnTheStoredPathWithTheSpaceOfItsFileSystem) {
  // The stored path is where a confirm installs: no second folder name.
  EXPECT_EQ(stored_, LabelText(u"text_set_path"));
  EXPECT_EQ(u"Required disk space: 4.00G", LabelText(u"lable_need_space"));
  EXPECT_EQ(u"Available disk space: 8.00G", LabelText(u"lable_free_space"));
  EXPECT_EQ(u"graya2", FreeColour());
  EXPECT_FALSE(OwnerEnabled());
}

TEST_F(SetupPathFormTest, FreeSpaceBelowFourGibibytesTurnsRed) {
  struct Case {
    uint64_t bytes;
    const char16_t* text;
    const char16_t* colour;
  } cases[] = {
      {uint64_t{7} << 29, u"Available disk space: 3.50G", u"red"},
      {uint64_t{1} << 32, u"Available disk space: 4.00G", u"graya2"},
      {uint64_t{512} << 20, u"Available disk space: 512.00M", u"red"},
      {uint64_t{300} << 10, u"Available disk space: 300.00KB", u"red"},
      {uint64_t{3} << 19, u"Available disk space: 1.50M", u"red"},
  };
  for (const Case& c : cases) {
    FreeSpace(c.bytes);
    ASSERT_TRUE(OnUi([&] { return form_->SetPath(stored_, false); }));
    EXPECT_EQ(c.text, LabelText(u"lable_free_space"));
    EXPECT_EQ(c.colour, FreeColour());
  }
}

TEST_F(SetupPathFormTest, APickedParentGetsTheGameFolderNameAndIsStoredAtOnce) {
  const std::string games = folder_.path() + "/Games";
  std::filesystem::create_directories(games);
  ASSERT_TRUE(OnUi([&] { return form_->SetPath(platform::UTF8ToUTF16(games), true); }));
  const std::u16string expected = platform::UTF8ToUTF16(games + "/Valdrenth Game");
  EXPECT_EQ(expected, LabelText(u"text_set_path"));
  EXPECT_EQ(expected, LauncherStore::GetInstance().userFiles.SettingsCopy().gamePath);
  const std::string saved = ReadFile(folder_.path() + "/save/EnvConfig.json");
  EXPECT_NE(std::string::npos, saved.find(games + "/Valdrenth Game")) << saved;

  EXPECT_EQ(u"/Valdrenth Game", SetupPathForm::ComposeGameFolder(u"/"));
  EXPECT_EQ(u"/mnt/d/Valdrenth Game", SetupPathForm::ComposeGameFolder(u"/mnt/d/"));
}

TEST_F(SetupPathFormTest, AFolderWhoseSpaceCannotBeReadChangesNothing) {
  platform::SetDiskSpaceQueryForTesting([](const std::string&, platform::DiskSpace*) { return false; });
  EXPECT_FALSE(OnUi([&] { return form_->SetPath(u"/nowhere", true); }));
  EXPECT_EQ((std::vector<std::string>{"STRING_ERROR_INVALID_DISKSPACE"}), Boxes());
  EXPECT_EQ(stored_, LabelText(u"text_set_path"));
  EXPECT_EQ(stored_, LauncherStore::GetInstance().userFiles.SettingsCopy().gamePath);
}

TEST_F(SetupPathFormTest, EnterConfirmsOnceAndGivesTheOwnerBack) {
  FreeSpace(1024);  // red: the dialog still confirms, the install checks later
  ASSERT_TRUE(OnUi([&] { return form_->SetPath(stored_, false); }));
  Key(platform::VK_RETURN);
  Key(platform::VK_ESCAPE);  // during the fade-out: no second answer
  ASSERT_TRUE(answers_.WaitFor());
  EXPECT_TRUE(OwnerEnabled());
  // Everything posted so far has run: still one answer.
  OnUi([] {});
  EXPECT_EQ((std::vector<int32_t>{1}), answers_.Values());
}

TEST_F(SetupPathFormTest, OkButtonConfirms) {
  Click(u"btn_ok");
  ASSERT_TRUE(answers_.WaitFor());
  EXPECT_EQ(1, answers_.Values()[0]);
}

TEST_F(SetupPathFormTest, EscapeCancels) {
  Key(platform::VK_ESCAPE);
  ASSERT_TRUE(answers_.WaitFor());
  EXPECT_EQ(0, answers_.Values()[0]);
}

TEST_F(SetupPathFormTest, TheSystemCloseCancels) {
  OnUi([&] { platform::SendMessage(form_->GetHWND(), platform::WM_SYSCOMMAND, platform::SC_CLOSE, 0); });
  ASSERT_TRUE(answers_.WaitFor());
  EXPECT_EQ(0, answers_.Values()[0]);
}

TEST_F(SetupPathFormTest, TheCloseButtonCancels) {
  Click(u"btn_close");
  ASSERT_TRUE(answers_.WaitFor());
  EXPECT_EQ(0, answers_.Values()[0]);
}

// The layout is built anew at a new scale: its controls twice the size at
// 192 DPI, the same folder and space in the same colour, without asking the
// disk again (a folder it could no longer tell of would bring its notice
// once more), and the new buttons answer.
TEST_F(SetupPathFormTest, ANewScaleBuildsTheDialogAgainWithWhatItShows) {
  FreeSpace(uint64_t{3} << 29);
  ASSERT_TRUE(OnUi([&] { return form_->SetPath(stored_, false); }));
  const std::u16string free_text = LabelText(u"lable_free_space");
  platform::SetDiskSpaceQueryForTesting([](const std::string&, platform::DiskSpace*) { return false; });
  OnUi([&] {
    // The window's own size follows its owner's ("expand"), which this
    // test's owner keeps; the controls show the scale.
    const int change_height = form_->FindControlByName(u"btn_change")->GetFixedHeight();
    ui::DpiManager::GetInstance()->SetAdaptDPI(true);
    platform::SendMessage(form_->GetHWND(), platform::WM_DPICHANGED, platform::MakeWParam(192, 192), 0);
    platform::UpdateWindow(form_->GetHWND());
    EXPECT_EQ(form_->FindControlByName(u"btn_change")->GetFixedHeight(), 2 * change_height);
  });
  EXPECT_EQ(stored_, LabelText(u"text_set_path"));
  EXPECT_EQ(u"Required disk space: 4.00G", LabelText(u"lable_need_space"));
  EXPECT_EQ(free_text, LabelText(u"lable_free_space"));
  EXPECT_EQ(u"red", FreeColour());
  EXPECT_TRUE(Boxes().empty());
  Click(u"btn_ok");
  OnUi([] {
    ui::DpiManager::GetInstance()->SetScaleFromDpi(96);
    ui::DpiManager::GetInstance()->SetAdaptDPI(false);
    ui::GlobalManager::RescaleFonts();
  });
  ASSERT_TRUE(answers_.WaitFor());
  EXPECT_EQ(1, answers_.Values()[0]);
}

TEST_F(SetupPathFormTest, TheChangeButtonStoresTheFolderThePickerAnswers) {
  const std::string games = folder_.path() + "/Games";
  std::filesystem::create_directories(games);
  // The picker answers, then tells the test through a second, cancelled
  // run that nothing more is pending.
  std::filesystem::create_directories(folder_.path() + "/prog");
  WriteStubProgram(Bin(), "zenity",
                   "printf '%s\\n' \"$@\" > '" + folder_.path() + "/args'\necho '" + games + "'");
  Click(u"btn_change");
  const std::u16string expected = platform::UTF8ToUTF16(games + "/Valdrenth Game");
  // The answer arrives through the UI thread; the store changes with it.
  for (int i = 0;
       i < 100000 && LauncherStore::GetInstance().userFiles.SettingsCopy().gamePath != expected;
       ++i)
    OnUi([] {});
  EXPECT_EQ(expected, LabelText(u"text_set_path"));
  EXPECT_EQ(expected, LauncherStore::GetInstance().userFiles.SettingsCopy().gamePath);
  // The picker opened where the game folder sits: confirming it at once
  // would keep the path.
  const std::string arguments = ReadFile(folder_.path() + "/args");
  EXPECT_NE(std::string::npos, arguments.find("\n--filename=" + folder_.path() + "/prog/\n")) << arguments;
}

TEST_F(SetupPathFormTest, ThePickerOpensWhereTheGameFolderSitsOrItsNearestExistingAncestor) {
  const std::string root = folder_.path();
  std::filesystem::create_directories(root + "/games");
  const struct {
    std::string gamePath;
    std::string start;
  } cases[] = {
      {root + "/games/Valdrenth Game", root + "/games"},
      {root + "/games/Valdrenth Game/", root + "/games"},
      {root + "/missing/deeper/Valdrenth Game", root},
      {"/Valdrenth Game", "/"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::UTF8ToUTF16(c.start),
              SetupPathForm::PickerStartFolder(platform::UTF8ToUTF16(c.gamePath)))
        << c.gamePath;
  }
}

// In every language the change button holds its text with room to spare
// on both sides, and the path is drawn in the middle of the field's box.
TEST_F(SetupPathFormTest, TheButtonAndThePathHaveTheRoomTheirTextsNeedInEveryLanguage) {
  constexpr int kSideRoom = 8;
  for (const char* code : kLanguageCodes) {
    ASSERT_TRUE(ui::LanguageTable::GetInstance().LoadFromFile(
        platform::UTF8ToUTF16(std::string(LAUNCHER_SKIN_ROOT "/lang/") + code + ".ini")));
    SetupPathForm* form = OnUi([&] { return SetupPathForm::Open(owner_, [](int32_t) {}); });
    ASSERT_NE(form, nullptr);
    // The dialog is laid out when the UI thread paints it.
    for (int i = 0; i < 100 && OnUi([&] { return form->FindControlByName(u"btn_change")->GetPos(true).IsEmpty(); }); ++i) {
    }
    OnUi([&] {
      auto* button = dynamic_cast<ui::Label*>(form->FindControlByName(u"btn_change"));
      auto* path = dynamic_cast<ui::Label*>(form->FindControlByName(u"text_set_path"));
      ASSERT_TRUE(button != nullptr && path != nullptr);
      EXPECT_EQ(TextRoomProblems(*form, kSideRoom), std::vector<std::string>()) << code;
      ui::IRenderContext* render = form->GetRenderContext();
      const ui::UiRect text = render->MeasureText(button->GetText(), button->GetFont(), 0, -1);
      const ui::UiRect buttonRect = button->GetPos(true);
      EXPECT_GE(buttonRect.Width(), text.Width() + 2 * kSideRoom) << code;
      EXPECT_GE(buttonRect.Height(), text.Height()) << code;

      // The path's dark pixels inside the field's border: as much room
      // above them as below.
      const ui::UiRect field = path->GetParent()->GetPos(true);
      const ui::UiRect pathRect = path->GetPos(true);
      int inkTop = field.bottom;
      int inkBottom = field.top;
      for (int y = field.top + 2; y < field.bottom - 2; ++y) {
        for (int x = pathRect.left + 2; x < pathRect.right - 2; ++x) {
          if (((ui::testing::PixelAt(*render, x, y) >> 8) & 0xFF) >= 0x90) continue;
          inkTop = std::min(inkTop, y);
          inkBottom = std::max(inkBottom, y + 1);
        }
      }
      ASSERT_LT(inkTop, inkBottom) << code << ": no path drawn";
      EXPECT_LE(std::abs((inkTop - field.top) - (field.bottom - inkBottom)), 4)
          << code << ": ink rows " << inkTop << "-" << inkBottom << " in " << field.top << "-" << field.bottom;
      platform::DestroyWindow(form->GetHWND());
    });
  }
}

TEST_F(SetupPathFormTest, ACancelledPickerStoresNothing) {
  const std::string marker = folder_.path() + "/picked";
  WriteStubProgram(Bin(), "zenity", "touch '" + marker + "'\nexit 1");
  Click(u"btn_change");
  for (int i = 0; i < 100000 && jov_comp::AsyncModalRunnerManager::GetInstance().RunnerCount() != 0; ++i)
    OnUi([] {});
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(stored_, LabelText(u"text_set_path"));
  EXPECT_EQ(stored_, LauncherStore::GetInstance().userFiles.SettingsCopy().gamePath);
}

}  // namespace
}  // namespace windows_test

/*
 * Checks LauncherStore against a temporary program and save folder. It covers what Init reads and
 * writes on a first or later start, the fallback to the copy kept beside the settings file, and
 * the text for unusable gate settings. It also covers the small save files, and how ApplySettings
 * saves, applies limits, writes the autostart entry and reports records. ScopedEventServices
 * routes the store's records to a fake transport, so each test can read what was queued or sent at
 * once.
 */
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/store_download_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "project/Launcher/services/system/system_info.h"
#include "tests/services/fake_event_services.h"
#include "tests/core/store_fixture.h"

namespace {

// The exact file the store writes when only the language index and the game path differ from the
// defaults.
std::string DefaultSettingsText(int languageType, const std::string& gamePath) {
  return "{\n"
         "\t\"autoUpdate\" : true,\n"
         "\t\"automaticStart\" : false,\n"
         "\t\"closeToHide\" : false,\n"
         "\t\"downloadLimit\" : false,\n"
         "\t\"downloadSpeed\" : 4096,\n"
         "\t\"gamePath\" : \"" + gamePath + "\",\n"
         "\t\"languageType\" : " + std::to_string(languageType) + ",\n"
         "\t\"predlcLimit\" : false,\n"
         "\t\"predlcSpeed\" : 4096\n"
         "}";
}

}  // namespace

// Rows give the locale, whether KVOR.exe sits beside the program, and the expected stored index,
// shown index and code. With the executable present the game path is the program folder; otherwise
// it is prog/Valdrenth Game. Index 2 is stored as found but shown as 3 with code ko.
TEST(LauncherStoreInitTest, FirstRunDefaultsFollowTheLocale) {
  struct Case {
    const char* locale;
    bool gameBesideProgram;
    int storedType;
    int shownType;
    const char* code;
  } cases[] = {
      {"es_ES.UTF-8", true, 9, 9, "es"},
      {"ja_JP.UTF-8", false, 2, 3, "ko"},
      {"ar_SA.UTF-8", false, 0, 0, "en"},
      {"zh_SG.UTF-8", false, 4, 4, "zh_TW"},
      {"C", true, 0, 0, "en"},
  };
  for (const Case& c : cases) {
    ScopedStoreFolder scope(c.locale);
    if (c.gameBesideProgram) scope.folder.Write("prog/KVOR.exe", "exe");
    scope.store.Init();
    std::string gamePath =
        c.gameBesideProgram ? scope.folder.File("prog") : scope.folder.File("prog/Valdrenth Game");
    EXPECT_EQ(scope.folder.Read("save/EnvConfig.json"), DefaultSettingsText(c.storedType, gamePath))
        << c.locale;
    EXPECT_EQ(scope.store.userFiles.settings.languageType, c.shownType) << c.locale;
    EXPECT_EQ(scope.store.userFiles.settings.languageCode, c.code) << c.locale;
    EXPECT_TRUE(scope.store.ui.firstRun);
    EXPECT_TRUE(scope.store.ui.closeQuestionPending);
    EXPECT_EQ(scope.folder.Read("save/Log.json"),
              "{\n"
              "\t\"downloadSize\" : 0,\n"
              "\t\"downloadSpeed\" : 0,\n"
              "\t\"downloadTime\" : 0,\n"
              "\t\"downloadVersion\" : \"\",\n"
              "\t\"firstInstall\" : true\n"
              "}");
    // Init fills the rename map with two entries even on a first start.
    EXPECT_EQ(scope.store.channel.renameMap.size(), 2u);
  }
}

// A file that parses as an object is not a first run. The wrongly typed downloadSpeed keeps its
// default of 4096, the game path takes its default, and the file stays byte for byte as it was.
TEST(LauncherStoreInitTest, WronglyTypedSettingsAreKeptAndNotRewritten) {
  ScopedStoreFolder scope;
  scope.folder.Write("save/EnvConfig.json", R"({"downloadSpeed": "100"})");
  scope.store.Init();
  EXPECT_FALSE(scope.store.ui.firstRun);
  EXPECT_EQ(scope.store.userFiles.settings.downloadSpeed, 4096);
  EXPECT_EQ(scope.store.userFiles.settings.gamePath,
            ScopedStoreFolder::U16(scope.folder.File("prog/Valdrenth Game")));
  EXPECT_EQ(scope.folder.Read("save/EnvConfig.json"), R"({"downloadSpeed": "100"})");
}

TEST(LauncherStoreInitTest, SettingsThatAreNotJsonAreReplacedByDefaults) {
  // Text that is not JSON, a root array, an empty file and valid JSON padded to 2 MiB (2u << 20
  // bytes) are all refused. The start then counts as a first run, and the default file is written.
  for (const std::string& broken : std::vector<std::string>{"not json at all", "[1, 2]", "",
                                                          "{}" + std::string(2u << 20, ' ')}) {
    ScopedStoreFolder scope;
    scope.folder.Write("save/EnvConfig.json", broken);
    scope.store.Init();
    EXPECT_TRUE(scope.store.ui.firstRun) << broken.size();
    EXPECT_EQ(scope.folder.Read("save/EnvConfig.json"),
              DefaultSettingsText(0, scope.folder.File("prog/Valdrenth Game")));
  }
}

// The player chose where the game lives and how the launcher closes; then
// the settings file is damaged (a power loss or a full disk empties it or
// cuts it short, a crashed file system leaves zeros). The next start reads
// the copy the last save left beside it: the game's folder and the choices
// stay, no first run is shown, and the file is whole again. A file the
// player deleted is a fresh start.
TEST(LauncherStoreInitTest, DamagedSettingsFallBackToTheCopyOfTheLastSave) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    bool kept;
  };
  const Case cases[] = {
      {"emptied", [](const std::string& path) { fs::resize_file(path, 0); }, true},
      {"cut short", [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }, true},
      {"zeros", [](const std::string& path) { std::ofstream(path) << std::string(300, '\0'); }, true},
      {"deleted", [](const std::string& path) { fs::remove(path); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedStoreFolder scope;
    scope.store.Init();
    const std::u16string chosen = ScopedStoreFolder::U16(scope.folder.File("games/Valdrenth Game"));
    scope.store.userFiles.SetCloseToHide(true);
    // ChangeGameFolder saves the settings, so saved holds the file with both choices in it before
    // the damage.
    scope.store.ChangeGameFolder(chosen);
    const std::string saved = scope.folder.Read("save/EnvConfig.json");
    c.damage(scope.folder.File("save/EnvConfig.json"));

    // A second store given the same program location reads the save folder the first one wrote.
    LauncherStore next;
    next.SetProgramLocation(ScopedStoreFolder::U16(scope.folder.File("prog/")),
                            ScopedStoreFolder::U16(scope.ProgramPath()));
    next.Init();
    EXPECT_EQ(next.ui.firstRun, !c.kept);
    EXPECT_EQ(next.userFiles.settings.gamePath == chosen, c.kept);
    EXPECT_EQ(next.userFiles.settings.closeToHide, c.kept);
    if (c.kept) {
      // A recovered start also puts the file back to the exact bytes of the last save.
      EXPECT_EQ(scope.folder.Read("save/EnvConfig.json"), saved);
    }
  }

  // Settings an earlier version saved without a copy get one at the first
  // start that reads them.
  ScopedStoreFolder scope;
  const std::string earlier = "{\"gamePath\": \"" + scope.folder.File("games/Valdrenth Game") + "\"}";
  scope.folder.Write("save/EnvConfig.json", earlier);
  scope.store.Init();
  // The first start leaves the earlier file's bytes as they were. The next start still recovers
  // from the copy once the file is emptied.
  EXPECT_EQ(scope.folder.Read("save/EnvConfig.json"), earlier);
  fs::resize_file(scope.folder.File("save/EnvConfig.json"), 0);
  LauncherStore next;
  next.SetProgramLocation(ScopedStoreFolder::U16(scope.folder.File("prog/")),
                          ScopedStoreFolder::U16(scope.ProgramPath()));
  next.Init();
  EXPECT_FALSE(next.ui.firstRun);
  EXPECT_EQ(next.userFiles.settings.gamePath, ScopedStoreFolder::U16(scope.folder.File("games/Valdrenth Game")));
}

TEST(LauncherStoreInitTest, LanguageFromOverrideOrStoredIndex) {
  struct Case {
    const char* stored;
    std::u16string override;
    int type;
    const char* code;
  } cases[] = {
      {R"({"languageType": 0})", u"de", 15, "de"},
      {R"({"languageType": 0})", u"DE", 0, "en"},
      {R"({"languageType": 40})", u"", 40, "en"},
      {R"({"languageType": -3})", u"", -3, "en"},
      {R"({"languageType": 2})", u"", 3, "ko"},
      {R"({"languageType": 5})", u"ja", 3, "ko"},
  };
  // A code override that names a language exactly wins, so de gives 15, while "DE" falls back to
  // the stored index. Stored 40 and -3 are kept as the index with code en. Stored 2 and the
  // override ja both show 3 with ko, and every start sets the UI channel to KR.
  for (const Case& c : cases) {
    ScopedStoreFolder scope;
    scope.folder.Write("save/EnvConfig.json", c.stored);
    std::string channel;
    StoreHooks hooks;
    hooks.setUiChannel = [&channel](const std::string& value) { channel = value; };
    scope.store.SetHooks(hooks);
    scope.store.Init(c.override);
    EXPECT_EQ(scope.store.userFiles.settings.languageType, c.type) << c.stored;
    EXPECT_EQ(scope.store.userFiles.settings.languageCode, c.code) << c.stored;
    EXPECT_EQ(channel, "KR");
  }
}

// A gate settings file that is there but unusable leaves the built-in gates
// in place, and a failed gate request then says the settings were unusable
// rather than only what the built-in gate's address did.
TEST(LauncherStoreInitTest, UnusableGateSettingsAreNamedWhenTheGateFails) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    bool unusable;
  };
  // An absent or usable file leaves gateConfigProblem empty, while broken JSON, an empty file or a
  // root array sets it.
  const Case cases[] = {{"absent", nullptr, false},
                        {"usable", R"({"GateURLs": ["a"]})", false},
                        {"not JSON", "{\"GateURLs\": [", true},
                        {"empty", "", true},
                        {"an array", "[1, 2]", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedStoreFolder scope;
    if (c.text) scope.folder.Write("save/setting.json", c.text);
    scope.store.Init();
    EXPECT_EQ(!scope.store.channel.gateConfigProblem.empty(), c.unusable)
        << scope.store.channel.gateConfigProblem;
    // When the problem is set, the failure text starts by naming save/setting.json and still
    // carries the request's own failure after it; otherwise it is only the request failure.
    const std::string text = scope.store.GateRequestFailureText("Couldn't resolve host name");
    if (c.unusable) {
      EXPECT_EQ(text.rfind("Settings unusable (save/setting.json: ", 0), 0u) << text;
      EXPECT_NE(text.find("Request Failed:Couldn't resolve host name"), std::string::npos);
    } else {
      EXPECT_EQ(text, "Request Failed:Couldn't resolve host name");
    }
  }
}

TEST(LauncherStoreInitTest, SmallFilesOfTheSaveFolder) {
  ScopedStoreFolder scope;
  scope.folder.Write("save/EnvConfig.json", "{\"gamePath\": \"" + scope.folder.File("game") + "\"}");
  // install_package_type comes from extra_config.txt. With no save/gid.txt, the gid is read from
  // save/gid.txt in the game folder.
  scope.folder.Write("save/extra_config.txt", R"({"install_package_type": "steam"})");
  scope.folder.Write("game/save/gid.txt", "from-game-folder");
  scope.folder.Write("save/setting.json", R"({"GateURLs": ["a", "b"], "QaGate": 1})");
  scope.store.Init();
  EXPECT_EQ(scope.store.channel.installPackageType, "steam");
  EXPECT_EQ(scope.store.channel.gid, "from-game-folder");
  EXPECT_EQ(scope.store.channel.gateConfig.GateURLs, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(scope.store.channel.gateConfig.QaGate);

  // A gid.txt in the save folder takes precedence and is kept verbatim, line ending included.
  scope.folder.Write("save/gid.txt", "gid-1\r\n");
  scope.store.LoadGid();
  EXPECT_EQ(scope.store.channel.gid, "gid-1\r\n");

  // A file grown past any sensible size is not read into memory.
  std::filesystem::resize_file(scope.folder.File("save/gid.txt"), 2u << 20);
  scope.store.LoadGid();
  // The 2 MiB file is skipped, and the gid falls back to the one in the game folder.
  EXPECT_EQ(scope.store.channel.gid, "from-game-folder");

  scope.folder.Write("save/extra_config.txt", R"({"install_package_type": {"x": 1}})");
  scope.store.channel.installPackageType = "kept";
  // A wrongly typed package type still counts as a successful load but leaves the previous value
  // in place.
  EXPECT_TRUE(scope.store.LoadExtraConfig());
  EXPECT_EQ(scope.store.channel.installPackageType, "kept");
}

TEST(LauncherStoreInitTest, GameExeMustBeAFileThatOpens) {
  ScopedStoreFolder scope;
  scope.store.userFiles.settings.gamePath = ScopedStoreFolder::U16(scope.folder.File("game"));
  // A missing path and a folder named KVOR.exe both fail. The folder argument lets the check look
  // somewhere other than the stored game path.
  EXPECT_FALSE(scope.store.GameExeExists());
  std::filesystem::create_directories(scope.folder.File("game/KVOR.exe"));
  EXPECT_FALSE(scope.store.GameExeExists());
  scope.folder.Write("other/KVOR.exe", "x");
  EXPECT_TRUE(scope.store.GameExeExists(ScopedStoreFolder::U16(scope.folder.File("other"))));
}

class ApplySettingsTest : public ::testing::Test {
 protected:
  // Init runs on an existing empty settings file, which is then removed, so Saved tells whether an
  // ApplySettings call wrote the file again.
  void SetUp() override {
    StoreHooks hooks;
    hooks.applySpeedLimit = [this](int32_t mode) { limitModes_.push_back(mode); };
    scope_.store.SetHooks(hooks);
    scope_.folder.Write("save/EnvConfig.json", "{}");
    scope_.store.Init();
    std::filesystem::remove(scope_.folder.File("save/EnvConfig.json"));
  }

  LauncherSettings Edited() const { return scope_.store.userFiles.settings; }
  bool Saved() const { return scope_.folder.Exists("save/EnvConfig.json"); }

  ScopedStoreFolder scope_;
  FakeEventEnvironment env_;
  FakeEventTransport transport_;
  // Members are built in declaration order, so the store and the fakes exist before services_
  // takes their addresses, and services_ is destroyed first.
  ScopedEventServices services_{&scope_.store, &env_, &transport_};
  std::vector<int32_t> limitModes_;
};

TEST_F(ApplySettingsTest, AnUnchangedCopyChangesNothing) {
  scope_.store.ApplySettings(Edited());
  EXPECT_FALSE(Saved());
  EXPECT_TRUE(limitModes_.empty());
  EXPECT_TRUE(transport_.sent.empty());
  EXPECT_FALSE(scope_.store.ui.languageChanged);
}

TEST_F(ApplySettingsTest, ClosingToExitSavesAndReportsTwo) {
  scope_.store.userFiles.settings.closeToHide = true;
  LauncherSettings edited = Edited();
  edited.closeToHide = false;
  scope_.store.ApplySettings(edited);
  EXPECT_TRUE(Saved());
  // Changing closeToHide from true to false is reported as close_set "2". if_autostart is absent
  // because that setting did not change, install_speed_limit is "0" because the limit is off, and
  // the record is queued rather than sent at once.
  Json::Value record = transport_.OnlyRecord();
  EXPECT_EQ(record["log_type"], "ovdnlepcstartersetting");
  EXPECT_EQ(record["close_set"], "2");
  EXPECT_FALSE(record.isMember("if_autostart"));
  EXPECT_EQ(record["install_speed_limit"], "0");
  EXPECT_EQ(transport_.sent[0].route, FakeEventTransport::Sent::kQueued);
}

TEST_F(ApplySettingsTest, LimitsAndLanguage) {
  LauncherSettings edited = Edited();
  edited.downloadLimit = true;
  edited.downloadSpeed = 300;
  edited.predlcSpeed = 200;  // limit off: sent as 0
  edited.languageType = 12;
  scope_.store.ApplySettings(edited);
  // Both speed limits are applied again, mode 0 and then mode 1. The pre-download limit is off, so
  // it is reported as "0" despite its speed of 200.
  EXPECT_EQ(limitModes_, (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(scope_.store.ui.languageChanged);
  EXPECT_EQ(scope_.store.userFiles.settings.languageCode, "pt_BR");
  Json::Value record = transport_.OnlyRecord();
  EXPECT_EQ(record["install_speed_limit"], "300");
  EXPECT_EQ(record["pre_install_speed_limit"], "0");
  EXPECT_EQ(record["language"], "pt_BR");
  EXPECT_FALSE(record.isMember("close_set"));

  LauncherSettings outside = Edited();
  outside.languageType = -7;
  scope_.store.ApplySettings(outside);
  // An index outside the table, -7, still sets a language, with code en.
  EXPECT_EQ(scope_.store.userFiles.settings.languageCode, "en");
}

TEST_F(ApplySettingsTest, StartingWithTheSessionWritesTheAutostartEntry) {
  LauncherSettings edited = Edited();
  edited.automaticStart = true;
  scope_.store.ApplySettings(edited);
  EXPECT_TRUE(scope_.store.userFiles.settings.automaticStart);
  // The entry is a desktop file under config/autostart, and its X-VDLLauncher-Path line names the
  // program.
  EXPECT_NE(scope_.folder.Read("config/autostart/VDLLauncher.desktop")
                .find("\nX-VDLLauncher-Path=" + scope_.ProgramPath() + "\n"),
            std::string::npos);
  EXPECT_EQ(transport_.OnlyRecord()["if_autostart"], "1");

  // Already there with the same program: nothing is written, the setting stays on.
  scope_.store.userFiles.settings.automaticStart = false;
  scope_.store.ApplySettings(edited);
  EXPECT_TRUE(scope_.store.userFiles.settings.automaticStart);
  EXPECT_EQ(SetMachineRegistryString(u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
                                     u"", u"VDLLauncher", ScopedStoreFolder::U16(scope_.ProgramPath())),
            0);

  // Turning the option off removes the desktop file and reports if_autostart as "0".
  edited.automaticStart = false;
  scope_.store.ApplySettings(edited);
  EXPECT_FALSE(scope_.folder.Exists("config/autostart/VDLLauncher.desktop"));
  EXPECT_EQ(transport_.sent.back().body.find("\"if_autostart\":\"0\"") != std::string::npos, true);
}

TEST_F(ApplySettingsTest, AnAutostartEntryThatCannotBeWrittenLeavesTheSettingOff) {
  // XDG_CONFIG_HOME naming a plain file makes the autostart folder impossible to create. The
  // setting therefore stays off and is reported as "0", and the settings are still saved.
  scope_.folder.Write("blocker", "a file where the config folder should be");
  ::setenv("XDG_CONFIG_HOME", scope_.folder.File("blocker").c_str(), 1);
  LauncherSettings edited = Edited();
  edited.automaticStart = true;
  scope_.store.ApplySettings(edited);
  EXPECT_FALSE(scope_.store.userFiles.settings.automaticStart);
  EXPECT_EQ(transport_.OnlyRecord()["if_autostart"], "0");
  EXPECT_TRUE(Saved());
}

// The download manager's speed report ("pause", "done") leaves at once, not
// with the queued records of the idle ticks: a pause may be followed by the
// player closing the launcher before the queue is sent.
TEST(StoreDownloadHostTest, SpeedReportsAreSentAtOnce) {
  for (const char* action : {"pause", "done"}) {
    ScopedStoreFolder scope;
    FakeEventEnvironment env;
    FakeEventTransport transport;
    ScopedEventServices services(&scope.store, &env, &transport);
    StoreDownloadHost host(scope.store);
    // The two speed arguments and the action go out as one ovdnlepclauncher record, sent at once
    // to the track URL.
    host.SendLauncherEvent("1.500", "0.250", action);
    Json::Value record = transport.OnlyRecord();
    ASSERT_EQ(transport.sent.size(), 1u) << action;
    EXPECT_EQ(transport.sent[0].route, FakeEventTransport::Sent::kSentNow) << action;
    EXPECT_EQ(transport.sent[0].url, transport.TrackUrl());
    EXPECT_EQ(record["log_type"], "ovdnlepclauncher");
    EXPECT_EQ(record["action_type"], action);
    EXPECT_EQ(record["speed"], "1.500");
  }
}

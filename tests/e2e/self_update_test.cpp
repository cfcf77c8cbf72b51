// The self-update end to end in a temporary program folder: the old launcher
// starts its copy, the copy waits for it, replaces "launcher.exe", moves the
// engine files, installs the fonts, restarts the launcher and is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/instance/instance_lock.h"
#include "platform/process/process.h"
#include "project/Launcher/services/download/file_md5.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "project/Launcher/services/system/self_update.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string Md5OfFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string md5;
  int64_t size = 0;
  return FileMd5(file, md5, size) ? md5 : std::string();
}

void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A child whose input and output are pipes of the test. Its output is
// inherited by every process it starts, so the pipe ends only when all of
// them have ended.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args,
        const std::vector<std::string>& environment) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
      std::vector<char*> argv = {const_cast<char*>(program.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = fdopen(out[0], "r");
  }
  ~Child() {
    CloseInput();
    if (output_) fclose(output_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  // The next line of output; false at the end of it.
  bool ReadLine(std::string* line) {
    char buffer[512];
    if (output_ == nullptr || fgets(buffer, sizeof(buffer), output_) == nullptr) return false;
    *line = buffer;
    if (!line->empty() && line->back() == '\n') line->pop_back();
    return true;
  }
  void CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  FILE* output_ = nullptr;
};

// The program folder of an installed launcher: the program copied in as an
// installer copies it, executable as it was built.
std::string InstallLauncher(const TempFolder& tmp) {
  const std::string app = tmp.File("app/");
  fs::create_directories(app);
  fs::copy_file(SELF_UPDATE_PROGRAM, app + "launcher.exe");
  return app;
}

// The launcher's map as the update adopts it when it stages a launcher: it
// names the staged program's digest and size.
void AdoptMapNaming(const std::string& app, const std::string& md5, size_t size) {
  Write(app + "launcher_version_map.txt", "{\"version\": {\"md5\": \"1.0.1\"}, \"launcher.exe\": {\"md5\": \"" +
                                              md5 + "\", \"size\": " + std::to_string(size) + "}}");
}

// The staged launcher as the update leaves it: written like any download,
// with no execute permission, and named by the launcher's map.
void Stage(const std::string& app, const std::string& bytes) {
  Write(app + "update/launcher.exe", bytes);
  AdoptMapNaming(app, Md5OfFile(app + "update/launcher.exe"), bytes.size());
}

std::vector<std::string> Environment(const TempFolder& tmp) {
  return {"HOME=" + tmp.File("home"), "XDG_DATA_HOME=" + tmp.File("data"),
          "XDG_CONFIG_HOME=" + tmp.File("config"), "XDG_RUNTIME_DIR=" + tmp.File("run")};
}

bool IsExecutable(const std::string& path) {
  return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// Also when "launcher.exe" is gone by the time the copy replaces it (deleted
// while the old launcher ran): the new launcher is put in place as a program
// that starts, not with the mode of the downloaded file.
TEST(SelfUpdateEndToEnd, TheCopyWaitsReplacesAppliesRestartsAndIsGone) {
  const struct {
    const char* what;
    bool deletedWhileRunning;
  } cases[] = {
      {"launcher.exe in place", false},
      {"launcher.exe deleted while the old launcher runs", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    const std::string app = InstallLauncher(tmp);
    const std::string program = SELF_UPDATE_PROGRAM;
    // The new launcher: the same program with bytes after its end, so its
    // digest differs and it still runs.
    Stage(app, ReadFile(program) + std::string("new launcher build"));
    const std::string newDigest = Md5OfFile(app + "update/launcher.exe");
    Write(app + "cef/libcef.so", "old engine");
    Write(app + "update/cef/libcef.so", "new engine");
    Write(app + "update/cef/locales/en-US.pak", "new locale");
    WriteJsonStringList(app + "update/cef_update.txt",
                        {"cef/libcef.so", "cef/locales/en-US.pak"});
    Write(app + "update/NewFont.ttf", "font bytes");
    WriteJsonStringList(app + "update/font_update.txt", {"NewFont.ttf"});

    Child old(app + "launcher.exe", {"old_launcher"}, Environment(tmp));
    ASSERT_GT(old.pid(), 0);

    std::string line;
    ASSERT_TRUE(old.ReadLine(&line));
    ASSERT_EQ(line, "old copy_started");
    ASSERT_TRUE(old.ReadLine(&line));
    // The copy found the old launcher and watches it.
    EXPECT_EQ(line, "copy waiting " + std::to_string(old.pid()));
    EXPECT_TRUE(fs::exists(app + "launcher_temp.exe"));

    // While the old launcher runs, nothing has been replaced.
    EXPECT_NE(Md5OfFile(app + "launcher.exe"), newDigest);
    EXPECT_EQ(ReadFile(app + "cef/libcef.so"), "old engine");
    if (c.deletedWhileRunning) {
      ASSERT_TRUE(fs::remove(app + "launcher.exe"));
    }

    old.CloseInput();
    std::vector<std::string> story;
    while (old.ReadLine(&line)) story.push_back(line);
    EXPECT_EQ(old.Wait(), 0);

    // The restarted launcher may speak before the copy tells it started it.
    // The old fonts go only as the copy puts the new ones in place.
    ASSERT_EQ(story.size(), 7u);
    std::sort(story.begin() + 5, story.end());
    const std::vector<std::string> expected = {"old exit",           "copy launcher_ended",
                                               "copy launcher_replaced", "copy fonts_removed",
                                               "copy lists_applied", "copy restarted",
                                               "started " + newDigest};
    EXPECT_EQ(story, expected);
    EXPECT_EQ(Md5OfFile(app + "launcher.exe"), newDigest);
    // Every later start (a desktop entry, the autostart) can run it too.
    EXPECT_TRUE(IsExecutable(app + "launcher.exe"));
    EXPECT_EQ(ReadFile(app + "cef/libcef.so"), "new engine");
    EXPECT_EQ(ReadFile(app + "cef/locales/en-US.pak"), "new locale");
    EXPECT_FALSE(fs::exists(app + "update/cef_update.txt"));
    EXPECT_EQ(ReadFile(tmp.File("data/fonts/NewFont.ttf")), "font bytes");
    EXPECT_EQ(ReadFile(app + "NewFont.ttf"), "font bytes");
    EXPECT_FALSE(fs::exists(app + "update/font_update.txt"));
    // What was put in place is gone from the update folder: the staged
    // program, the browser files with their folders, the font.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(app + "update"))
      left.push_back(fs::relative(entry.path(), app + "update").generic_string());
    EXPECT_EQ(left, std::vector<std::string>());
    // The end of the output means every process that held it has ended: the
    // copy is gone, and so is its file.
    EXPECT_FALSE(fs::exists(app + "launcher_temp.exe"));
  }
}

// A staged launcher that is no whole program, or not the launcher the map
// names, never takes the old one's place: the old launcher stays,
// executable, and is the one restarted. The staged file is not always what
// was staged: after a declined restart the next version may be fetched into
// its place, and a download stopped at the exit leaves it at its full size
// with a part never written, a program in its first bytes. One test a case:
// each copies and hashes the whole program several times and starts three
// processes, over half a minute on a loaded machine.
enum class Staged { kCutShort, kErrorPage, kEmpty, kHeaderOnly, kNextHalfFetched, kAnotherBuild };

struct StagedCase {
  const char* name;
  Staged staged;
  bool mappedAsStaged;  // else the map names the next version
  const char* step;
};

// The staged file's bytes in each case, made from the built |program|.
std::string StagedBytes(Staged staged, const std::string& program) {
  switch (staged) {
    case Staged::kCutShort:
      return program.substr(0, program.size() / 2);
    case Staged::kErrorPage:
      return "<html><body>502 Bad Gateway</body></html>";
    case Staged::kEmpty:
      return "";
    case Staged::kHeaderOnly:
      return program.substr(0, 64);
    case Staged::kNextHalfFetched: {
      std::string unfinished = program;
      std::fill(unfinished.begin() + static_cast<std::ptrdiff_t>(unfinished.size() / 2), unfinished.end(), '\0');
      return unfinished;
    }
    case Staged::kAnotherBuild:
      return program + "launcher 1.0.2";
  }
  return program;
}

// Named by its case in test names and failures.
void PrintTo(const StagedCase& c, std::ostream* out) { *out << c.name; }

class AStagedLauncherThatIsNoWholeProgramOrNotTheMappedOne : public testing::TestWithParam<StagedCase> {};

TEST_P(AStagedLauncherThatIsNoWholeProgramOrNotTheMappedOne, LeavesTheOldOneToRestart) {
  const StagedCase& c = GetParam();
  const std::string program = ReadFile(SELF_UPDATE_PROGRAM);
  const std::string staged = StagedBytes(c.staged, program);
  TempFolder tmp;
  const std::string app = InstallLauncher(tmp);
  const std::string oldDigest = Md5OfFile(app + "launcher.exe");
  if (c.mappedAsStaged) {
    Stage(app, staged);
  } else {
    Stage(app, program + "launcher 1.0.1");
    Write(app + "update/launcher.exe", staged);
  }

  Child old(app + "launcher.exe", {"old_launcher"}, Environment(tmp));
  ASSERT_GT(old.pid(), 0);
  old.CloseInput();
  std::vector<std::string> story;
  std::string line;
  while (old.ReadLine(&line)) story.push_back(line);
  EXPECT_EQ(old.Wait(), 0);
  std::sort(story.begin(), story.end());
  EXPECT_TRUE(std::binary_search(story.begin(), story.end(), c.step)) << testing::PrintToString(story);
  EXPECT_TRUE(std::binary_search(story.begin(), story.end(), "started " + oldDigest))
      << testing::PrintToString(story);
  EXPECT_EQ(Md5OfFile(app + "launcher.exe"), oldDigest);
  EXPECT_TRUE(IsExecutable(app + "launcher.exe"));
  // Not put in place: the staged file stays for a later try.
  EXPECT_EQ(ReadFile(app + "update/launcher.exe"), staged);
}

INSTANTIATE_TEST_SUITE_P(
    SelfUpdateEndToEnd, AStagedLauncherThatIsNoWholeProgramOrNotTheMappedOne,
    testing::Values(StagedCase{"cut_short", Staged::kCutShort, true, "copy launcher_not_a_program"},
                    StagedCase{"an_error_page", Staged::kErrorPage, true, "copy launcher_not_a_program"},
                    StagedCase{"empty", Staged::kEmpty, true, "copy launcher_not_a_program"},
                    StagedCase{"only_the_header", Staged::kHeaderOnly, true, "copy launcher_not_a_program"},
                    StagedCase{"the_next_version_fetched_half_into_its_place", Staged::kNextHalfFetched, false,
                               "copy launcher_not_the_mapped_one"},
                    StagedCase{"another_build_than_the_maps", Staged::kAnotherBuild, false,
                               "copy launcher_not_the_mapped_one"}),
    [](const testing::TestParamInfo<StagedCase>& info) { return std::string(info.param.name); });

// The player starts the launcher again at the moment the old one has ended
// and the copy is about to replace it: that launcher runs the program in
// place and holds the launchers' instance lock. The copy puts nothing in
// place under it (neither the program it runs nor the engine files it has
// open) and starts no second launcher; the staged files wait, and the
// running launcher's check asks for the restart again.
TEST(SelfUpdateEndToEnd, ALauncherStartedBeforeTheCopyReplacesItKeepsItsProgramAndNothingIsReplaced) {
  TempFolder tmp;
  const std::string app = InstallLauncher(tmp);
  const std::string oldDigest = Md5OfFile(app + "launcher.exe");
  Stage(app, ReadFile(SELF_UPDATE_PROGRAM) + std::string("new launcher build"));
  Write(app + "cef/libcef.so", "old engine");
  Write(app + "update/cef/libcef.so", "new engine");
  WriteJsonStringList(app + "update/cef_update.txt", {"cef/libcef.so"});
  fs::create_directories(tmp.File("run"));
  ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.File("run"));

  Child old(app + "launcher.exe", {"old_launcher"}, Environment(tmp));
  ASSERT_GT(old.pid(), 0);
  std::string line;
  ASSERT_TRUE(old.ReadLine(&line));
  ASSERT_EQ(line, "old copy_started");
  ASSERT_TRUE(old.ReadLine(&line));
  ASSERT_EQ(line, "copy waiting " + std::to_string(old.pid()));
  // The launcher started meanwhile.
  platform::InstanceLock running("self_update_test_launcher");
  ASSERT_TRUE(running.Acquire());
  old.CloseInput();
  std::vector<std::string> story;
  while (old.ReadLine(&line)) story.push_back(line);
  EXPECT_EQ(old.Wait(), 0);
  EXPECT_EQ(story, (std::vector<std::string>{"old exit", "copy launcher_ended", "copy launcher_running"}));
  EXPECT_EQ(Md5OfFile(app + "launcher.exe"), oldDigest);
  EXPECT_EQ(ReadFile(app + "cef/libcef.so"), "old engine");
  EXPECT_TRUE(fs::exists(app + "update/launcher.exe"));
  EXPECT_TRUE(fs::exists(app + "update/cef_update.txt"));
  EXPECT_FALSE(fs::exists(app + "launcher_temp.exe"));
}

TEST(SelfUpdateEndToEnd, ReplaceRefusesAnyOtherSourceTargetOrProgram) {
  TempFolder tmp;
  const std::string app = InstallLauncher(tmp);
  Write(app + "victim", "keep me");
  Write(app + "update/launcher.exe", "staged");
  const std::vector<std::vector<std::string>> refused = {
      {"./victim", "./launcher.exe", ""},
      {"./update/launcher.exe", "./victim", ""},
      {"./update/launcher.exe", "/tmp/launcher.exe", ""},
      {"./update/../victim", "./launcher.exe", ""},
      {"./update/launcher.exe", "", ""},
      {"", "", "/bin/sh"},
      {"", "", "./victim"}};
  for (const std::vector<std::string>& values : refused) {
    std::vector<std::string> args = {"replace"};
    args.insert(args.end(), values.begin(), values.end());
    Child copy(app + "launcher.exe", args, {"XDG_DATA_HOME=" + tmp.File("data")});
    std::string line;
    ASSERT_TRUE(copy.ReadLine(&line));
    EXPECT_EQ(line, "copy refused") << values[0] << " " << values[1] << " " << values[2];
    EXPECT_EQ(copy.Wait(), kReplaceRefused);
  }
  EXPECT_EQ(ReadFile(app + "victim"), "keep me");
  EXPECT_EQ(ReadFile(app + "launcher.exe"), ReadFile(SELF_UPDATE_PROGRAM));
}

TEST(SelfUpdateArguments, FiveArgumentsWhateverIsEmpty) {
  EXPECT_EQ(SelfUpdateArguments("", false), (std::vector<std::string>{"replace", "", "", ""}));
  EXPECT_EQ(SelfUpdateArguments("./launcher.exe", true),
            (std::vector<std::string>{"replace", "./update/launcher.exe", "./launcher.exe",
                                      "./launcher.exe"}));
  EXPECT_TRUE(IsAcceptedReplaceCommand(".\\update\\launcher.exe", ".\\launcher.exe", ""));
  EXPECT_TRUE(IsAcceptedReplaceCommand("", "", "launcher.exe"));
}

// A refused command says which of its values is wrong.
TEST(SelfUpdateArguments, RefusalsSayWhichValueIsWrong) {
  struct Case {
    std::vector<std::string> values;  // source, target, program
    const char* says;
  };
  const Case cases[] = {
      {{"a", "launcher.exe", ""}, "the file to copy must be update/launcher.exe"},
      {{"", "launcher.exe", ""}, "the file to copy must be update/launcher.exe"},
      {{"update/launcher.exe", "b", ""}, "the file to replace must be launcher.exe"},
      {{"", "", "/bin/sh"}, "the program to start must be launcher.exe"},
      {{"update/launcher.exe", "launcher.exe", "launcher.exe"}, ""},
  };
  for (const Case& c : cases) {
    const std::string said = ReplaceRefusal(c.values[0], c.values[1], c.values[2]);
    EXPECT_EQ(said.substr(0, std::string(c.says).size()), c.says) << said;
    EXPECT_EQ(said.empty(), std::string(c.says).empty());
  }
}

}  // namespace

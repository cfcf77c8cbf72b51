#include "project/Launcher/services/system/self_update.h"

#include <sys/stat.h>
#include <unistd.h>

#include <json/value.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/util/string_util.h"
#include "platform/files/file_operations.h"
#include "platform/process/process.h"
#include "platform/process/program_file.h"
#include "project/Launcher/services/download/file_md5.h"
#include "project/Launcher/services/system/font_installer.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "project/Launcher/services/system/update_lists.h"

namespace {

// "./x", ".\\x" and "x" name the same file of the program's folder.
std::string ProgramRelative(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  if (out.rfind("./", 0) == 0) out.erase(0, 2);
  return out;
}

bool IsProgramFile(const std::string& path, const char* expected) {
  return !path.empty() && ProgramRelative(path) == ProgramRelative(expected);
}

void Tell(const ReplaceObserver& observer, const std::string& step) {
  if (observer.step) observer.step(step);
}

// Removes the temporary executable when it is the program running now.
void DeleteSelf() {
  struct stat mine, temp;
  if (stat("/proc/self/exe", &mine) != 0 || stat(kLauncherTempExe, &temp) != 0) return;
  if (mine.st_dev == temp.st_dev && mine.st_ino == temp.st_ino) unlink(kLauncherTempExe);
}

// The launcher's map is a few entries; a larger file is no map of ours.
constexpr uint64_t kMaxLauncherMapBytes = 1 << 20;

// The digest and size "launcher.exe" has in the launcher's map (the map the
// launcher adopted when it staged the new program), in the map's list or in
// the map itself.
bool MappedLauncher(std::string* md5, int64_t* size) {
  std::string text;
  Json::Value root;
  std::string error;
  if (!platform::ReadFileToString(kLauncherVersionMap, text, kMaxLauncherMapBytes) ||
      !ParseJson(text, root, error) || !root.isObject()) {
    return false;
  }
  const Json::Value& map = root;
  const Json::Value& list = map["list"];
  const Json::Value& entry = list.isObject() ? list["launcher.exe"] : map["launcher.exe"];
  if (!entry.isObject() || !entry["md5"].isString() || !entry["size"].isIntegral()) return false;
  *md5 = entry["md5"].asString();
  for (char& c : *md5) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  *size = entry["size"].asInt64();
  return true;
}

// Whether the staged file is the launcher the map names. The staged file is
// not always what was staged: a later update may be fetching the next
// version into its place, and a download stopped at the exit leaves the file
// at its full size with a part never written.
bool IsMappedLauncher(const std::string& path) {
  std::string wanted, md5;
  int64_t wantedSize = 0, size = 0;
  std::ifstream staged(path, std::ios::binary);
  return MappedLauncher(&wanted, &wantedSize) && staged.is_open() && FileMd5(staged, md5, size) &&
         md5 == wanted && size == wantedSize;
}

// Puts the staged launcher over the program, which keeps its own mode (or
// gets a program's mode when it is gone): the staged file was written by a
// download or a patch, without execute permission. A staged file that is no
// whole program (cut short, an error page, another machine's) or not the
// launcher the map names is left where it is, and the old launcher stays.
std::string ReplaceLauncher() {
  if (!platform::IsRunnableProgram(kStagedLauncherExe)) return "launcher_not_a_program";
  if (!IsMappedLauncher(kStagedLauncherExe)) return "launcher_not_the_mapped_one";
  if (!platform::CopyProgramFile(kStagedLauncherExe, kLauncherExe)) return "launcher_kept";
  // In place: the staged copy has served. One that could not be put in place
  // stays for the next restart to try again.
  platform::RemoveFileIfPresent(kStagedLauncherExe);
  return "launcher_replaced";
}

}  // namespace

std::vector<std::string> SelfUpdateArguments(const std::string& program, bool launcherReplaced) {
  return {"replace", launcherReplaced ? kStagedLauncherExe : "",
          launcherReplaced ? kLauncherExe : "", program};
}

bool StartSelfUpdate(const std::u16string& program, bool launcherReplaced, int* error) {
  if (!platform::CopyFileAtomically(kLauncherExe, kLauncherTempExe, error)) return false;
  std::vector<std::string> argv = {kLauncherTempExe};
  for (std::string& arg : SelfUpdateArguments(kbase::UTF16ToUTF8(program), launcherReplaced)) {
    argv.push_back(std::move(arg));
  }
  return platform::SpawnProcess(argv, platform::SpawnOptions(), nullptr, error);
}

bool KeepFetchedLauncher(const std::string& path) {
  if (platform::IsRunnableProgram(path)) return true;
  platform::MoveFileReplacing(path, path + ".refused");
  return false;
}

bool StartProgram(const std::string& program, const std::string& workingFolder) {
  if (program.empty()) return true;
  platform::SpawnOptions options;
  options.workingFolder = workingFolder;
  return platform::SpawnProcess({program}, options, nullptr, nullptr);
}

std::string ReplaceRefusal(const std::string& source, const std::string& target,
                           const std::string& program) {
  const bool replacing = !source.empty() || !target.empty();
  if (replacing && !IsProgramFile(source, kStagedLauncherExe))
    return "the file to copy must be update/launcher.exe (or both files empty)";
  if (replacing && !IsProgramFile(target, kLauncherExe))
    return "the file to replace must be launcher.exe (or both files empty)";
  if (!program.empty() && !IsProgramFile(program, kLauncherExe))
    return "the program to start must be launcher.exe (or empty)";
  return std::string();
}

bool IsAcceptedReplaceCommand(const std::string& source, const std::string& target,
                              const std::string& program) {
  return ReplaceRefusal(source, target, program).empty();
}

int RunReplaceMode(const std::vector<std::string>& values, const ReplaceObserver& observer,
                   const LauncherInstanceHold& holdInstance) {
  const std::string refusal =
      values.size() != 3 ? "it takes three values: the file to copy, the file to replace and "
                           "the program to start"
                         : ReplaceRefusal(values[0], values[1], values[2]);
  if (!refusal.empty()) {
    std::fprintf(stderr, "launcher: replace refused, %s; nothing done\n", refusal.c_str());
    Tell(observer, "refused");
    return kReplaceRefused;
  }
  // The launcher that started this copy must be gone before its executable
  // and fonts are replaced. Its process is watched, not guessed at.
  const pid_t launcher = platform::RunningParentOf(kLauncherExe);
  Tell(observer, "waiting " + std::to_string(launcher));
  platform::WaitForProcessExit(launcher);
  Tell(observer, "launcher_ended");
  std::shared_ptr<void> instance;
  if (holdInstance && !(instance = holdInstance())) {
    Tell(observer, "launcher_running");
    DeleteSelf();
    return kReplaceDone;
  }

  if (!values[0].empty()) Tell(observer, ReplaceLauncher());
  ApplyCefUpdate();
  // The old launcher's fonts go only now, when the new ones are put in
  // place: a launcher that ended without a copy keeps its fonts.
  std::error_code noFontList;
  if (std::filesystem::is_regular_file(kFontUpdateList, noFontList)) {
    UninstallFonts();
    Tell(observer, "fonts_removed");
  }
  ApplyFontUpdate();
  Tell(observer, "lists_applied");
  instance.reset();  // the restarted launcher takes the lock
  if (!values[2].empty()) {
    Tell(observer, StartProgram(kLauncherExe, std::string()) ? "restarted" : "restart_failed");
  }
  DeleteSelf();
  return kReplaceDone;
}

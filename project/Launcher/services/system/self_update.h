// The launcher's self-update. A running program does not overwrite its own
// executable: on its way out the launcher copies itself to
// "./launcher_temp.exe" and starts that copy in the "replace" mode. The copy
// waits until the launcher's process has ended, puts the staged
// "./update/launcher.exe" in place (only a whole program for this machine
// whose digest is the one "./launcher_version_map.txt" names, and
// "launcher.exe" keeps its executable mode), applies the engine and font
// lists, optionally starts the launcher again, and deletes itself. Every
// path is relative to the program's folder, the working folder of both.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr char kLauncherExe[] = "./launcher.exe";
inline constexpr char kLauncherTempExe[] = "./launcher_temp.exe";
inline constexpr char kStagedLauncherExe[] = "./update/launcher.exe";
inline constexpr char kLauncherVersionMap[] = "./launcher_version_map.txt";

// The copy's arguments after the program: "replace", source, target and the
// program to start, the first two empty unless the launcher was replaced.
std::vector<std::string> SelfUpdateArguments(const std::string& program, bool launcherReplaced);

// Copies the launcher to the temporary executable and starts it, detached,
// with the "replace" arguments. True when the copy runs; else |error| (when
// given) gets the errno of the step that failed.
bool StartSelfUpdate(const std::u16string& program, bool launcherReplaced, int* error = nullptr);

// Whether the launcher fetched to |path| is one the copy would put in place
// (a whole program for this machine). One that is not is set aside as
// |path| + ".refused" and false returned.
bool KeepFetchedLauncher(const std::string& path);

// Starts |program| (no arguments) in |workingFolder| (empty: this process's),
// detached, without a shell. Nothing for an empty path; false when it could
// not be started.
bool StartProgram(const std::string& program, const std::string& workingFolder);

// What the copy tells as it goes (tests and diagnostics); may be empty.
struct ReplaceObserver {
  std::function<void(const std::string& step)> step;
};

// Exit codes of the "replace" mode.
inline constexpr int kReplaceDone = 0;
inline constexpr int kReplaceRefused = 2;

// Whether the three values (source, target, program) are what this
// program's own launcher asks of its copy: the staged launcher over
// "launcher.exe" (or both empty), and "launcher.exe" or nothing to start.
bool IsAcceptedReplaceCommand(const std::string& source, const std::string& target,
                              const std::string& program);
// Why the values are not accepted, in words for standard error; empty when
// they are.
std::string ReplaceRefusal(const std::string& source, const std::string& target,
                           const std::string& program);

// Takes the launchers' single-instance lock for the copy's work, held for
// as long as the returned object lives; null when another launcher holds it.
using LauncherInstanceHold = std::function<std::shared_ptr<void>()>;

// The copy's run: |values| are source, target and program. Refused
// commands touch nothing and leave the copy in place; standard error says
// why. Once the launcher that started it has ended, the copy holds the
// launchers' instance lock (|holdInstance|, when given) while it puts files
// in place, so a launcher the player starts meanwhile does not run a program
// being replaced. When a launcher started before the copy took the lock
// runs, nothing is put in place under it and nothing is started: it finds
// the staged launcher at its check and asks for the restart again.
int RunReplaceMode(const std::vector<std::string>& values, const ReplaceObserver& observer = {},
                   const LauncherInstanceHold& holdInstance = {});

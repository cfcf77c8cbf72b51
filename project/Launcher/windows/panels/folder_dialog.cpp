/*
 * Runs the desktop folder chooser as a child process on the modal runner thread and turns its exit
 * status and output into one posted answer. The constructor disables the owner. RunModal builds
 * the argument vector, waits for the chooser and checks its output with ChosenFolder; EndModal and
 * OnRunFailed are the other ways to an end. All routes meet in Report, where the atomic reported_
 * flag lets only the first caller post, and the posted task enables the owner again before it runs
 * the result closure.
 */
#include "project/Launcher/windows/panels/folder_dialog.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "base/thread/thread_registry.h"
#include "platform/text/utf_conversion.h"
#include "platform/window/window_api.h"

namespace {

// More than any path the file system accepts; a longer answer is no folder.
constexpr size_t kAnswerLimit = 64 * 1024;

}  // namespace

// The native window number is looked up here on the UI thread, so the runner thread only formats
// it into "--attach=".
FolderDialog::FolderDialog(std::u16string title, platform::HWND owner, ResultCallback result,
                           std::u16string startFolder)
    : title_(std::move(title)),
      startFolder_(std::move(startFolder)),
      owner_(owner),
      nativeOwner_(owner != nullptr ? platform::GetNativeWindow(owner) : 0),
      result_(std::move(result)) {
  // Only the task that Report posts enables the owner again, so every way the dialog ends has to
  // reach Report.
  if (owner_ != nullptr) platform::EnableWindow(owner_, false);
}

FolderDialog::~FolderDialog() = default;

std::vector<std::string> FolderDialog::PickerArguments(const std::u16string& title,
                                                       uint64_t nativeOwner,
                                                       const std::u16string& startFolder) {
  // For example, owner 1234, title "Install to" and start "/home/a/Games" give these four plus
  // "--attach=1234", "--title=Install to" and "--filename=/home/a/Games/".
  std::vector<std::string> argv = {"zenity", "--file-selection", "--directory", "--modal"};
  if (nativeOwner != 0) argv.push_back("--attach=" + std::to_string(nativeOwner));
  if (!title.empty()) argv.push_back("--title=" + platform::UTF16ToUTF8(title));
  if (!startFolder.empty()) {
    // The chooser opens inside a name that ends with "/"; without it, it
    // opens on the folder's parent with the folder selected.
    std::string folder = platform::UTF16ToUTF8(startFolder);
    if (folder.back() != '/') folder += '/';
    argv.push_back("--filename=" + folder);
  }
  return argv;
}

std::u16string FolderDialog::ChosenFolder(int exitStatus, const std::string& output) {
  // Escape, a closed chooser and a failed chooser all end with a nonzero status, and each of them
  // becomes an empty answer here.
  if (exitStatus != 0) return {};
  std::string path = output;
  // Only the one trailing newline the chooser prints is dropped, so "/home/a\n" becomes "/home/a".
  // Any newline or NUL that is still left means the text is not a single path.
  if (!path.empty() && path.back() == '\n') path.pop_back();
  if (path.empty() || path.front() != '/') return {};
  if (path.find('\n') != std::string::npos || path.find('\0') != std::string::npos) return {};
  std::error_code error;
  // The error_code overload keeps a missing or unreadable path from throwing, and such a path
  // reads as no folder.
  if (!std::filesystem::is_directory(path, error)) return {};
  return platform::UTF8ToUTF16(path);
}

void FolderDialog::RunModal() {
  // When EndModal has already come, a failed start is reported as nothing chosen instead of as a
  // missing chooser.
  if (!picker_.Start(PickerArguments(title_, nativeOwner_, startFolder_))) {
    Report(ended_ ? kNothingChosen : kPickerMissing, std::u16string());
    return;
  }
  std::string output;
  // Blocks this runner thread until the chooser exits; the Terminate call in EndModal is what cuts
  // the wait short.
  const int status = picker_.ReadOutputAndWait(&output, kAnswerLimit);
  std::u16string folder = ChosenFolder(status, output);
  if (folder.empty())
    Report(kNothingChosen, std::u16string());
  else
    Report(kChosen, std::move(folder));
}

void FolderDialog::EndModal() {
  // ended_ is set before Terminate, so a Start that fails after this point reports nothing chosen.
  ended_ = true;
  picker_.Terminate();
}

void FolderDialog::OnRunFailed() { Report(kNothingChosen, std::u16string()); }

void FolderDialog::Report(int32_t result, std::u16string path) {
  // exchange checks and claims in one step, so only the first of RunModal and OnRunFailed posts an
  // answer.
  if (reported_.exchange(true)) return;
  // The task carries its own copies: the dialog may be gone when it runs.
  kbase::ThreadRegistry::PostTask(
      kThreadUI, [owner = owner_, callback = result_, result, path = std::move(path)] {
        // IsWindow skips an owner that was destroyed before the task ran.
        if (owner != nullptr && platform::IsWindow(owner)) platform::EnableWindow(owner, true);
        if (callback) callback(result, path);
      });
}

#pragma once
// The desktop's file chooser (zenity) for a page's file input, run on a
// thread of its own so the UI thread never waits for the user. Its answer
// goes to the input's callback: the chosen files, or a cancel for anything
// else (Escape, a closed chooser, a chooser that failed or is missing).

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser_handler.h"
#include "platform/process/output_process.h"

namespace jov_comp {

class FileChooser {
 public:
  // |finished| runs on the chooser's thread after the callback has its
  // answer.
  FileChooser(FileDialogParams params, uint64_t native_owner, FileDialogCallbackPtr callback,
              std::function<void()> finished);
  // Closes a chooser still open and waits for its thread; the callback then
  // gets a cancel.
  ~FileChooser();
  FileChooser(const FileChooser&) = delete;
  FileChooser& operator=(const FileChooser&) = delete;

  void Start();

  // The chooser's argument vector: modal to and attached to the owner's
  // native window (0: none), several files or a folder as the mode asks,
  // the input's extensions as its filter.
  static std::vector<std::string> PickerArguments(const FileDialogParams& params,
                                                  uint64_t native_owner);
  // The files of the chooser's answer: absolute paths of existing files (of
  // folders in folder mode), one per line, only the first unless several
  // were asked for; empty unless it ended with status 0.
  static std::vector<std::string> ChosenPaths(FileDialogMode mode, int exit_status,
                                              const std::string& output);

 private:
  void Run();

  const FileDialogParams params_;
  const uint64_t native_owner_;
  const FileDialogCallbackPtr callback_;
  const std::function<void()> finished_;
  platform::OutputProcess picker_;
  std::thread thread_;
};

}  // namespace jov_comp

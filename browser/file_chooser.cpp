/*
 * Runs zenity as a child process on a thread of its own and turns its exit status and output into
 * the file input's answer. PickerArguments builds the command line from the dialog parameters, Run
 * starts the process and reads its output up to kAnswerLimit, and ChosenPaths keeps only lines
 * naming existing files or folders; an empty result becomes Cancel. The destructor terminates a
 * chooser still running and joins the thread, so the thread never outlives the members it reads.
 */
#include "browser/file_chooser.h"

#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>

namespace jov_comp {

namespace {

// More than the paths a user picks by hand; the rest of a longer answer is
// dropped.
constexpr size_t kAnswerLimit = 1024 * 1024;

// A filter entry zenity can use: an extension, as a pattern.
bool IsExtension(const std::string& filter) {
  if (filter.size() < 2 || filter.front() != '.') return false;
  for (char c : filter)
    if (c == ' ' || c == '*' || c == '/' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

}  // namespace

FileChooser::FileChooser(FileDialogParams params, uint64_t native_owner,
                         FileDialogCallbackPtr callback, std::function<void()> finished)
    : params_(std::move(params)),
      native_owner_(native_owner),
      callback_(std::move(callback)),
      finished_(std::move(finished)) {}

FileChooser::~FileChooser() {
  picker_.Terminate();
  if (thread_.joinable()) thread_.join();
}

void FileChooser::Start() { thread_ = std::thread([this] { Run(); }); }

std::vector<std::string> FileChooser::PickerArguments(const FileDialogParams& params,
                                                      uint64_t native_owner) {
  std::vector<std::string> argv = {"zenity", "--file-selection", "--modal"};
  if (native_owner != 0) argv.push_back("--attach=" + std::to_string(native_owner));
  if (params.mode == FileDialogMode::kOpenMultiple) {
    argv.push_back("--multiple");
    // A newline separator matches ChosenPaths' line splitting.
    argv.push_back("--separator=\n");
  }
  if (params.mode == FileDialogMode::kOpenFolder) argv.push_back("--directory");
  if (!params.title.empty()) argv.push_back("--title=" + params.title);
  if (!params.default_file_path.empty()) argv.push_back("--filename=" + params.default_file_path);
  std::string patterns;
  for (const std::string& filter : params.accept_filters) {
    if (!IsExtension(filter)) continue;
    if (!patterns.empty()) patterns += ' ';
    patterns += '*' + filter;
  }
  if (!patterns.empty() && params.mode != FileDialogMode::kOpenFolder)
    argv.push_back("--file-filter=" + patterns);
  return argv;
}

std::vector<std::string> FileChooser::ChosenPaths(FileDialogMode mode, int exit_status,
                                                  const std::string& output) {
  std::vector<std::string> paths;
  // A cancelled or failed chooser exits nonzero, and one that never started leaves -1 from Run:
  // both give no paths and so a Cancel.
  if (exit_status != 0) return paths;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // Blank and relative lines are skipped.
    if (line.empty() || line.front() != '/') continue;
    std::error_code error;
    // The error_code overloads make a path that cannot be checked count as not fitting instead of
    // throwing.
    const bool fits = mode == FileDialogMode::kOpenFolder
                          ? std::filesystem::is_directory(line, error)
                          : std::filesystem::is_regular_file(line, error);
    if (!fits) continue;
    paths.push_back(line);
    // Single-file and folder modes stop at the first fitting line.
    if (mode != FileDialogMode::kOpenMultiple) break;
  }
  return paths;
}

void FileChooser::Run() {
  std::string output;
  int status = -1;
  if (picker_.Start(PickerArguments(params_, native_owner_)))
    status = picker_.ReadOutputAndWait(&output, kAnswerLimit);
  std::vector<std::string> paths = ChosenPaths(params_.mode, status, output);
  if (paths.empty())
    callback_->Cancel();
  else
    callback_->Continue(std::move(paths));
  // Runs after the callback has its answer, still on the chooser's thread.
  if (finished_) finished_();
}

}  // namespace jov_comp

/*
 * Provides the helpers that the update flow's states share. A lock-guarded address-echo URL and a
 * process-wide atomic patch-extension switch hold shared settings, and builders produce the gate
 * and patch request paths. A switch maps download results to message keys, and two walkers delete
 * leftover temporaries. The three callback factories return lambdas that capture nothing: each one
 * looks up the store singleton only when the download manager calls it, then hands the result to
 * the state machine's routing.
 */
#include "project/Launcher/core/flow/flow_helpers.h"

#include <atomic>
#include <filesystem>
#include <mutex>

#include "base/util/string_util.h"
#include "platform/files/file_operations.h"
#include "platform/files/folder_operations.h"
#include "project/Launcher/core/flow/state.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/services/download/request_client.h"
#include "project/Launcher/services/system/launcher_paths.h"
#include "project/Launcher/services/events/usage_events.h"

namespace {

std::mutex g_echoLock;
// A function-local static, so the default is in place before any caller runs, whatever the order
// of static initialisation; it is read and written only under g_echoLock.
std::string& EchoUrlSlot() {
  static std::string url = "https://ip.valdrenth-game.com/";
  return url;
}

// Atomic, so the switch may be set and read from different threads without a lock; false selects
// ".patch".
std::atomic<bool> g_ovdiff{false};

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Drops every character that IsWhiteSpace names, anywhere in the text and not only at the ends: "
// 1.2 .3\n" becomes "1.2.3".
std::string WithoutWhiteSpace(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!IsWhiteSpace(c)) out += c;
  return out;
}

}  // namespace

void SetAddressEchoUrl(const std::string& url) {
  std::lock_guard<std::mutex> hold(g_echoLock);
  EchoUrlSlot() = url;
}

std::string AddressEchoUrl() {
  std::lock_guard<std::mutex> hold(g_echoLock);
  return EchoUrlSlot();
}

std::string ProgramFolderPath(const LauncherStore& store) {
  return NormalizePath(kbase::UTF16ToUTF8(store.ProgramFolder()), true);
}

// Any result not listed here gives an empty string.
std::string ReasonKeyOf(int32_t downloadResult) {
  switch (downloadResult) {
    case kDownloadServerError: return "STRING_ERROR_SERVER_FAILED";
    case kDownloadFileMissing: return "STRING_ERROR_FILE_MISSING";
    case kDownloadNotAFile: return "STRING_ERROR_NOT_A_FILE";
    case kDownloadStalled: return "STRING_ERROR_SERVER_STOPPED";
    case kDownloadUnreachable: return "STRING_ERROR_NO_CONNECTION";
    case kDownloadMd5Mismatch: return "STRING_ERROR_FILE_DAMAGED";
    case kDownloadSizeMismatch: return "STRING_ERROR_SIZE_MISMATCH";
    default: return std::string();
  }
}

std::string ServerNames(const std::vector<std::string>& urls) {
  std::string names;
  for (const std::string& url : urls) {
    const std::string name = ServerName(url);
    // The test is a substring search over the joined text, so a name contained in one already
    // added is skipped as well: with "a.b:80" present, "b:80" is not added.
    if (names.find(name) != std::string::npos) continue;
    names += (names.empty() ? "" : ", ") + name;
  }
  return names;
}

namespace {

// Removes the leftover temporaries below |folder| as the walk finds them
// (folders named |skipped| not entered): a game of 100,000 files is walked,
// never listed into memory.
void RemoveLeftoversBelow(const std::string& folder, const char* skipped) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Permission-denied folders are skipped rather than ending the walk; a folder that cannot be
  // opened at all leaves |error| set, so the loop below does not run.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  // increment(error) ends the walk at the first error instead of throwing; the files found before
  // that point have already been removed.
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    const fs::directory_entry& entry = *it;
    std::error_code kind;
    // A folder, or a link to one (which the walk does not follow), holds no
    // temporary of ours itself.
    if (entry.is_directory(kind)) {
      // Stops the walk from entering this one folder; a folder with the skipped name is matched at
      // any depth, not only at the top.
      if (skipped != nullptr && entry.path().filename() == skipped) it.disable_recursion_pending();
      continue;
    }
    const std::string path = entry.path().string();
    if (platform::IsLeftoverTemporary(path)) platform::RemoveFileIfPresent(path);
  }
}

}  // namespace

void RemoveLeftoversOfEndedRuns(const LauncherStore& store) {
  const std::string update = NormalizePath(kbase::UTF16ToUTF8(UpdateFolderW()), true);
  RemoveLeftoversBelow(store.GameFolder(), "save");
  RemoveLeftoversBelow(update, nullptr);
  // Runs after both walks, so folders that the removals emptied are removed as well; the
  // "predownload" name is passed to this call as the folder to leave.
  platform::RemoveEmptySubfolders(update, {"predownload"});
}

void RemoveLeftoversBesideTheProgram(const LauncherStore& store) {
  std::error_code error;
  // Not recursive: only entries directly in the program folder are checked. The error overload
  // does not throw, and on failure it yields an empty range.
  for (const auto& entry : std::filesystem::directory_iterator(ProgramFolderPath(store), error)) {
    const std::string path = entry.path().string();
    if (entry.is_regular_file(error) && platform::IsLeftoverTemporary(path)) {
      platform::RemoveFileIfPresent(path);
    }
  }
}

std::string BuildGateUrl(const LauncherStore& store, const std::string& deviceId) {
  // An empty GateKey falls back to a key built from the local game version: version "1.0.5" gives
  // "WIN10KOREA_1.0.5" before encoding.
  const std::string key = store.channel.gateConfig.GateKey.empty()
                              ? "WIN10KOREA_" + store.worker.localGameVersion
                              : store.channel.gateConfig.GateKey;
  std::string url = "get/urls?key=" + PercentEncode(WithoutWhiteSpace(key)) +
                    "&udid=" + PercentEncode(WithoutWhiteSpace(deviceId));
  if (store.channel.gateConfig.QaGate) url += "&is_qa=true";
  return url;
}

std::string MakePatchUrl(const LauncherStore& store, int32_t mode, const std::string& name) {
  std::string version;
  // Every mode other than kLauncherFlow uses the game version as it is; the launcher version
  // "2.1.3" becomes "2_1_3", giving "patchs/2_1_3/<name>".
  if (mode != kLauncherFlow) {
    version = store.worker.localGameVersion;
  } else {
    version = store.worker.launcherVersion;
    for (char& c : version)
      if (c == '.') c = '_';
  }
  return "patchs/" + version + "/" + name;
}

void SetPatchExtensionOvdiff(bool ovdiff) { g_ovdiff = ovdiff; }
bool PatchExtensionIsOvdiff() { return g_ovdiff; }
const char* PatchExtension() { return g_ovdiff ? ".ovdiff" : ".patch"; }

FileDoneCallback RouteFileDoneCallback() {
  return [](int32_t user, int32_t result, std::string urlPath, std::string message) {
    LauncherStore::GetInstance().stateMachine().RouteFileDone(user, result, std::move(urlPath),
                                               std::move(message));
  };
}

MemoryDoneCallback RouteRequestDoneCallback() {
  return [](int32_t user, int32_t result, std::string key, const char* data, int64_t length,
            std::string message) {
    LauncherStore::GetInstance().stateMachine().RouteRequestDone(user, result, std::move(key), data, length,
                                                  std::move(message));
  };
}

ProbeDoneCallback RouteProbeDoneCallback() {
  return [](int32_t user, int32_t result, std::string key, bool exists, std::string message) {
    LauncherStore::GetInstance().stateMachine().RouteProbeDone(user, result, std::move(key), exists,
                                                std::move(message));
  };
}

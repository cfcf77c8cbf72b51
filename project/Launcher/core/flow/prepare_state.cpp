#include "project/Launcher/core/flow/prepare_state.h"

#include <json/value.h>

#include <algorithm>
#include <fstream>

#include "base/util/string_util.h"
#include "platform/files/file_operations.h"
#include "platform/files/folder_operations.h"
#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/flow/pre_download_state.h"
#include "project/Launcher/core/gate_config.h"
#include "project/Launcher/core/gate_pages.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/version_map.h"
#include "project/Launcher/services/system/device_id.h"
#include "project/Launcher/services/download/download_service.h"
#include "project/Launcher/services/download/file_md5.h"
#include "project/Launcher/services/download/folder_digests.h"
#include "project/Launcher/services/download/thread_starter.h"
#include "project/Launcher/services/download/resume_info.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "project/Launcher/services/system/launcher_paths.h"

namespace {

// The launcher's files that the first check hashes when its map is missing,
// besides everything under "cef".
const char* const kLauncherListedFiles[] = {"resources.zip", "SourceHanSansCNRegular.ttf",
                                            "SourceHanSansCNBold.ttf", "LomaN.ttf", "LomaB.ttf"};

bool OpensForReading(const std::string& path) { return std::ifstream(path).is_open(); }

// The digest of a file found in a folder without its map: taken from the
// file's mark when it is unchanged since a check (a downloaded file moved
// into place keeps it), else hashed.
bool LocalFileDigest(const std::string& path, std::string* md5, int64_t* size) {
  if (CheckedDigest(path, md5, size)) return true;
  std::ifstream file(path, std::ios::binary);
  return file.is_open() && FileMd5(file, *md5, *size);
}

// The download servers of a gate answer: a text, or an array of texts. An
// object (or an array holding one) is no server list.
bool ServerList(const Json::Value& value, std::vector<std::string>* servers) {
  servers->clear();
  std::string text;
  if (value.isArray()) {
    for (const Json::Value& element : value) {
      if (!JsonValueToText(element, &text)) return false;
      servers->push_back(text);
    }
    return !servers->empty();
  }
  if (!JsonValueToText(value, &text)) return false;
  servers->push_back(text);
  return true;
}

}  // namespace

PrepareState::PrepareState(int32_t flow) : State(flow) {}

void PrepareState::Enter(State*) {
  LauncherStore& store = this->store();
  DownloadService& downloads = this->store().downloads();
  if (!IsGameFlow() && store.channel.publicAddress.empty()) {
    downloads.FetchUrlMemory(
        AddressEchoUrl(), std::string(),
        [](int32_t, int32_t result, std::string, const char* data, int64_t length, std::string) {
          std::string body;
          if (data && length > 0) body.assign(data, static_cast<size_t>(length));
          LauncherStore::GetInstance().PublicAddressReply(result, body);
        },
        JobToken());
  }
  StopPreDownload();
  store.flags.updateServerUnreachable = false;
  store.relay().PostToMainWindow(kMsgRefreshState, 0, 0);
  // The game may have opened or closed windows since the last search; the
  // flow's messages to the game go to the ones that exist now.
  store.gameServices().FindGameWindows();

  pendingFiles_.clear();
  nextFile_ = 0;
  totalFiles_ = 0;
  digestGameFolder_ = false;
  if (IsGameFlow()) {
    ListGameFiles();
  } else {
    ListLauncherFiles();
  }
  result = kStatePending;
  downloads.DownloadMemory(downloads.gate_urls(), BuildGateUrl(store, DeviceId()), std::string(),
                           RouteRequestDoneCallback(), JobToken());
}

void PrepareState::StopPreDownload() {
  LauncherStore& store = this->store();
  if (!store.worker.preDownloadState) return;
  DownloadService& downloads = this->store().downloads();
  const auto* running = dynamic_cast<const PreDownloadState*>(store.worker.preDownloadState.get());
  const bool downloading = running != nullptr && running->step() == PreDownloadState::kDownloads;
  // The speed is taken before the transfers stop, while it still describes
  // them.
  if (downloading) downloads.ReportDownloadSpeed("pause");
  // Its transfers stop with it, so none of them outlives the state that
  // queued them.
  downloads.CancelAllTasks(0);
  if (downloading) {
    // Interrupted by the flow rather than by the player: it resumes by itself
    // afterwards unless the player had paused it. The panel refreshes the
    // page it shows (-1: no page change) and the game learns that the
    // pre-download stopped.
    store.flags.preDownloadRequested = !store.flags.preDownloadPausedByUser;
    store.relay().PostToMainWindow(kMsgPreDownloadStatus, static_cast<uint64_t>(-1), -1);
    store.gameServices().PostToGameWindows(kMsgPreDownloadActionReply, 0, 2);
  }
  store.worker.preDownloadState->Leave(nullptr);
  store.worker.preDownloadState.reset();
}

void PrepareState::ListLauncherFiles() {
  LauncherStore& store = this->store();
  if (!platform::IsFolder(UpdateFolderW())) platform::CreateFolders(UpdateFolderW());
  if (!platform::IsFolder(ExceptionFolderW())) platform::CreateFolders(ExceptionFolderW());
  RemoveLeftoversBesideTheProgram(store);
  localMapSlot_ = VersionMapSlot::kLocalLauncher;
  remoteMapSlot_ = VersionMapSlot::kRemoteLauncher;
  const std::string program = ProgramFolderPath(store);
  localMapPath_ = program + "launcher_version_map.txt";
  remoteMapPath_ = program + "tmp_launcher_version_map.txt";
  store.worker.skinPackageChanged = 0;

  VersionMap& local = store.ResetVersionMap(localMapSlot_);
  std::string error;
  if (!LoadVersionMapFile(localMapPath_, &local, &error)) {
    rootFolder_ = NormalizePath(program, false);
    for (const char* name : kLauncherListedFiles) pendingFiles_.push_back(program + name);
    platform::ListFilesRecursive(program + "cef", pendingFiles_, {});
    totalFiles_ = static_cast<int32_t>(pendingFiles_.size());
  }
  std::ifstream launcher(program + "launcher.exe", std::ios::binary);
  std::string md5;
  int64_t size = 0;
  if (!launcher.is_open() || !FileMd5(launcher, md5, size)) return;
  // A launcher that is not the one its map names (the restart that puts the
  // staged one in place was declined) is not the version the map's patches
  // start from: a patch would make a wrong file, and the staged launcher
  // with it. It is fetched whole.
  const auto mapped = local.find("launcher.exe");
  if (mapped != local.end() && mapped->second.md5 != md5) store.worker.wholeFileOnly.insert("launcher.exe");
  local["launcher.exe"] = {md5, size};
}

void PrepareState::ListGameFiles() {
  LauncherStore& store = this->store();
  const std::string game = store.GameFolder();
  for (const auto& [listed, used] : store.channel.renameMap) {
    const std::string from = game + kbase::UTF16ToUTF8(listed);
    const std::string to = game + kbase::UTF16ToUTF8(used);
    if (OpensForReading(from) && !OpensForReading(to)) {
      std::string bytes;
      if (platform::ReadFileToString(from, bytes)) platform::WriteFileAtomically(to, bytes);
    }
  }
  localMapSlot_ = VersionMapSlot::kLocalGame;
  remoteMapSlot_ = VersionMapSlot::kRemoteGame;
  localMapPath_ = game + "version_map.txt";
  remoteMapPath_ = game + "tmp_version_map.txt";

  VersionMap& local = store.ResetVersionMap(localMapSlot_);
  std::string error;
  if (!LoadVersionMapFile(localMapPath_, &local, &error)) {
    // The game's files are found and digested by the first Update.
    rootFolder_ = NormalizePath(game, false);
    digestGameFolder_ = true;
  }
  inlineMap_ = false;
}

void PrepareState::DigestGameFolder() {
  LauncherStore& store = this->store();
  VersionMap& local = store.worker.versionMaps[localMapSlot_];
  int64_t posted = -1;
  ThreadStarter threads;
  FolderDigests digests(threads);
  const int64_t listed = digests.Run(
      rootFolder_, {"save", "update", "exception", "cef_temp"},
      [&local](const std::string& name, const std::string& md5, int64_t size) {
        local[NormalizeMapPath(name)] = {md5, size};
      },
      [&store, &posted](int64_t done, int64_t total) {
        // The window hears of a new share only: a message per file would
        // queue 100,000 repaints of one bar.
        const int64_t percent = total > 0 ? done * 90 / total : 90;
        if (percent != posted) store.relay().PostToMainWindow(kMsgCheckProgress, 0, percent);
        posted = percent;
      },
      [&local](int64_t files, int64_t nameBytes) {
        // Made its size before it is filled: growing, its records and names
        // double, the larger copy held beside the smaller one.
        local.Reserve(static_cast<size_t>(files), static_cast<size_t>(nameBytes));
      });
  totalFiles_ = static_cast<int32_t>(std::max<int64_t>(listed, 0));
  // The map is put in name order now, while it is the only large thing
  // held: the server's map is read beside it next, and the sort's buffer
  // would be held at the same moment. The room of files listed but not
  // found (gone or unreadable since) is given back.
  local.size();
  local.ShrinkToFit();
}

void PrepareState::Update() {
  LauncherStore& store = this->store();
  if (digestGameFolder_) {
    digestGameFolder_ = false;
    DigestGameFolder();
  }
  if (nextFile_ < pendingFiles_.size()) {
    VersionMap& local = store.worker.versionMaps[localMapSlot_];
    int64_t posted = -1;
    while (nextFile_ < pendingFiles_.size()) {
      const std::string& path = pendingFiles_[nextFile_++];
      std::string md5;
      int64_t size = 0;
      if (path.size() > rootFolder_.size() + 1 && LocalFileDigest(path, &md5, &size)) {
        local[NormalizeMapPath(path.substr(rootFolder_.size() + 1))] = {md5, size};
      }
      const float remaining = static_cast<float>(pendingFiles_.size() - nextFile_);
      const float total = static_cast<float>(totalFiles_ > 0 ? totalFiles_ : 1);
      // The window hears of a new share only: a message per file would queue
      // 100,000 repaints of one bar.
      const auto percent = static_cast<int64_t>((1.0f - remaining / total) * 90.0f);
      if (percent != posted) store.relay().PostToMainWindow(kMsgCheckProgress, 0, percent);
      posted = percent;
    }
    pendingFiles_.clear();
    nextFile_ = 0;
  }
  if (result == kStateSucceeded) {
    MoveOn(inlineMap_ ? StateOutcome::kMapInline : StateOutcome::kDone);
  } else if (result == kStateFailed) {
    MoveOn(StateOutcome::kFailed);
  }
}

void PrepareState::Leave(State*) {
  digestGameFolder_ = false;
  pendingFiles_.clear();
  nextFile_ = 0;
  totalFiles_ = 0;
}

void PrepareState::OnRequestDone(int32_t code, std::string url, std::string body,
                                 std::string errorText) {
  // Told in the main window also when the launcher's own check fails, which
  // otherwise ends without a word.
  if (code == kDownloadUnreachable) store().flags.updateServerUnreachable = true;
  if (IsGameFlow()) {
    OnGameGateReply(code, url, body, errorText);
  } else {
    OnLauncherGateReply(code, body);
  }
}

void PrepareState::OnLauncherGateReply(int32_t code, const std::string& body) {
  LauncherStore& store = this->store();
  result = kStateFailed;  // until the answer proves good
  if (code < 0) return;
  Json::Value root;
  std::string error;
  if (!ParseJson(body, root, error)) return;
  Json::Value others;
  std::string othersText;
  if (!FindJsonKey(root, "Others", others) || !JsonValueToText(others, &othersText)) return;
  Json::Value settings;
  if (!ParseJson(othersText, settings, error) || !settings.isObject()) return;

  Json::Value value;
  if (FindJsonKey(settings, "PatchOption", value) && value.isInt()) {
    store.worker.patchOption = value.asInt();
  }
  if (FindJsonKey(settings, "UseWebExtraParam", value) && value.isBool()) {
    store.worker.useWebExtraParam = value.asBool();
  }
  if (FindJsonKey(settings, "DeleteLogTXT", value) && value.isBool()) {
    store.worker.deleteGameLog = value.asBool();
  }
  if (FindJsonKey(settings, "PreDlcCheck", value) && value.isBool()) {
    store.worker.preDownloadCheck = value.asBool();
  }
  if (FindJsonKey(settings, "TransToGame", value)) {
    WriteJsonFile(NormalizePath(SaveFolder(), true) + "TransToGame", value);
  }

  Json::Value dlc;
  std::vector<std::string> servers;
  if (!FindJsonKey(settings, "DlcAddr", dlc) || !ServerList(dlc, &servers)) return;
  store.worker.forceLauncherUpdate = false;
  this->store().downloads().SetDlcUrls(servers);
  if (FindJsonKey(settings, "ActivityAddr", value) && value.isString()) {
    store.worker.activityAddress = value.asString();
  }
  ApplyGatePages(store, ReadGatePages(settings));
  std::string force;
  if (FindJsonKey(settings, "ForceUpdateLauncher", value) && JsonValueToText(value, &force) &&
      !force.empty()) {
    store.worker.forceLauncherUpdate = true;
  }
  result = kStateSucceeded;
}

void PrepareState::OnGameGateReply(int32_t code, const std::string& url, const std::string& body,
                                   const std::string& errorText) {
  LauncherStore& store = this->store();
  result = kStateFailed;  // until the answer proves good
  // The gate's name, and the request without its query, which carries the
  // device's identifier.
  const std::string gates = ServerNames(store.downloads().gate_urls());
  const std::string asked = url.substr(0, url.find('?')) + " from " + gates;
  if (code == kDownloadUnreachable) {
    Fail(code, store.GateRequestFailureText(errorText), gates, "STRING_ERROR_NO_CONNECTION");
    return;
  }
  if (code < 0) {
    Fail(code, store.GateRequestFailureText(errorText), asked, "STRING_ERROR_SERVER_NO_ANSWER");
    return;
  }
  // An answer that cannot be used: the answer is the report's detail, the
  // box names what was asked.
  Json::Value root;
  std::string error;
  if (!ParseJson(body, root, error)) {
    Fail(0, "Parse Failed:" + error, AnswerAsDetail(body), "STRING_ERROR_BAD_SERVER_ANSWER");
    boxDetail = asked;
    return;
  }
  Json::Value dlc;
  std::vector<std::string> servers;
  if (!FindJsonKey(root, "DlcAddr", dlc) || !ServerList(dlc, &servers)) {
    Fail(0, "Invalid DlcAddr", AnswerAsDetail(body), "STRING_ERROR_BAD_SERVER_ANSWER");
    boxDetail = asked;
    return;
  }
  this->store().downloads().SetDlcUrls(servers);

  // The game's map inline: taken as a fetched map is, with the versions it
  // names.
  Json::Value cdn;
  std::string cdnText;
  if (FindJsonKey(root, "CDN", cdn) && cdn.isString()) {
    cdnText = cdn.asString();
    VersionMap remote;
    std::string mapError;
    if (ParseVersionMap(cdnText, &remote, &mapError) &&
        platform::WriteFileAtomically(remoteMapPath_, cdnText)) {
      store.worker.remoteGameVersion = GetVersionMapVersion(remote);
      store.worker.downloadingGameVersion = store.worker.remoteGameVersion;
      store.worker.versionMaps[remoteMapSlot_] = std::move(remote);
      inlineMap_ = true;
    }
  }
  result = kStateSucceeded;
}

std::string PrepareState::AnswerAsDetail(const std::string& body) {
  if (body.size() <= kMaxDetailLength) return body;
  if (!platform::IsFolder(ExceptionFolderW())) platform::CreateFolders(ExceptionFolderW());
  platform::WriteFileAtomically(NormalizePathW(ExceptionFolderW(), true) + u"response.txt", body);
  return kResponseFileSentence;
}

#include "project/Launcher/core/flow/request_remote_state.h"

#include <json/value.h>

#include <cerrno>

#include "base/util/string_util.h"
#include "platform/clock/clock.h"
#include "platform/files/file_operations.h"
#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/version_map.h"
#include "project/Launcher/core/version_map_reader.h"
#include "project/Launcher/services/download/download_service.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "project/Launcher/services/system/launcher_paths.h"

void RequestRemoteState::Enter(State*) {
  LauncherStore& store = this->store();
  store.relay().PostToMainWindow(kMsgRefreshState, 0, 0);
  std::string relativeUrl;
  if (IsGameFlow()) {
    remoteMapSlot_ = VersionMapSlot::kRemoteGame;
    remoteMapPath_ = store.GameFolder() + "tmp_version_map.txt";
    relativeUrl = "version_map.txt";
  } else {
    remoteMapSlot_ = VersionMapSlot::kRemoteLauncher;
    remoteMapPath_ = NormalizePath(kbase::UTF16ToUTF8(store.ProgramFolder()), true) +
                     "tmp_launcher_version_map.txt";
    relativeUrl = "launcher_version_map.txt";
  }
  result = kStatePending;
  DownloadService& downloads = this->store().downloads();
  downloads.DownloadMemory(downloads.dlc_urls(), relativeUrl, std::string(),
                           RouteRequestDoneCallback(), JobToken());
  store.relay().PostToMainWindow(kMsgCheckProgress, 0, 95);
}

void RequestRemoteState::OnRequestAnswer(int32_t code, std::string url, std::string_view body,
                                         std::string transportError) {
  LauncherStore& store = this->store();
  result = kStateFailed;  // until the answer proves good
  const std::string servers = ServerNames(store.downloads().dlc_urls());
  if (code == kDownloadUnreachable) {
    store.flags.updateServerUnreachable = true;
    Fail(code, "Request Failed:" + transportError, url + " from " + servers,
         "STRING_ERROR_NO_CONNECTION");
    return;
  }
  if (code < 0) {
    Fail(code, "Request Failed:" + transportError, url, "STRING_ERROR_SERVER_NO_ANSWER");
    return;
  }
  MapVersionMember version;
  if (VersionMapReader::CheckText(body, &version) == VersionMapReader::Result::kRead) {
    // Checked here, read into the table from the file once the answer is
    // gone: a game's map answers with 10.6 MB, and its table takes 6 MB
    // more while the map of the installed game is held beside them.
    if (!KeepMapFile(body)) return;
    TakeMapVersion(version, VersionOfMember(version));
    readMapFile_ = true;
    result = kStatePending;
    return;
  }
  VersionMap remote;
  std::string error;
  if (!ParseVersionMap(body, &remote, &error, &version)) {
    // The map and its servers are the detail, never the answer: a map that
    // is not one may be anything up to the answer's bound. The reader's
    // message says where it stopped, or which entry it refused.
    Fail(0, "Load Failed:" + (error.empty() ? std::string("not a version map") : error),
         url + " from " + servers, "STRING_ERROR_BAD_VERSION_LIST");
    return;
  }
  if (!KeepMapFile(body)) return;
  TakeMapVersion(version, GetVersionMapVersion(remote));
  store.worker.versionMaps[remoteMapSlot_] = std::move(remote);
  NoteGameMapRead();
  result = kStateSucceeded;
}

void RequestRemoteState::NoteGameMapRead() {
  if (!IsGameFlow()) return;
  LauncherStore& store = this->store();
  store.worker.checkedGameMapVersion = store.worker.remoteGameVersion;
  store.worker.checkedGameMapAtMs = platform::NowMicroseconds() / 1000;
}

bool RequestRemoteState::KeepMapFile(std::string_view body) {
  int writeError = 0;
  if (platform::WriteFileAtomically(remoteMapPath_, body, &writeError)) return true;
  FailToWriteMap(writeError);
  return false;
}

void RequestRemoteState::TakeMapVersion(const MapVersionMember& version, const std::string& mapVersion) {
  LauncherStore& store = this->store();
  if (IsGameFlow()) store.worker.remoteGameVersion = mapVersion;
  // The version being downloaded, as the usage events report it: the
  // "version" text, or the "md5" text of a "version" object.
  if (version.kind == MapVersionMember::Kind::kText ||
      (version.kind == MapVersionMember::Kind::kObject && version.objectHasMd5)) {
    store.worker.downloadingGameVersion = version.text;
  }
}

void RequestRemoteState::ReadMapFile() {
  readMapFile_ = false;
  VersionMap& remote = store().ResetVersionMap(remoteMapSlot_);
  std::string error;
  if (!LoadVersionMapFile(remoteMapPath_, &remote, &error)) {
    // Only a file changed beside the launcher since it was written.
    remote.clear();
    Fail(0, "Load Failed:" + (error.empty() ? std::string("not a version map") : error), remoteMapPath_,
         "STRING_ERROR_BAD_VERSION_LIST");
    return;
  }
  NoteGameMapRead();
  result = kStateSucceeded;
}

void RequestRemoteState::Update() {
  if (readMapFile_) ReadMapFile();
  if (result == kStateSucceeded) {
    MoveOn(StateOutcome::kDone);
  } else if (result == kStateFailed) {
    MoveOn(StateOutcome::kFailed);
  }
}

void RequestRemoteState::FailToWriteMap(int error) {
  const std::string folder = remoteMapPath_.substr(0, remoteMapPath_.find_last_of('/') + 1);
  std::string reason;
  // The game folder is the one the player chose: one that is gone (its
  // drive unplugged, or it could not be made), read-only or not theirs
  // fails every retry, so the box tells them what to change.
  if (IsGameFlow() && (error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM || error == EROFS))
    reason = "STRING_ERROR_FOLDER_NOT_WRITABLE";
  Fail(0, "Write Failed:" + remoteMapPath_, std::string(), reason);
  if (error == ENOSPC || error == EDQUOT) noticeText = store().DiskFullText(folder);
}

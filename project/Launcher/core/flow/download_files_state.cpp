#include "project/Launcher/core/flow/download_files_state.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/util/string_util.h"
#include "platform/files/file_operations.h"
#include "platform/files/folder_operations.h"
#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/version_map.h"
#include "project/Launcher/services/download/download_service.h"
#include "project/Launcher/services/download/file_md5.h"
#include "project/Launcher/services/system/launcher_paths.h"
#include "project/Launcher/services/system/relative_name.h"
#include "project/Launcher/services/download/resume_info.h"

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool IsMd5Text(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string UpdateFolder() { return NormalizePath(kbase::UTF16ToUTF8(UpdateFolderW()), true); }

}  // namespace

bool TakePreDownloadedFile(const std::string& preDownloadFolder, const std::string& targetFolder,
                           const std::string& name, const std::string& md5) {
  if (!IsSafeRelativeName(name) || !IsMd5Text(md5)) return false;
  const std::string source = NormalizePath(preDownloadFolder, true) + md5;
  if (!Exists(source)) return false;
  const bool sourceComplete = !Exists(ResumeInfoPath(source));
  const std::string target = NormalizePath(targetFolder, true) + name;
  if (Exists(target)) {
    if (HasResumeInfo(target, md5)) {
      // Its own partial download goes on unless a complete copy is there.
      if (!sourceComplete) return false;
    } else if (!Exists(ResumeInfoPath(target))) {
      return false;  // a file of its own, left as it is
    }
    platform::RemoveFileIfPresent(target);
    platform::RemoveFileIfPresent(ResumeInfoPath(target));
  } else {
    std::string folder, file;
    if (SplitPath(target, folder, file)) platform::CreateFolders(folder);
    platform::RemoveFileIfPresent(ResumeInfoPath(target));
  }
  if (sourceComplete) {
    // A copy: the pre-download folder keeps it. Taken only with the right
    // digest, so a damaged copy is fetched again instead.
    if (!platform::CopyFileAtomically(source, target)) return false;
    std::string digest;
    int64_t size = 0;
    if (CheckFileMd5(target, md5, digest, size)) {
      MarkFileChecked(target, digest);
      return true;
    }
    platform::RemoveFileIfPresent(target);
    return false;
  }
  // Moved with its record, so the download resumes where the pre-download
  // stopped.
  if (platform::MoveFileReplacing(source, target)) {
    platform::MoveFileReplacing(ResumeInfoPath(source), ResumeInfoPath(target));
  }
  return false;
}

void DownloadFilesState::Enter(State*) {
  LauncherStore& store = this->store();
  result = kStatePending;
  const std::string probed = store.worker.patchOption > 0 ? FirstPatchedFile() : std::string();
  if (probed.empty()) {
    StartDownloads();
    return;
  }
  OnProbeOutcome(probe_.Start(store, mode, probed, this->store().downloads().dlc_urls(),
                              RouteProbeDoneCallback(), JobToken()));
}

const VersionMap& DownloadFilesState::UpdateMap() const {
  return store().worker.versionMaps[IsGameFlow() ? VersionMapSlot::kUpdateGame : VersionMapSlot::kUpdateLauncher];
}

const VersionMap& DownloadFilesState::PatchMap() const {
  return store().worker.versionMaps[IsGameFlow() ? VersionMapSlot::kGamePatch : VersionMapSlot::kLauncherPatch];
}

bool DownloadFilesState::ChooseFetchedFile(const std::string& name, const VersionEntry& entry,
                                           std::string* fileName, VersionEntry* wanted) const {
  const VersionMap& patches = PatchMap();
  auto patch = patches.find(name);
  // A file whose patch result was refused before is fetched whole.
  if (patching_ && patch != patches.end() && !store().worker.wholeFileOnly.count(name)) {
    *fileName = name + PatchExtension();
    *wanted = patch->second;
    return true;
  }
  *fileName = name;
  *wanted = entry;
  return false;
}

std::string DownloadFilesState::FirstPatchedFile() const {
  LauncherStore& store = this->store();
  const VersionMap& patches = PatchMap();
  const VersionMap& update = UpdateMap();
  for (const auto& entry : update) {
    // A file to be fetched whole needs no patch, so no probe for it.
    if (patches.count(entry.first) && !store.worker.wholeFileOnly.count(entry.first)) {
      return entry.first;
    }
  }
  return std::string();
}

void DownloadFilesState::OnProbeDone(int32_t code, std::string url, bool exists,
                                     std::string transportError) {
  const PatchExtensionProbe::Outcome outcome = probe_.OnProbeDone(store(), code, exists);
  if (outcome == PatchExtensionProbe::Outcome::kFailed) {
    Fail(code, transportError, url, ReasonKeyOf(code));
    return;
  }
  OnProbeOutcome(outcome);
}

void DownloadFilesState::OnProbeOutcome(PatchExtensionProbe::Outcome outcome) {
  switch (outcome) {
    case PatchExtensionProbe::Outcome::kAsked:
    case PatchExtensionProbe::Outcome::kFailed:
      return;
    case PatchExtensionProbe::Outcome::kNotAsked:
      Fail(kDownloadNoMirror, "Probe Failed:no download server", probe_.url());
      return;
    case PatchExtensionProbe::Outcome::kFound:
      StartDownloads();
      return;
    case PatchExtensionProbe::Outcome::kNotOffered:
      // The listed patches are not offered, so every file is fetched whole.
      patchesOffered_ = false;
      store().ResetVersionMap(IsGameFlow() ? VersionMapSlot::kGamePatch : VersionMapSlot::kLauncherPatch);
      StartDownloads();
      return;
  }
}

void DownloadFilesState::StartDownloads() {
  LauncherStore& store = this->store();
  DownloadService& downloads = this->store().downloads();
  store.relay().PostToMainWindow(kMsgRefreshState, 0, 0);
  // Read where they are: a game's maps hold 100,000 entries, and queueing
  // changes neither (a file's outcome arrives later, on the worker's loop).
  const VersionMap& update = UpdateMap();
  const VersionMap& patches = PatchMap();
  result = kStatePending;
  downloads.CancelAllTasks(0);

  const std::string preDownloadFolder =
      store.PreDownloadVersionFolder(store.worker.remoteGameVersion);
  bool usePreDownload = false;
  if (IsGameFlow() && !preDownloadFolder.empty()) {
    std::error_code ec;
    usePreDownload = fs::is_directory(preDownloadFolder, ec);
    if (usePreDownload && Exists(preDownloadFolder + "tmp_predownload_version_map.txt")) {
      MessageBoxRequest notice;
      notice.titleKey = "STRING_ERROR_NOTICE";
      notice.contentKey = "STRING_ERROR_DLC_CLOSE";
      notice.secondButtonKey = "STRING_CONFIRM";
      notice.continuation = [](int32_t) {
        LauncherStore::GetInstance().relay().PostToMainWindow(kMsgPreDownloadStatus, 0, 0);
      };
      store.relay().ShowMessageBox(std::move(notice));
    }
  }

  downloads.ResetSpeedStats();
  queuedFiles_ = 0;
  fedFiles_ = 0;
  doneFiles_ = 0;
  patching_ = store.worker.patchOption > 0 && !patches.empty() && patchesOffered_;
  const std::string updateFolder = UpdateFolder();
  // What is fetched, and its bytes, is known before the first file goes.
  taken_.assign(update.size(), false);
  int64_t total = 0;
  size_t place = 0;
  for (auto it = update.begin(); it != update.end(); ++it, ++place) {
    const auto& [name, entry] = *it;
    if (!IsSafeRelativeName(name)) {  // the map reader refuses such names already
      taken_[place] = true;
      continue;
    }
    std::string fileName;
    VersionEntry wanted;
    ChooseFetchedFile(name, entry, &fileName, &wanted);
    if (usePreDownload &&
        TakePreDownloadedFile(preDownloadFolder, updateFolder, fileName, wanted.md5)) {
      taken_[place] = true;
      continue;
    }
    ++queuedFiles_;
    total += wanted.size;
  }
  next_ = update.begin();
  nextPlace_ = 0;
  FeedDownloads();
  downloads.SetJob(total);
  // The manager tells the first progress once it has counted the files
  // already here; with nothing queued there is nothing for it to tell.
  if (queuedFiles_ == 0)
    store.relay().PostToMainWindow(kMsgDownloadProgress, static_cast<uint64_t>(downloads.total_bytes()),
                                   downloads.downloaded_bytes());
}

void DownloadFilesState::FeedDownloads() {
  // The manager keeps this many files waiting beside the ones it runs: it
  // admits files as transfers come free, a few at a time.
  constexpr int32_t kWindow = 256;
  if (feeding_ || result == kStateFailed) return;
  feeding_ = true;
  LauncherStore& store = this->store();
  DownloadService& downloads = store.downloads();
  const VersionMap& update = UpdateMap();
  const std::string updateFolder = UpdateFolder();
  while (fedFiles_ - doneFiles_ < kWindow && next_ != update.end() && result != kStateFailed) {
    const bool taken = taken_[nextPlace_];
    const auto [name, entry] = *next_;
    ++next_;
    ++nextPlace_;
    if (taken) continue;
    std::string fileName;
    VersionEntry wanted;
    const bool patched = ChooseFetchedFile(name, entry, &fileName, &wanted);
    const std::string urlPath = patched ? MakePatchUrl(store, mode, fileName) : name;
    ++fedFiles_;
    FileRequest request;
    request.urlPath = urlPath;
    request.localFile = updateFolder + fileName;
    request.md5 = wanted.md5;
    request.size = wanted.size;
    request.mirrors = downloads.dlc_urls();
    request.onDone = RouteFileDoneCallback();
    request.user = JobToken();
    downloads.DownloadFile(std::move(request));
  }
  feeding_ = false;
}

void DownloadFilesState::OnFileDone(int32_t code, std::string url, std::string errorText) {
  if (result == kStateFailed) return;
  if (code == kDownloadDiskFull) {
    // The player frees space and retries: the download resumes from the
    // records the stop kept.
    Fail(code, "Disk Full", errorText);
    noticeText = store().DiskFullText(errorText);
    return;
  }
  if (code < 0) {
    Fail(code, errorText, url, ReasonKeyOf(code));
    return;
  }
  ++doneFiles_;
  FeedDownloads();
}

void DownloadFilesState::Update() {
  LauncherStore& store = this->store();
  DownloadService& downloads = this->store().downloads();
  if (result == kStateFailed) {
    // The other transfers of this state end with it.
    downloads.CancelAllTasks(0);
    MoveOn(StateOutcome::kFailed);
    return;
  }
  if (doneFiles_ < queuedFiles_) return;
  downloads.ReportDownloadSpeed("done");
  if (IsGameFlow()) {
    if (store.userFiles.DownloadLogCopy().firstInstall) {
      downloads.ReportDownloadStats("17", "download_game_finish", true);
    } else {
      downloads.ReportDownloadStats("22", "update_game_finish", true);
    }
  }
  MoveOn(StateOutcome::kDone);
}

void DownloadFilesState::Leave(State*) {
  queuedFiles_ = 0;
  fedFiles_ = 0;
  doneFiles_ = 0;
  taken_.clear();
}

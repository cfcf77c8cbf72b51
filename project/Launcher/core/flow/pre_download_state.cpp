/*
 * Drives the pre-download state one step at a time on the worker. Update takes the due step and
 * sends one request through Request. The download service's answer comes back through the Route
 * callbacks, matched by job token, to OnRequestAnswer, OnProbeDone or OnFileDone. Each handler
 * ends its step with SetStep or FailStep, and SetStep marks the next step due. The store owns the
 * state: Finish, and HandleFailure when it shows no box, move the state out of the store, and it
 * is destroyed as they return. The free functions build the request URL and parse the servers'
 * replies, so they can also be used apart from the state.
 */
#include "project/Launcher/core/flow/pre_download_state.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "base/thread/thread_registry.h"
#include "base/util/string_util.h"
#include "platform/files/file_operations.h"
#include "platform/files/folder_operations.h"
#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/gate_config.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/version_map.h"
#include "project/Launcher/services/system/device_id.h"
#include "project/Launcher/services/download/download_service.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "project/Launcher/services/system/launcher_paths.h"
#include "project/Launcher/services/events/usage_events.h"

namespace fs = std::filesystem;

namespace {

// These are the names used in SetStep's trace lines; any value outside the enum is traced as
// "unknown".
const char* StepName(int32_t step) {
  switch (step) {
    case PreDownloadState::kIdle: return "Idle";
    case PreDownloadState::kPreDownloadRequest: return "PreDownloadRequest";
    case PreDownloadState::kGateRequest: return "GateRequest";
    case PreDownloadState::kRemoteMap: return "RemoteMap";
    case PreDownloadState::kPatchList: return "PatchList";
    case PreDownloadState::kDownloads: return "Downloads";
    case PreDownloadState::kFinish: return "Finish";
    case PreDownloadState::kFailed: return "Failed";
    default: return "unknown";
  }
}

// These are file names inside the version folder. The map is written under the temporary name
// before the downloads start and is renamed to kMapName only in CheckCompletion, so only a
// finished job leaves kMapName behind.
constexpr char kTempMapName[] = "tmp_predownload_version_map.txt";
constexpr char kMapName[] = "predownload_version_map.txt";

// A digest that may name a file of the pre-download folder: exactly 32
// lower-case hexadecimal digits, so no map can make it a path.
bool IsDigestName(const std::string& md5) {
  if (md5.size() != 32) return false;
  for (char c : md5) {
    // Upper-case hexadecimal fails this test, so a digest written in capitals is refused.
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
  }
  return true;
}

// A null result makes each Route callback drop the answer, so a reply meant for a state that has
// since been reset or replaced does nothing.
PreDownloadState* CurrentPreDownload(int32_t token) {
  State* state = LauncherStore::GetInstance().worker.preDownloadState.get();
  if (state == nullptr || state->JobToken() != token) return nullptr;
  return static_cast<PreDownloadState*>(state);
}

}  // namespace

std::string BuildPreDownloadUrl(const std::string& deviceId) {
  std::string device;
  for (char c : deviceId) {
    // White space anywhere is dropped before encoding: an identifier "ab c" is sent as "abc".
    if (!std::isspace(static_cast<unsigned char>(c))) device += c;
  }
  return "pre_download?channel=KOREA&udid=" + PercentEncode(device);
}

bool ParsePreDownloadReply(const std::string& text, std::vector<std::string>* servers,
                           std::string* error) {
  servers->clear();
  Json::Value root, info, inner, list;
  std::string infoText;
  if (!ParseJson(text, root, *error) || !FindJsonKey(root, "info", info)) return false;
  // The reply nests a JSON document as text. The outer "info" value, or its first element when it
  // is a non-empty array, is turned back into text and parsed a second time.
  const Json::Value& document = info.isArray() && !info.empty() ? info[0] : info;
  if (!JsonValueToText(document, &infoText) || !ParseJson(infoText, inner, *error)) return false;
  if (!FindJsonKey(inner, "KOREA_pc_addr", list)) return false;
  return ServerTexts(list, servers);
}

bool ParseGateDlcAddr(const std::string& text, std::vector<std::string>* servers,
                      std::vector<std::string>* preDownloadServers, std::string* error,
                      bool withOthers) {
  servers->clear();
  // |preDownloadServers| is dereferenced only when |withOthers| is set, so a caller passing false
  // may give a null pointer.
  if (withOthers) preDownloadServers->clear();
  Json::Value root, dlc;
  if (!ParseJson(text, root, *error)) return false;
  if (!FindJsonKey(root, "DlcAddr", dlc) || !ServerTexts(dlc, servers)) {
    *error = "Get DlcAddr failed";
    return false;
  }
  if (withOthers) {
    Json::Value others, settings, preDlc;
    std::string othersText, ignored;
    // A missing or malformed "Others" is not an error here. The call still succeeds with
    // |preDownloadServers| left empty, and the gate step treats that as nothing offered. |error|
    // is kept out of this inner parse.
    if (FindJsonKey(root, "Others", others) && JsonValueToText(others, &othersText) &&
        ParseJson(othersText, settings, ignored) && FindJsonKey(settings, "PreDlcAddr", preDlc)) {
      ServerTexts(preDlc, preDownloadServers);
    }
  }
  return true;
}

void StopPreDownload(LauncherStore& store, bool immediately) {
  // Leave runs before reset, so the state cancels its own transfers while it still exists. The
  // posted task checks the slot again when it runs, so a state that has already gone is no error.
  auto stop = [&store] {
    if (!store.worker.preDownloadState) return;
    store.worker.preDownloadState->Leave(nullptr);
    store.worker.preDownloadState.reset();
  };
  if (immediately) {
    stop();
  } else {
    kbase::ThreadRegistry::PostTask(kThreadMisc, stop);
  }
}

FileDoneCallback RoutePreDownloadFileDone() {
  // The callback looks the state up again each time it fires instead of capturing it.
  return [](int32_t user, int32_t code, std::string url, std::string error) {
    if (PreDownloadState* state = CurrentPreDownload(user)) {
      state->OnFileDone(code, std::move(url), std::move(error));
    }
  };
}

MemoryDoneCallback RoutePreDownloadRequestDone() {
  return [](int32_t user, int32_t code, std::string url, const char* data, int64_t length,
            std::string error) {
    PreDownloadState* state = CurrentPreDownload(user);
    if (state == nullptr) return;
    const std::string_view body =
        data != nullptr && length > 0 ? std::string_view(data, static_cast<size_t>(length)) : std::string_view();
    state->OnRequestAnswer(code, std::move(url), body, std::move(error));
  };
}

ProbeDoneCallback RoutePreDownloadProbeDone() {
  return [](int32_t user, int32_t code, std::string url, bool exists, std::string error) {
    if (PreDownloadState* state = CurrentPreDownload(user)) {
      state->OnProbeDone(code, std::move(url), exists, std::move(error));
    }
  };
}

void PreDownloadState::Enter(State*) {
  // Every pre-download uses the game flow, whatever flow is running.
  mode = kGameFlow;
  platform::CreateFolders(PreDownloadFolder());
  hasFiles_ = false;
  SetStep(kPreDownloadRequest);
  store().relay().PostToMainWindow(kMsgPreDownloadStatus, 2, 0);
}

void PreDownloadState::SetStep(Step step) {
  if (step != step_) {
    store().stateMachine().TraceLine(std::string("pre-download ") + StepName(step_) + " -> " + StepName(step));
  }
  step_ = step;
  // Reaching kIdle or kFailed leaves |result| as it was, so neither becomes a step for Update to
  // take.
  if (step != kIdle && step != kFailed) result = kStateSucceeded;
}

void PreDownloadState::Request(const std::string& path, const std::vector<std::string>& servers) {
  // Pending is set first so that the answer handler, which runs inside DownloadMemory, has the
  // last word on |result|.
  result = kStatePending;
  // Synchronous: the answer has been handled when this returns.
  this->store().downloads().DownloadMemory(servers, path, std::string(),
                                           RoutePreDownloadRequestDone(), JobToken());
}

// Each call takes at most one action: a due step, the failure handling, or a completion check
// while downloads are pending. Any other pairing, such as pending at a request step, waits for an
// answer.
void PreDownloadState::Update() {
  DownloadService& downloads = this->store().downloads();
  if (result == kStateSucceeded) {
    switch (step_) {
      case kPreDownloadRequest:
        // The first request goes to the gate servers. A transport failure or an unusable reply
        // falls back to kGateRequest on the same servers.
        Request(BuildPreDownloadUrl(DeviceId()), downloads.gate_urls());
        return;
      case kGateRequest:
        Request(BuildGateUrl(store(), DeviceId()), downloads.gate_urls());
        return;
      case kRemoteMap:
        // The path is relative; it resolves against the DLC servers set by the step before.
        Request("version_map.txt", downloads.dlc_urls());
        return;
      case kPatchList:
        Request(MakePatchUrl(store(), kGameFlow, "patch_list.txt"), downloads.dlc_urls());
        return;
      case kDownloads:
        StartDownloads();
        return;
      case kFinish:
        Finish();  // the state is gone afterwards
        return;
      default:
        return;
    }
  }
  if (result == kStateFailed && step_ == kFailed) {
    HandleFailure();  // the state may be gone afterwards
    return;
  }
  // Completion is checked here because OnFileDone only counts; it never ends the step itself.
  if (result == kStatePending && step_ == kDownloads) CheckCompletion();
}

void PreDownloadState::FailStep(int32_t code, std::string text, std::string detailText,
                                std::string reasonKey) {
  Fail(code, std::move(text), std::move(detailText), std::move(reasonKey));
  SetStep(kFailed);
}

void PreDownloadState::OnRequestAnswer(int32_t code, std::string url, std::string_view body,
                                     std::string transportError) {
  // |result| starts as failed, so a reply that no branch accepts cannot look like a success. Each
  // SetStep to a working step turns it back to succeeded. For example, code -1 at kPatchList sets
  // failed, then SetStep(kDownloads) makes it succeeded, and the next Update calls StartDownloads.
  result = kStateFailed;
  if (code < 0) {
    if (step_ == kPatchList) {
      SetStep(kDownloads);  // on without patches
    } else if (step_ == kPreDownloadRequest) {
      SetStep(kGateRequest);
    } else {
      // The reason key separates an unreachable server from one that gave no answer.
      FailStep(code, "PreDlc Request:7 Failed:" + transportError, url,
               code == kDownloadUnreachable ? "STRING_ERROR_NO_CONNECTION" : "STRING_ERROR_SERVER_NO_ANSWER");
    }
    return;
  }
  std::string error;
  switch (step_) {
    case kPreDownloadRequest: {
      std::vector<std::string> servers;
      // A parse failure of this first endpoint falls back to the gate instead of failing the job.
      if (ParsePreDownloadReply(std::string(body), &servers, &error)) {
        this->store().downloads().SetDlcUrls(servers);
        SetStep(kRemoteMap);
      } else {
        SetStep(kGateRequest);
      }
      return;
    }
    case kGateRequest: {
      std::vector<std::string> servers, preDownloadServers;
      if (!ParseGateDlcAddr(std::string(body), &servers, &preDownloadServers, &error, true)) {
        FailStep(0, "PreDlc parse gate dlcAddr Failed:" + error, std::string(body), "STRING_ERROR_BAD_SERVER_ANSWER");
        // This is set after FailStep, so the box shows the request without its query string
        // whatever Fail stored.
        boxDetail = url.substr(0, url.find('?'));
      } else if (preDownloadServers.empty()) {
        FailStep(0, std::string(), std::string());  // nothing offered: ends without a word
      } else {
        // The pre-download servers replace the DLC servers for the rest of the job.
        this->store().downloads().SetDlcUrls(preDownloadServers);
        SetStep(kRemoteMap);
      }
      return;
    }
    case kRemoteMap:
      OnRemoteMap(body);
      return;
    case kPatchList: {
      VersionMap& patches = store().ResetVersionMap(VersionMapSlot::kPreDownloadPatch);
      // A patch list that does not parse is dropped, and the job goes on with whole files.
      if (!ParseVersionMap(body, &patches, &error)) patches.clear();
      SetStep(kDownloads);
      return;
    }
    default:
      FailStep(0, "PreDlc Request:7 Failed: unknown", url);
      return;
  }
}

void PreDownloadState::OnRemoteMap(std::string_view body) {
  LauncherStore& store = this->store();
  std::string error;
  VersionMap& remote = store.ResetVersionMap(VersionMapSlot::kRemotePreDownload);
  // A remote map that does not parse is cleared, so no later step reads a partial map.
  if (!ParseVersionMap(body, &remote, &error)) {
    remote.clear();
    FailStep(0, "PreDlc parse remote Failed: :" + error, std::string(body), "STRING_ERROR_BAD_VERSION_LIST");
    return;
  }
  const std::string version = GetVersionMapVersion(remote);
  const int r = ComparePreDownloadVersion(version, store.worker.localGameVersion,
                                          store.worker.remoteGameVersion);
  // Only a result of 1 goes on. The three values tested below pick language texts, and any other
  // value fails with its number in the text.
  if (r != 1) {
    std::string text;
    if (r == -7) text = kbase::UTF16ToUTF8(store.LanguageText("STRING_ERROR_DLC_OUTDATED"));
    else if (r == -6) text = kbase::UTF16ToUTF8(store.LanguageText("STRING_ERROR_DLC_LAST"));
    else if (r == -5) text = kbase::UTF16ToUTF8(store.LanguageText("STRING_ERROR_DLC_FIRST"));
    // A language table without the key still shows a failure.
    if (text.empty()) text = "PreDlc check failed:" + std::to_string(r);
    FailStep(0, text, std::string());
    return;
  }
  store.worker.preDownloadVersion = version;
  folder_ = store.PreDownloadVersionFolder(version);  // a strict triple: r was 1
  platform::CreateFolders(folder_);
  // The map is kept, under the temporary name, only when the player asked for the download.
  if (store.flags.preDownloadRequested) platform::WriteFileAtomically(folder_ + kTempMapName, body);

  VersionMap& update = store.ResetVersionMap(VersionMapSlot::kUpdatePreDownload);
  // Without a local game map nothing is diffed; |update| stays empty and the job finishes with no
  // files.
  if (store.LoadLocalGameVersionMap()) {
    std::vector<std::string> removed;
    DiffVersionMaps(&store.worker.versionMaps[VersionMapSlot::kLocalGame], remote, &update,
                    &removed);
  }
  // Nothing left to fetch counts as complete: with hasFiles_ still false, Finish records the
  // version in preDownloadFolders.
  if (update.empty()) {
    SetStep(kFinish);
    return;
  }
  hasFiles_ = true;
  // Without a request from the player only availability is reported. hasFiles_ stays true, so
  // Finish posts the offered status instead of recording the version.
  if (!store.flags.preDownloadRequested) {
    SetStep(kFinish);
    return;
  }
  // The patch slot is emptied so that no list from an earlier job is used when kPatchList is
  // skipped.
  store.ResetVersionMap(VersionMapSlot::kPreDownloadPatch);
  // Patches need a known installed version to start from. A patchOption of 0, or an empty local
  // version, goes straight to whole-file downloads.
  SetStep(store.worker.patchOption > 0 && !store.worker.localGameVersion.empty() ? kPatchList
                                                                                 : kDownloads);
}

void PreDownloadState::StartDownloads() {
  LauncherStore& store = this->store();
  result = kStatePending;
  std::string probed;
  // The sample is the first changed file, in the update map's order, that also has a listed patch.
  // With no such file, or with patches off, whole files are queued at once.
  if (store.worker.patchOption > 0) {
    const VersionMap& patches = store.worker.versionMaps[VersionMapSlot::kPreDownloadPatch];
    for (const auto& entry : store.worker.versionMaps[VersionMapSlot::kUpdatePreDownload]) {
      if (patches.count(entry.first)) {
        probed = entry.first;
        break;
      }
    }
  }
  if (probed.empty()) {
    QueueDownloads(false);
    return;
  }
  // The extension of the patches is learnt from a patch this job needs.
  probe_.Start(store, kGameFlow, probed, this->store().downloads().dlc_urls(),
               RoutePreDownloadProbeDone(), JobToken());
}

void PreDownloadState::OnProbeDone(int32_t code, std::string url, bool exists,
                                   std::string transportError) {
  // Answers that arrive after a failure are ignored, so one failure is handled only once.
  if (result == kStateFailed) return;
  switch (probe_.OnProbeDone(store(), code, exists)) {
    case PatchExtensionProbe::Outcome::kFailed:
      FailStep(code, transportError, url);
      return;
    case PatchExtensionProbe::Outcome::kFound:
      QueueDownloads(true);
      return;
    case PatchExtensionProbe::Outcome::kNotOffered:
      QueueDownloads(false);  // no patch under either name: whole files
      return;
    // After kAsked, the second answer comes back here; in neither case is anything queued yet.
    case PatchExtensionProbe::Outcome::kAsked:
    case PatchExtensionProbe::Outcome::kNotAsked:
      return;
  }
}

// Every digest is checked before anything is queued, so a bad map fails the job with nothing
// half-queued. Then one transfer is queued for each distinct digest, stored in folder_ under that
// digest. pendingFiles_ counts the transfers and the job total sums their sizes.
void PreDownloadState::QueueDownloads(bool patchesOffered) {
  LauncherStore& store = this->store();
  DownloadService& downloads = this->store().downloads();
  downloads.CancelAllTasks(1);
  queued_ = true;
  result = kStatePending;
  downloads.ResetSpeedStats();

  const VersionMap& update = store.worker.versionMaps[VersionMapSlot::kUpdatePreDownload];
  const VersionMap& patches = store.worker.versionMaps[VersionMapSlot::kPreDownloadPatch];
  // Patches are used only when the probe found them, the option enables them and the list is not
  // empty; otherwise every file is fetched whole.
  const bool usePatches = patchesOffered && store.worker.patchOption > 0 && !patches.empty();
  // Checked before anything is queued: every digest names a file here.
  for (const auto& [path, entry] : update) {
    auto patch = patches.find(path);
    const std::string md5 =
        usePatches && patch != patches.end() ? patch->second.md5 : entry.md5;
    if (!IsDigestName(md5)) {
      FailStep(0, "PreDlc bad digest:" + md5, path);
      return;
    }
  }
  std::set<std::string> queued;
  int64_t total = 0;
  pendingFiles_ = 0;
  for (const auto& [path, entry] : update) {
    std::string url = path;
    VersionEntry wanted = entry;
    auto patch = patches.find(path);
    if (usePatches && patch != patches.end()) {
      // The extension appended is the one the probe set process-wide.
      url = MakePatchUrl(store, kGameFlow, path + PatchExtension());
      wanted = patch->second;
    }
    // Two paths with one content are one file here: fetched once.
    if (!queued.insert(wanted.md5).second) continue;
    // pendingFiles_ counts distinct transfers, not paths; each success in OnFileDone takes one
    // off.
    ++pendingFiles_;
    total += wanted.size;
    FileRequest request;
    request.urlPath = url;
    request.localFile = folder_ + wanted.md5;
    request.md5 = wanted.md5;
    request.size = wanted.size;
    request.mirrors = downloads.dlc_urls();
    request.onDone = RoutePreDownloadFileDone();
    request.user = JobToken();
    downloads.DownloadFile(std::move(request));
  }
  downloads.SetJob(total);
  // The manager tells the first progress once it has counted the files
  // already here; with nothing queued there is nothing for it to tell.
  if (queued.empty())
    store.relay().PostToMainWindow(kMsgDownloadProgress, static_cast<uint64_t>(total),
                                   downloads.downloaded_bytes());
  // The main window and the game windows are told that downloading has begun.
  store.relay().PostToMainWindow(kMsgPreDownloadStatus, 2, 1);
  store.gameServices().PostToGameWindows(kMsgPreDownloadActionReply, 0, 3);
}

void PreDownloadState::OnFileDone(int32_t code, std::string url, std::string transportError) {
  if (code >= 0) {
    // A success is counted even after a failure, since it only lowers the count.
    --pendingFiles_;
    return;
  }
  // Only the first failure ends the job; later ones are dropped.
  if (result == kStateFailed) return;
  if (code == kDownloadDiskFull) {
    // The box names the folder that ran out of room; the records stay, so a
    // pre-download started again once there is space resumes from them.
    FailStep(code, "Disk Full", transportError);
    // The notice text is built from the same error as the failure detail.
    noticeText = store().DiskFullText(transportError);
    return;
  }
  // ReasonKeyOf chooses the message key from the code.
  FailStep(code, transportError, url, ReasonKeyOf(code));
}

void PreDownloadState::CheckCompletion() {
  // For example, with three files queued, three successes bring pendingFiles_ to 0 and the job
  // finishes on the next Update.
  if (pendingFiles_ > 0) return;
  std::error_code ec;
  // The temporary map exists only for a requested job, and renaming it to kMapName marks the
  // folder complete.
  if (fs::exists(folder_ + kTempMapName, ec)) {
    platform::MoveFileReplacing(folder_ + kTempMapName, folder_ + kMapName);
  }
  // Setting hasFiles_ to false makes Finish record the version as fully pre-downloaded.
  hasFiles_ = false;
  SetStep(kFinish);
  this->store().downloads().ReportDownloadSpeed("done");
}

void PreDownloadState::Finish() {
  LauncherStore& store = this->store();
  // SetStep(kIdle) does not touch |result|, so it is set to pending by hand below.
  SetStep(kIdle);
  result = kStatePending;
  if (hasFiles_) {
    store.relay().PostToMainWindow(kMsgPreDownloadStatus, 1, 0);
  } else {
    std::vector<std::string>& folders = store.worker.preDownloadFolders;
    // The version is recorded only once, however many times a job completes it.
    if (std::find(folders.begin(), folders.end(), store.worker.preDownloadVersion) ==
        folders.end()) {
      folders.push_back(store.worker.preDownloadVersion);
    }
    store.relay().PostToMainWindow(kMsgPreDownloadStatus, 3, 0);
    store.gameServices().PostToGameWindows(kMsgPreDownloadActionReply, 0, 4);
  }
  // The request flag is cleared, so the next run only checks unless the player asks again.
  store.flags.preDownloadRequested = false;
  // Only a state that queued transfers cancels them.
  if (queued_) this->store().downloads().CancelAllTasks(0);
  // Nothing of this object is touched after the store lets it go.
  std::unique_ptr<State> self = std::move(store.worker.preDownloadState);
  // Leave runs on the moved-out object, which is freed when |self| goes out of scope at the end of
  // Finish.
  Leave(nullptr);
}

void PreDownloadState::HandleFailure() {
  LauncherStore& store = this->store();
  // The step becomes kIdle, so Update does not handle this failure a second time.
  SetStep(kIdle);
  // The transfers already queued stop with the failure; their resume
  // records stay for the next attempt.
  if (queued_) this->store().downloads().CancelAllTasks(0);
  store.relay().PostToMainWindow(kMsgPreDownloadStatus, 0, 0);
  store.flags.preDownloadRequested = false;
  if (!errorText.empty()) {
    // Only the store pointer is captured. The confirm callback ends the state through a posted
    // StopPreDownload, which checks the slot first, so the state stays in the store while the box
    // is shown.
    LauncherStore* storePointer = &store;
    ShowError(std::string(), "STRING_CONFIRM",
              [storePointer](bool) { StopPreDownload(*storePointer, false); });
    return;
  }
  // With no text to show, the state is dropped at once, just as in Finish.
  std::unique_ptr<State> self = std::move(store.worker.preDownloadState);
  Leave(nullptr);
}

void PreDownloadState::Leave(State*) {
  // Transfers are cancelled only when this state queued them and is still downloading.
  if (step_ == kDownloads && queued_) this->store().downloads().CancelAllTasks(0);
  SetStep(kIdle);
  pendingFiles_ = 0;
  // With |result| pending and the step at kIdle, HasWork reports no work.
  result = kStatePending;
}

#include "project/Launcher/core/flow/update_flow.h"

#include <memory>

#include "base/thread/thread_registry.h"
#include "project/Launcher/core/flow/apply_update_state.h"
#include "project/Launcher/core/flow/check_version_state.h"
#include "project/Launcher/core/flow/download_files_state.h"
#include "project/Launcher/core/flow/enter_game_state.h"
#include "project/Launcher/core/flow/exception_state.h"
#include "project/Launcher/core/flow/flow_states.h"
#include "project/Launcher/core/flow/pre_download_state.h"
#include "project/Launcher/core/flow/prepare_state.h"
#include "project/Launcher/core/flow/request_patch_state.h"
#include "project/Launcher/core/flow/request_remote_state.h"
#include "project/Launcher/core/launcher_store.h"

namespace {

template <typename T>
StateMaker MakerOf() {
  return [](int32_t mode) -> std::unique_ptr<State> { return std::make_unique<T>(mode); };
}

// kException stands for the flow's failure state: Next turns it into the
// idle state in the launcher flow, which fails silently.
struct TransitionRow {
  StateTypeId from;
  StateOutcome outcome;
  FlowStep to;
  bool offerRetry;
};

using O = StateOutcome;
using S = FlowStep;

// Every transition of both flows. A pair that is not here ends the flow.
constexpr TransitionRow kTransitions[] = {
    // Prepare: the gate answered; the remote map is fetched unless the gate
    // carried it.
    {kPrepareStateId, O::kDone, S::kRequestRemote, false},
    {kPrepareStateId, O::kMapInline, S::kCheckVersion, false},
    {kPrepareStateId, O::kFailed, S::kException, true},
    // The remote map arrived: compare it with the local one.
    {kRequestRemoteStateId, O::kDone, S::kCheckVersion, false},
    {kRequestRemoteStateId, O::kFailed, S::kException, true},
    // The comparison: idle when nothing changed, else the patch list (when
    // patches may be used) or the downloads; a disk without room for the
    // update stops the game flow without a retry (the box's "continue" then
    // goes on as kUpdateWithPatches / kUpdateWholeFiles would).
    {kCheckVersionStateId, O::kUpToDate, S::kEnterGame, false},
    {kCheckVersionStateId, O::kUpdateWithPatches, S::kRequestPatch, false},
    {kCheckVersionStateId, O::kUpdateWholeFiles, S::kDownloadFiles, false},
    {kCheckVersionStateId, O::kFailedNoRetry, S::kException, false},
    // The patch list: without one, every file is fetched whole.
    {kRequestPatchStateId, O::kDone, S::kDownloadFiles, false},
    {kRequestPatchStateId, O::kFailed, S::kDownloadFiles, false},
    // The downloads: every file is here, apply them.
    {kDownloadFilesStateId, O::kDone, S::kApplyUpdate, false},
    {kDownloadFilesStateId, O::kFailed, S::kException, true},
    // Applying: idle afterwards.
    {kApplyUpdateStateId, O::kDone, S::kEnterGame, false},
    {kApplyUpdateStateId, O::kFailed, S::kException, true},
};

std::unique_ptr<State> MakeStep(const Transition& next, int32_t flow, const State* failed) {
  const FlowStates& states = GetFlowStates();
  const StateMaker* maker = nullptr;
  switch (next.to) {
    case FlowStep::kEnd: return nullptr;
    case FlowStep::kRequestRemote: maker = &states.requestRemote; break;
    case FlowStep::kCheckVersion: maker = &states.checkVersion; break;
    case FlowStep::kRequestPatch: maker = &states.requestPatch; break;
    case FlowStep::kDownloadFiles: maker = &states.downloadFiles; break;
    case FlowStep::kApplyUpdate: maker = &states.applyUpdate; break;
    case FlowStep::kEnterGame: return states.enterGame ? states.enterGame() : nullptr;
    case FlowStep::kException:
      if (!failed || !states.exception) return nullptr;
      return states.exception(*failed, next.offerRetry);
  }
  return maker && *maker ? (*maker)(flow) : nullptr;
}

}  // namespace

Transition Next(int32_t state, StateOutcome outcome, int32_t flow) {
  for (const TransitionRow& row : kTransitions) {
    if (row.from != state || row.outcome != outcome) continue;
    // The launcher flow shows no error state: it fails silently into idle.
    if (row.to == FlowStep::kException && flow == kLauncherFlow) return {FlowStep::kEnterGame};
    return {row.to, row.offerRetry};
  }
  return {};
}

std::unique_ptr<State> MakeNextState(const State& from) {
  return MakeStep(Next(from.TypeId(), from.outcome, from.mode), from.mode, &from);
}

void ChangeAfter(LauncherStore& store, const State& from) {
  store.stateMachine().ChangeState(MakeNextState(from));
}

void ChangeAfter(LauncherStore& store, int32_t state, StateOutcome outcome, int32_t flow) {
  store.stateMachine().ChangeState(MakeStep(Next(state, outcome, flow), flow, nullptr));
}

void InstallUpdateFlow(LauncherStore& store) {
  store.stateMachine().SetFirstStateFactory(MakerOf<PrepareState>());
  FlowStates states = GetFlowStates();
  states.requestRemote = MakerOf<RequestRemoteState>();
  states.checkVersion = MakerOf<CheckVersionState>();
  states.requestPatch = MakerOf<RequestPatchState>();
  states.downloadFiles = MakerOf<DownloadFilesState>();
  SetFlowStates(std::move(states));
  // The idle state starts the pre-download when the user asked for it.
  EnterGameState::SetPreDownloadStarter([&store] { StartPreDownload(store); });
}

void InstallFlowEndStates() {
  FlowStates states = GetFlowStates();
  states.applyUpdate = MakerOf<ApplyUpdateState>();
  states.enterGame = []() -> std::unique_ptr<State> { return std::make_unique<EnterGameState>(); };
  states.exception = [](const State& failed, bool offerRetry) -> std::unique_ptr<State> {
    auto state = std::make_unique<ExceptionState>(failed.errorCode, failed.errorText,
                                                  failed.detail, offerRetry);
    state->noticeText = failed.noticeText;
    state->reasonKey = failed.reasonKey;
    state->boxDetail = failed.boxDetail;
    return state;
  };
  states.reloadSkinPackage = [](std::function<void()> then) {
    LauncherStore::GetInstance().gameServices().ReloadSkinPackage(std::move(then));
  };
  SetFlowStates(std::move(states));
}

void StartPreDownload(LauncherStore& store) {
  kbase::ThreadRegistry::PostTask(kThreadMisc, [&store] {
    if (store.worker.preDownloadState) return;
    store.worker.preDownloadState = std::make_unique<PreDownloadState>();
    store.worker.preDownloadState->Enter(nullptr);
  });
}

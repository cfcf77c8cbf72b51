#pragma once
// Every transition of the update flow in one place: the table that says
// which state follows which (Next), the first state of every flow, the
// states that end a flow, and the starters of the flows and the
// pre-download. A state records how its step ended (State::outcome) and
// calls ChangeAfter; it never names the state that follows.
//
//   launcher check and game check:
//     PrepareState -> RequestRemoteState -> CheckVersionState
//       (PrepareState goes straight to CheckVersionState when the gate
//        carries the version map)
//     CheckVersionState -> RequestPatchState -> DownloadFilesState
//       (straight to DownloadFilesState without patches; to EnterGameState
//        when nothing needs an update; to ExceptionState without a retry
//        when the disk lacks space, whose "continue" goes on to the
//        transfers)
//     DownloadFilesState -> ApplyUpdateState -> EnterGameState
//   any failure: the game check to ExceptionState (its retry starts a new
//   game check), the launcher check to EnterGameState.
//   EnterGameState starts the pre-download when asked; PreDownloadState runs
//   beside the current state.

#include <cstdint>
#include <memory>

#include "project/Launcher/core/flow/state.h"

class LauncherStore;

// The step a transition leads to. kFailure is the flow's failure state: the
// error state in the game flow, the idle state in the launcher flow.
enum class FlowStep : int32_t {
  kEnd,  // no state follows: the machine is left without a current state
  kRequestRemote,
  kCheckVersion,
  kRequestPatch,
  kDownloadFiles,
  kApplyUpdate,
  kEnterGame,
  kException,
};

struct Transition {
  FlowStep to = FlowStep::kEnd;
  bool offerRetry = false;  // kException: the user may try again
};

// The transition table (update_flow.cpp): the step that follows |state| (a
// StateTypeId) when it ended with |outcome| in |flow|. A pair the table does
// not hold ends the flow.
Transition Next(int32_t state, StateOutcome outcome, int32_t flow);

// Makes the state that follows |from|, which ended with |from.outcome|.
std::unique_ptr<State> MakeNextState(const State& from);
// Makes |from|'s current state the one that follows it.
void ChangeAfter(LauncherStore& store, const State& from);
// For an answer that comes after the state that asked may be gone: the state
// that follows a state of type |state| in |flow| that ended with |outcome|
// becomes current. Outcomes that lead to the error state need the failed
// state and so take the form above.
void ChangeAfter(LauncherStore& store, int32_t state, StateOutcome outcome, int32_t flow);

// Makes PrepareState the first state of every flow (the worker's first tick
// and the flow requests of the store), fills the transfers of the table and
// lets the idle state start the pre-download.
void InstallUpdateFlow(LauncherStore& store);

// The launcher's own states at the end of a flow: applying, idling, the error
// state, and the skin reload on the UI thread.
void InstallFlowEndStates();

// Any thread: the pre-download starts on the worker unless one runs.
void StartPreDownload(LauncherStore& store);

// Installs the first game version from the local publisher with the
// launcher's store and worker in ROOT, and kills itself (SIGKILL) once the
// install reaches PHASE: the process whose remains the install kill tests
// start again from.
//   e2e_install_kill_child ROOT PHASE
// PHASE: "transfer" (a quarter of the bytes or more arrived, not all),
// "last_byte" (every file downloaded, nothing moved yet), "move_half" (half
// the files or more moved into the game folder, not all) or "map_written"
// (the new version map in place). Exits 2 on wrong arguments, 3 when the
// phase is never reached.
#include <signal.h>

#include <cstdio>
#include <string>

#include "project/Launcher/core/flow/apply_update_state.h"
#include "project/Launcher/core/flow/state.h"
#include "project/Launcher/core/launcher_messages.h"
#include "tests/e2e/worker_harness.h"

namespace {

bool ReachedDuringTransfer(const RelayedMessage& m) {
  const auto total = static_cast<int64_t>(m.wParam);
  return m.message == kMsgDownloadProgress && total > 0 && m.lParam * 4 >= total &&
         m.lParam < total;
}

bool DownloadDone(const RelayedMessage& m) {
  return m.message == kMsgDownloadProgress && m.wParam > 0 &&
         m.lParam == static_cast<int64_t>(m.wParam);
}

// The apply's progress: half the files moved or more, not all.
bool ReachedHalfTheMoves(const RelayedMessage& m) {
  return m.message == kMsgCheckProgress && m.lParam >= 50 && m.lParam < 100;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ROOT PHASE\n", argv[0]);
    return 2;
  }
  const std::string phase = argv[2];
  if (phase != "transfer" && phase != "last_byte" && phase != "move_half" &&
      phase != "map_written") {
    std::fprintf(stderr, "unknown phase %s\n", phase.c_str());
    return 2;
  }
  WorkerHarness h({}, {}, argv[1]);
  // Without them the flow stops where applying would start.
  if (phase != "last_byte") h.UseRealFlowEnds();
  h.InstallLauncher(publisher::kLauncherVersionOld);
  h.publisher().ServeLauncherVersion(publisher::kLauncherVersionOld);
  h.publisher().ServeGameVersion(publisher::kGameVersion1);
  if (phase == "transfer") {
    // Paced, so the kill finds the files part-way.
    testsrv::Fault paced;
    paced.throttle = 500000;
    for (const auto& [name, record] : h.content().gameFiles.at(publisher::kGameVersion1))
      h.publisher().SetFault("/dlc/" + name, paced);
  }
  // One file a step: the moves are spread over the worker's ticks.
  if (phase == "move_half") ApplyUpdateState::SetStepBudgetForTesting(1);
  h.Start();
  FlowEnd end;
  if (!h.WaitForFlowEnd(&end)) return 3;  // the launcher's own check
  h.StartGameCheck();
  bool reached = false;
  if (phase == "transfer") {
    reached = h.WaitForMessageWhere(ReachedDuringTransfer);
  } else if (phase == "move_half") {
    // Counted from the download's end: the checks before report progress too.
    reached = h.WaitForMessageWhere(DownloadDone);
    reached = reached && h.WaitForMessageWhere(ReachedHalfTheMoves, std::chrono::seconds(30),
                                               h.MessageCount());
  } else {
    const int32_t wanted = phase == "last_byte" ? kApplyUpdateStateId : kEnterGameStateId;
    reached = h.WaitForFlowEnd(&end) && end.typeId == wanted;
  }
  if (!reached) return 3;
  ::raise(SIGKILL);
  return 3;
}

#pragma once
// Puts the downloaded files into place. The game flow works through the
// changed files in steps of about one second per worker tick: a file with a
// downloaded patch is patched first and its result checked against the
// version map, then the file is moved from the "update" folder into the game
// folder and recorded in the apply list, so an interrupted update resumes
// with the files not yet moved. At the end the fetched version map becomes
// the installed one. The launcher flow applies everything at once and leaves
// the launcher's own executable, the browser files and the fonts in the
// "update" folder for the self-update copy.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "project/Launcher/core/apply_list.h"
#include "project/Launcher/core/name_list.h"
#include "project/Launcher/core/flow/state.h"

class ApplyUpdateState : public State {
 public:
  explicit ApplyUpdateState(int32_t mode) : State(mode) {}

  int32_t TypeId() const override { return kApplyUpdateStateId; }
  void Enter(State* previous) override;
  void Update() override;
  void Leave(State* next) override;

  // The launcher flow's whole apply, run by Enter.
  void ApplyLauncherUpdate();
  // One budgeted step of the game flow, run by Update.
  void ApplyGameStep();
  // Ends the game flow's apply as failed for the files |names|; a full disk
  // is named in the box with the game folder.
  void FailApply(const std::string& names, const std::string& gameFolder);

  // The budget of one game step, in microseconds of the process clock; at
  // least one file is handled per step whatever the budget.
  static void SetStepBudgetForTesting(int64_t microseconds);

  int32_t totalFiles = 0;
  // Taken in order one by one (a game's update can hold 100,000): the
  // names still to apply are those from nextPending on.
  NameList pendingFiles;
  size_t nextPending = 0;
  std::vector<std::string> failedFiles;
  // A file could not be put into place for want of room on the game's disk:
  // the error box then says so, not only the codes of the failed files.
  bool gameDiskFull = false;

 private:
  // The apply list's names: those an interrupted apply of this version had
  // moved, then those moved since (by their place in pendingFiles), so that
  // no name is held twice.
  size_t AppliedCount() const { return resumedFiles_.size() + appliedPending_.size(); }
  std::string_view AppliedName(size_t index) const;
  // Writes the apply list as it stands.
  void WriteAppliedList(const std::string& updateFolder) const;

  // Tells the window the share of files in place when it has changed: a
  // message per file would queue 100,000 repaints of one bar.
  void PostApplyProgress();
  // Removes the downloaded patches of the files recorded as in place since
  // the last call.
  void RemoveAppliedPatches(const std::string& updateFolder, const std::string& extension);

  int64_t postedPercent_ = -1;
  size_t patchesRemovedUpTo_ = 0;
  std::string applyVersion_;
  NameList resumedFiles_;
  std::vector<uint32_t> appliedPending_;
};


#pragma once
// Compares the local version map with the remote one: the files to download
// go to the flow's update map. An interrupted game update resumes through the
// apply list; the disk space is checked before a game update; when nothing
// changed the fetched map becomes the installed one and the flow goes idle.

#include <memory>
#include <string>
#include <vector>

#include "project/Launcher/core/flow/state.h"
#include "project/Launcher/core/version_map.h"

class CheckVersionState : public State {
 public:
  explicit CheckVersionState(int32_t mode) : State(mode) {}

  int32_t TypeId() const override { return kCheckVersionStateId; }
  void Enter(State* previous) override;
  void Update() override;
  void Leave(State* next) override;

  const std::vector<std::string>& removedFiles() const { return removedFiles_; }

 private:
  void ResumeFromApplyList();
  void DropRemovedSkinPackage();
  void StartTransfers();
  void AdoptRemoteMap();

  VersionMapSlot localMapSlot_ = VersionMapSlot::kLocalGame;
  VersionMapSlot remoteMapSlot_ = VersionMapSlot::kRemoteGame;
  VersionMapSlot updateMapSlot_ = VersionMapSlot::kUpdateGame;
  std::string remoteMapPath_;
  std::string localMapPath_;
  std::vector<std::string> removedFiles_;
  bool decided_ = false;
};

#pragma once
// Fetches the server's version map of the flow from the download servers and
// keeps a copy of it as the flow's "tmp_" map file; then the version check.

#include <string>
#include <string_view>

#include "project/Launcher/core/flow/state.h"
#include "project/Launcher/core/version_map.h"

class RequestRemoteState : public State {
 public:
  explicit RequestRemoteState(int32_t mode) : State(mode) {}

  int32_t TypeId() const override { return kRequestRemoteStateId; }
  void Enter(State* previous) override;
  void Update() override;
  void Leave(State*) override {}
  void OnRequestAnswer(int32_t code, std::string url, std::string_view body,
                       std::string errorText) override;

 private:
  // Fails the step for the errno |error| of writing the fetched map: the box
  // names a game folder that cannot be written, or a full disk.
  void FailToWriteMap(int error);
  // Writes the fetched map as the flow's "tmp_" map file; false (the step
  // failed) when it cannot be written.
  bool KeepMapFile(std::string_view body);
  // The server's game version (|mapVersion|, the map's) and the version
  // being downloaded (from its "version" member).
  void TakeMapVersion(const MapVersionMember& version, const std::string& mapVersion);
  // Reads the map file written for a checked answer into the flow's slot.
  void ReadMapFile();
  // The game flow read the server's map: the idle state's first poll need
  // not fetch it again.
  void NoteGameMapRead();

  VersionMapSlot remoteMapSlot_ = VersionMapSlot::kRemoteGame;
  std::string remoteMapPath_;
  // A checked answer was written: its table is read from the file at the
  // next update, once the answer's memory is gone.
  bool readMapFile_ = false;
};

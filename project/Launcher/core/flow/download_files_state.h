#pragma once
// Decides per file between the whole file and its patch, takes over files a
// pre-download already fetched (after checking their digest), queues the
// rest with the download manager into the "update" folder, and waits until
// every queued file has reported success. The files are handed to the
// manager a window at a time as earlier ones finish: the queue of a game of
// 100,000 files is the update map itself and a place in it, not 100,000
// requests with their paths and servers.

#include <string>
#include <vector>

#include "project/Launcher/core/version_map.h"
#include "project/Launcher/core/version_table.h"

#include "project/Launcher/core/flow/patch_extension_probe.h"
#include "project/Launcher/core/flow/state.h"

class DownloadFilesState : public State {
 public:
  explicit DownloadFilesState(int32_t mode) : State(mode) {}

  int32_t TypeId() const override { return kDownloadFilesStateId; }
  void Enter(State* previous) override;
  void Update() override;
  // Update has something to do only once the step failed or every queued
  // file is done; meanwhile the transfers run on the worker's loop and
  // their results arrive through OnFileDone.
  bool HasWork() const override { return result == kStateFailed || doneFiles_ >= queuedFiles_; }
  void Leave(State* next) override;
  void OnFileDone(int32_t code, std::string url, std::string errorText) override;
  void OnProbeDone(int32_t code, std::string url, bool exists, std::string errorText) override;

  int32_t queuedFiles() const { return queuedFiles_; }
  int32_t doneFiles() const { return doneFiles_; }

 private:
  // The files this flow fetches, and the patches offered for them.
  const VersionMap& UpdateMap() const;
  const VersionMap& PatchMap() const;
  // The file fetched for |name| of the update map: its patch when one is
  // offered (true), else the file whole.
  bool ChooseFetchedFile(const std::string& name, const VersionEntry& entry, std::string* fileName,
                         VersionEntry* wanted) const;
  // The first file of the update map that has a patch; empty when none.
  std::string FirstPatchedFile() const;
  void OnProbeOutcome(PatchExtensionProbe::Outcome outcome);
  void StartDownloads();
  // Hands the manager the next files of the update map until the window is
  // full or every file is queued.
  void FeedDownloads();

  PatchExtensionProbe probe_;
  bool patchesOffered_ = true;
  // Files to fetch (the update map's files less the pre-downloaded ones),
  // how many went to the manager and how many succeeded.
  int32_t queuedFiles_ = 0;
  int32_t fedFiles_ = 0;
  int32_t doneFiles_ = 0;
  bool feeding_ = false;
  bool patching_ = false;
  // The next file of the update map to hand over, its place, and the
  // places of the files a pre-download gave (not fetched).
  VersionTable::const_iterator next_;
  size_t nextPlace_ = 0;
  std::vector<bool> taken_;
};

// Takes the pre-downloaded copy named |md5| in |preDownloadFolder| over as
// |name| in |targetFolder|: true when the file now lies there complete, with
// the digest |md5|. An incomplete copy is moved with its resume record (the
// download then resumes from it) and gives false; a complete copy whose
// digest is wrong is not taken.
bool TakePreDownloadedFile(const std::string& preDownloadFolder, const std::string& targetFolder,
                           const std::string& name, const std::string& md5);

#pragma once
// Where every flow ends and the machine idles. On entry it asks for the
// launcher's restart when the launcher flow staged a new launcher, browser
// files or fonts, or else, when the user asked to play, hands the gate's
// files to the game and starts it. While current it refreshes the main
// window's pages, sends one queued usage event per tick, restarts the
// launcher flow at the update interval and polls the servers for a newer
// game version and a pre-download of the next one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "project/Launcher/core/flow/state.h"

class EnterGameState : public State {
 public:
  EnterGameState() = default;

  int32_t TypeId() const override { return kEnterGameStateId; }
  void Enter(State* previous) override;
  void Update() override;
  // Idle between the page refresh, the launcher's recheck and the poll;
  // busy while a poll is under way or queued usage events wait to be sent
  // (one a tick).
  bool HasWork() const override;
  int64_t NextDeadlineMs() const override;
  void Leave(State*) override {}
  void OnRequestAnswer(int32_t code, std::string url, std::string_view body,
                       std::string errorText) override;

  // Periods in milliseconds, taken from the gate configuration on entry.
  uint32_t refreshPeriod = 0;
  uint32_t recheckPeriod = 0;
  uint32_t pollPeriod = 0;
  int32_t pollStep = 0;
  std::vector<std::string> dlcServers;
  std::vector<std::string> preDownloadServers;

  // Starts the pre-download (the pre-download state); none by default.
  static void SetPreDownloadStarter(std::function<void()> starter);
  // The time stamp of the last page refresh, for tests.
  static void ResetRefreshForTesting();

 private:
  void StartGame();
  void AskForRestart();
  void Request(int32_t step, const std::string& path, const std::vector<std::string>& servers);
  void OnPreDownloadInfo(const std::string& body);
  void OnGateReply(const std::string& body);
  void OnRemoteGameMap(std::string_view body);
  // The poll's steps after the game's map: |text| is the map's version.
  void OnRemoteGameVersion(const std::string& text);
  // The version of the map the update flow read within the poll's period,
  // taken once; false when there is none.
  bool TakeFreshCheckedMap(std::string* version);
  void OnPreDownloadMap(std::string_view body);
  // The version of the pre-download's map |body|; the map is kept in a
  // file to be read after the answer (or read into its slot at once when
  // the file cannot be written or the text is left to the JSON reader).
  // False when |body| is no map.
  bool TakePreDownloadMap(std::string_view body, std::string* version);
  // Reads the kept map into its slot, and removes the file.
  bool ReadPolledMap();
  void DropPolledMapFile();
  std::string PolledMapPath();
  void OnPreDownloadPatchList(std::string_view body);
  void PublishPreDownloadStatus();
  void PublishPreDownloadSize();
  void ReleasePreDownloadMaps();

  // A request asked for while an answer is handled: it goes out once the
  // handler has returned and the answer (up to a whole version map) is gone.
  struct NextRequest {
    int32_t step = 0;
    std::string path;
    std::vector<std::string> servers;
  };
  std::optional<NextRequest> nextRequest_;
  bool answering_ = false;
  // The pre-download's status waits for the answer of its map to be gone.
  bool publishAfterAnswer_ = false;
  // The pre-download's map waits in PolledMapPath().
  bool polledMapKept_ = false;
  int64_t lastRecheck_ = 0;  // milliseconds of the process clock
  int64_t lastPoll_ = 0;
  bool polledOnce_ = false;
};

// The launcher's restart for its self-update (UI thread): closes the main
// window and starts the self-update copy. The hook does both; the store's
// launcher-replaced flag is cleared first and handed to it.
void SetLauncherRestarter(std::function<void(bool replaceLauncher)> restarter);
void RestartLauncher();

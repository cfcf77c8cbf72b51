#pragma once
// What the update states share: the gate and patch URLs, the process-wide
// patch extension, and the download manager's callbacks routed to the
// requesting state by its job token.

#include <cstdint>
#include <string>
#include <vector>

#include "project/Launcher/services/download/download_task.h"

class LauncherStore;

// The public address echo service (a plain-text answer with the caller's
// address). Set before the worker starts.
void SetAddressEchoUrl(const std::string& url);
std::string AddressEchoUrl();

// The launcher's program folder as the flow writes paths: "/" separated,
// ending in "/".
std::string ProgramFolderPath(const LauncherStore& store);

// The language key that tells the player what a failed download's result
// means; empty for the results the update error's text covers.
std::string ReasonKeyOf(int32_t downloadResult);

// The servers of |urls| (host and port, each once) as a failure's detail
// names them.
std::string ServerNames(const std::vector<std::string>& urls);

// After a game check that ended well: the temporary files that killed runs
// left in the game folder (its "save" folder aside) and the "update" folder
// (see platform::IsLeftoverTemporary) are deleted, and the empty folders
// that downloads made in the "update" folder (the pre-download's aside).
void RemoveLeftoversOfEndedRuns(const LauncherStore& store);

// At the launcher's own check: the temporary files that killed runs left
// beside the program (a self-update copy killed while it wrote the new
// launcher, a launcher killed while it made the copy or wrote its map), in
// the program's folder itself, not below it.
void RemoveLeftoversBesideTheProgram(const LauncherStore& store);

// The relative URL of the gate request: "get/urls?key=<key>&udid=<device>",
// then "&is_qa=true" for the QA gate. White space is removed from the key and
// the device identifier, and both are percent-encoded, so no value can add a
// parameter or break the request line.
// (PercentEncode of usage_events.h.)
std::string BuildGateUrl(const LauncherStore& store, const std::string& deviceId);

// The relative URL of a file in the patch folder of the flow's current
// version: "patchs/<version>/<name>" (the launcher version with "." as "_").
std::string MakePatchUrl(const LauncherStore& store, int32_t mode, const std::string& name);

// Process-wide: patches carry ".ovdiff" (true) or ".patch" (false).
void SetPatchExtensionOvdiff(bool ovdiff);
bool PatchExtensionIsOvdiff();
const char* PatchExtension();

// Callbacks for the download manager that hand a result to the store's
// routing, which delivers it only to the state whose job token it carries.
FileDoneCallback RouteFileDoneCallback();
MemoryDoneCallback RouteRequestDoneCallback();
ProbeDoneCallback RouteProbeDoneCallback();

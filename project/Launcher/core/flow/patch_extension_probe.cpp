/*
 * Runs a two-step probe for one patch file. Start stores the mirrors, callback and token so that
 * the second ask can reuse them. Ask builds the URL and sends it. OnProbeDone turns each answer
 * into an Outcome and moves from the ".patch" ask to the ".ovdiff" ask at most once.
 */
#include "project/Launcher/core/flow/patch_extension_probe.h"

#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/services/download/download_service.h"

PatchExtensionProbe::Outcome PatchExtensionProbe::Start(const LauncherStore& store, int32_t mode,
                                                        std::string file,
                                                        std::vector<std::string> mirrors,
                                                        ProbeDoneCallback done, int32_t token) {
  mode_ = mode;
  file_ = std::move(file);
  mirrors_ = std::move(mirrors);
  done_ = std::move(done);
  token_ = token;
  return Ask(store, false);
}

PatchExtensionProbe::Outcome PatchExtensionProbe::OnProbeDone(const LauncherStore& store,
                                                              int32_t code, bool exists) {
  if (code < 0) return Outcome::kFailed;
  if (exists) {
    // ovdiff_ still says which name was asked for last, so the extension recorded is the one that
    // was found.
    SetPatchExtensionOvdiff(ovdiff_);
    return Outcome::kFound;
  }
  // Only the first miss asks again; a miss after ".ovdiff" ends the probe.
  if (!ovdiff_) return Ask(store, true);
  return Outcome::kNotOffered;
}

PatchExtensionProbe::Outcome PatchExtensionProbe::Ask(const LauncherStore& store, bool ovdiff) {
  ovdiff_ = ovdiff;
  url_ = MakePatchUrl(store, mode_, file_ + (ovdiff ? ".ovdiff" : ".patch"));
  const bool asked =
      store.downloads().ProbeRemoteFile(mirrors_, url_, std::string(), done_, token_);
  return asked ? Outcome::kAsked : Outcome::kNotAsked;
}

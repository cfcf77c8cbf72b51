// The skin package a launcher version carries: the package the launcher is
// built with, with the changes a publisher makes to its channel
// configuration for a release (a new subtitle, the addresses its link
// buttons open).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace publisher {

// The channel configurations of the package, the one of the publisher's
// channel first: the launcher reads the first it finds.
inline constexpr const char* kChannelConfigMembers[] = {
    "resources/themes/default/common_config_CHANNEL_KR.json",
    "resources/themes/default/common_config.json"};

struct SkinEdits {
  // Put after every language's subtitle (empty: the subtitle stays).
  std::string subtitleSuffix;
  // Link key -> the address its button opens; keys not named keep theirs.
  // The keys: a "Forum" entry's name ("home", "community", "video"),
  // "FAQ", "Privacy" and "Service".
  std::map<std::string, std::string> links;
  // Members added to the package (or put in place of one of the same
  // name), in order: name -> bytes.
  std::vector<std::pair<std::string, std::string>> addedMembers;
};

using ZipMembers = std::vector<std::pair<std::string, std::string>>;  // name -> bytes, in order

// The members of the archive at |path|; false when it cannot be read whole.
bool ReadZipMembers(const std::string& path, ZipMembers* members);
// Writes |members| as a deflated archive at |path| with a fixed time on
// every member, so the same members make the same bytes.
bool WriteZipMembers(const std::string& path, const ZipMembers& members);

// The channel configuration |text| with |edits| applied; false when it is
// not a JSON object.
bool EditChannelConfig(const std::string& text, const SkinEdits& edits, std::string* edited);

// Writes at |target| the package at |builtPackage| with |edits| applied to
// its channel configurations and its added members. False, with a reason,
// when the package cannot be read or written or has no channel
// configuration. Without edits the package is copied as it is.
bool WritePublishedSkin(const std::string& builtPackage, const std::string& target, const SkinEdits& edits,
                        std::string* error);

}  // namespace publisher

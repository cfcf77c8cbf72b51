/*
 * Reads a skin package archive into memory as ordered name and bytes pairs, edits its channel
 * configurations and writes it back deflated. WritePublishedSkin drives the path: it copies the
 * package unchanged when there are no edits; otherwise it reads every member, runs
 * EditChannelConfig on each member named in kChannelConfigMembers, merges the added members and
 * writes the result with WriteZipMembers. The three Set helpers each handle one shape of the
 * configuration: per-language "Forum" lists, per-language "FAQ" objects, and one address per
 * language for "Privacy" and "Service".
 */
#include "tools/publisher/published_skin.h"

#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include <json/json.h>

namespace publisher {

namespace {

// The deleter lets the unique_ptr in ReadZipMembers close the archive on every early return.
struct UnzipCloser {
  void operator()(void* file) const { unzClose(file); }
};

// The member the reader is on, whole; false when it does not inflate.
bool ReadCurrentMember(unzFile zip, std::string* bytes) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  bytes->clear();
  char block[64 * 1024];
  // After the loop, got holds the last read's result: 0 is the member's end and a negative value
  // is a read error, so a failed read makes the function false.
  int got = 0;
  while ((got = unzReadCurrentFile(zip, block, sizeof block)) > 0) bytes->append(block, static_cast<size_t>(got));
  // The close checks the member's CRC once it has been read to its end.
  return unzCloseCurrentFile(zip) == UNZ_OK && got == 0;
}

std::string ConfigText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value) + "\n";
}

// Sets |address| on every language's entry of a "Forum" list whose name is
// |name|.
void SetForumAddress(Json::Value& forum, const std::string& name, const std::string& address) {
  if (!forum.isObject()) return;
  // Each value under "Forum" is one language's list; values that are not arrays are skipped.
  for (Json::Value& entries : forum) {
    if (!entries.isArray()) continue;
    for (Json::Value& entry : entries)
      if (entry.isObject() && entry["name"].asString() == name) entry["url"] = address;
  }
}

// "FAQ" holds its pictures beside one object a language.
void SetFaqAddress(Json::Value& faq, const std::string& address) {
  if (!faq.isObject()) return;
  for (Json::Value& language : faq)
    if (language.isObject()) language["url"] = address;
}

// "Privacy" and "Service" hold one address a language; English at least.
void SetPageAddress(Json::Value& page, const std::string& address) {
  // A missing or non-object page becomes an object, and every language's value is replaced
  // whatever its type, so {"ko":"x"} becomes {"ko":address,"en":address}.
  if (!page.isObject()) page = Json::Value(Json::objectValue);
  for (Json::Value& language : page) language = address;
  if (!page.isMember("en")) page["en"] = address;
}

}  // namespace

bool ReadZipMembers(const std::string& path, ZipMembers* members) {
  std::unique_ptr<void, UnzipCloser> zip(unzOpen64(path.c_str()));
  if (!zip) return false;
  members->clear();
  // Members are visited in archive order, so ZipMembers keeps that order and the rewritten package
  // does too.
  for (int at = unzGoToFirstFile(zip.get()); at == UNZ_OK; at = unzGoToNextFile(zip.get())) {
    unz_file_info64 info;
    char name[1024];
    if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    std::string member = name;
    // Folder entries are dropped, so a rewritten package holds only files.
    if (!member.empty() && member.back() == '/') continue;  // a folder
    std::string bytes;
    if (!ReadCurrentMember(zip.get(), &bytes)) return false;
    members->emplace_back(std::move(member), std::move(bytes));
  }
  // An archive with no file members counts as unreadable.
  return !members->empty();
}

bool WriteZipMembers(const std::string& path, const ZipMembers& members) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool written = true;
  for (const auto& [name, bytes] : members) {
    zip_fileinfo info{};
    info.tmz_date = {0, 0, 0, 1, 0, 2026};  // 2026-01-01 00:00:00
    written = zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_BEST_COMPRESSION, 0) == ZIP_OK &&
              (bytes.empty() ||
               zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK) &&
              zipCloseFileInZip(zip) == ZIP_OK;
    if (!written) break;
  }
  // The archive is closed even after a member fails, and the result is false if either step
  // failed.
  return zipClose(zip, nullptr) == ZIP_OK && written;
}

bool EditChannelConfig(const std::string& text, const SkinEdits& edits, std::string* edited) {
  Json::Value config;
  Json::CharReaderBuilder reader;
  std::string errors;
  std::unique_ptr<Json::CharReader> parser(reader.newCharReader());
  if (!parser->parse(text.data(), text.data() + text.size(), &config, &errors) || !config.isObject()) return false;
  if (!edits.subtitleSuffix.empty()) {
    // Only string subtitles get the suffix; other values are left as they are.
    for (Json::Value& language : config["Titles"])
      if (language.isObject() && language["title_sub"].isString())
        language["title_sub"] = language["title_sub"].asString() + edits.subtitleSuffix;
  }
  // "FAQ", "Privacy" and "Service" are matched exactly; any other key is taken as a "Forum" entry
  // name, and a name that matches no entry changes nothing.
  for (const auto& [key, address] : edits.links) {
    if (key == "FAQ") {
      SetFaqAddress(config["FAQ"], address);
    } else if (key == "Privacy" || key == "Service") {
      SetPageAddress(config[key], address);
    } else {
      SetForumAddress(config["Forum"], key, address);
    }
  }
  *edited = ConfigText(config);
  return true;
}

bool WritePublishedSkin(const std::string& builtPackage, const std::string& target, const SkinEdits& edits,
                        std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
  if (edits.subtitleSuffix.empty() && edits.links.empty() && edits.addedMembers.empty()) {
    // Nothing changes: the package as built, byte for byte.
    std::filesystem::copy_file(builtPackage, target, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) *error = "cannot copy the skin package " + builtPackage + " to " + target + ": " + ec.message();
    return !ec;
  }
  ZipMembers members;
  if (!ReadZipMembers(builtPackage, &members)) {
    *error = "cannot read the skin package " + builtPackage;
    return false;
  }
  bool configured = false;
  for (auto& [name, bytes] : members) {
    // Every listed configuration present in the package is edited, not only the first, so
    // whichever one the launcher finds carries the changes.
    for (const char* config : kChannelConfigMembers) {
      if (name != config) continue;
      // A configuration without changes keeps its bytes.
      const bool changes = !edits.subtitleSuffix.empty() || !edits.links.empty();
      // The same string is passed as input and output; EditChannelConfig parses the text fully
      // before it assigns the result.
      if (changes && !EditChannelConfig(bytes, edits, &bytes)) {
        *error = "the skin package's " + name + " is not a JSON object";
        return false;
      }
      // A configuration is also required when only members are added, even though its bytes then
      // stay as built.
      configured = true;
    }
  }
  if (!configured) {
    *error = "the skin package " + builtPackage + " has no channel configuration";
    return false;
  }
  // An added member with an existing name replaces those bytes in place and keeps its position; a
  // new name goes at the end, in the order given.
  for (const auto& [name, bytes] : edits.addedMembers) {
    const auto same = std::find_if(members.begin(), members.end(),
                                   [&added = name](const auto& member) { return member.first == added; });
    if (same != members.end()) {
      same->second = bytes;
    } else {
      members.emplace_back(name, bytes);
    }
  }
  if (!WriteZipMembers(target, members)) {
    *error = "cannot write " + target;
    return false;
  }
  return true;
}

}  // namespace publisher

/*
 * Installs the carried fonts into the user's font folder and takes them out again on uninstall.
 * InstallFonts writes each missing font through WriteCarriedFont, which records the font's MD5 in
 * the JSON ownership record. UninstallFonts reads that record back and deletes a file only while
 * its MD5 still matches. Faces and the anti-aliasing switch reach the UI framework through hooks
 * held in one function-local static, so SetFontSettingsHooks must run before InstallFonts for them
 * to arrive.
 */
#include "project/Launcher/services/system/font_installer.h"

#include <json/json.h>

#include <filesystem>
#include <fstream>

#include "base/util/string_util.h"
#include "platform/fonts/user_fonts.h"
#include "platform/system/machine_registry.h"
#include "project/Launcher/services/system/carried_fonts.h"
#include "platform/files/file_operations.h"
#include "platform/files/folder_operations.h"
#include "project/Launcher/services/download/file_md5.h"
#include "project/Launcher/services/system/launcher_paths.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "project/Launcher/services/download/md5_context.h"
#include "project/Launcher/services/system/system_info.h"
#include "project/Launcher/services/system/update_lists.h"

namespace fs = std::filesystem;

// The order matters: InstallFonts stops at the first font it cannot write or register, so the
// fonts after it are left untouched.
const std::array<CarriedFontInfo, 4> kCarriedFonts = {{
    {"LomaN.ttf", "Loma (TrueType)", 138},
    {"LomaB.ttf", "Loma Bold (TrueType)", 139},
    {"SourceHanSansCNRegular.ttf",
     "\xE6\x80\x9D\xE6\xBA\x90\xE9\xBB\x91\xE4\xBD\x93 CN Regular (TrueType)", 143},
    {"SourceHanSansCNBold.ttf",
     "\xE6\x80\x9D\xE6\xBA\x90\xE9\xBB\x91\xE4\xBD\x93 CN Bold (TrueType)", 142},
}};

namespace {

constexpr char16_t kCjkRegularFace[] = u"\u601D\u6E90\u9ED1\u4F53 CN Regular";
constexpr char16_t kCjkBoldFace[] = u"\u601D\u6E90\u9ED1\u4F53 CN Bold";

// The italic slot gets the regular face, because none of the four carried fonts is an italic.
CarriedFontFaces CjkFaces() { return {kCjkRegularFace, kCjkBoldFace, kCjkRegularFace}; }

// A function-local static exists from the first call, whatever order static objects are
// initialised in.
FontSettingsHooks& Hooks() {
  static FontSettingsHooks hooks;
  return hooks;
}

void HandFaces(CarriedFaceSet set) {
  if (Hooks().setFaces) Hooks().setFaces(set, CjkFaces());
}

std::string FontPath(const char* fileName) {
  return platform::UserFontFolder() + "/" + fileName;
}

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// A missing file, unparsable JSON or a non-object root all yield an empty object, so a damaged
// record is rebuilt instead of blocking install or uninstall.
Json::Value LoadRecord() {
  std::string text, error;
  Json::Value record;
  if (!platform::ReadFileToString(kInstalledFontsRecord, text) || !ParseJson(text, record, error) ||
      !record.isObject()) {
    return Json::Value(Json::objectValue);
  }
  return record;
}

std::string Md5Of(const uint8_t* data, size_t size) {
  Md5Context context;
  context.Update(data, size);
  context.Final();
  return Md5DigestToHex(context.digest);
}

// Writes the carried font whole, through a temporary file; false when any
// byte is missing.
bool WriteCarriedFont(const CarriedFontInfo& font, const std::string& path) {
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!FindCarriedFont(font.resource, &data, &size)) return false;
  if (!platform::CreateFolders(platform::UserFontFolder())) return false;
  // Written atomically, so the final name never holds a partial font that the IsRegularFile check
  // would later keep.
  if (!platform::WriteFileAtomically(path, std::string(reinterpret_cast<const char*>(data), size))) {
    return false;
  }
  // The digest is recorded only after a successful write, so the record names only files this
  // program produced.
  RecordInstalledFont(font.fileName, Md5Of(data, size));
  return true;
}

bool RegisterFont(const CarriedFontInfo& font, const std::string& path) {
  const int32_t result =
      SetMachineRegistryString(kFontsRegistryKey, u"", kbase::UTF8ToUTF16(font.registryName),
                               kbase::UTF8ToUTF16(font.fileName));
  if (result < 0) return false;
  return platform::RegisterFontFile(path);
}

}  // namespace

void SetFontSettingsHooks(FontSettingsHooks hooks) { Hooks() = std::move(hooks); }

void SetDefaultFontFaces() { HandFaces(CarriedFaceSet::kButton); }

void RecordInstalledFont(const std::string& fileName, const std::string& md5) {
  Json::Value record = LoadRecord();
  record[fileName] = md5;
  platform::CreateFolders(SaveFolder());
  WriteJsonFile(kInstalledFontsRecord, record);
}

bool InstallFonts(const std::optional<std::u16string>& fontOverride) {
  for (const CarriedFontInfo& font : kCarriedFonts) {
    const std::string path = FontPath(font.fileName);
    // A font already there is kept, whoever put it there.
    if (!IsRegularFile(path) && !WriteCarriedFont(font, path)) return false;
    if (!RegisterFont(font, path)) return false;
  }
  // Reached only when all four fonts are in place and registered.
  ApplyFontUpdate();
  // The system set gets the CJK faces first, then SetDefaultFontFaces hands the same faces to the
  // button set.
  HandFaces(CarriedFaceSet::kSystem);
  SetDefaultFontFaces();
  bool antiAlias = true;
  // Without an override anti-aliasing stays on; any other override text, even an empty one, turns
  // it off.
  if (fontOverride) antiAlias = *fontOverride == u"text_anti_alias" || *fontOverride == u"taa";
  if (Hooks().setAntiAlias) Hooks().setAntiAlias(antiAlias);
  return true;
}

void UninstallFonts() {
  platform::MachineRegistry& registry = platform::GetMachineRegistry();
  const std::string key = kbase::UTF16ToUTF8(kFontsRegistryKey);
  // All four registrations are removed, whether or not this program wrote the files.
  for (const CarriedFontInfo& font : kCarriedFonts) registry.DeleteValue(key, font.registryName);

  Json::Value record = LoadRecord();
  for (const CarriedFontInfo& font : kCarriedFonts) {
    const Json::Value written = record.get(font.fileName, Json::Value());
    // A font with no entry, or a non-string entry, was never written here, so its file and entry
    // are left alone.
    if (!written.isString()) continue;
    const std::string path = FontPath(font.fileName);
    std::ifstream file(path, std::ios::binary);
    std::string md5;
    int64_t size = 0;
    // A file replaced since (by the user or a package) is not ours any more.
    if (file.is_open() && FileMd5(file, md5, size) && md5 == written.asString()) {
      platform::RemoveFileIfPresent(path);
    }
    // The entry is dropped even when the file was kept, because a replaced file is no longer this
    // program's to track.
    record.removeMember(font.fileName);
  }
  WriteJsonFile(kInstalledFontsRecord, record);
}

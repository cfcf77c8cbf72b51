/*
 * The launcher's one process-wide store, reached through GetInstance. At Init it loads, repairs or
 * creates the settings, the download log and the small files of the save folder. It also reads the
 * gate configuration, the common configuration and the public address answer. It keeps the version
 * maps and versions that the worker's update flow uses, and checks disk space before an install or
 * an update. It publishes a snapshot (view_), guarded by viewMutex_, which the UI reads through
 * UiView. Texts, message boxes, fonts and resource reads come through hooks_; when a hook is
 * absent the store falls back to relay_ or returns nothing. StartWorker resets the worker's state
 * and StopWorker tears it down.
 */
#include "project/Launcher/core/launcher_store.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/thread/thread_registry.h"
#include "base/util/module_util.h"
#include "base/util/string_util.h"
#include "platform/autostart/autostart_entry.h"
#include "platform/hostaddr/host_address.h"
#include "platform/locale/user_locale.h"
#include "project/Launcher/core/bounded_file.h"
#include "project/Launcher/core/flow/pre_download_state.h"
#include "project/Launcher/core/flow/state.h"
#include "project/Launcher/core/launcher_languages.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/core/store_download_host.h"
#include "platform/files/file_operations.h"
#include "platform/process/process_heap.h"
#include "platform/files/folder_operations.h"
#include "project/Launcher/services/download/download_manager.h"
#include "project/Launcher/services/system/launcher_paths.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "project/Launcher/services/system/system_info.h"

namespace {

constexpr char kSettingsFile[] = "EnvConfig.json";
// The copy of the settings each save leaves beside them.
constexpr char kSettingsCopyFile[] = "EnvConfig.json.bak";
constexpr char kDownloadLogFile[] = "Log.json";
constexpr char kExtraConfigFile[] = "extra_config.txt";
constexpr char kGidFile[] = "gid.txt";
constexpr char kGateConfigFile[] = "setting.json";
// The game executable whose presence Init and GameExeExists test.
constexpr char kGameExe[] = "KVOR.exe";
constexpr char kFallbackLanguage[] = "en";
// Both Run keys go to SetMachineRegistryString when autostart is switched on. The value name below
// is what RemoveAutostartEntry removes again when autostart is switched off.
constexpr char16_t kRunKeyWow64[] = u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char16_t kRunKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char16_t kAutostartValue[] = u"VDLLauncher";

// True when |path| is an existing regular file that opens for reading.
bool FileOpensForReading(const std::string& path) {
  // The file is opened rather than merely looked up, so that readability is proven. fstat then
  // checks that it is a regular file, so a folder of that name counts as absent. O_CLOEXEC keeps
  // the descriptor out of any child process.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

bool ReadJsonFile(const std::string& path, Json::Value* root) {
  std::string text;
  std::string error;
  // Reading fails when the file is missing, unreadable or larger than kMaxSmallFileBytes, and
  // parsing fails on invalid JSON. In both cases the result is false, and the parser's error text
  // is dropped.
  return ReadBoundedFile(path, kMaxSmallFileBytes, &text) && ParseJson(text, *root, error);
}

void ReplaceAll(std::u16string* text, const std::u16string& from, const std::u16string& to) {
  // The search resumes after the inserted text, so a replacement that contains |from| is never
  // scanned again. Example: replacing "{p1}" by "C:" in "{p1} {p1}" gives "C: {p1}" at 0; the next
  // search starts at 2, finds 3, and ends with "C: C:".
  for (size_t at = text->find(from); at != std::u16string::npos;
       at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

// Substitutes |value| for the first "%ls" or "%s" of a language text; the
// text is never used as a format.
std::u16string SubstituteFirstStringPlaceholder(std::u16string text, const std::u16string& value) {
  size_t wide = text.find(u"%ls");
  size_t narrow = text.find(u"%s");
  // Whichever placeholder comes first is the one replaced. In "need %s on %ls", narrow is 5 and
  // wide is 11, so "%s" is replaced. In "need %ls", narrow is npos, so the three characters of
  // "%ls" are replaced.
  if (wide != std::u16string::npos && (narrow == std::u16string::npos || wide <= narrow)) {
    return text.replace(wide, 3, value);
  }
  if (narrow != std::u16string::npos) return text.replace(narrow, 2, value);
  return text;
}

std::string StringMember(const Json::Value& object, const char* key) {
  // A non-object or a non-string member gives an empty string, which the callers treat as missing.
  if (!object.isObject()) return std::string();
  const Json::Value& value = object[key];
  return value.isString() ? value.asString() : std::string();
}

// The entry of |code| in a section, else that of "en"; found as sections are
// (FindJsonKey), so null entries do not count.
bool PickLanguageEntry(const Json::Value& section, const std::string& code, Json::Value* entry) {
  return FindJsonKey(section, code, *entry) || FindJsonKey(section, kFallbackLanguage, *entry);
}

}  // namespace

LauncherStore& LauncherStore::GetInstance() {
  // A function-local static: it is built on the first call, and C++ makes that first construction
  // happen once even when several threads call at the same time.
  static LauncherStore store;
  return store;
}

LauncherStore::LauncherStore()
    : programFolder_(kbase::GetModuleDirectory()), programPath_(kbase::GetModuleFileName()) {}

LauncherStore::~LauncherStore() = default;

void LauncherStore::SetProgramLocation(const std::u16string& folder, const std::u16string& path) {
  // The folder is kept normalized, in the form to which DefaultGameFolder appends a name.
  programFolder_ = NormalizePathW(folder, true);
  programPath_ = path;
  programLocationSet_ = true;
}

std::u16string LauncherStore::DefaultGameFolder() const {
  // Until SetProgramLocation has run, the default comes from DefaultGameFolderW. After that it is
  // a "Valdrenth Game" folder beside the program.
  if (!programLocationSet_) return DefaultGameFolderW();
  return NormalizePathW(programFolder_, true) + u"Valdrenth Game";
}

std::string LauncherStore::SaveFile(const char* name) const {
  return NormalizePath(SaveFolder(), true) + name;
}

std::string LauncherStore::GameFolder() const {
  // A stored game path wins; an empty one falls back to the default folder. The result is
  // normalized so that names such as "version_map.txt" can be appended directly.
  std::u16string folder = userFiles.GamePath();
  if (folder.empty()) folder = DefaultGameFolder();
  return NormalizePath(kbase::UTF16ToUTF8(folder), true);
}

std::u16string LauncherStore::LanguageText(const std::string& key) const {
  // Without the hook the text is empty. CheckInstallDiskSpace and CheckUpdateDiskSpace then skip
  // their substitutions.
  return hooks_.languageText ? hooks_.languageText(key) : std::u16string();
}

void LauncherStore::AskForMessageBox(bool viaShow, MessageBoxRequest request) {
  // viaShow picks the show hook or relay path, which CheckDriveSpace uses for its plain notice.
  // Otherwise the request path is used, which carries the shortage box and its continuation. A
  // hook, when set, replaces the relay entirely.
  const auto& hook = viaShow ? hooks_.showMessageBox : hooks_.requestMessageBox;
  if (hook) {
    hook(std::move(request));
  } else if (viaShow) {
    relay_.ShowMessageBox(std::move(request));
  } else {
    relay_.RequestMessageBox(std::move(request));
  }
}

void LauncherStore::Init(const std::u16string& languageOverride) {
  if (!platform::IsFolder(SaveFolder())) platform::CreateFolders(SaveFolder());
  // Both flags are reset first, so that only a failed settings load below turns them on.
  ui.firstRun = false;
  ui.closeQuestionPending = false;

  // An unreadable or invalid extra_config clears the package type. A readable file that lacks the
  // member keeps whatever value was there.
  if (!LoadExtraConfig()) channel.installPackageType.clear();

  // A first run means no settings and no usable copy. The language comes from the POSIX locale.
  // The game path is the program's own folder when the game executable lies beside it, else the
  // default folder. The result is saved at once, so the next start reads it back.
  if (!LoadSettings()) {
    ui.firstRun = true;
    ui.closeQuestionPending = true;
    userFiles.settings.languageType = LanguageIndexForPosixLocale(platform::UserLocaleName());
    std::u16string programFolder = NormalizePathW(programFolder_, false);
    userFiles.settings.gamePath =
        FileOpensForReading(NormalizePath(kbase::UTF16ToUTF8(programFolder), true) + kGameExe)
            ? programFolder
            : DefaultGameFolder();
    SaveSettings();
  }

  // A missing or damaged log is replaced by the defaults (firstInstall true, counters 0) and
  // written back.
  if (!LoadDownloadLog()) {
    userFiles.downloadLog = DownloadLog{};
    SaveDownloadLog();
  }

  // The gid is read after the settings because its second location depends on GameFolder, which
  // depends on gamePath.
  LoadGid();
  if (userFiles.settings.gamePath.empty()) userFiles.settings.gamePath = DefaultGameFolder();

  if (!languageOverride.empty()) {
    // An override code that LanguageIndexForCode does not know leaves the saved language
    // unchanged.
    if (std::optional<int> index = LanguageIndexForCode(kbase::UTF16ToUTF8(languageOverride))) {
      userFiles.settings.languageType = *index;
    }
  }

  if (hooks_.setUiChannel) hooks_.setUiChannel("KR");

  // Japanese is shown in Korean; an index outside the table shows English
  // and keeps its value.
  if (userFiles.settings.languageType == 2) userFiles.settings.languageType = 3;
  // languageCode is derived only after every change to languageType above. An index of 2 has
  // already become 3 at this point.
  userFiles.settings.languageCode = LanguageCodeForIndex(userFiles.settings.languageType);

  LoadGateConfig();
  if (hooks_.installFonts) hooks_.installFonts();

  // Two fixed entries of channel.renameMap, each pairing a path that has underscores with the same
  // path written with spaces.
  channel.renameMap[u"KVOR_Data/Resources/unity_default_resources"] =
      u"KVOR_Data/Resources/unity default resources";
  channel.renameMap[u"KVOR_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex_WebView.vuplex"] =
      u"KVOR_Data/Plugins/x86_64/VuplexWebViewChromium/Vuplex WebView.vuplex";
}

// --- User settings, download log and small files ---

bool LauncherStore::LoadSettings() {
  Json::Value root;
  // A readable object is merged over the current values member by member. Whatever the file lacks
  // keeps its default.
  if (ReadJsonFile(SaveFile(kSettingsFile), &root) && root.isObject()) {
    SettingsFromJson(root, &userFiles.settings);
    // Settings saved before copies were kept get theirs now.
    std::error_code ec;
    // The error_code overload does not throw. On an error it reads as absent, and a copy is made.
    if (!std::filesystem::exists(SaveFile(kSettingsCopyFile), ec))
      platform::CopyFileAtomically(SaveFile(kSettingsFile), SaveFile(kSettingsCopyFile));
    return true;
  }
  // Returns false (first run) unless RestoreSettingsCopy took the copy. After a restore the main
  // file is rewritten from it.
  if (!RestoreSettingsCopy()) return false;
  SaveSettings();  // the file is whole again
  return true;
}

bool LauncherStore::RestoreSettingsCopy() {
  // Only a settings file that is there but cannot be read back (emptied or
  // cut short by a power loss, a full disk or a crashed file system) gives
  // way to the copy: without it the player would lose the game's folder and
  // be offered the whole game again in the default one. A missing file is
  // a fresh start, as when the player deleted it.
  std::error_code ec;
  if (!std::filesystem::exists(SaveFile(kSettingsFile), ec)) return false;
  Json::Value root;
  // The copy passes through the same bounded read and parse. A copy that is missing, unreadable or
  // not an object also ends in a first run.
  if (!ReadJsonFile(SaveFile(kSettingsCopyFile), &root) || !root.isObject()) return false;
  SettingsFromJson(root, &userFiles.settings);
  return true;
}

void LauncherStore::SaveSettings() {
  // Saves a snapshot from SettingsCopy rather than the live fields.
  const Json::Value settings = SettingsToJson(userFiles.SettingsCopy());
  // The copy follows only a save that is whole on disk, so one of the two
  // always holds the latest settings that were saved whole.
  if (WriteJsonFile(SaveFile(kSettingsFile), settings)) WriteJsonFile(SaveFile(kSettingsCopyFile), settings);
}

bool LauncherStore::LoadDownloadLog() {
  Json::Value root;
  // False makes Init replace the log with defaults. A readable object is merged member by member.
  if (!ReadJsonFile(SaveFile(kDownloadLogFile), &root) || !root.isObject()) return false;
  DownloadLogFromJson(root, &userFiles.downloadLog);
  return true;
}

void LauncherStore::SaveDownloadLog() {
  WriteJsonFile(SaveFile(kDownloadLogFile), DownloadLogToJson(userFiles.DownloadLogCopy()));
}

bool LauncherStore::LoadExtraConfig() {
  Json::Value root;
  // True whenever the file reads and parses, even when it is not an object or lacks the member.
  // Only a failed read makes Init clear the package type.
  if (!ReadJsonFile(SaveFile(kExtraConfigFile), &root)) return false;
  if (root.isObject() && root["install_package_type"].isString()) {
    channel.installPackageType = root["install_package_type"].asString();
  }
  return true;
}

void LauncherStore::LoadGid() {
  // The gid is cleared first, so it stays empty when neither file reads. The save folder's gid.txt
  // is tried before the game folder's save/gid.txt. The text is taken as read, without trimming.
  channel.gid.clear();
  std::string text;
  if (ReadBoundedFile(SaveFile(kGidFile), kMaxSmallFileBytes, &text) ||
      ReadBoundedFile(GameFolder() + "save/" + kGidFile, kMaxSmallFileBytes, &text)) {
    channel.gid = text;
  }
}

bool LauncherStore::GameExeExists(const std::u16string& folder) const {
  // An empty folder means the current game folder.
  std::string base = folder.empty() ? GameFolder() : NormalizePath(kbase::UTF16ToUTF8(folder), true);
  return FileOpensForReading(base + kGameExe);
}

LauncherStore::SettingsChange LauncherStore::TakeChangedSettings(const LauncherSettings& edited) {
  // Each edited field is compared with the stored one inside UpdateSettings. Only changes are
  // copied, and each is recorded in |change|. The limits at the end are computed from the final
  // settings, so they are reported even when unchanged.
  SettingsChange change;
  userFiles.UpdateSettings([&](LauncherSettings& settings) {
    if (edited.languageType != settings.languageType) {
      settings.languageType = edited.languageType;
      settings.languageCode = LanguageCodeForIndex(edited.languageType);
      change.languageSwitched = change.any = true;
    }
    if (edited.gamePath != settings.gamePath) {
      settings.gamePath = edited.gamePath;
      change.any = true;
    }
    if (edited.closeToHide != settings.closeToHide) {
      settings.closeToHide = edited.closeToHide;
      // '1' when the window hides on close, '2' when it closes. The character goes unchanged to
      // SendSettingEvent.
      change.closeText = edited.closeToHide ? '1' : '2';
      change.any = true;
    }
    if (edited.downloadSpeed != settings.downloadSpeed ||
        edited.downloadLimit != settings.downloadLimit) {
      settings.downloadSpeed = edited.downloadSpeed;
      settings.downloadLimit = edited.downloadLimit;
      change.gameLimitChanged = change.any = true;
    }
    if (edited.predlcSpeed != settings.predlcSpeed || edited.predlcLimit != settings.predlcLimit) {
      settings.predlcSpeed = edited.predlcSpeed;
      settings.predlcLimit = edited.predlcLimit;
      change.preDownloadLimitChanged = change.any = true;
    }
    if (edited.automaticStart != settings.automaticStart) {
      // Autostart is kept on only when SetMachineRegistryString returns 0 or more. Otherwise the
      // stored value stays false even though the user asked for true.
      if (edited.automaticStart) {
        // A value that cannot be written leaves the setting off.
        settings.automaticStart =
            SetMachineRegistryString(kRunKeyWow64, kRunKey, kAutostartValue, programPath_) >= 0;
      } else {
        platform::RemoveAutostartEntry(kbase::UTF16ToUTF8(kAutostartValue));  // errors are ignored
        settings.automaticStart = false;
      }
      // Set only when the autostart value changed; '1' for on, '0' for off.
      change.autostartText = settings.automaticStart ? '1' : '0';
      change.any = true;
    }
    if (edited.autoUpdate != settings.autoUpdate) {
      settings.autoUpdate = edited.autoUpdate;
      change.any = true;
    }
    // A limit is reported as the speed setting when its switch is on, else 0. Example:
    // downloadLimit false with downloadSpeed 2048 gives gameLimit 0.
    change.gameLimit = settings.downloadLimit ? settings.downloadSpeed : 0;
    change.preDownloadLimit = settings.predlcLimit ? settings.predlcSpeed : 0;
  });
  return change;
}

void LauncherStore::ApplySettings(const LauncherSettings& edited) {
  SettingsChange change = TakeChangedSettings(edited);
  // When nothing changed, nothing is saved and no event is sent.
  if (!change.any) return;
  SaveSettings();
  if (hooks_.applySpeedLimit) {
    // The hook gets 0 for the game download limit and 1 for the pre-download limit, each only when
    // that pair of fields changed.
    if (change.gameLimitChanged) hooks_.applySpeedLimit(0);
    if (change.preDownloadLimitChanged) hooks_.applySpeedLimit(1);
  }
  if (change.languageSwitched) ui.languageChanged = true;
  SendSettingEvent(this, change.autostartText, change.closeText, change.gameLimit,
                   change.preDownloadLimit);
}

// --- Gate and channel configuration, public address ---

void LauncherStore::LoadGateConfig() {
  channel.gateConfigProblem.clear();
  const std::string path = SaveFile(kGateConfigFile);
  std::error_code ec;
  // A missing setting.json is not a problem and leaves gateConfigProblem empty. On a read, parse
  // or type problem, gateConfig keeps what it held and only the problem text is set.
  if (!std::filesystem::exists(path, ec)) return;
  std::string text;
  std::string error;
  Json::Value root;
  if (!ReadBoundedFile(path, kMaxSmallFileBytes, &text)) {
    channel.gateConfigProblem = "cannot be read";
  } else if (!ParseJson(text, root, error)) {
    channel.gateConfigProblem = error;
  } else if (!root.isObject()) {
    channel.gateConfigProblem = "not a JSON object";
  } else {
    GateConfigFromJson(root, &channel.gateConfig);
  }
}

std::string LauncherStore::GateRequestFailureText(const std::string& transportError) const {
  if (channel.gateConfigProblem.empty()) return "Request Failed:" + transportError;
  // Example: a parse error "bad token" with transport error "timeout" gives "Settings unusable
  // (save/setting.json: bad token), so the built-in gates were asked: Request Failed:timeout".
  return "Settings unusable (save/setting.json: " + channel.gateConfigProblem +
         "), so the built-in gates were asked: Request Failed:" + transportError;
}

bool LauncherStore::LoadCommonConfig() {
  if (!hooks_.readResourceFile) return false;
  std::string text;
  // The channel-specific resource is tried before the generic one. Without the reading hook, or
  // without either file, the function returns false and the old UI lists stay.
  if (!hooks_.readResourceFile("common_config_CHANNEL_KR.json", &text) &&
      !hooks_.readResourceFile("common_config.json", &text)) {
    return false;
  }
  Json::Value root;
  std::string error;
  if (!ParseJson(text, root, error)) return false;

  // The three collections are cleared only after a successful parse, so a failed load keeps the
  // previous ones.
  ui.titleTexts.clear();
  ui.linkMap.clear();
  ui.communityLinks.clear();
  const std::string& code = userFiles.settings.languageCode;
  Json::Value section;
  Json::Value entry;

  if (FindJsonKey(root, "OverwriteStrings", section) && section.isArray()) {
    for (const Json::Value& pair : section) {
      // Pairs whose key or value is not a string are skipped. Each remaining pair goes to the
      // override hook, if one is set.
      if (!pair.isObject() || !pair["key"].isString() || !pair["value"].isString()) continue;
      if (hooks_.addLanguageOverride) {
        hooks_.addLanguageOverride(pair["key"].asString(),
                                   kbase::UTF8ToUTF16(pair["value"].asString()));
      }
    }
  }

  if (FindJsonKey(root, "Titles", section) && PickLanguageEntry(section, code, &entry) &&
      entry.isObject()) {
    // Only the two title keys are taken, and only when they are strings. A title that is missing
    // keeps no entry.
    for (const char* key : {"title_main", "title_sub"}) {
      if (entry[key].isString()) ui.titleTexts[key] = kbase::UTF8ToUTF16(entry[key].asString());
    }
  }

  for (const char* link : {"Privacy", "Service"}) {
    if (FindJsonKey(root, link, section) && PickLanguageEntry(section, code, &entry) &&
        entry.isString()) {
      // Privacy and Service hold one address string per language; a non-string entry sets no link.
      ui.linkMap[link] = entry.asString();
    }
  }

  if (FindJsonKey(root, "Forum", section) && PickLanguageEntry(section, code, &entry) &&
      entry.isArray()) {
    for (const Json::Value& element : entry) {
      std::string name = StringMember(element, "name");
      CommunityLink button{StringMember(element, "NormalImage"), StringMember(element, "HotImage"),
                           StringMember(element, "Tooltips"), "Forum_" + name};
      // A forum button needs a name and both images. Its link key is "Forum_" plus the name, and
      // its url may be empty.
      if (name.empty() || button.normalImage.empty() || button.hotImage.empty()) continue;
      ui.linkMap[button.linkKey] = StringMember(element, "url");
      ui.communityLinks.push_back(button);
    }
  }

  if (FindJsonKey(root, "FAQ", section) && section.isObject()) {
    // The FAQ images are shared across languages, while its url and tooltip come from the language
    // entry. Without a language entry the button is still added, with an empty url and tooltip.
    CommunityLink faq{StringMember(section, "NormalImage"), StringMember(section, "HotImage"),
                      std::string(), "FAQ"};
    std::string url;
    if (PickLanguageEntry(section, code, &entry)) {
      url = StringMember(entry, "url");
      faq.tooltip = StringMember(entry, "Tooltips");
    }
    if (!faq.normalImage.empty() && !faq.hotImage.empty()) {
      ui.linkMap["FAQ"] = url;
      ui.communityLinks.push_back(faq);
    }
  }
  return true;
}

bool IsDottedIpv4(const std::string& text) {
  in_addr address;
  return text.size() <= 15 && ::inet_pton(AF_INET, text.c_str(), &address) == 1 &&
         text.find('\0') == std::string::npos;
}

std::string GetLocalHostAddress() { return platform::FirstLocalIpv4Address(); }

void LauncherStore::PublicAddressReply(int32_t resultCode, const std::string& body) {
  std::string address;
  if (resultCode >= 0) {
    for (char c : body) {
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') address += c;
    }
  }
  // Only an address is taken from the echo service; anything else (an error
  // page, a captive portal) falls back to the local address.
  if (!IsDottedIpv4(address)) address = GetLocalHostAddress();
  channel.publicAddress = address;
  // Both events are sent on every reply, whichever address was chosen.
  SendLauncherDetailEvent(this, "13", "0", "0", "0");
  SendInstallAttribution(this, "click_launch_start_open", "0", "0", "0");
}

void LauncherStore::PublicAddressReply(int32_t /*user*/, int32_t resultCode,
                                       const std::string& /*url*/, const char* data,
                                       int64_t length, const std::string& /*error*/) {
  // An answer longer than any address is not one; it is not copied.
  constexpr int64_t kLongestAnswer = 64;
  std::string body;
  // A null, empty or over-long body reaches the reply as empty, so the local address is used.
  if (data != nullptr && length > 0 && length <= kLongestAnswer) {
    body.assign(data, static_cast<size_t>(length));
  }
  PublicAddressReply(resultCode, body);
}

// --- Version maps and versions ---

VersionMap& LauncherStore::ResetVersionMap(VersionMapSlot slot) {
  // The cleared map is returned for the caller to fill, as LoadLocalGameVersionMap and
  // CheckPreDownloadMap do.
  VersionMap& map = worker.versionMaps[slot];
  map.clear();
  return map;
}

void LauncherStore::ResetAllVersionMaps() {
  // Walks the slot numbers 0 to kVersionMapSlotNames.size()-1, each cast to VersionMapSlot.
  for (size_t slot = 0; slot < kVersionMapSlotNames.size(); ++slot) {
    ResetVersionMap(static_cast<VersionMapSlot>(slot));
  }
}

void LauncherStore::ReleaseUpdateFlowMaps() {
  // Clears the eight launcher and game slots of the update flow; kLocalPreDownload is not among
  // them and keeps its map. Free heap pages are then handed back after the maps are released.
  for (VersionMapSlot slot : {VersionMapSlot::kLauncherPatch, VersionMapSlot::kLocalLauncher,
                              VersionMapSlot::kRemoteLauncher, VersionMapSlot::kUpdateLauncher,
                              VersionMapSlot::kGamePatch, VersionMapSlot::kLocalGame,
                              VersionMapSlot::kRemoteGame, VersionMapSlot::kUpdateGame}) {
    ResetVersionMap(slot);
  }
  platform::ReturnFreeHeapPages();
}

void LauncherStore::ReloadLauncherVersion() {
  // Passes "1.0.0" where ReloadGameVersion passes an empty string.
  ReadVersionFromFile(
      NormalizePath(kbase::UTF16ToUTF8(programFolder_), true) + "launcher_version_map.txt",
      &worker.launcherVersion, "1.0.0");
}

void LauncherStore::ReloadGameVersion() {
  ReadVersionFromFile(GameFolder() + "version_map.txt", &worker.localGameVersion, std::string());
  // The remote version is reset to the local one, so IsGameUpdateAvailable reads false until a
  // check sets a different remote version. The display version stays empty when no local version
  // is known.
  worker.remoteGameVersion = worker.localGameVersion;
  worker.displayGameVersion = worker.localGameVersion.empty()
                                  ? std::string()
                                  : FormatDisplayVersion(worker.localGameVersion);
}

bool LauncherStore::IsGameUpdateAvailable() const {
  // Both versions must be known: an empty one on either side reads as no update.
  return !worker.remoteGameVersion.empty() && !worker.localGameVersion.empty() &&
         worker.remoteGameVersion != worker.localGameVersion;
}

bool LauncherStore::HasUnfinishedGameUpdate() const {
  // The presence of tmp_version_map.txt in the game folder marks an update that was left
  // unfinished.
  return FileOpensForReading(GameFolder() + "tmp_version_map.txt");
}

bool LauncherStore::LoadLocalGameVersionMap() {
  std::string error;
  return LoadVersionMapFile(GameFolder() + "version_map.txt", &ResetVersionMap(VersionMapSlot::kLocalGame),
                            &error);
}

std::string LauncherStore::PreDownloadVersionFolder(const std::string& version) const {
  // A version that fails IsStrictVersionTriple gives an empty folder, which each caller treats as
  // no folder.
  if (!IsStrictVersionTriple(version)) return std::string();
  return NormalizePath(PreDownloadFolder(), true) + version + "/";
}

int32_t LauncherStore::CheckPreDownloadMap() {
  // Returns -1 when no pre-download version is known and 0 when that version's map loads and
  // carries the same version. It returns 1 otherwise: a non-strict version, a folder not in
  // preDownloadFolders, a map that does not load, or one with a different version.
  if (worker.preDownloadVersion.empty()) return -1;
  std::string folder = PreDownloadVersionFolder(worker.preDownloadVersion);
  if (folder.empty()) return 1;
  bool listed = false;
  for (const std::string& name : worker.preDownloadFolders) {
    listed = listed || name == worker.preDownloadVersion;
  }
  if (!listed) return 1;
  std::string error;
  VersionMap& map = ResetVersionMap(VersionMapSlot::kLocalPreDownload);
  if (!LoadVersionMapFile(folder + "predownload_version_map.txt", &map, &error)) return 1;
  return GetVersionMapVersion(map) == worker.preDownloadVersion ? 0 : 1;
}

int32_t LauncherStore::PrunePreDownloadFolders() {
  // Returns 0 with nothing listed, -1 without a local version and -2 for a local version that is
  // not strict. Otherwise it returns the count kept. Example: local 1.2.0 with folders 1.1.9,
  // 1.2.0, 1.3.0 and "tmp" deletes the first two, drops "tmp" from the list only, and returns 1.
  if (worker.preDownloadFolders.empty()) return 0;
  if (worker.localGameVersion.empty()) return -1;
  VersionTriple local;
  if (!ParseStrictVersionTriple(worker.localGameVersion, &local)) return -2;
  std::vector<std::string> kept;
  for (const std::string& name : worker.preDownloadFolders) {
    VersionTriple version;
    if (!ParseStrictVersionTriple(name, &version)) continue;  // dropped, left on disk
    if (version <= local) {
      platform::DeleteFolderRecursive(PreDownloadVersionFolder(name));
      continue;
    }
    kept.push_back(name);
  }
  worker.preDownloadFolders = std::move(kept);
  return static_cast<int32_t>(worker.preDownloadFolders.size());
}

bool LauncherStore::HasUnfinishedPreDownload() const {
  return HasUnfinishedPreDownload(worker.preDownloadVersion);
}

bool LauncherStore::HasUnfinishedPreDownload(const std::string& version) const {
  std::string folder = PreDownloadVersionFolder(version);
  // Unfinished means tmp_predownload_version_map.txt is present in that version's folder; an
  // invalid version is never unfinished.
  return !folder.empty() && FileOpensForReading(folder + "tmp_predownload_version_map.txt");
}

void LauncherStore::ReloadPreDownloadFolders() {
  // The list is rebuilt from the subfolders now on disk, replacing the old list.
  worker.preDownloadFolders.clear();
  platform::ListSubfolders(PreDownloadFolder(), worker.preDownloadFolders);
}

// --- Disk-space checks ---

bool LauncherStore::CheckDriveSpace(const std::u16string& path, const std::u16string& message,
                                    const std::string& firstButtonKey,
                                    const std::string& secondButtonKey,
                                    const std::function<void(int32_t)>& continuation) {
  uint64_t total = 0;
  uint64_t available = 0;
  // When the drive cannot be measured, a plain notice is shown and the check passes (true), so the
  // caller goes on. Only a measured shortage returns false, after requesting a box that carries
  // |continuation|.
  if (!GetDriveSpaceW(path, total, available)) {
    MessageBoxRequest notice;
    notice.titleKey = "STRING_ERROR_NOTICE";
    notice.contentKey = "STRING_ERROR_INVALID_DISKSPACE";
    notice.secondButtonKey = "STRING_CONFIRM";
    AskForMessageBox(true, std::move(notice));
    return true;
  }
  if (available < kRequiredDiskSpace) {
    MessageBoxRequest shortage;
    shortage.titleKey = "STRING_ERROR_NOTICE";
    shortage.contentText = message;
    shortage.firstButtonKey = firstButtonKey;
    shortage.secondButtonKey = secondButtonKey;
    shortage.continuation = continuation;
    AskForMessageBox(false, std::move(shortage));
    return false;
  }
  return true;
}

bool LauncherStore::CheckInstallDiskSpace(std::function<void(int32_t)> continuation) {
  std::u16string message = LanguageText("STRING_ERROR_NEED_DISKSPACE");
  // kRequiredDiskSpaceText fills the text's first "%ls" or "%s"; a missing language text stays
  // empty.
  if (!message.empty()) message = SubstituteFirstStringPlaceholder(message, kRequiredDiskSpaceText);
  std::u16string gameFolder = kbase::UTF8ToUTF16(GameFolder());
  // The game folder's drive is checked first and then the program's. The first shortage stops the
  // check, so at most one shortage box is asked for.
  if (!CheckDriveSpace(gameFolder, message, std::string(), "STRING_CONFIRM", continuation)) {
    return false;
  }
  return CheckDriveSpace(programPath_, message, std::string(), "STRING_CONFIRM", continuation);
}

bool LauncherStore::CheckUpdateDiskSpace(std::function<void(int32_t)> continuation) {
  std::u16string gameFolder = kbase::UTF8ToUTF16(GameFolder());
  std::u16string gameMessage = LanguageText("STRING_ERROR_NEED_DISKSPACE_R");
  std::u16string programMessage = gameMessage;
  // Each message gets the required size for {p2} and its own drive for {p1}. A missing language
  // text skips the substitutions and the box shows an empty text.
  if (!gameMessage.empty()) {
    ReplaceAll(&gameMessage, u"{p2}", kRequiredDiskSpaceText);
    ReplaceAll(&gameMessage, u"{p1}", GetPathDriveW(gameFolder));
    ReplaceAll(&programMessage, u"{p2}", kRequiredDiskSpaceText);
    ReplaceAll(&programMessage, u"{p1}", GetPathDriveW(programPath_));
  }
  if (!CheckDriveSpace(gameFolder, gameMessage, "STRING_CANCEL", "STRING_DOWNLOAD_CONTINUE",
                       continuation)) {
    return false;
  }
  return CheckDriveSpace(programPath_, programMessage, "STRING_CANCEL", "STRING_DOWNLOAD_CONTINUE",
                         continuation);
}

std::u16string LauncherStore::DiskFullText(const std::string& folder) const {
  std::u16string text = LanguageText("STRING_ERROR_NEED_DISKSPACE_R");
  ReplaceAll(&text, u"{p2}", kRequiredDiskSpaceText);
  // Unlike CheckUpdateDiskSpace, {p1} here is the folder given, not its drive.
  ReplaceAll(&text, u"{p1}", kbase::UTF8ToUTF16(folder));
  return text;
}

// --- What the windows ask of the store ---

void LauncherStore::ChangeGameFolder(const std::u16string& folder) {
  // The new path is saved at once, on the calling thread.
  userFiles.SetGamePath(folder);
  SaveSettings();
  // The installed version belongs to the worker, which reads it again and
  // publishes it before the main window refreshes.
  const bool posted = kbase::ThreadRegistry::PostTask(kThreadMisc, [this] {
    ReloadGameVersion();
    PublishUiView();
    relay_.PostToMainWindow(kMsgRefreshState, 0, 0);
  });
  // When the task cannot be posted, the main window still refreshes, without a reload of the
  // installed version.
  if (!posted) relay_.PostToMainWindow(kMsgRefreshState, 0, 0);
}

bool LauncherStore::StartInstall(bool enterGame) {
  // The install is checked without a continuation. On enough space the game folder is created
  // before the game check starts.
  if (!CheckInstallDiskSpace({})) return false;
  platform::CreateFolders(userFiles.SettingsCopy().gamePath);
  relay_.StartGameCheck(enterGame, false);
  return true;
}

// --- Usage events ---

UsageEventStoreFacts LauncherStore::UsageEventFacts() const {
  UsageEventStoreFacts facts;
  // Settings are read from one snapshot, so the language code, path and speed agree with each
  // other.
  LauncherSettings current = userFiles.SettingsCopy();
  facts.installPackageType = channel.installPackageType;
  facts.languageCode = current.languageCode;
  facts.publicAddress = channel.publicAddress;
  facts.gid = channel.gid;
  facts.localGameVersion = worker.localGameVersion;
  facts.remoteGameVersion = worker.remoteGameVersion;
  facts.downloadingGameVersion = worker.downloadingGameVersion;
  facts.preDownloadVersion = worker.preDownloadVersion;
  facts.preDownloadComparison = ComparePreDownloadVersion(
      worker.preDownloadVersion, worker.localGameVersion, worker.remoteGameVersion);
  facts.gamePath = current.gamePath;
  facts.downloadSpeedSetting = current.downloadSpeed;
  return facts;
}

// --- The worker's start and stop, and the values published for the UI ---

void LauncherStore::PublishStateLocked() {
  // Takes viewMutex_ itself, so callers must not hold it: std::mutex is not recursive.
  std::lock_guard<std::mutex> hold(viewMutex_);
  const State* current = machine_.current();
  view_.stateType = current ? current->TypeId() : -1;
  view_.stateMode = current ? current->mode : 0;
  const auto* preDownload = dynamic_cast<const PreDownloadState*>(worker.preDownloadState.get());
  // -1 when no pre-download runs. 0 when the held state is not a PreDownloadState. Otherwise that
  // state's step.
  view_.preDownloadStep = preDownload ? preDownload->step() : (worker.preDownloadState ? 0 : -1);
}

DownloadService& LauncherStore::downloads() const {
  // An injected service when one is set, else the DownloadManager singleton.
  return downloads_ ? *downloads_ : DownloadManager::GetInstance();
}

void LauncherStore::PublishUiView() {
  // Called before the lock below because it takes and releases the same mutex.
  PublishStateLocked();
  const DownloadService& downloads = this->downloads();
  std::lock_guard<std::mutex> hold(viewMutex_);
  if (view_.launcherVersion != worker.launcherVersion) {
    view_.launcherVersion = worker.launcherVersion;
  }
  if (view_.runningLauncherVersion != worker.runningLauncherVersion) {
    view_.runningLauncherVersion = worker.runningLauncherVersion;
  }
  if (view_.localGameVersion != worker.localGameVersion) {
    view_.localGameVersion = worker.localGameVersion;
  }
  if (view_.displayGameVersion != worker.displayGameVersion) {
    view_.displayGameVersion = worker.displayGameVersion;
  }
  if (view_.remoteGameVersion != worker.remoteGameVersion) {
    view_.remoteGameVersion = worker.remoteGameVersion;
  }
  // The byte counts and preDownloadSize are copied on every call. The strings are assigned only
  // when they differ.
  view_.totalBytes = downloads.total_bytes();
  view_.downloadedBytes = downloads.downloaded_bytes();
  if (view_.preDownloadVersion != worker.preDownloadVersion) {
    view_.preDownloadVersion = worker.preDownloadVersion;
  }
  view_.preDownloadSize = worker.preDownloadSize;
  if (view_.activityAddress != worker.activityAddress) {
    view_.activityAddress = worker.activityAddress;
  }
}

StoreUiView LauncherStore::UiView() const {
  std::lock_guard<std::mutex> hold(viewMutex_);
  // Returns a copy, so the caller reads it without the lock.
  return view_;
}

void LauncherStore::StartWorker() {
  // The host is created once and kept across stops, so the manager always gets the same pointer.
  if (!downloadHost_) downloadHost_ = std::make_unique<StoreDownloadHost>(*this);
  DownloadManager::GetInstance().Init(downloadHost_.get());
  flags.launcherReplaced = false;
  worker.updateNoticePending = true;
  // Lists an earlier run staged and no copy applied (it gave way to another
  // launcher, or was killed) are found on the disk: the exit starts the
  // copy for them. The staged launcher itself is found by the check, which
  // asks for the restart again.
  const std::string updateFolder = NormalizePath(kbase::UTF16ToUTF8(UpdateFolderW()), true);
  flags.browserFilesChanged = FileOpensForReading(updateFolder + "cef_update.txt");
  flags.fontsChanged = FileOpensForReading(updateFolder + "font_update.txt");
  worker.skinPackageChanged = 0;
  ui.languageChanged = false;
  flags.enterGameAfterFlow = false;
  machine_.ForgetEnterGameRequest();
  ResetAllVersionMaps();
  ReloadPreDownloadFolders();
  ReloadLauncherVersion();
  // Only the first start records the running version; later starts keep it, even when
  // launcherVersion is read again from a newer map.
  if (worker.runningLauncherVersion.empty()) worker.runningLauncherVersion = worker.launcherVersion;
  ReloadGameVersion();
  PublishUiView();
}

void LauncherStore::StopWorker() {
  // Downloads are stopped and shut down before the machine stops. The pre-download state is
  // dropped last, and the view is republished so the UI sees preDownloadStep -1.
  DownloadManager& downloads = DownloadManager::GetInstance();
  downloads.Stop();
  downloads.Shutdown();
  machine_.Stop();
  worker.preDownloadState.reset();
  ResetAllVersionMaps();
  PublishStateLocked();
}

/*
 * Builds the launcher's usage records as single-line JSON, and the attribution record as a URL
 * query, then hands them to the registered transport. Each Send function captures its arguments,
 * and PostRecord runs the building later on the worker, where the store facts, environment
 * readings and speed figures are read at that moment. The three service pointers are process-wide
 * atomics set by SetUsageEventServices. A missing environment or transport drops the record, both
 * at posting and again when the task runs. The Build functions post nothing and depend only on
 * their arguments, so they can be called directly.
 */
#include "project/Launcher/services/events/usage_events.h"

#include <atomic>
#include <cstdio>

#include <json/json.h>

#include "base/util/string_util.h"

namespace {

constexpr char kGameId[] = "10043";
constexpr char kPackage[] = "com.orvanegames.vdl.pc.kr";
constexpr char kAttributionGameId[] = "_VDL_GAME_KOREA";

// These are atomic so that registration on one thread and loads on the worker do not race; the
// objects pointed to are not owned here.
std::atomic<UsageEventStore*> g_store{nullptr};
std::atomic<UsageEventEnvironment*> g_environment{nullptr};
std::atomic<UsageEventTransport*> g_transport{nullptr};

// Lowercases ASCII letters only; other bytes, including UTF-8 sequences, pass unchanged, e.g.
// "Start_Game" becomes "start_game".
std::string ToLowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string Serialize(const Json::Value& record) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, record);
}

// event_time holds the date, a space and the time, so it carries the full timestamp on its own
// beside event_date.
void SetDate(UsageEventEnvironment& env, Json::Value* record) {
  std::string date, time;
  env.UtcDateTime(&date, &time);
  (*record)["event_date"] = date;
  (*record)["event_time"] = date + " " + time;
}

// Both speeds go out as MiB/s text with three decimals; the name of the slowest file is copied
// unchanged.
void SetSpeedFigures(const DownloadSpeedFigures& speeds, Json::Value* record) {
  (*record)["lowest_speed"] = FormatMebibytesPerSecond(speeds.minSpeed);
  (*record)["highest_speed"] = FormatMebibytesPerSecond(speeds.maxSpeed);
  (*record)["lowest_speed_location"] = speeds.slowestFile;
}

// Only these three action ids add speed, size, download time and the speed statistics to the
// detail record; any other id leaves all of those keys out.
bool CarriesDownloadFigures(const std::string& actionId) {
  return actionId == "15" || actionId == "17" || actionId == "22";
}

// Only these event names add event_value1 to event_value3 to the attribution query; for other
// names those keys are left out entirely.
bool CarriesEventValues(const std::string& eventName) {
  return eventName == "click_launch_pause_game" || eventName == "download_game_finish" ||
         eventName == "update_game_finish";
}

// Runs |build| on the worker with the registered services; dropped when they
// are not all registered.
void PostRecord(std::function<void(UsageEventEnvironment&, UsageEventTransport&)> build) {
  // This check is made before posting so that no task is queued while services are missing.
  // g_store is not checked here because callers pass the store or load it themselves.
  UsageEventTransport* transport = g_transport.load();
  if (transport == nullptr || g_environment.load() == nullptr) return;
  transport->PostToWorker([build = std::move(build)] {
    // Both pointers are loaded again on the worker, because SetUsageEventServices may have
    // unregistered them between posting and running.
    UsageEventEnvironment* env = g_environment.load();
    UsageEventTransport* transport = g_transport.load();
    if (env != nullptr && transport != nullptr) build(*env, *transport);
  });
}

}  // namespace

// These are three separate stores, not one update, so another thread may see only some of the
// pointers set; the null checks in PostRecord cover that window.
void SetUsageEventServices(UsageEventStore* store, UsageEventEnvironment* environment,
                           UsageEventTransport* transport) {
  g_store.store(store);
  g_environment.store(environment);
  g_transport.store(transport);
}

std::string PercentEncode(const std::string& value) {
  // Each byte outside the unreserved set becomes % plus the uppercase hex digits of its high and
  // low nibble, e.g. space (0x20) gives %20 and byte 0xC3 gives %C3. The unsigned char loop
  // variable keeps bytes above 127 from going negative before the shift.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : value) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

std::string FormatMebibytesPerSecond(int64_t bytesPerSecond) {
  // The scaling is done in float, so large rates lose precision. For example, 1572864 bytes/s
  // times 2^-20 is 1.5, printed as "1.500".
  float mebibytes = static_cast<float>(bytesPerSecond) * (1.0f / 1048576.0f);
  char text[64];
  std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(mebibytes));
  return text;
}

std::string BuildUiClickRecord(const UsageEventStoreFacts& store, UsageEventEnvironment& env,
                               const std::string& uitype, const std::string& action) {
  // jsoncpp objects keep their keys in sorted order, so the output lists fields alphabetically,
  // not in the order they are set here.
  Json::Value record(Json::objectValue);
  record["log_type"] = "ovdnlepcstarteruiclick";
  record["game_id"] = kGameId;
  record["install_package_type"] = store.installPackageType;
  record["pc_id"] = env.DeviceId();
  record["uitype"] = uitype;
  // Only action is lowercased; uitype goes out exactly as given.
  record["action"] = ToLowerAscii(action);
  SetDate(env, &record);
  return Serialize(record);
}

std::string BuildLauncherDetailRecord(const UsageEventStoreFacts& store,
                                      UsageEventEnvironment& env,
                                      const DownloadSpeedFigures& speeds,
                                      const std::string& actionId, const std::string& speed,
                                      const std::string& size, const std::string& downloadTime) {
  Json::Value record(Json::objectValue);
  // The machine GUID is read once and sent under both machine_guid and idfa.
  std::string guid = env.MachineGuid();
  record["log_type"] = "ovdnlepclauncherdetail";
  record["game_id"] = kGameId;
  record["install_package_type"] = store.installPackageType;
  record["machine_guid"] = guid;
  record["idfa"] = guid;
  record["channel"] = store.gid;
  record["language"] = store.languageCode;
  record["ip"] = store.publicAddress;
  record["game_version"] = store.localGameVersion;
  record["download_game_version"] = store.remoteGameVersion;
  record["cpu"] = env.CpuName();
  record["system_type"] = "win";
  record["system_ver"] = env.OsVersion();
  record["action_id"] = actionId;
  record["pkg"] = kPackage;
  // When the locale gives no country, the key is left out rather than sent empty.
  if (std::optional<std::string> country = env.Country()) record["country"] = *country;
  if (CarriesDownloadFigures(actionId)) {
    record["speed"] = speed;
    record["size"] = size;
    record["download_time"] = downloadTime;
    SetSpeedFigures(speeds, &record);
  }
  SetDate(env, &record);
  return Serialize(record);
}

std::string BuildLauncherRecord(const UsageEventStoreFacts& store, UsageEventEnvironment& env,
                                const DownloadSpeedFigures& speeds, const std::string& printInfo,
                                const std::string& speed, const std::string& size,
                                const std::string& actionType, const std::string& step) {
  Json::Value record(Json::objectValue);
  record["log_type"] = "ovdnlepclauncher";
  record["game_id"] = kGameId;
  record["machine_guid"] = env.MachineGuid();
  record["pc_id"] = env.DeviceId();
  record["install_package_type"] = store.installPackageType;
  SetDate(env, &record);
  record["language"] = store.languageCode;
  record["ip"] = store.publicAddress;
  SetSpeedFigures(speeds, &record);
  record["game_version"] = store.localGameVersion;
  record["action_type"] = ToLowerAscii(actionType);
  // The step is lowercased once and kept, because the pre_install test below compares against the
  // lowercased text, so "PRE_INSTALL" matches too.
  std::string lowerStep = ToLowerAscii(step);
  record["step"] = lowerStep;
  record["install_game_path"] = kbase::UTF16ToUTF8(store.gamePath);
  record["install_launcher_path"] = kbase::UTF16ToUTF8(env.ModuleDirectory());
  record["speed"] = speed;
  record["size"] = size;
  record["limit_speed"] = std::to_string(store.downloadSpeedSetting);
  record["system_language"] = kbase::UTF16ToUTF8(env.UiLanguage());
  record["system"] = env.ProductName();
  record["download_game_version"] = store.downloadingGameVersion;
  // Unknown drive space is sent as an empty text rather than a made-up figure.
  std::string capacity;
  // Free bytes are scaled by 2^-30 in float and printed with three decimals, e.g. 5368709120 bytes
  // gives "5.000".
  if (std::optional<uint64_t> available = env.AvailableBytes(store.gamePath)) {
    float gibibytes = static_cast<float>(*available) * (1.0f / 1073741824.0f);
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(gibibytes));
    capacity = text;
  }
  record["left_capacity"] = capacity;

  std::string info = printInfo;
  // Only pre_install records carry if_install_play, while print_info is sent for every step.
  if (lowerStep == "pre_install") {
    // "rungame" marks a launch by the launcher itself; it counts as playing and is blanked out of
    // print_info.
    bool launchedByUs = info == "rungame";
    if (launchedByUs) info.clear();
    // The value -1 means no pre-download applies: either there is no pre-download version or the
    // comparison result is anything other than 1.
    if (store.preDownloadVersion.empty() || store.preDownloadComparison != 1) {
      record["if_install_play"] = "-1";
    } else {
      // The value is 1 when the launcher started the game or the game is running now, and 0
      // otherwise. Because of short-circuiting, IsGameRunning is asked only when launchedByUs is
      // false.
      record["if_install_play"] = launchedByUs || env.IsGameRunning() ? "1" : "0";
    }
  }
  record["print_info"] = info;
  return Serialize(record);
}

std::string BuildSettingRecord(const UsageEventStoreFacts& store, UsageEventEnvironment& env,
                               const std::string& autostart, const std::string& closeSet,
                               int32_t gameLimit, int32_t preDownloadLimit) {
  Json::Value record(Json::objectValue);
  record["log_type"] = "ovdnlepcstartersetting";
  record["game_id"] = kGameId;
  record["pc_id"] = env.DeviceId();
  record["language"] = store.languageCode;
  record["machine_guid"] = env.MachineGuid();
  record["install_package_type"] = store.installPackageType;
  // Empty autostart or closeSet strings leave their keys out, while both limits are always sent as
  // decimal text.
  if (!autostart.empty()) record["if_autostart"] = autostart;
  if (!closeSet.empty()) record["close_set"] = closeSet;
  record["install_speed_limit"] = std::to_string(gameLimit);
  record["pre_install_speed_limit"] = std::to_string(preDownloadLimit);
  SetDate(env, &record);
  return Serialize(record);
}

std::string BuildInstallAttributionQuery(const UsageEventStoreFacts& store,
                                         UsageEventEnvironment& env, const std::string& eventName,
                                         const std::string& value1, const std::string& value2,
                                         const std::string& value3) {
  // Unlike the JSON records, this is a query string: the keys are literals and only the values are
  // percent-encoded.
  std::string query = "activity_kind=pc_starter";
  // Appends "&key=value" with the value encoded, e.g. key language with value "a b" appends
  // "&language=a%20b".
  auto add = [&query](const char* key, const std::string& value) {
    query += '&';
    query += key;
    query += '=';
    query += PercentEncode(value);
  };
  add("install_package_type", store.installPackageType);
  add("uuid", env.MachineGuid());
  add("gid", store.gid);
  add("app_version", store.localGameVersion);
  add("app_id", kPackage);
  add("app_name", kPackage);
  add("package_name", kPackage);
  // Whole seconds from UnixTimeSeconds, written as decimal text.
  add("created_at", std::to_string(env.UnixTimeSeconds()));
  // This fixed pair needs no encoding, so it is appended directly instead of through add.
  query += "&store=pc";
  add("game_id", kAttributionGameId);
  add("ip_address", store.publicAddress);
  add("language", store.languageCode);
  add("os_version", env.OsVersion());
  add("event_name", eventName);
  if (CarriesEventValues(eventName)) {
    add("event_value1", value1);
    add("event_value2", value2);
    add("event_value3", value3);
  }
  add("cpu_type", env.CpuName());
  return query;
}

void SendUiClickEvent(const std::string& uitype, const std::string& action) {
  // Unlike the other Send functions, this one takes no store: it loads g_store on the worker and
  // drops the record if none is registered at that moment.
  PostRecord([uitype, action](UsageEventEnvironment& env, UsageEventTransport& transport) {
    UsageEventStore* store = g_store.load();
    if (store == nullptr) return;
    // sendNow is false here, as for settings records; launcher records let the caller choose, and
    // attribution passes true.
    transport.SendEvent(BuildUiClickRecord(store->UsageEventFacts(), env, uitype, action),
                        transport.TrackUrl(), false);
  });
}

void SendLauncherDetailEvent(const UsageEventStore* store, const std::string& actionId,
                             const std::string& speed, const std::string& size,
                             const std::string& downloadTime) {
  // The lambda captures the store pointer, not the store's facts, so the pointer must still be
  // valid when the worker builds the record.
  if (store == nullptr) return;
  PostRecord([=](UsageEventEnvironment& env, UsageEventTransport& transport) {
    // Detail records go out through PostJson rather than SendEvent, so they take no sendNow flag.
    transport.PostJson(BuildLauncherDetailRecord(store->UsageEventFacts(), env,
                                                 transport.SpeedFigures(), actionId, speed, size,
                                                 downloadTime),
                       transport.TrackUrl());
  });
}

void SendInstallAttribution(const UsageEventStore* store, const std::string& eventName,
                            const std::string& value1, const std::string& value2,
                            const std::string& value3) {
  if (store == nullptr) return;
  PostRecord([=](UsageEventEnvironment& env, UsageEventTransport& transport) {
    // The query is the body here, and it goes to the attribution URL, which
    // UsageEventQueue::TakesQuery marks as an endpoint whose record is sent as a GET query.
    transport.SendEvent(BuildInstallAttributionQuery(store->UsageEventFacts(), env, eventName,
                                                     value1, value2, value3),
                        transport.AttributionUrl(), true);
  });
}

void SendLauncherEvent(const UsageEventStore* store, const std::string& printInfo,
                       const std::string& speed, const std::string& size,
                       const std::string& actionType, const std::string& step, bool sendNow) {
  if (store == nullptr) return;
  PostRecord([=](UsageEventEnvironment& env, UsageEventTransport& transport) {
    // The caller's sendNow is passed through unchanged, so a launcher record may be sent at once
    // or queued like the others.
    transport.SendEvent(BuildLauncherRecord(store->UsageEventFacts(), env,
                                            transport.SpeedFigures(), printInfo, speed, size,
                                            actionType, step),
                        transport.TrackUrl(), sendNow);
  });
}

void SendSettingEvent(const UsageEventStore* store, const std::string& autostart,
                      const std::string& closeSet, int32_t gameLimit, int32_t preDownloadLimit) {
  if (store == nullptr) return;
  PostRecord([=](UsageEventEnvironment& env, UsageEventTransport& transport) {
    // The two limits are captured by value as ints and turned into text only when the worker
    // builds the record.
    transport.SendEvent(BuildSettingRecord(store->UsageEventFacts(), env, autostart, closeSet,
                                           gameLimit, preDownloadLimit),
                        transport.TrackUrl(), false);
  });
}

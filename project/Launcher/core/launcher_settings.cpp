/*
 * Converts the user's settings and the download log between plain structs and JSON objects, one
 * member at a time. The readers fill a struct the caller already holds, and they take a member
 * only when its JSON type matches the field. A hand-edited or partly damaged file therefore keeps
 * the existing or default value for each member it lacks. The writers emit every stored member.
 * The speed-limit helper turns a switch and a setting into a bytes-per-second cap, where 0 means
 * no cap.
 */
#include "project/Launcher/core/launcher_settings.h"

#include "base/util/string_util.h"
#include "project/Launcher/services/download/transfer_budget.h"

// The type test comes before isInt because jsoncpp's isInt also accepts a real with a whole value.
// So 5.0 is refused here, while 5 is accepted. A uintValue of 2147483648 is refused by isInt
// because it is too large for 32 bits.
bool IsJsonInt32(const Json::Value& value) {
  return (value.type() == Json::intValue || value.type() == Json::uintValue) && value.isInt();
}

bool IsJsonNonNegativeInt64(const Json::Value& value) {
  // A signed integer passes only when it is not negative, so -1 is refused. An unsigned integer
  // passes only when it fits int64, so 2^64-1 is refused.
  if (value.type() == Json::intValue) return value.asInt64() >= 0;
  if (value.type() == Json::uintValue) return value.isInt64();
  return false;
}

namespace {

// Only a JSON true or false is taken. A member holding 1 or "true" leaves the field unchanged, and
// so does a missing member, which the const operator[] reads as null.
void TakeBool(const Json::Value& root, const char* key, bool* field) {
  const Json::Value& value = root[key];
  if (value.isBool()) *field = value.asBool();
}

void TakeInt32(const Json::Value& root, const char* key, int32_t* field) {
  const Json::Value& value = root[key];
  if (IsJsonInt32(value)) *field = value.asInt();
}

void TakeInt64(const Json::Value& root, const char* key, int64_t* field) {
  const Json::Value& value = root[key];
  if (IsJsonNonNegativeInt64(value)) *field = value.asInt64();
}

}  // namespace

void SettingsFromJson(const Json::Value& root, LauncherSettings* settings) {
  if (!root.isObject()) return;
  // languageType is taken as any 32-bit integer; its range is not checked here. languageCode is
  // not read at all, because it is derived from languageType.
  TakeInt32(root, "languageType", &settings->languageType);
  const Json::Value& gamePath = root["gamePath"];
  if (gamePath.isString()) settings->gamePath = kbase::UTF8ToUTF16(gamePath.asString());
  TakeBool(root, "closeToHide", &settings->closeToHide);
  TakeBool(root, "downloadLimit", &settings->downloadLimit);
  TakeInt32(root, "downloadSpeed", &settings->downloadSpeed);
  TakeBool(root, "predlcLimit", &settings->predlcLimit);
  TakeInt32(root, "predlcSpeed", &settings->predlcSpeed);
  TakeBool(root, "automaticStart", &settings->automaticStart);
  TakeBool(root, "autoUpdate", &settings->autoUpdate);
}

Json::Value SettingsToJson(const LauncherSettings& settings) {
  Json::Value root(Json::objectValue);
  root["languageType"] = settings.languageType;
  root["gamePath"] = kbase::UTF16ToUTF8(settings.gamePath);
  root["closeToHide"] = settings.closeToHide;
  root["downloadLimit"] = settings.downloadLimit;
  root["downloadSpeed"] = settings.downloadSpeed;
  root["predlcLimit"] = settings.predlcLimit;
  root["predlcSpeed"] = settings.predlcSpeed;
  root["automaticStart"] = settings.automaticStart;
  root["autoUpdate"] = settings.autoUpdate;
  return root;
}

void DownloadLogFromJson(const Json::Value& root, DownloadLog* log) {
  if (!root.isObject()) return;
  TakeBool(root, "firstInstall", &log->firstInstall);
  TakeInt64(root, "downloadSize", &log->downloadSize);
  TakeInt64(root, "downloadSpeed", &log->downloadSpeed);
  TakeInt64(root, "downloadTime", &log->downloadTime);
  const Json::Value& version = root["downloadVersion"];
  if (version.isString()) log->downloadVersion = version.asString();
}

Json::Value DownloadLogToJson(const DownloadLog& log) {
  Json::Value root(Json::objectValue);
  root["firstInstall"] = log.firstInstall;
  // The Json::Int64 casts pick jsoncpp's 64-bit constructor, so counters above 2^31-1 are written
  // whole.
  root["downloadSize"] = Json::Int64(log.downloadSize);
  root["downloadSpeed"] = Json::Int64(log.downloadSpeed);
  root["downloadTime"] = Json::Int64(log.downloadTime);
  root["downloadVersion"] = log.downloadVersion;
  return root;
}

int64_t SpeedLimitBytesPerSecond(bool limitOn, int32_t speedSetting) {
  // When the switch is off the result is 0 whatever the setting holds: limitOn false with 4096
  // gives 0.
  return limitOn ? LimitBytesPerSecond(speedSetting) : 0;
}

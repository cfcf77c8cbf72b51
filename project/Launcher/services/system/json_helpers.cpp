/*
 * Wraps jsoncpp for the launcher. ParseJson is the single parse entry and guards size and
 * exceptions. The writers serialize with tab indentation and hand the text to an atomic file
 * write. ReadJsonStringList parses through ParseJson and keeps only the scalar elements.
 */
#include "project/Launcher/services/system/json_helpers.h"

#include <exception>
#include <memory>
#include <sstream>

#include "platform/files/file_operations.h"

namespace {

// The text form of a scalar value; arrays and objects have none.
bool JsonValueToText(const Json::Value& value, std::string& text) {
  if (value.isArray() || value.isObject()) return false;
  // Scalars turn into text: 5 gives "5", true gives "true", and null gives an empty string.
  text = value.asString();
  return true;
}

void AppendTexts(const Json::Value& value, std::vector<std::string>& list) {
  std::string text;
  if (value.isArray()) {
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
      if (JsonValueToText(value[i], text)) list.push_back(text);
    }
  } else if (JsonValueToText(value, text)) {
    list.push_back(text);
  }
}

std::string SerializeWithTabs(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  std::ostringstream out;
  writer->write(value, &out);
  return out.str();
}

}  // namespace

bool FindJsonKey(const Json::Value& value, const std::string& key, Json::Value& out) {
  if (!value.isObject()) return false;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const Json::Value& child = *it;
    if (it.name() == key && !child.isNull()) {
      out = child;
      return true;
    }
    if (child.isArray()) {
      for (Json::ArrayIndex i = 0; i < child.size(); ++i) {
        if (FindJsonKey(child[i], key, out)) return true;
      }
    }
  }
  return false;
}

bool ParseJson(const std::string& text, Json::Value& out, std::string& error) {
  error.clear();
  if (text.empty()) {
    error = "empty text";
    return false;
  }
  // Checked before any reader is built, so an oversized text is refused without allocating a tree.
  if (text.size() > kMaxJsonTextBytes) {
    error = "JSON text too large";
    return false;
  }
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  bool ok = false;
  try {
    // The result is parsed into a local root, so a failed parse leaves the caller's out untouched.
    ok = reader->parse(text.data(), text.data() + text.size(), &root, &error);
  } catch (const std::exception& e) {  // the reader throws past its depth limit
    error = e.what();
    ok = false;
  }
  if (!ok && error.empty()) error = "JSON text does not parse";
  // A parse that reports success but still leaves an error message counts as a failure too.
  if (!ok || !error.empty()) return false;
  out = std::move(root);
  return true;
}

bool WriteJsonFile(const std::string& path, const Json::Value& value) {
  return platform::WriteFileAtomically(path, SerializeWithTabs(value));
}

bool WriteJsonStringList(const std::string& path, const std::vector<std::string>& list) {
  Json::Value array(Json::arrayValue);
  for (const std::string& text : list) array.append(text);
  return platform::WriteFileAtomically(path, SerializeWithTabs(array));
}

bool ReadJsonStringList(const std::string& path, std::vector<std::string>& list) {
  std::string text;
  if (!platform::ReadFileToString(path, text)) return false;
  Json::Value root;
  std::string error;
  if (!ParseJson(text, root, error) || !root.isArray()) return false;
  // Nested arrays and objects are skipped: ["a", 2, [3]] appends "a" and "2".
  AppendTexts(root, list);
  return true;
}

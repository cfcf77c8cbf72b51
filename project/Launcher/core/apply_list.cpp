#include "project/Launcher/core/apply_list.h"

#include <memory>
#include <sstream>
#include <string_view>

#include "platform/files/file_operations.h"
#include "project/Launcher/core/bounded_file.h"
#include "project/Launcher/core/gate_config.h"
#include "project/Launcher/services/system/json_helpers.h"

namespace {

// The JSON writer puts an array of this many texts or more on a line each
// (three columns a text reach its right margin of 74); a shorter list is
// left to the writer itself.
constexpr size_t kAlwaysMultiline = 25;

bool IsPlain(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') return false;
  }
  return true;
}

// A text quoted as the JSON writer quotes it.
void AppendQuoted(std::string_view text, std::string* out) {
  if (IsPlain(text)) {
    out->append(1, '"').append(text).append(1, '"');
    return;
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  std::ostringstream quoted;
  writer->write(Json::Value(std::string(text)), &quoted);
  out->append(quoted.str());
}

// The pieces handed to the file at once: large enough that a write call
// carries thousands of names, small beside the list itself.
constexpr size_t kPieceBytes = 64 * 1024;

// The list's text as WriteJsonFile writes it, for a list the writer puts
// on a line a name, handed to |sink| in pieces of about kPieceBytes.
bool WriteMultilineText(const std::string& version, size_t count, const ApplyListNameAt& nameAt,
                        const platform::PieceSink& sink) {
  std::string piece = "{\n\t\"fileList\" : \n\t[\n";
  piece.reserve(kPieceBytes + 1024);
  for (size_t i = 0; i < count; ++i) {
    piece.append("\t\t");
    AppendQuoted(nameAt(i), &piece);
    piece.append(i + 1 < count ? ",\n" : "\n");
    if (piece.size() >= kPieceBytes) {
      if (!sink(piece)) return false;
      piece.clear();
    }
  }
  piece.append("\t],\n\t\"version\" : ");
  AppendQuoted(version, &piece);
  piece.append("\n}");
  return sink(piece);
}

// A reader of the list's usual text: an object of "fileList" (plain texts)
// and "version" (a plain text). False for anything else, which the JSON
// reader then decides.
class PlainListReader {
 public:
  explicit PlainListReader(std::string_view text) : text_(text) {}

  bool Read(ApplyList* list) {
    bool files = false;
    bool version = false;
    std::string_view key;
    if (!Take('{')) return false;
    do {
      if (!Text(&key) || !Take(':')) return false;
      std::string_view value;
      if (key == "fileList" && !files) {
        if (!Names(&list->fileList)) return false;
        files = true;
      } else if (key == "version" && !version) {
        if (!Text(&value)) return false;
        list->version = std::string(value);
        version = true;
      } else {
        return false;
      }
    } while (Take(','));
    if (!Take('}') || !files || !version) return false;
    Space();
    return at_ == text_.size();
  }

 private:
  void Space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool Take(char c) {
    Space();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool Text(std::string_view* out) {
    if (!Take('"')) return false;
    const size_t start = at_;
    while (at_ < text_.size() && text_[at_] != '"') {
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte < 0x20 || text_[at_] == '\\') return false;
      ++at_;
    }
    if (at_ >= text_.size()) return false;
    *out = text_.substr(start, at_ - start);
    ++at_;
    return true;
  }
  bool Names(NameList* names) {
    names->clear();
    if (!Take('[')) return false;
    if (Take(']')) return true;
    std::string_view name;
    do {
      if (!Text(&name)) return false;
      names->push_back(name);
    } while (Take(','));
    return Take(']');
  }

  std::string_view text_;
  size_t at_ = 0;
};

bool ReadApplyListTree(const std::string& text, ApplyList* list) {
  Json::Value root;
  std::string error;
  if (!ParseJson(text, root, error)) return false;
  if (!root.isObject() || !root["version"].isString()) return false;
  list->version = root["version"].asString();
  const Json::Value& files = root["fileList"];
  if (!files.isArray()) return false;
  list->fileList.clear();
  std::string name;
  for (const Json::Value& element : files) {
    if (JsonValueToText(element, &name)) list->fileList.push_back(name);
  }
  return true;
}

}  // namespace

bool ReadApplyList(const std::string& path, ApplyList* list) {
  std::string text;
  if (!ReadBoundedFile(path, kMaxMapFileBytes, &text)) return false;
  ApplyList read;
  if (text.size() <= kMaxJsonTextBytes && PlainListReader(text).Read(&read)) {
    *list = std::move(read);
    return true;
  }
  return ReadApplyListTree(text, list);
}

bool WriteApplyList(const std::string& path, const ApplyList& list) {
  return WriteApplyList(path, list.version, list.fileList.size(),
                        [&list](size_t index) { return list.fileList[index]; });
}

bool WriteApplyList(const std::string& path, const std::string& version, size_t count,
                    const ApplyListNameAt& nameAt) {
  if (version.empty() || count == 0) return false;
  if (count >= kAlwaysMultiline) {
    return platform::WriteFileAtomicallyInPieces(
        path, [&](const platform::PieceSink& sink) { return WriteMultilineText(version, count, nameAt, sink); });
  }
  Json::Value root(Json::objectValue);
  root["version"] = version;
  Json::Value& files = root["fileList"] = Json::Value(Json::arrayValue);
  for (size_t i = 0; i < count; ++i) files.append(std::string(nameAt(i)));
  return WriteJsonFile(path, root);
}

#pragma once
// Reads a version map's text as it goes, straight into a VersionTable,
// from memory or from a file through a small buffer: no JSON tree of the
// whole map (about 40 MB for a game of 100,000 files) and no copy of a
// file's text. It takes the maps the publisher and the launcher write:
// an object whose members are "list" (an object of files, or null),
// "version" (a text, or an object of texts) and, without a list, the files
// themselves; a file is an object of "md5" (a text) and "size" (a number of
// digits). Anything else it reads as "unsure" (comments, escapes by code,
// other values, names given twice, an entry the map refuses): the caller
// then parses the text as a JSON document, whose reader decides, so every
// text is accepted or refused exactly as it always was.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "project/Launcher/core/version_table.h"

// The root's "version" member as the map's text has it.
struct MapVersionMember {
  enum class Kind { kAbsent, kText, kObject, kOther };
  Kind kind = Kind::kAbsent;
  // The text, or the object's "md5" text.
  std::string text;
  bool objectHasMd5 = false;

  bool operator==(const MapVersionMember&) const = default;
};

class VersionMapReader {
 public:
  enum class Result { kRead, kUnsure };

  // Reads |text|. With |map| null only the text's form and its version are
  // read. On kUnsure |map| may hold part of the entries. A map is read
  // after a first pass that counts its entries and their text, into a
  // table of exactly that size.
  static Result ReadText(std::string_view text, VersionTable* map, MapVersionMember* version);
  // Reads |text| as ReadText does with a map, holding none: every name is
  // checked as the map would check it, and two names that may be one make
  // kUnsure. kRead when reading it into a map would give kRead.
  static Result CheckText(std::string_view text, MapVersionMember* version);
  // Reads the file at |path| in pieces (twice with a map, as ReadText);
  // kUnsure also when it cannot be read or is larger than |maxBytes|.
  static Result ReadFile(const std::string& path, uint64_t maxBytes, VersionTable* map,
                         MapVersionMember* version);

 private:
  VersionMapReader(std::string_view text, int fd, VersionTable* map);

  // Reads the text (or the file from its start) twice: once to count what
  // the table will hold, then into |map| with that room reserved.
  static Result ReadIntoSizedTable(std::string_view text, int fd, uint64_t maxBytes, VersionTable* map,
                                   MapVersionMember* version);
  Result ReadDocument(MapVersionMember* version);
  // Counting: what the map read from this document holds.
  void CountEntry(const std::string& name, const VersionEntry& entry, bool inList);
  bool ReadTopMember(const std::string& key, bool* listSeen, bool* listNull, VersionTable* topFiles,
                     MapVersionMember* version);
  bool ReadFiles(VersionTable* files, bool inList);
  bool ReadEntry(VersionEntry* entry);
  bool ReadVersionObject(MapVersionMember* version);
  bool ReadString(std::string* out);
  bool ReadDigits(int64_t* value);
  bool ReadLiteral(std::string_view word);
  bool AtEnd();
  // Checking without a map: the name of a file, as the map would take it.
  bool CheckName(const std::string& name, std::vector<uint64_t>* hashes);
  bool NamesAreUnique(std::vector<uint64_t>* hashes, bool hasVersion);

  int Peek() {
    if (at_ == end_ && !Refill()) return -1;
    return static_cast<unsigned char>(*at_);
  }
  void SkipSpace();
  bool Expect(char c);
  bool Refill();

  const char* at_ = nullptr;
  const char* end_ = nullptr;
  int fd_ = -1;
  uint64_t readBytes_ = 0;
  uint64_t maxBytes_ = 0;
  bool tooLarge_ = false;
  std::unique_ptr<char[]> buffer_;
  VersionTable* map_ = nullptr;
  std::string name_;
  // CheckText: the names of the list's files and of the files without a
  // list, by a 64-bit hash each (800 KB for 100,000 files, where the map
  // takes 6 MB).
  bool checkNames_ = false;
  std::vector<uint64_t> listNames_;
  std::vector<uint64_t> topNames_;
  // Counting (without a map): the records and the bytes of text of the
  // list's files and of the files without a list, then of the map read.
  bool counting_ = false;
  size_t listEntries_ = 0;
  size_t listTextBytes_ = 0;
  size_t topEntries_ = 0;
  size_t topTextBytes_ = 0;
  size_t mapEntries_ = 0;
  size_t mapTextBytes_ = 0;
  bool mapFromTop_ = false;
  // Reading into a map: the room a count of the same text found.
  bool sized_ = false;
  size_t reserveEntries_ = 0;
  size_t reserveTextBytes_ = 0;
  bool reserveForTop_ = false;
};

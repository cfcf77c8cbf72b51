// Version maps read as they go give what the JSON tree gave: the same map,
// the same refusals and errors, the same version, from memory and from a
// file read in pieces; a map written as the publisher and the launcher write
// them reads back entry for entry.

#include "project/Launcher/core/version_map_reader.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <string>

#include "project/Launcher/core/version_map.h"
#include "project/Launcher/services/system/json_helpers.h"
#include "tests/support/temp_folder.h"

namespace version_map_reader_test {

namespace {

constexpr char kMd5A[] = "0123456789abcdef0123456789abcdef";

// The map as the JSON tree gave it, with its error.
struct TreeResult {
  bool ok = false;
  VersionMap map;
  std::string error;
};

TreeResult ParseAsTree(const std::string& text) {
  TreeResult result;
  Json::Value root;
  std::string error;
  if (!ParseJson(text, root, error)) {
    result.error = error.empty() ? "empty text" : error;
    return result;
  }
  std::string refused;
  result.ok = VersionMapFromJson(root, &result.map, &refused);
  if (!result.ok) result.error = refused.empty() ? "malformed version map" : "refused entry \"" + refused + "\"";
  return result;
}

// The version ReadVersionFromFile gave through the JSON tree.
std::string VersionAsTree(const std::string& text, const std::string& otherwise) {
  Json::Value root, member;
  std::string error;
  if (!ParseJson(text, root, error) || !FindJsonKey(root, kVersionKey, member)) return otherwise;
  if (member.isString()) return member.asString();
  if (member.isObject()) return member["md5"].isString() ? member["md5"].asString() : std::string();
  return otherwise;
}

TEST(VersionMapReaderTest, EveryFormReadsAsTheJsonTreeReadIt) {
  const std::string entry = std::string(R"({"md5": ")") + kMd5A + R"(", "size": 5})";
  const std::string texts[] = {
      // The publisher's form, and the form without a list.
      std::string(R"({"list": {"a/b.bin": )") + entry + R"(, "KVOR.exe": )" + entry + R"(}, "version": "10077_0_1"})",
      std::string(R"({"version": {"md5": "1.0.0", "size": "0"}, "a.txt": )") + entry + "}",
      std::string(R"({"list": null, "a.txt": )") + entry + R"(, "version": "v"})",
      std::string(R"({"a.txt": )") + entry + "}",
      std::string(R"({"list": {}, "version": {"size": "1"}})"),
      std::string(R"({"version": {"size": "1"}, "a": )") + entry + "}",
      // Names with a backslash, escapes, upper-case digests, UTF-8.
      std::string(R"({"list": {"Dir\\Sub\\f.bin": )") + entry + R"(}})",
      R"({"list": {"a\"q.bin": {"md5": "0123456789ABCDEF0123456789ABCDEF", "size": 3}}})",
      std::string(R"({"list": {"Données/é.bin": )") + entry + "}}",
      std::string(R"({"list": {"e\u00e9.bin": )") + entry + "}}",
      // Empty files: only with the empty file's digest.
      R"({"list": {"empty": {"md5": "d41d8cd98f00b204e9800998ecf8427e", "size": 0}}})",
      R"({"list": {"empty": {"md5": "d41d8cd98f00b204e9800998ecf8427e"}}})",
      std::string(R"({"list": {"zero": {"md5": ")") + kMd5A + R"(", "size": 0}}})",
      // Refused entries and names.
      std::string(R"({"list": {"../up": )") + entry + "}}",
      std::string(R"({"list": {"/abs": )") + entry + "}}",
      std::string(R"({"list": {"version": )") + entry + "}}",
      std::string(R"({"list": {"a\\b": )") + entry + R"(, "a/b": )" + entry + "}}",
      std::string(R"({"list": {"a": )") + entry + R"(, "a": )" + entry + "}}",
      R"({"list": {"a": {"md5": "xyz", "size": 1}}})",
      R"({"list": {"a": {"md5": "0123456789abcdef0123456789abcdef", "size": -1}}})",
      R"({"list": {"a": {"md5": "0123456789abcdef0123456789abcdef", "size": 1.5}}})",
      R"({"list": {"a": {"md5": "0123456789abcdef0123456789abcdef", "size": 1e3}}})",
      R"({"list": {"a": {"md5": "0123456789abcdef0123456789abcdef", "size": 012}}})",
      R"({"list": {"a": {"md5": "0123456789abcdef0123456789abcdef", "size": 99999999999999999999}}})",
      R"({"list": {"a": {"md5": "0123456789abcdef0123456789abcdef", "size": null}}})",
      R"({"list": {"a": {"md5": "0123456789abcdef0123456789abcdef", "size": 1, "crc": 7}}})",
      R"({"list": {"a": []}})",
      R"({"list": [], "version": "v"})",
      R"({"version": 7})",
      R"({"version": null, "list": {}})",
      // Other members, comments, commas, what follows the document.
      std::string(R"({"a": [{"version": "inner"}], "list": {"f": )") + entry + R"(}, "version": "outer"})",
      std::string(R"({"extra": 1, "list": {"f": )") + entry + R"(}, "version": "v"})",
      std::string("// a comment\n{\"list\": {\"f\": ") + entry + "}}",
      std::string(R"({"list": {"f": )") + entry + ",}}",
      std::string(R"({"list": {"f": )") + entry + "}} trailing",
      std::string(R"({"list": {"f": )") + entry + "}}\n\t ",
      std::string(R"({"list": {"f": )") + entry + "}",
      "[1, 2]",
      "\"text\"",
      "",
      "   ",
      "{}",
  };
  TempFolder folder;
  for (const std::string& text : texts) {
    const TreeResult tree = ParseAsTree(text);
    VersionMap map{{"kept", {kMd5A, 1}}};
    std::string error;
    EXPECT_EQ(ParseVersionMap(text, &map, &error), tree.ok) << text;
    if (tree.ok) {
      EXPECT_TRUE(map == tree.map) << text;
    } else {
      EXPECT_EQ(error, tree.error) << text;
      EXPECT_EQ(map.size(), 1u) << text;  // replaced only on success
    }
    folder.Write("map.txt", text);
    VersionMap loaded;
    EXPECT_EQ(LoadVersionMapFile(folder.File("map.txt"), &loaded, &error), tree.ok) << text;
    if (tree.ok) {
      EXPECT_TRUE(loaded == tree.map) << text;
    }
    std::string version;
    ReadVersionFromFile(folder.File("map.txt"), &version, "default");
    EXPECT_EQ(version, VersionAsTree(text, "default")) << text;

    // Read for its version alone, without a map: the same answer, and the
    // check without a map takes the same texts as the reading into one.
    std::string polled = "unset";
    EXPECT_EQ(ReadVersionMapVersion(text, &polled, &error), tree.ok) << text;
    EXPECT_EQ(polled, tree.ok ? GetVersionMapVersion(tree.map) : "unset") << text;
    VersionMap streamed;
    MapVersionMember readMember, checkedMember;
    EXPECT_EQ(VersionMapReader::CheckText(text, &checkedMember),
              VersionMapReader::ReadText(text, &streamed, &readMember))
        << text;
  }
}

// A map as the launcher and the publisher write it (the JSON writer's form,
// tabs), larger than the reader's buffer, so that names, digests and
// numbers fall across its pieces.
TEST(VersionMapReaderTest, WrittenMapsReadBackEntryForEntry) {
  Json::Value root(Json::objectValue);
  Json::Value& list = root["list"] = Json::Value(Json::objectValue);
  VersionMap expected;
  for (int i = 0; i < 3000; ++i) {
    std::string md5 = kMd5A;
    md5[i % 32] = "0123456789abcdef"[i % 16];
    const std::string name = "Data/bulk/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".bin";
    list[name]["md5"] = md5;
    list[name]["size"] = static_cast<Json::Int64>(1 + i * 7919LL % 5000000000LL);
    expected[name] = {md5, 1 + i * 7919LL % 5000000000LL};
  }
  root["version"] = "10077_0_2";
  expected[kVersionKey] = {"10077_0_2", 0};
  TempFolder folder;
  ASSERT_TRUE(WriteJsonFile(folder.File("version_map.txt"), root));
  const std::string text = folder.Read("version_map.txt");
  ASSERT_GT(text.size(), 3u * 64 * 1024);

  VersionMap fromFile;
  std::string error;
  ASSERT_TRUE(LoadVersionMapFile(folder.File("version_map.txt"), &fromFile, &error)) << error;
  EXPECT_TRUE(fromFile == expected);
  VersionMap fromText;
  ASSERT_TRUE(ParseVersionMap(text, &fromText, &error)) << error;
  EXPECT_TRUE(fromText == expected);
  // Read without a JSON tree: the streaming reader took it itself.
  VersionTable direct;
  MapVersionMember version;
  EXPECT_EQ(VersionMapReader::ReadText(text, &direct, &version), VersionMapReader::Result::kRead);
  EXPECT_EQ(version.text, "10077_0_2");
  std::string read;
  ReadVersionFromFile(folder.File("version_map.txt"), &read, "default");
  EXPECT_EQ(read, "10077_0_2");
}

// A map file read in pieces whose last piece is shorter than the others:
// with every shift of the text by one byte across one entry's length, each
// piece's boundary falls once on every character of the entries, names and
// digests alike, and the file still reads as itself, without falling back
// to the JSON reader.
TEST(VersionMapReaderTest, FileReadsAlikeWhereverThePiecesEnd) {
  std::string body;
  VersionMap expected;
  for (int i = 0; i < 2500; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Data/bulk/d%03d/f%06d.bin", i / 1000, i);
    std::string md5 = kMd5A;
    md5[i % 32] = "fedcba9876543210"[i % 16];
    body += std::string(i == 0 ? "" : ",") + "\"" + name + "\":{\"md5\":\"" + md5 + "\",\"size\":" +
            std::to_string(1000 + i % 9000) + "}";
    expected[name] = {md5, 1000 + i % 9000};
  }
  expected[kVersionKey] = {"10077_0_2", 0};
  const std::string tail = "},\"version\":\"10077_0_2\"}";
  const size_t entryBytes = body.size() / 2500 + 1;
  TempFolder folder;
  for (size_t shift = 0; shift <= entryBytes; ++shift) {
    const std::string text = std::string(shift, ' ') + "{\"list\":{" + body + tail;
    const std::string path = folder.Write("map.txt", text);
    VersionTable read;
    MapVersionMember version;
    ASSERT_EQ(VersionMapReader::ReadFile(path, text.size(), &read, &version), VersionMapReader::Result::kRead)
        << "shift " << shift;
    ASSERT_TRUE(read == expected) << "shift " << shift;
    EXPECT_EQ(version.text, "10077_0_2") << "shift " << shift;
  }
}

// A map is read into a table made its size by a first count of the text:
// read from memory and from a file in pieces, each form gives the map the
// JSON tree gave and holds no more room than a copy of it (the count missed
// nothing and added nothing, so the table neither grew nor kept spare room).
// Each map holds over 30 bytes of names: a string's first room beyond its
// own 15 bytes is at least 30.
TEST(VersionMapReaderTest, MapsAreReadIntoTablesOfTheirExactSize) {
  const std::string entry = std::string(R"({"md5": ")") + kMd5A + R"(", "size": 5})";
  const std::string upper = R"({"md5": "0123456789ABCDEF0123456789ABCDEF", "size": 9})";
  std::string large = R"({"version": "10077_0_3", "list": {)";
  for (int i = 0; i < 3000; ++i) {
    large += std::string(i == 0 ? "" : ",") + "\"Data/bulk/d" + std::to_string(i % 7) + "/f" + std::to_string(i) +
             ".bin\": " + entry;
  }
  large += "}}";
  const std::string texts[] = {
      // The publisher's form; "version" falls between the names.
      std::string(R"({"list": {"Data/bulk/a.bin": )") + entry + R"(, "zeta/last.bin": )" + entry +
          R"(}, "version": "10077_0_1"})",
      // Names out of order, with backslashes, escapes and UTF-8.
      std::string(R"({"list": {"Dir\\Sub\\f.bin": )") + entry + R"(, "Données/é.bin": )" + entry +
          R"(, "a\"quoted\".bin": )" + upper + R"(}, "version": "10077_0_1"})",
      // A version that is itself 32 lower-case digits, and no version.
      std::string(R"({"list": {"Data/bulk/d000/first.bin": )") + entry + R"(}, "version": ")" + kMd5A + R"("})",
      std::string(R"({"list": {"Data/bulk/a.bin": )") + entry + R"(, "Data/bulk/b.bin": )" + entry + "}}",
      // Without a list, the version as an object; with a null list.
      std::string(R"({"version": {"md5": "1.0.0", "size": "0"}, "launcher.exe": )") + entry +
          R"(, "skin/skin_package.zip": )" + upper + "}",
      std::string(R"({"list": null, "Data/bulk/a.bin": )") + entry + R"(, "version": "10077_0_1"})",
      // Files beside a list, which they are not part of.
      std::string(R"({"stray/file.bin": )") + entry + R"(, "list": {"Data/bulk/a.bin": )" + entry +
          R"(}, "version": "10077_0_1"})",
      // Larger than the reader's buffer.
      large,
  };
  TempFolder folder;
  for (const std::string& text : texts) {
    const TreeResult tree = ParseAsTree(text);
    ASSERT_TRUE(tree.ok) << text;
    const std::string path = folder.Write("map.txt", text);
    VersionTable fromText;
    VersionTable fromFile;
    MapVersionMember version;
    ASSERT_EQ(VersionMapReader::ReadText(text, &fromText, &version), VersionMapReader::Result::kRead) << text;
    ASSERT_EQ(VersionMapReader::ReadFile(path, text.size(), &fromFile, &version), VersionMapReader::Result::kRead)
        << text;
    for (const VersionTable* read : {&fromText, &fromFile}) {
      EXPECT_TRUE(*read == tree.map) << text;
      const VersionTable copy = *read;  // its records and names without spare room
      EXPECT_EQ(read->MemoryBytes(), copy.MemoryBytes()) << text;
    }
  }
}

}  // namespace

}  // namespace version_map_reader_test

/*
 * Checks the version-map writers. MakeVersionMap writes launcher_version_map.txt with the MD5 and
 * size of a fixed set of launcher files plus the whole cef tree. MakeDependenceVersionMap writes
 * dependence_version_map.txt for every file below the dependence folder. Each entry is keyed by
 * its path relative to the program folder, and both files hold a "list" object and a "version"
 * string. The expected maps are rebuilt here with OpenSSL's MD5 and compared as parsed JSON.
 */
#include "project/Launcher/services/system/version_map_maker.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <sstream>

#include "tests/services/program_folder_fixture.h"
#include "tests/support/openssl_md5.h"

namespace {

// Reads the whole file and parses it; a parse failure marks the test failed with the path and
// error and returns a null value.
Json::Value ReadJson(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string error;
  std::istringstream stream(text.str());
  EXPECT_TRUE(Json::parseFromStream(builder, stream, &root, &error)) << path << ": " << error;
  return root;
}

// One map entry: the MD5 from OpenSSL and the byte count as a 64-bit JSON integer.
Json::Value Entry(const std::string& bytes) {
  Json::Value entry(Json::objectValue);
  entry["md5"] = OpenSslMd5(bytes);
  entry["size"] = static_cast<Json::Int64>(bytes.size());
  return entry;
}

class VersionMapMakerTest : public ProgramFolderTest {};

TEST_F(VersionMapMakerTest, LauncherMapListsTheFixedFilesAndTheEngineTree) {
  const std::string exe(70000, 'x');
  WriteProgramFile("launcher.exe", exe);
  WriteProgramFile("LomaB.ttf", "bold");
  WriteProgramFile("cef/libcef.so", "engine");
  // An empty file still gets an entry, with the MD5 of no bytes and size 0.
  WriteProgramFile("cef/locales/en-US.pak", "");
  // Files outside the fixed set and the cef tree, including those under dependence, must not
  // appear in this map.
  WriteProgramFile("other.txt", "not listed");
  WriteProgramFile("dependence/not-in-this-map", "x");

  MakeVersionMap(u"1.2.3");

  Json::Value expected(Json::objectValue);
  expected["list"]["launcher.exe"] = Entry(exe);
  expected["list"]["LomaB.ttf"] = Entry("bold");
  expected["list"]["cef/libcef.so"] = Entry("engine");
  expected["list"]["cef/locales/en-US.pak"] = Entry("");
  expected["version"] = "1.2.3";
  EXPECT_EQ(ReadJson(ProgramFile("launcher_version_map.txt")), expected);

  // Tab-indented, members in key order ("list" before "version").
  std::ifstream in(ProgramFile("launcher_version_map.txt"));
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  // The first two lines pin the layout: tab indentation and members sorted by key, with "list"
  // before "version".
  EXPECT_EQ(first, "{");
  EXPECT_EQ(second, "\t\"list\" : ");
}

TEST_F(VersionMapMakerTest, EmptyVersionBecomesTheDefault) {
  WriteProgramFile("launcher.exe", "a");
  MakeVersionMap(u"");
  EXPECT_EQ(ReadJson(ProgramFile("launcher_version_map.txt"))["version"], "1.0.0");
}

TEST_F(VersionMapMakerTest, DependenceMapOfAnEmptyOrMissingFolderHasAnEmptyObjectList) {
  MakeDependenceVersionMap(u"7");
  Json::Value missing = ReadJson(ProgramFile("dependence_version_map.txt"));
  // A missing folder must yield an empty object rather than a null list, which isObject would
  // reject.
  EXPECT_TRUE(missing["list"].isObject());
  EXPECT_TRUE(missing["list"].empty());
  EXPECT_EQ(missing["version"], "7");

  // An empty subfolder contributes no entries but still leaves list an object.
  std::filesystem::create_directories(ProgramFile("dependence/empty"));
  MakeDependenceVersionMap(u"8");
  EXPECT_TRUE(ReadJson(ProgramFile("dependence_version_map.txt"))["list"].isObject());
}

TEST_F(VersionMapMakerTest, DependenceMapHashesEveryFileBelowTheFolder) {
  WriteProgramFile("dependence/a.dll", "first");
  // Files in nested folders are listed under their full relative path, and NUL bytes are hashed
  // like any others.
  WriteProgramFile("dependence/deep/er/b.bin", std::string(5000, '\0'));
  WriteProgramFile("launcher.exe", "not in this map");
  MakeDependenceVersionMap(u"2.0");

  Json::Value expected(Json::objectValue);
  expected["list"]["dependence/a.dll"] = Entry("first");
  expected["list"]["dependence/deep/er/b.bin"] = Entry(std::string(5000, '\0'));
  expected["version"] = "2.0";
  EXPECT_EQ(ReadJson(ProgramFile("dependence_version_map.txt")), expected);
}

}  // namespace

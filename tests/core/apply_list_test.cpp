/*
 * Tests for writing and reading the update's apply list, a JSON object with a "fileList" array and
 * a "version" string. Writing gives tab-indented JSON with "fileList" before "version", and must
 * match WriteJsonFile byte for byte at any list length. Writing leaves no ".tmp" file and reads
 * back equal. An empty list or empty version refuses to write. Reading keeps only well-typed
 * values.
 */
#include "project/Launcher/core/apply_list.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include "project/Launcher/services/system/json_helpers.h"

#include "tests/support/temp_folder.h"

namespace apply_list_test {

TEST(ApplyListTest, WrittenListHasTheCommonStyleAndReadsBack) {
  TempFolder folder;
  ApplyList list{"10078_0_1", {"KVOR.exe", "KVOR_Data/a.bin"}};
  ASSERT_TRUE(WriteApplyList(folder.File("apply_list.txt"), list));
  EXPECT_EQ(folder.Read("apply_list.txt"),
            "{\n"
            "\t\"fileList\" : \n"
            "\t[\n"
            "\t\t\"KVOR.exe\",\n"
            "\t\t\"KVOR_Data/a.bin\"\n"
            "\t],\n"
            "\t\"version\" : \"10078_0_1\"\n"
            "}");
  // Only the finished list may remain; a leftover "apply_list.txt.tmp" would fail here.
  EXPECT_FALSE(folder.Exists("apply_list.txt.tmp"));
  ApplyList read;
  ASSERT_TRUE(ReadApplyList(folder.File("apply_list.txt"), &read));
  EXPECT_EQ(read, list);
}

TEST(ApplyListTest, NothingToWriteLeavesTheOldFile) {
  TempFolder folder;
  folder.Write("apply_list.txt", "old");
  // An empty fileList and an empty version each make the write return false, leaving "old" in
  // place.
  EXPECT_FALSE(WriteApplyList(folder.File("apply_list.txt"), ApplyList{"10078_0_1", {}}));
  EXPECT_FALSE(WriteApplyList(folder.File("apply_list.txt"), ApplyList{"", {"a"}}));
  EXPECT_EQ(folder.Read("apply_list.txt"), "old");
}

TEST(ApplyListTest, ReadingTakesWhatIsWellTyped) {
  TempFolder folder;
  // In the first case, the string and the number are kept as "a" and "1", while the object, array
  // and null are dropped; a non-array fileList still sets version "v" before failing.
  struct Case {
    const char* json;
    bool result;
    ApplyList expected;
  } cases[] = {
      {R"({"version": "v", "fileList": ["a", 1, {"x": 1}, ["b"], null]})", true, {"v", {"a", "1"}}},
      {R"({"version": "v", "fileList": "a"})", false, {"v", {"keep"}}},
      {R"({"version": 3, "fileList": ["a"]})", false, {"", {"keep"}}},
      {R"(["version"])", false, {"", {"keep"}}},
      {"garbage", false, {"", {"keep"}}},
  };
  for (const Case& c : cases) {
    folder.Write("list.txt", c.json);
    // Seeding {"", {"keep"}} shows which fields a failed read changed.
    ApplyList list{"", {"keep"}};
    EXPECT_EQ(ReadApplyList(folder.File("list.txt"), &list), c.result) << c.json;
    EXPECT_EQ(list, c.expected) << c.json;
  }
  ApplyList list;
  EXPECT_FALSE(ReadApplyList(folder.File("missing.txt"), &list));
}

// Written without a JSON tree and in pieces, the list is byte for byte what the JSON
// writer made of it, at every length and with names the writer escapes;
// and it reads back as written.
TEST(ApplyListTest, ListsOfAnyLengthAreWrittenAsTheJsonWriterWroteThem) {
  TempFolder folder;
  const std::string odd[] = {"plain/name.bin", "quote\"d", "back\\slash", "tab\tname", "Données/é.bin",
                             "ctrl\x01", ""};
  // 9000 names fill several of the pieces the list is written in.
  for (size_t count : {1u, 2u, 10u, 24u, 25u, 26u, 40u, 3000u, 9000u}) {
    ApplyList list;
    // Odd counts use a plain version, even counts one with a quote the writer must escape.
    list.version = count % 2 ? "10078_0_1" : "v\"2";
    Json::Value root(Json::objectValue);
    root["version"] = list.version;
    Json::Value& files = root["fileList"] = Json::Value(Json::arrayValue);
    for (size_t i = 0; i < count; ++i) {
      // i = 3 takes odd[0], i = 10 odd[1], i = 17 odd[2], and so on every seventh name.
      const std::string name = i % 7 == 3 ? odd[i / 7 % 7] : "Data/f" + std::to_string(i) + ".bin";
      list.fileList.push_back(name);
      files.append(name);
    }
    ASSERT_TRUE(WriteJsonFile(folder.File("expected.txt"), root));
    ASSERT_TRUE(WriteApplyList(folder.File("apply_list.txt"), list));
    EXPECT_EQ(folder.Read("apply_list.txt"), folder.Read("expected.txt")) << count;
    ApplyList read;
    ASSERT_TRUE(ReadApplyList(folder.File("apply_list.txt"), &read)) << count;
    EXPECT_EQ(read, list) << count;
  }
}

}  // namespace apply_list_test

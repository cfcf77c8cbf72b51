/*
 * Checks the JSON helpers: how FindJsonKey searches a parsed document, ParseJson's error text and
 * its depth limit, the round trip of a string list through a file, and the tab-indented text that
 * WriteJsonFile writes.
 */
#include "project/Launcher/services/system/json_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/files/file_operations.h"
#include "tests/support/temp_folder.h"

namespace {

using ::testing::ElementsAre;

// Fails the test with the parser's error text when the text does not parse, and returns the value
// either way.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::string error;
  EXPECT_TRUE(ParseJson(text, value, error)) << text << ": " << error;
  return value;
}

TEST(JsonHelpersTest, FindJsonKey) {
  // The cases show the search rules. A key is found at the top level of an object, or in objects
  // that are elements of an array member, at any depth through such arrays. A null value counts as
  // not found. An object directly under a key, arrays of arrays, and a top-level array or string
  // are not searched. When several match, the first in the library's sorted key order wins, which
  // is why the array under "Z" beats the direct "a".
  struct Case {
    std::string document;
    std::string key;
    bool found;
    std::string value;  // as written by the library, when found
  } cases[] = {
      {R"({"a":1})", "a", true, "1"},
      {R"({"a":null})", "a", false, ""},
      {R"({"list":[{"x":1},{"a":"in array"}]})", "a", true, "\"in array\""},
      {R"({"obj":{"a":"hidden in object"}})", "a", false, ""},
      {R"({"list":[[{"a":"nested arrays are not objects"}]]})", "a", false, ""},
      {R"({"b":[{"a":"first by key order"}],"c":[{"a":"later"}]})", "a", true,
       "\"first by key order\""},
      {R"({"Z":[{"a":"array member sorts first"}],"a":"direct"})", "a", true,
       "\"array member sorts first\""},
      {R"({"list":[{"inner":[{"a":2}]}]})", "a", true, "2"},
      {R"([{"a":1}])", "a", false, ""},
      {R"("text")", "a", false, ""},
  };
  for (const Case& c : cases) {
    Json::Value out;
    EXPECT_EQ(FindJsonKey(Parse(c.document), c.key, out), c.found) << c.document;
    if (c.found) {
      Json::StreamWriterBuilder builder;
      // With empty indentation the output is compact, so it can be compared with each case's value
      // text.
      builder["indentation"] = "";
      EXPECT_EQ(Json::writeString(builder, out), c.value) << c.document;
    }
  }
}

TEST(JsonHelpersTest, ParseJson) {
  Json::Value value;
  std::string error;
  EXPECT_FALSE(ParseJson("", value, error));
  EXPECT_EQ(error, "empty text");  // a reason even for nothing at all
  EXPECT_FALSE(ParseJson("{\"a\":", value, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(ParseJson("{\"a\":[1,2]}", value, error));
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(value["a"][1].asInt(), 2);
  // Deep nesting is refused, not followed down the stack.
  std::string deep(100000, '[');
  EXPECT_FALSE(ParseJson(deep, value, error));
  EXPECT_FALSE(error.empty());
}

// Nesting 1001 levels deep, whether arrays, objects or a mix, is refused with an error text and no
// exception. The 500-level case below still parses.
TEST(JsonHelpersTest, NestingPastTheReadersLimitIsAnErrorNotAnException) {
  std::string objects;
  for (int i = 0; i < 1001; ++i) objects += "{\"a\":";
  const std::string cases[] = {
      std::string(1001, '['),
      std::string(1001, '[') + std::string(1001, ']'),
      objects,
      "{\"info\":" + std::string(1001, '[') + "}",
  };
  for (const std::string& text : cases) {
    // The value starts as 7, so the check below can tell whether a refused parse wrote anything to
    // it.
    Json::Value value(7);
    std::string error;
    bool parsed = true;
    EXPECT_NO_THROW(parsed = ParseJson(text, value, error)) << text.substr(0, 20);
    EXPECT_FALSE(parsed) << text.substr(0, 20);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(value, Json::Value(7));  // the output is untouched
  }
  // A depth the reader takes is still read.
  Json::Value value;
  std::string error;
  EXPECT_TRUE(ParseJson(std::string(500, '[') + std::string(500, ']'), value, error)) << error;
}

TEST(JsonHelpersTest, StringListFilesRoundTrip) {
  TempFolder tmp;
  const std::string path = tmp.Join("list.json");
  // The file holds a tab-indented array with the quotes escaped, and an empty string is kept as an
  // element.
  WriteJsonStringList(path, {"one", "two \"quoted\"", ""});
  std::string text;
  ASSERT_TRUE(platform::ReadFileToString(path, text));
  EXPECT_EQ(text, "[\n\t\"one\",\n\t\"two \\\"quoted\\\"\",\n\t\"\"\n]");

  std::vector<std::string> list = {"kept"};
  // Entries are appended to the list: "kept" stays first.
  EXPECT_TRUE(ReadJsonStringList(path, list));
  EXPECT_THAT(list, ElementsAre("kept", "one", "two \"quoted\"", ""));

  tmp.Write("empty.json", "[]");
  list.clear();
  EXPECT_TRUE(ReadJsonStringList(tmp.Join("empty.json"), list));
  EXPECT_TRUE(list.empty());
  tmp.Write("object.json", "{\"a\":1}");
  // A top-level object, broken text and a missing file each make the read return false.
  EXPECT_FALSE(ReadJsonStringList(tmp.Join("object.json"), list));
  tmp.Write("broken.json", "[1,");
  EXPECT_FALSE(ReadJsonStringList(tmp.Join("broken.json"), list));
  EXPECT_FALSE(ReadJsonStringList(tmp.Join("missing.json"), list));
}

TEST(JsonHelpersTest, WriteJsonFileUsesTabs) {
  TempFolder tmp;
  Json::Value value;
  value["b"] = 1;
  value["a"]["c"] = "d";
  ASSERT_TRUE(WriteJsonFile(tmp.Join("v.json"), value));
  std::string text;
  ASSERT_TRUE(platform::ReadFileToString(tmp.Join("v.json"), text));
  // Keys come out sorted ("a" before "b") whatever order they were set in, and a nested object
  // starts on its own line after " : ".
  EXPECT_EQ(text, "{\n\t\"a\" : \n\t{\n\t\t\"c\" : \"d\"\n\t},\n\t\"b\" : 1\n}");
  // Returns false when the parent folder does not exist.
  EXPECT_FALSE(WriteJsonFile(tmp.Join("missing/v.json"), value));
}

}  // namespace

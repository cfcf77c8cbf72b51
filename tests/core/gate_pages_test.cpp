/*
 * Checks how the gate's posters and news are read from JSON into GatePages. It covers which
 * entries are kept, the link keys given to entries with an address, the map from key to address,
 * and the caps on counts and text length.
 */
#include "project/Launcher/core/gate_pages.h"

#include <gtest/gtest.h>

#include "project/Launcher/services/system/json_helpers.h"

namespace gate_pages_test {

namespace {

// A failed parse is reported as a test failure before the pages are read.
GatePages FromText(const std::string& text) {
  Json::Value root;
  std::string error;
  EXPECT_TRUE(ParseJson(text, root, error)) << text;
  return ReadGatePages(root);
}

}  // namespace

TEST(GatePagesTest, PostersAndNewsGetLinkKeysForTheirAddresses) {
  const GatePages pages = FromText(R"({
    "Posters": [{"Image": "poster_a.png", "Url": "https://example.org/a"},
                {"Image": "poster_b.png"}],
    "News": [{"Category": "Events",
              "Items": [{"Text": "One", "Date": "12/01", "Tooltip": "First", "Url": "http://example.org/1"},
                        {"Text": "Two", "Date": "12/02"}]},
             {"Category": "Notices"}]})");
  // Keys follow position: poster 0 gets Poster_0, and item 0 of category 0 gets News_0_0. Entries
  // without an address get an empty key and no link, and a category without items keeps an empty
  // list.
  EXPECT_EQ(pages.posters, (std::vector<PosterEntry>{{"poster_a.png", "Poster_0"}, {"poster_b.png", ""}}));
  ASSERT_EQ(pages.news.size(), 2u);
  EXPECT_EQ(pages.news[0], (NewsCategory{"Events",
                                         {NewsEntry{"One", "12/01", "First", "News_0_0"},
                                          NewsEntry{"Two", "12/02", "", ""}}}));
  EXPECT_EQ(pages.news[1], (NewsCategory{"Notices", {}}));
  EXPECT_EQ(pages.links, (std::map<std::string, std::string>{{"Poster_0", "https://example.org/a"},
                                                             {"News_0_0", "http://example.org/1"}}));
}

TEST(GatePagesTest, WhatCannotBeShownOrOpenedIsLeftOut) {
  struct Case {
    const char* json;
    size_t posters;
    size_t categories;
    size_t links;
  };
  const std::string longText(kMaxGatePageText + 1, 'x');
  // Lists of the wrong type are ignored. Images must be plain picture names, so a path, a space,
  // an empty or non-text name, a missing image or a non-object entry drops the poster. Addresses
  // other than http and https keep the poster but give no link. Categories need a text name and
  // items need a text Text, while a non-text Url only loses the link.
  const Case cases[] = {
      {R"({})", 0, 0, 0},
      {R"({"Posters": {"Image": "a.png"}, "News": "none"})", 0, 0, 0},
      // Images are names of the skin's pictures only.
      {R"({"Posters": [{"Image": "../secret.png"}, {"Image": "/etc/a.png"}, {"Image": "a b.png"},
                       {"Image": ""}, {"Image": 7}, {"Url": "https://x.org/"}, "a.png"]})",
       0, 0, 0},
      // Only http and https addresses are opened.
      {R"({"Posters": [{"Image": "a.png", "Url": "file:///etc/passwd"},
                       {"Image": "b.png", "Url": "javascript:void"}]})",
       2, 0, 0},
      {R"({"News": [{"Items": [{"Text": "no name"}]}, {"Category": 3},
                    {"Category": "Kept", "Items": [{"Date": "no text"}, {"Text": 5}, {"Text": "ok", "Url": 9}]}]})",
       0, 1, 0},
  };
  for (const Case& c : cases) {
    const GatePages pages = FromText(c.json);
    EXPECT_EQ(pages.posters.size(), c.posters) << c.json;
    EXPECT_EQ(pages.news.size(), c.categories) << c.json;
    EXPECT_EQ(pages.links.size(), c.links) << c.json;
  }
  const GatePages kept = FromText(R"({"News": [{"Category": "Kept", "Items": [{"Date": "no text"}, {"Text": 5},
                                                                              {"Text": "ok", "Url": 9}]}]})");
  ASSERT_EQ(kept.news.size(), 1u);
  EXPECT_EQ(kept.news[0].entries, (std::vector<NewsEntry>{{"ok", "", "", ""}}));

  // Text or a tooltip one character over kMaxGatePageText drops the whole item, while its category
  // is still kept with no entries.
  const GatePages tooLong = FromText(R"({"News": [{"Category": "C", "Items": [{"Text": ")" + longText +
                                     R"("}, {"Text": "short", "Tooltip": ")" + longText + R"("}]}]})");
  ASSERT_EQ(tooLong.news.size(), 1u);
  EXPECT_TRUE(tooLong.news[0].entries.empty());
}

TEST(GatePagesTest, CountsAreBounded) {
  Json::Value others(Json::objectValue);
  for (size_t i = 0; i < kMaxGatePosters + 3; ++i) {
    Json::Value poster(Json::objectValue);
    poster["Image"] = "p" + std::to_string(i) + ".png";
    poster["Url"] = "https://example.org/" + std::to_string(i);
    others["Posters"].append(poster);
  }
  for (size_t c = 0; c < kMaxGateNewsCategories + 2; ++c) {
    Json::Value category(Json::objectValue);
    category["Category"] = "c" + std::to_string(c);
    for (size_t i = 0; i < kMaxGateNewsItems + 2; ++i) {
      Json::Value item(Json::objectValue);
      item["Text"] = "line " + std::to_string(i);
      category["Items"].append(item);
    }
    others["News"].append(category);
  }
  // Every list is built past its cap, and the caps hold for posters, for categories and for the
  // items in each. Because every poster has an address, the links count equals the poster cap.
  const GatePages pages = ReadGatePages(others);
  EXPECT_EQ(pages.posters.size(), kMaxGatePosters);
  EXPECT_EQ(pages.links.size(), kMaxGatePosters);
  ASSERT_EQ(pages.news.size(), kMaxGateNewsCategories);
  for (const NewsCategory& category : pages.news) EXPECT_EQ(category.entries.size(), kMaxGateNewsItems);
  // The first entries are the ones kept.
  EXPECT_EQ(pages.posters.back().image, "p" + std::to_string(kMaxGatePosters - 1) + ".png");
}

}  // namespace gate_pages_test

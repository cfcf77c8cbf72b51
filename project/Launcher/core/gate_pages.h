// The poster carousel's and the news tabs' entries as the gate's launcher
// answer carries them, inside "Others":
//   "Posters": [{"Image": "<skin image name>", "Url": "https://..."}]
//   "News": [{"Category": "<tab name>",
//             "Items": [{"Text": "", "Date": "", "Tooltip": "", "Url": ""}]}]
// Each entry's address is kept under a link key of its own ("Poster_<i>",
// "News_<category>_<item>"), which the store's link opener looks up.
#pragma once

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

#include "project/Launcher/core/launcher_store.h"

struct GatePages {
  std::vector<PosterEntry> posters;
  std::vector<NewsCategory> news;
  std::map<std::string, std::string> links;  // link key -> http(s) address

  bool operator==(const GatePages&) const = default;
};

// Bounds on what a gate can make the launcher hold and show.
inline constexpr size_t kMaxGatePosters = 16;
inline constexpr size_t kMaxGateNewsCategories = 8;
inline constexpr size_t kMaxGateNewsItems = 16;
inline constexpr size_t kMaxGatePageText = 512;

// Reads the lists from the launcher answer's "Others" object. A poster needs
// an image that is a plain file name of the skin (no folder, no ".."); texts
// longer than kMaxGatePageText and entries past the bounds are left out; an
// address that is not http or https gives the entry no link (it opens
// nothing). Missing lists are empty.
GatePages ReadGatePages(const Json::Value& others);

// Hands the lists to the UI thread, which puts them into the store (posters,
// news categories, page links) and, when they changed, has the main window
// rebuild its carousel, news and web view (kMsgRefreshPages). Any thread.
void ApplyGatePages(LauncherStore& store, GatePages pages);

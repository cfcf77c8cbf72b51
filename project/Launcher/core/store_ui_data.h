#pragma once
// What only the UI thread reads and writes: the main window's pages as the
// channel configuration and the gate's launcher answer give them, and the
// questions the UI still owes the user.

#include <map>
#include <string>
#include <vector>

// A button of the main window's link bar.
struct CommunityLink {
  std::string normalImage;
  std::string hotImage;
  std::string tooltip;
  std::string linkKey;

  bool operator==(const CommunityLink&) const = default;
};

// An entry of the main window's poster carousel.
struct PosterEntry {
  std::string image;
  std::string linkKey;

  bool operator==(const PosterEntry&) const = default;
};

// A tab of the main window's news, with its entries.
struct NewsEntry {
  std::string text;
  std::string date;
  std::string tooltip;
  std::string linkKey;

  bool operator==(const NewsEntry&) const = default;
};
struct NewsCategory {
  std::string name;
  std::vector<NewsEntry> entries;

  bool operator==(const NewsCategory&) const = default;
};

struct StoreUiData {
  // No settings file was found at start-up.
  bool firstRun = false;
  // The first close still asks whether to hide to the tray.
  bool closeQuestionPending = false;
  // The settings switched the language; the main window reloads its texts.
  bool languageChanged = false;

  // The channel configuration's titles, links and link-bar buttons.
  std::map<std::string, std::u16string> titleTexts;
  std::map<std::string, std::string> linkMap;
  std::vector<CommunityLink> communityLinks;
  // The carousel and the news tabs, as the gate's launcher answer gives
  // them (gate_pages.h), with the addresses of their links.
  std::vector<PosterEntry> posters;
  std::vector<NewsCategory> newsCategories;
  std::map<std::string, std::string> pageLinks;
};

#include "project/Launcher/core/gate_pages.h"

#include <utility>

#include "base/thread/thread_registry.h"
#include "platform/process/process.h"
#include "project/Launcher/core/launcher_messages.h"
#include "project/Launcher/services/system/json_helpers.h"

namespace {

// The member as text when it is a string within the bound; nothing
// otherwise (a missing member reads as empty).
bool BoundedText(const Json::Value& entry, const char* name, std::string* out) {
  const Json::Value& value = entry[name];
  if (value.isNull()) {
    out->clear();
    return true;
  }
  if (!value.isString() || value.asString().size() > kMaxGatePageText) return false;
  *out = value.asString();
  return true;
}

// A name of an image in the skin: no folder part, no way out of it.
bool IsPlainImageName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                         c == '-' || c == '.';
    if (!allowed) return false;
  }
  return name.find("..") == std::string::npos;
}

// The link key for the entry's address, registered in |links|; empty when
// the entry has no address the opener would take.
std::string LinkFor(const Json::Value& entry, const std::string& key, std::map<std::string, std::string>* links) {
  std::string url;
  if (!BoundedText(entry, "Url", &url) || url.empty() || !platform::IsOpenableUrl(url)) return std::string();
  (*links)[key] = url;
  return key;
}

void ReadPosters(const Json::Value& list, GatePages* pages) {
  if (!list.isArray()) return;
  for (const Json::Value& entry : list) {
    if (pages->posters.size() >= kMaxGatePosters) break;
    std::string image;
    if (!entry.isObject() || !BoundedText(entry, "Image", &image) || !IsPlainImageName(image)) continue;
    const std::string key = "Poster_" + std::to_string(pages->posters.size());
    pages->posters.push_back(PosterEntry{image, LinkFor(entry, key, &pages->links)});
  }
}

void ReadNews(const Json::Value& list, GatePages* pages) {
  if (!list.isArray()) return;
  for (const Json::Value& category : list) {
    if (pages->news.size() >= kMaxGateNewsCategories) break;
    NewsCategory tab;
    if (!category.isObject() || !BoundedText(category, "Category", &tab.name) || tab.name.empty()) continue;
    const std::string prefix = "News_" + std::to_string(pages->news.size()) + "_";
    const Json::Value& items = category["Items"];
    if (items.isArray()) {
      for (const Json::Value& item : items) {
        if (tab.entries.size() >= kMaxGateNewsItems) break;
        NewsEntry line;
        if (!item.isObject() || !BoundedText(item, "Text", &line.text) || line.text.empty() ||
            !BoundedText(item, "Date", &line.date) || !BoundedText(item, "Tooltip", &line.tooltip)) {
          continue;
        }
        line.linkKey = LinkFor(item, prefix + std::to_string(tab.entries.size()), &pages->links);
        tab.entries.push_back(std::move(line));
      }
    }
    pages->news.push_back(std::move(tab));
  }
}

}  // namespace

GatePages ReadGatePages(const Json::Value& others) {
  GatePages pages;
  if (!others.isObject()) return pages;
  Json::Value list;
  if (FindJsonKey(others, "Posters", list)) ReadPosters(list, &pages);
  if (FindJsonKey(others, "News", list)) ReadNews(list, &pages);
  return pages;
}

void ApplyGatePages(LauncherStore& store, GatePages pages) {
  // The lists belong to the UI thread, which builds the carousel and the
  // news from them.
  kbase::ThreadRegistry::PostTask(kThreadUI, [&store, pages = std::move(pages)]() mutable {
    if (store.ui.posters == pages.posters && store.ui.newsCategories == pages.news &&
        store.ui.pageLinks == pages.links) {
      return;
    }
    store.ui.posters = std::move(pages.posters);
    store.ui.newsCategories = std::move(pages.news);
    store.ui.pageLinks = std::move(pages.links);
    store.relay().PostToMainWindow(kMsgRefreshPages, 0, 0);
  });
}

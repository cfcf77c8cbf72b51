/*
 * Serves generated publisher content over a test server, choosing which game, launcher and
 * pre-download versions are offered. Every setter that changes what is offered calls
 * RefreshMirror, which drops the previously served tree paths and serves the chosen versions'
 * folders again. It also serves the patch folders starting from each version's predecessor, the
 * gate and pre-download answers, and the site pages. RefreshMirror ends in RefreshFaults, which
 * 404s the patch extension not offered and layers the caller's faults on top. Start must succeed
 * before anything is mirrored. The server's request log can be read back as JSON lines.
 */
#include "tools/publisher/local_publisher.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <json/json.h>

namespace publisher {

namespace fs = std::filesystem;

namespace {

// Fixed token carried in the query of the tracking address that TrackUrl builds.
constexpr char kTrackToken[] = "0123456789abcdef01234567";

// Empty indentation puts the whole value on one line; this is also how nested objects ("Others",
// "info") are turned into strings embedded in an outer answer.
std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The version before |version| in |versions|, empty for the first.
std::string VersionBefore(const std::vector<std::string>& versions, const std::string& version) {
  // With the game versions "10077_0_1", "10077_0_2", "10077_0_3", asking for "10077_0_2" gives
  // "10077_0_1"; a version not in the list also gives empty.
  auto it = std::find(versions.begin(), versions.end(), version);
  if (it == versions.end() || it == versions.begin()) return {};
  return *(it - 1);
}

// Addresses with a scheme are used as given; the others are taken as paths on the publisher.
bool HasScheme(const std::string& url) { return url.find("://") != std::string::npos; }

// A page of the publisher's site: its heading and paragraphs on the game's
// colours.
std::string SitePage(const std::string& title, const std::vector<std::string>& paragraphs) {
  // The title and paragraphs are inserted as HTML as they stand.
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
      " - Valdrenth</title>\n<style>body{margin:0;font-family:sans-serif;background:#1b2330;color:#e8e2d0}"
      "header{background:#7a1f1f;padding:10px 16px;font-size:20px;font-weight:bold}"
      "main{padding:8px 16px}article{border-bottom:1px solid #3a4558;padding:6px 0}"
      "h2{margin:4px 0;font-size:16px;color:#f0c060}p{margin:4px 0;font-size:13px}"
      "time{color:#9aa4b4;font-size:12px}</style></head>\n<body><header>" + title + "</header><main>\n";
  for (const std::string& paragraph : paragraphs) page += paragraph + "\n";
  return page + "</main></body></html>\n";
}

std::string NewsArticle(const std::string& date, const std::string& heading, const std::string& text) {
  return "<article><time>" + date + "</time><h2>" + heading + "</h2><p>" + text + "</p></article>";
}

// The activity page the main window shows: the latest news.
std::string NewsPage() {
  // Served at "/activity/news.html", the activity address the gate answer gives unless the options
  // name another.
  return SitePage("Valdrenth News",
                  {NewsArticle("12/09", "Winter festival begins",
                               "Snow falls on the Northern Frontier: lanterns, sledge races and a frost "
                               "drake to hunt until the new year."),
                   NewsArticle("12/08", "Launcher 1.0.1",
                               "The launcher updates itself: a new look under the title and faster "
                               "patches."),
                   NewsArticle("12/05", "Maintenance on Thursday",
                               "The servers rest from 02:00 to 06:00 while the frontier is mended.")});
}

// The page each link button opens: its link key, the title and what it says.
struct LinkPage {
  const char* key;
  const char* title;
  const char* text;
};
// The keys are link keys of the channel configuration; PointSkinLinksHere points each at its page,
// and ServeLinkPages serves each page at LinkPagePath of its key.
constexpr LinkPage kLinkPages[] = {
    {"home", "Home", "The official site of Valdrenth: Chronicles of the Northern Frontier."},
    {"community", "Forum", "Talk with other wardens of the frontier: guides, guilds and trades."},
    {"video", "Videos", "Trailers and the developers' diaries."},
    {"FAQ", "FAQ", "Answers to the questions players ask most."},
    {"Privacy", "Privacy Policy", "What the game and its launcher record, and why."},
    {"Service", "Terms of Service", "The agreement between the player and the publisher."}};

// The key is lower-cased for the file name: "Privacy" gives "links/privacy.html", "FAQ" gives
// "links/faq.html".
std::string LinkPagePath(const std::string& key) {
  std::string name = key;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return "links/" + name + ".html";
}

}  // namespace

// The addresses are relative, so PageUrl puts them on the publisher and ServeGatePages serves a
// small page at "/news/poster1" and so on.
std::vector<GatePoster> DefaultPosters() {
  // The pictures the publisher's skin packages add.
  return {{kPosterImages[0], "news/poster1"}, {kPosterImages[1], "news/poster2"}, {kPosterImages[2], "news/poster3"}};
}

// The date is built from one digit, so i = 3 gives "12/03" and the address "news/event3"; this
// only forms valid dates while the loop stays at nine or fewer.
std::vector<GateNewsCategory> DefaultNews() {
  GateNewsCategory events{"Events", {}};
  for (int i = 1; i <= 5; ++i) {
    const std::string n = std::to_string(i);
    events.items.push_back({"Winter festival, day " + n, "12/0" + n, "The festival's day " + n, "news/event" + n});
  }
  GateNewsCategory notices{"Notices",
                           {{"Server maintenance", "12/08", "Maintenance from 02:00 to 06:00", "news/notice1"},
                            {"Patch notes 1.0.3", "12/09", "What the patch changes", "news/notice2"}}};
  return {events, notices};
}

LocalPublisher::LocalPublisher(GeneratedContent content) : content_(std::move(content)) {}

LocalPublisher::~LocalPublisher() { Stop(); }

// If the server does not start, nothing is mirrored. Mirroring comes after listening so that the
// addresses written into the answers come from the running server's BaseUrl.
bool LocalPublisher::Start(uint16_t port, const std::string& certFile, const std::string& keyFile) {
  if (!server_.Start(port, certFile, keyFile)) return false;
  RefreshMirror();
  return true;
}

void LocalPublisher::Stop() { server_.Stop(); }

// The trailing "/" lets relative paths be appended directly.
std::string LocalPublisher::BaseUrl() const { return server_.BaseUrl() + "/"; }

std::string LocalPublisher::PageUrl(const std::string& url) const {
  return HasScheme(url) ? url : BaseUrl() + url;
}

std::string LocalPublisher::LinkPageUrl(const std::string& key) const { return BaseUrl() + LinkPagePath(key); }

// PointSkinLinks rewrites the skin package and maps in content_ and refuses shared content. The
// mirror is then rebuilt so the trees are served again from disk.
bool LocalPublisher::PointSkinLinksHere(std::string* error) {
  std::map<std::string, std::string> links;
  for (const LinkPage& page : kLinkPages) links[page.key] = LinkPageUrl(page.key);
  if (!PointSkinLinks(&content_, links, error)) return false;
  RefreshMirror();
  return true;
}

std::string LocalPublisher::TrackUrl() const {
  return BaseUrl() + "track/json_track?token=" + kTrackToken;
}

// Each of these setters rebuilds the whole mirror, so the patch folders always follow the chosen
// version.
void LocalPublisher::ServeGameVersion(const std::string& version) {
  gameVersion_ = version;
  RefreshMirror();
}

void LocalPublisher::ServeLauncherVersion(const std::string& version) {
  launcherVersion_ = version;
  RefreshMirror();
}

void LocalPublisher::ServePreDownloadVersion(const std::string& version) {
  preDownloadVersion_ = version;
  RefreshMirror();
}

// Both extensions are already served, so only the faults that hide one of them need to change.
void LocalPublisher::SetPatchExtension(const std::string& extension) {
  patchExtension_ = extension;
  RefreshFaults();
}

void LocalPublisher::SetGateOptions(const GateOptions& options) {
  gateOptions_ = options;
  RefreshMirror();
}

// Kept in userFaults_ as well, because RefreshFaults clears the server's faults and must apply
// these again.
void LocalPublisher::SetFault(const std::string& path, const testsrv::Fault& fault) {
  userFaults_[path] = fault;
  server_.SetFault(path, fault);
}

void LocalPublisher::ClearFaults() {
  userFaults_.clear();
  RefreshFaults();
}

// With no DlcAddr in the options, the mirror address is used, and the same list appears both at
// the top level and inside "Others". "Others" is an object serialized into a string, left out
// entirely when othersAbsent is set. Poster and news addresses pass through PageUrl.
std::string LocalPublisher::GateAnswer() const {
  Json::Value dlc(Json::arrayValue);
  if (gateOptions_.dlcAddr.empty()) {
    dlc.append(MirrorUrl());
  } else {
    for (const std::string& url : gateOptions_.dlcAddr) dlc.append(url);
  }
  Json::Value others(Json::objectValue);
  others["DlcAddr"] = dlc;
  others["ActivityAddr"] =
      gateOptions_.activityAddr.empty() ? BaseUrl() + "activity/news.html" : gateOptions_.activityAddr;
  others["PatchOption"] = gateOptions_.patchOption;
  others["PreDlcCheck"] = gateOptions_.preDownloadCheck;
  others["UseWebExtraParam"] = false;
  others["DeleteLogTXT"] = false;
  Json::Value preDlc(Json::arrayValue);
  preDlc.append(PreDownloadUrl());
  others["PreDlcAddr"] = preDlc;
  Json::Value trans(Json::objectValue);
  trans["channel"] = "KOREA";
  others["TransToGame"] = trans;
  Json::Value posters(Json::arrayValue);
  for (const GatePoster& poster : gateOptions_.posters) {
    Json::Value entry(Json::objectValue);
    entry["Image"] = poster.image;
    entry["Url"] = PageUrl(poster.url);
    posters.append(entry);
  }
  others["Posters"] = posters;
  Json::Value news(Json::arrayValue);
  for (const GateNewsCategory& category : gateOptions_.news) {
    Json::Value tab(Json::objectValue);
    tab["Category"] = category.name;
    Json::Value items(Json::arrayValue);
    for (const GateNewsItem& item : category.items) {
      Json::Value line(Json::objectValue);
      line["Text"] = item.text;
      line["Date"] = item.date;
      line["Tooltip"] = item.tooltip;
      line["Url"] = PageUrl(item.url);
      items.append(line);
    }
    tab["Items"] = items;
    news.append(tab);
  }
  others["News"] = news;

  Json::Value answer(Json::objectValue);
  answer["DlcAddr"] = dlc;
  if (!gateOptions_.othersAbsent) answer["Others"] = CompactJson(others);
  if (gateOptions_.inlineCdn) {
    // The current game version's map text is embedded as it stands; if the file cannot be read
    // this is an empty string.
    answer["CDN"] = ReadText(content_.GameFolder(gameVersion_) + "version_map.txt");
  }
  return CompactJson(answer);
}

// Tab-indented with a trailing newline; "DlcURLs" is present only when asked for.
std::string LocalPublisher::SettingJson(bool withDlcUrls) const {
  Json::Value setting(Json::objectValue);
  Json::Value gates(Json::arrayValue);
  gates.append(BaseUrl());
  setting["GateURLs"] = gates;
  setting["TrackURL"] = TrackUrl();
  if (withDlcUrls) {
    Json::Value dlc(Json::arrayValue);
    dlc.append(MirrorUrl());
    setting["DlcURLs"] = dlc;
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  return Json::writeString(builder, setting) + "\n";
}

// A missing folder serves nothing, and an iteration error ends the walk quietly. Each file is
// served at the prefix plus its "/"-separated relative path, so "Data/level0.assets" under a game
// folder with "/dlc/" becomes "/dlc/Data/level0.assets". The path is recorded so that the next
// refresh can remove it and RefreshFaults can scan it.
void LocalPublisher::ServeTree(const std::string& urlPrefix, const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string relative = fs::relative(it->path(), folder, ec).generic_string();
    const std::string path = urlPrefix + relative;
    server_.AddFile(path, testsrv::MakeDiskContent(it->path().string()));
    servedPaths_.push_back(path);
  }
}

// The patch folder served is the one starting from the version before the offered one. Offering
// game "10077_0_2" serves "/dlc/patchs/10077_0_1/"; offering launcher "1.0.1" serves
// "/dlc/patchs/1_0_0/". The first version of either gets no patches.
void LocalPublisher::RefreshMirror() {
  // Only tree files are tracked; the fixed paths below are simply added again.
  for (const std::string& path : servedPaths_) server_.RemoveFile(path);
  servedPaths_.clear();

  ServeTree("/dlc/", content_.GameFolder(gameVersion_));
  const std::string gameBefore = VersionBefore(content_.gameVersions, gameVersion_);
  if (!gameBefore.empty()) {
    ServeTree("/dlc/patchs/" + gameBefore + "/", content_.GamePatchFolder(gameBefore));
  }
  ServeTree("/dlc/", content_.LauncherFolder(launcherVersion_));
  const std::string launcherBefore = VersionBefore(content_.launcherVersions, launcherVersion_);
  if (!launcherBefore.empty()) {
    ServeTree("/dlc/patchs/" + LauncherPatchFolderName(launcherBefore) + "/",
              content_.LauncherPatchFolder(launcherBefore));
  }
  ServeTree("/predl/", content_.GameFolder(preDownloadVersion_));
  const std::string preBefore = VersionBefore(content_.gameVersions, preDownloadVersion_);
  if (!preBefore.empty()) {
    ServeTree("/predl/patchs/" + preBefore + "/", content_.GamePatchFolder(preBefore));
  }

  // Rebuilt on every refresh, because the answer depends on the versions and options just set.
  server_.AddFile("/get/urls", testsrv::MakeStringContent(GateAnswer()));
  Json::Value info(Json::objectValue);
  Json::Value servers(Json::arrayValue);
  servers.append(PreDownloadUrl());
  info["KOREA_pc_addr"] = servers;
  Json::Value preDownload(Json::objectValue);
  // The server list is nested as a JSON string inside "info", not as an object.
  preDownload["info"] = CompactJson(info);
  server_.AddFile("/pre_download", testsrv::MakeStringContent(CompactJson(preDownload)));
  server_.AddFile("/ip", testsrv::MakeStringContent("127.0.0.1\n"));
  server_.AddFile("/track/json_track", testsrv::MakeStringContent("{}"));
  server_.AddFile("/v1/adjust", testsrv::MakeStringContent("{}"));
  server_.AddFile("/activity/news.html", testsrv::MakeStringContent(NewsPage()));
  ServeGatePages();
  ServeLinkPages();
  RefreshFaults();
}

void LocalPublisher::ServeGatePages() {
  // Each relative address gets a stub page headed with the poster's image name or the item's text;
  // absolute addresses are left to their own hosts.
  auto serve = [this](const std::string& url, const std::string& title) {
    if (HasScheme(url)) return;
    server_.AddFile("/" + url, testsrv::MakeStringContent("<html><body><h1>" + title + "</h1></body></html>"));
  };
  for (const GatePoster& poster : gateOptions_.posters) serve(poster.url, poster.image);
  for (const GateNewsCategory& category : gateOptions_.news) {
    for (const GateNewsItem& item : category.items) serve(item.url, item.text);
  }
}

void LocalPublisher::ServeLinkPages() {
  for (const LinkPage& page : kLinkPages) {
    std::string path = "/";
    path += LinkPagePath(page.key);
    std::string paragraph = "<p>";
    paragraph.append(page.text).append("</p>");
    server_.AddFile(path, testsrv::MakeStringContent(SitePage(page.title, {paragraph})));
  }
}

// Only served paths that contain "/patchs/" and end in the hidden extension get a 404.
void LocalPublisher::RefreshFaults() {
  server_.ClearFaults();
  // Patches are written under both extensions; the one not offered is 404.
  const std::string hidden = patchExtension_ == ".patch" ? ".ovdiff" : ".patch";
  for (const std::string& path : servedPaths_) {
    if (path.size() > hidden.size() &&
        path.compare(path.size() - hidden.size(), hidden.size(), hidden) == 0 &&
        path.find("/patchs/") != std::string::npos) {
      testsrv::Fault missing;
      missing.status = 404;
      missing.body = "not found";
      server_.SetFault(path, missing);
    }
  }
  // Applied last, so a caller's fault on a patch path replaces the 404 set above.
  for (const auto& [path, fault] : userFaults_) server_.SetFault(path, fault);
}

// One compact JSON object per line; "body" appears only for requests that had one.
std::string RequestJsonLine(const testsrv::RequestRecord& record) {
  Json::Value line(Json::objectValue);
  line["seq"] = static_cast<Json::UInt64>(record.seq);
  line["method"] = record.method;
  line["path"] = record.path;
  line["query"] = record.query;
  line["range"] = record.range;
  line["status"] = record.status;
  line["bytes"] = static_cast<Json::Int64>(record.bytesSent);
  if (!record.body.empty()) line["body"] = record.body;
  return CompactJson(line) + "\n";
}

// Records whose seq is below |first| are skipped, so passing one past the last seq read returns
// only newer requests.
std::string LocalPublisher::RequestLogJsonLines(uint64_t first) const {
  std::string text;
  for (const testsrv::RequestRecord& record : server_.Requests()) {
    if (record.seq >= first) text += RequestJsonLine(record);
  }
  return text;
}

}  // namespace publisher

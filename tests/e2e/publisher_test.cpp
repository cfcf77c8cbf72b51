// The publisher's content and services, checked against the launcher's own
// readers (version maps, the patch applier) and a plain HTTP client.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <json/json.h>

#include "platform/image/image_decoder.h"
#include "project/Launcher/core/version_map.h"
#include "project/Launcher/services/patch/patch_applier.h"
#include "tests/e2e/http_get.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_folder.h"
#include "tools/publisher/content_generator.h"
#include "tools/publisher/local_publisher.h"
#include "tools/publisher/published_skin.h"
#include "project/Launcher/services/system/carried_fonts.h"

namespace {

using publisher::FileSet;
using publisher::GeneratedContent;

// Parses |text| with jsoncpp. On a parse error it records a non-fatal failure carrying the
// reader's errors and the text, then still returns the value. The test therefore keeps running,
// and its later checks on missing members fail with their own messages.
Json::Value ParseOrFail(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors << "\n" << text;
  return value;
}

// Builds the map a version's files should produce. Each name maps to its digest and size, and
// kVersionKey carries |version| with size 0. The tests compare maps read from disk or served
// against this one, so the version entry must be present to match.
VersionMap MapOf(const FileSet& files, const std::string& version) {
  VersionMap map;
  for (const auto& [name, record] : files) map[name] = {record.md5, record.size};
  map[kVersionKey] = {version, 0};
  return map;
}

// Each test generates the publisher's whole content afresh into the temporary folder's "content"
// path. A generation failure stops the test in SetUp with the generator's error text.
class GeneratedContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(publisher::GenerateContent(tmp_.File("content"), &content_, &error)) << error;
  }
  TempFolder tmp_;
  GeneratedContent content_;
};

// For every game and launcher version, the map file on disk must load into exactly MapOf of that
// version's files. That covers the same names, digests and sizes, plus the version entry.
TEST_F(GeneratedContentTest, EveryMapDescribesItsTreeInTheFormItIsWrittenIn) {
  struct Case {
    std::string folder, mapFile, version;
    const FileSet* files;
  };
  std::vector<Case> cases;
  for (const std::string& v : content_.gameVersions)
    cases.push_back({content_.GameFolder(v), "version_map.txt", v, &content_.gameFiles[v]});
  for (const std::string& v : content_.launcherVersions)
    cases.push_back({content_.LauncherFolder(v), "launcher_version_map.txt", v,
                     &content_.launcherFiles[v]});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    VersionMap map;
    std::string error;
    ASSERT_TRUE(LoadVersionMapFile(c.folder + c.mapFile, &map, &error)) << error;
    // Loading must accept both map forms: the "list" form of the released game versions and the
    // flat one checked below.
    EXPECT_EQ(map, MapOf(*c.files, c.version));
    std::string version;
    // The version is read a second time through the launcher's lighter reader and must agree with
    // the full load.
    ReadVersionFromFile(c.folder + c.mapFile, &version, "none");
    EXPECT_EQ(version, c.version);
    // The digests are those of the bytes on disk.
    for (const auto& [name, record] : *c.files) {
      const std::string bytes = ReadFile(c.folder + name);
      EXPECT_EQ(publisher::Md5Hex(bytes), record.md5) << name;
      EXPECT_EQ(static_cast<int64_t>(bytes.size()), record.size) << name;
    }
  }
  // Both forms are present: "list" for the released game versions, the flat
  // form for the pre-download and the launcher.
  EXPECT_TRUE(ParseOrFail(ReadFile(content_.GameFolder("10077_0_1") + "version_map.txt"))
                  .isMember("list"));
  // 10077_0_3 is the pre-download version, so its map uses the flat form.
  EXPECT_FALSE(ParseOrFail(ReadFile(content_.GameFolder("10077_0_3") + "version_map.txt"))
                   .isMember("list"));
}

// Pins the differences between versions that the update tests rely on: changed, removed,
// unchanged, empty and duplicate files.
TEST_F(GeneratedContentTest, VersionsDifferAsTheUpdateCasesNeed) {
  const FileSet& v1 = content_.gameFiles["10077_0_1"];
  const FileSet& v2 = content_.gameFiles["10077_0_2"];
  const FileSet& v3 = content_.gameFiles["10077_0_3"];
  VersionMap local = MapOf(v1, "10077_0_1");
  VersionMap changed;
  std::vector<std::string> removed;
  // Diffs 10077_0_1 against 10077_0_2. The six expected names come out in byte order, so
  // "Data/StreamingAssets" sorts before "Data/dlc_2" because 'S' is below 'd'.
  DiffVersionMaps(&local, MapOf(v2, "10077_0_2"), &changed, &removed);
  std::vector<std::string> changedNames;
  for (const auto& entry : changed) changedNames.push_back(entry.first);
  EXPECT_EQ(changedNames,
            (std::vector<std::string>{"Data/StreamingAssets/config.json", "Data/dlc_2.assets",
                                      "Data/level0.assets", "Data/twin_a.bytes",
                                      "Data/twin_b.bytes", "KVOR.exe"}));
  EXPECT_EQ(removed, std::vector<std::string>{"Data/intro.txt"});
  // An unchanged file, a zero-length file and two files with the same content give the update its
  // edge cases. The twins are the ones the pre-download test expects to fetch in a single
  // transfer.
  EXPECT_EQ(v2.at("Data/shared.assets"), v1.at("Data/shared.assets"));
  EXPECT_EQ(v2.at("Data/empty.cfg").size, 0);
  EXPECT_EQ(v2.at("Data/twin_a.bytes"), v2.at("Data/twin_b.bytes"));
  EXPECT_NE(v3.at("KVOR.exe"), v2.at("KVOR.exe"));
  EXPECT_NE(content_.launcherFiles["1.0.1"].at("launcher.exe"),
            content_.launcherFiles["1.0.0"].at("launcher.exe"));
}

// Each patch list names its patches under their digests. Applying a patch to the old file must
// yield exactly the new file's digest.
TEST_F(GeneratedContentTest, PatchesTurnEachOldFileIntoTheNewOneWithTheListedDigests) {
  struct Case {
    std::string listKey, patchFolder, oldFolder, newFolder;
    const FileSet* newFiles;
    size_t expectedPatches;
  };
  const std::vector<Case> cases = {
      {"game:10077_0_1", content_.GamePatchFolder("10077_0_1"), content_.GameFolder("10077_0_1"),
       content_.GameFolder("10077_0_2"), &content_.gameFiles["10077_0_2"], 2},
      {"game:10077_0_2", content_.GamePatchFolder("10077_0_2"), content_.GameFolder("10077_0_2"),
       content_.GameFolder("10077_0_3"), &content_.gameFiles["10077_0_3"], 2},
      {"launcher:1.0.0", content_.LauncherPatchFolder("1.0.0"), content_.LauncherFolder("1.0.0"),
       content_.LauncherFolder("1.0.1"), &content_.launcherFiles["1.0.1"], 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listKey);
    VersionMap list;
    std::string error;
    ASSERT_TRUE(LoadVersionMapFile(c.patchFolder + "patch_list.txt", &list, &error)) << error;
    // Drops the version entry so the size counts patches only. For example, game:10077_0_1 must
    // then hold 2 entries.
    list.erase(kVersionKey);
    ASSERT_EQ(list.size(), c.expectedPatches);
    for (const auto& [name, entry] : list) {
      // Both extensions are checked against the one listed digest, so the .patch and .ovdiff files
      // of a name hold the same bytes.
      for (const char* extension : {".patch", ".ovdiff"}) {
        const std::string patch = c.patchFolder + name + extension;
        EXPECT_EQ(publisher::Md5Hex(ReadFile(patch)), entry.md5);
        // The same output path is reused for every patch, and each application overwrites it.
        const std::string out = tmp_.File("patched");
        uint32_t detail = 0;
        // A result of 0 means the patch applied. The name is printed so a failure shows which file
        // broke.
        ASSERT_EQ(PatchFileStreamed(c.oldFolder + name, out, patch, detail), 0) << name;
        EXPECT_EQ(publisher::Md5Hex(ReadFile(out)), c.newFiles->at(name).md5) << name;
      }
    }
  }
}

// Adds a running local publisher over the generated content. SetUp fails if its server does not
// start.
class LocalPublisherTest : public GeneratedContentTest {
 protected:
  void SetUp() override {
    GeneratedContentTest::SetUp();
    publisher_ = std::make_unique<publisher::LocalPublisher>(content_);
    ASSERT_TRUE(publisher_->Start());
  }
  std::unique_ptr<publisher::LocalPublisher> publisher_;
};

// The gate's answer holds the mirror both at top level and inside "Others". "Others" is a JSON
// document stored as a string, so it is parsed a second time.
TEST_F(LocalPublisherTest, GateAnswersWithTheMirrorAndItsOptionsInsideOthers) {
  const HttpAnswer answer =
      HttpRequest(publisher_->BaseUrl() + "get/urls?key=WIN10KOREA_&udid=abc");
  ASSERT_EQ(answer.status, 200);
  Json::Value gate = ParseOrFail(answer.body);
  EXPECT_EQ(gate["DlcAddr"][0].asString(), publisher_->MirrorUrl());
  EXPECT_FALSE(gate.isMember("CDN"));
  ASSERT_TRUE(gate["Others"].isString());
  Json::Value others = ParseOrFail(gate["Others"].asString());
  EXPECT_EQ(others["DlcAddr"][0].asString(), publisher_->MirrorUrl());
  EXPECT_EQ(others["PatchOption"].asInt(), 2);

  // Changes the gate's shape: the version map goes inline under "CDN", "Others" is dropped, and
  // the patch option becomes 0.
  publisher::GateOptions options;
  options.inlineCdn = true;
  options.othersAbsent = true;
  options.patchOption = 0;
  publisher_->SetGateOptions(options);
  gate = ParseOrFail(HttpRequest(publisher_->BaseUrl() + "get/urls?key=x").body);
  EXPECT_FALSE(gate.isMember("Others"));
  VersionMap cdn;
  std::string error;
  // The inline CDN text must parse as the map of the version the mirror serves by default,
  // 10077_0_2.
  ASSERT_TRUE(ParseVersionMap(gate["CDN"].asString(), &cdn, &error)) << error;
  EXPECT_EQ(cdn, MapOf(content_.gameFiles["10077_0_2"], "10077_0_2"));

  // The pre-download answer also nests JSON as a string under "info". Its KOREA_pc_addr names the
  // pre-download server.
  const Json::Value pre = ParseOrFail(
      HttpRequest(publisher_->BaseUrl() + "pre_download?channel=KOREA&udid=abc").body);
  EXPECT_EQ(ParseOrFail(pre["info"].asString())["KOREA_pc_addr"][0].asString(),
            publisher_->PreDownloadUrl());
}

// The range "0-0" is the one-byte probe and answers 206. "100-" returns the rest of the file. For
// a 5000-byte file the header would read "bytes 100-4999/5000".
TEST_F(LocalPublisherTest, MirrorServesTheChosenVersionWithRangesAndTheProbe) {
  const std::string kvor = ReadFile(content_.GameFolder("10077_0_2") + "KVOR.exe");
  HttpAnswer probe = HttpRequest(publisher_->MirrorUrl() + "KVOR.exe", "0-0");
  EXPECT_EQ(probe.status, 206);
  EXPECT_EQ(probe.body, kvor.substr(0, 1));
  const HttpAnswer part = HttpRequest(publisher_->MirrorUrl() + "KVOR.exe", "100-");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, kvor.substr(100));
  EXPECT_NE(part.headers.find("Content-Range: bytes 100-" + std::to_string(kvor.size() - 1) +
                              "/" + std::to_string(kvor.size())),
            std::string::npos);
  // intro.txt exists only in 10077_0_1, so the served 10077_0_2 lacks it.
  EXPECT_EQ(HttpRequest(publisher_->MirrorUrl() + "Data/intro.txt").status, 404);
  EXPECT_EQ(HttpRequest(publisher_->MirrorUrl() + "launcher_version_map.txt").body,
            ReadFile(content_.LauncherFolder("1.0.1") + "launcher_version_map.txt"));

  // Patches from the version before, under the offered extension only.
  const std::string patchs = publisher_->MirrorUrl() + "patchs/10077_0_1/";
  EXPECT_EQ(HttpRequest(patchs + "patch_list.txt").status, 200);
  EXPECT_EQ(HttpRequest(patchs + "KVOR.exe.patch", "0-0").status, 206);
  EXPECT_EQ(HttpRequest(patchs + "KVOR.exe.ovdiff", "0-0").status, 404);
  publisher_->SetPatchExtension(".ovdiff");
  EXPECT_EQ(HttpRequest(patchs + "KVOR.exe.patch", "0-0").status, 404);
  EXPECT_EQ(HttpRequest(patchs + "KVOR.exe.ovdiff", "0-0").status, 206);

  // Serving 10077_0_1 brings intro.txt back and removes the 10077_0_1 patches. The pre-download
  // server keeps offering patches from 10077_0_2 regardless.
  publisher_->ServeGameVersion("10077_0_1");
  EXPECT_EQ(HttpRequest(publisher_->MirrorUrl() + "Data/intro.txt").status, 200);
  EXPECT_EQ(HttpRequest(patchs + "patch_list.txt").status, 404);
  EXPECT_EQ(HttpRequest(publisher_->PreDownloadUrl() + "patchs/10077_0_2/patch_list.txt").status,
            200);
}

// Faults are keyed by the request path; the mirror's files live under /dlc/. A fault holds until
// ClearFaults removes it.
TEST_F(LocalPublisherTest, FaultsOnDemandAndTheServicesThatOnlyListen) {
  const std::string kvor = ReadFile(content_.GameFolder("10077_0_2") + "KVOR.exe");
  testsrv::Fault corrupt;
  // Corrupting offset 10 alters exactly one byte of the body while its length stays the same.
  corrupt.corruptAt = 10;
  publisher_->SetFault("/dlc/KVOR.exe", corrupt);
  HttpAnswer answer = HttpRequest(publisher_->MirrorUrl() + "KVOR.exe");
  ASSERT_EQ(answer.body.size(), kvor.size());
  size_t differing = 0;
  for (size_t i = 0; i < kvor.size(); ++i) differing += answer.body[i] != kvor[i];
  EXPECT_EQ(differing, 1u);
  EXPECT_NE(answer.body[10], kvor[10]);

  testsrv::Fault failing;
  failing.status = 500;
  failing.body = "gate down";
  publisher_->SetFault("/get/urls", failing);
  answer = HttpRequest(publisher_->BaseUrl() + "get/urls?key=a");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body, "gate down");
  publisher_->ClearFaults();
  EXPECT_EQ(HttpRequest(publisher_->BaseUrl() + "get/urls?key=a").status, 200);
  EXPECT_EQ(HttpRequest(publisher_->MirrorUrl() + "KVOR.exe").body, kvor);

  // The echo service answers with the caller's address and a newline. Track and attribution accept
  // the request and answer 200.
  EXPECT_EQ(HttpRequest(publisher_->EchoUrl()).body, "127.0.0.1\n");
  EXPECT_EQ(HttpRequest(publisher_->TrackUrl(), {}, "{\"event\":1}").status, 200);
  EXPECT_EQ(HttpRequest(publisher_->AttributionUrl() + "?a=b").status, 200);

  // The log, one JSON object a line, in the order of the requests.
  std::istringstream lines(publisher_->RequestLogJsonLines());
  std::vector<Json::Value> log;
  for (std::string line; std::getline(lines, line);) log.push_back(ParseOrFail(line));
  // Seven requests were made: corrupt KVOR, failing gate (index 1), working gate, clean KVOR,
  // echo, track POST (index 5) and attribution (index 6).
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[1]["path"].asString(), "/get/urls");
  EXPECT_EQ(log[1]["query"].asString(), "key=a");
  EXPECT_EQ(log[1]["status"].asInt(), 500);
  EXPECT_EQ(log[5]["method"].asString(), "POST");
  EXPECT_EQ(log[5]["body"].asString(), "{\"event\":1}");
  EXPECT_EQ(log[6]["query"].asString(), "a=b");
}

// The members of the served skin package of launcher |version|.
publisher::ZipMembers ServedSkin(const publisher::LocalPublisher& server, const std::string& version,
                                 const TempFolder& tmp) {
  // Copies the package from the content folder into a per-version temporary file, then reads its
  // members in stored order as name and bytes pairs.
  const std::string path = tmp.File("served_" + version + ".zip");
  std::ofstream(path, std::ios::binary) << ReadFile(server.content().LauncherFolder(version) + "resources.zip");
  publisher::ZipMembers members;
  EXPECT_TRUE(publisher::ReadZipMembers(path, &members)) << version;
  return members;
}

// The carousel's posters the gate names are pictures every served skin
// package carries in the main window's folder, none of them a piece of the
// launcher's own skin: each decodes at the carousel's size and is a picture
// (many colours, no single colour covering most of it), not a dark strip.
TEST_F(LocalPublisherTest, TheGatesPostersArePicturesOfThePublishersSkinInTheCarouselsSize) {
  // The members of the skin package the launcher is built with. No poster may be one of them.
  publisher::ZipMembers built;
  ASSERT_TRUE(publisher::ReadZipMembers(LAUNCHER_SKIN_ZIP, &built));
  const std::vector<publisher::GatePoster> posters = publisher_->gateOptions().posters;
  ASSERT_EQ(posters.size(), 3u);
  for (const char* version : {"1.0.0", "1.0.1"}) {
    const publisher::ZipMembers served = ServedSkin(*publisher_, version, tmp_);
    for (const publisher::GatePoster& poster : posters) {
      SCOPED_TRACE(std::string(version) + " " + poster.image);
      const std::string member = std::string(publisher::kPosterSkinFolder) + poster.image;
      const auto named = [&member](const auto& m) { return m.first == member; };
      EXPECT_TRUE(std::none_of(built.begin(), built.end(), named)) << "a piece of the launcher's skin";
      const auto found = std::find_if(served.begin(), served.end(), named);
      ASSERT_NE(found, served.end());
      const auto image = platform::DecodeImage(found->second, platform::ImageDecodeLimits{});
      ASSERT_TRUE(image && !image->frames.empty());
      EXPECT_EQ(image->width, publisher::kPosterWidth);
      EXPECT_EQ(image->height, publisher::kPosterHeight);
      // Counts how many pixels share each colour. A picture needs at least 500 distinct colours,
      // and no single colour may cover half the pixels. For example, a flat 400×200 strip has 1
      // colour covering all 80000 pixels and fails both checks.
      std::map<uint32_t, size_t> colours;
      for (uint32_t pixel : image->frames.front()) ++colours[pixel];
      size_t most = 0;
      for (const auto& [colour, count] : colours) most = std::max(most, count);
      EXPECT_GE(colours.size(), 500u);
      EXPECT_LT(most, image->frames.front().size() / 2);
    }
  }
}

// A page a browser shows: 200, with a Content-Type header that starts "text/html". The substring
// match also accepts a charset suffix.
bool IsHtml(const HttpAnswer& answer) {
  return answer.status == 200 && answer.headers.find("Content-Type: text/html") != std::string::npos;
}

// A launcher version's skin package is the one the launcher is built with;
// the new version's shows its number under the title and, once the
// publisher listens, its link buttons name the publisher's pages, each a
// page a browser shows. The font is a TrueType font, and the activity page
// is HTML.
TEST_F(LocalPublisherTest, TheNewLauncherCarriesTheBuiltSkinWithItsChangesAndAPageForEveryLink) {
  std::string error;
  // Rewrites the new version's link buttons to this publisher's pages. It must run before the
  // packages are read, or the link checks below compare against other addresses.
  ASSERT_TRUE(publisher_->PointSkinLinksHere(&error)) << error;
  publisher::ZipMembers built;
  ASSERT_TRUE(publisher::ReadZipMembers(LAUNCHER_SKIN_ZIP, &built));
  // The built package, then the publisher's posters.
  const publisher::ZipMembers old = ServedSkin(*publisher_, "1.0.0", tmp_);
  // The old package is the built package member for member, followed by the posters in
  // kPosterImages order.
  ASSERT_EQ(old.size(), built.size() + std::size(publisher::kPosterImages));
  EXPECT_TRUE(std::equal(built.begin(), built.end(), old.begin()));
  for (size_t i = 0; i < std::size(publisher::kPosterImages); ++i)
    EXPECT_EQ(old[built.size() + i].first, std::string(publisher::kPosterSkinFolder) + publisher::kPosterImages[i]);

  const publisher::ZipMembers next = ServedSkin(*publisher_, "1.0.1", tmp_);
  // The new package keeps the same members in the same order, and its poster tail is
  // byte-identical to the old one.
  ASSERT_EQ(next.size(), old.size());
  EXPECT_TRUE(std::equal(old.begin() + static_cast<std::ptrdiff_t>(built.size()), old.end(),
                         next.begin() + static_cast<std::ptrdiff_t>(built.size())));
  const auto isConfig = [](const std::string& name) {
    return std::find(std::begin(publisher::kChannelConfigMembers), std::end(publisher::kChannelConfigMembers),
                     name) != std::end(publisher::kChannelConfigMembers);
  };
  for (size_t i = 0; i < built.size(); ++i) {
    SCOPED_TRACE(next[i].first);
    EXPECT_EQ(next[i].first, built[i].first);
    // Members outside the channel configs must be byte-identical to the built ones. Only the
    // config files carry the changes.
    if (!isConfig(next[i].first)) {
      EXPECT_EQ(next[i].second, built[i].second);
      continue;
    }
    const Json::Value config = ParseOrFail(next[i].second);
    const Json::Value before = ParseOrFail(built[i].second);
    // Every language's subtitle gains the suffix. For example, a built "Beta" becomes "Beta"
    // followed by kNewSkinSubtitleSuffix.
    for (const std::string& language : before["Titles"].getMemberNames())
      EXPECT_EQ(config["Titles"][language]["title_sub"].asString(),
                before["Titles"][language]["title_sub"].asString() + publisher::kNewSkinSubtitleSuffix);
    std::vector<std::string> addresses;
    for (const Json::Value& forum : config["Forum"]["en"]) {
      EXPECT_EQ(forum["url"].asString(), publisher_->LinkPageUrl(forum["name"].asString()));
      addresses.push_back(forum["url"].asString());
    }
    // Three forum links, then Privacy, Service and FAQ, give six addresses. Each must come back as
    // HTML.
    EXPECT_EQ(addresses.size(), 3u);
    for (const char* key : {"Privacy", "Service"}) {
      EXPECT_EQ(config[key]["en"].asString(), publisher_->LinkPageUrl(key));
      addresses.push_back(config[key]["en"].asString());
    }
    EXPECT_EQ(config["FAQ"]["en"]["url"].asString(), publisher_->LinkPageUrl("FAQ"));
    addresses.push_back(config["FAQ"]["en"]["url"].asString());
    for (const std::string& address : addresses) EXPECT_TRUE(IsHtml(HttpRequest(address))) << address;
  }

  // The served map names the package and the font as served.
  VersionMap map;
  // The served launcher map must list the digests of the bytes the mirror actually serves for the
  // package and the font.
  ASSERT_TRUE(ParseVersionMap(HttpRequest(publisher_->MirrorUrl() + "launcher_version_map.txt").body, &map, &error))
      << error;
  for (const char* name : {"resources.zip", "LomaN.ttf"}) {
    const std::string bytes = HttpRequest(publisher_->MirrorUrl() + name).body;
    EXPECT_EQ(map.at(name).md5, publisher::Md5Hex(bytes)) << name;
  }
  const uint8_t* font = nullptr;
  size_t fontSize = 0;
  // The served font must equal, byte for byte, the font the launcher carries and finds under this
  // id.
  ASSERT_TRUE(FindCarriedFont(138, &font, &fontSize));
  EXPECT_EQ(HttpRequest(publisher_->MirrorUrl() + "LomaN.ttf").body,
            std::string(reinterpret_cast<const char*>(font), fontSize));

  // The activity address is read from the gate's nested "Others". With a language query, it must
  // return an HTML page containing an article.
  const Json::Value others = ParseOrFail(ParseOrFail(publisher_->GateAnswer())["Others"].asString());
  const HttpAnswer activity = HttpRequest(others["ActivityAddr"].asString() + "?lang=en");
  EXPECT_TRUE(IsHtml(activity)) << activity.headers;
  EXPECT_NE(activity.body.find("<article>"), std::string::npos);
}

// The settings point a launcher at this publisher's gate, mirror and tracker. The argument decides
// whether the mirror list is included.
TEST_F(LocalPublisherTest, SettingJsonPointsALauncherAtThisPublisher) {
  const Json::Value setting = ParseOrFail(publisher_->SettingJson(true));
  EXPECT_EQ(setting["GateURLs"][0].asString(), publisher_->BaseUrl());
  EXPECT_EQ(setting["DlcURLs"][0].asString(), publisher_->MirrorUrl());
  EXPECT_EQ(setting["TrackURL"].asString(), publisher_->TrackUrl());
  EXPECT_FALSE(ParseOrFail(publisher_->SettingJson(false)).isMember("DlcURLs"));
}

}  // namespace

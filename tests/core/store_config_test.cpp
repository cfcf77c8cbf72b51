// The channel configuration and the public address of the launcher store.

#include <gtest/gtest.h>

#include "project/Launcher/core/launcher_store.h"
#include "tests/services/fake_event_services.h"
#include "tests/core/store_fixture.h"

namespace {

// Each section mixes good entries with malformed ones. There are OverwriteStrings items with a
// numeric key, with no value, or that are not objects. A Korean title is a number, and the Korean
// Service entry is an object. FAQ has only English. The Forum list has an entry without HotImage,
// a non-object, and a second "discord" entry with another url.
constexpr char kChannelConfig[] = R"({
  "OverwriteStrings": [
    {"key": "STRING_A", "value": "\uac00"},
    {"key": 5, "value": "skipped"},
    {"key": "STRING_B"},
    "not a pair"
  ],
  "Titles": {
    "en": {"title_main": "Main", "title_sub": "Sub"},
    "ko": {"title_main": "\uba54\uc778", "title_sub": 7}
  },
  "Privacy": {"en": "https://p/en", "ko": "https://p/ko"},
  "Service": {"en": "https://s/en", "ko": {"url": "x"}},
  "FAQ": {
    "NormalImage": "faq.png", "HotImage": "faq_hot.png",
    "en": {"url": "https://faq/en", "Tooltips": "FAQ"}
  },
  "Forum": {
    "en": [
      {"name": "discord", "url": "https://d", "NormalImage": "d.png", "HotImage": "d_hot.png",
       "Tooltips": "Discord"},
      {"name": "x", "url": "https://x", "NormalImage": "x.png"},
      {"name": "youtube", "url": "https://y", "NormalImage": "y.png", "HotImage": "y_hot.png"},
      "not an object",
      {"name": "discord", "url": "https://d2", "NormalImage": "d.png", "HotImage": "d_hot.png"}
    ]
  }
})";

// Serves resource files from an in-memory map and records every language override the store adds,
// so each test controls exactly which config files exist.
class ChannelConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StoreHooks hooks;
    // A name missing from resources_ makes the hook return false. The store treats that as an
    // absent file, as the test with an empty map shows.
    hooks.readResourceFile = [this](const std::string& name, std::string* bytes) {
      auto it = resources_.find(name);
      if (it == resources_.end()) return false;
      *bytes = it->second;
      return true;
    };
    // Overrides are kept in arrival order, so a test can compare the whole list and see which
    // OverwriteStrings items were skipped.
    hooks.addLanguageOverride = [this](const std::string& key, const std::u16string& text) {
      overrides_.emplace_back(key, text);
    };
    scope_.store.SetHooks(hooks);
  }

  ScopedStoreFolder scope_;
  std::map<std::string, std::string> resources_;
  std::vector<std::pair<std::string, std::u16string>> overrides_;
};

}  // namespace

// Only STRING_A survives as an override. The numeric key, the item without a value and the plain
// string are all dropped.
TEST_F(ChannelConfigTest, LanguageEntriesFallBackToEnglish) {
  resources_["common_config.json"] = kChannelConfig;
  LauncherStore& store = scope_.store;
  // "pt_BR" has no entry in any language section, so each section's "en" entry is used.
  store.userFiles.settings.languageCode = "pt_BR";
  ASSERT_TRUE(store.LoadCommonConfig());
  EXPECT_EQ(store.ui.titleTexts, (std::map<std::string, std::u16string>{{"title_main", u"Main"},
                                                                        {"title_sub", u"Sub"}}));
  EXPECT_EQ(overrides_, (std::vector<std::pair<std::string, std::u16string>>{{"STRING_A", u"\uac00"}}));

  // The Korean entry exists: its bad members are left out, not taken from English.
  store.userFiles.settings.languageCode = "ko";
  // A second load replaces the earlier titles rather than merging, so title_sub (a number in
  // Korean) is gone instead of keeping "Sub".
  ASSERT_TRUE(store.LoadCommonConfig());
  EXPECT_EQ(store.ui.titleTexts,
            (std::map<std::string, std::u16string>{{"title_main", u"\uba54\uc778"}}));
  EXPECT_EQ(store.ui.linkMap.at("Privacy"), "https://p/ko");
  // The Korean Service entry is an object, so the link is left out entirely. It does not fall back
  // to the English url.
  EXPECT_EQ(store.ui.linkMap.count("Service"), 0u);
}

// The channel-specific file is read in preference to common_config.json, which here is an empty
// object and would load nothing.
TEST_F(ChannelConfigTest, CommunityLinksInOrderWithTheFaqLast) {
  resources_["common_config_CHANNEL_KR.json"] = kChannelConfig;
  resources_["common_config.json"] = "{}";
  LauncherStore& store = scope_.store;
  ASSERT_TRUE(store.LoadCommonConfig());
  // The "x" forum entry lacks HotImage and is dropped, and the plain string is skipped. The
  // duplicate "discord" stays as its own link with an empty tooltip. The FAQ link is appended
  // after all forum links.
  EXPECT_EQ(store.ui.communityLinks,
            (std::vector<CommunityLink>{{"d.png", "d_hot.png", "Discord", "Forum_discord"},
                                        {"y.png", "y_hot.png", "", "Forum_youtube"},
                                        {"d.png", "d_hot.png", "", "Forum_discord"},
                                        {"faq.png", "faq_hot.png", "FAQ", "FAQ"}}));
  EXPECT_EQ(store.ui.linkMap, (std::map<std::string, std::string>{{"FAQ", "https://faq/en"},
                                                                  {"Forum_discord", "https://d2"},
                                                                  {"Forum_youtube", "https://y"},
                                                                  {"Privacy", "https://p/en"},
                                                                  {"Service", "https://s/en"}}));
}

// A failed load returns false and leaves the previously loaded titles and links in place.
TEST_F(ChannelConfigTest, AMissingOrBrokenFileKeepsWhatWasLoaded) {
  LauncherStore& store = scope_.store;
  EXPECT_FALSE(store.LoadCommonConfig());
  resources_["common_config.json"] = kChannelConfig;
  ASSERT_TRUE(store.LoadCommonConfig());
  // A broken channel file is not passed over for the good common_config.json: the load fails
  // outright.
  resources_["common_config_CHANNEL_KR.json"] = "{ broken";
  EXPECT_FALSE(store.LoadCommonConfig());
  EXPECT_EQ(store.ui.communityLinks.size(), 4u);
  EXPECT_EQ(store.ui.titleTexts.at("title_main"), u"Main");

  // Sections of the wrong shape are skipped without harm.
  resources_["common_config_CHANNEL_KR.json"] =
      R"({"Titles": ["x"], "Forum": {"en": {"name": "a"}}, "FAQ": "faq", "OverwriteStrings": {}})";
  // Sections of the wrong shape still count as a successful load, and they clear what the earlier
  // load had set.
  ASSERT_TRUE(store.LoadCommonConfig());
  EXPECT_TRUE(store.ui.titleTexts.empty());
  EXPECT_TRUE(store.ui.communityLinks.empty());
  EXPECT_TRUE(store.ui.linkMap.empty());
}

// Surrounding whitespace, including "\r\n", is trimmed. HTML, IPv6, an out-of-range octet, an
// empty body and a non-zero result all fall back to the local host address. Each reply sends two
// events: posted JSON with action_id 13 and the chosen ip, then an immediate attribution event.
TEST(PublicAddressTest, OnlyADottedAddressIsTakenFromTheEcho) {
  struct Case {
    int32_t result;
    std::string body;
    std::string address;  // empty: the local address
  } cases[] = {
      {0, "203.0.113.7\r\n", "203.0.113.7"},
      {0, " 198.51.100.1 ", "198.51.100.1"},
      {0, "<html>error</html>", ""},
      {0, "2001:db8::1", ""},
      {0, "999.1.1.1", ""},
      {0, "", ""},
      {-3, "203.0.113.7", ""},
  };
  for (const Case& c : cases) {
    // A fresh store and transport for each case, so transport.sent holds only the two events from
    // this reply.
    ScopedStoreFolder scope;
    FakeEventEnvironment env;
    FakeEventTransport transport;
    ScopedEventServices services(&scope.store, &env, &transport);
    scope.store.PublicAddressReply(c.result, c.body);
    std::string expected = c.address.empty() ? GetLocalHostAddress() : c.address;
    EXPECT_EQ(scope.store.channel.publicAddress, expected) << c.body;
    ASSERT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(transport.sent[0].route, FakeEventTransport::Sent::kPostedJson);
    EXPECT_NE(transport.sent[0].body.find("\"action_id\":\"13\""), std::string::npos);
    EXPECT_NE(transport.sent[0].body.find("\"ip\":\"" + expected + "\""), std::string::npos);
    EXPECT_EQ(transport.sent[1].route, FakeEventTransport::Sent::kSentNow);
    EXPECT_EQ(transport.sent[1].url, transport.AttributionUrl());
    EXPECT_NE(transport.sent[1].body.find("event_name=click_launch_start_open&"),
              std::string::npos);
  }
}

// In the overload taking a data pointer and size, the body is trimmed like the string form. A body
// padded with 100 spaces is refused even though trimming would leave a valid address. Null data
// with a non-zero size also gives the local address.
TEST(PublicAddressTest, MemoryRequestFormTakesTheBodyBytes) {
  ScopedStoreFolder scope;
  const std::string body = "192.0.2.5\n";
  scope.store.PublicAddressReply(7, 0, "https://echo.test/", body.data(),
                                 static_cast<int64_t>(body.size()), "");
  EXPECT_EQ(scope.store.channel.publicAddress, "192.0.2.5");
  const std::string page = "192.0.2.5" + std::string(100, ' ');
  scope.store.PublicAddressReply(7, 0, "https://echo.test/", page.data(),
                                 static_cast<int64_t>(page.size()), "");
  EXPECT_EQ(scope.store.channel.publicAddress, GetLocalHostAddress());
  scope.store.PublicAddressReply(7, 0, "https://echo.test/", nullptr, 5, "");
  EXPECT_EQ(scope.store.channel.publicAddress, GetLocalHostAddress());
}

TEST(PublicAddressTest, DottedAddresses) {
  // Only four decimal parts from 0 to 255 are accepted. Leading zeros, extra or missing parts,
  // trailing spaces and letters are refused.
  for (const char* good : {"0.0.0.0", "255.255.255.255", "10.1.2.3"}) {
    EXPECT_TRUE(IsDottedIpv4(good)) << good;
  }
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "01.2.3.4", "1.2.3.4 ", "a.b.c.d",
                          "::1"}) {
    EXPECT_FALSE(IsDottedIpv4(bad)) << bad;
  }
  // The string is 9 bytes with an embedded NUL, so the check covers the whole std::string length,
  // not just the C-string prefix.
  EXPECT_FALSE(IsDottedIpv4(std::string("1.2.3.4\0x", 9)));
}

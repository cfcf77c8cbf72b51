// The patch-list step of the update flow against a fake download service:
// what it asks of which servers, and what it keeps of the answer.

#include "project/Launcher/core/flow/request_patch_state.h"

#include <gtest/gtest.h>

#include <memory>

#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/launcher_store.h"
#include "tests/core/fake_download_service.h"

namespace {

constexpr char kMd5[] = "0123456789abcdef0123456789abcdef";

// The states report to the process's store; each test leaves it with no
// state and with the download manager as its service.
class RequestPatchStateTest : public testing::Test {
 protected:
  void SetUp() override {
    store_.stateMachine().ChangeState(nullptr);
    store_.worker.localGameVersion = "10077_0_1";
    store_.SetDownloadServiceForTesting(&downloads_);
    downloads_.dlcUrls = {"http://one/", "http://two/"};
  }
  void TearDown() override {
    store_.stateMachine().ChangeState(nullptr);
    store_.SetDownloadServiceForTesting(nullptr);
    store_.ResetVersionMap(VersionMapSlot::kGamePatch);
    store_.worker.localGameVersion.clear();
  }

  LauncherStore& store_ = LauncherStore::GetInstance();
  FakeDownloadService downloads_;
};

TEST_F(RequestPatchStateTest, AsksTheDownloadServersAndKeepsTheListedFiles) {
  const std::string path = MakePatchUrl(store_, kGameFlow, "patch_list.txt");
  struct Case {
    const char* name;
    std::string answer;  // empty: no server has the list
    size_t listed;
    int32_t result;
  };
  const Case cases[] = {
      {"a list",
       R"({"version": "10077_0_1", "list": {"KVOR.exe": {"md5": ")" + std::string(kMd5) +
           R"(", "size": 10}}})",
       1, kStateSucceeded},
      {"no list", "", 0, kStateFailed},
      {"not a list", "<html>", 0, kStateSucceeded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    downloads_.asked.clear();
    downloads_.answers.clear();
    if (!c.answer.empty()) downloads_.answers[path] = c.answer;
    store_.worker.versionMaps[VersionMapSlot::kGamePatch]["stale"] = {kMd5, 1};

    store_.stateMachine().ChangeState(std::make_unique<RequestPatchState>(kGameFlow));
    EXPECT_EQ(downloads_.asked,
              (std::vector<FakeDownloadService::Asked>{{downloads_.dlcUrls, path}}));
    const VersionMap& patches = store_.worker.versionMaps[VersionMapSlot::kGamePatch];
    EXPECT_EQ(patches.size(), c.listed);  // the version key and the stale entry are gone
    if (c.listed > 0) {
      EXPECT_EQ(patches.at("KVOR.exe"), (VersionEntry{kMd5, 10}));
    }
    ASSERT_NE(store_.stateMachine().current(), nullptr);
    EXPECT_EQ(store_.stateMachine().current()->result, c.result);
    store_.stateMachine().ChangeState(nullptr);
  }
}

}  // namespace

// The download step hands the download service the update's files a window
// at a time as earlier ones finish: every file once, in the map's order,
// the job's bytes known from the start, and nothing more after a failure.

#include "project/Launcher/core/flow/download_files_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "project/Launcher/core/launcher_store.h"
#include "tests/core/fake_download_service.h"

namespace {

class DownloadFilesStateTest : public testing::Test {
 protected:
  void SetUp() override {
    store_.stateMachine().ChangeState(nullptr);
    store_.SetDownloadServiceForTesting(&downloads_);
    downloads_.dlcUrls = {"http://one/"};
    store_.worker.patchOption = 0;
    store_.worker.remoteGameVersion.clear();  // no pre-download to take files from
    store_.ResetAllVersionMaps();
    VersionMap& update = store_.worker.versionMaps[VersionMapSlot::kUpdateGame];
    for (int i = 0; i < kFiles; ++i) {
      std::string md5(32, '0');
      md5[i % 32] = 'a';
      const std::string name = "Data/f" + std::to_string(100000 + i) + ".bin";
      update[name] = {md5, i + 1};
      names_.push_back(name);
      bytes_ += i + 1;
    }
  }
  void TearDown() override {
    store_.stateMachine().ChangeState(nullptr);
    store_.SetDownloadServiceForTesting(nullptr);
    store_.ResetAllVersionMaps();
    store_.worker.patchOption = 2;
  }
  // Tells the outcome of the |index|th file handed over.
  void Finish(size_t index, int32_t code) {
    // A copy: the answer queues more files into the vector that holds it.
    const FileRequest request = downloads_.files[index];
    request.onDone(request.user, code, request.urlPath, std::string());
  }

  static constexpr int kFiles = 2000;
  LauncherStore& store_ = LauncherStore::GetInstance();
  FakeDownloadService downloads_;
  std::vector<std::string> names_;
  int64_t bytes_ = 0;
};

TEST_F(DownloadFilesStateTest, FilesGoAWindowAtATimeEachOnceInOrder) {
  store_.stateMachine().ChangeState(std::make_unique<DownloadFilesState>(kGameFlow));
  const size_t window = downloads_.files.size();
  ASSERT_GT(window, 0u);
  EXPECT_LT(window, static_cast<size_t>(kFiles));
  EXPECT_EQ(downloads_.total_bytes(), bytes_);  // the whole job's bytes, before most files went
  State* state = store_.stateMachine().current();
  for (size_t done = 0; done < downloads_.files.size(); ++done) {
    EXPECT_FALSE(state->HasWork()) << done;
    Finish(done, kDownloadOk);
    EXPECT_LE(downloads_.files.size() - (done + 1), window) << done;
  }
  ASSERT_EQ(downloads_.files.size(), static_cast<size_t>(kFiles));
  for (size_t i = 0; i < names_.size(); ++i) {
    EXPECT_EQ(downloads_.files[i].urlPath, names_[i]);
    EXPECT_EQ(downloads_.files[i].size, static_cast<int64_t>(i + 1));
  }
  EXPECT_TRUE(state->HasWork());  // every file is in: the step moves on
  EXPECT_EQ(state->result, kStatePending);
}

TEST_F(DownloadFilesStateTest, NoFileGoesAfterAFailure) {
  store_.stateMachine().ChangeState(std::make_unique<DownloadFilesState>(kGameFlow));
  const size_t handed = downloads_.files.size();
  Finish(0, kDownloadStartFailed);
  Finish(1, kDownloadOk);
  EXPECT_EQ(downloads_.files.size(), handed);
  EXPECT_EQ(store_.stateMachine().current()->result, kStateFailed);
}

}  // namespace

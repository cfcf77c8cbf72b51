// A large file whose parts run side by side far apart: the bytes of the
// parts beyond the hash's memory window reach the digest from the file, the
// others from memory, each once. Intact, the file is judged complete; with a
// byte damaged in the farthest part, every attempt's check catches it. The
// memory the hashes kept is given back when the file is judged. (How much is
// read back depends on how far apart the transfers run, which a loaded
// machine changes; the hasher's own tests pin the window down.)
#include <gtest/gtest.h>

#include "project/Launcher/services/download/download_manager.h"
#include "project/Launcher/services/download/file_hasher.h"
#include "project/Launcher/services/download/file_md5.h"
#include "tests/services/download_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/test_server/test_server.h"

namespace download_hash_window_test {

namespace {

constexpr int64_t kMiB = 1 << 20;

TEST(DownloadHashWindowTest, PartsFarApartAreJudgedOnceAndGiveTheirMemoryBack) {
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  TempFolder dir;
  RecordingHost host;
  host.saveFolder = dir.path();
  DownloadManager manager;
  DownloadTuning tuning;
  // Five parts at once, the last ones starting past the window.
  tuning.partSize = FileHasher::kStashBytes / 2 - kMiB;
  manager.Init(&host, tuning);
  const int64_t size = 5 * tuning.partSize - 100;
  const std::vector<std::string> mirrors = {server.BaseUrl() + "/a/"};
  struct Case {
    const char* name;
    int64_t corruptAt;
    int32_t result;
    size_t requests;
  };
  const Case cases[] = {
      {"intact", -1, kDownloadOk, 5},
      {"damaged in the last part", size - 777, kDownloadMd5Mismatch, 15},
  };
  uint32_t seed = 140;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t heldBefore = FileHasher::held_by_all();
    const std::string name = "w" + std::to_string(seed) + ".bin";
    auto content = testsrv::MakePatternContent(size, ++seed);
    const std::string md5 = testsrv::ContentMd5(*content);
    server.AddFile("/a/" + name, content);
    testsrv::Fault fault;
    fault.throttle = 4 * kMiB;  // per transfer: the parts overlap in time
    fault.corruptAt = c.corruptAt;
    server.SetFault("/a/" + name, fault);
    const int64_t readBackBefore = manager.read_back_bytes();
    const std::string local = dir.Join(name);
    FileOutcome outcome;
    manager.DownloadFile({.urlPath = name,
                          .localFile = local,
                          .md5 = md5,
                          .size = size,
                          .mirrors = mirrors,
                          .onDone = outcome.Callback()});
    ASSERT_TRUE(PumpUntil(manager, [&] { return outcome.called; }));
    EXPECT_EQ(outcome.result, c.result) << outcome.message;
    EXPECT_EQ(outcome.calls, 1);
    size_t requests = 0;
    for (const auto& r : server.Requests()) requests += r.path == "/a/" + name ? 1 : 0;
    EXPECT_EQ(requests, c.requests);
    // What was read back for the hash is never the whole file: the first
    // part at least came from the receive buffer.
    const int64_t readBack = manager.read_back_bytes() - readBackBefore;
    EXPECT_LT(readBack, static_cast<int64_t>(c.requests / 5) * size);
    EXPECT_EQ(FileHasher::held_by_all(), heldBefore);
    if (c.result == kDownloadOk) {
      std::string onDisk;
      int64_t n = 0;
      EXPECT_TRUE(CheckFileMd5(local, md5, onDisk, n));
      EXPECT_FALSE(std::filesystem::exists(local + ".cfg"));
    }
  }
}

}  // namespace

}  // namespace download_hash_window_test

// A first install that a served fault ends (an error status, a cut answer,
// bytes that are no HTTP answer, a version map that is no map or holds an
// entry that is refused): what the error box says, the records the run
// leaves, and the next run, with the fault mended, fetching only what no
// record or checked file holds.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "base/util/string_util.h"
#include "project/Launcher/core/flow/state.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/services/download/request_client.h"
#include "project/Launcher/services/download/resume_info.h"
#include "tests/e2e/recorded_missing.h"
#include "tests/e2e/served_faults.h"
#include "tests/e2e/worker_harness.h"

namespace {

namespace fs = std::filesystem;
using publisher::kGameVersion1;

struct FaultCase {
  const char* name;
  const char* path;  // on the publisher
  testsrv::Fault fault;
  const char* reasonKey;     // the language key of the box's words
  const char* textStart;     // the detail's text begins so, then names the mirror
  const char* detail;        // what it concerns
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

testsrv::Fault Answering(std::string body) {
  testsrv::Fault fault;
  fault.status = 200;
  fault.body = std::move(body);
  return fault;
}

testsrv::Fault Raw(std::string bytes) {
  testsrv::Fault fault;
  fault.raw = std::move(bytes);
  return fault;
}

std::string Noise(size_t size) {
  std::string noise;
  uint32_t x = 11;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  return noise;
}

// A version map whose one bad entry is |name| with |size|.
std::string MapWithEntry(const std::string& name, const std::string& size) {
  return R"({"list": {"Data/fine.bin": {"md5": "0123456789abcdef0123456789abcdef", "size": 1},
             ")" + name + R"(": {"md5": "0123456789abcdef0123456789abcdef", "size": )" + size +
         R"(}}, "version": "10077_0_1"})";
}

class ServedFaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void StartWithCurrentLauncher() {
    h_.InstallLauncher(publisher::kLauncherVersionOld);
    h_.publisher().ServeLauncherVersion(publisher::kLauncherVersionOld);
    h_.publisher().ServeGameVersion(kGameVersion1);
    h_.Start();
    FlowEnd end;
    ASSERT_TRUE(h_.WaitForFlowEnd(&end));
    ASSERT_EQ(end.flow, kLauncherFlow);
  }
  FlowEnd RunGameFlow() {
    mark_ = h_.RequestCount();
    return h_.CheckGame();
  }
  // Bytes of |name| the publisher sent since the last flow started.
  int64_t Fetched(const std::string& name) const {
    int64_t total = 0;
    const auto requests = const_cast<WorkerHarness&>(h_).publisher().Requests();
    for (size_t i = mark_; i < requests.size(); ++i)
      if (requests[i].path == "/dlc/" + name) total += requests[i].bytesSent;
    return total;
  }
  // The bytes of |name| that the update folder does not hold by its record
  // or its check: what a next run may fetch.
  int64_t Missing(const std::string& name, const publisher::FileRecord& record) const {
    return RecordedMissing(h_.updateFolder() + name, record.md5, record.size);
  }

  WorkerHarness h_;
  size_t mark_ = 0;
};

// Every file the server had sent whole before the fault ended the run is
// kept (checked, or recorded to its last byte), and the next run fetches of
// each file no more than its record left missing.
TEST_P(ServedFaultTest, TheRunEndsWithEveryFilesRecordAndTheNextFetchesOnlyTheRest) {
  const FaultCase c = GetParam();
  StartWithCurrentLauncher();
  h_.publisher().SetFault(c.path, c.fault);
  const FlowEnd failed = RunGameFlow();
  ASSERT_EQ(failed.typeId, kExceptionStateId);
  // The box: what happened in the player's words, and a printable, bounded
  // detail naming the status or what came, the mirror and the file.
  const std::string mirror = ServerName(h_.publisher().MirrorUrl());
  EXPECT_EQ(failed.reasonKey, c.reasonKey);
  EXPECT_EQ(failed.errorText.rfind(c.textStart, 0), 0u) << failed.errorText;
  EXPECT_EQ(failed.detail.rfind(c.detail, 0), 0u) << failed.detail;
  EXPECT_NE((failed.errorText + failed.detail).find(mirror), std::string::npos)
      << failed.errorText << " / " << failed.detail;
  const std::string shown = kbase::UTF16ToUTF8(failed.detailText);
  EXPECT_LE(shown.size(), 2 * (200u * 4 + 3) + 16);
  for (unsigned char ch : shown) EXPECT_TRUE(ch >= 0x20 || ch == '\n') << static_cast<int>(ch);
  const std::string served = c.fault.body.empty() ? c.fault.raw : c.fault.body;
  if (!served.empty()) {
    EXPECT_EQ(shown.find(served.substr(0, 12)), std::string::npos) << shown;
  }
  std::printf("[ %s: %s / %s ]\n", c.name, c.reasonKey, shown.c_str());

  const auto& files = h_.content().gameFiles.at(kGameVersion1);
  std::map<std::string, int64_t> missing;
  for (const auto& [name, record] : files) missing[name] = Missing(name, record);

  h_.publisher().ClearFaults();
  const FlowEnd mended = RunGameFlow();
  ASSERT_EQ(mended.typeId, kApplyUpdateStateId) << mended.errorText << mended.detail;
  for (const auto& [name, record] : files) {
    EXPECT_LE(Fetched(name), missing[name]) << name << " of " << record.size << " B";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ServedFaultTest,
    ::testing::Values(
        FaultCase{"status_500", "/dlc/Data/level0.assets", ErrorStatus(500),
                  "STRING_ERROR_SERVER_FAILED", "HTTP 500 from ", "Data/level0.assets"},
        FaultCase{"status_404", "/dlc/Data/level0.assets", ErrorStatus(404),
                  "STRING_ERROR_FILE_MISSING", "HTTP 404 from ", "Data/level0.assets"},
        FaultCase{"truncated", "/dlc/Data/level0.assets", CutAfter(0), "STRING_ERROR_SERVER_STOPPED",
                  "the answer ended early (", "Data/level0.assets"},
        FaultCase{"garbage_file", "/dlc/KVOR.exe", Raw(Noise(3000)), "STRING_ERROR_NOT_A_FILE",
                  "no HTTP answer (", "KVOR.exe"},
        FaultCase{"garbage_map", "/dlc/version_map.txt", Answering(Noise(65536)),
                  "STRING_ERROR_BAD_VERSION_LIST", "Load Failed:", "version_map.txt from "},
        FaultCase{"map_entry_escaping", "/dlc/version_map.txt",
                  Answering(MapWithEntry("../../etc/x", "5")), "STRING_ERROR_BAD_VERSION_LIST",
                  "Load Failed:refused entry \"../../etc/x\"", "version_map.txt from "},
        FaultCase{"map_entry_absolute", "/dlc/version_map.txt",
                  Answering(MapWithEntry("/etc/passwd", "5")), "STRING_ERROR_BAD_VERSION_LIST",
                  "Load Failed:refused entry \"/etc/passwd\"", "version_map.txt from "},
        FaultCase{"map_entry_negative_size", "/dlc/version_map.txt",
                  Answering(MapWithEntry("Data/minus.bin", "-5")),
                  "STRING_ERROR_BAD_VERSION_LIST", "Load Failed:refused entry \"Data/minus.bin\"",
                  "version_map.txt from "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

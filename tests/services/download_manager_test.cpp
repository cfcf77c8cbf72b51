#include "project/Launcher/services/download/download_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <tuple>
#include <fstream>
#include <set>

#include "project/Launcher/services/download/file_md5.h"
#include "project/Launcher/services/download/resume_info.h"
#include "tests/services/download_test_support.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_folder.h"
#include "tools/test_server/test_server.h"

namespace download_manager_test {

namespace {

constexpr int64_t kMiB = 1 << 20;

std::string Md5Of(const std::string& path) {
  std::string md5;
  int64_t size = 0;
  CheckFileMd5(path, "-", md5, size);
  return md5;
}

class DownloadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    host_.saveFolder = dir_.path();
  }
  void Init(const DownloadTuning& tuning = DownloadTuning()) {
    manager_.Init(&host_, tuning);
  }
  std::string Mirror(const std::string& name) { return server_.BaseUrl() + "/" + name + "/"; }
  // Serves the same content under each mirror's folder; returns its MD5.
  std::string Serve(const std::string& file, std::shared_ptr<testsrv::Content> content,
                    std::initializer_list<const char*> mirrors = {"a"}) {
    for (const char* m : mirrors) server_.AddFile(std::string("/") + m + "/" + file, content);
    return testsrv::ContentMd5(*content);
  }
  std::vector<testsrv::RequestRecord> RequestsFor(const std::string& path) {
    std::vector<testsrv::RequestRecord> out;
    for (auto& r : server_.Requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  bool Download(const std::string& urlPath, const std::string& local, const std::string& md5,
                int64_t size, FileOutcome* outcome) {
    manager_.DownloadFile({.urlPath = urlPath,
                           .localFile = local,
                           .md5 = md5,
                           .size = size,
                           .mirrors = mirrors_,
                           .onDone = outcome->Callback(),
                           .user = 7});
    return PumpUntil(manager_, [&] { return outcome->called; });
  }

  TempFolder dir_;
  testsrv::TestServer server_;
  RecordingHost host_;
  DownloadManager manager_;
  // The mirrors the test's requests go to.
  std::vector<std::string> mirrors_;
};

// 104 MiB in 32 MiB parts; the first mirror drops two transfers midway, so
// those parts continue from where they stopped, on the same mirror. Every
// part (the last one of 8 MiB too) is longer than the point of the drop, as
// the parts start together and any two of them may meet it.
TEST_F(DownloadManagerTest, LargeFileInPartsSurvivesDroppedConnections) {
  Init();
  const int64_t size = 104 * kMiB;
  const std::string md5 =
      Serve("data/big.bin", testsrv::MakePatternContent(size, 1), {"a", "b"});
  testsrv::Fault drop;
  drop.times = 2;
  drop.dropAfter = 5 * kMiB;
  server_.SetFault("/a/data/big.bin", drop);
  mirrors_ = {Mirror("a"), Mirror("b")};
  manager_.SetJob(size);

  const std::string local = dir_.Join("game/data/big.bin");
  FileOutcome outcome;
  ASSERT_TRUE(Download("data/big.bin", local, md5, size, &outcome));
  EXPECT_EQ(outcome.result, kDownloadOk) << outcome.message;
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.urlPath, "data/big.bin");
  EXPECT_EQ(std::filesystem::file_size(local), static_cast<uint64_t>(size));
  EXPECT_EQ(Md5Of(local), md5);
  EXPECT_FALSE(std::filesystem::exists(local + ".cfg"));
  EXPECT_EQ(manager_.downloaded_bytes(), size);
  EXPECT_TRUE(host_.HasMessage(RecordingHost::kProgress, size, size));

  // Four parts; each dropped part was asked for again from its next byte.
  auto requests = RequestsFor("/a/data/big.bin");
  EXPECT_EQ(requests.size(), 6u);
  int resumed = 0;
  for (const auto& r : requests) {
    const int64_t within = r.rangeBegin % (32 * kMiB);
    EXPECT_TRUE(within == 0 || within == 5 * kMiB) << r.range;
    if (within == 5 * kMiB) ++resumed;
  }
  EXPECT_EQ(resumed, 2);
  EXPECT_TRUE(RequestsFor("/b/data/big.bin").empty());
  EXPECT_EQ(server_.WaitForBytesSent("/a/data/big.bin", size, 5000), size);
}

TEST_F(DownloadManagerTest, MirrorAnsweringErrorsLeavesTheOtherToServeEverything) {
  DownloadTuning tuning;
  tuning.partSize = kMiB;
  Init(tuning);
  const int64_t size = 3 * kMiB + 100;
  const std::string md5 = Serve("f.bin", testsrv::MakePatternContent(size, 2), {"a", "b"});
  testsrv::Fault error;
  error.status = 500;
  error.body = "ERRORBODY-ERRORBODY";
  server_.SetFault("/a/f.bin", error);
  mirrors_ = {Mirror("a"), Mirror("b")};

  const std::string local = dir_.Join("f.bin");
  FileOutcome outcome;
  ASSERT_TRUE(Download("f.bin", local, md5, size, &outcome));
  EXPECT_EQ(outcome.result, kDownloadOk) << outcome.message;
  EXPECT_EQ(Md5Of(local), md5);
  // Three attempts of each of the four parts on the failing mirror.
  EXPECT_EQ(RequestsFor("/a/f.bin").size(), 12u);
  EXPECT_EQ(server_.WaitForBytesSent("/b/f.bin", size, 5000), size);
}

// Answers that are not the asked-for bytes never reach the file: the part
// stays as the fresh division left it (zeros) and the result tells the
// failure apart, with a text that names the status and the mirror.
TEST_F(DownloadManagerTest, WrongAnswersNeverReachTheFile) {
  DownloadTuning tuning;
  tuning.partSize = 64 * 1024;
  struct Case {
    const char* name;
    testsrv::Fault fault;
    DownloadResult result;
    const char* text;
  };
  std::vector<Case> cases(3);
  cases[0].name = "error status with a body";
  cases[0].fault.status = 500;
  cases[0].fault.body = std::string(300000, 'E');
  cases[0].result = kDownloadServerError;
  cases[0].text = "HTTP 500 from ";
  cases[1].name = "not found with a body";
  cases[1].fault.status = 404;
  cases[1].fault.body = std::string(1000, 'N');
  cases[1].result = kDownloadFileMissing;
  cases[1].text = "HTTP 404 from ";
  cases[2].name = "range shifted";
  cases[2].fault.rangeShift = 4096;
  cases[2].result = kDownloadNotAFile;
  cases[2].text = "HTTP 206 with other bytes than asked for from ";
  Init(tuning);
  mirrors_ = {Mirror("a")};
  const int64_t size = 128 * 1024;
  auto content = testsrv::MakePatternContent(size, 3);
  const std::string md5 = Serve("w.bin", content);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetFault("/a/w.bin", c.fault);
    const std::string local = dir_.Join(std::string("w-") + c.name);
    {
      std::ofstream stale(local, std::ios::binary);
      stale << std::string(size * 2, 'S');  // a stale, longer file
    }
    FileOutcome outcome;
    ASSERT_TRUE(Download("w.bin", local, md5, size, &outcome));
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.message, c.text + ServerName(mirrors_[0]));
    // The other part may still be running; let it end (silently).
    ASSERT_TRUE(PumpUntil(manager_, [&] {
      return manager_.active_count() + manager_.pending_count() == 0;
    }));
    EXPECT_EQ(outcome.calls, 1);
    const std::string bytes = ReadFile(local);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(size));
    EXPECT_TRUE(bytes == std::string(size, '\0'));
  }
}

// A mirror's failure is told by its status and the mirror (the file is the
// failure's own), not by what libcurl says of the refused body; a missing
// file is told apart from a mirror's other errors.
TEST_F(DownloadManagerTest, FailedAnswersNameTheStatusAndTheMirror) {
  Init();
  mirrors_ = {Mirror("a")};
  const int64_t size = 4096;
  const std::string md5 = Serve("Data/level0.assets", testsrv::MakePatternContent(size, 8));
  const std::string from = " from " + ServerName(mirrors_[0]);
  const std::vector<std::tuple<int, DownloadResult, std::string>> cases = {
      {404, kDownloadFileMissing, "HTTP 404" + from},
      {410, kDownloadFileMissing, "HTTP 410" + from},
      {500, kDownloadServerError, "HTTP 500" + from},
      {503, kDownloadServerError, "HTTP 503" + from},
      {403, kDownloadServerError, "HTTP 403" + from},
  };
  for (const auto& [status, result, text] : cases) {
    SCOPED_TRACE(status);
    testsrv::Fault fault;
    fault.status = status;
    fault.body = "<html>error page</html>";
    server_.SetFault("/a/Data/level0.assets", fault);
    FileOutcome outcome;
    ASSERT_TRUE(Download("Data/level0.assets", dir_.Join("s" + std::to_string(status)), md5,
                         size, &outcome));
    EXPECT_EQ(outcome.result, result);
    EXPECT_EQ(outcome.message, text);
  }
}

// A mirror that answers every ranged request with the whole file (200)
// serves whole files: the file is taken in one transfer from byte 0, after
// the answer was checked, whether it was divided into parts or was resuming
// its one part from the middle.
TEST_F(DownloadManagerTest, MirrorIgnoringRangesServesTheWholeFile) {
  DownloadTuning tuning;
  tuning.partSize = 64 * 1024;
  Init(tuning);
  mirrors_ = {Mirror("a")};
  testsrv::Fault ignore;
  ignore.ignoreRange = true;

  struct Case {
    const char* name;
    int64_t size;
    int64_t resumeAt;  // -1: a fresh file
  };
  const Case cases[] = {{"five_parts", 5 * 64 * 1024 - 100, -1},
                        {"one_part_resumed", 50000, 20000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".bin";
    auto content = testsrv::MakePatternContent(c.size, 12);
    const std::string md5 = Serve(name, content);
    server_.SetFault("/a/" + name, ignore);
    const std::string local = dir_.Join(name);
    if (c.resumeAt >= 0) {
      // The first bytes are there (and right); the rest are zeros.
      std::string bytes(static_cast<size_t>(c.size), '\0');
      content->Read(0, bytes.data(), static_cast<size_t>(c.resumeAt));
      std::ofstream(local, std::ios::binary) << bytes;
      ASSERT_TRUE(SaveResumeInfo(local, md5, {PartInfo{0, c.resumeAt, c.size - 1}}));
    }
    server_.ClearRequests();
    FileOutcome outcome;
    ASSERT_TRUE(Download(name, local, md5, c.size, &outcome));
    EXPECT_EQ(outcome.result, kDownloadOk) << outcome.message;
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(Md5Of(local), md5);
    EXPECT_FALSE(std::filesystem::exists(local + ".cfg"));
    ASSERT_TRUE(PumpUntil(manager_, [&] {
      return manager_.active_count() + manager_.pending_count() == 0;
    }));
    // One answer carried the file; the others were ended unread.
    EXPECT_LE(RequestsFor("/a/" + name).size(), 5u);
    EXPECT_NE(ReadFile(dir_.Join("dltrace.log")).find("range ignored:" + name),
              std::string::npos);
  }
}

// A version map that gives the file another size than the mirror's copy has:
// the first answer tells the real size, the file fails at once with a clear
// error after a few requests, and no sized-up copy stays on disk.
// Every mirror serves another size than the map's: each mirror is asked
// once (one wave of parts), then the file fails naming the size.
TEST_F(DownloadManagerTest, SizeOtherThanEveryMirrorsFails) {
  Init();
  mirrors_ = {Mirror("a"), Mirror("b")};
  const int64_t real = 100 * 1024;
  const std::string md5 = Serve("s.bin", testsrv::MakePatternContent(real, 13), {"a", "b"});
  struct Case {
    const char* name;
    int64_t mapSize;
  };
  const Case cases[] = {{"ten GiB in the map", int64_t{10} << 30},
                        {"half the size in the map", real / 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    const std::string local = dir_.Join(std::string("m/") + c.name);
    FileOutcome outcome;
    ASSERT_TRUE(Download("s.bin", local, md5, c.mapSize, &outcome));
    EXPECT_EQ(outcome.result, kDownloadSizeMismatch);
    EXPECT_EQ(outcome.message, "size mismatch for s.bin: the server's file has " +
                                   std::to_string(real) + " bytes, the version map says " +
                                   std::to_string(c.mapSize));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(manager_.active_count() + manager_.pending_count(), 0u);
    EXPECT_FALSE(RequestsFor("/a/s.bin").empty());
    EXPECT_FALSE(RequestsFor("/b/s.bin").empty());
    EXPECT_LE(server_.Requests().size(), 10u);  // one wave of transfers a mirror at most
    EXPECT_FALSE(std::filesystem::exists(local));
    EXPECT_FALSE(std::filesystem::exists(local + ".cfg"));
  }
}

// One mirror serves a file of another size than the map's: the file comes
// whole from the other mirror. Both disagree, each with its own size: the
// file fails naming both sizes, and nothing of it stays on disk.
TEST_F(DownloadManagerTest, SizeMismatchOnOneMirrorTriesTheNext) {
  DownloadTuning tuning;
  tuning.partSize = 64 * 1024;
  Init(tuning);
  mirrors_ = {Mirror("a"), Mirror("b")};
  const int64_t size = 300 * 1024;
  const auto right = testsrv::MakePatternContent(size, 31);
  const std::string md5 = testsrv::ContentMd5(*right);
  server_.AddFile("/a/one.bin", testsrv::MakePatternContent(size + 1000, 31));
  server_.AddFile("/b/one.bin", right);

  const std::string local = dir_.Join("one.bin");
  FileOutcome outcome;
  ASSERT_TRUE(Download("one.bin", local, md5, size, &outcome));
  EXPECT_EQ(outcome.result, kDownloadOk) << outcome.message;
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(Md5Of(local), md5);
  // One wave of parts asked the first mirror, none of them again.
  EXPECT_FALSE(RequestsFor("/a/one.bin").empty());
  EXPECT_LE(RequestsFor("/a/one.bin").size(), 5u);
  EXPECT_EQ(server_.WaitForBytesSent("/b/one.bin", size, 5000), size);
  EXPECT_EQ(manager_.downloaded_bytes(), size);

  server_.AddFile("/a/two.bin", testsrv::MakePatternContent(size - 7, 32));
  server_.AddFile("/b/two.bin", testsrv::MakePatternContent(size + 9, 32));
  const std::string second = dir_.Join("two.bin");
  FileOutcome failed;
  ASSERT_TRUE(Download("two.bin", second, md5, size, &failed));
  EXPECT_EQ(failed.result, kDownloadSizeMismatch);
  EXPECT_EQ(failed.calls, 1);
  EXPECT_EQ(failed.message, "size mismatch for two.bin: the servers' files have " +
                                std::to_string(size - 7) + " and " + std::to_string(size + 9) +
                                " bytes, the version map says " + std::to_string(size));
  EXPECT_EQ(manager_.active_count() + manager_.pending_count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_FALSE(std::filesystem::exists(second + ".cfg"));
}

// A write that finds the disk full stops the file at once (no other attempt
// or mirror can help) naming its folder; the record keeps every byte the
// parts wrote, and a run after space is freed fetches only the rest.
TEST_F(DownloadManagerTest, FullDiskStopsTheFileAndARerunResumes) {
  DownloadTuning tuning;
  tuning.partSize = 256 * 1024;
  Init(tuning);
  mirrors_ = {Mirror("a"), Mirror("b")};
  const int64_t size = 4 * tuning.partSize;
  const std::string md5 =
      Serve("full.bin", testsrv::MakePatternContent(size, 41), {"a", "b"});
  testsrv::Fault paced;  // several writes a part, so one lands before the full disk
  paced.throttle = 2 * kMiB;
  server_.SetFault("/a/full.bin", paced);
  bool full = true;
  int64_t failedAt = -1;
  const int64_t secondPart = tuning.partSize;
  manager_.SetWriteFault([&](const std::string&, int64_t offset) {
    if (!full || offset < secondPart + 1000 || offset >= 2 * secondPart) return 0;
    failedAt = offset;
    return ENOSPC;
  });

  const std::string local = dir_.Join("disk/full.bin");
  FileOutcome outcome;
  ASSERT_TRUE(Download("full.bin", local, md5, size, &outcome));
  EXPECT_EQ(outcome.result, kDownloadDiskFull);
  EXPECT_EQ(outcome.message, dir_.Join("disk") + "/");
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(manager_.active_count() + manager_.pending_count(), 0u);
  EXPECT_TRUE(RequestsFor("/b/full.bin").empty());
  std::vector<PartInfo> parts;
  ASSERT_TRUE(LoadResumeInfo(local, md5, size, &parts));
  bool secondKept = false;
  for (const auto& p : parts)
    if (p.index == 1) secondKept = p.begin == failedAt;
  EXPECT_TRUE(secondKept) << failedAt;

  // The rerun asks the other mirror, which the first run never asked: a
  // request of the first run that the server reads only now (a loaded
  // machine) is answered on the first mirror and cannot count as the rerun's.
  full = false;
  manager_.CancelAllTasks(0);
  mirrors_ = {Mirror("b")};
  FileOutcome rerun;
  ASSERT_TRUE(Download("full.bin", local, md5, size, &rerun));
  EXPECT_EQ(rerun.result, kDownloadOk) << rerun.message;
  EXPECT_EQ(Md5Of(local), md5);
  EXPECT_FALSE(RequestsFor("/b/full.bin").empty());
  for (const auto& r : RequestsFor("/b/full.bin"))
    EXPECT_FALSE(r.rangeBegin >= secondPart && r.rangeBegin < failedAt) << r.range;
  EXPECT_LT(server_.BytesSent("/b/full.bin"), size);
  manager_.SetWriteFault(nullptr);
}

// A resume record nested too deep for the JSON reader (found by fuzzing)
// beside a full-size file: the record is unusable, so the file starts afresh
// and the download completes.
TEST_F(DownloadManagerTest, RecordTooDeepToReadMeansAFreshStart) {
  Init();
  mirrors_ = {Mirror("a")};
  const int64_t size = 3 * kMiB;
  auto content = testsrv::MakePatternContent(size, 14);
  const std::string md5 = Serve("deep.bin", content);
  const std::string local = dir_.Join("deep.bin");
  std::ofstream(local, std::ios::binary) << std::string(size, 'x');
  std::ofstream(local + ".cfg", std::ios::binary) << std::string(1001, '[');

  FileOutcome outcome;
  ASSERT_TRUE(Download("deep.bin", local, md5, size, &outcome));
  EXPECT_EQ(outcome.result, kDownloadOk) << outcome.message;
  EXPECT_EQ(Md5Of(local), md5);
  EXPECT_FALSE(std::filesystem::exists(local + ".cfg"));
  EXPECT_EQ(server_.WaitForBytesSent("/a/deep.bin", size, 5000), size);
}

// Files already present without a record are hashed off the worker, one
// after the other, before any of them is fetched; the check reports its
// progress up to 100, and only the file that differs is fetched.
TEST_F(DownloadManagerTest, PresentFilesAreCheckedOnTheHashingThreadWithProgress) {
  Init();
  mirrors_ = {Mirror("a")};
  struct File {
    const char* name;
    int64_t size;
    bool intact;
  };
  const File files[] = {{"p1.bin", 3 * kMiB, true}, {"p2.bin", 2 * kMiB, false},
                        {"p3.bin", kMiB + 5, true}};
  std::vector<FileOutcome> outcomes(3);
  std::vector<std::string> md5s;
  for (size_t i = 0; i < 3; ++i) {
    auto content = testsrv::MakePatternContent(files[i].size, 20 + static_cast<uint32_t>(i));
    md5s.push_back(Serve(files[i].name, content));
    const std::string local = dir_.Join(files[i].name);
    if (files[i].intact) {
      ASSERT_TRUE(testsrv::WriteContentToFile(*content, local));
    } else {
      std::ofstream(local, std::ios::binary) << std::string(files[i].size, 'z');
    }
    manager_.DownloadFile({.urlPath = files[i].name,
                           .localFile = local,
                           .md5 = md5s[i],
                           .size = files[i].size,
                           .mirrors = mirrors_,
                           .onDone = outcomes[i].Callback(),
                           .user = 1});
  }
  // Nothing was hashed on this thread: every file waits for the pump.
  EXPECT_EQ(manager_.pending_count(), 3u);
  for (const auto& o : outcomes) EXPECT_FALSE(o.called);
  ASSERT_TRUE(PumpUntil(manager_, [&] {
    return std::all_of(outcomes.begin(), outcomes.end(),
                       [](const FileOutcome& o) { return o.called; });
  }));
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(files[i].name);
    EXPECT_EQ(outcomes[i].result, kDownloadOk) << outcomes[i].message;
    EXPECT_EQ(Md5Of(dir_.Join(files[i].name)), md5s[i]);
    EXPECT_EQ(RequestsFor(std::string("/a/") + files[i].name).empty(), files[i].intact);
  }
  std::vector<int64_t> percents;
  for (const auto& [event, zero, percent] : host_.Messages())
    if (event == RecordingHost::kCheckProgress) percents.push_back(percent);
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
}

// A file of one part left short by a kill during a first install (no record
// or mark beside it, as such a file has none before its first record) is
// fetched afresh at once, never queued for a hash; the check of the intact
// file beside it reports its progress up to 100.
TEST_F(DownloadManagerTest, AShortUnmarkedFileIsFetchedAfreshWithoutACheck) {
  Init();
  mirrors_ = {Mirror("a")};
  const int64_t size = 300 * 1024;
  auto intactContent = testsrv::MakePatternContent(size, 130);
  auto shortContent = testsrv::MakePatternContent(size, 131);
  const std::string intactMd5 = Serve("intact.bin", intactContent);
  const std::string shortMd5 = Serve("short.bin", shortContent);
  ASSERT_TRUE(testsrv::WriteContentToFile(*intactContent, dir_.Join("intact.bin")));
  std::string firstBytes(static_cast<size_t>(size / 3), '\0');
  ASSERT_TRUE(shortContent->Read(0, firstBytes.data(), firstBytes.size()));
  std::ofstream(dir_.Join("short.bin"), std::ios::binary) << firstBytes;
  FileOutcome intact, partial;
  manager_.DownloadFile({.urlPath = "intact.bin",
                         .localFile = dir_.Join("intact.bin"),
                         .md5 = intactMd5,
                         .size = size,
                         .mirrors = mirrors_,
                         .onDone = intact.Callback(),
                         .user = 1});
  manager_.DownloadFile({.urlPath = "short.bin",
                         .localFile = dir_.Join("short.bin"),
                         .md5 = shortMd5,
                         .size = size,
                         .mirrors = mirrors_,
                         .onDone = partial.Callback(),
                         .user = 1});
  manager_.PumpTransfers();
  EXPECT_EQ(manager_.checking_count(), 1u);  // the intact file's alone
  ASSERT_TRUE(PumpUntil(manager_, [&] { return intact.called && partial.called; }));
  EXPECT_EQ(intact.result, kDownloadOk) << intact.message;
  EXPECT_EQ(partial.result, kDownloadOk) << partial.message;
  EXPECT_EQ(Md5Of(dir_.Join("short.bin")), shortMd5);
  EXPECT_TRUE(RequestsFor("/a/intact.bin").empty());
  EXPECT_FALSE(RequestsFor("/a/short.bin").empty());
  std::vector<int64_t> percents;
  for (const auto& [event, zero, percent] : host_.Messages())
    if (event == RecordingHost::kCheckProgress) percents.push_back(percent);
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
}

// A present file's check proves it or not: intact, it ends complete with its
// check mark and without the record its download left (every part written);
// with other bytes, or shorter, and no mirror that has it, it ends failed,
// unmarked, as it was found.
TEST_F(DownloadManagerTest, APresentFileIsMarkedOnlyWhenItsCheckProvesIt) {
  Init();
  mirrors_ = {Mirror("none")};
  enum class Present { kIntact, kOtherBytes, kShorter };
  struct Case {
    const char* name;
    Present present;
    bool finishedRecord;  // a record beside it whose every part is written
    int32_t result;
  };
  const Case cases[] = {
      {"intact.bin", Present::kIntact, false, kDownloadOk},
      {"recorded.bin", Present::kIntact, true, kDownloadOk},
      {"other.bin", Present::kOtherBytes, false, kDownloadFileMissing},
      {"other-recorded.bin", Present::kOtherBytes, true, kDownloadFileMissing},
      {"short.bin", Present::kShorter, false, kDownloadFileMissing},
  };
  const int64_t size = 300 * 1024;
  uint32_t seed = 90;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = testsrv::MakePatternContent(size, ++seed);
    const std::string md5 = testsrv::ContentMd5(*content);
    const std::string local = dir_.Join(c.name);
    const bool intact = c.present == Present::kIntact;
    if (intact) {
      ASSERT_TRUE(testsrv::WriteContentToFile(*content, local));
    } else {
      const int64_t length = c.present == Present::kShorter ? size - 1 : size;
      std::ofstream(local, std::ios::binary) << std::string(length, 'q');
    }
    if (c.finishedRecord) {
      ASSERT_TRUE(SaveResumeInfo(local, md5, {PartInfo{0, size, size - 1}}));
    }
    FileOutcome outcome;
    ASSERT_TRUE(Download(c.name, local, md5, size, &outcome));
    EXPECT_EQ(outcome.result, c.result) << outcome.message;
    EXPECT_EQ(IsFileChecked(local, md5, size), intact);
    if (intact) {
      EXPECT_FALSE(std::filesystem::exists(local + ".cfg"));
    } else {
      EXPECT_NE(Md5Of(local), md5);
    }
  }
}

// A file fetched afresh ends without a record beside it, whether its folder
// was there with a stale record of it (the file gone) or was made by the
// download.
TEST_F(DownloadManagerTest, AFileFetchedAfreshEndsWithoutARecord) {
  Init();
  mirrors_ = {Mirror("a")};
  const int64_t size = 200 * 1024;
  struct Case {
    const char* name;
    bool staleRecord;
  };
  const Case cases[] = {{"kept/stale.bin", true}, {"made/fresh.bin", false}};
  uint32_t seed = 110;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string md5 = Serve(c.name, testsrv::MakePatternContent(size, ++seed));
    const std::string local = dir_.Join(c.name);
    if (c.staleRecord) {
      std::filesystem::create_directories(std::filesystem::path(local).parent_path());
      ASSERT_TRUE(SaveResumeInfo(local, md5, {PartInfo{0, 4096, size - 1}}));
    }
    FileOutcome outcome;
    ASSERT_TRUE(Download(c.name, local, md5, size, &outcome));
    EXPECT_EQ(outcome.result, kDownloadOk) << outcome.message;
    EXPECT_EQ(Md5Of(local), md5);
    EXPECT_TRUE(IsFileChecked(local, md5, size));
    EXPECT_FALSE(std::filesystem::exists(local + ".cfg"));
  }
}

TEST_F(DownloadManagerTest, WrongContentIsFetchedAgainThenReportedAsMd5Mismatch) {
  Init();
  mirrors_ = {Mirror("a")};
  const int64_t size = 100 * 1024;
  const std::string md5 = Serve("c.bin", testsrv::MakePatternContent(size, 4));
  testsrv::Fault corrupt;
  corrupt.corrupt = true;
  server_.SetFault("/a/c.bin", corrupt);
  FileOutcome outcome;
  ASSERT_TRUE(Download("c.bin", dir_.Join("c.bin"), md5, size, &outcome));
  EXPECT_EQ(outcome.result, kDownloadMd5Mismatch);
  EXPECT_EQ(outcome.message, "check md5 error");
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(RequestsFor("/a/c.bin").size(), 3u);  // three whole downloads
  EXPECT_NE(ReadFile(dir_.Join("dltrace.log")).find("c.bin:" + md5 + "!="), std::string::npos);
}

// Parts that run side by side arrive out of order: the lowest part is hashed
// from the receive buffer, the others are kept in memory until the prefix
// reaches them, so nothing is read back from the file. Intact, the file is
// judged complete; with a byte damaged in a later part, the check catches it
// on every attempt.
TEST_F(DownloadManagerTest, PartsArrivingOutOfOrderAreHashedOnceInFileOrder) {
  DownloadTuning tuning;
  tuning.partSize = kMiB;
  Init(tuning);
  mirrors_ = {Mirror("a")};
  const int64_t size = 4 * kMiB + 100;  // five parts, all running at once
  struct Case {
    const char* name;
    int64_t corruptAt;
    int32_t result;
    size_t requests;
  };
  const Case cases[] = {
      {"intact", -1, kDownloadOk, 5},
      {"damaged in the fourth part", 3 * kMiB + 4321, kDownloadMd5Mismatch, 15},
  };
  uint32_t seed = 60;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "o" + std::to_string(seed) + ".bin";
    const std::string md5 = Serve(name, testsrv::MakePatternContent(size, ++seed));
    testsrv::Fault fault;
    fault.throttle = 2 * kMiB;  // per transfer: the parts overlap in time
    fault.corruptAt = c.corruptAt;
    server_.SetFault("/a/" + name, fault);
    const int64_t readBackBefore = manager_.read_back_bytes();
    FileOutcome outcome;
    const std::string local = dir_.Join(name);
    ASSERT_TRUE(Download(name, local, md5, size, &outcome));
    EXPECT_EQ(outcome.result, c.result) << outcome.message;
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(RequestsFor("/a/" + name).size(), c.requests);
    EXPECT_EQ(manager_.read_back_bytes() - readBackBefore, 0);
    if (c.result == kDownloadOk) {
      EXPECT_EQ(Md5Of(local), md5);
      EXPECT_FALSE(std::filesystem::exists(local + ".cfg"));
    }
  }
}

// A fast download of many parts: the transfers of later parts wait while the
// hash has enough to do, and the digest still covers every byte once.
TEST_F(DownloadManagerTest, FastDownloadOfManyPartsIsJudgedComplete) {
  DownloadTuning tuning;
  tuning.partSize = 4 * kMiB;
  Init(tuning);
  mirrors_ = {Mirror("a")};
  const int64_t size = 64 * kMiB + 12345;
  const std::string md5 = Serve("fast.bin", testsrv::MakePatternContent(size, 3));
  FileOutcome outcome;
  const std::string local = dir_.Join("fast.bin");
  ASSERT_TRUE(Download("fast.bin", local, md5, size, &outcome));
  EXPECT_EQ(outcome.result, kDownloadOk) << outcome.message;
  EXPECT_EQ(Md5Of(local), md5);
  EXPECT_LT(manager_.read_back_bytes(), size);
}

TEST_F(DownloadManagerTest, ImmediateOutcomesWithoutTransfers) {
  Init();
  FileOutcome noMirror;
  manager_.DownloadFile({.urlPath = "x.bin",
                         .localFile = dir_.Join("x.bin"),
                         .md5 = "",
                         .size = 10,
                         .mirrors = mirrors_,
                         .onDone = noMirror.Callback(),
                         .user = 1});
  EXPECT_EQ(noMirror.result, kDownloadNoMirror);
  EXPECT_EQ(noMirror.message, "DownloadFile URL is empty");

  mirrors_ = {Mirror("a")};
  // Size 0 makes the file empty, also when an old one had content.
  const std::string empty = dir_.Write("sub/empty.bin", "old content");
  FileOutcome zero;
  manager_.DownloadFile({.urlPath = "empty.bin",
                         .localFile = empty,
                         .md5 = "",
                         .size = 0,
                         .mirrors = mirrors_,
                         .onDone = zero.Callback(),
                         .user = 1});
  manager_.PumpTransfers();  // the first look at the transfers takes it
  EXPECT_EQ(zero.result, kDownloadOk);
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);
  FileOutcome fresh;
  manager_.DownloadFile({.urlPath = "e.bin",
                         .localFile = dir_.Join("new/folder/e.bin"),
                         .md5 = "",
                         .size = 0,
                         .mirrors = mirrors_,
                         .onDone = fresh.Callback(),
                         .user = 1});
  manager_.PumpTransfers();
  EXPECT_EQ(fresh.result, kDownloadOk);
  EXPECT_TRUE(std::filesystem::exists(dir_.Join("new/folder/e.bin")));

  // A complete local copy is checked on the hashing thread, not fetched
  // again, and counts as downloaded; the check reports its progress.
  auto content = testsrv::MakePatternContent(5000, 9);
  const std::string md5 = Serve("have.bin", content);
  const std::string have = dir_.Join("have.bin");
  ASSERT_TRUE(testsrv::WriteContentToFile(*content, have));
  FileOutcome present;
  manager_.DownloadFile({.urlPath = "have.bin",
                         .localFile = have,
                         .md5 = md5,
                         .size = 5000,
                         .mirrors = mirrors_,
                         .onDone = present.Callback(),
                         .user = 1});
  EXPECT_EQ(manager_.checking_count(), 0u);  // nothing is read while it waits
  manager_.PumpTransfers();
  EXPECT_EQ(manager_.checking_count(), 1u);
  ASSERT_TRUE(PumpUntil(manager_, [&] { return present.called; }));
  EXPECT_EQ(present.result, kDownloadOk);
  EXPECT_EQ(manager_.checking_count(), 0u);
  EXPECT_TRUE(host_.HasMessage(RecordingHost::kCheckProgress, 0, 100));
  EXPECT_EQ(manager_.downloaded_bytes(), 5000);
  EXPECT_EQ(manager_.pending_count(), 0u);
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(DownloadManagerTest, ResumeRecordFetchesOnlyTheMissingRange) {
  Init();
  mirrors_ = {Mirror("a")};
  const int64_t size = 300000;
  auto content = testsrv::MakePatternContent(size, 5);
  const std::string md5 = Serve("r.bin", content);
  const std::string local = dir_.Join("r.bin");
  ASSERT_TRUE(testsrv::WriteContentToFile(*content, local));
  {
    std::fstream f(local, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(200000);
    f << std::string(100000, '\0');  // the missing tail
  }
  ASSERT_TRUE(SaveResumeInfo(local, md5, {{0, 200000, size - 1}}));
  FileOutcome outcome;
  ASSERT_TRUE(Download("r.bin", local, md5, size, &outcome));
  EXPECT_EQ(outcome.result, kDownloadOk);
  auto requests = RequestsFor("/a/r.bin");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].range, "bytes=200000-299999");
  EXPECT_EQ(Md5Of(local), md5);
  EXPECT_FALSE(std::filesystem::exists(local + ".cfg"));
}

// Offsets past 2 GiB: the last part of a 3 GiB file (sparse on disk) is
// asked for and written where it belongs.
TEST_F(DownloadManagerTest, PartsBeyondTwoGibibytesLandAtTheirOffsets) {
  Init();
  mirrors_ = {Mirror("a")};
  const int64_t size = 3LL << 30;
  auto content = testsrv::MakePatternContent(size, 61);
  server_.AddFile("/a/huge.bin", content);
  const std::string md5(32, '0');
  const std::string local = dir_.Join("huge.bin");
  { std::ofstream(local, std::ios::binary); }
  std::filesystem::resize_file(local, static_cast<uintmax_t>(size));
  ASSERT_TRUE(SaveResumeInfo(local, md5, {{95, size - 1000, size - 1}}));
  FileOutcome outcome;
  manager_.DownloadFile({.urlPath = "huge.bin",
                         .localFile = local,
                         .md5 = md5,
                         .size = size,
                         .mirrors = mirrors_,
                         .onDone = outcome.Callback(),
                         .user = 1});
  manager_.PumpTransfers();  // taken in: its record counts what it holds
  EXPECT_EQ(manager_.downloaded_bytes(), size - 1000);
  ASSERT_TRUE(PumpUntil(manager_, [&] { return manager_.verifying_count() == 1; }));
  auto requests = RequestsFor("/a/huge.bin");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].range, "bytes=3221224472-3221225471");
  std::string expected(1000, '\0'), written(1000, '\0');
  content->Read(size - 1000, expected.data(), expected.size());
  std::ifstream in(local, std::ios::binary);
  in.seekg(size - 1000);
  in.read(written.data(), static_cast<std::streamsize>(written.size()));
  EXPECT_TRUE(written == expected);
  manager_.CancelAllTasks(0);  // no need to hash 3 GiB of zeros
  EXPECT_FALSE(outcome.called);
}

// A transfer that stalls fails after the stall time; it had moved the part
// forward, so the attempt is not counted and the next one continues.
TEST_F(DownloadManagerTest, StalledTransferContinuesWhereItStopped) {
  DownloadTuning tuning;
  tuning.stallSeconds = 1;
  Init(tuning);
  mirrors_ = {Mirror("a")};
  const int64_t size = 400000;
  const std::string md5 = Serve("s.bin", testsrv::MakePatternContent(size, 6));
  testsrv::Fault stall;
  stall.times = 1;
  stall.stallAfter = 150000;
  server_.SetFault("/a/s.bin", stall);
  FileOutcome outcome;
  ASSERT_TRUE(Download("s.bin", dir_.Join("s.bin"), md5, size, &outcome));
  EXPECT_EQ(outcome.result, kDownloadOk) << outcome.message;
  auto requests = RequestsFor("/a/s.bin");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].rangeBegin, 150000);
}

// A mirror that stops sending is left for the next one at once: the part
// goes on there from where the stall left it, the stalled mirror not being
// asked again.
TEST_F(DownloadManagerTest, AStalledTransferGoesOnAtTheNextMirror) {
  DownloadTuning tuning;
  tuning.stallSeconds = 1;
  Init(tuning);
  mirrors_ = {Mirror("a"), Mirror("b")};
  const int64_t size = 400000;
  const std::string md5 = Serve("s.bin", testsrv::MakePatternContent(size, 16), {"a", "b"});
  testsrv::Fault stall;
  stall.stallAfter = 150000;
  server_.SetFault("/a/s.bin", stall);
  FileOutcome outcome;
  ASSERT_TRUE(Download("s.bin", dir_.Join("s.bin"), md5, size, &outcome));
  EXPECT_EQ(outcome.result, kDownloadOk) << outcome.message;
  EXPECT_EQ(RequestsFor("/a/s.bin").size(), 1u);
  const auto next = RequestsFor("/b/s.bin");
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].rangeBegin, 150000);
}

// A mirror that stops sending for good: while nothing arrives the speed
// shown is 0 (the panel then says the download waits for the server), and
// once every attempt has stalled the file fails as stopped by the server,
// named with the mirror.
TEST_F(DownloadManagerTest, AMirrorThatStopsSendingFailsAsStalled) {
  DownloadTuning tuning;
  tuning.stallSeconds = 1;
  Init(tuning);
  mirrors_ = {Mirror("a")};
  const int64_t size = 40000;
  const std::string md5 = Serve("quiet.bin", testsrv::MakePatternContent(size, 9));
  testsrv::Fault stall;
  stall.stallAfter = 0;  // the headers, then nothing
  server_.SetFault("/a/quiet.bin", stall);
  FileOutcome outcome;
  manager_.SetJob(size);
  ASSERT_TRUE(Download("quiet.bin", dir_.Join("quiet.bin"), md5, size, &outcome));
  EXPECT_EQ(outcome.result, kDownloadStalled) << outcome.message;
  EXPECT_EQ(outcome.message.rfind("nothing received for too long (", 0), 0u) << outcome.message;
  EXPECT_NE(outcome.message.find(" from " + ServerName(mirrors_[0])), std::string::npos);
  EXPECT_EQ(RequestsFor("/a/quiet.bin").size(), 3u);
  bool shownStill = false;
  for (const auto& [event, left, speed] : host_.Messages())
    shownStill = shownStill || (event == RecordingHost::kSpeed && speed == 0);
  EXPECT_TRUE(shownStill);
}

// The stall time is 2 s rather than 1 s so that a busy test machine pausing
// the process for a moment is not taken for a stalled server.
TEST_F(DownloadManagerTest, SlowButMovingTransferIsNotAFailure) {
  DownloadTuning tuning;
  tuning.stallSeconds = 2;
  Init(tuning);
  mirrors_ = {Mirror("a")};
  const int64_t size = 600000;
  const std::string md5 = Serve("slow.bin", testsrv::MakePatternContent(size, 7));
  testsrv::Fault slow;
  slow.throttle = 150000;  // about 4 s in all, twice the stall time
  server_.SetFault("/a/slow.bin", slow);
  FileOutcome outcome;
  ASSERT_TRUE(Download("slow.bin", dir_.Join("slow.bin"), md5, size, &outcome));
  EXPECT_EQ(outcome.result, kDownloadOk) << outcome.message;
  EXPECT_EQ(RequestsFor("/a/slow.bin").size(), 1u);
}

// Every part of a file starts at once, over plain HTTP as over HTTPS where
// the server speaks only HTTP/1.1: each part's answer stalls after its first
// bytes, so no part can end before all five requests have arrived, each on
// a connection of its own. Then the stalls end and the file completes.
TEST_F(DownloadManagerTest, PartsOfALargeFileAllStartTogether) {
  testsrv::TlsFiles tls;
  ASSERT_TRUE(testsrv::GenerateTlsFiles(dir_.path(), &tls));
  struct Case {
    const char* name;
    bool https;
  };
  const Case cases[] = {{"http", false}, {"https with HTTP/1.1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsrv::TestServer server;
    ASSERT_TRUE(c.https ? server.Start(0, tls.serverCert, tls.serverKey) : server.Start());
    RecordingHost host;
    host.saveFolder = dir_.path();
    host.caFile = tls.caCert;
    DownloadManager manager;
    DownloadTuning tuning;
    tuning.partSize = 256 * 1024;
    manager.Init(&host, tuning);
    const int64_t size = 5 * tuning.partSize;
    const auto content = testsrv::MakePatternContent(size, 21);
    server.AddFile("/a/five.bin", content);
    testsrv::Fault stall;
    stall.times = 5;
    stall.stallAfter = 16 * 1024;
    server.SetFault("/a/five.bin", stall);
    const std::vector<std::string> mirrors = {server.BaseUrl() + "/a/"};

    FileOutcome outcome;
    const std::string local = dir_.Join(std::string("five/") + c.name);
    manager.DownloadFile({.urlPath = "five.bin",
                          .localFile = local,
                          .md5 = testsrv::ContentMd5(*content),
                          .size = size,
                          .mirrors = mirrors,
                          .onDone = outcome.Callback(),
                          .user = 1});
    auto isPart = [](const testsrv::RequestRecord& r) { return r.path == "/a/five.bin"; };
    ASSERT_TRUE(PumpUntil(
        manager, [&] { return server.Requests().size() >= 5 || outcome.called; }, 30));
    ASSERT_TRUE(server.WaitForRequestCount(isPart, 5, 0));
    std::set<uint64_t> connections;
    std::set<int64_t> begins;
    for (const auto& r : server.Requests()) {
      connections.insert(r.connection);
      begins.insert(r.rangeBegin);
    }
    EXPECT_EQ(connections.size(), 5u);
    EXPECT_EQ(begins, (std::set<int64_t>{0, size / 5, 2 * size / 5, 3 * size / 5,
                                         4 * size / 5}));
    EXPECT_FALSE(outcome.called);

    server.ReleaseStalls();
    ASSERT_TRUE(PumpUntil(manager, [&] { return outcome.called; }));
    EXPECT_EQ(outcome.result, kDownloadOk) << outcome.message;
    EXPECT_EQ(Md5Of(local), testsrv::ContentMd5(*content));
  }
}

TEST_F(DownloadManagerTest, PauseHoldsTransfersAndResumeFinishesThem) {
  Init();
  mirrors_ = {Mirror("a")};
  const int64_t size = 6 * kMiB;
  const std::string md5 = Serve("p.bin", testsrv::MakePatternContent(size, 8));
  const std::string md5b = Serve("q.bin", testsrv::MakePatternContent(1000, 9));
  testsrv::Fault slow;
  slow.throttle = 3 * kMiB;
  server_.SetFault("/a/p.bin", slow);

  FileOutcome outcome;
  manager_.DownloadFile({.urlPath = "p.bin",
                         .localFile = dir_.Join("p.bin"),
                         .md5 = md5,
                         .size = size,
                         .mirrors = mirrors_,
                         .onDone = outcome.Callback(),
                         .user = 1});
  ASSERT_TRUE(PumpUntil(manager_, [&] { return manager_.downloaded_bytes() > 0; }));
  manager_.PauseTransfers();
  EXPECT_TRUE(manager_.paused());
  EXPECT_TRUE(host_.HasMessage(RecordingHost::kPaused, 0, 1));
  FileOutcome second;
  manager_.DownloadFile({.urlPath = "q.bin",
                         .localFile = dir_.Join("q.bin"),
                         .md5 = md5b,
                         .size = 1000,
                         .mirrors = mirrors_,
                         .onDone = second.Callback(),
                         .user = 2});
  const int64_t held = manager_.downloaded_bytes();
  for (int i = 0; i < 40; ++i) manager_.PumpTransfers();
  EXPECT_EQ(manager_.downloaded_bytes(), held);
  EXPECT_EQ(manager_.pending_count(), 1u);
  EXPECT_TRUE(RequestsFor("/a/q.bin").empty());
  EXPECT_FALSE(outcome.called);

  manager_.ResumeTransfers();
  EXPECT_FALSE(manager_.paused());
  EXPECT_TRUE(host_.HasMessage(RecordingHost::kPaused, 0, 0));
  ASSERT_TRUE(PumpUntil(manager_, [&] { return outcome.called && second.called; }));
  EXPECT_EQ(outcome.result, kDownloadOk) << outcome.message;
  EXPECT_EQ(second.result, kDownloadOk);
  EXPECT_EQ(Md5Of(dir_.Join("p.bin")), md5);
}

// The user's figure limits the whole download, however many transfers share
// it (a file of two parts, each on its own transfer). Measured on the clock
// the limit refills by, the test's own, moved a twentieth of a second at a
// time: the bytes let through never run ahead of what the clock allows by
// more than one receive buffer, and each time the clock moves they catch up
// with it (no transfer is held longer than the limit asks). However slow the
// machine, the figure is what the limiter does, not what the machine could.
TEST_F(DownloadManagerTest, SpeedLimitHoldsForTheWholeDownload) {
  DownloadTuning tuning;
  tuning.partSize = 8 * kMiB;
  tuning.receiveBufferBytes = 16384;  // the most one transfer may take past the budget
  Init(tuning);
  const int64_t startUs = 1'000'000'000;
  int64_t nowUs = startUs;
  manager_.SetReceiveClock([&nowUs] { return nowUs; });
  host_.SetLimit(0, {true, 4000});  // KB a second
  const int64_t limit = 4000 * 1024;
  EXPECT_EQ(manager_.ReceiveLimit(0), limit);
  EXPECT_EQ(manager_.ReceiveLimit(1), 0);
  mirrors_ = {Mirror("a")};
  const int64_t size = 16 * kMiB;
  const std::string md5 = Serve("l.bin", testsrv::MakePatternContent(size, 10));

  FileOutcome outcome;
  manager_.DownloadFile({.urlPath = "l.bin",
                         .localFile = dir_.Join("l.bin"),
                         .md5 = md5,
                         .size = size,
                         .mirrors = mirrors_,
                         .onDone = outcome.Callback(),
                         .user = 1});
  // A step below the tenth of a second the budget may hold at once, so no
  // refill is cut off while the test looks.
  constexpr int64_t kStepUs = 50'000;
  const auto allowed = [&] { return limit * (nowUs - startUs) / 1'000'000; };
  // The first look starts the transfers and the budget, at the start.
  manager_.PumpTransfers();
  for (int steps = 0;; ++steps) {
    ASSERT_TRUE(PumpUntil(manager_, [&] { return manager_.downloaded_bytes() >= std::min(size, allowed()); }))
        << "held at " << manager_.downloaded_bytes() << " B with " << allowed() << " B allowed";
    ASSERT_LE(manager_.downloaded_bytes(), allowed() + tuning.receiveBufferBytes) << "after " << steps << " steps";
    if (manager_.downloaded_bytes() >= size) break;
    nowUs += kStepUs;
  }
  ASSERT_TRUE(PumpUntil(manager_, [&] { return outcome.called; }));
  EXPECT_EQ(outcome.result, kDownloadOk) << outcome.message;
  EXPECT_EQ(Md5Of(dir_.Join("l.bin")), md5);
  // The file took the time the limit gives it, to a step.
  const int64_t needed = (size - tuning.receiveBufferBytes) * 1'000'000 / limit;
  EXPECT_GE(nowUs - startUs, needed);
  EXPECT_LE(nowUs - startUs, size * 1'000'000 / limit + 2 * kStepUs);
  // Both parts shared the limit.
  EXPECT_EQ(RequestsFor("/a/l.bin").size(), 2u);
}

}  // namespace

namespace {

// A rerun finds files of the job already here (checked before): the job's
// first progress counts them, all at once, before any byte arrives; no
// progress before it tells the present files one by one.
TEST_F(DownloadManagerTest, TheFirstProgressCountsTheFilesAlreadyHere) {
  Init();
  mirrors_ = {Mirror("a")};
  struct Present {
    const char* name;
    int64_t size;
  };
  const Present present[] = {{"p1.bin", 30000}, {"p2.bin", 50000}, {"p3.bin", 70000}};
  int64_t presentBytes = 0;
  std::vector<std::pair<std::string, std::string>> files;  // name, md5
  for (const Present& p : present) {
    const auto content = testsrv::MakePatternContent(p.size, 40);
    const std::string md5 = Serve(p.name, content);
    ASSERT_TRUE(testsrv::WriteContentToFile(*content, dir_.Join(p.name)));
    ASSERT_TRUE(MarkFileChecked(dir_.Join(p.name), md5));
    presentBytes += p.size;
    files.emplace_back(p.name, md5);
  }
  const std::string missingMd5 = Serve("m.bin", testsrv::MakePatternContent(90000, 41));
  std::vector<FileOutcome> outcomes(4);
  for (size_t i = 0; i < 3; ++i)
    manager_.DownloadFile({.urlPath = files[i].first,
                           .localFile = dir_.Join(files[i].first),
                           .md5 = files[i].second,
                           .size = present[i].size,
                           .mirrors = mirrors_,
                           .onDone = outcomes[i].Callback(),
                           .user = 1});
  manager_.DownloadFile({.urlPath = "m.bin",
                         .localFile = dir_.Join("m.bin"),
                         .md5 = missingMd5,
                         .size = 90000,
                         .mirrors = mirrors_,
                         .onDone = outcomes[3].Callback(),
                         .user = 1});
  const int64_t total = presentBytes + 90000;
  manager_.SetJob(total);
  ASSERT_TRUE(PumpUntil(manager_, [&] { return outcomes[3].called; }));
  EXPECT_EQ(outcomes[3].result, kDownloadOk) << outcomes[3].message;
  std::vector<int64_t> progress;
  for (const auto& [event, w, l] : host_.Messages())
    if (event == RecordingHost::kProgress) progress.push_back(l);
  ASSERT_FALSE(progress.empty());
  EXPECT_GE(progress.front(), presentBytes) << "the first progress of " << progress.size();
  EXPECT_EQ(progress.back(), total);
}

}  // namespace

}  // namespace download_manager_test

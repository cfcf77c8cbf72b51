// A file in download: its unfinished parts, the record written from them,
// its hasher and the sizes its mirrors served, kept together for every
// transfer of the file.
#include "project/Launcher/services/download/file_download.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/temp_folder.h"

namespace file_download_test {

namespace {

// MD5 of "abc".
const std::string kAbcMd5 = "900150983cd24fb0d6963f7d28e17f72";

std::shared_ptr<const FileRequest> Request(const std::string& file, const std::string& md5,
                                           int64_t size) {
  auto request = std::make_shared<FileRequest>();
  request->localFile = file;
  request->md5 = md5;
  request->size = size;
  return request;
}

TEST(FileDownloadTest, PrefixAndMissingBytesFollowThePartsAsTheyAreWritten) {
  ResumeRecordWriter records;
  FileDownload file(Request("unused", kAbcMd5, 300), records);
  file.AddPart({0, 0, 99});
  file.AddPart({1, 100, 199});
  file.AddPart({2, 200, 299});
  struct Step {
    PartInfo update;
    int64_t prefix;
    int64_t missing;
  };
  const Step steps[] = {
      {{1, 150, 199}, 0, 250},    // a later part moves: the prefix stays
      {{0, 100, 99}, 150, 150},   // the first part is written: the prefix jumps
      {{1, 200, 199}, 200, 100},
      {{2, 300, 299}, INT64_MAX, 0},
  };
  for (const Step& step : steps) {
    EXPECT_TRUE(file.UpdatePart(step.update));
    EXPECT_EQ(file.WrittenPrefix(), step.prefix) << "part " << step.update.index;
    EXPECT_EQ(file.Missing(), step.missing) << "part " << step.update.index;
  }
  EXPECT_EQ(file.RemovePart(1), 2);
  EXPECT_FALSE(file.UpdatePart({1, 0, 199}));  // gone parts take no progress
  EXPECT_EQ(file.RemovePart(7), 2);            // no such part: nothing changes
  file.ForgetParts();
  EXPECT_FALSE(file.has_parts());
}

TEST(FileDownloadTest, RecordHoldsThePartsAndOnlyAFileWithADigestHasOne) {
  TempFolder dir;
  ResumeRecordWriter records;
  FileDownload checked(Request(dir.Join("a.pak"), kAbcMd5, 300), records);
  checked.ResetParts({{0, 40, 99}, {2, 250, 299}});
  checked.SaveRecord(true);
  checked.SettleRecord();
  ASSERT_TRUE(HasResumeInfo(dir.Join("a.pak"), kAbcMd5));
  checked.RemoveRecord();
  EXPECT_FALSE(HasResumeInfo(dir.Join("a.pak"), kAbcMd5));

  FileDownload unchecked(Request(dir.Join("b.pak"), "", 300), records);
  unchecked.AddPart({0, 0, 299});
  unchecked.SaveRecord(true);
  records.Flush();
  EXPECT_FALSE(std::filesystem::exists(ResumeInfoPath(dir.Join("b.pak"))));
  std::string error;
  unchecked.EnsureHasher(&error);
  EXPECT_EQ(unchecked.hasher(), nullptr);  // nothing to judge it against
}

// A record lies only beside a file at its size: a fresh file that the
// system refuses to size gets none (a kill then leaves a short file, which
// the next start fetches afresh instead of resuming holes).
TEST(FileDownloadTest, AFreshFileThatCannotBeSizedGetsNoRecord) {
  TempFolder dir;
  const std::string path = dir.Join("c.pak");
  std::ofstream(path, std::ios::binary) << "";
  ResumeRecordWriter records;
  const int64_t size = 1 << 20;
  FileDownload file(Request(path, kAbcMd5, size), records);
  // Open for reading only: the system refuses to size it through this.
  file.KeepFreshFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  file.AddPart({0, 0, size - 1});
  EXPECT_FALSE(file.SaveRecord(true));
  EXPECT_FALSE(file.record_handed_over());
  records.Flush();
  EXPECT_FALSE(std::filesystem::exists(ResumeInfoPath(path)));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(FileDownloadTest, RestartedHasherDigestsTheWholeFileAgain) {
  TempFolder dir;
  const std::string path = dir.Join("abc.bin");
  std::ofstream(path, std::ios::binary) << "abc";
  ResumeRecordWriter records;
  const ThreadStarter threads;
  FileDownload file(Request(path, kAbcMd5, 3), records, &threads);
  std::string error;
  FileHasher* first = file.RestartHasher(&error);
  ASSERT_NE(first, nullptr) << error;
  first->Advance(1);
  FileHasher* hasher = file.RestartHasher(&error);
  ASSERT_NE(hasher, nullptr) << error;
  file.AdvanceHasher();  // no parts left: the whole file is final
  hasher->Wait();
  std::string md5;
  ASSERT_TRUE(hasher->Finished(&md5));
  EXPECT_EQ(md5, kAbcMd5);
  EXPECT_EQ(file.EnsureHasher(&error), hasher);
  file.DropHasher();
  EXPECT_EQ(file.hasher(), nullptr);
}

TEST(FileDownloadTest, AHasherWhoseThreadIsRefusedIsNone) {
  TempFolder dir;
  ResumeRecordWriter records;
  const ThreadStarter refusing([](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  FileDownload file(Request(dir.Join("big.pak"), kAbcMd5, 300), records, &refusing);
  std::string error;
  EXPECT_EQ(file.RestartHasher(&error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(file.hasher(), nullptr);
}

TEST(FileDownloadTest, ServedSizesAreKeptOnceEachInTheOrderTheyCame) {
  ResumeRecordWriter records;
  FileDownload file(Request("unused", kAbcMd5, 300), records);
  for (int64_t size : {310, 290, 310, 0}) file.NoteServedSize(size);
  EXPECT_EQ(file.served_sizes(), (std::vector<int64_t>{310, 290, 0}));
  file.ForgetServedSizes();
  EXPECT_TRUE(file.served_sizes().empty());
}

}  // namespace

}  // namespace file_download_test

// The content cache the end-to-end tests share: what it hands out is what
// the generator makes, it is made once however many processes ask at once,
// a changed input makes a new entry in place of the stale one, and the
// shared content cannot be changed through the publisher.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/read_file.h"
#include "tests/support/temp_folder.h"
#include "tools/publisher/content_cache.h"
#include "tools/publisher/content_generator.h"

namespace {

namespace fs = std::filesystem;
using publisher::ContentCache;
using publisher::FileSet;
using publisher::GeneratedContent;

// The files of |content| whose bytes differ from what its maps and patch
// lists say, one line each; empty when every listed file is whole.
std::vector<std::string> DamagedFiles(const GeneratedContent& content) {
  std::vector<std::string> damaged;
  auto check = [&](const std::string& folder, const FileSet& files) {
    for (const auto& [name, record] : files) {
      const std::string bytes = ReadFile(folder + name);
      // A file counts as damaged when either its MD5 or its byte count disagrees with its record,
      // so a truncated file and a same-length overwrite are both caught.
      if (publisher::Md5Hex(bytes) != record.md5 || static_cast<int64_t>(bytes.size()) != record.size)
        damaged.push_back(folder + name);
    }
  };
  for (const auto& [version, files] : content.gameFiles) check(content.GameFolder(version), files);
  for (const auto& [version, files] : content.launcherFiles) check(content.LauncherFolder(version), files);
  // Patch-list keys carry their kind and version, for example "game:1.2" gives version "1.2" and
  // the game patch folder. Any key not starting with "game:" goes to the launcher patch folder. A
  // key with no colon keeps its whole text as the version, because npos + 1 wraps to 0.
  for (const auto& [from, files] : content.patchLists) {
    const std::string version = from.substr(from.find(':') + 1);
    const std::string folder =
        from.rfind("game:", 0) == 0 ? content.GamePatchFolder(version) : content.LauncherPatchFolder(version);
    for (const auto& [name, record] : files) {
      // Patch records are checked by MD5 only, against the file named after the target with
      // ".patch" appended.
      const std::string bytes = ReadFile(folder + name + ".patch");
      if (publisher::Md5Hex(bytes) != record.md5) damaged.push_back(folder + name + ".patch");
    }
  }
  return damaged;
}

// The names in the cache's folder.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  // The names are sorted so that tests can compare them with an expected vector regardless of
  // directory order.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ContentCacheTest, HandsOutWhatTheGeneratorMakesAndMakesItOnce) {
  TempFolder tmp;
  ContentCache cache(tmp.File("cache"));
  GeneratedContent cached;
  std::string error;
  bool made = false;
  // The empty first argument asks for the entry with no input program. The flag made reports
  // whether this call generated the entry rather than reading it.
  ASSERT_TRUE(cache.Get({}, &cached, &error, &made)) << error;
  EXPECT_TRUE(made);
  EXPECT_TRUE(cached.shared);
  // The entry lives at cache folder, then the key, then a trailing slash. Folder helpers append
  // file names directly to that root.
  EXPECT_EQ(cached.root, cache.folder() + "/" + cache.KeyFor({}) + "/");

  GeneratedContent fresh;
  // Generating into a separate folder gives a reference that bypasses the cache, so any difference
  // in the maps shows a fault in the cache.
  ASSERT_TRUE(publisher::GenerateContent(tmp.File("fresh"), &fresh, &error)) << error;
  EXPECT_EQ(cached.gameVersions, fresh.gameVersions);
  EXPECT_EQ(cached.launcherVersions, fresh.launcherVersions);
  EXPECT_EQ(cached.gameFiles, fresh.gameFiles);
  EXPECT_EQ(cached.launcherFiles, fresh.launcherFiles);
  EXPECT_EQ(cached.patchLists, fresh.patchLists);
  EXPECT_EQ(cached.nextVersion, fresh.nextVersion);
  EXPECT_FALSE(cached.gameFiles.empty());
  EXPECT_EQ(DamagedFiles(cached), std::vector<std::string>());

  GeneratedContent again;
  // A second Get with the same input on the same cache must find the entry already on disk.
  ASSERT_TRUE(cache.Get({}, &again, &error, &made)) << error;
  EXPECT_FALSE(made) << "the entry was made a second time";
  EXPECT_EQ(again.root, cached.root);
  EXPECT_EQ(again.gameFiles, cached.gameFiles);
}

// Processes started together all miss: each generates, one rename wins, and
// every process reads whole content from the one entry left.
TEST(ContentCacheTest, ProcessesThatMissAtOnceShareOneWholeEntry) {
  TempFolder tmp;
  const std::string folder = tmp.File("cache");
  constexpr int kProcesses = 3;
  // The distinct exit codes let the parent tell a reader, the one maker and a failure apart from
  // the child's status alone.
  constexpr int kReadIt = 0, kMadeIt = 10, kFailed = 20;
  int start[2];
  // The pipe acts as a start gate. Each child blocks in read until every write end is closed, and
  // the parent closes its ends only after forking all children, so they all reach Get together.
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      char go;
      (void)!::read(start[0], &go, 1);  // returns at the parent's close
      ContentCache cache(folder);
      GeneratedContent content;
      std::string error;
      bool made = false;
      // A child counts as whole only if Get succeeds and every file it was handed matches its
      // records.
      const bool whole = cache.Get({}, &content, &error, &made) && DamagedFiles(content).empty();
      ::_exit(!whole ? kFailed : made ? kMadeIt : kReadIt);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  int makers = 0;
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), kFailed) << "a process found no whole content";
    makers += WEXITSTATUS(status) == kMadeIt;
  }
  // Only the process whose entry survived reports made, so exactly one maker is expected.
  EXPECT_EQ(makers, 1);
  // The folder must hold just the key's entry, with no leftover working folders from the processes
  // that lost.
  EXPECT_EQ(Entries(folder), std::vector<std::string>{ContentCache(folder).KeyFor({})})
      << "a half-made or second entry was left";
}

TEST(ContentCacheTest, AChangedInputMakesANewEntryAndRemovesOnlyTheStaleOne) {
  TempFolder tmp;
  ContentCache cache(tmp.File("cache"));
  const std::string program = tmp.Write("launcher.exe", "launcher program, first build\n");
  std::string error;
  bool made = false;
  GeneratedContent first, standIn, second;
  ASSERT_TRUE(cache.Get(program, &first, &error, &made)) << error;
  ASSERT_TRUE(made);
  // The entry for the empty input takes no part in the change, so the test can check that
  // unrelated entries survive.
  ASSERT_TRUE(cache.Get({}, &standIn, &error, &made)) << error;
  ASSERT_TRUE(made);
  EXPECT_NE(first.root, standIn.root);

  // The same path is rewritten with different bytes, so the key must depend on the program's
  // content, not its path.
  tmp.Write("launcher.exe", "launcher program, second and longer build\n");
  ASSERT_TRUE(cache.Get(program, &second, &error, &made)) << error;
  EXPECT_TRUE(made) << "the entry of the changed program was reused";
  EXPECT_NE(second.root, first.root);
  EXPECT_EQ(ReadFile(second.LauncherFolder(publisher::kLauncherVersionNew) + "launcher.exe"),
            "launcher program, second and longer build\n");
  EXPECT_EQ(DamagedFiles(second), std::vector<std::string>());
  EXPECT_FALSE(fs::exists(first.root)) << "the stale entry was kept";
  EXPECT_TRUE(fs::exists(standIn.root)) << "an entry whose inputs did not change was removed";
  // The two entries left are the one for the empty input and the new one for the changed program.
  EXPECT_EQ(Entries(cache.folder()).size(), 2u);
}

TEST(ContentCacheTest, SharedContentIsNotChangedThroughThePublisher) {
  TempFolder tmp;
  ContentCache cache(tmp.File("cache"));
  GeneratedContent shared;
  std::string error;
  ASSERT_TRUE(cache.Get({}, &shared, &error)) << error;
  const std::string skin = shared.LauncherFolder(publisher::kLauncherVersionNew) + "resources.zip";
  const std::string before = ReadFile(skin);
  const auto filesBefore = shared.launcherFiles;

  // Changing skin links on shared content must fail with an error naming it shared, and must leave
  // both the file on disk and the launcher file map untouched.
  EXPECT_FALSE(publisher::PointSkinLinks(&shared, {{"FAQ", "http://127.0.0.1:1/links/faq.html"}}, &error));
  EXPECT_NE(error.find("shared"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(skin), before);
  EXPECT_EQ(shared.launcherFiles, filesBefore);
}

}  // namespace

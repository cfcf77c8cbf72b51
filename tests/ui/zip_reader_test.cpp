/*
 * Tests the zip reader and the SkinArchive global. Archives are built in memory by BuildZip or,
 * for zip64, by the external zip program, and are opened through OpenZipArchive from memory, a
 * file name or a descriptor. Members are then looked up, described, read whole or extracted in
 * chunks. SkinArchive holds one process-wide handle: SkinArchiveGuard installs it for a test, and
 * FindZipEntry and SkinArchive::ReadEntry go through it, each leaving a result that
 * GetLastZipResult reports. Name cleaning is checked both directly and through lookups, and
 * damaged, oversized, password-protected and non-archive input are checked for their error codes.
 */
#include "ui/zip_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/ui/zip_fixture.h"
#include "ui/skin_archive.h"
#include "ui/wide_text.h"

namespace ui {
namespace {

using testing::BuildZip;
using testing::TempDir;
using testing::ZipMemberSpec;

// Builds deterministic lowercase text from (i * 7 + i / 13) % 26; for example, i = 13 gives (91 +
// 1) % 26 = 14, which is 'o'. The text deflates well yet is no run of one byte, so a misplaced
// chunk shows up as a mismatch.
std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return data;
}

// Opens without a password. The handle reads the bytes of zip where they lie, so the string must
// outlive the handle.
std::unique_ptr<ZipHandle> OpenMemory(const std::string& zip) {
  return OpenZipArchive(zip.data(), zip.size(), kZipFromMemory, nullptr);
}

// Runs Info-ZIP's zip in |folder| with |arguments|; its exit status, or -1
// when it could not be started.
int RunZip(const std::filesystem::path& folder, std::vector<std::string> arguments) {
  // argv points into the strings themselves. The arguments are taken by value, so those buffers
  // stay alive and writable until posix_spawnp has used them.
  std::vector<char*> argv;
  std::string program = "zip";
  argv.push_back(program.data());
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child runs inside folder, so the relative names passed to it become the member names
  // stored in the archive.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "zip", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // A wait that fails, or a child ended by a signal, counts as -1, the same as a child that could
  // not be started.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty string, which the callers check for.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  // Parent folders are created first, so nested member names such as text/pattern.txt can be
  // written.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Installs a handle as the skin archive for one scope and closes it on exit, so a failing ASSERT
// still leaves no archive behind for the next test.
class SkinArchiveGuard {
 public:
  explicit SkinArchiveGuard(std::unique_ptr<ZipHandle> handle) { SkinArchive::Set(std::move(handle)); }
  ~SkinArchiveGuard() { SkinArchive::Close(); }
};

TEST(ZipReaderTest, FindsMembersCaseInsensitivelyInTheSkinArchive) {
  const std::string zip = BuildZip({{"resources/themes/default/main.xml", "<Window/>"},
                                    {"resources/lang/en.ini", "STRING_OK=OK"}});
  SkinArchiveGuard skin(OpenMemory(zip));
  // The value -2 cannot be returned for any result, so it shows whether FindZipEntry wrote the
  // index.
  int index = -2;
  ZipEntry entry;
  // The lookup ignores case, and the second member built gets index 1.
  EXPECT_EQ(FindZipEntry(u"Resources/Lang/EN.INI", &index, &entry), kZipOk);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(entry.index, 1);
  EXPECT_EQ(entry.name, u"resources/lang/en.ini");
  // 12 is the length of "STRING_OK=OK".
  EXPECT_EQ(entry.uncompressed_size, 12u);
  EXPECT_EQ(GetLastZipResult(), kZipOk);

  // A miss sets both the out index and entry.index to -1.
  EXPECT_EQ(FindZipEntry(u"resources/lang/ko.ini", &index, &entry), kZipNotFound);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(entry.index, -1);
  EXPECT_EQ(GetLastZipResult(), kZipNotFound);

  std::string text;
  // Backslashes, "." and ".." are cleaned before the lookup, so this resolves to
  // resources/lang/en.ini and the case is then ignored.
  EXPECT_TRUE(SkinArchive::ReadEntry(u"resources\\lang\\.\\..\\lang\\EN.ini", &text));
  EXPECT_EQ(text, "STRING_OK=OK");
}

TEST(ZipReaderTest, FindWithoutSkinArchiveIsABadArgument) {
  // Close makes sure no archive is installed, and resetting the last result shows that
  // kZipBadArgument comes from this call.
  SkinArchive::Close();
  SetLastZipResult(kZipOk);
  int index = 5;
  EXPECT_EQ(FindZipEntry(u"a.txt", &index, nullptr), kZipBadArgument);
  EXPECT_EQ(GetLastZipResult(), kZipBadArgument);
  std::string bytes = "kept";
  EXPECT_FALSE(SkinArchive::ReadEntry(u"a.txt", &bytes));
  // A failed read leaves the caller's string as it was.
  EXPECT_EQ(bytes, "kept");
}

TEST(ZipReaderTest, MemberNamesNeverLeadOutsideTheArchive) {
  struct Case {
    std::u16string stored, described;
  } cases[] = {
      {u"../../a.txt", u"a.txt"},
      {u"C:\\x\\y.png", u"x/y.png"},
      {u"../a", u"a"},
      {u"/etc/passwd", u"etc/passwd"},
      {u"a/../../b", u"b"},
      {u"x/..\\..\\y", u"y"},
      {u"..", u""},
      {u"a/..", u"a/"},
      {u"./ok/name.xml", u"ok/name.xml"},
      {u"plain/name.xml", u"plain/name.xml"},
  };
  // Sanitizing must also be idempotent: cleaning an already cleaned name changes nothing. Traced:
  // "x/..\\..\\y" treats backslashes as separators, the first ".." undoes x, the second would
  // climb out and is dropped, leaving "y"; ".." alone leaves "".
  for (const auto& c : cases) {
    const std::u16string described = ZipReader::SanitizeMemberName(c.stored);
    EXPECT_EQ(described, c.described) << Utf16ToUtf8(c.stored);
    EXPECT_TRUE(ZipReader::SanitizeMemberName(described) == described);
  }

  // The rules apply to what the archive describes.
  const std::string zip = BuildZip({{"../../evil.txt", "x"}, {"C:\\win\\y.png", "y"}});
  auto handle = OpenMemory(zip);
  ASSERT_NE(handle, nullptr);
  ZipEntry entry;
  // GetEntryInfo reports the cleaned name, not the stored one.
  ASSERT_EQ(handle->reader->GetEntryInfo(0, &entry), kZipOk);
  EXPECT_EQ(entry.name, u"evil.txt");
  ASSERT_EQ(handle->reader->GetEntryInfo(1, &entry), kZipOk);
  EXPECT_EQ(entry.name, u"win/y.png");
}

TEST(ZipReaderTest, AMemberIsFoundByTheNameItIsDescribedBy) {
  struct Case {
    std::string stored;
    std::u16string described, data;
  } cases[] = {
      {"../../../x/e.txt", u"x/e.txt", u"escape"},
      {"C:\\win\\y.png", u"win/y.png", u"drive"},
      {"/abs/z.ini", u"abs/z.ini", u"absolute"},
      {"plain/p.xml", u"plain/p.xml", u"plain"},
  };
  std::vector<ZipMemberSpec> members;
  // The data is kept as UTF-16 in the table and stored in the archive as UTF-8 bytes.
  for (const Case& c : cases) members.push_back({c.stored, Utf16ToUtf8(c.data)});
  const std::string zip = BuildZip(members);  // read in place: it outlives the handle
  auto handle = OpenMemory(zip);
  ASSERT_NE(handle, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ZipEntry described;
    ASSERT_EQ(handle->reader->GetEntryInfo(static_cast<int>(i), &described), kZipOk);
    ASSERT_EQ(described.name, c.described) << c.stored;
    // The described name, the stored name and a differently cased described
    // name all lead to the same member and its bytes.
    std::u16string upper = described.name;
    // This upper-cases only ASCII letters, which is all these names contain.
    for (char16_t& ch : upper) ch = (ch >= u'a' && ch <= u'z') ? ch - u'a' + u'A' : ch;
    for (const std::u16string& query : {described.name, Utf8ToUtf16(c.stored), upper}) {
      int index = -1;
      ZipEntry found;
      ASSERT_EQ(handle->reader->FindEntry(query, &index, &found), kZipOk) << c.stored;
      EXPECT_EQ(index, static_cast<int>(i)) << c.stored;
      EXPECT_EQ(found.name, c.described);
      std::string bytes;
      ASSERT_EQ(handle->reader->ReadEntry(index, &bytes), kZipOk);
      EXPECT_EQ(bytes, Utf16ToUtf8(c.data));
    }
  }
  // A cleaned name that no member has is still not found.
  EXPECT_EQ(handle->reader->FindEntry(u"x/../e.txt", nullptr, nullptr), kZipNotFound);
}

TEST(ZipReaderTest, FindAndReadCleanALookedUpNameAlike) {
  const std::string zip = BuildZip({{"aa/x.txt", "x"}, {"res/lang/en.ini", "STRING_OK=OK"}});
  SkinArchiveGuard skin(OpenMemory(zip));
  struct Case {
    std::u16string query;
    int index;  // -1: no member
  } cases[] = {
      {u"aa/x.txt", 0},
      {u"aa/bb/../x.txt", 0},
      {u"aa//x.txt", 0},
      {u"AA\\x.txt", 0},
      {u"./aa/./x.txt", 0},
      {u"/aa/x.txt", 0},
      {u"bb/../aa/x.txt", 0},
      {u"aa/bb/../../aa/x.txt", 0},
      {u"../aa/x.txt", 0},
      {u"res\\lang\\.\\..\\lang\\EN.ini", 1},
      {u"x.txt", -1},
      {u"aa/bb/x.txt", -1},
      {u"aa/x.txt/..", -1},
      {u"aa", -1},
      {u"", -1},
      {u"..", -1},
  };
  // Traced: "aa/x.txt/.." cleans to "aa/", and "aa" names only a folder prefix, so neither is a
  // member; a leading ".." is dropped, so "../aa/x.txt" finds member 0.
  for (const Case& c : cases) {
    const std::string label = Utf16ToUtf8(c.query);
    // -2 is never expected, so each case shows FindZipEntry wrote either the index found or -1.
    int index = -2;
    EXPECT_EQ(FindZipEntry(c.query, &index, nullptr), c.index >= 0 ? kZipOk : kZipNotFound)
        << label;
    EXPECT_EQ(index, c.index) << label;
    std::string bytes;
    EXPECT_EQ(SkinArchive::ReadEntry(c.query, &bytes), c.index >= 0) << label;
    EXPECT_EQ(GetLastZipResult(), c.index >= 0 ? kZipOk : kZipNotFound) << label;
    // Only member 0's bytes are compared; for misses, the check is just the false return and the
    // result code.
    if (c.index == 0) {
      EXPECT_EQ(bytes, "x") << label;
    }
  }
}

// Info-ZIP's "zip -fz" writes every member with zip64 sizes: the directory
// record holds 0xFFFFFFFF and the real sizes sit in the zip64 block.
TEST(ZipReaderTest, Zip64MembersReadAtTheirRealSize) {
  TempDir dir;
  // The fixed seed gives the same noise on every run. Random bytes barely compress, and "-n .bin"
  // has zip store them rather than deflate them.
  std::mt19937 random(38);
  std::string noise(300000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  struct Member {
    std::string name;
    std::string data;
  } members[] = {
      {"text/pattern.txt", Pattern(250000)},  // deflated
      {"noise.bin", noise},                   // stored ("-n .bin")
      {"empty.ini", ""},
  };
  for (const Member& m : members) WriteWholeFile(dir.path() / "in" / m.name, m.data);
  // Members by their names inside "in".
  std::vector<std::string> inside = {"-q", "-fz", "-n", ".bin", "../big.zip"};
  for (const Member& m : members) inside.push_back(m.name);
  ASSERT_EQ(RunZip(dir.path() / "in", inside), 0) << "Info-ZIP's zip (package zip) must be installed";
  const std::string archive = ReadWholeFile(dir.path() / "big.zip");
  ASSERT_FALSE(archive.empty());

  auto handle = OpenMemory(archive);
  ASSERT_NE(handle, nullptr);
  ZipReader& reader = *handle->reader;
  ASSERT_EQ(reader.GetEntryCount(), 3);
  for (const Member& m : members) {
    int index = -1;
    ZipEntry entry;
    ASSERT_EQ(reader.FindEntry(Utf8ToUtf16(m.name), &index, &entry), kZipOk) << m.name;
    EXPECT_EQ(entry.uncompressed_size, m.data.size()) << m.name;
    // A compressed size below 0xFFFFFFFF shows the reader took the real size from the zip64 block,
    // not the placeholder.
    EXPECT_LT(entry.compressed_size, uint64_t{0xFFFFFFFF}) << m.name;

    std::string whole;
    ASSERT_EQ(reader.ReadEntry(index, &whole), kZipOk) << m.name;
    EXPECT_TRUE(whole == m.data) << m.name;

    // In chunks: every chunk but the last is full, nothing past the member.
    std::string chunked;
    std::string buffer(4096, '\0');
    ZipResult last = kZipMoreData;
    // The cap of 1000 calls bounds the loop in case kZipMoreData never ends; 250000 bytes need
    // about 62 calls of 4096.
    for (int calls = 0; calls < 1000 && last == kZipMoreData; ++calls) {
      last = reader.ExtractEntry(index, buffer.data(), buffer.size());
      // A kZipMoreData call fills the whole buffer, while the final call holds only the rest. For
      // the text, 250000 - 61 * 4096 = 144 bytes, and the empty member completes at once with 0.
      const size_t got = last == kZipMoreData ? buffer.size() : m.data.size() - chunked.size();
      if (last == kZipMoreData || last == kZipOk) chunked.append(buffer.data(), got);
    }
    EXPECT_EQ(last, kZipOk) << m.name;
    EXPECT_TRUE(chunked == m.data) << m.name;
  }

  // The same archive read from its file, as the skin package is.
  const std::u16string path = Utf8ToUtf16((dir.path() / "big.zip").string());
  // For a file name, the size argument is 0, and the same calls serve the skin package.
  SkinArchiveGuard skin(OpenZipArchive(path.c_str(), 0, kZipFromFileName, nullptr));
  ASSERT_NE(SkinArchive::Get(), nullptr);
  for (const Member& m : members) {
    std::string bytes;
    ASSERT_TRUE(SkinArchive::ReadEntry(Utf8ToUtf16(m.name), &bytes)) << m.name;
    EXPECT_TRUE(bytes == m.data) << m.name;
  }
}

TEST(ZipReaderTest, ExtractsInChunksUntilTheWholeMemberIsDelivered) {
  const std::string data = Pattern(10000);
  // 0 means the member is stored; Z_DEFLATED means it is deflated.
  for (int method : {0, Z_DEFLATED}) {
    ZipMemberSpec member{"big.bin", data};
    member.method = method;
    const std::string zip = BuildZip({member});  // outlives the reader
    auto handle = OpenMemory(zip);
    ASSERT_NE(handle, nullptr);
    ZipReader* reader = handle->reader.get();
    std::string buffer(4096, '\0');
    std::string got;
    // Each call continues where the previous one stopped: 4096, then 4096, then the last 10000 -
    // 8192 = 1808 bytes with kZipOk.
    EXPECT_EQ(reader->ExtractEntry(0, buffer.data(), buffer.size()), kZipMoreData);
    got += buffer;
    EXPECT_EQ(reader->ExtractEntry(0, buffer.data(), buffer.size()), kZipMoreData);
    got += buffer;
    EXPECT_EQ(reader->ExtractEntry(0, buffer.data(), buffer.size()), kZipOk);
    got.append(buffer, 0, 10000 - 8192);
    EXPECT_EQ(got, data) << "method " << method;

    // A buffer of exactly the member's size completes in one call.
    std::string whole(10000, '\0');
    // After a finished extraction, the next call starts the member again from its first byte.
    EXPECT_EQ(reader->ExtractEntry(0, whole.data(), whole.size()), kZipOk);
    EXPECT_EQ(whole, data);
  }
}

TEST(ZipReaderTest, OpensFromAFileNameAndFromADescriptorInsideAnotherFile) {
  TempDir dir;
  const std::string zip = BuildZip({{"a.txt", "alpha"}, {"b/c.txt", "gamma"}});
  const auto path = dir.Write("skin.zip", zip);
  const std::u16string wide_path = Utf8ToUtf16(path.string());

  auto by_name = OpenZipArchive(wide_path.c_str(), 0, kZipFromFileName, nullptr);
  ASSERT_NE(by_name, nullptr);
  std::string bytes;
  EXPECT_EQ(by_name->reader->ReadEntry(1, &bytes), kZipOk);
  EXPECT_EQ(bytes, "gamma");

  // The archive starts where the descriptor stands: positions are relative
  // to it, as for a package appended to another file.
  const auto appended = dir.Write("appended.bin", std::string(100, '#') + zip);
  const int fd = ::open(appended.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The descriptor stands at offset 100, past the filler, so archive offsets count from there.
  ASSERT_EQ(::lseek(fd, 100, SEEK_SET), 100);
  auto by_fd = OpenZipArchive(&fd, 0, kZipFromHandle, nullptr);
  ASSERT_NE(by_fd, nullptr);
  EXPECT_EQ(by_fd->reader->ReadEntry(0, &bytes), kZipOk);
  EXPECT_EQ(bytes, "alpha");
  by_fd.reset();
  // close succeeds only on an open descriptor, which shows that resetting the handle did not close
  // it.
  EXPECT_EQ(::close(fd), 0);  // the caller's descriptor is left open

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // A pipe cannot seek, so opening fails with kZipNotSeekable.
  EXPECT_EQ(OpenZipArchive(&pipe_fds[0], 0, kZipFromHandle, nullptr), nullptr);
  EXPECT_EQ(GetLastZipResult(), kZipNotSeekable);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(ZipReaderTest, MissingFilesAndNonArchivesAreNoFile) {
  TempDir dir;
  const std::u16string missing = Utf8ToUtf16((dir.path() / "none.zip").string());
  EXPECT_EQ(OpenZipArchive(missing.c_str(), 0, kZipFromFileName, nullptr), nullptr);
  EXPECT_EQ(GetLastZipResult(), kZipNoFile);

  // A readable file that is no archive gives the same kZipNoFile as a missing one.
  const std::u16string text = Utf8ToUtf16(dir.Write("text.zip", "just some text\n").string());
  EXPECT_EQ(OpenZipArchive(text.c_str(), 0, kZipFromFileName, nullptr), nullptr);
  EXPECT_EQ(GetLastZipResult(), kZipNoFile);

  // A few bytes that do not form a valid archive are also refused with kZipNoFile.
  const std::string garbage = "PK\x05\x06 not really";
  EXPECT_EQ(OpenZipArchive(garbage.data(), garbage.size(), kZipFromMemory, nullptr), nullptr);
  EXPECT_EQ(GetLastZipResult(), kZipNoFile);
  // A source kind other than the named ones is a bad argument rather than a missing file.
  EXPECT_EQ(OpenZipArchive(garbage.data(), garbage.size(), 7, nullptr), nullptr);
  EXPECT_EQ(GetLastZipResult(), kZipBadArgument);
}

TEST(ZipReaderTest, DescribesTimesAttributesAndTheMemberCount) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  // 2021-01-02 03:04:05 UTC as a Unix time.
  const int32_t mtime = 1609556645;
  std::string timestamp("UT\x05\x00\x01", 5);
  // The four time bytes are appended low byte first.
  for (int i = 0; i < 4; ++i) timestamp.push_back(static_cast<char>((mtime >> (8 * i)) & 0xFF));

  ZipMemberSpec stamped{"stamped.txt", "s"};
  stamped.local_extra = timestamp;
  stamped.version_made_by = (3u << 8) | 20;           // Unix host
  stamped.external_attributes = 0100644u << 16;        // rw-r--r--
  ZipMemberSpec dos{"dos.txt", "d"};
  dos.external_attributes = 0x21;                      // read-only, archive
  ZipMemberSpec folder{"folder/", ""};
  folder.version_made_by = (3u << 8) | 20;
  folder.external_attributes = (040555u << 16);        // directory, not writable
  const std::string zip = BuildZip({stamped, dos, folder});
  auto handle = OpenMemory(zip);
  ASSERT_NE(handle, nullptr);
  ZipReader* reader = handle->reader.get();

  // Shifts Unix seconds by a fixed offset and multiplies by 10,000,000, so one unit is 100
  // nanoseconds.
  const auto file_time = [](int64_t unix_time) {
    return static_cast<uint64_t>(unix_time + 11644473600LL) * 10000000ull;
  };
  // Every member's DOS stamp from BuildZip is expected to convert to this value.
  const uint64_t dos_time = file_time(1589710830);  // 2020-05-17 10:20:30 UTC

  ZipEntry entry;
  ASSERT_EQ(reader->GetEntryInfo(0, &entry), kZipOk);
  // Only the modification time comes from the extra field; access and creation fall back to the
  // DOS time.
  EXPECT_EQ(entry.modification_time, file_time(mtime));
  EXPECT_EQ(entry.access_time, dos_time);
  EXPECT_EQ(entry.creation_time, dos_time);
  // With a Unix host, attributes come from the mode in the upper 16 bits: rw-r--r-- has write
  // bits, so only the archive flag is set.
  EXPECT_EQ(entry.attributes, kZipAttributeArchive);

  ASSERT_EQ(reader->GetEntryInfo(1, &entry), kZipOk);
  EXPECT_EQ(entry.modification_time, dos_time);
  // The second member sets no host, so its low bits 0x21 are read directly as read-only and
  // archive.
  EXPECT_EQ(entry.attributes, kZipAttributeReadOnly | kZipAttributeArchive);

  ASSERT_EQ(reader->GetEntryInfo(2, &entry), kZipOk);
  // Mode 040555 is a directory with no write bits, so it maps to directory, read-only and archive.
  EXPECT_EQ(entry.attributes,
            kZipAttributeDirectory | kZipAttributeReadOnly | kZipAttributeArchive);

  // Index -1 describes the whole archive: entry.index holds the member count, 3, and the name is
  // empty. 3 and -2 lie outside the range.
  ASSERT_EQ(reader->GetEntryInfo(-1, &entry), kZipOk);
  EXPECT_EQ(entry.index, 3);
  EXPECT_TRUE(entry.name.empty());
  EXPECT_EQ(reader->GetEntryInfo(3, &entry), kZipBadArgument);
  EXPECT_EQ(reader->GetEntryInfo(-2, &entry), kZipBadArgument);
  ::unsetenv("TZ");
  ::tzset();
}

// Damaged members never come back as kZipOk, whether read whole or in
// chunks, stored or deflated.
TEST(ZipReaderTest, CorruptOrLyingMembersAreErrors) {
  const std::string data = Pattern(5000);
  struct Case {
    const char* what;
    int method;
    // Each case changes the built archive in place before it is opened. SetStoredSizes with 1u <<
    // 20 claims a mebibyte, far more than the archive of about 5 KB holds.
    void (*damage)(std::string* zip);
  } cases[] = {
      {"stored, corrupt CRC", 0, [](std::string* z) { testing::FlipDataByte(z, "m.bin", 100); }},
      {"deflated, corrupt data", Z_DEFLATED,
       [](std::string* z) { testing::FlipDataByte(z, "m.bin", 20); }},
      {"deflated, declares more", Z_DEFLATED,
       [](std::string* z) { testing::SetDeclaredSize(z, "m.bin", 6000); }},
      {"deflated, declares less", Z_DEFLATED,
       [](std::string* z) { testing::SetDeclaredSize(z, "m.bin", 4000); }},
      {"stored, declares more than the archive holds", 0,
       [](std::string* z) { testing::SetStoredSizes(z, "m.bin", 1u << 20); }},
      {"stored, declares less", 0, [](std::string* z) { testing::SetStoredSizes(z, "m.bin", 10); }},
  };
  for (const auto& c : cases) {
    ZipMemberSpec member{"m.bin", data};
    member.method = c.method;
    std::string zip = BuildZip({member});
    c.damage(&zip);
    auto handle = OpenMemory(zip);
    ASSERT_NE(handle, nullptr) << c.what;

    std::string whole = "untouched";
    // A failed read leaves the output string untouched.
    EXPECT_EQ(handle->reader->ReadEntry(0, &whole), kZipCorrupt) << c.what;
    EXPECT_EQ(whole, "untouched") << c.what;

    std::string buffer(1024, '\0');
    ZipResult last = kZipMoreData;
    // Undamaged, 5000 bytes would take 5 calls of 1024, so the cap only bounds a reader that never
    // stops.
    for (int calls = 0; calls < 2000 && last == kZipMoreData; ++calls) {
      last = handle->reader->ExtractEntry(0, buffer.data(), buffer.size());
    }
    EXPECT_EQ(last, kZipCorrupt) << c.what;

    // The guard lasts one loop pass and closes the archive before the next case. The SkinArchive
    // path must report the same corruption through GetLastZipResult.
    SkinArchiveGuard skin(OpenMemory(zip));
    EXPECT_FALSE(SkinArchive::ReadEntry(u"m.bin", &whole)) << c.what;
    EXPECT_EQ(GetLastZipResult(), kZipCorrupt) << c.what;
  }
}

TEST(ZipReaderTest, MembersAboveTheBoundAreRefusedBeforeReading) {
  ZipMemberSpec member{"huge.bin", Pattern(1000)};
  std::string zip = BuildZip({member});
  // The declared size is one above kMaxMemberSize, so the read is refused with kZipTooLarge and
  // the output stays empty.
  testing::SetDeclaredSize(&zip, "huge.bin", static_cast<uint32_t>(ZipReader::kMaxMemberSize + 1));
  auto handle = OpenMemory(zip);
  ASSERT_NE(handle, nullptr);
  std::string bytes;
  EXPECT_EQ(handle->reader->ReadEntry(0, &bytes), kZipTooLarge);
  EXPECT_TRUE(bytes.empty());
}

TEST(ZipReaderTest, EmptyMembersReadAsEmpty) {
  const std::string zip = BuildZip({{"empty.ini", ""}});
  auto handle = OpenMemory(zip);
  ASSERT_NE(handle, nullptr);
  // On success, the previous contents are replaced, here by nothing.
  std::string bytes = "old";
  EXPECT_EQ(handle->reader->ReadEntry(0, &bytes), kZipOk);
  EXPECT_TRUE(bytes.empty());
}

TEST(ZipReaderTest, PasswordsOpenOnlyTheirOwnMembers) {
  const std::string data = Pattern(3000);
  ZipMemberSpec secret{"secret.txt", data};
  secret.password = "right";
  const std::string zip = BuildZip({secret, {"open.txt", "plain"}});
  // The passwords tried are a wrong one, none (nullptr), the right one and an empty one; nullptr
  // and "" both compare as empty on the next line.
  for (const char* password : {"wrong", static_cast<const char*>(nullptr), "right", ""}) {
    const std::string label = password ? password : "(none)";
    auto handle = OpenZipArchive(zip.data(), zip.size(), kZipFromMemory, password);
    ASSERT_NE(handle, nullptr);
    std::string bytes;
    const ZipResult result = handle->reader->ReadEntry(0, &bytes);
    // Only "right" may open the protected member; every other choice must give kZipPassword with
    // nothing read.
    if (std::string(password ? password : "") == "right") {
      // A minizip built without decryption cannot open it at all; one with
      // decryption must deliver the exact text.
      EXPECT_TRUE(result == kZipPassword || (result == kZipOk && bytes == data)) << label;
    } else {
      EXPECT_EQ(result, kZipPassword) << label;
      EXPECT_TRUE(bytes.empty()) << label;
    }
    // A password never stands in the way of a member that has none.
    EXPECT_EQ(handle->reader->ReadEntry(1, &bytes), kZipOk) << label;
    EXPECT_EQ(bytes, "plain") << label;
  }
}

// NormalizeZipPath, unlike SanitizeMemberName, leaves a trailing ".." as is: "a/.." stays "a/..",
// while sanitizing gives "a/". Leading ".." and repeated slashes are removed, so "///x" and "../x"
// both become "x".
TEST(SkinArchiveTest, NormalizeZipPath) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u".\\a\\.\\b//c.xml", u"a/b/c.xml"},
      {u"a/../b", u"b"},
      {u"../x", u"x"},
      {u"a/b/../c", u"a/c"},
      {u"resources\\themes\\default\\main\\..\\public\\a.png",
       u"resources/themes/default/public/a.png"},
      {u"///x", u"x"},
      {u"a/..", u"a/.."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SkinArchive::NormalizeZipPath(c.in), c.out) << Utf16ToUtf8(c.in);
  }
}

}  // namespace
}  // namespace ui

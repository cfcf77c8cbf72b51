#include "project/Launcher/skin_package.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/util/string_util.h"
#include "platform/files/file_operations.h"
#include "platform/files/folder_operations.h"
#include "project/Launcher/services/system/launcher_paths.h"
#include "ui/language_table.h"
#include "ui/markup_document.h"
#include "ui/skin_archive.h"
#include "ui/zip_reader.h"

namespace {

constexpr char kThemeFolder[] = "resources/themes/default/";
constexpr char kLanguageFolder[] = "resources/lang/";
constexpr char kPackageBesideProgram[] = "resources.zip";
// The largest package checked (the built one is a few hundred KiB).
constexpr uint64_t kMaxPackageSize = 64ull << 20;

const void* embeddedData = nullptr;
size_t embeddedSize = 0;

std::mutex traceLock;
std::function<void(const std::string&)> traceSink;

void Trace(const std::string& line) {
  std::lock_guard<std::mutex> hold(traceLock);
  if (traceSink) {
    traceSink(line);
  } else {
    std::fprintf(stderr, "launcher: %s\n", line.c_str());
  }
}

bool EndsWith(const std::u16string& text, std::u16string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsLayout(const std::u16string& name) { return EndsWith(name, u".xml"); }

bool IsLanguageTable(const std::u16string& name) {
  const std::u16string folder = kbase::UTF8ToUTF16(kLanguageFolder);
  return name.compare(0, folder.size(), folder) == 0 && EndsWith(name, u".ini");
}

// The members the program reads its windows and texts from: the layouts
// and language tables of the package it carries, which was built with it.
std::vector<std::u16string> NeededMembers() {
  std::vector<std::u16string> names;
  ui::ZipReader carried;
  if (!embeddedData || !embeddedSize ||
      carried.Open(embeddedData, embeddedSize, ui::kZipFromMemory, "") != ui::kZipOk) {
    return names;
  }
  for (int i = 0; i < carried.GetEntryCount(); ++i) {
    ui::ZipEntry entry;
    if (carried.GetEntryInfo(i, &entry) != ui::kZipOk) continue;
    if (IsLayout(entry.name) || IsLanguageTable(entry.name)) names.push_back(entry.name);
  }
  return names;
}

// What is wrong with the member |name| of |package|; empty when nothing.
std::string MemberProblem(ui::ZipReader& package, const std::u16string& name) {
  const std::string printable = kbase::UTF16ToUTF8(name);
  int index = -1;
  if (package.FindEntry(name, &index, nullptr) != ui::kZipOk) return "no " + printable;
  std::string bytes;
  // Bounded: a member that inflates beyond a layout's size is refused
  // before it is read.
  if (package.ReadEntry(index, &bytes, ui::SkinArchive::kMaxLayoutSize) != ui::kZipOk) {
    return "unreadable " + printable;
  }
  ui::MarkupDocument layout;
  if (IsLayout(name) && !layout.LoadFromMember(bytes)) return "malformed " + printable;
  return std::string();
}

// Reads the package at |path| whole into |bytes| and checks it there (the
// archive's directory is walked in many small reads, each a system call on
// a file); what is wrong goes to |problem|, empty when nothing.
bool ReadUsablePackage(const std::string& path, std::string* bytes, std::string* problem) {
  ui::ZipReader package;
  problem->clear();
  if (!platform::ReadFileToString(path, *bytes, kMaxPackageSize)) {
    *problem = "unreadable or larger than " + std::to_string(kMaxPackageSize) + " bytes";
  } else if (package.Open(bytes->data(), bytes->size(), ui::kZipFromMemory, "") != ui::kZipOk) {
    *problem = "not a zip archive";
  } else {
    for (const std::u16string& member : NeededMembers()) {
      *problem = MemberProblem(package, member);
      if (!problem->empty()) break;
    }
  }
  return problem->empty();
}

void SetAside(const std::string& path, const std::string& problem) {
  const std::string aside = path + ".refused";
  const bool moved = platform::MoveFileReplacing(path, aside);
  Trace("skin package " + path + " refused (" + problem + ")" +
        (moved ? ", set aside as " + aside : ", and it cannot be set aside"));
}

// The bytes of the package opened from memory as the skin archive; they live
// until another package is open. Never destroyed: the archive may outlive
// the other statics at exit.
std::unique_ptr<std::string>& OpenPackageBytes() {
  static auto* bytes = new std::unique_ptr<std::string>();
  return *bytes;
}

}  // namespace

bool SkinPackageIsUsable(const std::string& path, std::string* reason) {
  std::string bytes;
  std::string problem;
  const bool usable = ReadUsablePackage(path, &bytes, &problem);
  if (reason) *reason = problem;
  return usable;
}

bool KeepUsableSkinPackage(const std::string& path) {
  std::string bytes;
  std::string problem;
  if (ReadUsablePackage(path, &bytes, &problem)) return true;
  SetAside(path, problem);
  return false;
}

void SetSkinPackageTrace(std::function<void(const std::string& line)> trace) {
  std::lock_guard<std::mutex> hold(traceLock);
  traceSink = std::move(trace);
}

namespace {

std::u16string PackageCopyPath() { return NormalizePathW(UpdateFolderW(), true) + u"tmp_resources.zip"; }

}  // namespace

void SetEmbeddedSkinPackage(const void* data, size_t size) {
  embeddedData = data;
  embeddedSize = size;
}

void RemoveSkinPackageCopy() {
  platform::RemoveFileIfPresent(kbase::UTF16ToUTF8(PackageCopyPath()));
}

bool PrepareSkinPackage() {
  std::error_code error;
  if (std::filesystem::is_regular_file(kPackageBesideProgram, error)) {
    auto bytes = std::make_unique<std::string>();
    std::string problem;
    if (!ReadUsablePackage(kPackageBesideProgram, bytes.get(), &problem)) {
      SetAside(kPackageBesideProgram, problem);
    } else {
      ui::SkinArchive::Close();
      // On a first start the worker's check, which makes the update folder,
      // may not have run yet: the package beside the program wins all the
      // same. The copy holds the bytes that were checked and are opened.
      if (!platform::IsFolder(UpdateFolderW())) platform::CreateFolders(UpdateFolderW());
      const std::u16string copy = PackageCopyPath();
      if (platform::WriteFileAtomically(copy, *bytes)) {
        auto handle = ui::OpenZipArchive(bytes->data(), bytes->size(), ui::kZipFromMemory, "");
        if (handle) ui::SkinArchive::Set(std::move(handle));
        // Only now: the archive that read the older bytes is closed.
        OpenPackageBytes() = std::move(bytes);
        return true;
      }
    }
  }
  ui::SkinArchive::Close();
  OpenPackageBytes().reset();
  if (embeddedData && embeddedSize) {
    auto handle = ui::OpenZipArchive(embeddedData, embeddedSize, ui::kZipFromMemory, "");
    if (handle) ui::SkinArchive::Set(std::move(handle));
  }
  return false;
}

bool ReadSkinThemeFile(const std::string& name, std::string* bytes) {
  const std::string path = kThemeFolder + name;
  if (ui::SkinArchive::ReadEntry(kbase::UTF8ToUTF16(path), bytes)) return true;
  return platform::ReadFileToString(path, *bytes);
}

bool LoadSkinLanguage(const std::string& code) {
  ui::LanguageTable& table = ui::LanguageTable::GetInstance();
  const std::u16string path = kbase::UTF8ToUTF16(kLanguageFolder + code + ".ini");
  if (!ui::SkinArchive::Get()) return table.LoadFromFile(path);
  std::string bytes;
  if (ui::SkinArchive::ReadEntry(path, &bytes)) return table.LoadFromMemory(bytes);
  // A package without the table: no texts, rather than those of another
  // language.
  table.Clear();
  return false;
}

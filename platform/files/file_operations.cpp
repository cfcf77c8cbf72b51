#include "platform/files/file_operations.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <new>

#include "platform/text/utf_conversion.h"

namespace platform {
namespace {

constexpr size_t kCopyBlock = 1 << 16;

// Unique within the process and across processes: two writers of one file
// never share a temporary file.
std::string TemporaryNameFor(const std::string& path) {
  static std::atomic<uint64_t> counter{0};
  return path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1));
}

bool WriteAll(int fd, const char* data, size_t size) {
  size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

// Streams the rest of `in` into `out`.
bool CopyDescriptor(int in, int out) {
  std::unique_ptr<char[]> buffer(new char[kCopyBlock]);
  for (;;) {
    const ssize_t n = ::read(in, buffer.get(), kCopyBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(out, buffer.get(), static_cast<size_t>(n))) return false;
  }
}

void SetError(int* error, int value) {
  if (error != nullptr) *error = value;
}

// Whether a replacement is flushed to the disk before its rename.
enum class Flush { kToDisk, kToPageCache };

// Creates a temporary file beside `path` with `mode`, lets `fill` write it,
// flushes it to the disk (unless |flush| says the page cache suffices) and
// renames it over `path`. On any failure the temporary file is deleted and
// the errno of the failing step reported.
template <typename Fill>
bool ReplaceThroughTemporary(const std::string& path, mode_t mode, bool exactMode, Fill fill,
                             int* error, Flush flush = Flush::kToDisk) {
  if (path.empty()) {
    SetError(error, ENOENT);
    return false;
  }
  const std::string temporary = TemporaryNameFor(path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    SetError(error, errno);
    return false;
  }
  // open() applies the umask; a mode taken from another file is set exactly.
  bool ok = (!exactMode || ::fchmod(fd, mode) == 0) && fill(fd) &&
            (flush == Flush::kToPageCache || ::fsync(fd) == 0);
  int failure = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    SetError(error, failure);
  }
  return ok;
}

}  // namespace

bool ReadStreamToString(std::istream& stream, std::string& out) {
  std::string text;
  char buffer[65536];
  while (stream.read(buffer, sizeof(buffer)) || stream.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(stream.gcount()));
  }
  if (stream.bad()) return false;
  out = std::move(text);
  return true;
}

bool ReadFileToString(const std::string& path, std::string& out, uint64_t maxBytes) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > maxBytes) {
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (!in || !ReadStreamToString(in, text) || text.size() > maxBytes) return false;
  out = std::move(text);
  return true;
}

bool ReadFileToString(const std::u16string& path, std::string& out, uint64_t maxBytes) {
  return ReadFileToString(UTF16ToUTF8(path), out, maxBytes);
}

std::unique_ptr<uint8_t[]> ReadWholeFileHandle(int fd, uint64_t count, uint64_t* size) {
  std::unique_ptr<uint8_t[]> buffer;
  if (count < SIZE_MAX) buffer.reset(new (std::nothrow) uint8_t[count + 1]);
  uint64_t done = 0;
  while (buffer && done < count) {
    const ssize_t n = ::read(fd, buffer.get() + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint64_t>(n);
  }
  if (fd >= 0) ::close(fd);
  if (!buffer || done != count) return nullptr;
  if (size != nullptr) *size = count;
  return buffer;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, int* error) {
  struct stat old;
  const bool replacing = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = replacing ? (old.st_mode & 07777) : 0666;
  return ReplaceThroughTemporary(
      path, mode, replacing, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); },
      error);
}

bool WriteFileAtomically(const std::u16string& path, std::string_view bytes, int* error) {
  return WriteFileAtomically(UTF16ToUTF8(path), bytes, error);
}

bool WriteFileAtomicallyInPieces(const std::string& path,
                                 const std::function<bool(const PieceSink& sink)>& produce, int* error) {
  struct stat old;
  const bool replacing = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = replacing ? (old.st_mode & 07777) : 0666;
  return ReplaceThroughTemporary(
      path, mode, replacing,
      [&](int fd) {
        bool written = true;
        const PieceSink sink = [&](std::string_view piece) {
          written = written && WriteAll(fd, piece.data(), piece.size());
          return written;
        };
        if (produce(sink)) return written;
        // A producer that gave up with every piece written has no errno of
        // its own to report.
        if (written) errno = ECANCELED;
        return false;
      },
      error);
}

bool WriteFileAtomicallyUnflushed(const std::string& path, std::string_view bytes, int* error) {
  struct stat old;
  const bool replacing = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = replacing ? (old.st_mode & 07777) : 0666;
  return ReplaceThroughTemporary(
      path, mode, replacing, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); },
      error, Flush::kToPageCache);
}

bool OverwriteFileInPlace(const std::string& path, std::string_view bytes, int* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, errno);
    return false;
  }
  // One write: a process killed during it finds the old bytes or the new.
  ssize_t n = -1;
  do {
    n = ::pwrite(fd, bytes.data(), bytes.size(), 0);
  } while (n < 0 && errno == EINTR);
  const int failure = n < 0 ? errno : (static_cast<size_t>(n) == bytes.size() ? 0 : ENOSPC);
  ::close(fd);
  SetError(error, failure);
  return failure == 0;
}

namespace {

// Which mode a copy gets: the source's, or a program's.
enum class CopyMode { kSourceMode, kProgramMode };

// The mode of a program copied over `to`: that of the program it replaces,
// exactly; a new program is executable as an installer leaves one (rwx for
// the owner, r-x for the others, less the umask that open() applies).
mode_t ProgramModeFor(const std::string& to, bool* exactMode) {
  struct stat target {};
  *exactMode = ::stat(to.c_str(), &target) == 0 && S_ISREG(target.st_mode);
  return *exactMode ? (target.st_mode & 07777) : 0755;
}

// Copies the regular file `from` over `to` with the mode `how` asks for.
bool CopyRegularFile(const std::string& from, const std::string& to, CopyMode how, int* error) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetError(error, errno);
    return false;
  }
  struct stat source {};
  const int failure = ::fstat(in, &source) != 0 ? errno : (S_ISREG(source.st_mode) ? 0 : EINVAL);
  if (failure != 0) {
    ::close(in);
    SetError(error, failure);
    return false;
  }
  bool exactMode = true;
  const mode_t mode = how == CopyMode::kProgramMode ? ProgramModeFor(to, &exactMode)
                                                    : (source.st_mode & 07777);
  const bool ok = ReplaceThroughTemporary(
      to, mode, exactMode, [&](int out) { return CopyDescriptor(in, out); }, error);
  ::close(in);
  return ok;
}

}  // namespace

bool CopyFileAtomically(const std::string& from, const std::string& to, int* error) {
  return CopyRegularFile(from, to, CopyMode::kSourceMode, error);
}

bool CopyProgramFile(const std::string& from, const std::string& to, int* error) {
  return CopyRegularFile(from, to, CopyMode::kProgramMode, error);
}

bool MoveFileReplacing(const std::string& from, const std::string& to, int* error) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) {
    SetError(error, errno);
    return false;
  }
  // Another file system: copy, then delete the source.
  if (!CopyFileAtomically(from, to, error)) return false;
  RemoveFileIfPresent(from);
  return true;
}

bool RemoveFileIfPresent(const std::string& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool IsLeftoverTemporary(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t mark = name.rfind(".tmp");
  if (mark == std::string::npos || mark == 0) return false;
  const std::string tail = name.substr(mark + 4);
  const size_t underscore = tail.find('_');
  // Decimal as std::to_string writes it: no sign, no leading zero.
  auto digits = [](const std::string& text) {
    return !text.empty() && text.size() <= 19 &&
           text.find_first_not_of("0123456789") == std::string::npos &&
           (text.size() == 1 || text[0] != '0');
  };
  if (underscore == std::string::npos || !digits(tail.substr(0, underscore)) ||
      !digits(tail.substr(underscore + 1))) {
    return false;
  }
  const long long pid = std::stoll(tail.substr(0, underscore));
  // No process id is above the kernel's limit (PID_MAX_LIMIT).
  constexpr long long kPidLimit = 4194304;
  if (pid <= 0 || pid > kPidLimit) return false;
  if (pid == ::getpid()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool SetFileTag(const std::string& path, const std::string& name, const std::string& value) {
  return ::setxattr(path.c_str(), ("user." + name).c_str(), value.data(), value.size(), 0) == 0;
}

bool SetOpenFileTag(int fd, const std::string& name, const std::string& value) {
  return ::fsetxattr(fd, ("user." + name).c_str(), value.data(), value.size(), 0) == 0;
}

bool GetFileTag(const std::string& path, const std::string& name, std::string* value,
                int* error) {
  char buffer[256];  // tags are short; a longer one is not ours
  const ssize_t n = ::getxattr(path.c_str(), ("user." + name).c_str(), buffer, sizeof buffer);
  if (n < 0) {
    if (error != nullptr) *error = errno;
    return false;
  }
  value->assign(buffer, static_cast<size_t>(n));
  return true;
}

bool RemoveFileTag(const std::string& path, const std::string& name) {
  return ::removexattr(path.c_str(), ("user." + name).c_str()) == 0;
}

bool GetOpenFileTag(int fd, const std::string& name, std::string* value, int* error) {
  char buffer[256];  // tags are short; a longer one is not ours
  const ssize_t n = ::fgetxattr(fd, ("user." + name).c_str(), buffer, sizeof buffer);
  if (n < 0) {
    if (error != nullptr) *error = errno;
    return false;
  }
  value->assign(buffer, static_cast<size_t>(n));
  return true;
}

bool RemoveOpenFileTag(int fd, const std::string& name) {
  return ::fremovexattr(fd, ("user." + name).c_str()) == 0;
}

namespace {

// The names of the user's name space in a list of tags as the system gives
// it (each name ends with a NUL), without their "user." prefix.
void UserTagNames(const char* list, ssize_t length, std::vector<std::string>* names) {
  constexpr std::string_view kUser = "user.";
  for (ssize_t at = 0; at < length;) {
    const std::string_view name(list + at);
    at += static_cast<ssize_t>(name.size()) + 1;
    if (name.substr(0, kUser.size()) == kUser) names->emplace_back(name.substr(kUser.size()));
  }
}

}  // namespace

bool ListFileTags(const std::string& path, std::vector<std::string>* names, int* error) {
  names->clear();
  char buffer[1024];  // a game file's tags are few; more fail with ERANGE
  const ssize_t n = ::listxattr(path.c_str(), buffer, sizeof buffer);
  if (n < 0) {
    if (error != nullptr) *error = errno;
    return false;
  }
  UserTagNames(buffer, n, names);
  return true;
}

bool ListOpenFileTags(int fd, std::vector<std::string>* names, int* error) {
  names->clear();
  char buffer[1024];
  const ssize_t n = ::flistxattr(fd, buffer, sizeof buffer);
  if (n < 0) {
    if (error != nullptr) *error = errno;
    return false;
  }
  UserTagNames(buffer, n, names);
  return true;
}

}  // namespace platform

/*
 * Decides whether a file is a complete ELF program this machine can run. Its header is compared
 * with the running program's own header, read through /proc/self/exe. The program headers, each
 * loaded segment and any section table must then fall inside the file's size. All reads are
 * positioned reads through ReadAt, and every bound goes through Within, so offsets taken from the
 * file cannot overflow.
 */
#include "platform/process/program_file.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Reads exactly |size| bytes at |offset|.
bool ReadAt(int fd, uint64_t offset, void* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, static_cast<char*>(out) + done, size - done,
                              static_cast<off_t>(offset + done));
    // Interrupted reads are retried; end of file (0) or any other error before size bytes means
    // failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Always reads a 64-bit header; the class byte is compared afterwards, so a 32-bit file is refused
// there.
bool ReadHeader(int fd, Elf64_Ehdr* header) {
  return ReadAt(fd, 0, header, sizeof *header) &&
         std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0;
}

// The header of the program running now: what a replacement must match.
bool OwnHeader(Elf64_Ehdr* header) {
  const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ReadHeader(fd, header);
  ::close(fd);
  return ok;
}

// |offset| + |count| x |size| within |fileSize|, without overflow.
bool Within(uint64_t offset, uint64_t count, uint64_t size, uint64_t fileSize) {
  if (offset > fileSize) return false;
  // Checked by division instead of multiplication: offset 64, count 3 and size 56 in a 200-byte
  // file give (200-64)/56 = 2 < 3, refused. A size of 0 always passes.
  if (size != 0 && count > (fileSize - offset) / size) return false;
  return true;
}

bool SegmentsWithin(int fd, const Elf64_Ehdr& header, uint64_t fileSize) {
  // The entry size must equal this struct, so each read below maps exactly one header.
  if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
      !Within(header.e_phoff, header.e_phnum, header.e_phentsize, fileSize)) {
    return false;
  }
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (!ReadAt(fd, header.e_phoff + uint64_t{i} * sizeof segment, &segment, sizeof segment)) {
      return false;
    }
    if (segment.p_type == PT_LOAD && !Within(segment.p_offset, 1, segment.p_filesz, fileSize)) {
      return false;
    }
  }
  // The section table, when there is one, is written last: a file cut
  // short loses it first.
  return header.e_shoff == 0 ||
         Within(header.e_shoff, header.e_shnum, header.e_shentsize, fileSize);
}

}  // namespace

bool IsRunnableProgram(const std::string& path) {
  Elf64_Ehdr own;
  if (!OwnHeader(&own)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  Elf64_Ehdr header;
  // Only a regular file can pass; its class, byte order and machine must match this process, and
  // its type must be an executable or a shared object.
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadHeader(fd, &header) &&
                  header.e_ident[EI_CLASS] == own.e_ident[EI_CLASS] &&
                  header.e_ident[EI_DATA] == own.e_ident[EI_DATA] &&
                  header.e_machine == own.e_machine &&
                  (header.e_type == ET_EXEC || header.e_type == ET_DYN) &&
                  SegmentsWithin(fd, header, static_cast<uint64_t>(st.st_size));
  ::close(fd);
  return ok;
}

}  // namespace platform

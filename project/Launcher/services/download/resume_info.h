// The resume record of a file in download: "<file>.cfg" beside it, a JSON
// object {"md5": ..., "infoList": [{"index", "begin", "end"}, ...]} holding the
// parts still to fetch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct stat;

struct PartInfo {
  int32_t index = 0;
  int64_t begin = 0;  // next byte still to be written
  int64_t end = 0;    // last byte of the part, inclusive; finished when begin > end
};

std::string ResumeInfoPath(const std::string& localFile);

// Whether a record is flushed to the disk before it replaces the old one.
// A process killed at any instant finds the old record or the new either
// way (the page cache keeps what was written); only a flushed one survives
// a power loss.
enum class RecordFlush { kToDisk, kToPageCache };

// Writes the record through a temporary file renamed over the old one, so a
// crash leaves either the old or the new record. On a disk too full for the
// temporary file, the new record is written over the old one's bytes (one
// write, padded to the old length). False when nothing was written.
bool SaveResumeInfo(const std::string& localFile, const std::string& md5,
                    const std::vector<PartInfo>& parts,
                    RecordFlush flush = RecordFlush::kToDisk);

// Reads the record of localFile for a file of `size` bytes with the given MD5.
// True with the unfinished parts when the record is valid. A record that
// cannot be read or parsed, has members of the wrong type, another MD5, or a
// part outside 0 <= begin <= end < size is unusable: the file and the record
// are deleted and the result is false (the file is fetched anew). A valid
// record whose parts are all finished deletes nothing and gives false: the
// caller checks the file's MD5.
bool LoadResumeInfo(const std::string& localFile, const std::string& md5, int64_t size,
                    std::vector<PartInfo>* parts);

// True when localFile surely has no record on disk.
bool HasNoResumeInfo(const std::string& localFile);

// True when the record can be read and names this MD5. Deletes nothing.
bool HasResumeInfo(const std::string& localFile, const std::string& md5);

// A file whose MD5 has matched is marked as checked: its digest, size and
// modification time are kept with the file (a file tag, so the record's
// absence still means the file is complete). A later start that finds the
// mark and the file unchanged takes the file without hashing it again; a
// file written, truncated or replaced since has another size or time and is
// hashed again. False where the file system keeps no tags (the file is then
// hashed again at the next start, as without the mark). The mark is short
// enough to stay in the file's inode on ext4: reading it reads no block.
bool MarkFileChecked(const std::string& localFile, const std::string& md5);
// The same mark on the file open at |fd|, as |status| (its fstat, taken
// before its bytes were read for the digest) found it: a change after that
// moment leaves the mark stale.
bool MarkOpenFileChecked(int fd, const struct stat& status, const std::string& md5);
bool IsFileChecked(const std::string& localFile, const std::string& md5, int64_t size);
// The digest and size a file's mark holds while the file is unchanged since
// it was marked (a rename keeps the mark: a file moved into place keeps its
// proof); false without a mark or after a change.
bool CheckedDigest(const std::string& localFile, std::string* md5, int64_t* size);
// The same of the file open at |fd|, as |status| (its fstat) found it: the
// tags are listed in one look, so a file without a mark costs no failed read.
bool OpenFileCheckedDigest(int fd, const struct stat& status, std::string* md5);

// One look at a file through its check mark (a single system call for a
// missing file, two for a file without a mark: its mark is also looked for
// under the name earlier launchers gave it): whether the file is there at all and, for a marked
// file, its size and whether the mark proves it (|md5| at |size|, unchanged
// since it was marked).
struct CheckedLook {
  bool known = false;   // the look could tell; nothing below is known otherwise
  bool absent = false;  // no file at the path
  bool proved = false;
  int64_t size = -1;    // the size a marked file has now; -1 for one without a mark
};
CheckedLook LookAtCheckedFile(const std::string& localFile, const std::string& md5,
                              int64_t size);

// Divides a file of `size` bytes (> 0) into parts of `partSize` bytes.
std::vector<PartInfo> DivideIntoParts(int64_t size, int64_t partSize);

// File operations in place of the system's ReadFile, CopyFile, MoveFileEx and
// DeleteFile: every file the program reads whole, rewrites, copies, moves or
// deletes goes through here, so they all behave the same way.
//
// Rewriting, copying and the copy half of a move work through a temporary
// file beside the destination: the data is written, flushed to the disk
// (fsync) and only then renamed over the destination. A crash or a full disk
// therefore leaves either the old file or the whole new one, never a part.
//
// File mode: a rewritten file keeps the mode of the file it replaces (a new
// file gets 0666 less the umask); a copy takes the mode of its source, so an
// executable stays executable, unless it is asked to keep the mode of the
// file it replaces (a program replaced by a file that was downloaded).
//
// Paths are UTF-8, or UTF-16 where an overload takes a std::u16string. The
// functions keep no state and may be called on any thread for distinct files.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr uint64_t kUnboundedRead = std::numeric_limits<uint64_t>::max();

// Everything from the stream's position to its end; false, with `out`
// unchanged, on a read error.
bool ReadStreamToString(std::istream& stream, std::string& out);

// The whole content of a regular file of at most `maxBytes`; false, with
// `out` unchanged, when it cannot be read, is no regular file or is larger.
bool ReadFileToString(const std::string& path, std::string& out,
                      uint64_t maxBytes = kUnboundedRead);
bool ReadFileToString(const std::u16string& path, std::string& out,
                      uint64_t maxBytes = kUnboundedRead);

// Reads exactly `count` bytes from the descriptor into a buffer of count + 1
// bytes; none when fewer arrive, a read fails or memory runs out. The
// descriptor is closed in every case; `size` (when given) gets the count.
std::unique_ptr<uint8_t[]> ReadWholeFileHandle(int fd, uint64_t count, uint64_t* size);

// Replaces the file's content with `bytes` through a temporary file (see
// above). True when the new content is in place; otherwise the old file is
// untouched, no temporary file is left and `error` (when given) gets the
// errno of the step that failed.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, int* error = nullptr);
bool WriteFileAtomically(const std::u16string& path, std::string_view bytes,
                         int* error = nullptr);

// Receives the pieces of a file's content in order; false when they could
// not be written (the producer then stops).
using PieceSink = std::function<bool(std::string_view piece)>;

// Replaces the file's content as WriteFileAtomically does, with the pieces
// |produce| hands to the sink, so that a large content is written without
// being held whole. A false from |produce| fails the replacement: the old
// file stays, and `error` (when given) gets ECANCELED.
bool WriteFileAtomicallyInPieces(const std::string& path,
                                 const std::function<bool(const PieceSink& sink)>& produce,
                                 int* error = nullptr);

// The same replacement without flushing the temporary file to the disk: a
// process killed at any instant leaves the old content or the new (the page
// cache keeps what was written), a power loss may leave neither. For files
// rewritten many times a second whose loss costs only work (a download's
// resume record: the file's digest catches what a power loss undid).
bool WriteFileAtomicallyUnflushed(const std::string& path, std::string_view bytes,
                                  int* error = nullptr);

// Writes `bytes` over the start of the existing file at `path` in one write,
// without making a file or a temporary: for a disk too full for a new file.
// The file keeps any longer tail (the caller pads the new content to the old
// length). False, with the errno, when there is no such file or the write
// could not be made whole.
bool OverwriteFileInPlace(const std::string& path, std::string_view bytes, int* error = nullptr);

// Copies `from` over `to` through a temporary file beside `to`; `to` is the
// old file or the whole copy, with the source's mode. Errors as above.
bool CopyFileAtomically(const std::string& from, const std::string& to, int* error = nullptr);

// The same copy for a program whose source was downloaded, without execute
// permission: `to` keeps its own mode when it exists; a new `to` gets a
// program's mode (rwxr-xr-x less the umask), never the source's. Either way
// the program can be started afterwards.
bool CopyProgramFile(const std::string& from, const std::string& to, int* error = nullptr);

// Renames `from` over `to`. Across file systems the file is copied atomically
// and the source deleted afterwards. Errors as above.
bool MoveFileReplacing(const std::string& from, const std::string& to, int* error = nullptr);

// Deletes the file when there is one. True when no file is left at `path`
// (deleted, or there was none); false when it could not be deleted.
bool RemoveFileIfPresent(const std::string& path);

// True when |path| names a temporary file of the writers above whose process
// has ended (killed mid-write): "<name>.tmp<pid>_<n>" with no process <pid>
// running. A temporary of a running process is still being written.
bool IsLeftoverTemporary(const std::string& path);

// A short value kept with the file by the file system under `name` (an
// extended attribute in the user namespace): it follows the file through a
// rename and goes with it. False where the file system keeps none, or when
// the file has no such value.
bool SetFileTag(const std::string& path, const std::string& name, const std::string& value);
// The same tag on the file open at |fd|: no path is looked up again.
bool SetOpenFileTag(int fd, const std::string& name, const std::string& value);
// |error|, when given, gets the reason of a false answer (ENOENT: no file,
// ENODATA: no such tag, ENOTSUP: no tags on this file system).
bool GetFileTag(const std::string& path, const std::string& name, std::string* value,
                int* error = nullptr);
// Removes the tag; false when the file had none or keeps no tags.
bool RemoveFileTag(const std::string& path, const std::string& name);
// The names of the file's tags, in one look (ListOpenFileTags's answer, by
// path; ENOENT: no file).
bool ListFileTags(const std::string& path, std::vector<std::string>* names, int* error = nullptr);
// The same on the file open at |fd|.
bool GetOpenFileTag(int fd, const std::string& name, std::string* value, int* error = nullptr);
bool RemoveOpenFileTag(int fd, const std::string& name);
// The names of the tags of the file open at |fd|, in one look: a file
// without tags is told so without a failed read of each tag it might have.
// False with |error| (ENOTSUP: no tags on this file system) when the list
// cannot be read.
bool ListOpenFileTags(int fd, std::vector<std::string>* names, int* error = nullptr);

}  // namespace platform

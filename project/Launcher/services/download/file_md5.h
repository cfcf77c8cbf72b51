// The MD5 digest of a whole file, as the version maps and the resume records
// write it: 32 lower-case hexadecimal digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

// Reads the stream to its end, hashing every byte; `md5` gets the 32
// lower-case hexadecimal digits and `size` the byte count. Closes the stream.
// False, with empty `md5`, when a read fails: a digest of part of a file is
// never reported.
bool FileMd5(std::ifstream& file, std::string& md5, int64_t& size);

// Hashes the file at `path`; true when its digest equals `expected` exactly
// (case-sensitive; an empty expectation never matches). The outputs are
// cleared first and stay so when the file cannot be read.
bool CheckFileMd5(const std::string& path, const std::string& expected, std::string& md5,
                  int64_t& size);

// Hashes the file open at |fd| from where it stands to its end through
// |buffer|. |knownSize| is the size the file had (its fstat) or -1: a read
// that comes short once that many bytes are in is taken as the end, which
// spares the read that would only find it. |onBytes|, when given, hears of
// every block read and stops the hash by answering false. True with |md5|
// and the byte count in |size|; false (|md5| empty) when a read fails or the
// hash is stopped.
bool OpenFileMd5(int fd, int64_t knownSize, char* buffer, size_t bufferBytes, std::string* md5,
                 int64_t* size, const std::function<bool(int64_t)>& onBytes = {});

// Bytes this process has read back from files to hash them (whole-file
// digests and the downloads' read-back), for the traces and the tests that
// show what a restart costs.
int64_t HashedFileBytes();
void CountHashedFileBytes(int64_t bytes);

// Threads worth hashing files on at once: the machine's cores, at most four,
// beyond which the disk rather than the hash sets the pace.
size_t HashingThreadsForTheMachine();

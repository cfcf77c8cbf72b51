/*
 * Unpacks a zlib stream stored in a window of a file and serves reads from one region of the
 * unpacked bytes. Packed input is read with pread 128 KiB at a time, and each read unpacks exactly
 * the requested bytes. SetRegion moves forward by unpacking and discarding bytes, and restarts
 * from the first packed byte when the region lies behind. Any failure sets broken_ and keeps the
 * first errno, after which every call fails. Init must succeed before any read.
 */
#include "project/Launcher/services/patch/patch_inflater.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

// Packed bytes read from the file at a time, and the room used to unpack
// bytes that are only passed over.
constexpr uint64_t kInputBytes = 128 << 10;
constexpr uint64_t kSkipBytes = 64 << 10;

}  // namespace

// end_ starts at the raw size, so until SetRegion is called the region is the whole patch.
PatchInflater::PatchInflater(int fd, uint64_t packedOffset, uint64_t packedSize, uint64_t rawSize)
    : fd_(fd),
      packed_begin_(packedOffset),
      packed_end_(packedOffset + packedSize),
      raw_size_(rawSize),
      next_input_(packedOffset),
      end_(rawSize) {}

PatchInflater::~PatchInflater() {
  // inflateEnd is called only when inflateInit succeeded.
  if (initialised_) inflateEnd(&stream_);
}

bool PatchInflater::Init() {
  input_.reset(new (std::nothrow) uint8_t[kInputBytes]);
  if (!input_ || inflateInit(&stream_) != Z_OK) return false;
  initialised_ = true;
  return true;
}

bool PatchInflater::Fail(int error) {
  broken_ = true;
  // Only the first error is kept. A 0 marks a fault not reported by the system, such as a bad
  // stream or a short file.
  if (error_ == 0) error_ = error;
  return false;
}

bool PatchInflater::Restart() {
  if (inflateReset(&stream_) != Z_OK) return Fail(0);
  stream_.avail_in = 0;
  next_input_ = packed_begin_;
  position_ = 0;
  ended_ = false;
  return true;
}

void PatchInflater::SetRegion(uint64_t begin, uint64_t end) {
  // Both bounds are clamped, so Skip never passes end_. For example, SetRegion(40, 30) from
  // position 10 skips 20 bytes.
  end_ = std::min(end, raw_size_);
  begin = std::min(begin, end_);
  if (broken_) return;
  // zlib cannot seek backwards, so an earlier region means unpacking again from the start. A
  // failing Skip leaves broken_ set, which makes later reads fail.
  if (begin < position_ && !Restart()) return;
  Skip(begin - position_);
}

bool PatchInflater::Skip(uint64_t n) {
  uint8_t scratch[kSkipBytes];
  while (n > 0) {
    const uint64_t step = std::min(n, kSkipBytes);
    if (!Inflate(scratch, step)) return false;
    n -= step;
  }
  return true;
}

bool PatchInflater::Read(void* out, uint64_t n) {
  if (broken_ || n > Remaining()) return false;
  return Inflate(static_cast<uint8_t*>(out), n);
}

bool PatchInflater::Refill() {
  const uint64_t want = std::min(kInputBytes, packed_end_ - next_input_);
  // All packed bytes have been read but more output is still wanted.
  if (want == 0) return Fail(0);  // the stream needs more than the packed size
  for (;;) {
    const ssize_t got = pread(fd_, input_.get(), want, static_cast<off_t>(next_input_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(errno);
    if (got == 0) return Fail(0);  // the file is shorter than it said
    next_input_ += static_cast<uint64_t>(got);
    stream_.next_in = input_.get();
    stream_.avail_in = static_cast<uInt>(got);
    return true;
  }
}

bool PatchInflater::Inflate(uint8_t* out, uint64_t n) {
  if (broken_) return false;
  // Output past the raw size, or any output after the stream end, is treated as damage.
  if (n > raw_size_ - position_ || (ended_ && n > 0)) return Fail(0);
  stream_.next_out = out;
  stream_.avail_out = static_cast<uInt>(n);
  while (stream_.avail_out > 0) {
    if (stream_.avail_in == 0 && !Refill()) return false;
    const int z = inflate(&stream_, Z_NO_FLUSH);
    if (z == Z_STREAM_END) {
      ended_ = true;
      if (stream_.avail_out > 0) return Fail(0);  // unpacks to less than the raw size
    } else if (z != Z_OK && !(z == Z_BUF_ERROR && stream_.avail_in == 0)) {
      return Fail(0);
    }
  }
  position_ += n;
  return true;
}

bool PatchInflater::Finish() {
  if (broken_) return false;
  if (!Skip(raw_size_ - position_)) return false;
  // What follows the patch is passed over, one byte more than it may hold
  // telling a stream that goes on too long.
  uint64_t allowed = MostUnpackedBytes(raw_size_) - raw_size_;
  uint8_t scratch[kSkipBytes];
  while (!ended_) {
    if (stream_.avail_in == 0 && !Refill()) return false;
    const uInt room = static_cast<uInt>(std::min<uint64_t>(allowed + 1, kSkipBytes));
    stream_.next_out = scratch;
    stream_.avail_out = room;
    const int z = inflate(&stream_, Z_NO_FLUSH);
    const uint64_t produced = room - stream_.avail_out;
    if (produced > allowed) return Fail(0);
    allowed -= produced;
    if (z == Z_STREAM_END) {
      ended_ = true;
    } else if (z != Z_OK && !(z == Z_BUF_ERROR && stream_.avail_in == 0)) {
      return Fail(0);
    }
  }
  return true;
}

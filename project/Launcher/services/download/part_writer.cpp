/*
 * Parses the head of a ranged HTTP answer line by line into the status, the Content-Range start
 * and total, and Content-Length. It judges once from these whether the body may be written, then
 * writes chunks with pwrite at explicit offsets, so no file position is shared. StartAnswer must
 * come before each request's headers. A status line also resets the state, so only the last answer
 * of a redirect chain is judged.
 */
#include "project/Launcher/services/download/part_writer.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>

namespace {

// Reads the decimal number at |i|, moving past it; -1 when there is none or
// it does not fit.
int64_t ReadNumber(std::string_view text, size_t& i) {
  int64_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    // Stops before value * 10 + 9 could pass INT64_MAX, leaving i on the digit that did not fit.
    if (value > (INT64_MAX - 9) / 10) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return digits > 0 ? value : -1;
}

void SkipSpaces(std::string_view text, size_t& i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
}

bool StartsWithNoCase(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() &&
         strncasecmp(line.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

bool PartWriter::Open(const std::string& file, std::string* error) {
  // Closes any file held before, so a reopen does not keep the earlier descriptor open.
  Close();
  fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ >= 0) return true;
  *error = "open:(" + file + ") failed,errno:" + std::to_string(errno);
  return false;
}

void PartWriter::Adopt(int fd) {
  Close();
  fd_ = fd;
}

void PartWriter::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void PartWriter::StartAnswer() {
  answer_ = Answer::kPending;
  status_ = 0;
  range_begin_ = -1;
  range_total_ = -1;
  content_length_ = -1;
}

void PartWriter::OnHeaderLine(const char* data, size_t n) {
  const std::string_view line(data, n);
  size_t i = 0;
  if (StartsWithNoCase(line, "HTTP/")) {
    // A new answer (after a redirect, or a 100 Continue) starts.
    StartAnswer();
    i = line.find(' ');
    if (i == std::string_view::npos) return;
    SkipSpaces(line, i);
    // A missing or unreadable code, which ReadNumber gives as -1, becomes 0, and anything over 999
    // is held to 999.
    status_ = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(ReadNumber(line, i), 999)));
  } else if (StartsWithNoCase(line, "content-range:")) {
    // "bytes a-b/total", or "bytes */total" with a 416.
    i = 14;
    SkipSpaces(line, i);
    if (!StartsWithNoCase(line.substr(i), "bytes")) return;
    i += 5;
    SkipSpaces(line, i);
    if (i < line.size() && line[i] == '*') {
      ++i;
    } else {
      range_begin_ = ReadNumber(line, i);
      if (range_begin_ < 0 || i >= line.size() || line[i] != '-') {
        range_begin_ = -1;
        return;
      }
      ++i;
      // A bad end value leaves range_total_ unset, so served_size falls back to what the status
      // gives.
      if (ReadNumber(line, i) < 0) return;
    }
    if (i < line.size() && line[i] == '/') {
      ++i;
      range_total_ = ReadNumber(line, i);
    }
  } else if (StartsWithNoCase(line, "content-length:")) {
    i = 15;
    SkipSpaces(line, i);
    content_length_ = ReadNumber(line, i);
  }
}

int64_t PartWriter::served_size() const {
  if (range_total_ >= 0) return range_total_;
  if (status_ == 200) return content_length_;
  return -1;
}

PartWriter::Answer PartWriter::Judge(int64_t next, int64_t last, int64_t fileSize) {
  if (answer_ != Answer::kPending) return answer_;
  const int64_t served = served_size();
  const bool answersFile = status_ == 200 || status_ == 206 || status_ == 416;
  // Example: for a 1000-byte file, a 206 with total 1000 that starts at next is kPart, and any
  // other total is kSizeMismatch. A 416 of the right size reaches only the last branch and is
  // kRefused.
  if (answersFile && served >= 0 && served != fileSize) {
    answer_ = Answer::kSizeMismatch;
  } else if (status_ == 206) {
    answer_ = range_begin_ == next ? Answer::kPart : Answer::kRefused;
  } else if (status_ == 200) {
    // Example: a 200 of 1000 bytes asked for bytes 0..999 is kPart, and the same answer to a
    // request for bytes 500..999 is kWholeFile.
    answer_ = (next == 0 && last == fileSize - 1) ? Answer::kPart : Answer::kWholeFile;
  } else {
    answer_ = Answer::kRefused;
  }
  return answer_;
}

bool PartWriter::WriteAt(const char* data, size_t n, int64_t offset, size_t* written) {
  *written = 0;
  while (*written < n) {
    // pwrite may take fewer bytes than asked, so the loop writes the rest at the offset moved on
    // by what is done, and it retries after a signal.
    const ssize_t w = pwrite(fd_, data + *written, n - *written,
                             static_cast<off_t>(offset + static_cast<int64_t>(*written)));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    if (w == 0) {
      errno = ENOSPC;  // the system took nothing: as good as no room
      return false;
    }
    *written += static_cast<size_t>(w);
  }
  return true;
}

std::string SizeMismatchText(const std::string& urlPath, const std::vector<int64_t>& servedSizes,
                             int64_t mapSize) {
  std::string sizes;
  for (size_t i = 0; i < servedSizes.size(); ++i) {
    // Example: sizes 10, 20 and 30 give "10, 20 and 30".
    if (i > 0) sizes += i + 1 == servedSizes.size() ? " and " : ", ";
    sizes += std::to_string(servedSizes[i]);
  }
  const char* whose = servedSizes.size() > 1 ? "the servers' files have " : "the server's file has ";
  return "size mismatch for " + urlPath + ": " + whose + sizes + " bytes, the version map says " +
         std::to_string(mapSize);
}

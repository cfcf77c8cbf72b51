#pragma once
// The whole content of a file as bytes; empty when it cannot be read. A file
// of known size is read in one go (the tests read programs of over 100 MB);
// one that reports no size (under /proc) is read to its end.

#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  in.seekg(0);
  if (size <= 0) {
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!in.read(bytes.data(), size)) return {};
  return bytes;
}

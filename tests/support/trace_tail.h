#pragma once
// The end of a program's trace, printed when a test has failed: the last
// lines of its record and of the log files it keeps, so that a failure seen
// once (under load, in CI) says what the program did last.

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace trace_tail {

inline constexpr size_t kLines = 40;

// The last |count| lines of |lines|, under a heading, to stderr.
inline void Print(const std::string& heading, const std::vector<std::string>& lines, size_t count = kLines) {
  const size_t from = lines.size() > count ? lines.size() - count : 0;
  std::fprintf(stderr, "--- %s: last %zu of %zu lines\n", heading.c_str(), lines.size() - from, lines.size());
  for (size_t i = from; i < lines.size(); ++i) std::fprintf(stderr, "  %s\n", lines[i].c_str());
}

// The same for the file at |path|; nothing when it does not exist.
inline void PrintFile(const std::string& heading, const std::string& path, size_t count = kLines) {
  std::ifstream in(path);
  if (!in) return;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  Print(heading + " (" + path + ")", lines, count);
}

// True while the running test has failed.
inline bool TestFailed() {
  return testing::UnitTest::GetInstance()->current_test_info() != nullptr && testing::Test::HasFailure();
}

}  // namespace trace_tail

#include "project/Launcher/services/download/curl_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "project/Launcher/services/download/download_manager.h"

namespace curl_library_test {

namespace {

// Whether libcurl's shared object is mapped into this process.
bool CurlMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(CurlLibrary::kSoname) != std::string::npos) return true;
  }
  return false;
}

// Each check runs in a fresh process of its own (the test program started
// again for this test alone), in which nothing has used libcurl yet.
class CurlLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The download manager's start (the worker's, which the UI thread waits
// for) loads no libcurl; the first handle loads it, once, and it works.
TEST_F(CurlLibraryTest, LoadedByTheFirstTransferNotByTheManagersStart) {
  EXPECT_EXIT(
      {
        DownloadManager manager;
        manager.Init(nullptr);
        if (CurlLibrary::IsLoaded() || CurlMapped()) std::_Exit(1);
        CURL* easy = curl_easy_init();
        if (easy == nullptr) std::_Exit(2);
        if (!CurlLibrary::IsLoaded() || !CurlMapped() || !CurlLibrary::Get().error().empty()) std::_Exit(3);
        // A text option and the answer read back through a pointer.
        const std::string url = "http://127.0.0.1:9/launcher/map.txt";
        if (curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) != CURLE_OK) std::_Exit(4);
        // A number, a 64-bit size and a callback: each read as libcurl reads it.
        if (curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 1L) != CURLE_OK) std::_Exit(5);
        if (curl_easy_setopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t{1} << 40) != CURLE_OK) std::_Exit(6);
        curl_write_callback write = [](char*, size_t size, size_t count, void*) { return size * count; };
        if (curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write) != CURLE_OK) std::_Exit(7);
        // An unknown option is refused as libcurl refuses it.
        if (curl_easy_setopt(easy, static_cast<CURLoption>(CURLOPTTYPE_LONG + 9999), 1L) == CURLE_OK) std::_Exit(8);
        char* effective = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK) std::_Exit(9);
        if (effective == nullptr || url != effective) std::_Exit(10);
        curl_easy_cleanup(easy);
        manager.Shutdown();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A download manager that never transferred leaves libcurl unloaded through
// its whole life, its shutdown and its end included.
TEST_F(CurlLibraryTest, AManagerThatNeverTransferredNeverLoadsIt) {
  EXPECT_EXIT(
      {
        {
          DownloadManager manager;
          manager.Init(nullptr);
          manager.PumpTransfers();
          manager.Shutdown();
        }
        std::_Exit(CurlLibrary::IsLoaded() || CurlMapped() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace curl_library_test

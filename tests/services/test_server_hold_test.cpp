// The test server's held answer, on which the window tests rely to show a
// download in the middle for as long as they take: the body up to the held
// offset at once, then a byte every 200 ms (slow but moving, so a client's
// stall limit never ends it) until the test releases it, then the rest on
// the same answer.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tools/test_server/test_server.h"

namespace {

constexpr char kPath[] = "/held.bin";
constexpr int64_t kSize = 20000;
constexpr int64_t kHeldAfter = 5000;

size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

TEST(TestServerHoldTest, AHeldAnswerMovesSlowlyPastAClientsStallLimitUntilReleasedThenEndsWhole) {
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start());
  const auto content = testsrv::MakePatternContent(kSize, 7);
  server.AddFile(kPath, content);
  testsrv::Fault hold;
  hold.holdAfter = kHeldAfter;
  server.SetFault(kPath, hold);

  std::string received;
  CURLcode result = CURLE_FAILED_INIT;
  std::thread client([&] {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return;
    const std::string url = server.BaseUrl() + kPath;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    // Less than a byte a second for a second is a stall.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 1L);
    result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
  });

  // Held: the held bytes, then at least ten more, one at a time (two
  // seconds at the least, twice the client's stall limit), and not the rest.
  EXPECT_GE(server.WaitForBytesSent(kPath, kHeldAfter + 10, 60000), kHeldAfter + 10);
  EXPECT_LT(server.BytesSent(kPath), kSize);
  server.ReleaseStalls();
  client.join();

  EXPECT_EQ(result, CURLE_OK) << curl_easy_strerror(result);
  std::string whole(static_cast<size_t>(kSize), '\0');
  ASSERT_TRUE(content->Read(0, whole.data(), whole.size()));
  EXPECT_EQ(received, whole);
  EXPECT_EQ(server.Requests().size(), 1u) << "the held answer ended and was asked for again";
}

}  // namespace

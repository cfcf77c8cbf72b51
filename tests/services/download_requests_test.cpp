// Synchronous requests, probes, the usage-event transport and TLS.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "project/Launcher/services/download/download_manager.h"
#include "tests/services/download_test_support.h"
#include "tests/support/temp_folder.h"
#include "tools/test_server/test_server.h"

namespace download_requests_test {

namespace {

// Captures what a MemoryDoneCallback hands over so the test can check it after the synchronous
// call returns. The lambda captures this, so the struct must outlive any call that could still
// invoke it.
struct MemoryOutcome {
  bool called = false;
  int32_t result = 99;
  std::string key, body, message;
  MemoryDoneCallback Callback() {
    return [this](int32_t, int32_t r, std::string k, const char* data, int64_t length,
                  std::string text) {
      called = true;
      result = r;
      key = std::move(k);
      // Copies exactly length bytes, so bodies with zero bytes survive. A null data pointer is
      // swapped for an empty literal, so assign never dereferences null.
      body.assign(data ? data : "", static_cast<size_t>(length));
      message = std::move(text);
    };
  }
};

// Each test gets a fresh test server and a manager bound to a recording host. Tests inspect the
// server's request log rather than the manager's internals.
class DownloadRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp ends the test here if the server cannot start, so no request is sent to a
    // missing server.
    ASSERT_TRUE(server_.Start());
    manager_.Init(&host_);
  }
  std::string Url(const std::string& path) { return server_.BaseUrl() + path; }
  // Flattens the server's log into "METHOD target" strings in arrival order, so tests can compare
  // the exact sequence of attempts across mirrors.
  std::vector<std::string> Targets() {
    std::vector<std::string> out;
    for (const auto& r : server_.Requests()) out.push_back(r.method + " " + r.target);
    return out;
  }

  testsrv::TestServer server_;
  RecordingHost host_;
  DownloadManager manager_;
  // The mirrors the test's requests go to.
  std::vector<std::string> mirrors_;
};

TEST_F(DownloadRequestsTest, ProbeTellsPresentAndMissingFiles) {
  server_.AddFile("/b/KVOR.exe.patch", testsrv::MakeStringContent("patchbytes"));
  mirrors_ = {Url("/a/"), Url("/b/")};
  // Missing on the first mirror: the answer is final, no other mirror asked.
  bool exists = true;
  int32_t result = 99;
  std::string key;
  ASSERT_TRUE(manager_.ProbeRemoteFile(
      mirrors_, "KVOR.exe.patch", "",
      [&](int32_t, int32_t r, std::string k, bool e, std::string) {
        result = r, exists = e, key = k;
      },
      3));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(exists);
  EXPECT_EQ(key, "KVOR.exe.patch");
  EXPECT_EQ(Targets(), (std::vector<std::string>{"GET /a/KVOR.exe.patch"}));

  mirrors_ = {Url("/b/")};
  ASSERT_TRUE(manager_.ProbeRemoteFile(
      mirrors_, "KVOR.exe.patch", "",
      [&](int32_t, int32_t r, std::string, bool e, std::string) { result = r, exists = e; }, 3));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(exists);
  // The probe asks only for the first byte. A 206 answer to "bytes=0-0" tells the file exists
  // without transferring it.
  EXPECT_EQ(server_.Requests().back().range, "bytes=0-0");
  EXPECT_EQ(server_.Requests().back().status, 206);

  mirrors_ = {};
  // With no mirrors the call returns false before any request. The null callback is then never
  // invoked.
  EXPECT_FALSE(manager_.ProbeRemoteFile(mirrors_, "x", "", nullptr, 0));
}

TEST_F(DownloadRequestsTest, RequestsTryEachMirrorThreeTimesInOrder) {
  testsrv::Fault error;
  error.status = 500;
  error.body = "boom";
  server_.AddFile("/a/version_map.txt", testsrv::MakeStringContent("{}"));
  server_.AddFile("/b/version_map.txt", testsrv::MakeStringContent("{}"));
  // Both mirrors answer every request with 500. The times field, left unset here, does not stop
  // the fault after some count.
  server_.SetFault("/a/version_map.txt", error);
  server_.SetFault("/b/version_map.txt", error);
  mirrors_ = {Url("/a/"), Url("/b")};
  MemoryOutcome outcome;
  // The call returns true even though every attempt failed; failure comes through the callback.
  // Its message is the HTTP status as text ("500"), not the body "boom".
  EXPECT_TRUE(manager_.DownloadMemory(mirrors_, "version_map.txt", "", outcome.Callback(), 1));
  EXPECT_EQ(outcome.result, kDownloadStartFailed);
  EXPECT_EQ(outcome.message, "500");
  EXPECT_EQ(outcome.key, "version_map.txt");
  const std::string a = "GET /a/version_map.txt", b = "GET /b/version_map.txt";
  // Attempts are grouped per mirror. Three on /a, then three on /b, gives 2 × 3 = 6 requests.
  EXPECT_EQ(Targets(), (std::vector<std::string>{a, a, a, b, b, b}));

  // The second mirror recovers after one failure: its answer is handed over.
  server_.ClearRequests();
  server_.ClearFaults();
  // Four faulted answers outlast the three attempts on /a, so /a never succeeds. ClearFaults left
  // /b without a fault, so its first attempt succeeds and ends the loop: a, a, a, b.
  error.times = 4;
  server_.SetFault("/a/version_map.txt", error);
  server_.AddFile("/b/version_map.txt", testsrv::MakeStringContent("{\"v\":2}"));
  MemoryOutcome second;
  manager_.DownloadMemory(mirrors_, "version_map.txt", "", second.Callback(), 1);
  EXPECT_EQ(second.result, kDownloadOk);
  EXPECT_EQ(second.body, "{\"v\":2}");
  EXPECT_EQ(Targets(), (std::vector<std::string>{a, a, a, b}));

  mirrors_ = {};
  MemoryOutcome none;
  // An empty mirror list both returns false and still calls back, with kDownloadNoMirror and a
  // fixed message.
  EXPECT_FALSE(manager_.DownloadMemory(mirrors_, "v", "", none.Callback(), 1));
  EXPECT_EQ(none.result, kDownloadNoMirror);
  EXPECT_EQ(none.message, "DownloadMemory URL is empty");
}

// A server that answers without HTTP (here: a line of text, then the end of
// the connection) is named by libcurl's own message, not by the generic text
// of its result code.
TEST_F(DownloadRequestsTest, AnswerWithoutHttpIsNamedByLibcurlsMessage) {
  // Binding to port 0 on loopback lets the kernel pick a free port. getsockname reads that port
  // back for the mirror URL.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  socklen_t length = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
  const int attempts = DownloadManager::kAttemptsPerMirror;
  std::thread answerer([listener] {
    // Accepts exactly as many connections as one mirror gets attempts. join therefore returns once
    // the manager has made its last retry.
    for (int i = 0; i < attempts; ++i) {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd < 0) return;
      char request[4096];
      (void)!recv(fd, request, sizeof request, 0);
      const char answer[] = "not a web server\n";
      (void)!send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
      close(fd);
    }
  });
  mirrors_ = {"http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/"};
  MemoryOutcome outcome;
  manager_.DownloadMemory(mirrors_, "get/urls?key=a&udid=b", "", outcome.Callback(), 1);
  // DownloadMemory is synchronous, so the outcome is already filled here. Joining first keeps the
  // listener open until every attempt has been answered.
  answerer.join();
  close(listener);
  EXPECT_EQ(outcome.result, kDownloadStartFailed);
  EXPECT_EQ(outcome.message, "Received HTTP/0.9 when not allowed");
  // A path with a query string is used unchanged as the key.
  EXPECT_EQ(outcome.key, "get/urls?key=a&udid=b");
}

TEST_F(DownloadRequestsTest, PostBodiesAndBoundedAnswers) {
  server_.AddFile("/gate", testsrv::MakeStringContent("{\"ok\":1}"));
  // 3 << 20 is 3 MiB, three times the 1 MiB limit set for the bounded manager.
  server_.AddFile("/huge", testsrv::MakePatternContent(3 << 20, 1));
  mirrors_ = {Url("/")};
  MemoryOutcome posted;
  // A non-empty third argument turns the request into a POST with that body. The key becomes path
  // + "/" + body, giving "gate/key=1".
  manager_.DownloadMemory(mirrors_, "gate", "key=1", posted.Callback(), 1);
  EXPECT_EQ(posted.result, kDownloadOk);
  EXPECT_EQ(posted.key, "gate/key=1");
  EXPECT_EQ(server_.Requests().back().method, "POST");
  EXPECT_EQ(server_.Requests().back().body, "key=1");

  DownloadManager bounded;
  DownloadTuning tuning;
  tuning.maxAnswerBytes = 1 << 20;
  bounded.Init(&host_, tuning);
  MemoryOutcome huge;
  // FetchUrlMemory takes one full URL instead of mirrors plus a path. The answer bound still
  // applies: 3 MiB against a 1 MiB cap fails, and at most 1 MiB is kept.
  bounded.FetchUrlMemory(Url("/huge"), "", huge.Callback(), 1);
  EXPECT_EQ(huge.result, kDownloadStartFailed);
  EXPECT_LE(huge.body.size(), 1u << 20);

  MemoryOutcome missing;
  manager_.FetchUrlMemory(Url("/nothing"), "", missing.Callback(), 1);
  EXPECT_EQ(missing.result, kDownloadStartFailed);
  // A missing file is reported like the 500 case: start failure, with the status code as the
  // message.
  EXPECT_EQ(missing.message, "404");
}

TEST_F(DownloadRequestsTest, PostJsonSendsJsonOrTheAttributionQuery) {
  server_.AddFile("/track/json_track", testsrv::MakeStringContent("{\"status\":1}"));
  server_.AddFile("/v1/adjust", testsrv::MakeStringContent("ok"));
  manager_.SetEndpointsForTesting(Url("/track/json_track?token=abc"), Url("/v1/adjust"));
  manager_.PostJson("{\"event\":\"start\"}", manager_.track_url());
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/track/json_track?token=abc");
  EXPECT_EQ(requests[0].body, "{\"event\":\"start\"}");
  EXPECT_EQ(requests[0].headers["content-type"], "application/json; charset=UTF-8");
  // post_response holds the body of the answer to the last PostJson.
  EXPECT_EQ(manager_.post_response(), "{\"status\":1}");

  // Sent to the attribution URL, the same call becomes a GET. The payload is appended after '?' as
  // the query, and the request has no body.
  manager_.PostJson("a=1&b=2", manager_.GetAttributionUrl());
  requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, "/v1/adjust?a=1&b=2");
  EXPECT_TRUE(requests[1].body.empty());
}

TEST_F(DownloadRequestsTest, QueuedEventsLeaveOneAtATimeInOrder) {
  server_.AddFile("/t1", testsrv::MakeStringContent("ok"));
  server_.AddFile("/t2", testsrv::MakeStringContent("ok"));
  server_.AddFile("/now", testsrv::MakeStringContent("ok"));
  manager_.SendEvent("second-url-1", Url("/t2"), false);
  manager_.SendEvent("first-url-1", Url("/t1"), false);
  manager_.SendEvent("second-url-2", Url("/t2"), false);
  manager_.SendEvent("first-url-2", Url("/t1"), false);
  // Only the event flagged true goes out at once. The four others wait in the queue.
  manager_.SendEvent("at-once", Url("/now"), true);
  EXPECT_EQ(manager_.queued_event_count(), 4u);
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.Requests()[0].body, "at-once");

  // Each call sends at most one queued event. Six calls for four events means the last two find
  // the queue empty and send nothing.
  for (int i = 0; i < 6; ++i) manager_.SendQueuedEvent();  // two calls find nothing
  std::vector<std::string> sent;
  for (const auto& r : server_.Requests()) sent.push_back(r.path + ":" + r.body);
  // Events leave grouped by URL: /t1 comes before /t2 although /t2 was queued first. Within each
  // URL the queuing order is kept.
  EXPECT_EQ(sent, (std::vector<std::string>{"/now:at-once", "/t1:first-url-1", "/t1:first-url-2",
                                            "/t2:second-url-1", "/t2:second-url-2"}));
  EXPECT_EQ(manager_.queued_event_count(), 0u);
}

// A request waiting on a silent server ends once the manager stops, with no
// further attempt and no callback.
TEST_F(DownloadRequestsTest, StoppingAbortsARequestInProgress) {
  testsrv::Fault stall;
  // With stallAfter at 0 the answer for /a/gate.json stalls, so the worker's request hangs until
  // Stop.
  stall.stallAfter = 0;
  server_.AddFile("/a/gate.json", testsrv::MakeStringContent("{}"));
  server_.SetFault("/a/gate.json", stall);
  mirrors_ = {Url("/a/"), Url("/b/")};
  MemoryOutcome outcome;
  // DownloadMemory blocks, so it runs on its own thread while the main thread stops the manager.
  std::thread worker(
      [&] { manager_.DownloadMemory(mirrors_, "gate.json", "", outcome.Callback(), 1); });
  // Waits up to 30000 ms for the request to reach the server. Stop then hits a request in flight,
  // not one not yet started.
  ASSERT_TRUE(server_.WaitForRequest(
      [](const testsrv::RequestRecord& r) { return r.path == "/a/gate.json"; }, 30000));
  manager_.Stop();
  worker.join();
  EXPECT_FALSE(outcome.called);
  // Exactly one request: no retry on /a, and /b is never asked.
  EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST(DownloadTlsTest, PeersAreVerifiedAgainstTheConfiguredCa) {
  TempFolder dir;
  testsrv::TlsFiles tls;
  ASSERT_TRUE(testsrv::GenerateTlsFiles(dir.path(), &tls));
  testsrv::TestServer server;
  ASSERT_TRUE(server.Start(0, tls.serverCert, tls.serverKey));
  const int64_t size = 200000;
  auto content = testsrv::MakePatternContent(size, 11);
  server.AddFile("/m/file.bin", content);
  server.AddFile("/m/gate.json", testsrv::MakeStringContent("{\"gate\":true}"));

  RecordingHost trusting;
  // caFile on the host is the CA the manager verifies the server against. It is the one that
  // issued this server's certificate.
  trusting.caFile = tls.caCert;
  DownloadManager manager;
  manager.Init(&trusting);
  const std::vector<std::string> mirrors = {server.BaseUrl() + "/m/"};
  MemoryOutcome gate;
  manager.DownloadMemory(mirrors, "gate.json", "", gate.Callback(), 1);
  EXPECT_EQ(gate.result, kDownloadOk) << gate.message;
  EXPECT_EQ(gate.body, "{\"gate\":true}");
  FileOutcome file;
  manager.DownloadFile({.urlPath = "file.bin",
                        .localFile = dir.Join("file.bin"),
                        .md5 = testsrv::ContentMd5(*content),
                        .size = size,
                        .mirrors = mirrors,
                        .onDone = file.Callback(),
                        .user = 1});
  // DownloadFile is asynchronous. PumpUntil drives the manager until the completion callback has
  // run.
  ASSERT_TRUE(PumpUntil(manager, [&] { return file.called; }));
  EXPECT_EQ(file.result, kDownloadOk) << file.message;

  // Another CA does not know this server.
  TempFolder otherDir;
  testsrv::TlsFiles otherTls;
  // A second, independently generated CA that did not sign the server's certificate.
  ASSERT_TRUE(testsrv::GenerateTlsFiles(otherDir.path(), &otherTls));
  RecordingHost stranger;
  stranger.caFile = otherTls.caCert;
  DownloadManager other;
  other.Init(&stranger);
  const std::vector<std::string> otherMirrors = {server.BaseUrl() + "/m/"};
  MemoryOutcome refused;
  other.DownloadMemory(otherMirrors, "gate.json", "", refused.Callback(), 1);
  EXPECT_EQ(refused.result, kDownloadStartFailed);
  EXPECT_TRUE(refused.body.empty());
  FileOutcome refusedFile;
  other.DownloadFile({.urlPath = "file.bin",
                      .localFile = dir.Join("other.bin"),
                      .md5 = testsrv::ContentMd5(*content),
                      .size = size,
                      .mirrors = otherMirrors,
                      .onDone = refusedFile.Callback(),
                      .user = 1});
  ASSERT_TRUE(PumpUntil(other, [&] { return refusedFile.called; }));
  // The file path reports kDownloadTransferFailed, unlike the memory path's kDownloadStartFailed.
  // Its message includes libcurl's numeric code for peer verification failure.
  EXPECT_EQ(refusedFile.result, kDownloadTransferFailed);
  EXPECT_NE(refusedFile.message.find(std::to_string(CURLE_PEER_FAILED_VERIFICATION)),
            std::string::npos)
      << refusedFile.message;
}

// Plain schemes only, also where a redirect points.
TEST_F(DownloadRequestsTest, OnlyHttpAndHttpsAreFollowed) {
  mirrors_ = {"file:///etc/"};
  MemoryOutcome local;
  manager_.DownloadMemory(mirrors_, "hostname", "", local.Callback(), 1);
  EXPECT_EQ(local.result, kDownloadStartFailed);
  EXPECT_TRUE(local.body.empty());

  testsrv::Fault redirect;
  redirect.status = 302;
  redirect.location = "file:///etc/hostname";
  server_.AddFile("/a/hostname", testsrv::MakeStringContent("x"));
  server_.SetFault("/a/hostname", redirect);
  mirrors_ = {Url("/a/")};
  MemoryOutcome redirected;
  manager_.DownloadMemory(mirrors_, "hostname", "", redirected.Callback(), 1);
  EXPECT_EQ(redirected.result, kDownloadStartFailed);
  // The redirect's target scheme is rejected with libcurl's own message, so the file is never
  // read.
  EXPECT_EQ(redirected.message, "Protocol \"file\" not supported or disabled in libcurl");
  EXPECT_TRUE(redirected.body.empty());

  // A redirect to another http path is followed.
  redirect.location = Url("/b/real");
  server_.SetFault("/a/moved", redirect);
  server_.AddFile("/a/moved", testsrv::MakeStringContent("x"));
  server_.AddFile("/b/real", testsrv::MakeStringContent("real"));
  MemoryOutcome moved;
  manager_.DownloadMemory(mirrors_, "moved", "", moved.Callback(), 1);
  EXPECT_EQ(moved.result, kDownloadOk);
  // The body comes from /b/real, showing the http redirect was followed.
  EXPECT_EQ(moved.body, "real");
}

}  // namespace

}  // namespace download_requests_test

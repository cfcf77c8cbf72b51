/*
 * Runs a loopback HTTP/1.1 server for tests, plain or over TLS, that serves registered or on-disk
 * content, logs each request and can be set to misbehave per path. Start binds the socket and
 * starts an accept thread, which gives each connection its own worker thread running Serve; Serve
 * calls HandleRequest once per request until the connection ends. HandleRequest parses the
 * request, logs it, applies any Fault taken for the path and passes GET bodies to SendAnswer,
 * which writes them in chunks while updating the log. The files, folder, faults, log, connection
 * list and stall flag are guarded by mutex_, and cv_ wakes both test threads waiting on the log
 * and workers waiting on a stall. The Make*Content helpers build the Content objects, and
 * GenerateTlsFiles produces the certificate files Start can take.
 */
#include "tools/test_server/test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>

extern char** environ;

namespace testsrv {

namespace {
// Pages for the browser tests are served as HTML; everything else stays a
// plain byte stream (which a browser takes as a download).
std::string ContentTypeOf(const std::string& path) {
  // Only a suffix of exactly ".html" counts, case-sensitive, so "a.HTML" or "a.htm" are served as
  // octet-stream.
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && path.substr(dot) == ".html") return "text/html; charset=utf-8";
  return "application/octet-stream";
}
}  // namespace


namespace {

// A request is dropped with its connection once more than this many bytes are buffered and the
// blank line ending its head has still not appeared.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
// An announced body longer than this ends the connection before any of the body is read.
constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;
// Largest body slice SendAnswer reads and writes in one step; also the cap on its buffer.
constexpr size_t kChunk = 64 * 1024;

class StringContent : public Content {
 public:
  explicit StringContent(std::string bytes) : bytes_(std::move(bytes)) {}
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  bool Read(int64_t offset, char* out, size_t n) const override {
    // A read must lie fully inside the bytes: offset equal to the size with n of zero succeeds,
    // and anything reaching past the end fails without copying.
    if (offset < 0 || static_cast<uint64_t>(offset) + n > bytes_.size()) return false;
    memcpy(out, bytes_.data() + offset, n);
    return true;
  }

 private:
  std::string bytes_;
};

// Bytes are a pseudo-random block of a prime length, shifted by a value that
// changes from one repetition to the next, so misplaced data never matches.
class PatternContent : public Content {
  // Copies |n| bytes of |src| to |out|, each plus |shift| (modulo 256), eight
  // at a time: a sanitizer checks each access, and contents of a hundred
  // megabytes are read several times over.
  static void AddToEachByte(const char* src, char* out, size_t n, unsigned char shift) {
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t add = 0x0101010101010101ull * shift;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t x = 0;
      // Example for one byte: 0xff plus shift 1 gives 0x7f+0x01 = 0x80 in the low part, the top
      // bits xor to 0x80, and the two give 0x00 with no carry into the next byte.
      std::memcpy(&x, src + i, 8);
      // The low seven bits of each byte add without reaching the next byte;
      // the top bit takes the two top bits and that carry.
      const uint64_t sum = ((x & kLow7) + (add & kLow7)) ^ ((x ^ add) & kHigh);
      std::memcpy(out + i, &sum, 8);
    }
    // The last bytes, fewer than eight, are added one at a time and wrap the same way.
    for (; i < n; ++i) out[i] = static_cast<char>(static_cast<unsigned char>(src[i]) + shift);
  }

 public:
  static constexpr size_t kPeriod = 65521;
  PatternContent(int64_t size, uint32_t seed) : size_(size), block_(kPeriod) {
    uint32_t x = seed * 2654435761u + 0x9e3779b9u;
    // A zero state would stay zero under the shift-and-xor steps below and give an all-zero block.
    if (x == 0) x = 1;
    // Each byte is the low byte of the next generator state, so the same seed always yields the
    // same block.
    for (auto& b : block_) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<char>(x & 0xff);
    }
  }
  int64_t Size() const override { return size_; }
  bool Read(int64_t offset, char* out, size_t n) const override {
    if (offset < 0 || offset + static_cast<int64_t>(n) > size_) return false;
    while (n > 0) {
      // Walks the range one block repetition at a time: with offset 65520 and n 3, the first pass
      // takes 1 byte at block index 65520 with round 0, and the second takes 2 bytes from index 0
      // with round 1, so shift 131.
      const uint64_t round = static_cast<uint64_t>(offset) / kPeriod;
      const size_t at = static_cast<size_t>(static_cast<uint64_t>(offset) % kPeriod);
      const size_t take = std::min(n, kPeriod - at);
      AddToEachByte(block_.data() + at, out, take, static_cast<unsigned char>(round * 131u));
      out += take;
      offset += static_cast<int64_t>(take);
      n -= take;
    }
    return true;
  }

 private:
  int64_t size_;
  std::vector<char> block_;
};

// A file served from disk, opened for each read: a publisher serving a game
// of 100,000 files would otherwise hold as many descriptors open.
class DiskContent : public Content {
 public:
  // The size is taken once, here; a missing file gives size 0, and later changes to the file do
  // not change Size.
  explicit DiskContent(const std::string& path) : path_(path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) size_ = st.st_size;
  }
  int64_t Size() const override { return size_; }
  bool Read(int64_t offset, char* out, size_t n) const override {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // pread may return fewer bytes than asked, so it loops; end of file or an error stops it, and
    // the read then fails because bytes remain.
    while (n > 0) {
      const ssize_t got = pread(fd, out, n, offset);
      if (got <= 0) break;
      out += got;
      offset += got;
      n -= static_cast<size_t>(got);
    }
    close(fd);
    return n == 0;
  }

 private:
  std::string path_;
  int64_t size_ = 0;
};

std::string Lower(std::string s) {
  // Casts through unsigned char, since passing a negative char value to tolower is undefined.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  // Leading spaces and tabs are removed; at the end a carriage return is removed too, so header
  // values keep no stray CR.
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// Any status not listed here gets the phrase "Status".
const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Parses "bytes=a-b" or "bytes=a-"; false for anything else.
bool ParseRange(const std::string& value, int64_t* begin, int64_t* end) {
  const std::string v = Trim(value);
  // rfind at position 0 is a prefix test.
  if (v.rfind("bytes=", 0) != 0) return false;
  const std::string rangeText = v.substr(6);
  const size_t dash = rangeText.find('-');
  // A leading dash (a suffix range such as "bytes=-500"), a missing dash and any list of ranges
  // are all rejected.
  if (dash == std::string::npos || dash == 0 || rangeText.find(',') != std::string::npos)
    return false;
  try {
    // stoll must consume the whole text before the dash, so "bytes=5x-9" fails; an open end is
    // reported as -1, and an end below the start fails.
    size_t used = 0;
    *begin = std::stoll(rangeText.substr(0, dash), &used);
    if (used != dash || *begin < 0) return false;
    const std::string tail = rangeText.substr(dash + 1);
    if (tail.empty()) {
      *end = -1;
    } else {
      *end = std::stoll(tail, &used);
      if (used != tail.size() || *end < *begin) return false;
    }
  } catch (...) {
    return false;
  }
  return true;
}

// Runs a program found on PATH with stdout and stderr sent to /dev/null and waits for it; returns
// true only when it exits normally with status 0, so a child killed by a signal counts as a
// failure.
bool RunQuiet(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  // waitpid is retried when a signal interrupts it; any other error gives up.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::shared_ptr<Content> MakeStringContent(std::string bytes) {
  return std::make_shared<StringContent>(std::move(bytes));
}

std::shared_ptr<Content> MakePatternContent(int64_t size, uint32_t seed) {
  return std::make_shared<PatternContent>(size, seed);
}

// Each call stats the file anew, so the size is the one at this call.
std::shared_ptr<Content> MakeDiskContent(const std::string& path) {
  return std::make_shared<DiskContent>(path);
}

// Hashes the whole content in 1 MiB slices and returns the MD5 as lowercase hex, two digits per
// digest byte.
std::string ContentMd5(const Content& content) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  std::vector<char> buf(1 << 20);
  for (int64_t at = 0; at < content.Size();) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(buf.size(), content.Size() - at));
    content.Read(at, buf.data(), n);
    EVP_DigestUpdate(ctx, buf.data(), n);
    at += static_cast<int64_t>(n);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, digest, &len);
  EVP_MD_CTX_free(ctx);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

// Creates or truncates the file and copies in 1 MiB slices; fails on any failed read, or if the
// stream is in error after closing, which also catches write errors the loop does not check.
bool WriteContentToFile(const Content& content, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  std::vector<char> buf(1 << 20);
  for (int64_t at = 0; at < content.Size();) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(buf.size(), content.Size() - at));
    if (!content.Read(at, buf.data(), n)) return false;
    out.write(buf.data(), static_cast<std::streamsize>(n));
    at += static_cast<int64_t>(n);
  }
  out.close();
  return static_cast<bool>(out);
}

// Makes a throwaway CA and a server certificate signed by it in dir, using the openssl
// command-line tool found on PATH.
bool GenerateTlsFiles(const std::string& dir, TlsFiles* out) {
  const std::string caKey = dir + "/ca.key", caCert = dir + "/ca.pem";
  const std::string key = dir + "/server.key", csr = dir + "/server.csr";
  const std::string cert = dir + "/server.pem", ext = dir + "/server.ext";
  {
    std::ofstream e(ext);
    e << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
         "basicConstraints=CA:FALSE\n"
         "keyUsage=digitalSignature,keyEncipherment\n"
         "extendedKeyUsage=serverAuth\n";
    if (!e) return false;
  }
  // The three steps run in order and stop at the first failure: a self-signed CA, then a server
  // key and signing request, then that request signed by the CA with the extensions above; both
  // certificates last three days.
  const bool ok =
      RunQuiet({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", caKey, "-out", caCert,
                "-subj", "/CN=Launcher Test CA", "-days", "3", "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext",
                "keyUsage=critical,keyCertSign,cRLSign"}) &&
      RunQuiet({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt",
                "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", csr,
                "-subj", "/CN=127.0.0.1"}) &&
      RunQuiet({"openssl", "x509", "-req", "-in", csr, "-CA", caCert, "-CAkey", caKey,
                "-CAcreateserial", "-out", cert, "-days", "3", "-extfile", ext});
  if (!ok) return false;
  // out is filled only on success; the CA key, request and extensions file are left in dir.
  out->caCert = caCert;
  out->serverCert = cert;
  out->serverKey = key;
  return true;
}

// Per-connection state shared by the accept thread, the connection's worker and Stop; fd becomes
// -1 under mutex_ once it is closed.
struct TestServer::Connection {
  int fd = -1;
  // Number in accept order, copied into each RequestRecord so tests can tell which requests shared
  // a connection.
  uint64_t number = 0;
  SSL* ssl = nullptr;
  std::string buffered;  // received bytes not yet consumed

  // Reads more bytes into `buffered`; false on end or error.
  bool Fill() {
    // Reads at most 16 KiB per call; with TLS, SSL_read returns decrypted bytes.
    char buf[16384];
    const int n = ssl ? SSL_read(ssl, buf, sizeof buf)
                      : static_cast<int>(recv(fd, buf, sizeof buf, 0));
    if (n <= 0) return false;
    buffered.append(buf, static_cast<size_t>(n));
    return true;
  }
  bool WriteAll(const char* data, size_t n) {
    // send and SSL_write may both write only part of the data, so the loop resumes at the first
    // unsent byte; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE on the plain path.
    while (n > 0) {
      const int w = ssl ? SSL_write(ssl, data, static_cast<int>(n))
                        : static_cast<int>(send(fd, data, n, MSG_NOSIGNAL));
      if (w <= 0) return false;
      data += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
};

TestServer::TestServer() = default;

// Stop joins every thread before the members they use are destroyed.
TestServer::~TestServer() { Stop(); }

bool TestServer::Start(uint16_t port, const std::string& certFile,
                       const std::string& keyFile) {
  // Ignores SIGPIPE for the whole process, since writes through SSL_write to a closed peer would
  // otherwise end it; only the plain send passes MSG_NOSIGNAL.
  signal(SIGPIPE, SIG_IGN);
  // An empty certFile means plain HTTP; otherwise both the chain and the key must load, or Start
  // fails before any socket is made.
  if (!certFile.empty()) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      if (ctx) SSL_CTX_free(ctx);
      return false;
    }
    tls_ctx_ = ctx;
  }
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return false;
  int one = 1;
  // SO_REUSEADDR lets a restarted server bind a port still in TIME_WAIT from an earlier run.
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // Listens on loopback only.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_fd_, 64) != 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  // With port 0 the kernel picks a free port; getsockname reads back the port actually bound,
  // which BaseUrl reports.
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Reset so that a stopped server can be started again.
  stopping_ = false;
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void TestServer::Stop() {
  // Does nothing when never started or already stopped, so the destructor may call it again.
  if (listen_fd_ < 0) return;
  stopping_ = true;
  // Shutting down the listening socket makes the blocked accept4 return, so the accept thread sees
  // stopping_ and ends.
  shutdown(listen_fd_, SHUT_RDWR);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Releasing stalls and shutting down each connection wakes workers blocked in a wait, a read
    // or a write, so the joins below can finish.
    stalls_released_ = true;
    for (auto& c : connections_)
      if (c->fd >= 0) shutdown(c->fd, SHUT_RDWR);
  }
  cv_.notify_all();
  // The accept thread is joined before workers_ is taken; it adds threads only under mutex_ after
  // checking stopping_, so no worker can appear after the swap.
  if (accept_thread_.joinable()) accept_thread_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
  close(listen_fd_);
  listen_fd_ = -1;
  connections_.clear();
  // The TLS context is freed only after every worker that could create SSL objects from it has
  // been joined.
  if (tls_ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_ctx_));
  tls_ctx_ = nullptr;
}

std::string TestServer::BaseUrl() const {
  return std::string(tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void TestServer::AddFile(const std::string& path, std::shared_ptr<Content> content) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A later call for the same path replaces the content; these entries take precedence over the
  // served folder.
  files_[path] = std::move(content);
}

void TestServer::RemoveFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_.erase(path);
}

void TestServer::ServeFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty folder turns off serving from disk.
  folder_ = folder;
}

void TestServer::SetFault(const std::string& path, const Fault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces any earlier fault for the path; TakeFault counts its times down.
  faults_[path] = fault;
}

void TestServer::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

void TestServer::ReleaseStalls() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag is not reset here, so stalls and holds met afterwards pass straight through.
    stalls_released_ = true;
  }
  cv_.notify_all();
}

std::vector<RequestRecord> TestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so the caller can read it while workers keep logging.
  return log_;
}

void TestServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Sequence numbers keep counting, so answers still in flight for cleared requests find no record
  // and stop updating it.
  log_.clear();
}

bool TestServer::WaitForRequest(const std::function<bool(const RequestRecord&)>& pred,
                                int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is rechecked under mutex_ on each notify from LogRequest or UpdateLog, so
  // progress on an answer counts as well as new requests; false means the timeout passed first.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return std::any_of(log_.begin(), log_.end(), pred);
  });
}

bool TestServer::WaitForRequestCount(const std::function<bool(const RequestRecord&)>& pred,
                                     size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    // Counts every logged record matching pred, so clear the log first to count only new requests.
    return static_cast<size_t>(std::count_if(log_.begin(), log_.end(), pred)) >= count;
  });
}

int64_t TestServer::BytesSent(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t total = 0;
  // Sums bytesSent over every logged request for the path, ranged and repeated ones included.
  for (const auto& r : log_)
    if (r.path == path) total += r.bytesSent;
  return total;
}

int64_t TestServer::WaitForBytesSent(const std::string& path, int64_t bytes, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  int64_t total = 0;
  // Returns the last total computed, which may fall short of bytes on timeout; callers compare it
  // themselves.
  cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    total = 0;
    for (const auto& r : log_)
      if (r.path == path) total += r.bytesSent;
    return total >= bytes;
  });
  return total;
}

int64_t TestServer::WaitForTotalBytesSent(int64_t bytes, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  int64_t total = 0;
  cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    total = 0;
    // Sums over all paths.
    for (const auto& r : log_) total += r.bytesSent;
    return total >= bytes;
  });
  return total;
}

void TestServer::AcceptLoop() {
  while (!stopping_) {
    // Blocks until a client connects or Stop shuts the socket down.
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Any other accept error ends the loop for good, and the server takes no new connections
      // after that.
      return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto conn = std::make_shared<Connection>();
    conn->fd = fd;
    // stopping_ is rechecked under the lock Stop takes before swapping workers_, so a connection
    // accepted during Stop is closed instead of getting a thread that would never be joined.
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      close(fd);
      return;
    }
    conn->number = ++next_connection_;
    connections_.push_back(conn);
    // Each worker holds its own reference to the connection, so the entry can leave connections_
    // while the worker still runs.
    workers_.emplace_back([this, conn] { Serve(conn); });
  }
}

void TestServer::Serve(std::shared_ptr<Connection> conn) {
  // The TLS handshake runs on the worker thread, so a slow client does not hold up accepting.
  if (tls_ctx_) {
    conn->ssl = SSL_new(static_cast<SSL_CTX*>(tls_ctx_));
    SSL_set_fd(conn->ssl, conn->fd);
    if (SSL_accept(conn->ssl) != 1) {
      ERR_clear_error();
      SSL_free(conn->ssl);
      conn->ssl = nullptr;
    }
  }
  // A failed handshake leaves ssl null and keepAlive false, so the connection is closed without
  // reading a request.
  bool keepAlive = !tls_ctx_ || conn->ssl != nullptr;
  while (keepAlive && !stopping_) {
    RequestRecord rec;
    // Loops request by request until a read or write fails, a handler ends the connection, or a
    // request asks for Connection: close.
    if (!HandleRequest(*conn, rec, &keepAlive)) break;
  }
  if (conn->ssl) {
    SSL_shutdown(conn->ssl);
    SSL_free(conn->ssl);
    conn->ssl = nullptr;
    ERR_clear_error();
  }
  // The fd is closed and set to -1 under mutex_, so Stop, which shuts down every fd >= 0 under the
  // same lock, never acts on a closed descriptor number that may already be reused.
  std::lock_guard<std::mutex> lock(mutex_);
  shutdown(conn->fd, SHUT_RDWR);
  close(conn->fd);
  conn->fd = -1;
  connections_.erase(std::remove(connections_.begin(), connections_.end(), conn),
                     connections_.end());
}

// Registered content wins over the folder; the folder name is read under the lock, but the disk is
// checked outside it.
std::shared_ptr<Content> TestServer::FindContent(const std::string& path) const {
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    if (it != files_.end()) return it->second;
    folder = folder_;
  }
  // Paths that do not start with '/', or that contain ".." or a backslash anywhere, are not looked
  // up on disk and give 404.
  if (folder.empty() || path.empty() || path[0] != '/' ||
      path.find("..") != std::string::npos || path.find('\\') != std::string::npos)
    return nullptr;
  const std::string full = folder + path;
  struct stat st {};
  // Only regular files are served; directories and missing paths give null, and so 404.
  if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return MakeDiskContent(full);
}

// A times of zero marks a spent fault; a negative times applies to every request, and a positive
// one counts down, so times 2 affects only the next two requests.
bool TestServer::TakeFault(const std::string& path, Fault* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = faults_.find(path);
  if (it == faults_.end() || it->second.times == 0) return false;
  *out = it->second;
  if (it->second.times > 0) --it->second.times;
  return true;
}

// Sequence numbers are given under the lock in log order, and records are only appended or
// cleared, so log_ holds consecutive numbers that FindLogged can index by.
uint64_t TestServer::LogRequest(const RequestRecord& rec) {
  uint64_t seq;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(rec);
    seq = log_.back().seq = next_seq_++;
  }
  cv_.notify_all();
  return seq;
}

// The caller must hold mutex_. Example: with the first record at seq 5, seq 7 maps to index 2; a
// seq older than the first record or past the end gives null.
RequestRecord* TestServer::FindLogged(uint64_t seq) {
  if (log_.empty() || seq < log_.front().seq) return nullptr;
  const uint64_t i = seq - log_.front().seq;
  return i < log_.size() && log_[i].seq == seq ? &log_[i] : nullptr;
}

void TestServer::UpdateLog(uint64_t seq, int status, int64_t bytesSent,
                           std::optional<std::chrono::steady_clock::time_point> writing) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (RequestRecord* rec = FindLogged(seq)) {
      rec->status = status;
      rec->bytesSent = bytesSent;
      // A timeline point is added only when writing is given, which SendAnswer does for throttled
      // answers.
      if (writing) rec->timeline.emplace_back(*writing, bytesSent);
    }
  }
  cv_.notify_all();  // WaitForRequest may wait for an answer's progress
}

bool TestServer::WaitStalled() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Waits with no time limit until ReleaseStalls or Stop, then returns false so the stalled answer
  // ends its connection.
  cv_.wait(lock, [this] { return stalls_released_ || stopping_.load(); });
  return false;
}

bool TestServer::WaitReleased(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  // True when stalls are released or the server is stopping within the wait, false once the wait
  // runs out.
  return cv_.wait_for(lock, wait, [this] { return stalls_released_ || stopping_.load(); });
}

// Reads, logs and answers one request; returns false when the connection must close, and clears
// *keepAlive when the client asked for Connection: close.
bool TestServer::HandleRequest(Connection& conn, RequestRecord& rec, bool* keepAlive) {
  size_t headerEnd;
  // Bytes after the blank line stay in buffered for the body or for the next pipelined request.
  while ((headerEnd = conn.buffered.find("\r\n\r\n")) == std::string::npos) {
    // The size check comes before each read, so a head that never ends is given up on just past
    // kMaxHeaderBytes.
    if (conn.buffered.size() > kMaxHeaderBytes || !conn.Fill()) return false;
  }
  const std::string head = conn.buffered.substr(0, headerEnd);
  conn.buffered.erase(0, headerEnd + 4);

  size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  const size_t sp1 = requestLine.find(' ');
  const size_t sp2 = requestLine.find(' ', sp1 + 1);
  // A request line without two spaces closes the connection without being logged.
  if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
  rec.connection = conn.number;
  rec.method = requestLine.substr(0, sp1);
  rec.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  const size_t q = rec.target.find('?');
  // path is the target up to '?', which files and faults are keyed by; the query is kept
  // separately.
  rec.path = rec.target.substr(0, q);
  if (q != std::string::npos) rec.query = rec.target.substr(q + 1);
  while (lineEnd != std::string::npos) {
    const size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd == std::string::npos
                                                    ? std::string::npos
                                                    : lineEnd - start);
    const size_t colon = line.find(':');
    // Lines without a colon are skipped; names are trimmed and lowercased, and a repeated header
    // keeps its last value.
    if (colon == std::string::npos) continue;
    rec.headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
  }
  // operator[] inserts an empty connection header when there is none, and an empty value does not
  // match.
  if (Lower(rec.headers["connection"]) == "close") *keepAlive = false;
  auto cl = rec.headers.find("content-length");
  if (cl != rec.headers.end()) {
    size_t length = 0;
    try {
      // A non-numeric length throws and ends the connection.
      length = std::stoul(cl->second);
    } catch (...) {
      return false;
    }
    if (length > kMaxBodyBytes) return false;
    while (conn.buffered.size() < length)
      if (!conn.Fill()) return false;
    rec.body = conn.buffered.substr(0, length);
    conn.buffered.erase(0, length);
  }
  auto range = rec.headers.find("range");
  if (range != rec.headers.end()) {
    rec.range = range->second;
    // The parsed bounds are only recorded for tests; the answer parses the range again below.
    ParseRange(rec.range, &rec.rangeBegin, &rec.rangeEnd);
  }
  // Logged before answering, so a test waiting on the log sees the request even if the answer
  // stalls; status and bytes are filled in later through logSeq.
  const uint64_t logSeq = LogRequest(rec);

  // Sends a whole small answer in one write; Content-Length always gives the body size, even for
  // HEAD, where the body is left out and zero bytes are logged.
  auto answer = [&](int status, const std::string& extra, const std::string& body,
                    bool sendBody) {
    std::string h = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n" +
                    extra + "Content-Length: " + std::to_string(body.size()) + "\r\n" +
                    (*keepAlive ? "" : "Connection: close\r\n") + "\r\n";
    if (sendBody) h += body;
    UpdateLog(logSeq, status, sendBody ? static_cast<int64_t>(body.size()) : 0);
    return conn.WriteAll(h.data(), h.size());
  };

  Fault fault;
  const bool faulty = TakeFault(rec.path, &fault);
  const bool head_only = rec.method == "HEAD";
  // A raw fault replaces the whole answer with its bytes, logged with status 0, and then closes
  // the connection whatever the client asked for.
  if (faulty && !fault.raw.empty()) {
    UpdateLog(logSeq, 0, static_cast<int64_t>(fault.raw.size()));
    conn.WriteAll(fault.raw.data(), fault.raw.size());
    return false;  // the connection closes
  }
  // A status fault answers with its own body and optional Location and never touches the content.
  if (faulty && fault.status != 0) {
    const std::string extra =
        fault.location.empty() ? "" : "Location: " + fault.location + "\r\n";
    return answer(fault.status, extra, fault.body, !head_only);
  }

  auto content = FindContent(rec.path);
  if (!content) return answer(404, "", "not found", !head_only);
  const int64_t size = content->Size();
  // POST answers with the whole content as JSON, with no range handling.
  if (rec.method == "POST") {
    std::string body(static_cast<size_t>(size), '\0');
    content->Read(0, body.data(), body.size());
    return answer(200, "Content-Type: application/json\r\n", body, true);
  }
  // Methods other than GET, HEAD and POST get 400 even when the path exists.
  if (rec.method != "GET" && !head_only) return answer(400, "", "bad method", true);

  int64_t begin = 0, length = size;
  int status = 200;
  std::string extra = "Accept-Ranges: bytes\r\n";
  // With ignoreRange set, a ranged request gets the whole file with status 200.
  if (!rec.range.empty() && !(faulty && fault.ignoreRange)) {
    int64_t b = 0, e = -1;
    if (!ParseRange(rec.range, &b, &e) || b >= size) {
      return answer(416, "Content-Range: bytes */" + std::to_string(size) + "\r\n", "",
                    !head_only);
    }
    if (e < 0 || e >= size) e = size - 1;
    begin = b;
    length = e - b + 1;
    status = 206;
    // rangeShift moves only the announced Content-Range; the bytes sent still start at b, so the
    // data disagrees with the header.
    const int64_t shift = faulty ? fault.rangeShift : 0;
    extra += "Content-Range: bytes " + std::to_string(b + shift) + "-" +
             std::to_string(e + shift) + "/" + std::to_string(size) + "\r\n";
  }
  std::string h = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n" +
                  extra + "Content-Type: " + ContentTypeOf(rec.path) + "\r\n" +
                  "Content-Length: " + std::to_string(length) + "\r\n" +
                  (*keepAlive ? "" : "Connection: close\r\n") + "\r\n";
  // Records the status now, because SendAnswer reads it back to report with each progress update.
  UpdateLog(logSeq, status, 0);
  if (head_only) return conn.WriteAll(h.data(), h.size());
  if (!faulty) fault = Fault{};
  return SendAnswer(conn, std::move(h), *content, begin, length, fault, logSeq);
}

bool TestServer::SendAnswer(Connection& conn, std::string head, const Content& content, int64_t begin,
                            int64_t length, const Fault& fault, uint64_t logSeq) {
  // The head goes out with the body's first bytes, in one write, as a server
  // that sends a file in one packet with its head does: a client that has
  // the head has those bytes in its connection too, so a file of one chunk
  // lies whole in it. Before a wait (a stall, a hold), a dropped connection
  // or an empty body the head goes out alone.
  auto sendHead = [&] {
    // An empty head means it has already gone out, so calling again writes nothing; the lambda
    // clears it either way.
    const bool sentHead = head.empty() || conn.WriteAll(head.data(), head.size());
    head.clear();
    return sentHead;
  };
  // A game's many tiny files each take a buffer of their own size.
  std::vector<char> buf(static_cast<size_t>(std::clamp<int64_t>(length, 1, static_cast<int64_t>(kChunk))));
  const auto start = std::chrono::steady_clock::now();
  int64_t sent = 0;
  int status = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The status is read back from the log so that progress updates keep it; it stays 0 if the
    // record was cleared.
    if (const RequestRecord* rec = FindLogged(logSeq)) status = rec->status;
  }
  while (sent < length) {
    // Stop ends an answer between chunks.
    if (stopping_) return false;
    int64_t want = std::min<int64_t>(kChunk, length - sent);
    // dropAfter cuts the chunk so that exactly dropAfter bytes go out, and the next pass closes
    // the connection. Example: with dropAfter 100 of 1000, one 100-byte write is made and the
    // connection drops; with dropAfter 0 only the head is sent.
    if (fault.dropAfter >= 0) {
      if (sent >= fault.dropAfter) {
        sendHead();
        return false;
      }
      want = std::min(want, fault.dropAfter - sent);
    }
    if (fault.stallAfter >= 0) {
      // A stall sends up to stallAfter bytes, then the head if it is still pending, and waits for
      // release; the answer then ends along with its connection.
      if (sent >= fault.stallAfter) return sendHead() && WaitStalled();
      want = std::min(want, fault.stallAfter - sent);
    }
    if (fault.holdAfter >= 0) {
      // Before holdAfter bytes, chunks stop at that mark; past it, each pass waits up to 200 ms
      // for release and, while unreleased, sends a single byte, so the body trickles at one byte
      // per 200 ms until ReleaseStalls or Stop.
      if (sent < fault.holdAfter) {
        want = std::min(want, fault.holdAfter - sent);
      } else {
        if (!sendHead()) return false;
        if (!WaitReleased(std::chrono::milliseconds(200))) want = 1;
      }
    }
    if (fault.throttle > 0) {
      // Pace the body: never ahead of throttle bytes per second since start.
      want = std::min<int64_t>(want, std::max<int64_t>(1, fault.throttle / 20));
      // Example: throttle 1000 gives 50-byte chunks, and the chunk starting at byte 500 is not
      // sent before half a second after start.
      const auto due = start + std::chrono::microseconds(sent * 1000000 / fault.throttle);
      std::this_thread::sleep_until(due);
    }
    const size_t n = static_cast<size_t>(want);
    // A failed read, such as a disk file that shrank, sends any pending head and drops the
    // connection.
    if (!content.Read(begin + sent, buf.data(), n)) {
      sendHead();
      return false;
    }
    // corrupt flips every byte sent; corruptAt flips only the byte at that offset in the content.
    if (fault.corrupt)
      for (size_t i = 0; i < n; ++i) buf[i] = static_cast<char>(buf[i] ^ 0x5a);
    // at is that byte's place in this chunk: with begin 0, corruptAt 70000 falls in the second 64
    // KiB chunk at index 4464; a negative corruptAt never lands in a chunk.
    const int64_t at = fault.corruptAt - (begin + sent);
    if (at >= 0 && at < want) buf[static_cast<size_t>(at)] = static_cast<char>(buf[static_cast<size_t>(at)] ^ 0x5a);
    const auto writing = std::chrono::steady_clock::now();
    // The first chunk goes out in the same write as the head.
    if (!head.empty()) {
      head.append(buf.data(), n);
      if (!conn.WriteAll(head.data(), head.size())) return false;
      head.clear();
    } else if (!conn.WriteAll(buf.data(), n)) {
      return false;
    }
    sent += want;
    // Only throttled answers record a timeline point per chunk, timed just before its write.
    if (fault.throttle > 0)
      UpdateLog(logSeq, status, sent, writing);
    else
      UpdateLog(logSeq, status, sent);
  }
  // Only an empty body reaches here with the head still unsent.
  if (!sendHead()) return false;  // an empty body
  // A dropAfter equal to the body length still closes the connection after the full body.
  if (fault.dropAfter >= 0 && sent >= fault.dropAfter) return false;
  return true;
}

}  // namespace testsrv

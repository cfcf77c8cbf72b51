// The least a client of the browser engine can do with its pictures: a
// second engine, started with the launcher's switches, driven over its own
// pipe pair by one reading thread that acknowledges every screencast picture
// the moment its last byte arrives, without parsing, decoding or handing it
// anywhere. Its frame rate and press-to-picture time are the engine's
// ceiling for the launcher's own client.
#ifndef BENCH_BROWSER_BARE_ENGINE_CLIENT_H_
#define BENCH_BROWSER_BARE_ENGINE_CLIENT_H_

#include <sys/types.h>

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BareEngineClient {
 public:
  using Clock = std::chrono::steady_clock;

  BareEngineClient() = default;
  ~BareEngineClient();
  BareEngineClient(const BareEngineClient&) = delete;
  BareEngineClient& operator=(const BareEngineClient&) = delete;

  // Starts the engine at |engine_path| with its profile under |data_folder|;
  // true once it has answered.
  bool Start(const std::string& engine_path, const std::string& data_folder);

  // One page of |width| x |height| CSS pixels showing |url|, with its
  // pictures flowing (JPEG, as the launcher asks for an opaque view). A page
  // opened before is closed first.
  bool OpenPage(int width, int height, const std::string& url);
  void ClosePage();

  // Pictures received (and acknowledged) so far.
  uint64_t frames() const { return frames_.load(); }

  // A left press in the middle of the view and the time from sending it to
  // the first picture whose bytes differ from the last one before it; the
  // button is released afterwards.
  bool Press(Clock::duration* latency);

 private:
  void ReadLoop();
  void HandleMessage(const std::string& text);
  void HandleFrame(const std::string& text);
  bool Write(const std::string& text);
  // Writes a command at once (any thread); |session| empty for the browser
  // itself. The command's id, or -1 when the pipe failed.
  int Send(const std::string& method, const Json::Value& params, const std::string& session);
  // Sends and waits for the answer; false on an error answer or none.
  bool Call(const std::string& method, const Json::Value& params, bool in_session,
            Json::Value* result = nullptr);
  bool WaitForEvent(const std::string& method);
  void SendMouse(const char* type, int buttons);

  pid_t pid_ = 0;
  int read_fd_ = -1;
  int write_fd_ = -1;
  std::thread reader_;
  std::mutex write_lock_;

  std::mutex lock_;
  std::condition_variable changed_;
  std::map<int, Json::Value> answers_;
  std::vector<std::string> events_;
  bool ended_ = false;
  int next_id_ = 1;

  std::string target_id_;
  std::string session_id_;
  int width_ = 0;
  int height_ = 0;
  std::atomic<uint64_t> frames_{0};
  // The picture bytes last shown, and the press being watched for.
  std::string shown_;
  bool watching_ = false;
  bool changed_seen_ = false;
  Clock::time_point changed_at_;
};

#endif  // BENCH_BROWSER_BARE_ENGINE_CLIENT_H_

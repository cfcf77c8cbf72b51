/*
 * Carries DevTools JSON messages over a pipe pair with two threads: ReadLoop splits the byte
 * stream at NUL bytes, parses each message and posts it to the delivery thread, while WriteLoop
 * drains the outgoing queue that SendText fills. Screencast frames skip that path: StoreFrame
 * keeps the newest per session under lock_ and acknowledges any it replaces, and the listener
 * pulls it with TakeFrame after OnFrameReady. lock_ guards the queue, the frame slots and the
 * broken and stopping flags shared by both threads and callers. Stop, also run by the destructor,
 * wakes both threads through the condition variable and the eventfd, joins them and closes all
 * three descriptors.
 */
#include "browser/engine_pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/thread/thread_registry.h"

namespace jov_comp {

namespace {

// A message longer than one read spans several and is joined in ReadLoop's pending buffer.
constexpr size_t kReadChunk = 256 * 1024;

// One line, with UTF-8 written as is rather than as escapes, which keeps messages short.
std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

bool ParseMessage(const std::string& text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  // Bounds nesting depth, so a deeply nested message fails to parse instead of recursing deep.
  builder["stackLimit"] = 200;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // Text that fails to parse, or parses to anything but an object, is dropped.
  if (!reader->parse(text.data(), text.data() + text.size(), out, &errors) || !out->isObject())
    return false;
  // The fields every reader of a message takes as their protocol types: a
  // message that shapes them otherwise is dropped here rather than throwing
  // in whichever thread reads it.
  const Json::Value& message = *out;  // const: looking adds no member
  // A missing field reads as null and passes: an event has no "id", an answer no "method".
  const Json::Value& id = message["id"];
  const Json::Value& method = message["method"];
  const Json::Value& session = message["sessionId"];
  return (id.isNull() || id.isInt()) && (method.isNull() || method.isString()) &&
         (session.isNull() || session.isString());
}

// When the engine took a screencast picture: its monotonic time where it
// gives one, else its wall-clock time; 0 when it gives neither.
double CaptureTime(const Json::Value& metadata) {
  // Example: {"monotonicTimestamp": 0, "timestamp": 12.5} gives 12.5, since a zero or non-numeric
  // value is skipped.
  for (const char* key : {"monotonicTimestamp", "timestamp"}) {
    const Json::Value& value = metadata[key];
    if (value.isNumeric() && value.asDouble() > 0) return value.asDouble();
  }
  return 0;
}

}  // namespace

// The eventfd is a stop signal only: both threads poll it next to their pipe end. The listener's
// weak flag is taken here, so the listener must be non-null.
EnginePipe::EnginePipe(int read_fd, int write_fd, int delivery_thread, Listener* listener,
                       size_t max_incoming)
    : read_fd_(read_fd),
      write_fd_(write_fd),
      stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      delivery_thread_(delivery_thread),
      max_incoming_(max_incoming),
      listener_(listener),
      listener_flag_(listener->GetWeakFlag()) {
  // The writer never blocks inside write(): a full pipe is waited for with
  // poll, which a stop request can interrupt.
  const int flags = ::fcntl(write_fd_, F_GETFL);
  if (flags >= 0) ::fcntl(write_fd_, F_SETFL, flags | O_NONBLOCK);
}

EnginePipe::~EnginePipe() { Stop(); }

void EnginePipe::Start() {
  // A second Start would assign to joinable std::thread objects, which terminates the program.
  if (started_) return;
  started_ = true;
  reader_ = std::thread([this] { ReadLoop(); });
  writer_ = std::thread([this] { WriteLoop(); });
}

void EnginePipe::Stop() {
  // Stop sets all descriptors to -1 at its end, so the destructor's call after an explicit Stop
  // returns here.
  if (read_fd_ < 0 && write_fd_ < 0) return;  // stopped before
  *delivering_ = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Set under the lock so the writer's wait predicate sees it; the notify below wakes a writer
    // waiting on an empty queue.
    stopping_ = true;
  }
  wake_writer_.notify_all();
  const uint64_t one = 1;
  // The eventfd's counter is never read, so it stays readable and wakes both the reader's poll and
  // a writer waiting in WriteAll.
  if (stop_fd_ >= 0) (void)!::write(stop_fd_, &one, sizeof one);
  // Joined before closing, so neither thread touches a descriptor after it is closed and its
  // number perhaps reused.
  if (reader_.joinable()) reader_.join();
  if (writer_.joinable()) writer_.join();
  started_ = false;
  for (int* fd : {&read_fd_, &write_fd_, &stop_fd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

bool EnginePipe::Send(const Json::Value& message) { return SendText(Compact(message)); }

bool EnginePipe::SendText(std::string text) {
  // A NUL inside would end the message early on the engine's side. The size is checked before the
  // terminator is added, so exactly kMaxOutgoingBytes still passes.
  if (text.size() > kMaxOutgoingBytes || text.find('\0') != std::string::npos) return false;
  text.push_back('\0');
  {
    std::lock_guard<std::mutex> guard(lock_);
    // queued_bytes_ counts terminators too; with 4 MiB messages and a 32 MiB cap, seven full-size
    // messages fit and the eighth is refused.
    if (broken_ || stopping_ || queued_bytes_ + text.size() > kMaxQueuedBytes) return false;
    queued_bytes_ += text.size();
    outgoing_.push_back(std::move(text));
  }
  wake_writer_.notify_one();
  return true;
}

bool EnginePipe::TakeFrame(const std::string& session_id, Frame* frame) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = frames_.find(session_id);
  // False when no frame waits, e.g. it was already taken; erasing the slot lets the next
  // StoreFrame post OnFrameReady again.
  if (it == frames_.end()) return false;
  *frame = std::move(it->second);
  frames_.erase(it);
  return true;
}

bool EnginePipe::broken() const {
  std::lock_guard<std::mutex> guard(lock_);
  return broken_;
}

size_t EnginePipe::frames_dropped() const {
  std::lock_guard<std::mutex> guard(lock_);
  return frames_dropped_;
}

void EnginePipe::MarkBroken() {
  std::lock_guard<std::mutex> guard(lock_);
  broken_ = true;
  // Queued messages can never be written once the pipe failed; dropping them frees their memory,
  // and SendText refuses from now on.
  outgoing_.clear();
  queued_bytes_ = 0;
}

void EnginePipe::Deliver(std::function<void(Listener*)> call) {
  // The closure checks two things on the delivery thread: the WeakCallback drops it once the
  // listener's flag expired, and *delivering drops it once Stop ran after it was posted.
  Listener* listener = listener_;
  kbase::ThreadRegistry::PostTask(
      delivery_thread_,
      kbase::WeakCallback<kbase::StdClosure>(listener_flag_, [listener, call, delivering = delivering_] {
        if (*delivering) call(listener);
      }));
}

void EnginePipe::ReadLoop() {
  std::vector<char> chunk(kReadChunk);
  std::string pending;
  bool discarding = false;  // inside a message over the bound
  for (;;) {
    pollfd fds[2] = {{read_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    // No timeout: only data, end of file or the stop eventfd end the wait.
    const int rc = ::poll(fds, 2, -1);
    if (rc < 0 && errno == EINTR) continue;
    // A stop returns without setting broken_ or posting a disconnect, since Stop has already
    // silenced delivery.
    if (rc < 0 || (fds[1].revents & POLLIN)) return;
    const ssize_t n = ::read(read_fd_, chunk.data(), chunk.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // 0 means the engine closed its end; a read error also ends the loop and reports a disconnect.
    if (n <= 0) break;
    const char* begin = chunk.data();
    const char* end = begin + n;
    // One chunk may hold the tail of a message, several whole ones and the start of another.
    // Example with max_incoming 10: pending "abcdefgh" plus "xyz\0q" exceeds 10, so discarding
    // starts, the NUL ends the message unhandled, and "q" begins the next.
    while (begin < end) {
      const char* nul = static_cast<const char*>(std::memchr(begin, '\0', end - begin));
      const char* stop = nul ? nul : end;
      if (!discarding) {
        if (pending.size() + (stop - begin) > max_incoming_) {
          discarding = true;
          pending.clear();
          pending.shrink_to_fit();
        } else {
          pending.append(begin, stop);
        }
      }
      // No terminator in the rest of the chunk: the message continues in the next read.
      if (!nul) break;
      if (!discarding) HandleIncoming(std::move(pending));
      pending.clear();
      discarding = false;
      begin = nul + 1;
    }
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    broken_ = true;
  }
  // Reached only on end of file or a read error, never after a stop.
  Deliver([](Listener* listener) { listener->OnEngineDisconnected(); });
}

void EnginePipe::HandleIncoming(std::string text) {
  // The closure below must be copyable for std::function, so it carries this pointer rather than
  // the parsed tree.
  auto message = std::make_shared<Json::Value>();
  if (!ParseMessage(text, message.get())) return;
  text.clear();
  // Messages without a method, such as answers, read as an empty string here and go to
  // OnEngineMessage.
  if ((*message)["method"].asString() == "Page.screencastFrame") {
    // Only a frame landing in an empty slot posts OnFrameReady; when one already waited, its
    // pending notice will take the replacement.
    if (StoreFrame(*message)) {
      const std::string session = (*message)["sessionId"].asString();
      Deliver([session](Listener* listener) { listener->OnFrameReady(session); });
    }
    return;
  }
  Deliver([message](Listener* listener) { listener->OnEngineMessage(*message); });
}

bool EnginePipe::StoreFrame(const Json::Value& message) {
  const Json::Value& params = message["params"];
  if (!params.isObject() || !message["sessionId"].isString()) return false;
  Frame frame;
  frame.session_id = message["sessionId"].asString();
  // In a screencastFrame event, params' "sessionId" is the frame's integer number, distinct from
  // the message's string session id.
  frame.frame_number = params["sessionId"].asInt();
  frame.data = params["data"].asString();
  frame.metadata = params["metadata"];
  frame.captured = CaptureTime(frame.metadata);
  const int number = frame.frame_number;
  int dropped = -1;
  bool was_empty = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A session seen for the first time starts at 0, so its first frame always passes.
    double& newest = newest_captured_[frame.session_id];
    // Example: newest 5.2 and this frame taken at 5.1: dropped and acknowledged. A frame with no
    // time (0) is never dropped as stale and leaves newest unchanged.
    if (frame.captured > 0 && frame.captured < newest) {
      // Taken before a picture already stored: the page no longer looks
      // like this.
      dropped = number;
      ++frames_dropped_;
    } else {
      newest = std::max(newest, frame.captured);
      auto it = frames_.find(frame.session_id);
      was_empty = it == frames_.end();
      if (was_empty) {
        frames_.emplace(frame.session_id, std::move(frame));
      } else {
        // The replaced frame never reached the listener; its number is acknowledged below.
        dropped = it->second.frame_number;
        it->second = std::move(frame);
        ++frames_dropped_;
      }
    }
  }
  // The engine keeps only a few frames unacknowledged; a dropped one is
  // acknowledged at once so that it goes on sending the newest.
  if (dropped >= 0) AcknowledgeFrame(message["sessionId"], dropped);
  return was_empty;
}

void EnginePipe::AcknowledgeFrame(const Json::Value& session_id, int frame_number) {
  Json::Value ack;
  ack["id"] = 0;
  ack["method"] = "Page.screencastFrameAck";
  ack["sessionId"] = session_id;
  ack["params"]["sessionId"] = frame_number;
  Send(ack);
}

// Loops over partial writes and waits out a full pipe; false on stop, hang-up or any other write
// error.
bool EnginePipe::WriteAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(write_fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd fds[2] = {{write_fd_, POLLOUT, 0}, {stop_fd_, POLLIN, 0}};
      const int rc = ::poll(fds, 2, -1);
      if (rc < 0 && errno == EINTR) continue;
      if (rc < 0 || (fds[1].revents & POLLIN)) return false;
      // The engine's read end is closed or failed: nothing more can be written.
      if (fds[0].revents & (POLLERR | POLLHUP)) return false;
      continue;
    }
    return false;  // EPIPE: the engine is gone (SIGPIPE is ignored)
  }
  return true;
}

void EnginePipe::WriteLoop() {
  for (;;) {
    std::string next;
    {
      std::unique_lock<std::mutex> guard(lock_);
      // The predicate is rechecked, so a spurious wake goes back to waiting.
      wake_writer_.wait(guard, [this] { return stopping_ || !outgoing_.empty(); });
      // Stopping wins even with messages still queued; they are never written.
      if (stopping_) return;
      next = std::move(outgoing_.front());
      outgoing_.pop_front();
      // Subtracted in the same locked step as the pop, so SendText's bound counts only what is
      // still queued.
      queued_bytes_ -= next.size();
    }
    if (!WriteAll(next)) {
      // Later Sends then fail at once; the reader keeps running until end of file or Stop.
      MarkBroken();
      return;
    }
  }
}

}  // namespace jov_comp

// Drives the transfers of a libcurl multi handle by readiness instead of a
// periodic tick: libcurl says which sockets it waits on and when its timer is
// due (its socket and timer callbacks), and the driver runs
// curl_multi_socket_action for exactly what became ready. On a thread that
// runs an I/O loop (the worker) the sockets, one timer descriptor and one
// wake-up descriptor join that loop, so the thread sleeps until a socket is
// ready, libcurl's or the owner's time comes, another thread wakes it, or a
// task arrives; after each of these the owner's service runs (read finished
// transfers, start queued ones, release held ones) and plans the next time it
// must run. Without a loop (tests, tools) Poll waits for the same things
// itself, a bounded time at a call.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <map>

#include "platform/clock/timer_descriptor.h"
#include "platform/clock/wake_descriptor.h"

namespace kbase {
class IOMessageLoop;
}

class TransferDriver {
 public:
  // |service| runs on the driver's thread after every turn the loop gives
  // the transfers.
  explicit TransferDriver(std::function<void()> service);
  ~TransferDriver();
  TransferDriver(const TransferDriver&) = delete;
  TransferDriver& operator=(const TransferDriver&) = delete;

  // Takes |multi|'s socket and timer callbacks (none while |multi| is null:
  // the owner attaches again once it makes one); joins the calling thread's
  // I/O loop when it runs one. Called again on the same thread it joins
  // again; a loop of another thread is forgotten, never touched.
  void Attach(CURLM* multi);
  // Takes |multi|'s socket and timer callbacks only, leaving the loop as it
  // is: for a multi handle made after Attach.
  void BindMulti(CURLM* multi);
  // On the loop's thread: leaves the loop, every watch ends. The sockets stay
  // known, for Poll. On another thread the loop is only forgotten.
  void Detach();
  // True while the loop drives the transfers: nothing needs to call Poll.
  bool loop_driven() const { return loop_ != nullptr; }

  // Any thread: the service runs soon on the driver's thread (and Poll
  // returns).
  void Wake() { wake_.Signal(); }
  // The service runs again |delay_us| microseconds from now, in place of the
  // time planned before; -1 plans none.
  void PlanService(int64_t delay_us);

  // Without a loop: waits up to |timeout_ms| for a socket, libcurl's time or
  // a wake-up, and drives libcurl for what came. The caller runs the
  // service afterwards.
  void Poll(int timeout_ms);
  // Waits up to |timeout_ms| for a wake-up alone: the transfers are not
  // driven meanwhile.
  void WaitForWake(int timeout_ms);

 private:
  static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketp);
  static int OnTimer(CURLM* multi, long timeout_ms, void* self);

  void WatchSocket(int fd, short events);
  void ForgetSocket(int fd);
  // Acts on |fd| for the poll events seen.
  void DriveSocket(int fd, short revents);
  // Runs libcurl's time-outs when they are due.
  void DriveDueTimer(int64_t now_us);
  // Arms the timer descriptor for the earlier of libcurl's and the
  // service's time.
  void ArmTimer();

  // Loop handlers: drive, then serve.
  void OnSocketReady(int fd, short revents);
  void OnTimerReady();
  void OnWakeReady();

  std::function<void()> service_;
  CURLM* multi_ = nullptr;
  kbase::IOMessageLoop* loop_ = nullptr;
  std::map<int, short> sockets_;  // poll events libcurl waits for, by socket
  int64_t curl_due_us_ = -1;      // libcurl's time-out (monotonic), -1 none
  int64_t service_due_us_ = -1;   // the service's planned time, -1 none
  int64_t armed_us_ = -1;         // what the timer descriptor is armed for
  platform::TimerDescriptor timer_;
  platform::WakeDescriptor wake_;
};

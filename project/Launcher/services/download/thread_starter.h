// Starts the threads of the download path through one seam, so a system
// that has no thread (or no memory) left for one fails only the work that
// needed it, never the process; tests put a factory of their own in to
// refuse threads.
#pragma once

#include <functional>
#include <string>
#include <thread>

class ThreadStarter {
 public:
  // Makes a thread that runs the given body; it may throw, as std::thread's
  // constructor does when the system refuses a thread.
  using Factory = std::function<std::thread(std::function<void()>)>;

  ThreadStarter() = default;  // plain std::thread
  explicit ThreadStarter(Factory factory) : factory_(std::move(factory)) {}

  // Starts |body| on a new thread held in |thread|. False, with the reason in
  // |error| and |thread| untouched, when no thread could be made.
  bool Start(std::function<void()> body, std::thread* thread, std::string* error) const;

 private:
  Factory factory_;
};

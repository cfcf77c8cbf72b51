// The receive-speed limit as one budget for the whole download, refilled
// with time: a transfer whose data finds the budget spent is paused until
// it refills, so all transfers together stay under the limit.
#pragma once

#include <cstdint>
#include <functional>

// The player's speed setting is in KB a second (the settings page's
// "KB/S (100-10240)"), 1 KB being 1024 bytes: the whole download's bytes a
// second, 0 (no limit) for a figure that is not positive. Saturates instead
// of overflowing.
int64_t LimitBytesPerSecond(int64_t kilobytesPerSecond);

class TransferBudget {
 public:
  // Microseconds of a monotonic clock; tests pass their own.
  using MicrosClock = std::function<int64_t()>;

  TransferBudget();
  explicit TransferBudget(MicrosClock clock);

  // Tests: the clock the budget refills by; the budget starts again from it.
  void SetClock(MicrosClock clock);
  // Bytes per second; 0 lifts the limit. What is left of the budget stays.
  void SetLimit(int64_t bytesPerSecond) { limit_ = bytesPerSecond; }
  // Empties the budget; it refills from now.
  void Reset();
  int64_t limit() const { return limit_; }
  bool limited() const { return limit_ > 0; }
  // Refills the budget for the time passed; true when nothing may be
  // received now.
  bool Spent();
  // Microseconds until something may be received again (refilled for the
  // time passed); 0 when it may now, or without a limit.
  int64_t MicrosUntilAvailable();
  // Bytes received against the budget.
  void Consume(int64_t bytes);

 private:
  MicrosClock clock_;
  int64_t limit_ = 0;
  double budget_ = 0;
  int64_t refilled_us_ = 0;
  bool started_ = false;
};

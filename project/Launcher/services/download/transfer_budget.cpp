/*
 * Spent refills a byte budget by the microseconds elapsed times the limit, capped, and Consume
 * subtracts bytes received, so the budget can go negative. MicrosUntilAvailable turns that deficit
 * into a wait.
 */
#include "project/Launcher/services/download/transfer_budget.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <utility>

namespace {

int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr int64_t kBytesPerKilobyte = 1024;

}  // namespace

int64_t LimitBytesPerSecond(int64_t kilobytesPerSecond) {
  if (kilobytesPerSecond <= 0) return 0;
  if (kilobytesPerSecond > INT64_MAX / kBytesPerKilobyte) return INT64_MAX;
  return kilobytesPerSecond * kBytesPerKilobyte;
}

TransferBudget::TransferBudget() : clock_(SteadyMicros) {}

TransferBudget::TransferBudget(MicrosClock clock) : clock_(std::move(clock)) {}

void TransferBudget::SetClock(MicrosClock clock) {
  clock_ = std::move(clock);
  Reset();
}

void TransferBudget::Reset() {
  budget_ = 0;
  started_ = false;
}

bool TransferBudget::Spent() {
  const int64_t now = clock_();
  // The first call after Reset starts refilling from now, crediting no earlier time.
  if (!started_) {
    started_ = true;
    refilled_us_ = now;
  }
  budget_ += static_cast<double>(now - refilled_us_) * static_cast<double>(limit_) / 1e6;
  refilled_us_ = now;
  // At most a tenth of a second may be received in one burst.
  const double cap = std::max(16384.0, static_cast<double>(limit_) / 10);
  budget_ = std::min(budget_, cap);
  return budget_ <= 0;
}

int64_t TransferBudget::MicrosUntilAvailable() {
  if (!limited() || !Spent()) return 0;
  // The budget must rise above zero: one byte more than it lacks.
  const double lacking = 1 - budget_;
  // E.g. a budget of -499 at 1000 B/s lacks 500 bytes, giving 500000 microseconds.
  return static_cast<int64_t>(std::ceil(lacking * 1e6 / static_cast<double>(limit_)));
}

void TransferBudget::Consume(int64_t bytes) { budget_ -= static_cast<double>(bytes); }

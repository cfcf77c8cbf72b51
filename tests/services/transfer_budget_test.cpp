#include "project/Launcher/services/download/transfer_budget.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

// The settings page's figure is KB a second, 1 KB being 1024 bytes.
TEST(TransferBudgetTest, TheSettingIsKilobytesASecond) {
  struct Case {
    int64_t figure;
    int64_t bytesPerSecond;
  };
  const Case cases[] = {{300, 307200},  {100, 102400}, {10240, 10485760}, {1, 1024},
                        {0, 0},         {-5, 0},       {INT64_MAX / 2, INT64_MAX}};
  for (const Case& c : cases)
    EXPECT_EQ(LimitBytesPerSecond(c.figure), c.bytesPerSecond) << c.figure;
}

// A receiver that takes every chunk the budget lets through, and otherwise
// waits exactly as long as the budget asks: the rate over a minute of its
// clock is the setting's, whatever the chunk size.
TEST(TransferBudgetTest, AWholeDownloadHoldsTheSettingsRate) {
  struct Case {
    int64_t figure;
    int64_t chunk;  // bytes a transfer hands over at once
  };
  const Case cases[] = {{300, 16384}, {300, 1000}, {100, 16384}, {10240, 16384}, {10240, 65536}};
  for (const Case& c : cases) {
    int64_t now_us = 1'000'000;
    TransferBudget budget([&now_us] { return now_us; });
    budget.SetLimit(LimitBytesPerSecond(c.figure));
    const int64_t start_us = now_us;
    int64_t received = 0;
    while (now_us - start_us < 60'000'000) {
      if (budget.Spent()) {
        const int64_t wait = budget.MicrosUntilAvailable();
        ASSERT_GT(wait, 0);
        now_us += wait;
        continue;
      }
      budget.Consume(c.chunk);
      received += c.chunk;
    }
    const double rate = static_cast<double>(received) * 1e6 / static_cast<double>(now_us - start_us);
    const double wanted = static_cast<double>(c.figure) * 1024;
    EXPECT_NEAR(rate, wanted, wanted * 0.01) << c.figure << " KB/s in chunks of " << c.chunk;
  }
}

// After a quiet spell at most a tenth of a second (at least 16 KiB) passes
// at once; the rest waits for the clock.
TEST(TransferBudgetTest, AQuietSpellLetsOnlyATenthOfASecondThrough) {
  int64_t now_us = 5'000'000;
  TransferBudget budget([&now_us] { return now_us; });
  budget.SetLimit(LimitBytesPerSecond(1000));  // 1,024,000 bytes a second
  EXPECT_TRUE(budget.Spent());                 // starts empty
  now_us += 30'000'000;
  int64_t burst = 0;
  while (!budget.Spent()) {
    budget.Consume(1024);
    burst += 1024;
  }
  EXPECT_GE(burst, 102400);
  EXPECT_LE(burst, 102400 + 1024);
  // One byte more than it lacks, at the limit's rate.
  EXPECT_EQ(budget.MicrosUntilAvailable(), 1);
}

TEST(TransferBudgetTest, ResetEmptiesTheBudgetAndNoLimitNeverWaits) {
  int64_t now_us = 0;
  TransferBudget budget([&now_us] { return now_us; });
  budget.SetLimit(LimitBytesPerSecond(100));  // 102,400 bytes a second
  EXPECT_TRUE(budget.Spent());
  now_us += 50'000;  // 5120 bytes' worth
  EXPECT_FALSE(budget.Spent());
  budget.Reset();
  EXPECT_TRUE(budget.Spent());
  EXPECT_EQ(budget.MicrosUntilAvailable(), 10);  // 1 byte at 102,400 a second, rounded up
  budget.SetLimit(0);
  EXPECT_FALSE(budget.limited());
  EXPECT_EQ(budget.MicrosUntilAvailable(), 0);
}

}  // namespace

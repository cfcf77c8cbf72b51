/*
 * Binds references only, so the manager's statistics, clock, tick and pause flag must outlive the
 * feed.
 */
#include "project/Launcher/services/download/statistics_feed.h"

StatisticsFeed::StatisticsFeed(DownloadStatistics& stats, const std::function<int64_t()>& clock,
                               const int64_t& pumpTick, const std::atomic<bool>& paused)
    : stats_(stats), clock_(clock), pump_tick_(pumpTick), paused_(paused) {}

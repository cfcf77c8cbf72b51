/*
 * Adapts the download manager to the usage-event transport interface. Each send, URL and speed
 * call forwards to the manager, which is held by reference and must outlive this object. Worker
 * posting goes through a replaceable poster function.
 */
#include "project/Launcher/services/events/download_manager_event_transport.h"

#include "base/thread/thread_registry.h"

DownloadManagerEventTransport::DownloadManagerEventTransport(DownloadManager& manager,
                                                             WorkerPoster poster)
    : manager_(manager), poster_(std::move(poster)) {
  // An empty poster is replaced here, so PostToWorker can always call poster_ without a check; a
  // supplied poster is kept as given.
  if (!poster_) {
    poster_ = [](std::function<void()> task) {
      return kbase::ThreadRegistry::PostTask(kThreadMisc, std::move(task));
    };
  }
}

void DownloadManagerEventTransport::PostToWorker(std::function<void()> task) {
  // The poster's bool result is discarded, so a task that is dropped goes unreported to the
  // caller.
  poster_(std::move(task));
}

void DownloadManagerEventTransport::SendEvent(const std::string& body, const std::string& url,
                                              bool sendNow) {
  manager_.SendEvent(body, url, sendNow);
}

void DownloadManagerEventTransport::PostJson(const std::string& body, const std::string& url) {
  manager_.PostJson(body, url);
}

std::string DownloadManagerEventTransport::TrackUrl() { return manager_.track_url(); }

std::string DownloadManagerEventTransport::AttributionUrl() { return manager_.GetAttributionUrl(); }

DownloadSpeedFigures DownloadManagerEventTransport::SpeedFigures() {
  // The three statistics are copied into one value, so a builder reads them together in a single
  // call on the worker.
  return DownloadSpeedFigures{manager_.min_speed(), manager_.max_speed(), manager_.slowest_file()};
}

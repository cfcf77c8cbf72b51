// One step of a player at the running launcher's windows, for the
// benchmarks that drive the real program under a virtual X server: asks
// the launcher for its UI dump (SIGUSR1, $LAUNCHER_UI_DUMP) until a control
// is there as wanted, and clicks it as a player does (the pointer moved
// onto it until it shows the hover, then a click), or only waits.
//   launcher_ui_step PID DUMP_FILE click|wait WINDOW NAME [TEXT_ID] [TIMEOUT_S]
// A control is taken once it is shown, laid out, enabled, at the same place
// in two dumps in a row and, when TEXT_ID is given (not "-"), shows that
// text id. Prints the longest time the window took to answer a dump request
// ("dump_max_ms N"): the window handles the requests on its UI thread, so a
// long answer is a UI thread held by other work. Exits 0 once done, 1 on
// time-out (default 3600 s), 2 on wrong arguments.
// gtest before Xlib, whose macros (None) clash with its names.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/ui_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Wanted {
  std::string window;
  std::string name;
  std::string textId;
};

bool Matches(const Json::Value& c, const Wanted& wanted) {
  const Json::Value& rect = c["rect"];
  const bool laidOut = rect.size() == 4 && rect[2].asInt() > rect[0].asInt() && rect[3].asInt() > rect[1].asInt();
  return laidOut && c["window_shown"].asBool() && c["enabled"].asBool() && c["visible"].asBool() &&
         (wanted.textId.empty() || c["text_id"].asString() == wanted.textId);
}

class Driver {
 public:
  Driver(pid_t pid, std::string dumpFile, Clock::time_point deadline)
      : pid_(pid), dumpFile_(std::move(dumpFile)), deadline_(deadline) {}

  // The control once it matches at one place in two dumps in a row.
  std::optional<Json::Value> Settled(const Wanted& wanted) {
    Json::Value previous;
    while (Clock::now() < deadline_) {
      const std::optional<Json::Value> control = Find(wanted);
      if (control && Matches(*control, wanted)) {
        if ((*control)["rect"] == previous) return control;
        previous = (*control)["rect"];
      } else {
        previous = Json::Value();
      }
    }
    return std::nullopt;
  }

  // Waits until the control shows the hover state.
  bool Hot(const Wanted& wanted) {
    while (Clock::now() < deadline_) {
      const std::optional<Json::Value> control = Find(wanted);
      if (control && (*control)["state"].asInt() == 1) return true;
    }
    return false;
  }

  double longestAnswerMs() const { return longest_; }

 private:
  std::optional<Json::Value> Find(const Wanted& wanted) {
    const Clock::time_point asked = Clock::now();
    const ui_driver::Dump dump = ui_driver::RequestDump(pid_, dumpFile_, std::chrono::milliseconds(60000));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
    if (ms > longest_) longest_ = ms;
    if (dump.empty()) return std::nullopt;
    // Asked again after a short pause: a dump a second is plenty and keeps
    // the window's own work unhindered.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return ui_driver::FindControl(dump, wanted.name, wanted.window);
  }

  pid_t pid_;
  std::string dumpFile_;
  Clock::time_point deadline_;
  double longest_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s PID DUMP_FILE click|wait WINDOW NAME [TEXT_ID] [TIMEOUT_S]\n", argv[0]);
    return 2;
  }
  const pid_t pid = static_cast<pid_t>(std::strtol(argv[1], nullptr, 10));
  const std::string action = argv[3];
  if (action != "click" && action != "wait") return 2;
  Wanted wanted{argv[4], argv[5], argc > 6 && std::string(argv[6]) != "-" ? argv[6] : ""};
  const long timeout = argc > 7 ? std::strtol(argv[7], nullptr, 10) : 3600;
  Driver driver(pid, argv[2], Clock::now() + std::chrono::seconds(timeout));

  bool done = false;
  if (const std::optional<Json::Value> control = driver.Settled(wanted)) {
    if (action == "wait") {
      done = true;
    } else {
      // A move beside the centre first: a move to where the pointer already
      // rests reports no motion.
      done = ui_driver::MoveToCentre(*control, -1) && ui_driver::MoveToCentre(*control) && driver.Hot(wanted) &&
             ui_driver::ClickCentre(*control);
    }
  }
  std::printf("dump_max_ms %.0f\n", driver.longestAnswerMs());
  return done ? 0 : 1;
}

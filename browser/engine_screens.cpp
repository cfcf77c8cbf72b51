/*
 * Keeps one emulated screen per display-scale percent and moves page windows onto it with protocol
 * commands through send_. PlaceTarget moves a window at once when the scale is 100 % or its screen
 * is already added; otherwise the window waits in that screen's list and the first waiter triggers
 * AddScreen, whose answer either moves every waiter or runs their callbacks with the windows
 * unmoved. MoveWindow looks up the window and then sets its bounds. Forget drops every screen when
 * a new engine starts.
 */
#include "browser/engine_screens.h"

#include <cmath>
#include <memory>
#include <utility>

namespace jov_comp {

int EngineScreens::Percent(double scale) {
  // Example: 1.25 and 1.254 both give 125; 0 or a negative scale gives 100, the engine's own
  // screen.
  return scale > 0 ? static_cast<int>(std::lround(scale * 100)) : 100;
}

void EngineScreens::SetScreenSize(int width, int height) {
  width_ = width;
  height_ = height;
}

void EngineScreens::Forget() {
  screens_.clear();
  next_left_ = 0;
}

void EngineScreens::PlaceTarget(const std::string& target_id, double scale, std::function<void()> placed) {
  const int percent = Percent(scale);
  if (percent == 100) {
    MoveWindow(target_id, 0, std::move(placed));
    return;
  }
  Screen& screen = screens_[percent];
  if (screen.added) {
    MoveWindow(target_id, screen.left, std::move(placed));
    return;
  }
  // Only the first waiter sends addScreen; later ones for the same percent join the list and share
  // its answer.
  const bool asked = !screen.waiting.empty();
  screen.waiting.emplace_back(target_id, std::move(placed));
  if (!asked) AddScreen(percent);
}

void EngineScreens::AddScreen(int percent) {
  // Each screen gets a place of its own, right of the ones before (the
  // engine's own screen starts at 0), so no window lies on two.
  if (next_left_ == 0) next_left_ = Width();
  const int left = next_left_;
  // The place is used up even if the engine refuses, so a retry lies further right.
  next_left_ += Width();
  Json::Value params;
  params["left"] = left;
  params["top"] = 0;
  // The screen's size is given in device pixels, its place in CSS pixels.
  params["width"] = static_cast<int>(std::lround(Width() * percent / 100.0));
  params["height"] = static_cast<int>(std::lround(Height() * percent / 100.0));
  params["devicePixelRatio"] = percent / 100.0;
  const bool sent = send_("Emulation.addScreen", params, [this, percent, left](const Json::Value* result,
                                                                                const Json::Value*) {
    auto it = screens_.find(percent);
    // After Forget the entry may be gone; then nothing is moved and no callback runs.
    if (it == screens_.end()) return;
    // Taken out so the list outlives erasing the entry below.
    auto waiting = std::move(it->second.waiting);
    it->second.waiting.clear();
    if (result) {
      it->second.added = true;
      it->second.left = left;
    } else {
      // Refused: the windows stay on the engine's own screen; a later
      // placement asks again.
      screens_.erase(it);
    }
    for (auto& [target, placed] : waiting) {
      if (result)
        MoveWindow(target, left, std::move(placed));
      else if (placed)
        placed();
    }
  });
  // The engine is gone: every waiter is released unmoved at once, and the entry is erased so a
  // later placement asks again.
  if (!sent) {
    auto waiting = std::move(screens_[percent].waiting);
    screens_.erase(percent);
    for (auto& entry : waiting)
      if (entry.second) entry.second();
  }
}

void EngineScreens::MoveWindow(const std::string& target_id, int left, std::function<void()> placed) {
  Json::Value which;
  which["targetId"] = target_id;
  // Shared by both nested answers, so whichever path ends the placement (no window, a failed send
  // or the bounds answer) runs placed through the same finish.
  auto moved = std::make_shared<std::function<void()>>(std::move(placed));
  const auto finish = [moved] {
    if (*moved) (*moved)();
  };
  const bool sent = send_("Browser.getWindowForTarget", which,
                          [this, left, finish](const Json::Value* result, const Json::Value*) {
                            if (!result) {
                              finish();
                              return;
                            }
                            Json::Value bounds;
                            bounds["windowId"] = (*result)["windowId"];
                            bounds["bounds"]["left"] = left;
                            bounds["bounds"]["top"] = 0;
                            // The window keeps the screen's full CSS size at the new left, top 0.
                            bounds["bounds"]["width"] = Width();
                            bounds["bounds"]["height"] = Height();
                            // When this send fails, no answer will come, so finish runs here
                            // instead.
                            if (!send_("Browser.setWindowBounds", bounds,
                                       [finish](const Json::Value*, const Json::Value*) { finish(); }))
                              finish();
                          });
  if (!sent) finish();
}

}  // namespace jov_comp

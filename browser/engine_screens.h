#pragma once
// The engine's screens, one a display scale. The engine paints a page's
// pictures (its screencast frames and the open list of a drop-down) at the
// device scale of the screen its window lies on, whatever scale the page's
// metrics ask for: at a display scale above 100 % each page's window is
// moved to an emulated screen of that scale, added the first time a page
// needs it, so the pictures come at the view's device size and sharp. At
// 100 % a window stays on (or goes back to) the engine's own screen.
//
// Everything runs on the UI thread; commands go through |send|.

#include <json/json.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace jov_comp {

class EngineScreens {
 public:
  using Answer = std::function<void(const Json::Value* result, const Json::Value* error)>;
  // Sends a browser-wide command of the protocol; false when the engine is
  // gone.
  using Send = std::function<bool(const std::string& method, const Json::Value& params, Answer answer)>;

  explicit EngineScreens(Send send) : send_(std::move(send)) {}

  // The size of every screen in CSS pixels (the engine's own screen as it
  // was started; 0: the engine's default).
  void SetScreenSize(int width, int height);
  // Moves the window of |target_id| to the screen of |scale| (device
  // pixels per CSS pixel); |placed| runs once the window lies there, or
  // once the engine refused (the window then stays where it was).
  void PlaceTarget(const std::string& target_id, double scale, std::function<void()> placed);
  // A new engine: it has no emulated screen yet.
  void Forget();

  // The scale's key: screens are told apart by whole percents.
  static int Percent(double scale);

 private:
  struct Screen {
    bool added = false;
    int left = 0;
    // Windows waiting for the screen to be added.
    std::vector<std::pair<std::string, std::function<void()>>> waiting;
  };
  void AddScreen(int percent);
  void MoveWindow(const std::string& target_id, int left, std::function<void()> placed);
  int Width() const { return width_ > 0 ? width_ : kDefaultWidth; }
  int Height() const { return height_ > 0 ? height_ : kDefaultHeight; }

  // The engine's own screen when it is started without a size.
  static constexpr int kDefaultWidth = 800;
  static constexpr int kDefaultHeight = 600;

  Send send_;
  int width_ = 0;
  int height_ = 0;
  // Emulated screens by scale percent; they lie side by side right of the
  // engine's own screen.
  std::map<int, Screen> screens_;
  int next_left_ = 0;
};

}  // namespace jov_comp

// The windows a window manager puts between our top-level windows and the
// root (its frames, and any virtual root above them). Moving a frame moves
// the window inside it on the screen, but the X server tells the window
// nothing (its place within the frame is unchanged) and managers do not
// always send the synthetic ConfigureNotify they should (openbox sends none
// when it adopts a window that was already shown). So each window between
// ours and the root is watched for its own structure events: when one of
// them moves, is reparented or goes, the place of our window on the screen
// is asked of the server again.
#pragma once

#include <X11/Xlib.h>

#include <map>
#include <vector>

namespace platform::x11 {

class X11FrameWatch {
 public:
  explicit X11FrameWatch(Display* display) : display_(display) {}
  X11FrameWatch(const X11FrameWatch&) = delete;
  X11FrameWatch& operator=(const X11FrameWatch&) = delete;

  // Reads again the windows between |window| and the root and watches
  // them; those it no longer lies in stop being watched.
  void Follow(Window window);
  // |window| is gone: its frames stop being watched.
  void Forget(Window window);
  // A watched frame was destroyed (the server dropped our selection with it).
  void FrameDestroyed(Window frame);
  bool IsFrame(Window window) const;
  // Our windows that lie inside |frame|.
  std::vector<Window> WindowsInside(Window frame) const;

 private:
  // Stops watching the frames of |frames| that no window lies in any more.
  void Unwatch(const std::vector<Window>& frames);

  Display* display_;
  // Our window -> the windows between it and the root, nearest first.
  std::map<Window, std::vector<Window>> chains_;
};

}  // namespace platform::x11

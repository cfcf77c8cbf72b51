// The X shape extension as our windows use it: the bounding shape (the
// part of a window that is drawn and takes input) set from rectangles,
// narrowed by more rectangles, or dropped. Every request is skipped when the
// server has no shape extension.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "platform/window/geometry.h"

namespace platform::x11 {

class X11WindowShape {
 public:
  static bool HasExtension(Display* display);
  // The bounding shape becomes the union of `bands` (y-x banded); none
  // gives an empty shape.
  static void SetBounding(Display* display, Window window, const std::vector<Rect>& bands);
  // The bounding shape keeps only what `bands` also cover.
  static void IntersectBounding(Display* display, Window window, const std::vector<Rect>& bands);
  // The window is rectangular again.
  static void ClearBounding(Display* display, Window window);
  // Whether the window has a bounding shape of its own.
  static bool IsBoundingShaped(Display* display, Window window);

 private:
  static void Combine(Display* display, Window window, const std::vector<Rect>& bands, int operation);
};

}  // namespace platform::x11

/*
 * Each public method first checks for the shape extension and does nothing, or reports false,
 * without it. SetBounding and IntersectBounding both go through Combine, which turns the
 * rectangles into one rectangle request with ShapeSet or ShapeIntersect. ClearBounding sets a None
 * mask on the bounding shape. IsBoundingShaped reads only the bounding flag of the extents query.
 */
#include "platform/x11/x11_window_shape.h"

#include <X11/extensions/shape.h>

namespace platform::x11 {

bool X11WindowShape::HasExtension(Display* display) {
  int event_base = 0;
  int error_base = 0;
  return XShapeQueryExtension(display, &event_base, &error_base);
}

void X11WindowShape::Combine(Display* display, Window window, const std::vector<Rect>& bands, int operation) {
  if (!HasExtension(display)) return;
  std::vector<XRectangle> rects;
  rects.reserve(bands.size());
  for (const Rect& b : bands) {
    // Coordinates and sizes are narrowed to the 16-bit fields of XRectangle.
    rects.push_back(XRectangle{static_cast<short>(b.left), static_cast<short>(b.top),
                               static_cast<unsigned short>(b.Width()), static_cast<unsigned short>(b.Height())});
  }
  // The offsets of 0, 0 put the rectangles in window coordinates. YXBanded tells the server they
  // come sorted in y-x bands, which callers must keep.
  XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                          operation, YXBanded);
}

void X11WindowShape::SetBounding(Display* display, Window window, const std::vector<Rect>& bands) {
  Combine(display, window, bands, ShapeSet);
}

void X11WindowShape::IntersectBounding(Display* display, Window window, const std::vector<Rect>& bands) {
  Combine(display, window, bands, ShapeIntersect);
}

void X11WindowShape::ClearBounding(Display* display, Window window) {
  if (!HasExtension(display)) return;
  XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
}

bool X11WindowShape::IsBoundingShaped(Display* display, Window window) {
  if (!HasExtension(display)) return false;
  Bool bounding = False;
  Bool clip = False;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  unsigned int w = 0;
  unsigned int h = 0;
  unsigned int cw = 0;
  unsigned int ch = 0;
  // A failed query counts as unshaped.
  if (!XShapeQueryExtents(display, window, &bounding, &x, &y, &w, &h, &clip, &cx, &cy, &cw, &ch)) return false;
  return bounding != False;
}

}  // namespace platform::x11

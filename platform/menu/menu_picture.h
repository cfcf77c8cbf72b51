// The look of a pop-up menu: one row a text item, measured and drawn with
// pango on a cairo surface (an opaque light ground, a thin border, the hot
// row highlighted), handed to the window as a premultiplied picture.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/window/geometry.h"
#include "platform/window/window_backend.h"

namespace platform {

class MenuPicture {
 public:
  // At 96 DPI; every length and the text grow with the screen's DPI.
  static constexpr int kItemHeight = 26;
  static constexpr int kTextPadding = 16;
  static constexpr int kBorder = 1;
  static constexpr int kMinWidth = 140;

  MenuPicture();
  ~MenuPicture();
  MenuPicture(const MenuPicture&) = delete;
  MenuPicture& operator=(const MenuPicture&) = delete;

  // Lays the texts out at the screen's |dpi|; the menu's size follows. With
  // a |language| (a tag such as "zh_CN" or "ja") the faces are picked for
  // it, so Han characters take that language's glyph forms; empty: the
  // system's locale decides.
  void SetItems(const std::vector<std::u16string>& texts, int dpi = 96, const std::string& language = {});
  Size size() const { return Size{width_, height_}; }
  // The row of an item (client coordinates); empty for no such item.
  Rect ItemRect(int index) const;
  // The item under a client point, -1 for none.
  int ItemAt(Point client) const;
  // Draws every row, `hot` highlighted (-1: none). The picture's pixels stay
  // valid until the next Draw or SetItems.
  PresentBuffer Draw(int hot);

 private:
  struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
  };

  int Scaled(int value) const { return ScaleToDpi(value, dpi_); }

  std::vector<std::string> texts_;  // UTF-8
  int dpi_ = 96;
  std::string language_;
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface_;
};

}  // namespace platform

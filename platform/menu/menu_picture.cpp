/*
 * Lays out and paints the rows of a menu. SetItems converts the texts to UTF-8, measures each one
 * on a 1x1 scratch surface, derives the menu's size from the widest and makes the drawing surface.
 * Draw repaints that surface and returns its pixels. ItemRect is the single source of row
 * geometry, used by Draw for painting and by ItemAt for hit tests.
 */
#include "platform/menu/menu_picture.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/text/utf_conversion.h"

namespace platform {
namespace {

// Points become pixels as pt * dpi / 72: 9 pt is 12 px at 96 DPI and 18 px at 144 DPI.
constexpr double kFontSizePt = 9.0;

PangoLayout* MakeLayout(cairo_t* cr, const std::string& text, int dpi, const std::string& language) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  if (!language.empty()) {
    // The layout has a context of its own.
    pango_context_set_language(pango_layout_get_context(layout), pango_language_from_string(language.c_str()));
    // context_changed makes the layout pick up the language just set on its context.
    pango_layout_context_changed(layout);
  }
  PangoFontDescription* font = pango_font_description_from_string("sans");
  pango_font_description_set_absolute_size(font, kFontSizePt * dpi / 72.0 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  return layout;
}

}  // namespace

MenuPicture::MenuPicture() = default;
MenuPicture::~MenuPicture() = default;

void MenuPicture::SetItems(const std::vector<std::u16string>& texts, int dpi, const std::string& language) {
  texts_.clear();
  // A DPI of 0 or less falls back to 96.
  dpi_ = dpi > 0 ? dpi : 96;
  language_ = language;
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* measure = cairo_create(scratch);
  int widest = 0;
  for (const std::u16string& text : texts) {
    texts_.push_back(UTF16ToUTF8(text));
    PangoLayout* layout = MakeLayout(measure, texts_.back(), dpi_, language_);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    widest = std::max(widest, width);
  }
  cairo_destroy(measure);
  cairo_surface_destroy(scratch);
  // At 96 DPI with a widest text of 200 px, the width is max(140, 200 + 32 + 2) = 234; three items
  // give a height of 3 * 26 + 2 = 80.
  width_ = std::max(Scaled(kMinWidth), widest + 2 * Scaled(kTextPadding) + 2 * Scaled(kBorder));
  height_ = static_cast<int>(texts_.size()) * Scaled(kItemHeight) + 2 * Scaled(kBorder);
  surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_));
}

Rect MenuPicture::ItemRect(int index) const {
  if (index < 0 || index >= static_cast<int>(texts_.size())) return Rect{};
  const int border = Scaled(kBorder);
  const int top = border + index * Scaled(kItemHeight);
  return Rect{border, top, width_ - border, top + Scaled(kItemHeight)};
}

int MenuPicture::ItemAt(Point client) const {
  for (int i = 0; i < static_cast<int>(texts_.size()); ++i) {
    const Rect r = ItemRect(i);
    if (r.Contains(client)) return i;
  }
  return -1;
}

PresentBuffer MenuPicture::Draw(int hot) {
  PresentBuffer picture;
  // Returns an empty picture when SetItems never ran or cairo could not make the surface.
  if (!surface_ || cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS) return picture;
  cairo_t* cr = cairo_create(surface_.get());
  cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);  // the border
  // The whole surface turns grey first, then the inner fill leaves a grey frame kBorder wide.
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
  cairo_rectangle(cr, Scaled(kBorder), Scaled(kBorder), width_ - 2 * Scaled(kBorder), height_ - 2 * Scaled(kBorder));
  cairo_fill(cr);
  for (int i = 0; i < static_cast<int>(texts_.size()); ++i) {
    const Rect row = ItemRect(i);
    if (i == hot) {
      cairo_set_source_rgb(cr, 0.20, 0.45, 0.80);
      cairo_rectangle(cr, row.left, row.top, row.Width(), row.Height());
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    } else {
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    }
    PangoLayout* layout = MakeLayout(cr, texts_[static_cast<size_t>(i)], dpi_, language_);
    int text_width = 0;
    int text_height = 0;
    pango_layout_get_pixel_size(layout, &text_width, &text_height);
    // Text is centred in its row: a 26 px row holding 15 px of text starts it 5 px down.
    cairo_move_to(cr, row.left + Scaled(kTextPadding), row.top + (row.Height() - text_height) / 2);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }
  cairo_destroy(cr);
  // The flush comes before the data is read, so every drawing operation has reached the pixels.
  cairo_surface_flush(surface_.get());
  picture.pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface_.get()));
  picture.width = width_;
  picture.height = height_;
  picture.stride_bytes = cairo_image_surface_get_stride(surface_.get());
  return picture;
}

}  // namespace platform

/*
 * Draws every operation of the render context with cairo on the surface that bitmap_ owns and dc_
 * points at. Each method makes a fresh cairo context from dc_ with MakeContext and wraps it in
 * ScopedCairo, so the context is destroyed on every return path. Images go through
 * DrawSurfacePiece, which picks a cached scaled tile, a one-colour fill, a plain unscaled copy or
 * a bilinear scale of a padded sub-surface. Shapes are built as cairo or Path_Gdiplus paths and
 * stroked by Pen_GdiPlus, except DrawLine and DrawRect, which stroke aliased on pixel centres.
 * Whenever bitmap_ is rebuilt or detached, dc_.surface is cleared first and set again afterwards.
 */
#include "ui/render/render_context_gdiplus.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/dpi_manager.h"
#include "ui/font_info.h"
#include "ui/global_manager.h"
#include "ui/render/brush_gdiplus.h"
#include "ui/render/nine_grid.h"
#include "ui/render/path_gdiplus.h"
#include "ui/render/pen_gdiplus.h"
#include "ui/render/scaled_tile_cache.h"
#include "ui/render/text_layout.h"
#include "ui/wide_text.h"

namespace ui {

namespace {

// Owns the cairo context of one operation.
class ScopedCairo {
 public:
  explicit ScopedCairo(cairo_t* cr) : cr_(cr) {}
  ~ScopedCairo() {
    if (cr_ != nullptr) cairo_destroy(cr_);
  }
  // Copying is deleted because each copy would call cairo_destroy on the same context.
  ScopedCairo(const ScopedCairo&) = delete;
  ScopedCairo& operator=(const ScopedCairo&) = delete;
  explicit operator bool() const { return cr_ != nullptr; }
  cairo_t* get() const { return cr_; }

 private:
  cairo_t* cr_;
};

// HBITMAP is handed straight to cairo surface calls here. The image-type check matters because
// callers then read its size with cairo_image_surface_get_width and
// cairo_image_surface_get_height, which only image surfaces support.
bool IsUsableSurface(HBITMAP surface) {
  return surface != nullptr && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
         cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE;
}

// Sets a uniform piece's one pixel as the source, repeated (exact for any
// alpha, unlike a colour given in straight components).
void SetUniformSource(cairo_t* cr, uint32_t pixel) {
  // An opaque pixel has equal premultiplied and straight components, so an RGB source reproduces
  // it. Any other pixel is written as it stands into a 1x1 ARGB32 surface, so it is never divided
  // by its alpha and rounded.
  if ((pixel >> 24) == 0xFF) {
    cairo_set_source_rgb(cr, ((pixel >> 16) & 0xFF) / 255.0, ((pixel >> 8) & 0xFF) / 255.0, (pixel & 0xFF) / 255.0);
    return;
  }
  cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  // cairo requires a flush before writing to the data directly and mark_dirty after. The
  // native-endian uint32_t store matches the ARGB32 layout.
  cairo_surface_flush(one);
  if (unsigned char* data = cairo_image_surface_get_data(one)) *reinterpret_cast<uint32_t*>(data) = pixel;
  cairo_surface_mark_dirty(one);
  cairo_set_source_surface(cr, one, 0, 0);
  // Only this reference is dropped; the source pattern holds its own reference to the surface.
  cairo_surface_destroy(one);
  // REPEAT lets the single pixel cover the whole destination rectangle at any offset. NEAREST
  // keeps it from being blended with transparent space past its edge.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
}

// Sets the piece scaled to |dest| as the source, from its padded
// sub-surface, so sampling never pulls in colour from beyond the piece.
void SetScaledSource(cairo_t* cr, HBITMAP surface, const UiRect& source, const UiRect& dest) {
  cairo_surface_t* piece =
      cairo_surface_create_for_rectangle(surface, source.left, source.top, source.Width(), source.Height());
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(piece);
  cairo_surface_destroy(piece);
  cairo_matrix_t matrix;
  // The pattern matrix maps user space to piece space: it subtracts dest's origin, then scales by
  // source size over dest size. Example: a 10-wide piece drawn into dest left 100, width 20, maps
  // user x 110 to (110-100)*0.5 = 5, the piece's middle column.
  cairo_matrix_init_scale(&matrix, static_cast<double>(source.Width()) / dest.Width(),
                          static_cast<double>(source.Height()) / dest.Height());
  cairo_matrix_translate(&matrix, -dest.left, -dest.top);
  cairo_pattern_set_matrix(pattern, &matrix);
  // PAD repeats the edge pixels of the sub-surface, so bilinear samples at the border read the
  // piece itself and not its neighbours in the picture.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
}

// Draws the source rectangle of the surface onto the destination rectangle.
// A scaled piece of a decoded picture (|kept|: its pixels never change) is
// scaled once and kept with the picture; a piece of one colour is filled,
// and a transparent one blended over nothing is not drawn at all.
void DrawSurfacePiece(cairo_t* cr, HBITMAP surface, const UiRect& source, const UiRect& dest,
                      uint8_t alpha, bool copy, bool kept = false) {
  const bool scaled = source.Width() != dest.Width() || source.Height() != dest.Height();
  ScaledTileCache::Tile tile;
  // The cache is consulted only for kept pictures drawn at a new size. Find fills |tile| with
  // either a scaled surface or a single uniform pixel.
  const bool found = scaled && kept && ScaledTileCache::Find(surface, source, dest.Width(), dest.Height(), &tile);
  // A fully transparent uniform tile blended over the destination changes nothing, so it is
  // skipped. With |copy| it must still overwrite the destination, so it is drawn.
  if (found && tile.uniform && tile.pixel == 0 && !copy) return;
  // Save and restore keep this piece's operator and source from leaking into the next piece,
  // because DrawNineGrid draws all its pieces on one context.
  cairo_save(cr);
  if (copy) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (found && tile.uniform) {
    SetUniformSource(cr, tile.pixel);
  } else if (found) {
    // The cached tile is already dest-sized, so it is placed unscaled at dest's corner.
    cairo_set_source_surface(cr, tile.scaled, dest.left, dest.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  } else if (!scaled) {
    // Offsets the whole surface so that the piece's top-left pixel lands on dest's top-left.
    cairo_set_source_surface(cr, surface, dest.left - source.left, dest.top - source.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  } else {
    SetScaledSource(cr, surface, source, dest);
  }
  cairo_rectangle(cr, dest.left, dest.top, dest.Width(), dest.Height());
  if (alpha == 255) {
    cairo_fill(cr);
  } else {
    // cairo_fill takes no opacity, so a partial alpha clips to the rectangle and paints. Example:
    // alpha 128 paints at 128/255 ≈ 0.502.
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha / 255.0);
  }
  cairo_restore(cr);
}

// True for whole multiples of 90 degrees, such as 0, 270 or -90. NaN and infinities give false.
bool IsQuarterTurn(double angle) {
  const double turns = angle / 90;
  return std::isfinite(turns) && turns == std::floor(turns);
}

// Turns the context |angle| degrees clockwise; a quarter turn gets its exact
// matrix, so whole pixels land on whole pixels.
void RotateClockwise(cairo_t* cr, double angle) {
  if (IsQuarterTurn(angle)) {
    const double turns = angle / 90;
    static constexpr double kCos[] = {1, 0, -1, 0};
    static constexpr double kSin[] = {0, 1, 0, -1};
    // Reduces the turn count to an index from 0 to 3 even for negative angles. Example: -90 gives
    // turns -1, fmod gives -1, adding 4 gives 3, so cos is 0 and sin is -1. An angle of 450 gives
    // 5, which reduces to 1.
    const int quarter = static_cast<int>(std::fmod(std::fmod(turns, 4) + 4, 4));
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, kCos[quarter], kSin[quarter], -kSin[quarter], kCos[quarter], 0, 0);
    cairo_transform(cr, &matrix);
    return;
  }
  // Any other angle is converted from degrees to radians.
  cairo_rotate(cr, angle * std::numbers::pi / 180);
}

// Strokes the path that |add_path| makes with the pen, anti-aliased.
template <typename AddPath>
void StrokeWithPen(const DcRecord& dc, const IPen* pen, AddPath add_path) {
  // Only Pen_GdiPlus pens are drawn; any other IPen, or null, draws nothing.
  const auto* gdi_pen = dynamic_cast<const Pen_GdiPlus*>(pen);
  ScopedCairo cr(dc.MakeContext());
  if (!cr || gdi_pen == nullptr) return;
  add_path(cr.get());
  // Stroke applies the pen, consumes the path and adds any start and end cap shapes.
  gdi_pen->Stroke(cr.get());
}

// Strokes the path without anti-aliasing, covering the pixels whose centres
// the pen's centre line runs through, as GDI+ draws them: the path is moved
// by half a pixel onto cairo's pixel centres.
template <typename AddPath>
void StrokeOnPixels(const DcRecord& dc, ARGB color, int width, AddPath add_path) {
  ScopedCairo cr(dc.MakeContext());
  if (!cr) return;
  cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
  // Example: a 1-wide line from (0,0) to (10,0) becomes centre y 0.5 and covers exactly pixel row
  // 0. Without the shift it would straddle rows -1 and 0 and, unaliased, could land on either.
  cairo_translate(cr.get(), 0.5, 0.5);
  // A temporary pen only supplies its settings: colour, width, butt caps, miter join and no
  // dashes, since every other pen field is zero.
  Pen_GdiPlus(color, width).ApplyTo(cr.get());
  add_path(cr.get());
  // cairo_stroke is called directly, so no cap shapes are added; this pen's caps are flat anyway.
  cairo_stroke(cr.get());
}

}  // namespace

RenderContext_GdiPlus::RenderContext_GdiPlus() = default;

// Members are destroyed in reverse declaration order, so bitmap_ is destroyed before dc_. Clearing
// the pointer first means dc_ no longer refers to bitmap_'s surface while that happens.
RenderContext_GdiPlus::~RenderContext_GdiPlus() { dc_.surface = nullptr; }

TextLayout& RenderContext_GdiPlus::Text() {
  // Made only on the first DrawText or MeasureText call.
  if (!text_) text_ = std::make_unique<TextLayout>();
  return *text_;
}

bool RenderContext_GdiPlus::Resize(int width, int height, bool flip) {
  // Returns false without rebuilding when the size is unchanged, and the existing pixels are kept.
  // A false result therefore means either no change or a failed Init.
  if (width == bitmap_.GetWidth() && height == bitmap_.GetHeight()) return false;
  // dc_ drops the old surface before Init replaces it, then takes whatever surface Init produced.
  dc_.surface = nullptr;
  const bool made = bitmap_.Init(&dc_, width, height, flip);
  dc_.surface = bitmap_.GetBitmap();
  return made;
}

// Unlike Resize, this always rebuilds, even at the same size.
bool RenderContext_GdiPlus::ResizeOnto(std::shared_ptr<platform::PictureMemory> memory) {
  dc_.surface = nullptr;
  const bool made = bitmap_.InitOnMemory(std::move(memory));
  dc_.surface = bitmap_.GetBitmap();
  return made;
}

void RenderContext_GdiPlus::Clear() { bitmap_.Clear(); }

std::unique_ptr<IRenderContext> RenderContext_GdiPlus::Clone() {
  auto clone = std::make_unique<RenderContext_GdiPlus>();
  // The pixels are copied with BitBlt SRCCOPY from this dc_, which reads the source position
  // through dc_'s window origin. Nothing is copied when Resize returns false.
  if (clone->Resize(GetWidth(), GetHeight(), true)) {
    clone->BitBlt(0, 0, GetWidth(), GetHeight(), &dc_, 0, 0, SRCCOPY);
  }
  return clone;
}

HBITMAP RenderContext_GdiPlus::DetachBitmap() {
  // After detaching, this context has no surface until Resize or ResizeOnto runs again.
  dc_.surface = nullptr;
  return bitmap_.DetachBitmap();
}

uint8_t* RenderContext_GdiPlus::GetBits() { return static_cast<uint8_t*>(bitmap_.GetBits()); }

void RenderContext_GdiPlus::ClearAlpha(const UiRect& rect, int alpha) { bitmap_.ClearAlpha(rect, alpha); }

void RenderContext_GdiPlus::RestoreAlpha(const UiRect& rect, const UiRect& padding, int alpha) {
  bitmap_.RestoreAlpha(rect, padding, alpha);
}

bool RenderContext_GdiPlus::SetRenderTransparent(bool transparent) {
  const bool previous = render_transparent_;
  render_transparent_ = transparent;
  return previous;
}

int RenderContext_GdiPlus::SaveDC() {
  // Only the latest saved index is kept, so a second SaveDC before RestoreDC overwrites the first.
  saved_dc_ = dc_.Save();
  return saved_dc_;
}

void RenderContext_GdiPlus::RestoreDC() { dc_.Restore(saved_dc_); }

// Example: origin (5,5) offset by (10,-2) becomes (15,3), and (5,5) is returned.
UiPoint RenderContext_GdiPlus::OffsetWindowOrg(UiPoint offset) {
  const UiPoint previous = dc_.state.window_org;
  dc_.state.window_org = UiPoint{previous.x + offset.x, previous.y + offset.y};
  return previous;
}

UiPoint RenderContext_GdiPlus::SetWindowOrg(UiPoint origin) {
  const UiPoint previous = dc_.state.window_org;
  dc_.state.window_org = origin;
  return previous;
}

void RenderContext_GdiPlus::SetClip(const UiRect& rect) { clip_.CreateClip(&dc_, rect); }

void RenderContext_GdiPlus::SetRoundClip(const UiRect& rect, int width, int height) {
  clip_.CreateRoundClip(&dc_, rect, width, height);
}

void RenderContext_GdiPlus::ClearClip() { clip_.ClearClip(&dc_); }

bool RenderContext_GdiPlus::BitBlt(int x, int y, int width, int height, HDC src_dc, int src_x,
                                   int src_y, uint32_t rop) {
  // Only SRCCOPY is supported; any other raster op, a null source or an unusable source surface
  // returns false with nothing drawn.
  if (rop != SRCCOPY || src_dc == nullptr || !IsUsableSurface(src_dc->surface)) return false;
  ScopedCairo cr(dc_.MakeContext());
  if (!cr || width <= 0 || height <= 0) return false;
  const UiPoint src_org = src_dc->state.window_org;
  // SOURCE replaces the destination pixels, alpha included, within the rectangle.
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  // The source point (src_x, src_y), less the source's window origin, lands on (x, y). Example:
  // src_x 20, origin x 5 and x 100 put the surface at 85, so surface column 15 lands on x 100.
  cairo_set_source_surface(cr.get(), src_dc->surface, x - (src_x - src_org.x), y - (src_y - src_org.y));
  cairo_rectangle(cr.get(), x, y, width, height);
  cairo_fill(cr.get());
  return true;
}

bool RenderContext_GdiPlus::AlphaBlend(int dest_x, int dest_y, int dest_width, int dest_height,
                                       HDC src_dc, int src_x, int src_y, int src_width,
                                       int src_height, uint8_t alpha) {
  if (src_dc == nullptr || !IsUsableSurface(src_dc->surface)) return false;
  if (dest_width <= 0 || dest_height <= 0 || src_width <= 0 || src_height <= 0) return false;
  // The source rectangle must lie inside the source surface, as AlphaBlend
  // demands.
  const UiPoint src_org = src_dc->state.window_org;
  const UiRect source{src_x - src_org.x, src_y - src_org.y, src_x - src_org.x + src_width,
                      src_y - src_org.y + src_height};
  const UiRect whole{0, 0, cairo_image_surface_get_width(src_dc->surface),
                     cairo_image_surface_get_height(src_dc->surface)};
  // Example: on a 100x50 surface, source (90,0,110,10) clips to (90,0,100,10), which differs, so
  // nothing is drawn and false is returned.
  if (IntersectRect(source, whole) != source) return false;
  ScopedCairo cr(dc_.MakeContext());
  if (!cr) return false;
  // Blended with |alpha| and never copied. The scaled tile cache is not used for this path.
  DrawSurfacePiece(cr.get(), src_dc->surface, source,
                   UiRect{dest_x, dest_y, dest_x + dest_width, dest_y + dest_height}, alpha, false);
  return true;
}

void RenderContext_GdiPlus::DrawNineGrid(const UiRect& paint_rect, HBITMAP bitmap,
                                         const UiRect& dest, const UiRect& source,
                                         const UiRect& corner, uint8_t fade, bool xtiled,
                                         bool ytiled, bool copy) {
  if (!IsUsableSurface(bitmap) || !RectsMeet(dest, paint_rect)) return;
  NineGridInput input;
  input.paint = paint_rect;
  input.dest = dest;
  input.source = source;
  input.corner = corner;
  // The source corners stay in image pixels, while the destination corners are scaled by
  // DpiManager, so borders keep their DPI size when the middle stretches.
  input.dest_corner = corner;
  DpiManager::GetInstance()->ScaleRect(&input.dest_corner);
  input.image_width = cairo_image_surface_get_width(bitmap);
  input.image_height = cairo_image_surface_get_height(bitmap);
  input.xtiled = xtiled;
  input.ytiled = ytiled;
  const std::vector<NineGridPiece> pieces = ComputeNineGrid(input);
  // Returns before a context is made when the grid yields no pieces.
  if (pieces.empty()) return;
  ScopedCairo cr(dc_.MakeContext());
  if (!cr) return;
  // The pictures drawn here are decoded images, whose pixels never change:
  // their scaled pieces are kept.
  for (const NineGridPiece& piece : pieces) {
    // Every piece gets the same |fade| and |copy|, and all are drawn on this one context.
    DrawSurfacePiece(cr.get(), bitmap, piece.source, piece.dest, fade, copy, true);
  }
}

void RenderContext_GdiPlus::DrawImage(const UiRect& paint_rect, HBITMAP bitmap, const UiRect& dest,
                                      const UiRect& source, const UiRect& corner, uint8_t fade,
                                      bool xtiled, bool ytiled) {
  DrawNineGrid(paint_rect, bitmap, dest, source, corner, fade, xtiled, ytiled, false);
}

void RenderContext_GdiPlus::DrawBitmap(const UiRect& paint_rect, HBITMAP bitmap, bool alpha_channel,
                                       const UiRect& dest, const UiRect& source,
                                       const UiRect& corner, uint8_t fade, bool xtiled,
                                       bool ytiled) {
  // An opaque bitmap drawn at full strength replaces the pixels it covers
  // (the stretched copy); everything else blends over them.
  const bool copy = !render_transparent_ && !alpha_channel && fade == 255;
  DrawNineGrid(paint_rect, bitmap, dest, source, corner, fade, xtiled, ytiled, copy);
}

void RenderContext_GdiPlus::DrawRotatedImage(HBITMAP bitmap, double centre_x, double centre_y,
                                             double angle, uint8_t fade) {
  if (!IsUsableSurface(bitmap) || !std::isfinite(centre_x) || !std::isfinite(centre_y) ||
      !std::isfinite(angle)) {
    return;
  }
  ScopedCairo cr(dc_.MakeContext());
  if (!cr) return;
  const int width = cairo_image_surface_get_width(bitmap);
  const int height = cairo_image_surface_get_height(bitmap);
  // Translates to the centre, rotates, then shifts back by half the bitmap size, so the bitmap's
  // centre lands on (centre_x, centre_y). Example: for a 40x20 bitmap at centre (100,100), bitmap
  // point (20,10) maps to (0,0) and then to (100,100) at any angle.
  cairo_translate(cr.get(), centre_x, centre_y);
  RotateClockwise(cr.get(), angle);
  cairo_translate(cr.get(), -width / 2.0, -height / 2.0);
  cairo_set_source_surface(cr.get(), bitmap, 0, 0);
  // Quarter turns map pixels onto pixels, so NEAREST keeps them sharp. Other angles need BILINEAR.
  cairo_pattern_set_filter(cairo_get_source(cr.get()),
                           IsQuarterTurn(angle) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  cairo_rectangle(cr.get(), 0, 0, width, height);
  if (fade == 255) {
    cairo_fill(cr.get());
  } else {
    cairo_clip(cr.get());
    cairo_paint_with_alpha(cr.get(), fade / 255.0);
  }
}

void RenderContext_GdiPlus::DrawNamedColor(const UiRect& rect, const std::u16string& color_name,
                                           uint8_t alpha) {
  // An empty name draws nothing; otherwise the colour is looked up by name from GlobalManager.
  if (color_name.empty()) return;
  DrawColor(rect, GlobalManager::GetTextColor(color_name), alpha);
}

void RenderContext_GdiPlus::DrawColor(const UiRect& rect, ARGB color, uint8_t alpha) {
  if (alpha != 255) {
    // Scales the colour's own alpha, truncating. Example: alpha 0x80 with |alpha| 128 gives
    // 128*128/255 = 64.25, stored as 64.
    const uint32_t a = static_cast<uint32_t>((color >> 24) * alpha / 255.0);
    color = (a << 24) | (color & 0x00FFFFFF);
  }
  ScopedCairo cr(dc_.MakeContext());
  if (!cr || rect.IsEmpty()) return;
  // No anti-aliasing, so the fill covers whole pixels only.
  cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
  SetSourceArgb(cr.get(), color);
  cairo_rectangle(cr.get(), rect.left, rect.top, rect.Width(), rect.Height());
  cairo_fill(cr.get());
}

void RenderContext_GdiPlus::DrawPenLine(const IPen* pen, int x1, int y1, int x2, int y2) {
  StrokeWithPen(dc_, pen, [&](cairo_t* cr) {
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
  });
}

void RenderContext_GdiPlus::DrawLine(const UiRect& rect, int width, ARGB color) {
  // The rect supplies the two endpoints, (left,top) and (right,bottom), not a box.
  StrokeOnPixels(dc_, color, width, [&](cairo_t* cr) {
    cairo_move_to(cr, rect.left, rect.top);
    cairo_line_to(cr, rect.right, rect.bottom);
  });
}

void RenderContext_GdiPlus::DrawBezier(const IPen* pen, int x1, int y1, int x2, int y2, int x3,
                                       int y3, int x4, int y4) {
  StrokeWithPen(dc_, pen, [&](cairo_t* cr) {
    cairo_move_to(cr, x1, y1);
    cairo_curve_to(cr, x2, y2, x3, y3, x4, y4);
  });
}

void RenderContext_GdiPlus::DrawRect(const UiRect& rect, int width, ARGB color) {
  StrokeOnPixels(dc_, color, width, [&](cairo_t* cr) {
    // Example: rect (0,0,10,10) at width 1 strokes x 0.5 to 10.5 and colours columns 0 through 10,
    // so right and bottom are drawn inclusive.
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
  });
}

void RenderContext_GdiPlus::DrawRoundRect(const UiRect& rect, const UiSize& round_size, int width,
                                          ARGB color) {
  const int cx = round_size.cx;
  const int cy = round_size.cy;
  Path_Gdiplus path;
  // Arcs and lines run clockwise from the top-left corner. CloseFigure makes the figure closed, so
  // Stroke adds no start or end caps to it.
  path.AddArc(rect.left, rect.top, cx, cy, 180, 90);
  path.AddLine(rect.left + cx, rect.top, rect.right - cx, rect.top);
  path.AddArc(rect.right - cx, rect.top, cx, cy, 270, 90);
  path.AddLine(rect.right, rect.top + cy, rect.right, rect.bottom - cy);
  path.AddArc(rect.right - cx, rect.bottom - cy, cx, cy, 0, 90);
  path.AddLine(rect.right - cx, rect.bottom, rect.left + cx, rect.bottom);
  path.AddArc(rect.left, rect.bottom - cy, cx, cy, 90, 90);
  path.AddLine(rect.left, rect.bottom - cy, rect.left, rect.top + cy);
  path.CloseFigure();
  const Pen_GdiPlus pen(color, width);
  // The pen lives on the stack; DrawPath uses it only during the call.
  DrawPath(&path, &pen);
}

void RenderContext_GdiPlus::DrawEllipse(const UiRect& rect, int width, ARGB color) {
  Path_Gdiplus path;
  path.AddEllipse(rect);
  const Pen_GdiPlus pen(color, width);
  DrawPath(&path, &pen);
}

void RenderContext_GdiPlus::FillEllipse(const UiRect& rect, ARGB color) {
  Path_Gdiplus path;
  path.AddEllipse(rect);
  const Brush_Gdiplus brush(color);
  FillPath(&path, &brush);
}

void RenderContext_GdiPlus::DrawPath(const IPath* path, const IPen* pen) {
  // Both path and pen must be the Gdiplus types; otherwise nothing is drawn.
  const auto* gdi_path = dynamic_cast<const Path_Gdiplus*>(path);
  const auto* gdi_pen = dynamic_cast<const Pen_GdiPlus*>(pen);
  ScopedCairo cr(dc_.MakeContext());
  if (!cr || gdi_path == nullptr || gdi_pen == nullptr) return;
  gdi_path->AppendTo(cr.get());
  gdi_pen->Stroke(cr.get());
}

void RenderContext_GdiPlus::FillPath(const IPath* path, const IBrush* brush) {
  const auto* gdi_path = dynamic_cast<const Path_Gdiplus*>(path);
  const auto* gdi_brush = dynamic_cast<const Brush_Gdiplus*>(brush);
  ScopedCairo cr(dc_.MakeContext());
  if (!cr || gdi_path == nullptr || gdi_brush == nullptr) return;
  gdi_path->AppendTo(cr.get());
  // If the brush cannot apply itself, nothing is filled, and the path is discarded with the
  // context.
  if (gdi_brush->ApplyTo(cr.get())) cairo_fill(cr.get());
}

void RenderContext_GdiPlus::DrawText(const UiRect& rect, const std::u16string& text, ARGB color,
                                     const std::u16string& font_id, uint32_t style, uint8_t alpha,
                                     bool line_limit) {
  if (text.empty()) return;
  const FontInfo* font = GlobalManager::GetFont(font_id);
  // A missing font, or one without a handle, draws nothing.
  if (font == nullptr || font->hFont == nullptr) return;
  // The brush is never fully opaque: its alpha is at most 254.
  uint32_t a = static_cast<uint32_t>((color >> 24) * alpha / 255.0);
  // Example: an opaque colour at alpha 255 gives 255 and is lowered to 254, while alpha 200 gives
  // 200 and is left unchanged.
  if (a == 255) a = 254;
  ScopedCairo cr(dc_.MakeContext());
  if (!cr) return;
  // The text is converted to UTF-8, and the colour is rebuilt from the capped alpha and the
  // original RGB.
  Text().Draw(cr.get(), rect, Utf16ToUtf8(text), font->hFont, font->bUnderline,
              TextFormatFromStyle(style, line_limit),
              (a << 24) | (color & 0x00FFFFFF));
}

void RenderContext_GdiPlus::DrawEffectText(const UiRect& rect, const std::u16string& text,
                                           ARGB color, const std::u16string& font_id,
                                           uint32_t style, ITextEffect* effect, bool line_limit) {
  if (text.empty() || effect == nullptr) return;
  const FontInfo* font = GlobalManager::GetFont(font_id);
  if (font == nullptr || font->hFont == nullptr) return;
  ScopedCairo cr(dc_.MakeContext());
  if (!cr) return;
  // The effect gets the UTF-16 text and the colour unchanged; the alpha cap of DrawText does not
  // apply here.
  effect->DrawText(rect, text, color, cr.get(), font->hFont, TextFormatFromStyle(style, line_limit));
}

UiRect RenderContext_GdiPlus::MeasureText(const std::u16string& text, const std::u16string& font_id,
                                          uint32_t style, int width) {
  const FontInfo* font = GlobalManager::GetFont(font_id);
  if (font == nullptr || font->hFont == nullptr) return UiRect{};
  TextFormat format;
  // Only DT_SINGLELINE affects measuring; the other style bits are ignored.
  if (style & DT_SINGLELINE) format.flags = TextFormat::kNoWrap;
  UiSize size = Text().Measure(Utf16ToUtf8(text), font->hFont, format, width);
  // Width -1, the default, means no width is given and skips this height cap.
  if ((style & DT_SINGLELINE) && width != -1) {
    // A single line measured in a width is boxed to the height of a sample
    // of two CJK characters.
    const UiSize sample = Text().Measure("\xE6\xB5\x8B\xE8\xAF\x95", font->hFont, format, -1);
    size.cy = std::min(size.cy, sample.cy);
  }
  // Returned at the origin, one pixel larger each way. Example: a measured size of 40x16 gives
  // (0,0,41,17).
  return UiRect{0, 0, size.cx + 1, size.cy + 1};
}

}  // namespace ui

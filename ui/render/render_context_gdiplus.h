// The render context: an off-screen premultiplied ARGB32 cairo surface behind
// a DC record, on which every control paints. Blits, fills, shapes and images
// are drawn with cairo, text with pango; each operation makes its own cairo
// context from the DC record and destroys it before returning, so an error in
// one operation never reaches the next.
#pragma once

#include <memory>

#include "ui/render/dc_record.h"
#include "ui/render/gdi_bitmap.h"
#include "ui/render/gdi_clip.h"
#include "ui/render/i_render_context.h"

namespace ui {

// The constructor and destructor are defined in the .cpp, where TextLayout is complete, as the
// unique_ptr member requires.
class TextLayout;

// bitmap_ owns the pixels, and dc_ points at bitmap_'s surface and carries the window origin.
// Other contexts read both through GetDC when they blit from this one.
class RenderContext_GdiPlus final : public IRenderContext {
 public:
  RenderContext_GdiPlus();
  ~RenderContext_GdiPlus() override;
  // Copying is deleted because dc_ points at bitmap_'s surface; Clone makes a new context and
  // copies the pixels instead.
  RenderContext_GdiPlus(const RenderContext_GdiPlus&) = delete;
  RenderContext_GdiPlus& operator=(const RenderContext_GdiPlus&) = delete;

  // The pointer stays valid as long as this context exists. BitBlt and AlphaBlend on another
  // context read its surface and window origin.
  HDC GetDC() override { return &dc_; }
  // Returns false when the size is unchanged, keeping the pixels.
  bool Resize(int width, int height, bool flip = true) override;
  bool ResizeOnto(std::shared_ptr<platform::PictureMemory> memory) override;
  void Clear() override;
  std::unique_ptr<IRenderContext> Clone() override;
  HBITMAP DetachBitmap() override;
  uint8_t* GetBits() override;
  int GetWidth() override { return bitmap_.GetWidth(); }
  int GetHeight() override { return bitmap_.GetHeight(); }
  void ClearAlpha(const UiRect& rect, int alpha = 0) override;
  void RestoreAlpha(const UiRect& rect, const UiRect& padding, int alpha = 0) override;
  bool IsRenderTransparent() const override { return render_transparent_; }
  // Returns the previous value. The flag only stops DrawBitmap from replacing pixels instead of
  // blending.
  bool SetRenderTransparent(bool transparent) override;
  // Only the latest saved index is kept for RestoreDC.
  int SaveDC() override;
  void RestoreDC() override;
  // Both window origin setters return the previous origin.
  UiPoint OffsetWindowOrg(UiPoint offset) override;
  UiPoint SetWindowOrg(UiPoint origin) override;
  UiPoint GetWindowOrg() const override { return dc_.state.window_org; }
  void SetClip(const UiRect& rect) override;
  void SetRoundClip(const UiRect& rect, int width, int height) override;
  void ClearClip() override;
  // Only SRCCOPY is drawn; any other rop returns false.
  bool BitBlt(int x, int y, int width, int height, HDC src_dc, int src_x = 0, int src_y = 0,
              uint32_t rop = SRCCOPY) override;
  // Returns false when the source rectangle does not lie wholly inside the source surface.
  bool AlphaBlend(int dest_x, int dest_y, int dest_width, int dest_height, HDC src_dc, int src_x,
                  int src_y, int src_width, int src_height, uint8_t alpha = 255) override;
  void DrawBitmap(const UiRect& paint_rect, HBITMAP bitmap, bool alpha_channel, const UiRect& dest,
                  const UiRect& source, const UiRect& corner, uint8_t fade = 255, bool xtiled = false,
                  bool ytiled = false) override;
  void DrawImage(const UiRect& paint_rect, HBITMAP bitmap, const UiRect& dest, const UiRect& source,
                 const UiRect& corner, uint8_t fade = 255, bool xtiled = false,
                 bool ytiled = false) override;
  void DrawRotatedImage(HBITMAP bitmap, double centre_x, double centre_y, double angle,
                        uint8_t fade = 255) override;
  void DrawNamedColor(const UiRect& rect, const std::u16string& color_name,
                      uint8_t alpha = 255) override;
  using IRenderContext::DrawColor;
  // The using-declaration keeps the base class's other DrawColor overloads from being hidden by
  // this override.
  void DrawColor(const UiRect& rect, ARGB color, uint8_t alpha = 255) override;
  void DrawPenLine(const IPen* pen, int x1, int y1, int x2, int y2) override;
  void DrawLine(const UiRect& rect, int width, ARGB color) override;
  void DrawBezier(const IPen* pen, int x1, int y1, int x2, int y2, int x3, int y3, int x4,
                  int y4) override;
  void DrawRect(const UiRect& rect, int width, ARGB color) override;
  void DrawRoundRect(const UiRect& rect, const UiSize& round_size, int width, ARGB color) override;
  void DrawText(const UiRect& rect, const std::u16string& text, ARGB color,
                const std::u16string& font_id, uint32_t style, uint8_t alpha = 255,
                bool line_limit = false) override;
  void DrawEffectText(const UiRect& rect, const std::u16string& text, ARGB color,
                      const std::u16string& font_id, uint32_t style, ITextEffect* effect,
                      bool line_limit = false) override;
  void DrawEllipse(const UiRect& rect, int width, ARGB color) override;
  void FillEllipse(const UiRect& rect, ARGB color) override;
  // Returns a rect at the origin, one pixel wider and taller than the measured text.
  UiRect MeasureText(const std::u16string& text, const std::u16string& font_id, uint32_t style,
                     int width = -1) override;
  void DrawPath(const IPath* path, const IPen* pen) override;
  void FillPath(const IPath* path, const IBrush* brush) override;

 private:
  // The 9-grid draw shared by DrawImage and DrawBitmap; |copy| replaces the
  // destination pixels instead of blending over them.
  void DrawNineGrid(const UiRect& paint_rect, HBITMAP bitmap, const UiRect& dest,
                    const UiRect& source, const UiRect& corner, uint8_t fade, bool xtiled,
                    bool ytiled, bool copy);
  TextLayout& Text();

  // Holds the surface pointer and the window origin that every operation's context is made from.
  DcRecord dc_;
  // The value from the last SaveDC call, used by RestoreDC.
  int saved_dc_ = 0;
  bool render_transparent_ = false;
  GdiClip clip_;
  GdiBitmap bitmap_;
  // Made on first use by Text().
  std::unique_ptr<TextLayout> text_;
};

}  // namespace ui

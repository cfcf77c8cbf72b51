/*
 * Creates each render object as a new, caller-owned instance of its GdiPlus-named implementation,
 * returned through the interface type. The factory keeps nothing between calls, so every call
 * yields an independent object.
 */
#include "ui/render/render_factory_gdiplus.h"

#include "ui/render/brush_gdiplus.h"
#include "ui/render/gdi_bitmap.h"
#include "ui/render/matrix_gdiplus.h"
#include "ui/render/path_gdiplus.h"
#include "ui/render/pen_gdiplus.h"
#include "ui/render/render_context_gdiplus.h"
#include "ui/render/text_effect_gdiplus.h"

namespace ui {

// The width default of 1 comes from the declaration, so callers that omit it get a one-pixel pen.
std::unique_ptr<IPen> RenderFactory_GdiPlus::CreatePen(ARGB color, int width) {
  return std::make_unique<Pen_GdiPlus>(color, width);
}

// Bitmap brushes and colour brushes are the same class; which constructor overload runs depends on
// whether a bitmap handle or a colour is passed.
std::unique_ptr<IBrush> RenderFactory_GdiPlus::CreateBitmapBrush(HBITMAP bitmap) {
  return std::make_unique<Brush_Gdiplus>(bitmap);
}

std::unique_ptr<IBrush> RenderFactory_GdiPlus::CreateBrush(ARGB color) {
  return std::make_unique<Brush_Gdiplus>(color);
}

std::unique_ptr<IMatrix> RenderFactory_GdiPlus::CreateMatrix() { return std::make_unique<Matrix_Gdiplus>(); }

std::unique_ptr<IPath> RenderFactory_GdiPlus::CreatePath() { return std::make_unique<Path_Gdiplus>(); }

std::unique_ptr<IBitmap> RenderFactory_GdiPlus::CreateBitmap() { return std::make_unique<GdiBitmap>(); }

std::unique_ptr<IRenderContext> RenderFactory_GdiPlus::CreateRenderContext() {
  return std::make_unique<RenderContext_GdiPlus>();
}

std::unique_ptr<ITextEffect> RenderFactory_GdiPlus::CreateTextEffect() {
  return std::make_unique<TextEffect_GdiPlus>();
}

}  // namespace ui

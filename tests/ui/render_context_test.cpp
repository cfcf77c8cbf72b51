/*
 * Tests the cairo-backed render context from RenderFactory_GdiPlus by drawing into an 80 x 60
 * surface and reading pixels back with the pixel fixture helpers; a pixel the test leaves
 * unpainted reads 0. The fixture resets the shared DpiManager singleton to 96 dpi without
 * adaptation both before the context is made and after each test, so every test starts at scale
 * 100. The tests cover nine-grid and tiled images, colour fills, alpha restoring, clip stacks, the
 * window origin, resize limits, blending, surface handover, rotation, row order, text and the
 * scaled tile cache. ScaledDirectly and AllPixels at the end build reference pixels straight with
 * cairo for the cache tests.
 */
#include "ui/render/render_context_gdiplus.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/pixel_fixture.h"
#include "ui/dpi_manager.h"
#include "ui/font_settings.h"
#include "ui/global_manager.h"
#include "ui/image_info.h"
#include "ui/render/render_factory_gdiplus.h"
#include "ui/render/scaled_tile_cache.h"
#include "ui/render/text_layout.h"

namespace ui {
namespace {

using testing::AlphaAt;
using testing::GridPng;
using testing::PixelAt;

// Nine distinct colours with 0xFF in the top byte, which is the alpha the tests read with a shift
// by 24; each cell of the nine-grid picture gets one, so a sampled pixel tells which cell was
// drawn there.
constexpr uint32_t kTopLeft = 0xFFFF0000, kTop = 0xFF00FF00, kTopRight = 0xFF0000FF;
constexpr uint32_t kLeft = 0xFFFFFF00, kCentre = 0xFFFFFFFF, kRight = 0xFF00FFFF;
constexpr uint32_t kBottomLeft = 0xFFFF00FF, kBottom = 0xFF808080, kBottomRight = 0xFF000000;

class RenderContextTest : public ::testing::Test {
 protected:
  // The DPI reset comes before CreateRenderContext so the context starts at scale 100, and Clear
  // zeroes the surface, which the many 0u expectations rely on.
  void SetUp() override {
    DpiManager::GetInstance()->SetAdaptDPI(false);
    DpiManager::GetInstance()->SetScaleFromDpi(96);
    context_ = factory_.CreateRenderContext();
    ASSERT_TRUE(context_->Resize(80, 60));
    context_->Clear();
  }
  // The DPI state is restored here because NineGridPiecesLandExactlyAtScale100And150 switches the
  // singleton to 144 dpi; without this, later tests would run scaled.
  void TearDown() override {
    context_.reset();
    TextLayout::ReleaseFontMap();
    DpiManager::GetInstance()->SetAdaptDPI(false);
    DpiManager::GetInstance()->SetScaleFromDpi(96);
  }

  // A 30 x 30 picture of nine 10 x 10 cells, one colour each.
  static std::unique_ptr<ImageInfo> NineColourImage() {
    // GridPng takes a cell size, a column count, a row count and the cell colours in row order, so
    // 10, 3, 3 gives 30 x 30 with kTopLeft first and kBottomRight last.
    return ImageInfo::FromBytes(GridPng(10, 3, 3,
                                        {kTopLeft, kTop, kTopRight, kLeft, kCentre, kRight,
                                         kBottomLeft, kBottom, kBottomRight}),
                                u"nine.png");
  }

  RenderFactory_GdiPlus factory_;
  // Owned by the fixture, replaced in SetUp and destroyed first in TearDown.
  std::unique_ptr<IRenderContext> context_;
};

// DrawImage takes the paint rectangle, the picture, the destination, the source and the four
// corner insets; the source insets of 10 are scaled with the DPI, giving e below.
TEST_F(RenderContextTest, NineGridPiecesLandExactlyAtScale100And150) {
  std::unique_ptr<ImageInfo> image = NineColourImage();
  ASSERT_NE(image, nullptr);
  for (int dpi : {96, 144}) {
    // Adaptation is on only for the 144 dpi run, so the 96 dpi run checks the unscaled insets.
    DpiManager::GetInstance()->SetAdaptDPI(dpi != 96);
    DpiManager::GetInstance()->SetScaleFromDpi(dpi);
    // At 144 dpi the scale is 150, so 10 x 1.5 = 15; at 96 dpi it stays 10.
    const int e = dpi == 96 ? 10 : 15;  // the destination insets
    context_->Clear();
    // The destination doubles as the paint rectangle, so every piece is drawn.
    const UiRect dest{0, 0, 60, 50};
    context_->DrawImage(dest, image->GetBitmap(0), dest, UiRect{0, 0, 30, 30}, UiRect{10, 10, 10, 10});
    // Each of the nine pieces is sampled at its first and last pixel; at 144 dpi the top edge
    // spans x 15..44 (e to 59 - e) of the 60-wide destination and the top-right corner starts at x
    // 45 (60 - e), while down the 50-tall destination the centre spans y 15..34.
    const struct {
      int x, y;
      uint32_t colour;
    } samples[] = {
        {0, 0, kTopLeft},         {e - 1, e - 1, kTopLeft},      {e, 0, kTop},
        {59 - e, e - 1, kTop},    {60 - e, 0, kTopRight},         {59, e - 1, kTopRight},
        {0, e, kLeft},            {e - 1, 49 - e, kLeft},         {e, e, kCentre},
        {59 - e, 49 - e, kCentre}, {60 - e, e, kRight},           {59, 49 - e, kRight},
        {0, 50 - e, kBottomLeft}, {e - 1, 49, kBottomLeft},       {e, 50 - e, kBottom},
        {59 - e, 49, kBottom},    {60 - e, 50 - e, kBottomRight}, {59, 49, kBottomRight},
    };
    for (const auto& s : samples) {
      EXPECT_EQ(PixelAt(*context_, s.x, s.y), s.colour) << "dpi " << dpi << " at " << s.x << "," << s.y;
    }
    // Column 60 is the first one past the destination's exclusive right edge.
    EXPECT_EQ(PixelAt(*context_, 60, 0), 0u) << "nothing drawn beyond the destination";
  }
}

// The paint rectangle covers only y 0..4, yet y 9 is painted and y 20 is not: the test expects the
// paint rectangle to choose which pieces are drawn, each piece touching it being drawn whole (the
// top row spans y 0..9), not to clip them.
TEST_F(RenderContextTest, PaintRectInsideTopStripDrawsOnlyTheTopRow) {
  std::unique_ptr<ImageInfo> image = NineColourImage();
  context_->DrawImage(UiRect{0, 0, 60, 5}, image->GetBitmap(0), UiRect{0, 0, 60, 50},
                      UiRect{0, 0, 30, 30}, UiRect{10, 10, 10, 10});
  EXPECT_EQ(PixelAt(*context_, 0, 9), kTopLeft);
  EXPECT_EQ(PixelAt(*context_, 30, 9), kTop);
  EXPECT_EQ(PixelAt(*context_, 59, 9), kTopRight);
  EXPECT_EQ(PixelAt(*context_, 30, 20), 0u);
  EXPECT_EQ(PixelAt(*context_, 0, 20), 0u);
}

TEST_F(RenderContextTest, XTiledCentreRepeatsTheTileAndCutsTheLast) {
  // A 30 x 10 picture whose middle cell has ten columns of different red.
  std::vector<uint32_t> columns;
  for (int x = 0; x < 30; ++x) {
    // Columns 10..19 get red values 20 x (x - 10) + 10, from 10 at x 10 to 190 at x 19, shifted
    // into bits 16..23, so each column of the middle cell is distinct; the rest are one shared
    // colour.
    columns.push_back(x >= 10 && x < 20 ? 0xFF000000u | (static_cast<uint32_t>(20 * (x - 10) + 10) << 16)
                                        : 0xFF0000FFu);
  }
  // A cell size of 1 gives one picture pixel per column entry, matching the 30 x 1 source used
  // below.
  std::unique_ptr<ImageInfo> image = ImageInfo::FromBytes(GridPng(1, 30, 1, columns), u"strip.png");
  // Rows of 10 pixels repeated: the grid is one row, stretched to the height.
  ASSERT_NE(image, nullptr);
  // 45 - 10 - 10 = 25 pixels of centre: whole tiles at x 10..19 and 20..29, then a last tile cut
  // to x 30..34.
  const UiRect dest{0, 0, 45, 10};  // inner width 25
  // Left and right insets of 10, top and bottom of 0; after the fade of 255, the two flags ask for
  // tiling across and not down, as the test's checks show.
  context_->DrawImage(dest, image->GetBitmap(0), dest, UiRect{0, 0, 30, 1}, UiRect{10, 0, 10, 0}, 255,
                      true, false);
  // Each tile's first column, at x 10, 20 and 30, shows the tile's first source column.
  for (int tile = 0; tile < 3; ++tile) {
    EXPECT_EQ(PixelAt(*context_, 10 + tile * 10, 5), columns[10]) << "tile " << tile;
  }
  EXPECT_EQ(PixelAt(*context_, 19, 5), columns[19]);
  // x 34 is the fifth column of the cut tile that starts at x 30, so it shows source column 10 +
  // 4.
  EXPECT_EQ(PixelAt(*context_, 34, 5), columns[14]) << "the last tile holds the tile's left 5 columns";
  // The right border starts at 45 - 10 = 35 and shows source column 20.
  EXPECT_EQ(PixelAt(*context_, 35, 5), columns[20]) << "right border";
}

// The first call has insets of 40 against an 8 x 8 destination and a source running to 90 on a
// 30-wide picture; the second has right and bottom insets of 30, leaving a centre of width 0 to
// tile. The test only requires both calls to return and a later fill to still land.
TEST_F(RenderContextTest, DegenerateNineGridDrawsNothingWrongAndLaterFillsStillDraw) {
  std::unique_ptr<ImageInfo> image = NineColourImage();
  // Insets wider than the source and the destination, a source reaching past
  // the image, a tile size of 0.
  context_->DrawImage(UiRect{0, 0, 80, 60}, image->GetBitmap(0), UiRect{0, 0, 8, 8},
                      UiRect{20, 20, 90, 90}, UiRect{40, 40, 40, 40}, 200, true, true);
  context_->DrawImage(UiRect{0, 0, 80, 60}, image->GetBitmap(0), UiRect{10, 10, 30, 30},
                      UiRect{0, 0, 30, 30}, UiRect{0, 0, 30, 30}, 255, true, true);
  // (75, 55) lies outside both degenerate destinations, so only this fill can have painted it.
  context_->DrawColor(UiRect{70, 50, 80, 60}, 0xFF112233);
  EXPECT_EQ(PixelAt(*context_, 75, 55), 0xFF112233u);
}

TEST_F(RenderContextTest, DrawColorScalesTheColoursOwnAlpha) {
  context_->DrawColor(UiRect{0, 0, 10, 10}, 0x80FF0000, 128);
  // The fade multiplies the colour's own alpha rather than replacing it.
  EXPECT_EQ(AlphaAt(*context_, 5, 5), 64);  // 128 x 128 / 255 = 64.25
  context_->DrawColor(UiRect{20, 0, 30, 10}, 0x80FF0000, 255);
  EXPECT_EQ(AlphaAt(*context_, 25, 5), 128);
  // Stored premultiplied: red 255 x 128 / 255 = 128, so the pixel's red byte equals its alpha.
  EXPECT_EQ(PixelAt(*context_, 25, 5), 0x80800000u) << "premultiplied red at alpha 128";
  // An unknown colour name is expected to leave the surface untouched.
  context_->DrawNamedColor(UiRect{40, 0, 50, 10}, u"no such colour");
  EXPECT_EQ(PixelAt(*context_, 45, 5), 0u);
  // Text colours are global; RemoveAllTextColors at the end keeps this one from leaking into later
  // tests.
  GlobalManager::AddTextColor(u"bkcolor", 0xFF203040);
  context_->DrawColor(UiRect{60, 0, 70, 10}, std::u16string(u"bkcolor"), 255);
  EXPECT_EQ(PixelAt(*context_, 65, 5), 0xFF203040u);
  GlobalManager::RemoveAllTextColors();
}

// Over a cleared 100 x 100 surface the test expects alpha 255 everywhere except the four 10 x 10
// corner squares, which keep 0; (9, 9) is the top-left square's last pixel, (10, 0) the first one
// beside it, and the right squares start at x 90.
TEST_F(RenderContextTest, RestoreAlphaKeepsTheCornerZones) {
  ASSERT_TRUE(context_->Resize(100, 100));
  context_->Clear();
  context_->RestoreAlpha(UiRect{0, 0, 100, 100}, UiRect{10, 10, 10, 10}, 0);
  const struct {
    int x, y;
    uint8_t alpha;
  } samples[] = {{0, 0, 0},    {9, 9, 0},     {90, 0, 0},   {99, 9, 0}, {0, 90, 0}, {99, 99, 0},
                 {10, 0, 255}, {0, 10, 255},  {50, 50, 255}, {89, 99, 255}, {99, 89, 255}};
  for (const auto& s : samples) EXPECT_EQ(AlphaAt(*context_, s.x, s.y), s.alpha) << s.x << "," << s.y;
}

// With a key of 0x40 and no corner zones, pixels whose alpha equals the key are cleared completely
// and other pixels get alpha 255.
TEST_F(RenderContextTest, RestoreAlphaWithAKeyClearsMatchingPixelsWhole) {
  context_->DrawColor(UiRect{0, 0, 10, 10}, 0x40FF8000);
  const uint32_t before = PixelAt(*context_, 5, 5);
  // Confirms the fill really produced alpha 0x40, so the key below matches the left square only.
  ASSERT_EQ(before >> 24, 0x40u);
  context_->DrawColor(UiRect{10, 0, 20, 10}, 0x80FF8000);
  context_->RestoreAlpha(UiRect{0, 0, 20, 10}, UiRect{0, 0, 0, 0}, 0x40);
  EXPECT_EQ(PixelAt(*context_, 5, 5), 0u) << "alpha equal to the key: no colour left either";
  EXPECT_EQ(AlphaAt(*context_, 15, 5), 255);
}

// Each SetClip pushes a clip and each ClearClip pops one; the inner clip 10..20 lies within the
// outer 0..40, so (30, 30) is outside at first, then inside once the inner clip is popped.
TEST_F(RenderContextTest, NestedClipsPopOneAtATime) {
  context_->SetClip(UiRect{0, 0, 40, 40});
  context_->SetClip(UiRect{10, 10, 20, 20});
  context_->DrawColor(UiRect{0, 0, 80, 60}, 0xFF0000FF);
  EXPECT_EQ(PixelAt(*context_, 15, 15), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(*context_, 30, 30), 0u);
  context_->ClearClip();
  context_->DrawColor(UiRect{0, 0, 80, 60}, 0xFF00FF00);
  EXPECT_EQ(PixelAt(*context_, 30, 30), 0xFF00FF00u) << "the outer clip stays";
  EXPECT_EQ(PixelAt(*context_, 50, 50), 0u);
  context_->ClearClip();
  context_->DrawColor(UiRect{0, 0, 80, 60}, 0xFFFF0000);
  EXPECT_EQ(PixelAt(*context_, 50, 50), 0xFFFF0000u);
}

TEST_F(RenderContextTest, RoundClipCutsTheCorners) {
  // A rounded clip on 10..50 with 20 x 20 corner rounding; ClearClip pops it before the checks,
  // and pixels already drawn stay.
  context_->SetRoundClip(UiRect{10, 10, 50, 50}, 20, 20);
  context_->DrawColor(UiRect{0, 0, 80, 60}, 0xFF0000FF);
  context_->ClearClip();
  EXPECT_EQ(PixelAt(*context_, 30, 30), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(*context_, 30, 10), 0xFF0000FFu) << "the straight edge";
  EXPECT_EQ(PixelAt(*context_, 10, 10), 0u) << "the rounded corner";
  EXPECT_EQ(PixelAt(*context_, 9, 30), 0u);
}

// Three cases: with no alpha channel at full fade the picture's transparent half replaces the
// green below; with an alpha channel, or with a fade of 200, it is blended and the green stays.
TEST_F(RenderContextTest, DrawBitmapCopiesAnOpaqueBitmapAndBlendsOtherwise) {
  // A picture whose left half is transparent and right half opaque red.
  std::unique_ptr<ImageInfo> image =
      ImageInfo::FromBytes(GridPng(10, 2, 1, {0x00000000, 0xFFFF0000}), u"half.png");
  ASSERT_NE(image, nullptr);
  const UiRect dest{0, 0, 20, 10};
  const struct {
    bool alpha_channel;
    uint8_t fade;
    uint32_t left;  // what stays where the picture is transparent
  } cases[] = {{false, 255, 0u}, {true, 255, 0xFF00FF00u}, {false, 200, 0xFF00FF00u}};
  for (const auto& c : cases) {
    // The green background is refilled each case so every case starts from the same pixels.
    context_->DrawColor(dest, 0xFF00FF00);
    context_->DrawBitmap(dest, image->GetHBitmap(0), c.alpha_channel, dest, UiRect{0, 0, 20, 10},
                         UiRect{0, 0, 0, 0}, c.fade);
    EXPECT_EQ(PixelAt(*context_, 5, 5), c.left) << c.alpha_channel << " " << int{c.fade};
    // The red half's red byte is premultiplied by the fade: 255 x 200 / 255 = 200.
    EXPECT_EQ((PixelAt(*context_, 15, 5) >> 16) & 0xFF, c.fade == 255 ? 255u : 200u);
  }
}

// SaveDC marks the clip stack and RestoreDC pops both clips pushed after it, leaving the outer
// 0..40 clip in force.
TEST_F(RenderContextTest, RestoreDcDropsClipsPushedAfterTheSave) {
  context_->SetClip(UiRect{0, 0, 40, 40});
  context_->SaveDC();
  context_->SetClip(UiRect{0, 0, 10, 10});
  context_->SetClip(UiRect{0, 0, 5, 5});
  context_->RestoreDC();
  context_->DrawColor(UiRect{0, 0, 80, 60}, 0xFF0000FF);
  EXPECT_EQ(PixelAt(*context_, 30, 30), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(*context_, 50, 50), 0u);
}

TEST_F(RenderContextTest, ClipAndDrawingFollowTheWindowOrigin) {
  // SetWindowOrg returns the previous origin; with origin (10, 10), logical (10, 10) maps to
  // device (0, 0), and PixelAt reads device coordinates.
  EXPECT_EQ(context_->SetWindowOrg(UiPoint{10, 10}), (UiPoint{0, 0}));
  context_->SetClip(UiRect{10, 10, 20, 20});  // device 0..10
  // The logical fill 0..100 lands at device -10..90 and is clipped to device 0..10.
  context_->DrawColor(UiRect{0, 0, 100, 100}, 0xFF0000FF);
  EXPECT_EQ(PixelAt(*context_, 5, 5), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(*context_, 15, 15), 0u);
  context_->ClearClip();
  // OffsetWindowOrg adds to the origin and returns the old one, so (10, 10) + (-10, -10) gives
  // back (0, 0).
  EXPECT_EQ(context_->OffsetWindowOrg(UiPoint{-10, -10}), (UiPoint{10, 10}));
  EXPECT_EQ(context_->GetWindowOrg(), (UiPoint{0, 0}));
}

TEST_F(RenderContextTest, ResizeRefusesEmptyAndHugeSizes) {
  context_->DrawColor(UiRect{0, 0, 10, 10}, 0xFF0000FF);
  // Resizing to the current size returns false and keeps the surface and its pixels.
  EXPECT_FALSE(context_->Resize(80, 60)) << "same size";
  EXPECT_EQ(PixelAt(*context_, 5, 5), 0xFF0000FFu) << "pixels kept";
  const struct {
    int width, height;
  } refused[] = {{0, 10}, {10, 0}, {-5, 10}, {100000, 100000}, {65536, 65536}, {16384, 16384}};
  for (const auto& size : refused) {
    // Each refusal starts from a live 8 x 8 surface, so the checks show that a refused size drops
    // the old surface, leaving null bits and zero size.
    ASSERT_TRUE(context_->Resize(8, 8));
    EXPECT_FALSE(context_->Resize(size.width, size.height)) << size.width << "x" << size.height;
    EXPECT_EQ(context_->GetBits(), nullptr);
    EXPECT_EQ(context_->GetWidth(), 0);
    EXPECT_EQ(context_->GetHeight(), 0);
    context_->DrawColor(UiRect{0, 0, 10, 10}, 0xFF0000FF);  // draws nothing, harms nothing
  }
  // A valid size after a refusal brings the context back.
  EXPECT_TRUE(context_->Resize(4, 4));
}

// An opaque red layer blended at 128 onto a cleared surface gives alpha 128 and premultiplied red
// 128 with green and blue 0, only inside the destination 30..50.
TEST_F(RenderContextTest, LayerBlendedAtHalfAlpha) {
  std::unique_ptr<IRenderContext> layer = factory_.CreateRenderContext();
  ASSERT_TRUE(layer->Resize(20, 20));
  layer->Clear();
  layer->DrawColor(UiRect{0, 0, 20, 20}, 0xFFFF0000);
  ASSERT_TRUE(context_->AlphaBlend(30, 30, 20, 20, layer->GetDC(), 0, 0, 20, 20, 128));
  const uint32_t pixel = PixelAt(*context_, 40, 40);
  EXPECT_EQ(pixel >> 24, 128u);
  EXPECT_EQ((pixel >> 16) & 0xFF, 128u);
  EXPECT_EQ(pixel & 0xFFFF, 0u);
  EXPECT_EQ(PixelAt(*context_, 29, 29), 0u);
  // A source from 10 to 30 on a 20-wide layer is refused and returns false.
  EXPECT_FALSE(context_->AlphaBlend(0, 0, 20, 20, layer->GetDC(), 10, 10, 20, 20, 255))
      << "a source reaching past the layer";
}

TEST_F(RenderContextTest, BitBltAndCloneCopyPixels) {
  context_->DrawColor(UiRect{0, 0, 10, 10}, 0x80402010);
  // Clone copies size and pixels.
  std::unique_ptr<IRenderContext> clone = context_->Clone();
  ASSERT_EQ(clone->GetWidth(), 80);
  EXPECT_EQ(PixelAt(*clone, 5, 5), PixelAt(*context_, 5, 5));
  std::unique_ptr<IRenderContext> other = factory_.CreateRenderContext();
  ASSERT_TRUE(other->Resize(20, 20));
  other->DrawColor(UiRect{0, 0, 20, 20}, 0xFFFFFFFF);
  // The 10 x 10 block from (0, 0) lands at (5, 5) in the other context, so its (6, 6) holds the
  // source's (1, 1); the translucent pixel replaces the white rather than blending over it, and
  // (2, 2) outside the block stays white.
  ASSERT_TRUE(other->BitBlt(5, 5, 10, 10, context_->GetDC(), 0, 0, SRCCOPY));
  EXPECT_EQ(PixelAt(*other, 6, 6), PixelAt(*context_, 1, 1)) << "copied, not blended";
  EXPECT_EQ(PixelAt(*other, 2, 2), 0xFFFFFFFFu);
}

TEST_F(RenderContextTest, DetachBitmapHandsTheSurfaceOver) {
  // The detached value is a cairo surface that the caller now owns and destroys with
  // cairo_surface_destroy; the context is left empty, and a second detach yields null.
  HBITMAP bitmap = context_->DetachBitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(context_->GetWidth(), 0);
  EXPECT_EQ(context_->GetBits(), nullptr);
  cairo_surface_destroy(bitmap);
  EXPECT_EQ(context_->DetachBitmap(), nullptr);
}

TEST_F(RenderContextTest, PixelsOntoGivenMemoryDrawThereAndKeepItAlive) {
  std::shared_ptr<platform::PictureMemory> memory = platform::PictureMemory::Create(40, 20);
  ASSERT_NE(memory, nullptr);
  std::weak_ptr<platform::PictureMemory> watch = memory;
  uint32_t* pixels = memory->pixels();
  // The shared memory is moved into the context, which draws straight into it; the raw pointer
  // taken above still points at the same pixels.
  ASSERT_TRUE(context_->ResizeOnto(std::move(memory)));
  EXPECT_EQ(context_->GetWidth(), 40);
  EXPECT_EQ(context_->GetHeight(), 20);
  EXPECT_EQ(context_->GetBits(), reinterpret_cast<uint8_t*>(pixels));
  context_->DrawColor(UiRect{5, 3, 9, 6}, 0xFF112233);
  // Index 4 x 40 + 6 is row 4, column 6, inside the fill spanning x 5..8 and y 3..5.
  EXPECT_EQ(pixels[4 * 40 + 6], 0xFF112233u);  // drawn straight into the memory
  EXPECT_EQ(pixels[0], 0u);
  // The surface holds the memory, handed over too; it goes with the surface.
  HBITMAP bitmap = context_->DetachBitmap();
  ASSERT_NE(bitmap, nullptr);
  // After the detach the surface alone keeps the memory alive, so the weak pointer expires only
  // once the surface is destroyed.
  EXPECT_FALSE(watch.expired());
  cairo_surface_destroy(bitmap);
  EXPECT_TRUE(watch.expired());
  // Null memory is refused and leaves the context with no surface.
  EXPECT_FALSE(context_->ResizeOnto(nullptr));
  EXPECT_EQ(context_->GetBits(), nullptr);
}

TEST_F(RenderContextTest, RotatedImageTurnsAboutItsMiddle) {
  // The 30 x 30 picture drawn with its middle at (40, 30): the 10 x 10 cell
  // of its top-left corner lands where the turn takes it.
  std::unique_ptr<ImageInfo> image = NineColourImage();
  // Unrotated, the picture spans x 25..54 and y 15..44 with the top-left cell at 25..34 × 15..24.
  // The turns are clockwise on screen: 90 moves that cell to the top right (52, 17), 180 to the
  // bottom right, 270 and -90 to the bottom left, and 450 acts like 90. At 45 the cell's centre,
  // offset (-10, -10) from the middle, turns to (0, -14.1), landing near (40, 16).
  const struct {
    double angle;
    int x, y;  // a pixel inside the turned top-left cell
    int empty_x, empty_y;  // a pixel the turned picture must not reach
  } cases[] = {
      {0, 27, 17, 60, 30},      {90, 52, 17, 23, 30},   {180, 52, 42, 40, 12},
      {270, 27, 42, 57, 30},    {-90, 27, 42, 40, 48},  {450, 52, 17, 40, 48},
      // An eighth of a turn puts the corner cell straight above the middle,
      // and the picture's own corner spot becomes empty.
      {45, 40, 16, 27, 17},
  };
  for (const auto& c : cases) {
    context_->Clear();
    context_->DrawRotatedImage(image->GetBitmap(0), 40, 30, c.angle);
    EXPECT_EQ(PixelAt(*context_, c.x, c.y), kTopLeft) << c.angle;
    EXPECT_EQ(PixelAt(*context_, 40, 30), kCentre) << c.angle;
    EXPECT_EQ(PixelAt(*context_, c.empty_x, c.empty_y), 0u) << c.angle;
  }
  // Quarter turns move whole pixels: the turned picture covers exactly 30 x
  // 30 pixels, every one of them opaque.
  context_->Clear();
  context_->DrawRotatedImage(image->GetBitmap(0), 40, 30, 90);
  // A quarter turn of a 30 x 30 picture about (40, 30) covers exactly 25..55 × 15..45.
  EXPECT_EQ(testing::InkBounds(*context_, UiRect{0, 0, 80, 60}), (UiRect{25, 15, 55, 45}));
  // Clockwise, the bottom-left cell goes to the top left and the top-right cell to the bottom
  // right.
  EXPECT_EQ(PixelAt(*context_, 25, 15), kBottomLeft) << "a quarter clockwise";
  EXPECT_EQ(PixelAt(*context_, 54, 44), kTopRight);
}

TEST_F(RenderContextTest, RotatedImageFollowsTheOriginAndTheFade) {
  std::unique_ptr<ImageInfo> image = NineColourImage();
  // With origin (10, 0), logical centre (50, 30) lands at device (40, 30), and half a turn puts
  // the top-left cell at device 45..54 × 35..44.
  context_->SetWindowOrg(UiPoint{10, 0});
  context_->DrawRotatedImage(image->GetBitmap(0), 50, 30, 180, 128);
  context_->SetWindowOrg(UiPoint{0, 0});
  // The picture's middle lands at device (40, 30); its top-left cell is now
  // at the bottom right, half faded.
  EXPECT_EQ(AlphaAt(*context_, 52, 42), 128);
  // kTopLeft has only its red byte set besides alpha, so the faded pixel must keep green and blue
  // at zero.
  EXPECT_EQ(PixelAt(*context_, 52, 42), PixelAt(*context_, 52, 42) & 0xFFFF0000u) << "red only";
  // A null picture; the test only requires the call to return.
  context_->DrawRotatedImage(nullptr, 40, 30, 90);
}

TEST_F(RenderContextTest, BottomUpSurfaceStartsItsMemoryWithTheBottomRow) {
  // The top row drawn red; the memory's first and last rows tell the order.
  for (bool flip : {true, false}) {
    std::unique_ptr<IRenderContext> context = factory_.CreateRenderContext();
    // The third Resize argument selects the memory row order; with it true, the picture's top row
    // is the memory's last row.
    ASSERT_TRUE(context->Resize(4, 3, flip));
    context->Clear();
    context->DrawColor(UiRect{0, 0, 4, 1}, 0xFFFF0000);
    // Clears alpha over the bottom-left pixel (0, 2); over a cleared pixel the test expects
    // 0x40404040.
    context->ClearAlpha(UiRect{0, 2, 1, 3}, 0x40);
    const auto* bits = reinterpret_cast<const uint32_t*>(context->GetBits());
    const uint32_t* first_row = bits;
    // Rows are 4 pixels apart here, so the third row starts at element 8.
    const uint32_t* last_row = bits + 2 * 4;
    EXPECT_EQ((flip ? first_row : last_row)[1], 0xFFFF0000u) << flip;
    EXPECT_EQ((flip ? last_row : first_row)[1], 0u) << flip;
    EXPECT_EQ((flip ? last_row : first_row)[0], 0x40404040u) << "the bottom row's alpha pass, " << flip;
    // Drawing and copying see the picture the right way up either way.
    std::unique_ptr<IRenderContext> copy = context->Clone();
    EXPECT_EQ(PixelAt(*copy, 1, 0), 0xFFFF0000u) << flip;
    EXPECT_EQ(PixelAt(*copy, 1, 2), 0u) << flip;
    context->Clear();
    EXPECT_EQ(first_row[1], 0u);
    EXPECT_EQ(last_row[1], 0u);
    // A bottom-up surface handed over stays whole after its context is gone.
    HBITMAP surface = context->DetachBitmap();
    context.reset();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(surface), 4);
    cairo_surface_destroy(surface);
  }
}

class RenderTextTest : public RenderContextTest {
 protected:
  void SetUp() override {
    RenderContextTest::SetUp();
    // Registers the font name text_14 used by every text test; SetUp of the base fixture runs
    // first so the context exists.
    GlobalManager::AddFont(u"text_14", u"DejaVu Sans", 14, false, false, false, false);
  }

  // The extent of the pixels text left in the context.
  UiRect InkBounds() {
    // Used by the text tests to find the drawn extent; with nothing drawn it returns a right edge
    // of -1, as MissingFontOrEmptyTextDrawsNothing expects.
    return testing::InkBounds(*context_, UiRect{0, 0, context_->GetWidth(), context_->GetHeight()});
  }
};

TEST_F(RenderTextTest, TextAlphaNeverReaches255) {
  ASSERT_TRUE(context_->Resize(200, 40));
  context_->Clear();
  // Opaque white mixed-script text.
  context_->DrawText(UiRect{0, 0, 200, 40}, u"Hello \u6D4B\u8BD5 \u0E2A\u0E27\u0E31\u0E2A", 0xFFFFFFFF,
                     u"text_14", DT_SINGLELINE | DT_VCENTER);
  int max_alpha = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 200; ++x) max_alpha = std::max<int>(max_alpha, AlphaAt(*context_, x, y));
  }
  // Exactly 254: some text pixel must reach 254 and none may reach 255.
  EXPECT_EQ(max_alpha, 254);
}

TEST_F(RenderTextTest, AntiAliasSwitchChangesHowTextIsDrawn) {
  ASSERT_TRUE(context_->Resize(300, 30));
  auto draw = [this](bool anti_alias) {
    // SetTextAntiAlias is a global switch, reset to false at the end of the test so later tests
    // draw as they would without it.
    SetTextAntiAlias(anti_alias);
    context_->Clear();
    context_->DrawText(UiRect{0, 0, 300, 30}, u"Launcher settings 1.0.1", 0xFF000000, u"text_14",
                       DT_SINGLELINE);
    // Copies the whole surface as 300 x 30 pixels of 4 bytes each.
    return std::vector<uint8_t>(context_->GetBits(), context_->GetBits() + 300 * 30 * 4);
  };
  const std::vector<uint8_t> smooth = draw(true);
  const std::vector<uint8_t> fitted = draw(false);
  EXPECT_NE(smooth, fitted);
  EXPECT_EQ(draw(true), smooth) << "the same switch draws the same pixels";
  SetTextAntiAlias(false);
}

TEST_F(RenderTextTest, StylesPlaceTheTextInItsRectangle) {
  ASSERT_TRUE(context_->Resize(300, 100));
  const UiRect rect{0, 0, 300, 100};
  const struct {
    uint32_t style;
    bool right_half, bottom_half, centred;
  } cases[] = {
      {DT_SINGLELINE, false, false, false},
      {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, true, true, false},
      {DT_SINGLELINE | DT_CENTER | DT_VCENTER, false, false, true},
      {DT_RIGHT, true, false, false},
  };
  for (const auto& c : cases) {
    context_->Clear();
    context_->DrawText(rect, u"Mid", 0xFF000000, u"text_14", c.style);
    const UiRect ink = InkBounds();
    ASSERT_LT(ink.left, ink.right) << c.style;
    if (c.centred) {
      // Centred text should sit within 3 pixels of x 150 and 4 pixels of y 50 on the 300 x 100
      // rectangle.
      EXPECT_NEAR((ink.left + ink.right) / 2, 150, 3) << c.style;
      EXPECT_NEAR((ink.top + ink.bottom) / 2, 50, 4) << c.style;
      continue;
    }
    // Otherwise only the halves are checked; DT_RIGHT without DT_SINGLELINE still puts the text in
    // the right half at the top.
    EXPECT_EQ(ink.left >= 150, c.right_half) << c.style;
    EXPECT_EQ(ink.top >= 50, c.bottom_half) << c.style;
  }
}

TEST_F(RenderTextTest, EllipsisAndClipKeepLongTextInside) {
  ASSERT_TRUE(context_->Resize(300, 40));
  const std::u16string text = u"A long line of text that cannot fit in the rectangle";
  context_->Clear();
  context_->DrawText(UiRect{0, 0, 100, 40}, text, 0xFF000000, u"text_14", DT_SINGLELINE | DT_NOCLIP);
  // With DT_NOCLIP and no ellipsis, the line runs past the 100-wide rectangle to beyond x 150.
  EXPECT_GT(InkBounds().right, 150) << "no clip, no ellipsis: the line runs on";
  context_->Clear();
  context_->DrawText(UiRect{0, 0, 100, 40}, text, 0xFF000000, u"text_14",
                     DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS);
  // DT_END_ELLIPSIS cuts the line to the rectangle even with DT_NOCLIP.
  EXPECT_LE(InkBounds().right, 100) << "cut with an ellipsis";
  context_->Clear();
  context_->DrawText(UiRect{0, 0, 100, 40}, text, 0xFF000000, u"text_14", DT_SINGLELINE);
  EXPECT_LE(InkBounds().right, 100) << "clipped to the rectangle";
}

TEST_F(RenderTextTest, LineLimitShowsOnlyWholeLines) {
  ASSERT_TRUE(context_->Resize(100, 100));
  const std::u16string text = u"one\ntwo\nthree\nfour";
  const UiRect one_line = context_->MeasureText(u"one", u"text_14", 0);
  // One and a half line heights: a line bottom of 18 gives 27, room for the first line and half of
  // the second.
  const int height = one_line.bottom + one_line.bottom / 2;  // one and a half lines
  context_->Clear();
  // The last argument of DrawText asks for whole lines only; false here lets the second line show
  // cut.
  context_->DrawText(UiRect{0, 0, 100, height}, text, 0xFF000000, u"text_14", 0, 255, false);
  const int cut_bottom = InkBounds().bottom;
  context_->Clear();
  context_->DrawText(UiRect{0, 0, 100, height}, text, 0xFF000000, u"text_14", 0, 255, true);
  const int limited_bottom = InkBounds().bottom;
  EXPECT_GT(cut_bottom, one_line.bottom) << "part of the second line shows without the limit";
  EXPECT_LE(limited_bottom, one_line.bottom);
}

TEST_F(RenderTextTest, MeasureTextCountsLinesAndWidth) {
  // A width of -1 sets no wrapping limit.
  const UiRect one = context_->MeasureText(u"Hello", u"text_14", 0, -1);
  const UiRect two = context_->MeasureText(u"Hello\nHello", u"text_14", 0, -1);
  EXPECT_EQ(one.left, 0);
  EXPECT_GT(one.right, 20);
  // Two lines must measure taller than one and a half single lines, while the width stays the
  // widest line's.
  EXPECT_GT(two.bottom, one.bottom * 3 / 2);
  EXPECT_EQ(two.right, one.right);
  // With DT_SINGLELINE and a width of 10, the result is boxed to that width, allowing one pixel
  // over, and to a single line's height.
  const UiRect single = context_->MeasureText(u"Hello\nHello", u"text_14", DT_SINGLELINE, 10);
  EXPECT_LE(single.right, 11);
  EXPECT_LT(single.bottom, two.bottom) << "boxed to the height of one sample line";
  // A 45-pixel limit forces Hello Hello onto two lines.
  const UiRect wrapped = context_->MeasureText(u"Hello Hello", u"text_14", 0, 45);
  EXPECT_GT(wrapped.bottom, one.bottom * 3 / 2) << "wrapped at the width";
  // An unknown font measures as an empty rectangle.
  EXPECT_EQ(context_->MeasureText(u"Hello", u"no such font", 0, -1), (UiRect{0, 0, 0, 0}));
}

TEST_F(RenderTextTest, MissingFontOrEmptyTextDrawsNothing) {
  context_->DrawText(UiRect{0, 0, 80, 60}, u"Hello", 0xFF000000, u"no such font", 0);
  context_->DrawText(UiRect{0, 0, 80, 60}, u"", 0xFF000000, u"text_14", 0);
  // Neither call may leave ink, so the bounds stay at their empty value.
  EXPECT_EQ(InkBounds().right, -1);
}

TEST_F(RenderContextTest, ShapesDrawWhereTheyAre) {
  // A 1-pixel line along y 5 must touch only row 5.
  context_->DrawLine(UiRect{0, 5, 80, 5}, 1, 0xFF0000FF);
  EXPECT_EQ(PixelAt(*context_, 40, 5), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(*context_, 40, 4), 0u);
  EXPECT_EQ(PixelAt(*context_, 40, 6), 0u);
  // A 1-pixel outline: both x 10 and x 30 are drawn while the inside stays empty.
  context_->DrawRect(UiRect{10, 10, 30, 30}, 1, 0xFF00FF00);
  EXPECT_EQ(PixelAt(*context_, 10, 20), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(*context_, 30, 20), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(*context_, 20, 20), 0u);
  // The ellipse fills its centre but not its bounding rectangle's corner.
  context_->FillEllipse(UiRect{40, 10, 60, 30}, 0xFFFF0000);
  EXPECT_EQ(PixelAt(*context_, 50, 20), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(*context_, 40, 10), 0u);
  // A 2-pixel outline with 16 x 16 rounding: the top edge's middle is inked, its corner and the
  // inside are not.
  context_->DrawRoundRect(UiRect{10, 35, 70, 55}, UiSize{16, 16}, 2, 0xFF0000FF);
  EXPECT_GT(AlphaAt(*context_, 40, 35), 0);
  EXPECT_EQ(AlphaAt(*context_, 10, 35), 0) << "the corner is rounded";
  EXPECT_EQ(AlphaAt(*context_, 40, 45), 0);
}

// The picture |source| scaled onto |dest| of an 80 x 60 surface straight
// with cairo's bilinear filter and padded edges: what a scaled piece must
// look like however it is drawn.
std::vector<uint32_t> ScaledDirectly(cairo_surface_t* picture, const UiRect& source, const UiRect& dest) {
  // The reference is fixed at 80 x 60, matching the fixture's surface.
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 80, 60);
  cairo_t* cr = cairo_create(target);
  cairo_surface_t* piece =
      cairo_surface_create_for_rectangle(picture, source.left, source.top, source.Width(), source.Height());
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(piece);
  cairo_matrix_t matrix;
  // The pattern matrix maps device to picture coordinates: translate by -dest, then scale by
  // source over destination size; a 6-wide source onto x 3..40 maps device x 3 to 0 and x 40 to 6.
  cairo_matrix_init_scale(&matrix, static_cast<double>(source.Width()) / dest.Width(),
                          static_cast<double>(source.Height()) / dest.Height());
  cairo_matrix_translate(&matrix, -dest.left, -dest.top);
  cairo_pattern_set_matrix(pattern, &matrix);
  // Padding repeats the edge pixels, so bilinear sampling at the border does not blend in
  // transparency.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, dest.left, dest.top, dest.Width(), dest.Height());
  cairo_fill(cr);
  cairo_surface_flush(target);
  std::vector<uint32_t> pixels;
  // Rows are read through the surface stride, which may exceed 80 x 4 bytes.
  for (int y = 0; y < 60; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(target) +
                                                        y * cairo_image_surface_get_stride(target));
    pixels.insert(pixels.end(), row, row + 80);
  }
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(piece);
  cairo_destroy(cr);
  cairo_surface_destroy(target);
  return pixels;
}

// Reads the fixed 80 x 60 area in row order, matching ScaledDirectly's output.
std::vector<uint32_t> AllPixels(IRenderContext& context) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) pixels.push_back(PixelAt(context, x, y));
  }
  return pixels;
}

// A picture drawn scaled again and again (kept scaled after the first time,
// at each place it moves to) gives the bilinear filter's pixels every time.
TEST_F(RenderContextTest, AScaledPictureDrawnAgainGivesTheFiltersPixels) {
  // A 6 x 4 picture of 2 x 2 cells that include translucent and fully transparent ones.
  std::unique_ptr<ImageInfo> image = ImageInfo::FromBytes(
      GridPng(2, 3, 2, {0xFFFF0000, 0x80008000, 0xFF0000FF, 0x00000000, 0xFFFFFFFF, 0x40404040}), u"grid.png");
  ASSERT_NE(image, nullptr);
  const UiRect source{0, 0, 6, 4};
  // The first drawing scales, the repeat reuses the kept result, and the third is another 37 x 25
  // placement (57 - 20 = 40 - 3, 42 - 17 = 30 - 5), reusing the same size at a new offset.
  for (const UiRect& dest : {UiRect{3, 5, 40, 30}, UiRect{3, 5, 40, 30}, UiRect{20, 17, 57, 42}}) {
    context_->Clear();
    context_->DrawImage(UiRect{0, 0, 80, 60}, image->GetBitmap(0), dest, source, UiRect{});
    EXPECT_EQ(AllPixels(*context_), ScaledDirectly(image->GetBitmap(0), source, dest))
        << "at " << dest.left << "," << dest.top;
  }
}

// A stretched piece of one colour fills its place with exactly that colour,
// translucent or not; a transparent one leaves what is below.
TEST_F(RenderContextTest, AStretchedPieceOfOneColourFillsExactly) {
  const struct {
    uint32_t colour;
    uint32_t below;
  } cases[] = {
      {0xFF203040u, 0xFF000000u},
      {0x80400000u, 0x00000000u},
      {0x00000000u, 0xFF112233u},
  };
  for (const auto& c : cases) {
    // A 3 x 3 picture of one colour, stretched to 60 x 40.
    std::unique_ptr<ImageInfo> image = ImageInfo::FromBytes(GridPng(3, 1, 1, {c.colour}), u"one.png");
    ASSERT_NE(image, nullptr);
    cairo_surface_t* picture = image->GetBitmap(0);
    cairo_surface_flush(picture);
    // The picture's own premultiplied pixel; a transparent one shows what is below.
    const uint32_t own = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(picture));
    // The premultiplied pixel as the picture stores it; a fully transparent one leaves the fill
    // below.
    const uint32_t expected = own == 0 ? c.below : own;
    // Drawn twice: as scaled the first time, as kept the second.
    for (int repeat = 0; repeat < 2; ++repeat) {
      context_->Clear();
      context_->DrawColor(UiRect{0, 0, 80, 60}, c.below, 255);
      context_->DrawImage(UiRect{0, 0, 80, 60}, picture, UiRect{10, 10, 70, 50}, UiRect{0, 0, 3, 3}, UiRect{});
      EXPECT_EQ(PixelAt(*context_, 10, 10), expected) << std::hex << c.colour << " drawing " << repeat;
      EXPECT_EQ(PixelAt(*context_, 69, 49), expected) << std::hex << c.colour << " drawing " << repeat;
      // (5, 5) lies outside the destination 10..70 × 10..50, so it keeps the fill.
      EXPECT_EQ(PixelAt(*context_, 5, 5), c.below) << std::hex << c.colour << " drawing " << repeat;
    }
  }
}

// More sizes of one picture than are kept: every size still draws right.
TEST_F(RenderContextTest, EverySizeOfAPictureDrawsRightBeyondTheKeptOnes) {
  std::unique_ptr<ImageInfo> image = ImageInfo::FromBytes(
      GridPng(2, 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}), u"four.png");
  ASSERT_NE(image, nullptr);
  const UiRect source{0, 0, 4, 4};
  for (int round = 0; round < 2; ++round) {
    // kMaxTilesPerPicture distinct widths, 5, 7, 9 and so on, each drawn and checked, and the
    // whole run repeated in a second round.
    for (int width = 5; width < 5 + 2 * static_cast<int>(ScaledTileCache::kMaxTilesPerPicture); width += 2) {
      const UiRect dest{1, 1, 1 + width, 30};
      context_->Clear();
      context_->DrawImage(UiRect{0, 0, 80, 60}, image->GetBitmap(0), dest, source, UiRect{});
      EXPECT_EQ(AllPixels(*context_), ScaledDirectly(image->GetBitmap(0), source, dest)) << "width " << width;
    }
  }
}

// Kept pieces are freed with their picture, and a piece too big to be
// worth its memory is not kept (it still draws right).
TEST_F(RenderContextTest, KeptPiecesAreBoundedAndFreedWithTheirPicture) {
  // The kept-byte count is global, so changes are measured from this starting value.
  const int64_t before = ScaledTileCache::KeptBytes();
  {
    std::unique_ptr<ImageInfo> image = ImageInfo::FromBytes(
        GridPng(2, 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}), u"four.png");
    ASSERT_NE(image, nullptr);
    context_->DrawImage(UiRect{0, 0, 80, 60}, image->GetBitmap(0), UiRect{0, 0, 40, 30}, UiRect{0, 0, 4, 4},
                        UiRect{});
    // A 40 x 30 result at 4 bytes per pixel adds 4800 bytes.
    EXPECT_EQ(ScaledTileCache::KeptBytes(), before + 40 * 30 * 4);
    // Far bigger than the surface; only its visible part is drawn.
    const UiRect huge{0, 0, 1000, 1000};
    ASSERT_GT(int64_t{huge.Width()} * huge.Height(), ScaledTileCache::kMaxTilePixels);
    context_->Clear();
    context_->DrawImage(UiRect{0, 0, 80, 60}, image->GetBitmap(0), huge, UiRect{0, 0, 4, 4}, UiRect{});
    // A 1000 x 1000 result exceeds kMaxTilePixels and is not kept, yet the count stays put and the
    // pixels still match.
    EXPECT_EQ(ScaledTileCache::KeptBytes(), before + 40 * 30 * 4);
    EXPECT_EQ(AllPixels(*context_), ScaledDirectly(image->GetBitmap(0), UiRect{0, 0, 4, 4}, huge));
  }
  // Destroying the picture at the end of the block frees its kept pieces, so the count returns to
  // its starting value.
  EXPECT_EQ(ScaledTileCache::KeptBytes(), before);
}

}  // namespace
}  // namespace ui

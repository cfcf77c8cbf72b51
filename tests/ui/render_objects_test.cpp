/*
 * Tests the GDI+-backed render objects made by RenderFactory_GdiPlus (pens, brushes, bitmaps,
 * paths and matrices), DcRecord's save stack and the ComputeNineGrid layout function. Each test
 * builds its own objects from a factory or directly, so no state carries from one test to the
 * next. The nine-grid tests fill in a NineGridInput and check the pieces returned. The cap test
 * draws into a render context and reads the alpha byte of single pixels from its bit buffer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "ui/render/dc_record.h"
#include "ui/render/matrix_gdiplus.h"
#include "ui/render/nine_grid.h"
#include "ui/render/render_factory_gdiplus.h"

namespace ui {
namespace {

// The factory is owned and deleted through its interface.
static_assert(std::has_virtual_destructor_v<IRenderFactory>);

// Every Create call must return a non-null object. Resetting the unique_ptr last deletes the
// concrete factory through the interface pointer.
TEST(RenderFactoryTest, MakesEveryObject) {
  std::unique_ptr<IRenderFactory> factory = std::make_unique<RenderFactory_GdiPlus>();
  EXPECT_NE(factory->CreateRenderContext(), nullptr);
  EXPECT_NE(factory->CreatePen(0xFF000000, 1), nullptr);
  EXPECT_NE(factory->CreateBrush(0xFF000000), nullptr);
  EXPECT_NE(factory->CreatePath(), nullptr);
  EXPECT_NE(factory->CreateMatrix(), nullptr);
  EXPECT_NE(factory->CreateBitmap(), nullptr);
  factory.reset();
}

TEST(RenderObjectsTest, PenKeepsWidthAndColour) {
  RenderFactory_GdiPlus factory;
  // A clone must carry state set after creation: the colour changed by SetColor and the dash
  // style, not only the constructor's values.
  std::unique_ptr<IPen> pen = factory.CreatePen(0xFF102030, 3);
  EXPECT_EQ(pen->GetWidth(), 3);
  pen->SetColor(0x80FFFFFF);
  EXPECT_EQ(pen->GetColor(), 0x80FFFFFFu);
  pen->SetDashStyle(2);
  std::unique_ptr<IPen> clone = pen->Clone();
  EXPECT_EQ(clone->GetColor(), 0x80FFFFFFu);
  EXPECT_EQ(clone->GetDashStyle(), 2);
}

TEST(RenderObjectsTest, BrushColourAndBitmapBrush) {
  RenderFactory_GdiPlus factory;
  EXPECT_EQ(factory.CreateBrush(0xFF00FF00)->GetColor(), 0xFF00FF00u);
  std::unique_ptr<IBitmap> bitmap = factory.CreateBitmap();
  DcRecord dc;
  ASSERT_TRUE(bitmap->Init(&dc, 4, 4, true));
  // A brush built from a bitmap reports colour 0 and a null GetBitmap, and its clone also reports
  // colour 0.
  std::unique_ptr<IBrush> brush = factory.CreateBitmapBrush(bitmap->GetBitmap());
  EXPECT_EQ(brush->GetColor(), 0u);
  EXPECT_EQ(brush->GetBitmap(), nullptr);
  EXPECT_EQ(brush->Clone()->GetColor(), 0u);
}

TEST(RenderObjectsTest, BitmapInitRefusesEmptySizesAndFreesThePrevious) {
  RenderFactory_GdiPlus factory;
  std::unique_ptr<IBitmap> bitmap = factory.CreateBitmap();
  DcRecord dc;
  // Init with a null DC must fail. A later Init with zero width must also fail, and it must free
  // the bitmap made by the earlier successful call, leaving width 0 and no bits.
  EXPECT_FALSE(bitmap->Init(nullptr, 4, 4, true));
  ASSERT_TRUE(bitmap->Init(&dc, 4, 4, true));
  EXPECT_NE(bitmap->GetBits(), nullptr);
  EXPECT_FALSE(bitmap->Init(&dc, 0, 10, true));
  EXPECT_EQ(bitmap->GetWidth(), 0);
  EXPECT_EQ(bitmap->GetBits(), nullptr);
}

TEST(RenderObjectsTest, PathBoundsAndHitTests) {
  RenderFactory_GdiPlus factory;
  std::unique_ptr<IPath> path = factory.CreatePath();
  path->AddRectLTRB(10, 20, 30, 60);
  EXPECT_EQ(path->GetBounds(nullptr), (UiRect{10, 20, 30, 60}));
  std::unique_ptr<IPen> pen = factory.CreatePen(0xFF000000, 4);
  // A 4-wide pen widens the bounds by half its width on each side: 10-2=8, 20-2=18, 30+2=32 and
  // 60+2=62.
  EXPECT_EQ(path->GetBounds(pen.get()), (UiRect{8, 18, 32, 62}));
  EXPECT_TRUE(path->IsContainsPoint(20, 40));
  EXPECT_FALSE(path->IsContainsPoint(5, 40));
  // The point (10,40) lies on the left edge, inside the 4-wide stroke. The point (20,40) is filled
  // but 10 away from the nearest edge, so it is outside the stroke.
  EXPECT_TRUE(path->IsStrokeContainsPoint(10, 40, pen.get()));
  EXPECT_FALSE(path->IsStrokeContainsPoint(20, 40, pen.get()));
  // The clone owns its own geometry, so resetting the original leaves the clone still containing
  // (20,40).
  std::unique_ptr<IPath> clone = path->Clone();
  path->Reset();
  EXPECT_FALSE(path->IsContainsPoint(20, 40));
  EXPECT_TRUE(clone->IsContainsPoint(20, 40));
}

TEST(RenderObjectsTest, FillModeDecidesTheInsideOfOverlaps) {
  RenderFactory_GdiPlus factory;
  std::unique_ptr<IPath> path = factory.CreatePath();
  path->AddRectLTRB(0, 0, 40, 40);
  path->AddRectLTRB(10, 10, 30, 30);
  // The square (10,10)-(30,30) lies inside (0,0)-(40,40). By default (20,20) counts as outside,
  // and after switching to winding mode it counts as inside.
  EXPECT_FALSE(path->IsContainsPoint(20, 20)) << "alternate: the overlap is outside";
  path->SetFillMode(IPath::kFillModeWinding);
  EXPECT_TRUE(path->IsContainsPoint(20, 20));
}

TEST(RenderObjectsTest, MatrixStepsApplyBeforeTheOnesHeld) {
  Matrix_Gdiplus matrix;
  // Rotating 90 degrees about (50,50) takes (60,50), which is 10 to the right of the centre, to
  // (50,60), which is 10 below it in y-down coordinates.
  matrix.RotateAt(90, UiPoint{50, 50});
  EXPECT_EQ(matrix.Map(UiPoint{60, 50}), (UiPoint{50, 60}));
  Matrix_Gdiplus moved;
  // Each new step applies before the steps already held. So (1,1) is first scaled to (2,2) and
  // then moved 10 in x to (12,2).
  moved.Translate(10, 0);
  moved.Scale(2, 2);
  EXPECT_EQ(moved.Map(UiPoint{1, 1}), (UiPoint{12, 2})) << "scaled first, then moved";

  RenderFactory_GdiPlus factory;
  std::unique_ptr<IPath> path = factory.CreatePath();
  path->AddRectLTRB(0, 0, 10, 10);
  // Transform runs every path point through the same matrix: (0,0)-(10,10) scales to (0,0)-(20,20)
  // and then moves to (10,0)-(30,20).
  path->Transform(&moved);
  EXPECT_EQ(path->GetBounds(nullptr), (UiRect{10, 0, 30, 20}));
}

TEST(DcRecordTest, SaveStackIsSharedWithClips) {
  DcRecord dc;
  // Save returns the depth after it pushes, so the first call returns 1. Each PushClip also pushes
  // a state.
  EXPECT_EQ(dc.Save(), 1);
  dc.PushClip(UiRect{0, 0, 10, 10});   // saves state 2
  dc.PushClip(UiRect{5, 5, 20, 20});   // saves state 3
  // The second clip is intersected with the first: (0,0,10,10) and (5,5,20,20) give (5,5,10,10).
  EXPECT_EQ(dc.state.clip_bounds, (UiRect{5, 5, 10, 10}));
  // Restore(-1) pops one state. Restore(1) returns to the state from before save 1, dropping every
  // later save and both clips. Once the stack is empty, both forms fail.
  EXPECT_TRUE(dc.Restore(-1));
  EXPECT_EQ(dc.state.clip_bounds, (UiRect{0, 0, 10, 10}));
  EXPECT_TRUE(dc.Restore(1));
  EXPECT_FALSE(dc.state.has_clip);
  EXPECT_TRUE(dc.saved.empty());
  EXPECT_FALSE(dc.Restore(1)) << "no such saved state";
  EXPECT_FALSE(dc.Restore(-1));
}

// Piece widths as (source, destination) pairs along one row.
TEST(NineGridTest, XTiledCentreOfTwentyFiveOverATileOfTen) {
  // A 25-wide destination over a 10-wide tile gives two whole tiles and a last piece 5 wide. Every
  // piece reads from the tile's left edge, so the last one is cropped rather than squeezed.
  NineGridInput in;
  in.paint = in.dest = UiRect{0, 0, 25, 10};
  in.source = UiRect{0, 0, 10, 10};
  in.image_width = in.image_height = 10;
  in.xtiled = true;
  const std::vector<NineGridPiece> pieces = ComputeNineGrid(in);
  ASSERT_EQ(pieces.size(), 3u);
  const int widths[] = {10, 10, 5};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pieces[i].dest.Width(), widths[i]);
    EXPECT_EQ(pieces[i].source.Width(), widths[i]);
    EXPECT_EQ(pieces[i].source.left, 0);
    EXPECT_EQ(pieces[i].dest.left, static_cast<int>(i) * 10);
  }
}

TEST(NineGridTest, OnlyTilesMeetingThePaintRectAreMade) {
  NineGridInput in;
  // Tiles start every 10 pixels from dest.left. Only the tiles at 450 and 460 overlap the paint
  // span 455..470, so the other 98 tiles are never made.
  in.dest = UiRect{0, 0, 1000, 10};
  in.paint = UiRect{455, 0, 470, 10};
  in.source = UiRect{0, 0, 10, 10};
  in.image_width = in.image_height = 10;
  in.xtiled = true;
  const std::vector<NineGridPiece> pieces = ComputeNineGrid(in);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].dest, (UiRect{450, 0, 460, 10}));
  EXPECT_EQ(pieces[1].dest, (UiRect{460, 0, 470, 10}));
}

TEST(NineGridTest, DegenerateInputsNeverGiveNegativePieces) {
  // The cases are: 10-wide corners on an 8-wide destination; a source running past the 30-pixel
  // image; 15-pixel corners meeting in the middle of a 30-pixel source; negative and oversized
  // corners; and a source lying wholly outside the image.
  const struct {
    UiRect dest, source, corner, dest_corner;
    bool xtiled, ytiled;
  } cases[] = {
      {{0, 0, 8, 8}, {0, 0, 30, 30}, {10, 10, 10, 10}, {10, 10, 10, 10}, false, false},
      {{0, 0, 100, 100}, {20, 20, 90, 90}, {5, 5, 5, 5}, {5, 5, 5, 5}, true, true},
      {{0, 0, 100, 100}, {0, 0, 30, 30}, {15, 15, 15, 15}, {15, 15, 15, 15}, true, true},
      {{0, 0, 100, 100}, {0, 0, 30, 30}, {-5, -5, 40, 40}, {-5, -5, 40, 40}, false, false},
      {{0, 0, 100, 100}, {40, 40, 50, 50}, {0, 0, 0, 0}, {0, 0, 0, 0}, false, false},
  };
  for (const auto& c : cases) {
    NineGridInput in;
    in.paint = UiRect{0, 0, 1000, 1000};
    in.dest = c.dest;
    in.source = c.source;
    in.corner = c.corner;
    in.dest_corner = c.dest_corner;
    in.image_width = in.image_height = 30;
    in.xtiled = c.xtiled;
    in.ytiled = c.ytiled;
    // Every piece returned must be non-empty, must read only inside the 30x30 image and must stay
    // within the destination's horizontal span.
    for (const NineGridPiece& piece : ComputeNineGrid(in)) {
      EXPECT_GT(piece.source.Width(), 0);
      EXPECT_GT(piece.source.Height(), 0);
      EXPECT_GT(piece.dest.Width(), 0);
      EXPECT_GT(piece.dest.Height(), 0);
      EXPECT_GE(piece.source.left, 0);
      EXPECT_GE(piece.source.top, 0);
      EXPECT_LE(piece.source.right, 30);
      EXPECT_LE(piece.source.bottom, 30);
      EXPECT_GE(piece.dest.left, c.dest.left);
      EXPECT_LE(piece.dest.right, c.dest.right);
    }
  }
}

// With no corner insets and no tiling, the whole source is stretched over the destination as a
// single piece.
TEST(NineGridTest, ZeroInsetsStretchTheWholeSource) {
  NineGridInput in;
  in.paint = in.dest = UiRect{0, 0, 50, 40};
  in.source = UiRect{0, 0, 10, 10};
  in.image_width = in.image_height = 10;
  const std::vector<NineGridPiece> pieces = ComputeNineGrid(in);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].source, in.source);
  EXPECT_EQ(pieces[0].dest, in.dest);
}

// A line's start and end take their own caps; a flat end stops at the end
// point, a round or square one reaches half the pen's width beyond it.
TEST(RenderObjectsTest, StartAndEndCapsAreDrawnEachAtItsOwnEnd) {
  RenderFactory_GdiPlus factory;
  const struct {
    // Cap 0 leaves no ink past its end point, while caps 1 and 2 reach past it. The pen is 10
    // wide, so ink reaches 5 beyond an end: x=17 and x=82 (3 and 2 past the ends) are inked only
    // under caps 1 and 2, and x=12 and x=88 (8 past the ends) are never inked.
    int start_cap;
    int end_cap;
    bool ink_before_start;
    bool ink_after_end;
  } cases[] = {
      {0, 2, false, true}, {2, 0, true, false}, {1, 0, true, false},
      {0, 1, false, true}, {2, 2, true, true},  {0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "caps " << c.start_cap << "/" << c.end_cap);
    std::unique_ptr<IRenderContext> context = factory.CreateRenderContext();
    ASSERT_TRUE(context->Resize(100, 40));
    // Clear sets the background that the checks at x=12 and x=88 read as alpha 0.
    context->Clear();
    std::unique_ptr<IPen> pen = factory.CreatePen(0xFF000000, 10);
    pen->SetStartCap(c.start_cap);
    pen->SetEndCap(c.end_cap);
    context->DrawPenLine(pen.get(), 20, 20, 80, 20);
    // Pixels are 4 bytes each, in rows of GetWidth pixels, and the lambda reads byte 3 of a pixel.
    // The point (50,20) is mid-line and must be fully opaque.
    auto alpha = [&context](int x, int y) {
      return context->GetBits()[(static_cast<size_t>(y) * context->GetWidth() + x) * 4 + 3];
    };
    EXPECT_EQ(alpha(50, 20), 255);
    EXPECT_EQ(alpha(17, 20) == 255, c.ink_before_start);
    EXPECT_EQ(alpha(82, 20) == 255, c.ink_after_end);
    EXPECT_EQ(alpha(12, 20), 0) << "nothing beyond half the width";
    EXPECT_EQ(alpha(88, 20), 0);
  }
}

}  // namespace
}  // namespace ui

/*
 * Tests FramePlayer, which steps an Image's frames on a timer. It reads the frame delays from the
 * decoded ImageInfo, writes nCurrentFrame, nCycledCount and bPlaying back into the Image, and
 * calls its repaint callback on each visible change. Frames are built in memory and time moves
 * only through the fixture's Advance. The player is declared after the image it refers to, so by
 * the language's member order it is constructed after the image.
 */
#include "ui/frame_player.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/image/image_decoder.h"
#include "tests/ui/control_tree_fixture.h"
#include "ui/image.h"
#include "ui/image_info.h"

namespace ui {
namespace {

using testing::ControlTreeTest;

// A 1x1 image with one frame a delay (hundredths of a second); one delay
// makes a still image.
std::shared_ptr<ImageInfo> MakeFrames(const std::vector<uint32_t>& delays) {
  platform::DecodedImage decoded;
  decoded.width = 1;
  decoded.height = 1;
  // Every frame gets the same one-pixel content; only the delays differ.
  decoded.frames.assign(delays.size(), std::vector<uint32_t>{0xFF000000u});
  decoded.frame_delays = delays;
  return ImageInfo::FromBitmap(decoded, u"frames.gif");
}

class FramePlayerTest : public ControlTreeTest {
 protected:
  // A play count of 0 means playing without end; a positive count stops after that many cycles.
  void Load(const std::vector<uint32_t>& delays, int play_count) {
    image_.imageCache = MakeFrames(delays);
    ASSERT_NE(image_.imageCache, nullptr);
    image_.imageAttribute.nPlayCount = play_count;
  }

  Image image_;
  int repaints_ = 0;
  // The lambda captures this, so the player must not outlive the fixture that owns the counter.
  FramePlayer player_{image_, [this] { ++repaints_; }};
};

// Delays are in hundredths of a second, so {10, 10, 20} means 100, 100 and 200 ms. Play repaints
// once at frame 0, and each of the three frame changes repaints again, for 4. Wrapping to frame 0
// counts one cycle.
TEST_F(FramePlayerTest, EachFrameStaysForItsOwnIntervalAndPlaybackWraps) {
  Load({10, 10, 20}, 0);  // 100 ms, 100 ms, 200 ms; plays for ever
  player_.Play();
  EXPECT_TRUE(image_.bPlaying);
  EXPECT_EQ(image_.nCurrentFrame, 0);
  EXPECT_EQ(repaints_, 1);
  Advance(100);
  EXPECT_EQ(image_.nCurrentFrame, 1);
  Advance(100);
  EXPECT_EQ(image_.nCurrentFrame, 2);
  Advance(100);
  EXPECT_EQ(image_.nCurrentFrame, 2) << "the last frame stays 200 ms";
  Advance(100);
  EXPECT_EQ(image_.nCurrentFrame, 0);
  EXPECT_EQ(image_.nCycledCount, 1);
  EXPECT_TRUE(image_.bPlaying);
  EXPECT_EQ(repaints_, 4);
}

// With a count of 1, the first wrap ends playback on the last frame instead of returning to frame
// 0 and disables the player. Play afterwards does not restart it, because the count is already
// used up.
TEST_F(FramePlayerTest, PlayCountEndsOnTheLastFrameAndDisablesPlayback) {
  Load({10, 10}, 1);
  player_.Play();
  Advance(100);
  EXPECT_EQ(image_.nCurrentFrame, 1);
  Advance(100);
  EXPECT_EQ(image_.nCurrentFrame, 1) << "ended on the last frame";
  EXPECT_FALSE(image_.bPlaying);
  EXPECT_FALSE(player_.IsEnabled());
  Advance(1000);
  EXPECT_EQ(image_.nCurrentFrame, 1);
  player_.Play();
  EXPECT_FALSE(image_.bPlaying) << "the count is cycled already";
}

TEST_F(FramePlayerTest, StopHoldsTheGivenFrame) {
  struct Case {
    int frame;
    int expected;
  };
  for (const Case& kase : {Case{FramePlayer::kLastFrame, 2}, Case{FramePlayer::kCurrentFrame, 1},
                           Case{0, 0}}) {
    SCOPED_TRACE(kase.frame);
    // The image is reset and reloaded for each case so that bPlaying and the cycle count start
    // fresh.
    image_ = Image();
    Load({10, 10, 10}, 0);
    player_.Play();
    Advance(100);
    ASSERT_EQ(image_.nCurrentFrame, 1);
    const int repaints = repaints_;
    // Stop takes a frame index or one of the two markers: kLastFrame jumps to frame 2 and
    // kCurrentFrame keeps frame 1. It repaints exactly once and stops the timer.
    player_.Stop(kase.frame);
    EXPECT_EQ(image_.nCurrentFrame, kase.expected);
    EXPECT_FALSE(image_.bPlaying);
    EXPECT_EQ(repaints_, repaints + 1);
    Advance(500);
    EXPECT_EQ(image_.nCurrentFrame, kase.expected) << "the timer is stopped";
  }
}

// With a single frame there is nothing to animate, so Play, Halt and Stop neither start playback
// nor call the repaint callback.
TEST_F(FramePlayerTest, AStillImageNeitherPlaysNorRepaints) {
  Load({10}, 0);
  player_.Play();
  player_.Halt();
  player_.Stop(FramePlayer::kLastFrame);
  EXPECT_FALSE(image_.bPlaying);
  EXPECT_EQ(repaints_, 0);
}

// Drawing a multi-frame background, here with a null render context, starts its playback. Hiding
// the control halts it on the current frame.
TEST_F(FramePlayerTest, DrawingABackgroundStartsItAndHidingTheControlHaltsIt) {
  Control control;
  Image& background = control.GetBkImageRecord();
  background.imageAttribute.sImageName = u"frames.gif";
  background.imageCache = MakeFrames({10, 10, 10});
  ASSERT_NE(background.imageCache, nullptr);
  EXPECT_TRUE(control.DrawImage(nullptr, background));
  EXPECT_TRUE(background.bPlaying);
  Advance(100);
  EXPECT_EQ(background.nCurrentFrame, 1);
  control.SetVisible(false);
  EXPECT_FALSE(background.bPlaying);
  Advance(500);
  EXPECT_EQ(background.nCurrentFrame, 1);
}

}  // namespace
}  // namespace ui

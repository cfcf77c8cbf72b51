// Puts premultiplied ARGB32 pictures into one 32-bit window: through
// shared memory when the server offers MIT-SHM (and it works for this
// connection), through XPutImage otherwise. Only the changed part of a
// picture is sent when the window already shows the rest.
//
// A caller that draws in the window's own picture memory (PictureMemoryFor)
// has its pictures sent from there in place; other pictures, and pictures
// shown with a constant alpha (a fade), are copied into a transfer segment
// first, which is let go once a picture is sent in place again.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <memory>
#include <vector>

#include "platform/window/picture_memory.h"
#include "platform/window/window_backend.h"

namespace platform::x11 {

enum class PresentMode { kAuto, kSharedMemory, kPutImage };

class X11Presenter {
 public:
  X11Presenter(Display* display, Visual* visual, Window window, PresentMode mode);
  ~X11Presenter();
  X11Presenter(const X11Presenter&) = delete;
  X11Presenter& operator=(const X11Presenter&) = delete;

  // Whether the server attaches our shared memory (it does not from another
  // machine); asked once when a connection opens.
  static bool SharedMemoryWorks(Display* display);

  // Draws the picture at the window's origin; returns whether it was sent.
  bool Present(const PresentBuffer& buffer);
  bool UsingSharedMemory() const { return use_shm_; }
  // Memory the server reads pictures from in place, in place of the memory
  // given before; null without shared memory.
  std::shared_ptr<PictureMemory> PictureMemoryFor(int width, int height);
  // Makes the picture memory of that size ahead of the first PictureMemoryFor,
  // which then hands it out; nothing when the window has picture memory.
  void PreparePictureMemory(int width, int height);
  // Lets the segment of faded pictures go (the window hides: a fade that
  // showed or hid it is over, and the next one makes its segment again).
  void ReleaseFadeSegment() { Detach(&transfer_); }
  // The segments the server holds for this window (tests): the picture
  // memory, the transfer segment, or both.
  int HeldSegments() const { return (picture_.image ? 1 : 0) + (transfer_.image ? 1 : 0); }

 private:
  // A segment the server has attached, with the image that describes it.
  // Never moved: the image points at |info|.
  struct SharedImage {
    std::shared_ptr<PictureMemory> memory;
    XShmSegmentInfo info{};
    XImage* image = nullptr;
  };

  // The part of |buffer| to send: its changed part when the window holds
  // the last picture at the same size and alpha, else all of it.
  Rect PartToSend(const PresentBuffer& buffer) const;
  bool Attach(std::shared_ptr<PictureMemory> memory, SharedImage* shared);
  void Detach(SharedImage* shared);
  // True when |buffer| is the picture memory itself, at its size.
  bool IsPictureMemory(const PresentBuffer& buffer) const;
  bool EnsureTransfer(int width, int height);
  bool PresentCopy(const PresentBuffer& buffer);
  // False when the server failed to take the segment: shared memory is then
  // given up.
  bool PutShared(const SharedImage& shared, const Rect& part);
  bool PresentPut(const PresentBuffer& buffer);

  Display* display_;
  Visual* visual_;
  Window window_;
  GC gc_;
  bool use_shm_;
  SharedImage picture_;
  bool picture_prepared_ = false;  // |picture_| made ahead, not handed out yet
  SharedImage transfer_;
  std::vector<uint32_t> staging_;
  // What the window shows: the size and constant alpha of the last picture.
  int shown_width_ = 0;
  int shown_height_ = 0;
  int shown_alpha_ = -1;
};

}  // namespace platform::x11

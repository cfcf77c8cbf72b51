#include "platform/x11/x11_presenter.h"

#include <bit>
#include <cstdio>

#include "platform/window/pixel_ops.h"
#include "platform/x11/x11_error_trap.h"

namespace platform::x11 {

X11Presenter::X11Presenter(Display* display, Visual* visual, Window window, PresentMode mode)
    : display_(display), visual_(visual), window_(window) {
  gc_ = XCreateGC(display_, window_, 0, nullptr);
  use_shm_ = mode != PresentMode::kPutImage && XShmQueryExtension(display_);
}

X11Presenter::~X11Presenter() {
  Detach(&picture_);
  Detach(&transfer_);
  XFreeGC(display_, gc_);
}

bool X11Presenter::SharedMemoryWorks(Display* display) {
  if (!XShmQueryExtension(display)) return false;
  std::shared_ptr<PictureMemory> probe = PictureMemory::Create(1, 1);
  if (!probe) return false;
  XShmSegmentInfo info{};
  info.shmid = probe->segment_id();
  info.shmaddr = reinterpret_cast<char*>(probe->pixels());
  info.readOnly = False;
  {
    X11ErrorTrap trap(display);
    XShmAttach(display, &info);
    if (!trap.SyncAndCheck()) return false;
  }
  // Not waited for: it goes out with the next request.
  XShmDetach(display, &info);
  return true;
}

bool X11Presenter::Attach(std::shared_ptr<PictureMemory> memory, SharedImage* shared) {
  shared->info.shmid = memory->segment_id();
  shared->info.shmaddr = reinterpret_cast<char*>(memory->pixels());
  shared->info.readOnly = False;
  XImage* image = XShmCreateImage(display_, visual_, 32, ZPixmap, shared->info.shmaddr, &shared->info,
                                  static_cast<unsigned>(memory->width()), static_cast<unsigned>(memory->height()));
  if (!image) return false;
  if (image->bytes_per_line != memory->stride_bytes()) {
    image->data = nullptr;
    XDestroyImage(image);
    return false;
  }
  // Not waited for: the connection took shared memory when it opened (or
  // the caller asked for it), and a failure shows at the first put.
  XShmAttach(display_, &shared->info);
  shared->image = image;
  shared->memory = std::move(memory);
  return true;
}

void X11Presenter::Detach(SharedImage* shared) {
  if (!shared->image) return;
  {
    X11ErrorTrap trap(display_);
    XShmDetach(display_, &shared->info);
  }
  shared->image->data = nullptr;
  XDestroyImage(shared->image);
  shared->image = nullptr;
  shared->memory.reset();
}

void X11Presenter::PreparePictureMemory(int width, int height) {
  if (!use_shm_ || picture_.image) return;
  std::shared_ptr<PictureMemory> memory = PictureMemory::Create(width, height);
  if (!memory) return;
  picture_prepared_ = Attach(memory, &picture_);
  if (!picture_prepared_) return;
  // A window shown the first time usually fades in: its first pictures are
  // copied with a constant alpha.
  std::vector<std::shared_ptr<PictureMemory>> fresh = {std::move(memory)};
  if (EnsureTransfer(width, height)) fresh.push_back(transfer_.memory);
  // Made while the caller lays the window out, so the first paint and
  // present find the pages ready.
  PictureMemory::PopulateAside(std::move(fresh));
}

std::shared_ptr<PictureMemory> X11Presenter::PictureMemoryFor(int width, int height) {
  const bool prepared = picture_prepared_;
  picture_prepared_ = false;
  if (prepared && picture_.memory->width() == width && picture_.memory->height() == height) return picture_.memory;
  Detach(&picture_);
  if (!use_shm_) return nullptr;
  std::shared_ptr<PictureMemory> memory = PictureMemory::Create(width, height);
  if (!memory) return nullptr;
  return Attach(memory, &picture_) ? memory : nullptr;
}

bool X11Presenter::IsPictureMemory(const PresentBuffer& buffer) const {
  return picture_.image && buffer.pixels == picture_.memory->pixels() &&
         buffer.width == picture_.memory->width() && buffer.height == picture_.memory->height() &&
         buffer.stride_bytes == picture_.memory->stride_bytes();
}

bool X11Presenter::EnsureTransfer(int width, int height) {
  if (transfer_.image && transfer_.memory->width() == width && transfer_.memory->height() == height) return true;
  Detach(&transfer_);
  std::shared_ptr<PictureMemory> memory = PictureMemory::Create(width, height);
  return memory && Attach(std::move(memory), &transfer_);
}

Rect X11Presenter::PartToSend(const PresentBuffer& buffer) const {
  const Rect whole{0, 0, buffer.width, buffer.height};
  if (buffer.changed.IsEmpty() || buffer.width != shown_width_ || buffer.height != shown_height_ ||
      buffer.constant_alpha != shown_alpha_) {
    return whole;
  }
  const Rect part = Intersect(buffer.changed, whole);
  return part.IsEmpty() ? whole : part;
}

bool X11Presenter::Present(const PresentBuffer& buffer) {
  if (!buffer.pixels || buffer.width <= 0 || buffer.height <= 0 || buffer.stride_bytes < buffer.width * 4) {
    return false;
  }
  bool sent = false;
  if (picture_prepared_ && !IsPictureMemory(buffer)) {
    // The caller draws in memory of its own: the prepared memory goes.
    picture_prepared_ = false;
    Detach(&picture_);
  }
  if (use_shm_) {
    if (IsPictureMemory(buffer) && buffer.constant_alpha == 255) {
      sent = PutShared(picture_, PartToSend(buffer));
      // A fade's copies are over: their segment is let go.
      if (sent) Detach(&transfer_);
    } else if (EnsureTransfer(buffer.width, buffer.height)) {
      // A segment is made anew only for a new size, which is sent whole.
      sent = PresentCopy(buffer);
    } else {
      use_shm_ = false;
      shown_alpha_ = -1;
    }
  }
  if (!use_shm_) sent = PresentPut(buffer);
  if (sent) {
    shown_width_ = buffer.width;
    shown_height_ = buffer.height;
    shown_alpha_ = buffer.constant_alpha;
  }
  return sent;
}

bool X11Presenter::PresentCopy(const PresentBuffer& buffer) {
  const Rect part = PartToSend(buffer);
  const auto* source = reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(buffer.pixels) +
                                                         static_cast<size_t>(part.top) * buffer.stride_bytes) +
                       part.left;
  const int target_stride = transfer_.memory->stride_bytes();
  uint32_t* target = transfer_.memory->pixels() + static_cast<size_t>(part.top) * (target_stride / 4) + part.left;
  CopyWithConstantAlpha(source, buffer.stride_bytes, target, target_stride, part.Width(), part.Height(),
                        buffer.constant_alpha);
  return PutShared(transfer_, part);
}

bool X11Presenter::PutShared(const SharedImage& shared, const Rect& part) {
  X11ErrorTrap trap(display_);
  XShmPutImage(display_, window_, gc_, shared.image, part.left, part.top, part.left, part.top,
               static_cast<unsigned>(part.Width()), static_cast<unsigned>(part.Height()), False);
  // The segment is written again before the next present: wait until the
  // server has read it.
  if (trap.SyncAndCheck()) return true;
  // The server could not take a segment (a server on another machine cannot
  // see our memory): pictures go through the connection from now on.
  use_shm_ = false;
  shown_alpha_ = -1;
  Detach(&picture_);
  Detach(&transfer_);
  return false;
}

bool X11Presenter::PresentPut(const PresentBuffer& buffer) {
  const Rect part = PartToSend(buffer);
  const char* data = reinterpret_cast<const char*>(buffer.pixels);
  int stride = buffer.stride_bytes;
  int width = buffer.width;
  int height = buffer.height;
  int src_x = part.left;
  int src_y = part.top;
  if (buffer.constant_alpha != 255) {
    // Only the part sent is scaled, into a picture of its own size.
    staging_.resize(static_cast<size_t>(part.Width()) * static_cast<size_t>(part.Height()));
    const auto* source = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(part.top) * stride) + part.left;
    CopyWithConstantAlpha(source, stride, staging_.data(), part.Width() * 4, part.Width(), part.Height(),
                          buffer.constant_alpha);
    data = reinterpret_cast<const char*>(staging_.data());
    stride = part.Width() * 4;
    width = part.Width();
    height = part.Height();
    src_x = src_y = 0;
  }
  // XPutImage only reads the image data, so it can point at the caller's
  // pixels when nothing needs scaling.
  XImage* image = XCreateImage(display_, visual_, 32, ZPixmap, 0, const_cast<char*>(data),
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, stride);
  if (!image) return false;
  // Our pixels are in this machine's byte order; Xlib swaps them for a server
  // of the other order.
  image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  XPutImage(display_, window_, gc_, image, src_x, src_y, part.left, part.top, static_cast<unsigned>(part.Width()),
            static_cast<unsigned>(part.Height()));
  image->data = nullptr;
  XDestroyImage(image);
  XFlush(display_);
  return true;
}

}  // namespace platform::x11

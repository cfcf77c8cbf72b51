#include "platform/x11/x11_presenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>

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
  ReleaseSharedImage();
  XFreeGC(display_, gc_);
}

void X11Presenter::ReleaseSharedImage() {
  if (!shm_image_) return;
  {
    X11ErrorTrap trap(display_);
    XShmDetach(display_, &shm_info_);
  }
  shmdt(shm_info_.shmaddr);
  shm_image_->data = nullptr;
  XDestroyImage(shm_image_);
  shm_image_ = nullptr;
}

bool X11Presenter::EnsureSharedImage(int width, int height) {
  if (shm_image_ && shm_image_->width == width && shm_image_->height == height) return true;
  ReleaseSharedImage();
  shm_image_ = XShmCreateImage(display_, visual_, 32, ZPixmap, nullptr, &shm_info_, static_cast<unsigned>(width),
                               static_cast<unsigned>(height));
  if (!shm_image_) return false;
  const size_t size = static_cast<size_t>(shm_image_->bytes_per_line) * static_cast<size_t>(height);
  shm_info_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (shm_info_.shmid < 0) {
    XDestroyImage(shm_image_);
    shm_image_ = nullptr;
    return false;
  }
  shm_info_.shmaddr = static_cast<char*>(shmat(shm_info_.shmid, nullptr, 0));
  // The segment goes away once both sides have detached.
  if (shm_info_.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(shm_info_.shmid, IPC_RMID, nullptr);
    XDestroyImage(shm_image_);
    shm_image_ = nullptr;
    return false;
  }
  shm_image_->data = shm_info_.shmaddr;
  shm_info_.readOnly = False;
  bool attached = false;
  {
    X11ErrorTrap trap(display_);
    XShmAttach(display_, &shm_info_);
    attached = trap.SyncAndCheck();
  }
  shmctl(shm_info_.shmid, IPC_RMID, nullptr);
  if (!attached) {
    // A server on another machine cannot see our memory: fall back for good.
    shmdt(shm_info_.shmaddr);
    shm_image_->data = nullptr;
    XDestroyImage(shm_image_);
    shm_image_ = nullptr;
    return false;
  }
  return true;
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
  if (use_shm_) {
    // A segment is made anew only for a new size, which is sent whole.
    if (EnsureSharedImage(buffer.width, buffer.height)) {
      sent = PresentShared(buffer);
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

bool X11Presenter::PresentShared(const PresentBuffer& buffer) {
  const Rect part = PartToSend(buffer);
  const auto* source = reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(buffer.pixels) +
                                                         static_cast<size_t>(part.top) * buffer.stride_bytes) +
                       part.left;
  auto* target = reinterpret_cast<uint32_t*>(shm_image_->data + static_cast<size_t>(part.top) *
                                                                    shm_image_->bytes_per_line) +
                 part.left;
  CopyWithConstantAlpha(source, buffer.stride_bytes, target, shm_image_->bytes_per_line, part.Width(),
                        part.Height(), buffer.constant_alpha);
  XShmPutImage(display_, window_, gc_, shm_image_, part.left, part.top, part.left, part.top,
               static_cast<unsigned>(part.Width()), static_cast<unsigned>(part.Height()), False);
  // The segment is written again by the next present: wait until the server
  // has read it.
  XSync(display_, False);
  return true;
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

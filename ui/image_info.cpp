/*
 * Turns image file bytes into ImageInfo objects holding one cairo ARGB32 surface per frame.
 * FromBytes first tries a PNG path that decodes straight into malloc'd memory the surface then
 * takes over; otherwise the general decoder runs and FromBitmap wraps each decoded frame's pixel
 * vector in a surface without copying it. Both paths attach the pixel memory to its surface as
 * cairo user data with a destroy function, so the destructor only has to destroy the frame
 * surfaces. Frame delays are kept only for images of more than one frame, and GetFrameInterval
 * turns them into play intervals.
 */
#include "ui/image_info.h"

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/image/image_decoder.h"
#include "platform/image/png_reader.h"

namespace ui {

ImageInfo::~ImageInfo() {
  for (HBITMAP frame : frames_) cairo_surface_destroy(frame);
}

namespace {

// Only the address of this key matters to cairo: it names the user-data slot that owns a frame's
// pixel vector.
const cairo_user_data_key_t kOwnedPixels = {};

void DeletePixels(void* pixels) { delete static_cast<std::vector<uint32_t>*>(pixels); }

// A surface drawn straight from |pixels|, which it owns from here on: the
// decoded frame becomes the surface without another copy. Null when cairo
// cannot use the memory as it is laid out.
cairo_surface_t* AdoptFrame(std::vector<uint32_t>&& pixels, int width, int height) {
  const int stride = width * 4;
  // The vector holds packed rows of width * 4 bytes, so it can back the surface only when cairo's
  // stride for that width is the same; otherwise null is returned and the frame is rejected.
  if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) != stride) return nullptr;
  // The vector moves to the heap so its buffer outlives this call; the surface points into that
  // buffer.
  auto* owned = new std::vector<uint32_t>(std::move(pixels));
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(owned->data()),
                                                                 CAIRO_FORMAT_ARGB32, width, height, stride);
  // When the status check fails, the user data is never set, so destroying the surface leaves the
  // vector alone and it must be deleted by hand.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &kOwnedPixels, owned, DeletePixels) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    delete owned;
    return nullptr;
  }
  return surface;
}

const cairo_user_data_key_t kMallocPixels = {};

// A PNG decoded straight into the memory of its surface; null when the
// bytes are not a PNG this way can read.
cairo_surface_t* DecodePngSurface(std::string_view bytes, bool* has_alpha) {
  // The decoder asks this allocator for a buffer once it knows the size, and writes rows at the
  // stride it gets back.
  const platform::PixelAllocator allocate = [](int width, int height, int* stride) -> uint32_t* {
    *stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    // Rejects any stride too small to hold a row of width pixels.
    if (*stride < width * 4) return nullptr;
    // Not zero-filled: the decoder writes every pixel.
    return static_cast<uint32_t*>(std::malloc(static_cast<size_t>(*stride) * static_cast<size_t>(height)));
  };
  platform::PngPicture picture;
  if (!platform::DecodePng(bytes, platform::ImageDecodeLimits(), allocate, &picture)) {
    // Frees the buffer the allocator may have handed out before decoding failed.
    std::free(picture.pixels);
    return nullptr;
  }
  // The same stride the allocator returned, so the surface's rows line up with the decoded rows.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, picture.width);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(picture.pixels),
                                                                 CAIRO_FORMAT_ARGB32, picture.width, picture.height,
                                                                 stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &kMallocPixels, picture.pixels, std::free) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    std::free(picture.pixels);
    return nullptr;
  }
  *has_alpha = picture.has_alpha;
  return surface;
}

}  // namespace

std::unique_ptr<ImageInfo> ImageInfo::FromBitmap(const platform::DecodedImage& image,
                                                 const std::u16string& file_name) {
  // The lvalue overload copies, then delegates to the moving one, so the caller's frames stay
  // intact.
  platform::DecodedImage copy = image;
  return FromBitmap(std::move(copy), file_name);
}

std::unique_ptr<ImageInfo> ImageInfo::FromBitmap(platform::DecodedImage&& image, const std::u16string& file_name) {
  if (image.frames.empty() || image.width <= 0 || image.height <= 0) return nullptr;
  auto info = std::make_unique<ImageInfo>();
  for (std::vector<uint32_t>& pixels : image.frames) {
    // Each frame must hold exactly width * height pixels, e.g. 16 x 16 needs 256 entries; on any
    // failure the partly filled info is dropped and its destructor destroys the surfaces made so
    // far.
    if (pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
      return nullptr;
    }
    cairo_surface_t* surface = AdoptFrame(std::move(pixels), image.width, image.height);
    if (surface == nullptr) return nullptr;
    info->frames_.push_back(surface);
  }
  info->nX = image.width;
  info->nY = image.height;
  info->sImageFullPath = file_name;
  info->bAlphaChannel = image.has_alpha;
  // A still image keeps no delay, so GetFrameDelay returns nothing for it.
  if (image.frames.size() > 1) info->frame_delays_ = std::move(image.frame_delays);
  return info;
}

std::unique_ptr<ImageInfo> ImageInfo::FromBytes(std::string_view bytes, const std::u16string& file_name) {
  // A PNG, what nearly every skin picture is, is decoded once into its
  // surface's own memory; the general decoder takes every other format.
  if (platform::LooksLikePng(bytes)) {
    bool has_alpha = false;
    if (cairo_surface_t* surface = DecodePngSurface(bytes, &has_alpha)) {
      auto info = std::make_unique<ImageInfo>();
      info->frames_.push_back(surface);
      info->nX = cairo_image_surface_get_width(surface);
      info->nY = cairo_image_surface_get_height(surface);
      info->sImageFullPath = file_name;
      info->bAlphaChannel = has_alpha;
      return info;
    }
  }
  // Reached for a non-PNG and for a PNG the fast path could not read, which the general decoder
  // then gets a second try at.
  std::optional<platform::DecodedImage> decoded = platform::DecodeImage(bytes);
  if (!decoded) return nullptr;
  return FromBitmap(std::move(*decoded), file_name);
}

HBITMAP ImageInfo::GetHBitmap(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= frames_.size()) return nullptr;
  return frames_[static_cast<size_t>(index)];
}

std::optional<uint32_t> ImageInfo::GetFrameDelay(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= frame_delays_.size()) return std::nullopt;
  return frame_delays_[static_cast<size_t>(index)];
}

std::optional<int> ImageInfo::GetFrameInterval(int index) const {
  const std::optional<uint32_t> delay = GetFrameDelay(index);
  if (!delay) return std::nullopt;
  // Widened to 64 bits so ten times a large delay cannot overflow. Examples: delay 0 or 2 gives 0
  // or 20 ms, played at 100; delay 4 gives 40 ms, played at 50; delay 7 gives 70 ms, kept as is.
  const int64_t ms = int64_t{*delay} * 10;
  if (ms < 29) return 100;
  if (ms <= 48) return 50;
  return static_cast<int>(ms);
}

}  // namespace ui

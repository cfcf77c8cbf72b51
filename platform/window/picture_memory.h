// The pixels of a window's picture in memory the display server can read in
// place (a System V shared-memory segment): a present from it sends no copy.
// The memory lives as long as its last holder, so a picture drawn in it
// stays valid even after the window that showed it is gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class PictureMemory {
 public:
  // |width| x |height| pixels, rows top down |width| * 4 bytes apart, all
  // zero (transparent). Null when the system gives no segment.
  static std::shared_ptr<PictureMemory> Create(int width, int height);
  // Makes the pages of |memories| on a thread of its own, so that whoever
  // draws in them next finds them ready: fresh pages are costly, and the
  // caller has other work meanwhile. Their contents stay as they are.
  static void PopulateAside(std::vector<std::shared_ptr<PictureMemory>> memories);
  ~PictureMemory();
  PictureMemory(const PictureMemory&) = delete;
  PictureMemory& operator=(const PictureMemory&) = delete;

  uint32_t* pixels() const { return pixels_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int stride_bytes() const { return width_ * 4; }
  // The segment's id, for the display server to attach it. The segment is
  // marked for removal from the start (Linux lets others attach it still):
  // it goes away once every side has let it go, even if this process ends
  // abruptly.
  int segment_id() const { return segment_id_; }

 private:
  PictureMemory(int segment_id, uint32_t* pixels, int width, int height);

  int segment_id_;
  uint32_t* pixels_;
  int width_;
  int height_;
};

}  // namespace platform

#include "platform/window/picture_memory.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <thread>

namespace platform {

std::shared_ptr<PictureMemory> PictureMemory::Create(int width, int height) {
  if (width <= 0 || height <= 0 || width > (1 << 15) || height > (1 << 15)) return nullptr;
  const size_t bytes = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  // The segment takes the place of an anonymous mapping made for it: tools
  // that follow the process's memory through its mappings (ThreadSanitizer)
  // then know it as new, not as whatever was mapped at that address before,
  // such as an ended thread's stack.
  void* place = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  void* address = place == MAP_FAILED ? reinterpret_cast<void*>(-1) : shmat(id, place, SHM_REMAP);
  shmctl(id, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) {
    if (place != MAP_FAILED) munmap(place, bytes);
    return nullptr;
  }
  return std::shared_ptr<PictureMemory>(
      new PictureMemory(id, static_cast<uint32_t*>(address), width, height));
}

PictureMemory::PictureMemory(int segment_id, uint32_t* pixels, int width, int height)
    : segment_id_(segment_id), pixels_(pixels), width_(width), height_(height) {}

void PictureMemory::PopulateAside(std::vector<std::shared_ptr<PictureMemory>> memories) {
  std::thread([memories = std::move(memories)] {
    for (const auto& memory : memories) {
      if (!memory) continue;
      const size_t bytes = static_cast<size_t>(memory->stride_bytes()) * static_cast<size_t>(memory->height());
      // Only an older kernel refuses: the pages are then made by the drawing.
      madvise(memory->pixels(), bytes, MADV_POPULATE_WRITE);
    }
  }).detach();
}

PictureMemory::~PictureMemory() { shmdt(pixels_); }

}  // namespace platform

#include "platform/process/process_heap.h"

#include <malloc.h>

#include <climits>

namespace platform {

void KeepLargeAllocationsApart(size_t bytes) {
  // A fixed bound also turns off the allocator's moving of it (and of the
  // trim bound that follows it).
  mallopt(M_MMAP_THRESHOLD, bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes));
}

bool ReturnFreeHeapPages() { return malloc_trim(0) != 0; }

}  // namespace platform

// How the process's heap gives memory back to the system. The launcher holds
// large buffers for a short time (a version map's answer of about 10 MB, a
// table of 100,000 files that doubles as it is read); the C library's
// allocator would otherwise keep their pages once they are freed.
#pragma once

#include <cstddef>

namespace platform {

// Allocations of |bytes| and more get pages of their own, returned to the
// system when they are freed. Without it the allocator raises that bound to
// the largest block freed so far (up to 32 MB), after which such blocks are
// carved from a thread's heap and stay resident once freed.
void KeepLargeAllocationsApart(size_t bytes);

// Returns the free pages of every thread's heap to the system; the pages of
// live allocations stay. False when there was nothing to return.
bool ReturnFreeHeapPages();

}  // namespace platform

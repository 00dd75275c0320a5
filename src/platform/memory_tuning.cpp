#include "platform/memory_tuning.h"

#include <malloc.h>

namespace pictavor {

namespace {

// Pictures up to this size come from the heaps; larger ones are mapped.
constexpr int kLargestKeptBlock = 64 << 20;
// Free memory at the top of a heap beyond this goes back to the system.
constexpr int kKeptFreeMemory = 256 << 20;

}  // namespace

void KeepPictureMemoryBetweenFiles() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, kLargestKeptBlock);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
#endif
}

void ReleaseKeptMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace pictavor

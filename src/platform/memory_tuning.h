#pragma once

namespace pictavor {

// Keeps freed picture buffers in the allocator's heaps for the next file
// instead of handing them back to the system at once. A batch allocates and
// frees pictures of tens of megabytes on several threads; by default each
// one would be mapped afresh and its every page faulted in again, which cost
// a quarter of a batch's time. Called once by each program at its start.
void KeepPictureMemoryBetweenFiles();

// Gives the memory the allocator kept back to the system (after a run).
void ReleaseKeptMemory();

}  // namespace pictavor

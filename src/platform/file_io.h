#pragma once

#include <cstddef>

namespace pictavor {

// Writes the whole buffer, resuming after interrupted or short writes.
// False when the file refuses more bytes (disk full, I/O error).
bool WriteAllBytes(int fd, const void* data, std::size_t size);

}  // namespace pictavor

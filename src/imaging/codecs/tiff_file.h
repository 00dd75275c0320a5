#pragma once

// What the TIFF reader and writer share: libtiff working on a file held in
// memory, and the IFD0 tags that travel with a photo's EXIF block.
#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace pictavor::tiff {

// The file in memory, read or being written; libtiff seeks back and forth.
struct MemoryFile {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::vector<std::uint8_t>* out = nullptr;  // set when writing
    std::uint64_t position = 0;

    std::size_t Size() const { return out ? out->size() : size; }
    const std::uint8_t* Data() const { return out ? out->data() : data; }
};

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// Opens `file` with libtiff's `mode` ("rm" to read, "wl"/"wb" to write);
// libtiff's messages are silenced and its single allocations bounded.
TiffFile OpenMemory(MemoryFile& file, const char* mode);

// The descriptive tags of IFD0 that travel with the photo; the structural
// ones (size, strips, compression) describe this file only.
inline constexpr std::uint16_t kDescriptiveTags[] = {
    0x010E,  // ImageDescription
    0x010F,  // Make
    0x0110,  // Model
    0x0112,  // Orientation
    0x0131,  // Software
    0x0132,  // DateTime
    0x013B,  // Artist
    0x8298,  // Copyright
};

}  // namespace pictavor::tiff

#pragma once

// PNG streams by hand in tests (chunks with their CRC), and libpng's own
// reading of a stream as the independent oracle.

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace pictavor::testing {

inline void PutU32BE(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

inline void AppendPngChunk(std::vector<std::uint8_t>& png, const char* type,
                           const std::vector<std::uint8_t>& data) {
    PutU32BE(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const auto crc = ::crc32(0, png.data() + typeAt, static_cast<uInt>(4 + data.size()));
    PutU32BE(png, static_cast<std::uint32_t>(crc));
}

// The samples of a stream as libpng's simplified reader gives them in
// `format` (PNG_FORMAT_RGBA, ...), top row first; empty on any failure.
inline std::vector<std::uint8_t> ReadWithLibpng(const std::vector<std::uint8_t>& file,
                                                png_uint_32 format = PNG_FORMAT_RGBA) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        return {};
    }
    image.format = format;
    std::vector<std::uint8_t> samples(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, samples.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return samples;
}

}  // namespace pictavor::testing

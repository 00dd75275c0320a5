#pragma once

// The common body of the decoder fuzz targets: hostile bytes go through one
// codec's probe and decoder, and what decodes is encoded again when it is
// small enough to keep the search fast.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/codec.h"
#include "imaging/image.h"

namespace pictavor::fuzz {

inline void DecodeAndReencode(std::uint32_t format, const std::uint8_t* data, std::size_t size,
                              std::uint64_t maxPixelsToEncode) {
    const Codec* codec = CodecForFormat(format);
    if (codec == nullptr) {
        return;
    }
    const std::span<const std::uint8_t> bytes(data, size);
    Image image;
    if (codec->Probe(bytes) && codec->Decode(bytes, image) == ImageStatus::kOk && image.IsValid() &&
        static_cast<std::uint64_t>(image.GetWidth()) * image.GetHeight() <= maxPixelsToEncode) {
        std::vector<std::uint8_t> out;
        codec->Encode(image, out);
    }
}

}  // namespace pictavor::fuzz

#pragma once

// The shared bodies of the decoder fuzz targets. A decode target gives the
// bytes to one codec's probe and decoder and does nothing else, so it runs as
// fast as the decoder allows. A round-trip target also encodes what decoded
// and decodes that again, which finds faults in the encoders; the encoders
// (the GIF quantizer, the JPEG 2000, AVIF, HEIF and JPEG XL libraries) are
// slow, so only small inputs and small pictures make the round trip.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "imaging/codec.h"
#include "imaging/image.h"

namespace pictavor::fuzz {

// Probe, then decode when the probe accepts; true when a picture came out.
inline bool Decode(const Codec& codec, std::span<const std::uint8_t> bytes, Image& image) {
    return codec.Probe(bytes) && codec.Decode(bytes, image) == ImageStatus::kOk && image.IsValid();
}

inline void DecodeOnly(std::uint32_t format, std::span<const std::uint8_t> bytes) {
    static const Codec* const codec = CodecForFormat(format);
    Image image;
    Decode(*codec, bytes, image);
}

struct RoundTripLimits {
    std::size_t maxInputBytes;  // larger inputs are skipped altogether
    std::uint64_t maxPixels;    // larger pictures are decoded but not encoded
};

// Whatever our encoder writes, our decoder reads back at the same size;
// anything else is an encoder fault and stops the run.
inline void DecodeEncodeDecode(std::uint32_t format, std::span<const std::uint8_t> bytes,
                               RoundTripLimits limits) {
    static const Codec* const codec = CodecForFormat(format);
    if (bytes.size() > limits.maxInputBytes) {
        return;
    }
    Image image;
    if (!Decode(*codec, bytes, image) ||
        static_cast<std::uint64_t>(image.GetWidth()) * image.GetHeight() > limits.maxPixels) {
        return;
    }
    std::vector<std::uint8_t> encoded;
    if (codec->Encode(image, encoded) != ImageStatus::kOk) {
        return;
    }
    Image again;
    if (!Decode(*codec, encoded, again) || again.GetWidth() != image.GetWidth() ||
        again.GetHeight() != image.GetHeight()) {
        std::abort();
    }
}

}  // namespace pictavor::fuzz

// Libraries behind some codecs keep process-wide allocations that the leak
// checker cannot see a pointer to: x265 one made when its first encoder
// starts, cairo's fontconfig and freetype their font caches. None is ours
// and none grows.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265\nleak:libfontconfig.so\nleak:libfreetype.so\n";
}

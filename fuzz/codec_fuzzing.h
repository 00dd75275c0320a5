#pragma once

// The shared bodies of the decoder fuzz targets. A decode target gives the
// bytes to one codec's probe and decoder and converts what decoded to sRGB
// (nothing to do without a colour profile), so it runs as fast as the
// decoder allows. A round-trip target also encodes what decoded and decodes
// that again, which finds faults in the encoders; the encoders (the GIF
// quantizer, the JPEG 2000, AVIF, HEIF and JPEG XL libraries) are slow, so
// only small inputs and small pictures make the round trip.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "imaging/image_format.h"

#include "imaging/codec.h"
#include "imaging/colour_management.h"
#include "imaging/image.h"

namespace pictavor::fuzz {

// Probe, then decode when the probe accepts; true when a picture came out.
inline bool Decode(const Codec& codec, std::span<const std::uint8_t> bytes, Image& image) {
    return codec.Probe(bytes) && codec.Decode(bytes, image) == ImageStatus::kOk && image.IsValid();
}

// Every codec of the format is tried in recognition order, as a load by
// format does (BMP has two: files, and bare DIBs after every other format).
// A decoded picture also goes to sRGB through the profile it came with, as
// a batch does when its output cannot carry the profile.
inline void DecodeOnly(std::uint32_t format, std::span<const std::uint8_t> bytes) {
    for (const Codec* codec : CodecsInRecognitionOrder()) {
        Image image;
        if (codec->Format() == format && Decode(*codec, bytes, image)) {
            std::string reason;
            ConvertToSrgb(image, reason);
            const bool scales = format == kFormatJpg || format == kFormatWebp ||
                                format == kFormatJp2 || format == kFormatJpc;
            if (!scales) {
                return;  // the others decode whole either way
            }
            // The scaled decode that shrink-on-load takes, at its smallest.
            Image reduced;
            const SmallestDecodeSize smallest = [](std::int32_t, std::int32_t,
                                                   const ImageMetadata&) {
                return std::pair<std::int32_t, std::int32_t>{1, 1};
            };
            codec->DecodeReduced(bytes, reduced, smallest);
            return;
        }
    }
}

// Pictures above this many pixels are decoded but not encoded: the slow
// encoders (the GIF quantizer, JPEG 2000, AVIF, HEIF, JPEG XL) get small ones.
inline std::uint64_t MaxRoundTripPixels(std::uint32_t format) {
    switch (format) {
        case kFormatJp2:
        case kFormatJpc:
        case kFormatAvif:
        case kFormatHeif:
        case kFormatJxl:
            return 1024;
        case kFormatGif:
        case kFormatWebp:
            return 4096;
        case kFormatJpg:
        case kFormatIco:
            return 16384;
        default:
            return 65536;
    }
}

// Whatever our encoder writes of a picture, our decoder reads back at the
// same size; anything else is an encoder fault and stops the run. The input
// is recognised by content, as a batch does, and written in its own format.
inline void DecodeEncodeDecode(std::span<const std::uint8_t> bytes, std::size_t maxInputBytes) {
    if (bytes.size() > maxInputBytes) {
        return;
    }
    Image image;
    if (!image.Decode(bytes.data(), bytes.size()) ||
        static_cast<std::uint64_t>(image.GetWidth()) * image.GetHeight() >
            MaxRoundTripPixels(image.GetType())) {
        return;
    }
    std::vector<std::uint8_t> encoded;
    if (!image.Encode(image.GetType(), encoded)) {
        return;
    }
    Image again;
    if (!again.Decode(encoded.data(), encoded.size(), image.GetType()) ||
        again.GetWidth() != image.GetWidth() || again.GetHeight() != image.GetHeight()) {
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

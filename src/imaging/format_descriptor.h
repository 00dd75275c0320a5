#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "imaging/codec.h"

namespace pictavor {

// What a format's writer keeps of a picture besides its pixels.
enum FormatOption : std::uint32_t {
    kTakesQuality = 1u << 0,    // lossy: the quality setting applies
    kKeepsAlpha = 1u << 1,      // transparency survives, in some depths at least
    kKeepsProfile = 1u << 2,    // an ICC colour profile is embedded
    kKeepsExif = 1u << 3,       // the EXIF block (and XMP) is written
    kReadsAnimation = 1u << 4,  // files may hold an animation; its first frame is read
};

// Everything the program knows about one format outside its codec: the
// format combo box's row, the output name's extension, the command line's
// name and the fuzz target. Each codec's file pair defines its own; the
// format registry lists them.
struct FormatDescriptor {
    ImageFormat format = kFormatUnknown;
    // The row of the format combo box; stored in settings as its number, so
    // a row keeps its number for good. 0: the format is read, not offered.
    std::uint32_t row = 0;
    std::u16string_view rowText;       // the combo box's text
    std::u16string_view extension;     // of outputs, with its leading dot
    std::u16string_view patterns;      // file patterns; informational only
    std::string_view commandLineName;  // -f NAME; empty without a row
    // fuzz_<name>_decode and the seed folder fuzz/seeds/<name>/; empty when
    // the format's fuzz target is written by hand.
    std::string_view fuzzName;
    bool hasEncoder = false;
    std::uint32_t options = 0;  // FormatOption bits
    std::unique_ptr<Codec> (*makeCodec)() = nullptr;

    bool Has(FormatOption option) const { return (options & option) != 0; }
};

// Every format, in recognition order: formats with weak signatures come
// late, so a file is taken by the codec whose signature is strongest.
std::span<const FormatDescriptor* const> FormatsInRecognitionOrder();

// The descriptor of a format code, or null.
const FormatDescriptor* DescriptorOf(std::uint32_t format);

}  // namespace pictavor

#include "imaging/metadata.h"

#include <algorithm>
#include <cstring>

#include "imaging/exif.h"

namespace pictavor {

namespace {

constexpr std::size_t kIccHeaderBytes = 128;

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
           (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

bool Keep(std::vector<std::uint8_t>& block, std::span<const std::uint8_t> bytes, bool plausible,
          std::size_t limit) {
    block.clear();
    if (!plausible || bytes.empty() || bytes.size() > limit) {
        return false;
    }
    block.assign(bytes.begin(), bytes.end());
    return true;
}

// A profile whose header carries the "acsp" mark and a size that the bytes
// hold; anything after that size is padding.
bool IsPlausibleIcc(std::span<const std::uint8_t> icc) {
    if (icc.size() < kIccHeaderBytes || std::memcmp(icc.data() + 36, "acsp", 4) != 0) {
        return false;
    }
    const std::uint32_t declared = BigEndian32(icc, 0);
    return declared >= kIccHeaderBytes && declared <= icc.size();
}

}  // namespace

void ImageMetadata::Clear() {
    exif.clear();
    xmp.clear();
    icc.clear();
}

bool ImageMetadata::SetExif(std::span<const std::uint8_t> bytes) {
    return Keep(exif, bytes, exif::IsReadable(bytes), kMaxExifBytes);
}

bool ImageMetadata::SetExifPayload(std::span<const std::uint8_t> payload, bool pixelsUpright) {
    if (!SetExif(exif::TiffStructureIn(payload))) {
        return false;
    }
    if (pixelsUpright) {
        exif::SetOrientation(exif, 1);
    }
    return true;
}

bool ImageMetadata::SetXmp(std::span<const std::uint8_t> bytes) {
    return Keep(xmp, bytes, true, kMaxXmpBytes);
}

bool ImageMetadata::SetIcc(std::span<const std::uint8_t> bytes) {
    const bool plausible = IsPlausibleIcc(bytes);
    return Keep(icc, plausible ? bytes.first(BigEndian32(bytes, 0)) : bytes, plausible,
                kMaxIccBytes);
}

IccColourSpace ColourSpaceOf(std::span<const std::uint8_t> icc) {
    if (!IsPlausibleIcc(icc)) {
        return IccColourSpace::kUnknown;
    }
    const auto space = [&icc](const char* name) {
        return std::memcmp(icc.data() + 16, name, 4) == 0;
    };
    if (space("RGB ")) {
        return IccColourSpace::kRgb;
    }
    if (space("GRAY")) {
        return IccColourSpace::kGrey;
    }
    if (space("CMYK")) {
        return IccColourSpace::kCmyk;
    }
    return IccColourSpace::kUnknown;
}

bool IccMatchesOutput(std::span<const std::uint8_t> icc, bool greyOutput) {
    return ColourSpaceOf(icc) == (greyOutput ? IccColourSpace::kGrey : IccColourSpace::kRgb);
}

}  // namespace pictavor

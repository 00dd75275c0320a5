#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pictavor {

// What a photo carries beside its pixels, kept as opaque bytes from the
// decoder to the encoder: the EXIF block (a TIFF structure starting with "II"
// or "MM", without the "Exif\0\0" prefix of JPEG), the XMP packet and the ICC
// colour profile. Each is bounded; a block that is damaged or too large is
// dropped, never fatal.
struct ImageMetadata {
    static constexpr std::size_t kMaxExifBytes = 65527;    // what one JPEG segment holds
    static constexpr std::size_t kMaxXmpBytes = 1 << 20;   // 1 MiB
    static constexpr std::size_t kMaxIccBytes = 16 << 20;  // 16 MiB

    std::vector<std::uint8_t> exif;
    std::vector<std::uint8_t> xmp;
    std::vector<std::uint8_t> icc;

    bool Empty() const { return exif.empty() && xmp.empty() && icc.empty(); }
    void Clear();

    // Each keeps the bytes when they are plausible and within the bound, and
    // otherwise leaves the block empty. False when the bytes were dropped.
    // The XMP packet is kept without the whitespace padding before and after
    // its closing "<?xpacket end...?>". A profile is kept only when its
    // structure holds up: the declared size is the block's, the tag table
    // and every tag's data lie inside, and the tags account for nearly all
    // of it (bytes past the declared size are left out).
    bool SetExif(std::span<const std::uint8_t> bytes);
    bool SetXmp(std::span<const std::uint8_t> bytes);
    bool SetIcc(std::span<const std::uint8_t> bytes);
    // The EXIF block from a container's EXIF payload (bare, after
    // "Exif\0\0" or after HEIF's and JPEG XL's offset). Formats whose decoder
    // applies the container's own orientation (AVIF, HEIF, JPEG XL) hand
    // over pixels that are upright already: their block says orientation 1,
    // so that no viewer turns the photo a second time. A payload far larger
    // than a block may be is refused unread.
    bool SetExifPayload(std::span<const std::uint8_t> payload, bool pixelsUpright);
};

// Takes the photo's position out of its metadata: the EXIF block's GPS
// directory and the XMP packet's GPS properties (the EXIF namespace's
// GPS... elements and attributes). The rest stays.
void RemoveLocation(ImageMetadata& metadata);
void RemoveXmpLocation(std::vector<std::uint8_t>& xmp);

// The colour model an ICC profile describes.
enum class IccColourSpace { kUnknown, kRgb, kGrey, kCmyk };
IccColourSpace ColourSpaceOf(std::span<const std::uint8_t> icc);

// Whether a profile may go with pixels written as grey (true) or as colour:
// a colour profile on a grey file, or the reverse, would be wrong.
bool IccMatchesOutput(std::span<const std::uint8_t> icc, bool greyOutput);

}  // namespace pictavor

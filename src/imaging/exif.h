#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pictavor {

// Reading and mending an EXIF block (a TIFF structure) in place. Every
// offset is checked against the block, every directory is visited at most
// once and holds at most a bounded number of entries, so a hostile block can
// neither crash the reader nor make it loop.
namespace exif {

inline constexpr std::uint16_t kTagImageWidth = 0x0100;
inline constexpr std::uint16_t kTagImageLength = 0x0101;
inline constexpr std::uint16_t kTagOrientation = 0x0112;
inline constexpr std::uint16_t kTagExifIfd = 0x8769;
inline constexpr std::uint16_t kTagPixelXDimension = 0xA002;
inline constexpr std::uint16_t kTagPixelYDimension = 0xA003;

// True when the block starts with a TIFF header whose first directory can
// be read whole.
bool IsReadable(std::span<const std::uint8_t> block);

// The value of a tag holding one SHORT or LONG, in the first directory
// (IFD0) or in the EXIF sub-directory.
std::optional<std::uint32_t> ReadNumber(std::span<const std::uint8_t> block, std::uint16_t tag);

// True when IFD0 links a second directory (IFD1, the embedded thumbnail).
bool HasThumbnail(std::span<const std::uint8_t> block);

// Sets the pixel-dimension tags (PixelXDimension and PixelYDimension, and
// ImageWidth and ImageLength where IFD0 has them) to the saved size; a SHORT
// that cannot hold the number becomes a LONG. Tags that are missing are not
// added. False when the block cannot be read.
bool SetPixelDimensions(std::vector<std::uint8_t>& block, std::uint32_t width,
                        std::uint32_t height);

// Unlinks the embedded thumbnail (IFD1), which no longer shows the picture
// once the pixels changed. False when the block cannot be read.
bool DropThumbnail(std::vector<std::uint8_t>& block);

}  // namespace exif
}  // namespace pictavor

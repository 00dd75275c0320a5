#pragma once

#include <cstddef>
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
inline constexpr std::uint16_t kTagGpsIfd = 0x8825;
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

// Removes the GPS directory: its link leaves IFD0, and its entries and the
// values they point to are overwritten with zeros, so no position stays in
// the block's bytes. False when the block cannot be read.
bool DropLocation(std::vector<std::uint8_t>& block);

// The Orientation tag (1 to 8), or 1 when the block has none that is valid.
std::uint16_t OrientationOf(std::span<const std::uint8_t> block);

// Sets the Orientation tag of IFD0 where it is present (a decoder that has
// already turned the pixels upright sets 1). False when the block cannot be
// read or has no such tag.
bool SetOrientation(std::vector<std::uint8_t>& block, std::uint16_t orientation);

// The bare TIFF structure inside an EXIF payload as containers frame it:
// as it is, after JPEG's "Exif\0\0", or after the big-endian offset that
// HEIF and JPEG XL put in front. Empty when no TIFF header is found there.
std::span<const std::uint8_t> TiffStructureIn(std::span<const std::uint8_t> payload);

// One directory entry with its value bytes, kept in the byte order of the
// structure it came from.
struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> value;

    friend bool operator==(const Entry&, const Entry&) = default;
};

enum class Directory { kIfd0, kExif, kGps };

// The entries of one directory of a TIFF structure (an EXIF block or a whole
// TIFF file) whose type is known and whose value lies inside the structure;
// links to further directories are left out. The values together stay under
// `budget` bytes; entries past it are left out.
// With `only` given, just the entries of those tags are read.
std::vector<Entry> ReadEntries(std::span<const std::uint8_t> tiff, Directory directory,
                               std::size_t budget, std::span<const std::uint16_t> only = {});

bool IsBigEndian(std::span<const std::uint8_t> tiff);

// Appends a directory holding `entries` (values in the given byte order) at
// the end of `out`, a TIFF structure, on an even offset, with its larger
// values after it and no next directory. Returns the directory's offset.
std::uint32_t AppendDirectory(std::vector<std::uint8_t>& out, bool bigEndian,
                              const std::vector<Entry>& entries);

// Points the one-value entry `tag` of IFD0 at `offset` (a sub-directory
// appended after the structure was written). False when there is no such
// entry.
bool SetLink(std::vector<std::uint8_t>& tiff, std::uint16_t tag, std::uint32_t offset);

// A new EXIF block: IFD0 with the given entries, linked to an EXIF and a GPS
// sub-directory when those are not empty.
std::vector<std::uint8_t> BuildBlock(bool bigEndian, const std::vector<Entry>& ifd0,
                                     const std::vector<Entry>& exifIfd,
                                     const std::vector<Entry>& gpsIfd);

// BuildBlock for a block that must fit in `limit` bytes (one JPEG segment):
// when it would not, the least needed entries are left out first, largest
// first within each kind: the maker note, then private tags that no
// standard defines, then the others. The camera (Make, Model), the dates,
// the orientation and the GPS directory are always kept. Empty when even
// those do not fit.
std::vector<std::uint8_t> BuildBlockWithin(bool bigEndian, std::vector<Entry> ifd0,
                                           std::vector<Entry> exifIfd, std::vector<Entry> gpsIfd,
                                           std::size_t limit);

}  // namespace exif
}  // namespace pictavor

#include "imaging/exif.h"

#include <array>
#include <cstddef>

#include "imaging/codecs/byte_cursor.h"

namespace pictavor::exif {

namespace {

constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kEntryBytes = 12;
constexpr std::uint32_t kMaxEntries = 1000;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;

// A view of the block with the byte order its header names.
class Tiff {
  public:
    explicit Tiff(std::span<const std::uint8_t> block) : block_(block) {
        if (block.size() < kHeaderBytes) {
            return;
        }
        if (block[0] == 'I' && block[1] == 'I') {
            bigEndian_ = false;
        } else if (block[0] == 'M' && block[1] == 'M') {
            bigEndian_ = true;
        } else {
            return;
        }
        valid_ = Read16(2) == 42;
    }

    bool Valid() const { return valid_; }
    bool Fits(std::size_t offset, std::size_t bytes) const {
        return offset <= block_.size() && bytes <= block_.size() - offset;
    }

    std::uint16_t Read16(std::size_t offset) const {
        ByteCursor cursor(block_, offset);
        return bigEndian_ ? cursor.U16BE() : cursor.U16LE();
    }
    std::uint32_t Read32(std::size_t offset) const {
        ByteCursor cursor(block_, offset);
        return bigEndian_ ? cursor.U32BE() : cursor.U32LE();
    }

    bool BigEndian() const { return bigEndian_; }

    // The entries of the directory at `offset`: its entry count, or nothing
    // when the directory does not lie inside the block.
    std::optional<std::uint32_t> EntryCount(std::uint32_t offset) const {
        if (offset < kHeaderBytes || !Fits(offset, 2)) {
            return std::nullopt;
        }
        const std::uint32_t count = Read16(offset);
        if (count > kMaxEntries || !Fits(offset + 2, count * kEntryBytes + 4)) {
            return std::nullopt;
        }
        return count;
    }

    // The offset of the entry with `tag` in the directory at `ifd`.
    std::optional<std::size_t> FindEntry(std::uint32_t ifd, std::uint16_t tag) const {
        const auto count = EntryCount(ifd);
        if (!count) {
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < *count; ++i) {
            const std::size_t entry = ifd + 2 + i * kEntryBytes;
            if (Read16(entry) == tag) {
                return entry;
            }
        }
        return std::nullopt;
    }

    // One SHORT or LONG held in the entry itself.
    std::optional<std::uint32_t> Number(std::size_t entry) const {
        const std::uint16_t type = Read16(entry + 2);
        if (Read32(entry + 4) != 1) {
            return std::nullopt;
        }
        if (type == kTypeShort) {
            return Read16(entry + 8);
        }
        if (type == kTypeLong) {
            return Read32(entry + 8);
        }
        return std::nullopt;
    }

    std::uint32_t FirstIfd() const { return Read32(4); }
    std::size_t NextIfdField(std::uint32_t ifd) const {
        return ifd + 2 + std::size_t{Read16(ifd)} * kEntryBytes;
    }

    // The EXIF sub-directory, when IFD0 links one that is not IFD0 itself.
    std::optional<std::uint32_t> ExifIfd() const {
        const auto entry = FindEntry(FirstIfd(), kTagExifIfd);
        if (!entry || Read32(*entry + 4) != 1) {
            return std::nullopt;
        }
        const std::uint32_t offset = Read32(*entry + 8);
        if (offset == FirstIfd() || !EntryCount(offset)) {
            return std::nullopt;
        }
        return offset;
    }

  private:
    std::span<const std::uint8_t> block_;
    bool bigEndian_ = false;
    bool valid_ = false;
};

void Write16(std::vector<std::uint8_t>& block, std::size_t offset, std::uint16_t value,
             bool bigEndian) {
    const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(value >> 8),
                                               static_cast<std::uint8_t>(value)};
    block[offset] = bigEndian ? bytes[0] : bytes[1];
    block[offset + 1] = bigEndian ? bytes[1] : bytes[0];
}

void Write32(std::vector<std::uint8_t>& block, std::size_t offset, std::uint32_t value,
             bool bigEndian) {
    const auto high = static_cast<std::uint16_t>(value >> 16);
    const auto low = static_cast<std::uint16_t>(value);
    Write16(block, offset, bigEndian ? high : low, bigEndian);
    Write16(block, offset + 2, bigEndian ? low : high, bigEndian);
}

// Sets a one-number SHORT or LONG entry; a SHORT too small for the number
// becomes a LONG, which still fits in the entry.
void SetNumber(std::vector<std::uint8_t>& block, const Tiff& tiff, std::size_t entry,
               std::uint32_t value) {
    if (!tiff.Number(entry)) {
        return;  // another type or a count other than 1: left as it is
    }
    const bool bigEndian = tiff.BigEndian();
    if (tiff.Read16(entry + 2) == kTypeShort && value <= 0xFFFF) {
        Write16(block, entry + 8, static_cast<std::uint16_t>(value), bigEndian);
        Write16(block, entry + 10, 0, bigEndian);
        return;
    }
    Write16(block, entry + 2, kTypeLong, bigEndian);
    Write32(block, entry + 8, value, bigEndian);
}

}  // namespace

bool IsReadable(std::span<const std::uint8_t> block) {
    const Tiff tiff(block);
    return tiff.Valid() && tiff.EntryCount(tiff.FirstIfd()).has_value();
}

std::optional<std::uint32_t> ReadNumber(std::span<const std::uint8_t> block, std::uint16_t tag) {
    const Tiff tiff(block);
    if (!IsReadable(block)) {
        return std::nullopt;
    }
    if (const auto entry = tiff.FindEntry(tiff.FirstIfd(), tag)) {
        return tiff.Number(*entry);
    }
    if (const auto exifIfd = tiff.ExifIfd()) {
        if (const auto entry = tiff.FindEntry(*exifIfd, tag)) {
            return tiff.Number(*entry);
        }
    }
    return std::nullopt;
}

bool HasThumbnail(std::span<const std::uint8_t> block) {
    const Tiff tiff(block);
    return IsReadable(block) && tiff.Read32(tiff.NextIfdField(tiff.FirstIfd())) != 0;
}

bool SetPixelDimensions(std::vector<std::uint8_t>& block, std::uint32_t width,
                        std::uint32_t height) {
    const Tiff tiff(block);
    if (!IsReadable(block)) {
        return false;
    }
    const std::uint32_t ifd0 = tiff.FirstIfd();
    const std::optional<std::uint32_t> exifIfd = tiff.ExifIfd();
    const struct {
        std::optional<std::uint32_t> ifd;
        std::uint16_t tag;
        std::uint32_t value;
    } edits[] = {{ifd0, kTagImageWidth, width},
                 {ifd0, kTagImageLength, height},
                 {exifIfd, kTagPixelXDimension, width},
                 {exifIfd, kTagPixelYDimension, height}};
    for (const auto& edit : edits) {
        if (!edit.ifd) {
            continue;
        }
        if (const auto entry = tiff.FindEntry(*edit.ifd, edit.tag)) {
            SetNumber(block, tiff, *entry, edit.value);
        }
    }
    return true;
}

bool DropThumbnail(std::vector<std::uint8_t>& block) {
    const Tiff tiff(block);
    if (!IsReadable(block)) {
        return false;
    }
    Write32(block, tiff.NextIfdField(tiff.FirstIfd()), 0, tiff.BigEndian());
    return true;
}

}  // namespace pictavor::exif

/*
 * Reads, edits and rebuilds EXIF blocks, which are TIFF structures: a header, then directories of
 * entries whose values sit in the entry itself or elsewhere in the block. Reading and in-place
 * edits go through Tiff, a non-owning view that applies the block's byte order; code that walks
 * the directories checks IsReadable first. The edits overwrite bytes without resizing the block,
 * so the view stays usable while they run. Rebuilding copies entries out with ReadEntries, lets
 * BuildBlockWithin drop the least needed ones until a size limit holds, and has BuildBlock lay out
 * the rest through AppendDirectory.
 */
#include "imaging/exif.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "imaging/codecs/byte_cursor.h"

namespace pictavor::exif {

namespace {

// Two bytes of byte order, the number 42 in two bytes, and the four-byte offset of the first
// directory.
constexpr std::size_t kHeaderBytes = 8;
// Tag (2 bytes), type (2), count (4), then the value or its offset (4): hence the +2, +4 and +8
// used on entry offsets below.
constexpr std::size_t kEntryBytes = 12;
// Bounds the work that a damaged or crafted count can cause; a directory that claims more is
// treated as unreadable.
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
        // The byte order has to be settled before this read: the same two bytes give 42 in one
        // order and 10752 in the other. The early returns above leave valid_ false.
        valid_ = Read16(2) == 42;
    }

    bool Valid() const { return valid_; }
    bool Fits(std::size_t offset, std::size_t bytes) const {
        // Compares against the room left instead of adding, since offset + bytes could wrap around
        // for a huge `bytes`. In a block of 100 bytes, offset 90 leaves room for 10.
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
    // Unchecked: the caller confirms the range with Fits first.
    const std::uint8_t* At(std::size_t offset) const { return block_.data() + offset; }

    // The entries of the directory at `offset`: its entry count, or nothing
    // when the directory does not lie inside the block.
    std::optional<std::uint32_t> EntryCount(std::uint32_t offset) const {
        // An offset below 8 would put the directory on top of the header.
        if (offset < kHeaderBytes || !Fits(offset, 2)) {
            return std::nullopt;
        }
        const std::uint32_t count = Read16(offset);
        // The four extra bytes are the link to the next directory, so NextIfdField can be read
        // once a directory has passed. With 2 entries at offset 8 the directory takes 2 + 24 + 4 =
        // 30 bytes, and the block needs at least 38.
        if (count > kMaxEntries || !Fits(offset + 2, count * kEntryBytes + 4)) {
            return std::nullopt;
        }
        return count;
    }

    // The offset of the entry with `tag` in the directory at `ifd`.
    std::optional<std::size_t> FindEntry(std::uint32_t ifd, std::uint16_t tag) const {
        // Going through EntryCount keeps the scan inside the block. Where a tag occurs twice, the
        // first entry wins.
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
            // A SHORT fills the first two bytes of the four-byte field in either byte order, so it
            // can't be read as 32 bits: big-endian 00 06 00 00 is 6 here, but would be 393216 as a
            // LONG.
            return Read16(entry + 8);
        }
        if (type == kTypeLong) {
            return Read32(entry + 8);
        }
        return std::nullopt;
    }

    std::uint32_t FirstIfd() const { return Read32(4); }
    // Where the offset of the directory after `ifd` is stored, not that offset itself. Valid only
    // for a directory that EntryCount accepts.
    std::size_t NextIfdField(std::uint32_t ifd) const {
        return ifd + 2 + std::size_t{Read16(ifd)} * kEntryBytes;
    }

    // The EXIF sub-directory, when IFD0 links one that is not IFD0 itself.
    std::optional<std::uint32_t> ExifIfd() const { return SubIfd(kTagExifIfd); }

    // The sub-directory that IFD0's entry `tag` links, when it is not IFD0.
    std::optional<std::uint32_t> SubIfd(std::uint16_t tag) const {
        const auto entry = FindEntry(FirstIfd(), tag);
        if (!entry || Read32(*entry + 4) != 1) {
            return std::nullopt;
        }
        const std::uint32_t offset = Read32(*entry + 8);
        // Refusing IFD0 keeps a block that links to itself from having its first directory taken
        // for a sub-directory. EntryCount then makes sure that the linked directory lies inside
        // the block, so callers may walk the result.
        if (offset == FirstIfd() || !EntryCount(offset)) {
            return std::nullopt;
        }
        return offset;
    }

  private:
    // Not owned: reads see what has been written to the block since, and resizing the vector
    // behind it would leave the view dangling.
    std::span<const std::uint8_t> block_;
    bool bigEndian_ = false;
    bool valid_ = false;
};

void Write16(std::vector<std::uint8_t>& block, std::size_t offset, std::uint16_t value,
             bool bigEndian) {
    StoreU16(block.data() + offset, value, bigEndian);
}

void Write32(std::vector<std::uint8_t>& block, std::size_t offset, std::uint32_t value,
             bool bigEndian) {
    StoreU32(block.data() + offset, value, bigEndian);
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
        // The value goes in the first half of the field and the unused second half is cleared.
        Write16(block, entry + 8, static_cast<std::uint16_t>(value), bigEndian);
        Write16(block, entry + 10, 0, bigEndian);
        return;
    }
    // Reached by a LONG, whose type is rewritten unchanged, and by a SHORT whose new value exceeds
    // 65535: 70000, say, turns the entry into a LONG using all four bytes.
    Write16(block, entry + 2, kTypeLong, bigEndian);
    Write32(block, entry + 8, value, bigEndian);
}

}  // namespace

bool IsReadable(std::span<const std::uint8_t> block) {
    const Tiff tiff(block);
    // Valid() comes first because it guarantees the eight header bytes that FirstIfd reads from.
    return tiff.Valid() && tiff.EntryCount(tiff.FirstIfd()).has_value();
}

std::optional<std::uint32_t> ReadNumber(std::span<const std::uint8_t> block, std::uint16_t tag) {
    const Tiff tiff(block);
    if (!IsReadable(block)) {
        return std::nullopt;
    }
    // An entry in IFD0 settles the answer, even when it holds no single number; the EXIF
    // sub-directory is searched only when IFD0 lacks the tag.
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
    // A thumbnail is described by the directory after IFD0, so a non-zero link counts as having
    // one; the link's target is not examined.
    return IsReadable(block) && tiff.Read32(tiff.NextIfdField(tiff.FirstIfd())) != 0;
}

bool SetPixelDimensions(std::vector<std::uint8_t>& block, std::uint32_t width,
                        std::uint32_t height) {
    const Tiff tiff(block);
    if (!IsReadable(block)) {
        return false;
    }
    const std::uint32_t ifd0 = tiff.FirstIfd();
    // Empty when there is no usable EXIF sub-directory; the two edits that need it are then passed
    // over.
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
        // Only entries already present are updated, as adding one would mean moving data. The
        // result is true even when none of the four exists.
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
    // Only the link is cut: the block keeps its size, and the bytes of the second directory stay
    // where they are.
    Write32(block, tiff.NextIfdField(tiff.FirstIfd()), 0, tiff.BigEndian());
    return true;
}

namespace {

constexpr std::uint16_t kTagInteroperabilityIfd = 0xA005;

// Bytes per value of each TIFF field type, 0 for a type not known here.
std::size_t TypeBytes(std::uint16_t type) {
    static constexpr std::array<std::uint8_t, 13> kBytes = {1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    // Types count from 1, so type 5, a pair of 32-bit numbers, takes index 4 and gives 8. The 0
    // for unknown types makes callers skip such values, whose length can't be known.
    return type >= 1 && type <= kBytes.size() ? kBytes[type - 1] : 0;
}

// Entries whose value is an offset to another directory. Copied into a new block they would point
// at unrelated bytes, so ReadEntries leaves them out and BuildBlock writes its own.
bool IsLink(std::uint16_t tag, std::uint16_t type) {
    return tag == kTagExifIfd || tag == kTagGpsIfd || tag == kTagInteroperabilityIfd ||
           type == 13;  // a value of type IFD is an offset too
}

bool StartsWithTiffHeader(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kLittle[] = {'I', 'I', 42, 0};
    static constexpr std::uint8_t kBig[] = {'M', 'M', 0, 42};
    // Asks for the whole header, though only four bytes are compared, so that the offset of the
    // first directory is there as well.
    return bytes.size() >= kHeaderBytes &&
           (std::memcmp(bytes.data(), kLittle, 4) == 0 || std::memcmp(bytes.data(), kBig, 4) == 0);
}

std::vector<std::uint8_t> Encoded32(std::uint32_t value, bool bigEndian) {
    std::vector<std::uint8_t> bytes(4);
    Write32(bytes, 0, value, bigEndian);
    return bytes;
}

}  // namespace

std::uint16_t OrientationOf(std::span<const std::uint8_t> block) {
    // A missing, unreadable or out-of-range value, such as 0 or 9, counts as 1, the upright
    // orientation.
    const auto orientation = ReadNumber(block, kTagOrientation);
    return orientation && *orientation >= 1 && *orientation <= 8
               ? static_cast<std::uint16_t>(*orientation)
               : 1;
}

bool SetOrientation(std::vector<std::uint8_t>& block, std::uint16_t orientation) {
    const Tiff tiff(block);
    if (!IsReadable(block)) {
        return false;
    }
    const auto entry = tiff.FindEntry(tiff.FirstIfd(), kTagOrientation);
    // SetNumber leaves an entry that holds no single number alone without saying so; checking here
    // lets the caller learn that nothing was changed.
    if (!entry || !tiff.Number(*entry)) {
        return false;
    }
    SetNumber(block, tiff, *entry, orientation);
    return true;
}

// Returns a view into `payload`, valid as long as its bytes are, or an empty span when no TIFF
// header is found.
std::span<const std::uint8_t> TiffStructureIn(std::span<const std::uint8_t> payload) {
    static constexpr std::uint8_t kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
    // Some writers frame the block twice; a hostile one repeats the prefix
    // millions of times, so it is skipped in a loop, at no cost in stack.
    while (payload.size() >= sizeof kExifPrefix &&
           std::memcmp(payload.data(), kExifPrefix, sizeof kExifPrefix) == 0) {
        payload = payload.subspan(sizeof kExifPrefix);
    }
    if (StartsWithTiffHeader(payload)) {
        return payload;
    }
    if (payload.size() >= 4) {
        // HEIF puts a four-byte big-endian offset before the data, counted from the end of that
        // field. A field of 6 followed by the six-byte Exif prefix puts the header at byte 10. The
        // offset is held in 64 bits so that adding 4 can't wrap.
        const std::uint64_t offset = LoadU32BE(payload.data());
        if (offset <= payload.size() - 4 && StartsWithTiffHeader(payload.subspan(4 + offset))) {
            return payload.subspan(4 + offset);
        }
    }
    return {};
}

bool IsBigEndian(std::span<const std::uint8_t> tiff) {
    // Also false when the bytes name no byte order at all.
    return Tiff(tiff).BigEndian();
}

// Copies out the entries of one directory, with value bytes left in the structure's own byte
// order. `budget` caps the value bytes copied in total; an entry too big for what remains is
// skipped, and smaller ones after it may still be taken. An empty `only` means no filter by tag.
std::vector<Entry> ReadEntries(std::span<const std::uint8_t> structure, Directory directory,
                               std::size_t budget, std::span<const std::uint16_t> only) {
    const Tiff tiff(structure);
    if (!IsReadable(structure)) {
        return {};
    }
    std::optional<std::uint32_t> ifd = tiff.FirstIfd();
    if (directory != Directory::kIfd0) {
        ifd = tiff.SubIfd(directory == Directory::kExif ? kTagExifIfd : kTagGpsIfd);
    }
    const auto count = ifd ? tiff.EntryCount(*ifd) : std::nullopt;
    std::vector<Entry> entries;
    for (std::uint32_t i = 0; count && i < *count; ++i) {
        const std::size_t at = *ifd + 2 + i * kEntryBytes;
        Entry entry{tiff.Read16(at), tiff.Read16(at + 2), tiff.Read32(at + 4), {}};
        // Multiplied in 64 bits: a count of 536870913 with 8-byte values would wrap to 8 in 32
        // bits and pass the checks below.
        const std::uint64_t bytes = std::uint64_t{entry.count} * TypeBytes(entry.type);
        const bool wanted =
            only.empty() || std::find(only.begin(), only.end(), entry.tag) != only.end();
        if (!wanted || bytes == 0 || bytes > budget || IsLink(entry.tag, entry.type)) {
            continue;
        }
        // Values of up to four bytes lie in the entry, longer ones at the offset it holds: two
        // SHORTs are inline, three (6 bytes) are not.
        const std::size_t valueAt = bytes <= 4 ? at + 8 : tiff.Read32(at + 8);
        if (!tiff.Fits(valueAt, bytes)) {
            continue;
        }
        entry.value.assign(tiff.At(valueAt), tiff.At(valueAt) + bytes);
        budget -= bytes;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Writes a directory and its longer values at the end of `out` and returns the directory's offset.
// Offsets count from the start of `out`, which therefore has to begin with the TIFF header. Value
// bytes are copied as they are, so they must already be in the order that `bigEndian` names.
std::uint32_t AppendDirectory(std::vector<std::uint8_t>& out, bool bigEndian,
                              const std::vector<Entry>& entries) {
    std::vector<const Entry*> sorted;
    for (const Entry& entry : entries) {
        sorted.push_back(&entry);
    }
    // TIFF wants entries in ascending order of tag; the stable sort keeps entries with equal tags
    // in the order given.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry* a, const Entry* b) { return a->tag < b->tag; });
    if (out.size() % 2 != 0) {
        out.push_back(0);
    }
    const auto offset = static_cast<std::uint32_t>(out.size());
    // The zero fill also supplies the empty link to a next directory and the padding after values
    // shorter than four bytes. Two entries at offset 8 take 30 bytes, so the first longer value
    // lands at 38.
    out.resize(out.size() + 2 + sorted.size() * kEntryBytes + 4, 0);
    Write16(out, offset, static_cast<std::uint16_t>(sorted.size()), bigEndian);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Entry& entry = *sorted[i];
        const std::size_t at = offset + 2 + i * kEntryBytes;
        Write16(out, at, entry.tag, bigEndian);
        Write16(out, at + 2, entry.type, bigEndian);
        Write32(out, at + 4, entry.count, bigEndian);
        if (entry.value.size() <= 4) {
            std::copy(entry.value.begin(), entry.value.end(), out.begin() + at + 8);
            continue;
        }
        if (out.size() % 2 != 0) {
            out.push_back(0);  // values start on even offsets
        }
        Write32(out, at + 8, static_cast<std::uint32_t>(out.size()), bigEndian);
        out.insert(out.end(), entry.value.begin(), entry.value.end());
    }
    return offset;
}

bool SetLink(std::vector<std::uint8_t>& structure, std::uint16_t tag, std::uint32_t offset) {
    const Tiff tiff(structure);
    if (!IsReadable(structure)) {
        return false;
    }
    const auto entry = tiff.FindEntry(tiff.FirstIfd(), tag);
    // The type is not looked at: the field is overwritten as a 32-bit offset. The entry must
    // already exist, since the structure is edited without growing.
    if (!entry || tiff.Read32(*entry + 4) != 1) {
        return false;
    }
    Write32(structure, *entry + 8, offset, tiff.BigEndian());
    return true;
}

std::vector<std::uint8_t> BuildBlock(bool bigEndian, const std::vector<Entry>& ifd0,
                                     const std::vector<Entry>& exifIfd,
                                     const std::vector<Entry>& gpsIfd) {
    const auto order = static_cast<std::uint8_t>(bigEndian ? 'M' : 'I');
    std::vector<std::uint8_t> block = {order, order, 0, 0, 0, 0, 0, 0};
    Write16(block, 2, 42, bigEndian);
    std::vector<Entry> first = ifd0;
    const std::pair<std::uint16_t, const std::vector<Entry>*> links[] = {{kTagExifIfd, &exifIfd},
                                                                         {kTagGpsIfd, &gpsIfd}};
    // Sub-directories are laid out before IFD0 because its link entries need their offsets. An
    // empty one gets neither a directory nor a link. `ifd0` should hold no links of its own, or
    // the tags would appear twice.
    for (const auto& [tag, entries] : links) {
        if (!entries->empty()) {
            const std::uint32_t offset = AppendDirectory(block, bigEndian, *entries);
            first.push_back({tag, kTypeLong, 1, Encoded32(offset, bigEndian)});
        }
    }
    // With one SHORT in the EXIF directory and no GPS data, that directory fills bytes 8 to 25 and
    // IFD0 starts at 26. AppendDirectory may reallocate the block, which is harmless here: Write32
    // asks for the data pointer only after it has returned.
    Write32(block, 4, AppendDirectory(block, bigEndian, first), bigEndian);
    return block;
}

namespace {

constexpr std::uint16_t kTagMakerNote = 0x927C;

// The tags at 0x8000 and above that the EXIF standard defines (besides
// Copyright and the links); other tags there are some maker's private ones.
bool IsStandardTag(std::uint16_t tag) {
    static constexpr std::pair<std::uint16_t, std::uint16_t> kRanges[] = {
        {0x8298, 0x8298}, {0x829A, 0x829A}, {0x829D, 0x829D}, {0x8822, 0x8822}, {0x8824, 0x8825},
        {0x8827, 0x8828}, {0x8830, 0x8835}, {0x9000, 0x9000}, {0x9003, 0x9004}, {0x9010, 0x9012},
        {0x9101, 0x9102}, {0x9201, 0x920A}, {0x9214, 0x9214}, {0x927C, 0x927C}, {0x9286, 0x9286},
        {0x9290, 0x9292}, {0x9400, 0x9405}, {0xA000, 0xA005}, {0xA20B, 0xA20C}, {0xA20E, 0xA210},
        {0xA214, 0xA217}, {0xA300, 0xA302}, {0xA401, 0xA40C}, {0xA420, 0xA420}, {0xA430, 0xA435},
        {0xA460, 0xA462}, {0xA500, 0xA500}};
    // Both ends of a range are included: 0x9206 falls in 0x9201 to 0x920A, while 0xC4A5 lies past
    // the last range and counts as private.
    return tag < 0x8000 || std::any_of(std::begin(kRanges), std::end(kRanges), [tag](auto range) {
               return tag >= range.first && tag <= range.second;
           });
}

// What says which camera took the photo, when, and which way up.
bool IsEssential(std::uint16_t tag) {
    static constexpr std::uint16_t kEssential[] = {
        0x010F, 0x0110, kTagOrientation, 0x0132,  // Make, Model, Orientation, DateTime
        0x9003, 0x9004,                           // DateTimeOriginal, DateTimeDigitized
    };
    return std::find(std::begin(kEssential), std::end(kEssential), tag) != std::end(kEssential);
}

// The bytes an entry adds to a block at most: its 12 bytes in the directory
// and, when its value does not fit in them, the value on an even offset.
std::size_t CostOf(const Entry& entry) {
    const std::size_t value = entry.value.size();
    // A value of 4 bytes costs 12 in all, one of 5 costs 12 + 6 = 18.
    return kEntryBytes + (value > 4 ? value + value % 2 : 0);
}

// An upper bound of BuildBlock's size: the header, and per directory its
// count, next-directory field, alignment, entries and values; IFD0 holds a
// link per sub-directory.
std::size_t BlockBound(const std::vector<std::vector<Entry>*>& directories) {
    std::size_t bytes = kHeaderBytes;
    for (const std::vector<Entry>* entries : directories) {
        // The link's 12 bytes are counted for each directory, though only IFD0 holds links, so the
        // result can exceed the real size a little.
        bytes += 2 + 4 + 1 + kEntryBytes;
        for (const Entry& entry : *entries) {
            bytes += CostOf(entry);
        }
    }
    return bytes;
}

}  // namespace

// Drops entries until the block fits `limit`: the maker note first, then private tags, then other
// non-essential ones. The vectors are taken by value because entries are erased from them. Returns
// an empty vector when what must be kept is still too large.
std::vector<std::uint8_t> BuildBlockWithin(bool bigEndian, std::vector<Entry> ifd0,
                                           std::vector<Entry> exifIfd, std::vector<Entry> gpsIfd,
                                           std::size_t limit) {
    struct Candidate {
        int rank;  // 0 maker note, 1 private tag, 2 any other
        std::size_t cost;
        std::vector<Entry>* directory;
        std::size_t index;
    };
    std::vector<Candidate> candidates;
    for (std::vector<Entry>* directory : {&ifd0, &exifIfd}) {  // GPS is kept whole
        for (std::size_t i = 0; i < directory->size(); ++i) {
            const std::uint16_t tag = (*directory)[i].tag;
            if (!IsEssential(tag)) {
                const int rank = tag == kTagMakerNote ? 0 : (IsStandardTag(tag) ? 2 : 1);
                candidates.push_back({rank, CostOf((*directory)[i]), directory, i});
            }
        }
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        // Within a rank the costliest go first, so that few entries are lost.
        return a.rank != b.rank ? a.rank < b.rank : a.cost > b.cost;
    });
    std::size_t bound = BlockBound({&ifd0, &exifIfd, &gpsIfd});
    std::vector<std::pair<std::vector<Entry>*, std::size_t>> dropped;
    // Stops as soon as the bound fits. From a bound of 70000 with a limit of 65000, a maker note
    // of 20000 bytes (cost 20012) brings it to 49988, and nothing else is dropped.
    for (std::size_t i = 0; i < candidates.size() && bound > limit; ++i) {
        bound -= candidates[i].cost;
        dropped.emplace_back(candidates[i].directory, candidates[i].index);
    }
    // From the back, so that the indices of the entries still to go hold.
    std::sort(dropped.begin(), dropped.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [directory, index] : dropped) {
        directory->erase(directory->begin() + static_cast<std::ptrdiff_t>(index));
    }
    std::vector<std::uint8_t> block = BuildBlock(bigEndian, ifd0, exifIfd, gpsIfd);
    return block.size() <= limit ? block : std::vector<std::uint8_t>{};
}

namespace {

// Zeroes a directory and the values it points to.
void ZeroDirectory(std::vector<std::uint8_t>& block, const Tiff& tiff, std::uint32_t ifd) {
    // Counted afresh and kept: RemoveEntry may have moved bytes of a directory that overlaps the
    // first one, and the zeroing below may wipe the count itself.
    const auto count = tiff.EntryCount(ifd);
    if (!count) {
        return;
    }
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::size_t entry = ifd + 2 + i * kEntryBytes;
        const std::uint64_t bytes =
            std::uint64_t{TypeBytes(tiff.Read16(entry + 2))} * tiff.Read32(entry + 4);
        const std::uint32_t offset = tiff.Read32(entry + 8);
        // Shorter values lie inside the entries and go with the directory, which is cleared last
        // because it says where the longer ones are.
        if (bytes > 4 && tiff.Fits(offset, bytes)) {
            std::fill_n(block.begin() + offset, bytes, std::uint8_t{0});
        }
    }
    std::fill_n(block.begin() + ifd, 2 + *count * kEntryBytes + 4, std::uint8_t{0});
}

// Takes one entry out of a directory: the entries after it and the link to
// the next directory move up, and the count drops by one.
void RemoveEntry(std::vector<std::uint8_t>& block, const Tiff& tiff, std::uint32_t ifd,
                 std::size_t entry) {
    // With 3 entries at offset 8, `end` is 50. Removing the second, at 22, moves the 16 bytes from
    // 34 (the third entry and the link) down to 22 and clears bytes 38 to 49. Values elsewhere
    // don't move, so the other entries' offsets stay right.
    const std::size_t end = tiff.NextIfdField(ifd) + 4;
    const std::uint16_t count = tiff.Read16(ifd);
    std::memmove(block.data() + entry, block.data() + entry + kEntryBytes,
                 end - entry - kEntryBytes);
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(end - kEntryBytes),
              block.begin() + static_cast<std::ptrdiff_t>(end), std::uint8_t{0});
    Write16(block, ifd, static_cast<std::uint16_t>(count - 1), tiff.BigEndian());
}

}  // namespace

bool DropLocation(std::vector<std::uint8_t>& block) {
    const Tiff tiff(block);
    if (!IsReadable(block)) {
        return false;
    }
    const std::uint32_t ifd0 = tiff.FirstIfd();
    const auto link = tiff.FindEntry(ifd0, kTagGpsIfd);
    if (!link) {
        return true;
    }
    // Looked up before the entry is removed, since SubIfd finds the directory through that entry.
    // It is empty when the link is unusable; then only the entry goes.
    const std::optional<std::uint32_t> gps = tiff.SubIfd(kTagGpsIfd);
    RemoveEntry(block, tiff, ifd0, *link);
    if (gps) {
        ZeroDirectory(block, tiff, *gps);
    }
    // A hostile block whose GPS directory overlapped the first one is left
    // unreadable by the zeroing: nothing of it is kept then.
    if (!IsReadable(block)) {
        // The result is still true, so callers have to expect an empty block after success.
        block.clear();
    }
    return true;
}

}  // namespace pictavor::exif

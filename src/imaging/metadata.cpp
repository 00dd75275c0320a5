#include "imaging/metadata.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/exif.h"

namespace pictavor {

namespace {

constexpr std::size_t kIccHeaderBytes = 128;

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return LoadU32BE(bytes.data() + offset);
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

constexpr std::size_t kIccTagBytes = 12;
constexpr std::uint32_t kMaxIccTags = 1024;
// Bytes that no tag refers to: the padding that aligns each tag's data, and
// a little more for the writers that leave gaps.
constexpr std::size_t kIccSlackBytes = 4096;
constexpr std::size_t kIccSlackPerTag = 4;

// The number of bytes that the tags' data covers, each byte counted once
// (tags may share their data); nothing when a tag lies outside the profile.
std::optional<std::size_t> IccTagBytes(std::span<const std::uint8_t> icc, std::uint32_t count) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;  // [begin, end)
    ByteCursor table(icc, kIccHeaderBytes + 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        table.Skip(4);  // signature
        const std::uint32_t offset = table.U32BE();
        const std::uint32_t size = table.U32BE();
        if (offset < kIccHeaderBytes || offset > icc.size() || size > icc.size() - offset) {
            return std::nullopt;
        }
        spans.emplace_back(offset, offset + size);
    }
    std::sort(spans.begin(), spans.end());
    std::size_t covered = 0;
    std::uint32_t reached = 0;
    for (const auto& [begin, end] : spans) {
        const std::uint32_t from = std::max(begin, reached);
        covered += end > from ? end - from : 0;
        reached = std::max(reached, end);
    }
    return covered;
}

// A profile whose structure holds up: the declared size is the block's, the
// tag table fits, every tag's data lies inside, and the tags account for
// nearly all of it. A profile mostly made of bytes nothing refers to (a
// header declaring megabytes of zeros that compress to a few kilobytes)
// would only make every output large, and is not a profile worth carrying.
bool IsSoundIcc(std::span<const std::uint8_t> icc) {
    if (!IsPlausibleIcc(icc) || BigEndian32(icc, 0) != icc.size() ||
        icc.size() < kIccHeaderBytes + 4) {
        return false;
    }
    const std::uint32_t count = BigEndian32(icc, kIccHeaderBytes);
    const std::size_t structure = kIccHeaderBytes + 4 + std::size_t{count} * kIccTagBytes;
    if (count > kMaxIccTags || structure > icc.size()) {
        return false;
    }
    const std::optional<std::size_t> tagBytes = IccTagBytes(icc, count);
    return tagBytes &&
           icc.size() - structure <= *tagBytes + kIccSlackBytes + kIccSlackPerTag * count;
}

bool IsXmlSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::span<const std::uint8_t> WithoutTrailingSpace(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && IsXmlSpace(bytes.back())) {
        bytes = bytes.first(bytes.size() - 1);
    }
    return bytes;
}

// An XMP packet without its padding: writers leave kilobytes of whitespace
// before the closing "<?xpacket end=...?>" so that the packet can be edited
// in place; a copy needs none of it. The closing instruction stays. A
// UTF-16 packet (it has NUL bytes) is kept as it is, whole.
std::vector<std::uint8_t> WithoutPadding(std::span<const std::uint8_t> packet) {
    if (std::find(packet.begin(), packet.end(), 0) != packet.end()) {
        return {packet.begin(), packet.end()};
    }
    packet = WithoutTrailingSpace(packet);
    const std::string_view text(reinterpret_cast<const char*>(packet.data()), packet.size());
    const std::size_t end = text.rfind("<?xpacket end=");
    if (end == std::string_view::npos || !text.ends_with("?>")) {
        return {packet.begin(), packet.end()};
    }
    std::vector<std::uint8_t> kept(packet.begin(), packet.end());
    const std::span<const std::uint8_t> body = WithoutTrailingSpace(packet.first(end));
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(body.size()),
               kept.begin() + static_cast<std::ptrdiff_t>(end));
    return kept;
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
    // The framing adds a few bytes to the block; a payload far larger than a
    // block may be cannot hold one worth keeping, and is not searched.
    constexpr std::size_t kMaxFramingBytes = 256;
    if (payload.size() > kMaxExifBytes + kMaxFramingBytes) {
        exif.clear();
        return false;
    }
    if (!SetExif(exif::TiffStructureIn(payload))) {
        return false;
    }
    if (pixelsUpright) {
        exif::SetOrientation(exif, 1);
    }
    return true;
}

bool ImageMetadata::SetXmp(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxXmpBytes) {
        xmp.clear();
        return false;
    }
    return Keep(xmp, WithoutPadding(bytes), true, kMaxXmpBytes);
}

// Every decoder's profile comes through here, so a profile is checked once
// before any encoder copies it.
bool ImageMetadata::SetIcc(std::span<const std::uint8_t> bytes) {
    const std::span<const std::uint8_t> declared =
        IsPlausibleIcc(bytes) ? bytes.first(BigEndian32(bytes, 0)) : bytes;
    return Keep(icc, declared, IsSoundIcc(declared), kMaxIccBytes);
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

namespace {

constexpr std::string_view kExifNamespace = "http://ns.adobe.com/exif/1.0/";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bounds that keep a hostile packet from costing more than a few passes
// over it: real packets bind the EXIF namespace once, hold a dozen GPS
// properties, and name a prefix and a namespace in a few dozen characters.
constexpr std::size_t kMaxPrefixes = 4;
constexpr int kMaxProperties = 64;
constexpr std::size_t kMaxDeclaration = 256;

// The prefixes the packet binds to the EXIF namespace ("exif" nearly always).
std::vector<std::string> ExifPrefixes(std::string_view text) {
    std::vector<std::string> prefixes;
    for (std::size_t at = text.find("xmlns:"); at != std::string_view::npos;
         at = text.find("xmlns:", at + 1)) {
        // Looked for within one declaration's length, never to the packet's end.
        const std::string_view declaration = text.substr(at, kMaxDeclaration);
        const std::size_t equals = declaration.find('=');
        if (equals == std::string_view::npos || equals + 1 >= declaration.size()) {
            continue;
        }
        std::string_view prefix = declaration.substr(6, equals - 6);
        while (!prefix.empty() && IsSpace(prefix.back())) {
            prefix.remove_suffix(1);
        }
        std::size_t open = equals + 1;
        while (open < declaration.size() && IsSpace(declaration[open])) {
            ++open;
        }
        if (open >= declaration.size() || (declaration[open] != '"' && declaration[open] != '\'')) {
            continue;
        }
        const std::size_t close = declaration.find(declaration[open], open + 1);
        if (close != std::string_view::npos &&
            declaration.substr(open + 1, close - open - 1) == kExifNamespace) {
            prefixes.emplace_back(prefix);
        }
    }
    return prefixes;
}

// Where the property starting at `name` (just after "<" for an element, or
// at an attribute's name) ends, or npos when its end is not found.
std::size_t PropertyEnd(std::string_view text, std::size_t name, bool element) {
    std::size_t nameEnd = name;
    while (nameEnd < text.size() && !IsSpace(text[nameEnd]) && text[nameEnd] != '=' &&
           text[nameEnd] != '>' && text[nameEnd] != '/') {
        ++nameEnd;
    }
    if (element) {
        const std::size_t tagEnd = text.find('>', nameEnd);
        if (tagEnd == std::string_view::npos) {
            return tagEnd;
        }
        if (text[tagEnd - 1] == '/') {
            return tagEnd + 1;
        }
        const std::string closing = "</" + std::string(text.substr(name, nameEnd - name));
        const std::size_t close = text.find(closing, tagEnd);
        const std::size_t closeEnd =
            close == std::string_view::npos ? close : text.find('>', close);
        return closeEnd == std::string_view::npos ? closeEnd : closeEnd + 1;
    }
    std::size_t at = nameEnd;
    while (at < text.size() && IsSpace(text[at])) {
        ++at;
    }
    if (at >= text.size() || text[at] != '=') {
        return std::string_view::npos;
    }
    ++at;
    while (at < text.size() && IsSpace(text[at])) {
        ++at;
    }
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) {
        return std::string_view::npos;
    }
    const std::size_t close = text.find(text[at], at + 1);
    return close == std::string_view::npos ? close : close + 1;
}

// The text without the GPS properties of one prefix, copied once; nothing
// when it holds more of them than a real packet does.
std::optional<std::string> WithoutProperties(const std::string& text, const std::string& prefix) {
    const std::string property = prefix + ":GPS";
    std::string kept;
    kept.reserve(text.size());
    std::size_t copied = 0;
    int found = 0;
    for (std::size_t at = text.find(property); at != std::string::npos;
         at = text.find(property, at + 1)) {
        if (++found > kMaxProperties) {
            return std::nullopt;
        }
        const char before = at > 0 ? text[at - 1] : '\0';
        const bool element = before == '<';
        // A closing tag, or a name that only ends in the prefix, stays.
        if ((!element && !IsSpace(before)) || at - 1 < copied) {
            continue;
        }
        const std::size_t end = PropertyEnd(text, at, element);
        if (end == std::string::npos) {
            continue;
        }
        kept.append(text, copied, at - 1 - copied);
        copied = end;
        at = end - 1;
    }
    kept.append(text, copied, std::string::npos);
    return kept;
}

}  // namespace

void RemoveXmpLocation(std::vector<std::uint8_t>& xmp) {
    std::string text(xmp.begin(), xmp.end());
    const std::vector<std::string> prefixes = ExifPrefixes(text);
    // A packet that cannot be cleaned within the bounds goes whole: the
    // position must not stay.
    if (prefixes.size() > kMaxPrefixes) {
        xmp.clear();
        return;
    }
    for (const std::string& prefix : prefixes) {
        std::optional<std::string> cleaned = WithoutProperties(text, prefix);
        if (!cleaned) {
            xmp.clear();
            return;
        }
        text = std::move(*cleaned);
    }
    xmp.assign(text.begin(), text.end());
}

void RemoveLocation(ImageMetadata& metadata) {
    if (!metadata.exif.empty() && !exif::DropLocation(metadata.exif)) {
        metadata.exif.clear();  // a block that cannot be read cannot be cleaned
    }
    RemoveXmpLocation(metadata.xmp);
}

}  // namespace pictavor

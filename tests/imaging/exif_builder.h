#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace pictavor::testing {

// A camera-like EXIF block in either byte order: IFD0 with Make, Model,
// Orientation, DateTime and the EXIF sub-directory link; the sub-directory
// with DateTimeOriginal and the pixel dimensions as SHORTs; and IFD1 linked
// as the embedded thumbnail's directory.
class ExifBuilder {
  public:
    explicit ExifBuilder(bool bigEndian = false) : bigEndian_(bigEndian) {}

    std::vector<std::uint8_t> Build(std::uint16_t orientation, std::uint16_t width,
                                    std::uint16_t height) const {
        std::vector<std::uint8_t> out;
        out.push_back(bigEndian_ ? 'M' : 'I');
        out.push_back(bigEndian_ ? 'M' : 'I');
        Put16(out, 42);
        Put32(out, 8);
        // IFD0 at 8: 6 entries -> 2 + 72 + 4 = 78 bytes, data after it.
        const std::uint32_t ifd0 = 8, ifd0Size = 2 + 6 * 12 + 4;
        const std::uint32_t makeAt = ifd0 + ifd0Size;  // "Pictavor Cam\0" and a pad byte
        const std::uint32_t modelAt = makeAt + 14;     // "Model 7\0" 8
        const std::uint32_t dateAt = modelAt + 8;      // 20
        const std::uint32_t exifIfd = dateAt + 20;     // 3 entries: 42 bytes
        const std::uint32_t originalAt = exifIfd + 2 + 3 * 12 + 4;  // 20
        const std::uint32_t ifd1 = originalAt + 20;                 // 1 entry: 18 bytes
        Put16(out, 6);
        Entry(out, 0x010F, 2, 13, makeAt);
        Entry(out, 0x0110, 2, 8, modelAt);
        EntryShort(out, 0x0112, orientation);
        Entry(out, 0x0132, 2, 20, dateAt);
        Entry(out, 0x8769, 4, 1, exifIfd);
        EntryShort(out, 0x0100, width);
        Put32(out, ifd1);
        Text(out, "Pictavor Cam");
        out.push_back(0);  // directories start on even offsets
        Text(out, "Model 7");
        Text(out, "2026:07:14 10:30:00");
        Put16(out, 3);
        Entry(out, 0x9003, 2, 20, originalAt);
        EntryShort(out, 0xA002, width);
        EntryShort(out, 0xA003, height);
        Put32(out, 0);
        Text(out, "2026:07:14 10:30:00");
        Put16(out, 1);
        EntryShort(out, 0x0103, 6);  // JPEG-compressed thumbnail
        Put32(out, 0);
        return out;
    }

  private:
    void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) const {
        const std::uint8_t hi = static_cast<std::uint8_t>(v >> 8),
                           lo = static_cast<std::uint8_t>(v);
        out.push_back(bigEndian_ ? hi : lo);
        out.push_back(bigEndian_ ? lo : hi);
    }
    void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) const {
        const auto hi = static_cast<std::uint16_t>(v >> 16), lo = static_cast<std::uint16_t>(v);
        Put16(out, bigEndian_ ? hi : lo);
        Put16(out, bigEndian_ ? lo : hi);
    }
    void Entry(std::vector<std::uint8_t>& out, std::uint16_t tag, std::uint16_t type,
               std::uint32_t count, std::uint32_t value) const {
        Put16(out, tag);
        Put16(out, type);
        Put32(out, count);
        Put32(out, value);
    }
    void EntryShort(std::vector<std::uint8_t>& out, std::uint16_t tag, std::uint16_t value) const {
        Put16(out, tag);
        Put16(out, 3);
        Put32(out, 1);
        Put16(out, value);
        Put16(out, 0);
    }
    static void Text(std::vector<std::uint8_t>& out, const std::string& text) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }

    bool bigEndian_;
};

// The smallest plausible ICC profile of a colour space ("RGB " or "GRAY"):
// a 128-byte header with the D50 illuminant that readers check, and an empty
// tag table.
inline std::vector<std::uint8_t> MinimalIccProfile(const char* space) {
    std::vector<std::uint8_t> icc(132, 0);
    icc[3] = 132;
    icc[8] = 4;  // version 4.0
    const std::string fields[] = {"mntr", space, "XYZ "};
    for (int i = 0; i < 3; ++i) {
        std::copy(fields[i].begin(), fields[i].end(), icc.begin() + 12 + 4 * i);
    }
    const std::string mark = "acsp";
    std::copy(mark.begin(), mark.end(), icc.begin() + 36);
    const std::uint8_t d50[12] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
    std::copy(std::begin(d50), std::end(d50), icc.begin() + 68);
    return icc;
}

// A profile that colour engines can use: sRGB's D50 colorants and white
// point with a 2.2 gamma curve, as a version 2 matrix/curve display profile.
inline std::vector<std::uint8_t> UsableIccProfile() {
    constexpr std::size_t kTable = 128, kData = kTable + 4 + 7 * 12, kCurve = kData + 4 * 20;
    std::vector<std::uint8_t> icc = MinimalIccProfile("RGB ");
    icc.resize(kCurve + 16, 0);
    const auto put32 = [&icc](std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i) {
            icc[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        }
    };
    const auto fixed = [](double v) { return static_cast<std::uint32_t>(v * 65536 + 0.5); };
    const auto tag = [&](std::size_t index, const char* signature, std::size_t at,
                         std::size_t size) {
        const std::size_t entry = kTable + 4 + 12 * index;
        std::copy_n(signature, 4, icc.begin() + entry);
        put32(entry + 4, static_cast<std::uint32_t>(at));
        put32(entry + 8, static_cast<std::uint32_t>(size));
    };
    put32(0, static_cast<std::uint32_t>(icc.size()));
    icc[8] = 2;  // version 2.1
    icc[9] = 0x10;
    const struct {
        const char* signature;
        double x, y, z;
    } colours[] = {{"wtpt", 0.9642, 1.0, 0.8249},
                   {"rXYZ", 0.4361, 0.2225, 0.0139},
                   {"gXYZ", 0.3851, 0.7169, 0.0971},
                   {"bXYZ", 0.1431, 0.0606, 0.7141}};
    put32(68, fixed(colours[0].x));  // the D50 illuminant
    put32(72, fixed(colours[0].y));
    put32(76, fixed(colours[0].z));
    put32(kTable, 7);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t at = kData + 20 * i;
        tag(i, colours[i].signature, at, 20);
        std::copy_n("XYZ ", 4, icc.begin() + at);
        put32(at + 8, fixed(colours[i].x));
        put32(at + 12, fixed(colours[i].y));
        put32(at + 16, fixed(colours[i].z));
    }
    const char* curves[] = {"rTRC", "gTRC", "bTRC"};
    for (std::size_t i = 0; i < 3; ++i) {
        tag(4 + i, curves[i], kCurve, 14);  // the three share one curve
    }
    std::copy_n("curv", 4, icc.begin() + kCurve);
    put32(kCurve + 8, 1);
    icc[kCurve + 12] = 2;  // gamma 2.2 as u8Fixed8: 0x0233
    icc[kCurve + 13] = 0x33;
    return icc;
}

}  // namespace pictavor::testing

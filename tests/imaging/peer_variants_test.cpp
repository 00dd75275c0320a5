// Variants of GIF and BMP that Pillow reads and that we once refused: GIF
// with an LZW code size above 8, and a bare DIB without its file header. A
// few lines of Python write the files; Pillow reads them. (The TIFF
// variants are in tiff_codec_test.cpp.)

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "pillow_variants.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::ExpectAsPillowReads;
using testing::PeerVariant;
using testing::ReadBytes;
using testing::RowName;

// Writes the GIFs and DIBs of every row, each with what Pillow reads of it.
constexpr const char* kScript = R"PY(
# GIF LZW with minimum code size m: codes start at m + 1 bits and widen as
# the table fills, to 12 bits at most; a full table is cleared, or kept.
def lzw(indices, m, keep_full_table):
    clear, end = 1 << m, (1 << m) + 1
    out, state = bytearray(), [0, 0]
    def emit(code):
        state[0] |= code << state[1]
        state[1] += width
        while state[1] >= 8:
            out.append(state[0] & 255)
            state[0] >>= 8
            state[1] -= 8
    table, next_code, width = {(i,): i for i in range(clear)}, end + 1, m + 1
    emit(clear)
    string = ()
    for c in indices:
        if string + (c,) in table:
            string += (c,)
            continue
        emit(table[string])
        if next_code < 4096:
            table[string + (c,)] = next_code
            next_code += 1
            if next_code > 1 << width and width < 12:
                width += 1
        if next_code == 4096 and not keep_full_table:
            emit(clear)
            table, next_code, width = {(i,): i for i in range(clear)}, end + 1, m + 1
        string = (c,)
    emit(table[string])
    emit(end)
    return bytes(out) + (bytes([state[0]]) if state[1] else b"")

def gif(m, interlaced=False, keep_full_table=False, size=100):
    rows = [[(x // 7 + y * 3) % 256 if (x + y) % 11 else (x * y + y // 5) % 256
             for x in range(size)] for y in range(size)]
    order = list(range(size))
    if interlaced:
        order = [y for first, step in ((0, 8), (4, 8), (2, 4), (1, 2))
                 for y in range(first, size, step)]
    data = lzw([v for y in order for v in rows[y]], m, keep_full_table)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255]
                      for i in range(0, len(data), 255))
    palette = b"".join(bytes([i, i * 7 % 256, 255 - i]) for i in range(256))
    return (b"GIF89a" + struct.pack("<HHBBB", size, size, 0xF7, 0, 0) + palette + b"\x2c" +
            struct.pack("<HHHHB", 0, 0, size, size, 0x40 if interlaced else 0) + bytes([m]) +
            blocks + b"\x00\x3b")

gifs = {"lzw9.gif": gif(9), "lzw10.gif": gif(10), "lzw11.gif": gif(11),
        "lzw11_interlaced.gif": gif(11, interlaced=True),
        "lzw10_full_table_kept.gif": gif(10, keep_full_table=True, size=160)}
for name, data in gifs.items():
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    read = Image.open(path).convert("RGB")
    dump(path, read.size, 3, read.tobytes())

# Bare DIBs: an info header, its masks and colour table, then the pixels,
# which end the file. Pillow opens them when told they are DIBs.
def dib(header_size, width, height, bits, compression, pixels, colours=b"", masks=b"",
        image_size=None):
    used = len(colours) // 4
    header = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression,
                         len(pixels) if image_size is None else image_size, 2835, 2835, used, 0)
    if header_size > 40:
        header += masks.ljust(16, b"\0") + b"sRGB" + bytes(header_size - 60)
        masks = b""
    return header + masks + colours + pixels

def rows(width, height, bits, sample):
    stride = (width * bits + 31) // 32 * 4
    out = b""
    for y in range(height):
        row = b""
        if bits < 8:
            per = 8 // bits
            for x in range(0, width, per):
                byte = 0
                for k in range(per):
                    byte |= (sample(x + k, y) if x + k < width else 0) << (8 - bits * (k + 1))
                row += bytes([byte])
        else:
            row = b"".join(sample(x, y) for x in range(width))
        out += row.ljust(stride, b"\0")
    return out

masks = struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)
alpha_masks = masks + struct.pack("<I", 0xFF000000)
grey37 = b"".join(bytes([i * 7, 255 - i * 6, i * 3, 0]) for i in range(37))
rle8 = bytes([4, 3, 0, 3, 9, 20, 21, 0, 1, 5, 0, 0,  # runs around an absolute run
              8, 36, 0, 0, 0, 4, 1, 2, 3, 4, 4, 7, 0, 0, 2, 1, 6, 2, 0, 0, 0, 1])
dibs = {
    "p8.dib": dib(40, 13, 7, 8, 0, rows(13, 7, 8, lambda x, y: bytes([(x * 3 + y) % 37])), grey37),
    "p1_top_down.dib": dib(40, 19, -5, 1, 0, rows(19, 5, 1, lambda x, y: (x ^ y) & 1),
                           b"\x20\x40\x60\0\xf0\xe0\xd0\0"),
    "rgb24.dib": dib(40, 11, 6, 24, 0, rows(11, 6, 24, lambda x, y: bytes([x * 20, y * 40, x ^ y]))),
    "bitfields32.dib": dib(40, 9, 4, 32, 3, rows(9, 4, 32, lambda x, y: bytes([x * 9, y * 60, 7, 0])),
                           masks=masks),
    "v5_alpha.dib": dib(124, 8, 5, 32, 3,
                        rows(8, 5, 32, lambda x, y: bytes([x * 30, y * 50, 99, x * 31 + y])),
                        masks=alpha_masks),
    "v4_rgb24.dib": dib(108, 6, 3, 24, 0, rows(6, 3, 24, lambda x, y: bytes([x * 40, 200, y * 90]))),
    "rle8.dib": dib(40, 8, 4, 8, 1, rle8, grey37),
}
for name, data in dibs.items():
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    read = Image.open(path, formats=["DIB"]).convert("RGBA")
    dump(path, read.size, 4, read.tobytes())
)PY";

// Gives the tests the folder where kScript leaves its GIFs and DIBs, each beside the pixels Pillow
// read from it. An empty path means python3 with PIL is not available, so callers must check for
// it before using a file. The script uses os, struct, Image, folder and dump without defining
// them, and counts on PillowVariantFolder to provide them.
const fs::path& PillowFiles() {
    return testing::PillowVariantFolder(kScript);
}

// ---- GIF: LZW minimum code sizes above 8 ----

using WideCodeGif = PeerVariant;

// The parameter is a file name from kScript. Pixel indices stay below 256, yet the minimum code
// size sets where the special codes sit: with 9, clear is 512, end is 513 and codes start at 10
// bits. With 11, codes start at 12 bits, the widest allowed, and so never widen.
TEST_P(WideCodeGif, DecodesAsPillowDoes) {
    ExpectAsPillowReads(PillowFiles(), GetParam(), kFormatGif);
}

// Each name must match a key of the script's gifs. The interlaced file stores its 100 rows in four
// passes of 13, 12, 25 and 50. In the last file the table fills up at 4096 codes with no clear
// code after it, so the decoder must stop adding entries and go on reading 12-bit codes; its 160 x
// 160 size gives it enough pixels to get there.
INSTANTIATE_TEST_SUITE_P(Python, WideCodeGif,
                         ::testing::Values("lzw9.gif", "lzw10.gif", "lzw11.gif",
                                           "lzw11_interlaced.gif", "lzw10_full_table_kept.gif"),
                         RowName);

// ---- bare DIBs ----

using BareDib = PeerVariant;

// A bare DIB has no "BM" signature and starts directly with its header size. Pillow's copy is
// dumped as RGBA, so alpha is part of what the script records.
TEST_P(BareDib, DecodesAsPillowDoesAndIsReportedAsBmp) {
    ExpectAsPillowReads(PillowFiles(), GetParam(), kFormatBmp);
}

// Together the rows cover header sizes 40, 108 and 124, depths 1, 8, 24 and 32, and compressions
// 0, 1 and 3. The negative height in p1_top_down.dib means its first stored row is the top one.
// With a 40-byte header the colour masks follow the header, while in v5_alpha.dib they lie inside
// it.
INSTANTIATE_TEST_SUITE_P(Python, BareDib,
                         ::testing::Values("p8.dib", "p1_top_down.dib", "rgb24.dib",
                                           "bitfields32.dib", "v5_alpha.dib", "v4_rgb24.dib",
                                           "rle8.dib"),
                         RowName);

// Only a DIB whose header agrees with itself and with the file is one: any
// disagreement leaves the file unrecognised.
TEST(BareDibRecognition, TakesOnlySelfConsistentHeaders) {
    if (PillowFiles().empty()) {
        GTEST_SKIP() << "python3 with PIL is not installed";
    }
    // rgb24.dib is 11 x 6: each row takes 33 bytes padded to 36, so 216 bytes of pixels follow the
    // 40-byte header and the file is 256 bytes long. rle8.dib has 37 colours and 34 bytes of
    // run-length data.
    const Bytes good = ReadBytes(PillowFiles() / "rgb24.dib");
    const Bytes rle = ReadBytes(PillowFiles() / "rle8.dib");
    // Takes the file by value, so good and rle stay intact for the next case. The value is written
    // low byte first, as DIB headers store it: 257 in 4 bytes becomes 01 01 00 00. The field must
    // lie inside the file, as nothing here checks the range.
    const auto patched = [](Bytes file, std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        return file;
    };
    // Each case breaks one thing in a file that is otherwise valid. The offsets are those of the
    // info header: 0 its size, 8 height, 12 planes, 14 depth, 16 compression, 20 image size, 32
    // colours used. One row more, for example, would need 252 bytes of pixels where the file holds
    // 216.
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"header size 64", patched(good, 0, 64, 4)},
        {"two planes", patched(good, 12, 2, 2)},
        {"depth 7", patched(good, 14, 7, 2)},
        {"run-length coding at 24 bits", patched(good, 16, 1, 4)},
        {"image size that disagrees", patched(good, 20, 12, 4)},
        {"one row more", patched(good, 8, 7, 4)},
        {"a byte beyond the rows",
         [&] {
             // The header still describes 216 bytes of pixels, so the file now runs to 257 bytes
             // where 256 are accounted for.
             Bytes longer = good;
             longer.push_back(0);
             return longer;
         }()},
        {"a byte short", Bytes(good.begin(), good.end() - 1)},
        {"more colours than 8 bits hold", patched(rle, 32, 257, 4)},
        {"run-length data of another size", patched(rle, 20, 30, 4)},
    };
    // Shows that the unpatched file decodes, so a refusal below comes from the change made to it.
    // The same Image is then reused, which means a failing Decode must also replace the status
    // left by this success.
    Image image;
    ASSERT_TRUE(image.Decode(good.data(), good.size()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(image.Decode(c.file.data(), c.file.size()));
        // The status matters as much as the failure: the file must count as no known format at
        // all, not as a recognised BMP that turned out to be damaged.
        EXPECT_EQ(image.LastStatus(), ImageStatus::kNotAnImage);
    }
}

}  // namespace
}  // namespace pictavor

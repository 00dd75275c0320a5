// A TIFF photo whose EXIF data is larger than one JPEG segment becomes a JPEG
// that still says which camera took it, when and where: the maker note and
// then private tags give way, largest first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "conversion/conversion_folders.h"
#include "conversion/convert_image_file.h"
#include "imaging/codecs/byte_cursor.h"
#include "imaging/exif.h"
#include "imaging/image.h"
#include "jobs/test_folder.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"

#include "format_rows.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// TIFF type codes. One item takes 1, 2, 4, 8 and 1 bytes in this order, so a single rational is
// already too large to sit in its entry.
constexpr std::uint16_t kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7;
constexpr std::uint16_t kMakerNote = 0x927C, kUserComment = 0x9286;

// One directory entry before it is laid out in the file. The count is in items of the type, not in
// bytes: three rationals have count 3 and 24 bytes of value.
struct Field {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    Bytes value;  // little-endian; four bytes or fewer sit in the entry
};

// The closing zero is part of the value and of the count, so "N" has count 2 and "Model 7" has
// count 8.
Field Text(std::uint16_t tag, const std::string& text) {
    Bytes value(text.begin(), text.end());
    value.push_back(0);
    return {tag, kAscii, static_cast<std::uint32_t>(value.size()), value};
}
// Gives two bytes, low one first; AppendDirectory pads them to the four that an entry's value
// field holds.
Field Short(std::uint16_t tag, std::uint16_t number) {
    return {tag,
            kShort,
            1,
            {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8)}};
}
// Also used with 0 as a placeholder for an offset that is patched in once the target's position is
// known.
Field Long(std::uint16_t tag, std::uint32_t number) {
    Bytes value;
    ByteWriter(value).U32LE(number);
    return {tag, kLong, 1, value};
}
// Terms come in pairs of numerator and denominator, so their number must be even: six terms make a
// count of 3.
Field Rationals(std::uint16_t tag, const std::vector<std::uint32_t>& terms) {
    Bytes value;
    for (const std::uint32_t term : terms) {
        ByteWriter(value).U32LE(term);
    }
    return {tag, kRational, static_cast<std::uint32_t>(terms.size() / 2), value};
}
// Fills the value with a repeating pattern that depends on the tag, so that the size is what
// matters and runs are repeatable. For tag 0x927C the bytes begin 124, 131, 138.
Field Opaque(std::uint16_t tag, std::size_t bytes) {
    Bytes value(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        value[i] = static_cast<std::uint8_t>(i * 7 + tag);
    }
    return {tag, kUndefined, static_cast<std::uint32_t>(bytes), value};
}

// Overwrites four existing bytes, low one first, without growing the file; at + 3 must lie inside
// it.
void Patch32(Bytes& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Appends a directory (fields in tag order) and its larger values; returns
// the offset of each entry's value field, by position.
std::vector<std::size_t> AppendDirectory(Bytes& file, const std::vector<Field>& fields) {
    ByteWriter writer(file);
    writer.U16LE(static_cast<std::uint32_t>(fields.size()));
    std::vector<std::size_t> valueFields;
    for (const Field& field : fields) {
        writer.U16LE(field.tag);
        writer.U16LE(field.type);
        writer.U32LE(field.count);
        // The writer appends straight to the file, so its size is now the position of this entry's
        // value field, eight bytes into the entry.
        valueFields.push_back(file.size());
        // A value over four bytes leaves zeros here for now; the second loop replaces them with
        // the value's offset.
        Bytes inline4 = field.value.size() <= 4 ? field.value : Bytes{};
        inline4.resize(4, 0);
        writer.Bytes(inline4.data(), 4);
    }
    writer.U32LE(0);  // no next directory
    // Large values can only be placed after the whole directory has been written, since the
    // entries must be contiguous. Offsets count from the start of the file, so the TIFF header has
    // to be at position 0 of the same buffer.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].value.size() > 4) {
            Patch32(file, valueFields[i], static_cast<std::uint32_t>(file.size()));
            writer.Bytes(fields[i].value.data(), fields[i].value.size());
            // A padding byte keeps the next value or directory on an even offset, as TIFF asks. It
            // is not included in the field's count.
            if (file.size() % 2 != 0) {
                writer.U8(0);
            }
        }
    }
    return valueFields;
}

// An 8 x 8 grey TIFF with a camera's IFD0 tags, the given EXIF directory and
// a GPS directory with the latitude.
Bytes CameraTiff(const std::vector<Field>& exifFields) {
    // Little-endian mark, the number 42 and the offset of the first directory: 8, which is where
    // the next append lands.
    Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::vector<Field> ifd0 = {
        Short(0x0100, 8),        Short(0x0101, 8), Short(0x0102, 8),
        Short(0x0103, 1),        Short(0x0106, 1), Text(0x010F, "Pictavor Cam"),
        Text(0x0110, "Model 7"), Long(0x0111, 0),  Short(0x0115, 1),
        Short(0x0116, 8),        Long(0x0117, 64), Text(0x0132, "2026:07:14 10:30:00"),
        Long(0x8769, 0),         Long(0x8825, 0)};
    // Entries 7, 12 and 13 were written as 0 and are patched below with the offsets of the pixels,
    // the EXIF directory and the GPS directory. These are positions in the list above, so adding
    // or removing a tag there shifts them.
    const std::vector<std::size_t> links = AppendDirectory(file, ifd0);
    // The link must be patched before the directory is appended, while the file's size is still
    // the place where the directory will start.
    Patch32(file, links[12], static_cast<std::uint32_t>(file.size()));
    AppendDirectory(file, exifFields);
    Patch32(file, links[13], static_cast<std::uint32_t>(file.size()));
    // The latitude is 48 degrees, 51 minutes and 30 seconds: 48 + 51/60 + 30/3600 = 48.85833, the
    // number expected from exiftool at the end.
    AppendDirectory(file, {{0x0000, 1, 4, {2, 3, 0, 0}},
                           Text(0x0001, "N"),
                           Rationals(0x0002, {48, 1, 51, 1, 30, 1})});
    Patch32(file, links[7], static_cast<std::uint32_t>(file.size()));
    // The 64 pixels form a ramp from 0 to 252 and fill the 8 x 8 picture at one byte each.
    for (int i = 0; i < 64; ++i) {
        file.push_back(static_cast<std::uint8_t>(4 * i));
    }
    return file;
}

// The small EXIF fields that every case starts from and that must all survive. Their tags are
// below kMakerNote, and together they take far less room than a segment.
std::vector<Field> CameraExifFields() {
    return {Rationals(0x829A, {1, 125}),
            Rationals(0x829D, {28, 10}),
            Short(0x8827, 200),
            {0x9000, kUndefined, 4, {'0', '2', '3', '0'}},
            Text(0x9003, "2026:07:14 10:30:00"),
            Text(0x9004, "2026:07:14 10:30:01")};
}

// Runs a shell command and returns what it prints. A pipe that fails to open gives an empty
// string, and the exit status is not looked at. The smart pointer closes the pipe on return.
std::string OutputOf(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        out += buffer;
    }
    return out;
}

// Converts one generated TIFF to JPEG through the real conversion path, with source and
// destination folders from the base fixture, and hands back the EXIF block found in the result.
class TiffExifConversionTest : public testing::ConversionFoldersTest {
  protected:
    void SetUp() override {
        // Runs before the format is chosen, so that nothing the base does to the settings can undo
        // the choice.
        ConversionFoldersTest::SetUp();
        settings_.Number(setting::kFormat, kRowJpg);
    }

    // The EXIF block of the JPEG that the TIFF becomes.
    Bytes ConvertedExif(const Bytes& tiff) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the conversion opens it.
        std::ofstream(source_ / "photo.tif", std::ios::binary)
            .write(reinterpret_cast<const char*>(tiff.data()),
                   static_cast<std::streamsize>(tiff.size()));
        NameTemplate names(settings_.Text(setting::kRenameCommand));
        ConversionOutcome outcome;
        EXPECT_TRUE(ConvertImageFile(u"photo.tif", names, outcome, settings_));
        Image out;
        EXPECT_TRUE(out.Load(destination_ / "photo.jpg"));
        return out.Metadata().exif;
    }
};

// Keeps the order in which the entries are read, so comparing the result also checks that order.
std::vector<std::uint16_t> TagsOf(const Bytes& block, exif::Directory directory) {
    std::vector<std::uint16_t> tags;
    for (const exif::Entry& entry : exif::ReadEntries(block, directory, block.size())) {
        tags.push_back(entry.tag);
    }
    return tags;
}

// Cuts off the closing zero that Text adds. A missing tag gives an empty string, which differs
// from the texts expected below.
std::string TextOf(const Bytes& block, exif::Directory directory, std::uint16_t tag) {
    const std::uint16_t only[] = {tag};
    const auto entries = exif::ReadEntries(block, directory, block.size(), only);
    return entries.empty() ? "" : std::string(entries[0].value.begin(), entries[0].value.end() - 1);
}

// A JPEG segment states its length in 16 bits, at most 65535. In the first case the maker note's
// 65200 bytes and 40 entries of 12 bytes make 65680, so the note must go. In the second the four
// large values make 87000: without the maker note 67000 are left, still too many, and without
// 0xC001 42000, which fit. The user comment stays although it is larger than 0xC001, because it is
// a standard tag.
TEST_F(TiffExifConversionTest, TheLeastNeededTagsGiveWayWhenTheBlockOutgrowsOneSegment) {
    const struct {
        const char* name;
        std::vector<Field> extra;
        std::vector<std::uint16_t> dropped;
    } cases[] = {
        {"a maker note that fills a segment, 40 tags in all",
         [] {
             // The 33 small private tags, 0xC000 to 0xC020, bring the six camera fields and the
             // maker note to 40. They must stay, since dropping the note is enough.
             std::vector<Field> extra = {Opaque(kMakerNote, 65200)};
             for (std::uint16_t i = 0; i < 33; ++i) {
                 extra.push_back(Short(static_cast<std::uint16_t>(0xC000 + i), i));
             }
             return extra;
         }(),
         {kMakerNote}},
        {"the maker note and the larger private tag go, a larger standard one stays",
         {Opaque(kMakerNote, 20000), Opaque(kUserComment, 30000), Opaque(0xC000, 12000),
          Opaque(0xC001, 25000)},
         {kMakerNote, 0xC001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Field> fields = CameraExifFields();
        fields.insert(fields.end(), c.extra.begin(), c.extra.end());
        // A directory's entries have to be in tag order, whatever order a case lists its extra
        // fields in.
        std::sort(fields.begin(), fields.end(),
                  [](const Field& a, const Field& b) { return a.tag < b.tag; });
        const Bytes block = ConvertedExif(CameraTiff(fields));
        ASSERT_FALSE(block.empty());
        EXPECT_EQ(TextOf(block, exif::Directory::kIfd0, 0x010F), "Pictavor Cam");
        EXPECT_EQ(TextOf(block, exif::Directory::kIfd0, 0x0110), "Model 7");
        EXPECT_EQ(TextOf(block, exif::Directory::kIfd0, 0x0132), "2026:07:14 10:30:00");
        EXPECT_EQ(TextOf(block, exif::Directory::kExif, 0x9003), "2026:07:14 10:30:00");
        EXPECT_EQ(TextOf(block, exif::Directory::kGps, 0x0001), "N");
        EXPECT_EQ(exif::ReadEntries(block, exif::Directory::kGps, block.size()).size(), 3u);
        // Everything but the listed tags, still in tag order. The comparison thus fails when too
        // much is dropped as well as when too little is.
        std::vector<std::uint16_t> expected;
        for (const Field& field : fields) {
            if (std::find(c.dropped.begin(), c.dropped.end(), field.tag) == c.dropped.end()) {
                expected.push_back(field.tag);
            }
        }
        EXPECT_EQ(TagsOf(block, exif::Directory::kExif), expected);
    }
    // An independent reader finds the camera, the date and the place.
    if (std::system("exiftool -ver >/dev/null 2>&1") == 0) {
        // Runs only where exiftool is installed, on the file that the last case left behind. The
        // options print bare values, with numbers left unformatted.
        EXPECT_EQ(OutputOf("exiftool -s3 -n -Make -Model -DateTimeOriginal -GPSLatitude '" +
                           (destination_ / "photo.jpg").string() + "'"),
                  "Pictavor Cam\nModel 7\n2026:07:14 10:30:00\n48.8583333333333\n");
    }
}

}  // namespace
}  // namespace pictavor

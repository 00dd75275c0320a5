/*
 * Encodes an image as a one-directory TIFF in a byte vector through libtiff. DescribeDirectory
 * picks the layout and compression from the pixel format and returns the row form that BuildRow
 * must then produce, so tags and rows have to change together. WriteMetadata follows it, because
 * it replaces the default orientation and reads the photometric tag back to match the colour
 * profile. The EXIF and GPS directories take another path: they are held in PendingDirectories and
 * appended to the vector once libtiff has closed the file.
 */
#include "imaging/codecs/tiff_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "imaging/codecs/tiff_file.h"
#include "imaging/colour_management.h"
#include "imaging/exif.h"
#include "imaging/metadata.h"

namespace pictavor::tiff {

namespace {

constexpr int kJpegQuality = 90;

// The order of the arguments matters, so the caller tries both ways round to learn which bit value
// means black.
bool IsBlackAndWhite(const PaletteEntry& black, const PaletteEntry& white) {
    return black.red == 0 && black.green == 0 && black.blue == 0 && white.red == 255 &&
           white.green == 255 && white.blue == 255;
}

// Call this after BITSPERSAMPLE is set: libtiff takes 1 << BITSPERSAMPLE entries from each array,
// and the palette must hold that many. It copies them, so the vectors may go when the function
// returns.
void WriteColourMap(TIFF* tif, const Image& image) {
    const std::uint32_t count = image.GetPaletteSize();
    std::vector<std::uint16_t> red(count), green(count), blue(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const PaletteEntry& entry = image.GetPalette()[i];
        // TIFF colour maps are 16-bit. Multiplying by 257 spreads 0..255 over the full range: 255
        // becomes 65535 and 128 becomes 32896.
        red[i] = static_cast<std::uint16_t>(entry.red * 257);
        green[i] = static_cast<std::uint16_t>(entry.green * 257);
        blue[i] = static_cast<std::uint16_t>(entry.blue * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

// How one stored row becomes one file row.
enum class RowForm { kAsStored, kInverted, kRgb, kGreyAlpha, kRgba };

// In each branch the compression is set before the predictor or JPEG tags, since libtiff knows
// those tags only once their codec is chosen.
RowForm DescribeDirectory(TIFF* tif, const Image& image) {
    const std::int32_t bpp = image.GetBpp();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.GetWidth()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.GetHeight()));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (image.HasAlpha()) {
        // An 8-bit grey ramp keeps its index as the grey sample and needs two samples a pixel.
        // Other images with alpha, paletted ones included, are expanded to RGBA.
        const bool grey = bpp == 8 && image.IsGrayRamp();
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, grey ? 2 : 4);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        return grey ? RowForm::kGreyAlpha : RowForm::kRgba;
    }
    // A 24-bit pixel is three samples of 8 bits; at other depths the pixel is one sample of bpp
    // bits, so a 4-bit image stores 4-bit indices.
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bpp == 24 ? 8 : bpp);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, bpp == 24 ? 3 : 1);
    if (bpp == 24) {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, kJpegQuality);
        // libtiff converts our RGB rows to YCbCr itself.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        return RowForm::kRgb;
    }
    if (bpp == 1) {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        const PaletteEntry* palette = image.GetPalette();
        // With MINISWHITE a 0 bit means white. If palette[0] is black, the stored 0 bits mean
        // black and the row must be inverted; if palette[0] is white, the bits already fit.
        if (IsBlackAndWhite(palette[0], palette[1]) || IsBlackAndWhite(palette[1], palette[0])) {
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            return IsBlackAndWhite(palette[0], palette[1]) ? RowForm::kInverted
                                                           : RowForm::kAsStored;
        }
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        WriteColourMap(tif, image);
        return RowForm::kAsStored;
    }
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // libtiff's horizontal predictor does not handle samples narrower than 8 bits, so shallower
    // palettes get plain LZW.
    if (bpp == 8) {
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    if (bpp == 8 && image.IsGrayRamp()) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        WriteColourMap(tif, image);
    }
    return RowForm::kAsStored;
}

// IFD0's descriptive text tags from the EXIF block, and its orientation:
// the rows are written as the image holds them, exactly as a camera writes
// its own, so the photo's orientation (6 for a portrait shot whose rows run
// up the picture) is what TIFF readers and EXIF readers alike apply to show
// it upright.
void WriteDescriptiveTags(TIFF* tif, std::span<const std::uint8_t> block) {
    // Replaces the top-left orientation that DescribeDirectory set, so this has to run after it.
    TIFFSetField(tif, TIFFTAG_ORIENTATION, exif::OrientationOf(block));
    constexpr std::uint16_t kTypeAscii = 2;
    for (const exif::Entry& entry :
         exif::ReadEntries(block, exif::Directory::kIfd0, block.size(), kDescriptiveTags)) {
        if (entry.type == kTypeAscii) {
            const auto* text = reinterpret_cast<const char*>(entry.value.data());
            // The value is not sure to end in a NUL, so strnlen stops at its size and the string
            // supplies the terminator libtiff looks for. libtiff keeps its own copy of the text.
            TIFFSetField(tif, entry.tag,
                         std::string(text, strnlen(text, entry.value.size())).c_str());
        }
    }
}

// The sub-directories of the EXIF block, written after libtiff has closed
// the file: IFD0 gets a link to each now, pointed at it afterwards.
struct PendingDirectories {
    bool bigEndian = false;
    std::vector<exif::Entry> exifIfd;
    std::vector<exif::Entry> gpsIfd;

    // Skips empty lists by the same test that WriteMetadata uses for its placeholders, so a link
    // is set only where IFD0 has a tag for it. The directory is appended first, as an argument,
    // and its result is what SetLink stores.
    void Append(std::vector<std::uint8_t>& out) const {
        const std::pair<std::uint16_t, const std::vector<exif::Entry>*> links[] = {
            {exif::kTagExifIfd, &exifIfd}, {exif::kTagGpsIfd, &gpsIfd}};
        for (const auto& [tag, entries] : links) {
            if (!entries->empty()) {
                exif::SetLink(out, tag, exif::AppendDirectory(out, bigEndian, *entries));
            }
        }
    }
};

PendingDirectories WriteMetadata(TIFF* tif, const ImageMetadata& metadata) {
    PendingDirectories pending;
    const std::span<const std::uint8_t> block = metadata.exif;
    // Without a readable EXIF block the orientation stays top-left and nothing is pending, but XMP
    // and the colour profile are still written.
    if (exif::IsReadable(block)) {
        WriteDescriptiveTags(tif, block);
        const std::size_t budget = block.size();
        pending = {exif::IsBigEndian(block),
                   exif::ReadEntries(block, exif::Directory::kExif, budget),
                   exif::ReadEntries(block, exif::Directory::kGps, budget)};
        // Placeholders that the real offsets replace once the file is whole.
        if (!pending.exifIfd.empty()) {
            // libtiff reads this tag's argument as 64 bits wide; a plain 0 would pass an int
            // through the variadic call.
            TIFFSetField(tif, TIFFTAG_EXIFIFD, std::uint64_t{0});
        }
        if (!pending.gpsIfd.empty()) {
            TIFFSetField(tif, TIFFTAG_GPSIFD, std::uint64_t{0});
        }
    }
    if (!metadata.xmp.empty()) {
        TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(metadata.xmp.size()),
                     metadata.xmp.data());
    }
    // Grey and bilevel files take a grey profile; palette files hold RGB
    // colours and take a colour one.
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // 24-bit files were tagged YCbCr, which is neither of these, so they count as colour. A
    // profile that doesn't match is left out without failing the write.
    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    if (!metadata.icc.empty() && IccMatchesOutput(metadata.icc, grey)) {
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(metadata.icc.size()),
                     metadata.icc.data());
    }
    return pending;
}

// Here y counts from the top, while storage runs bottom-up: in an image 100 rows high, y 0 reads
// storage row 99. The alpha row is read only in the two alpha forms, which DescribeDirectory
// returns only when the image has alpha.
void BuildRow(const Image& image, std::int32_t y, RowForm form, std::uint8_t* row) {
    const std::int32_t storageRow = image.GetHeight() - 1 - y;
    const std::uint8_t* bits = image.GetBits(storageRow);
    const std::uint8_t* alpha = image.GetAlphaRow(storageRow);
    const std::int32_t width = image.GetWidth();
    switch (form) {
        case RowForm::kAsStored:
            // Copies the whole stride with any padding, so the buffer must be at least that long;
            // libtiff takes only the bytes its scanline needs.
            std::memcpy(row, bits, image.GetStride());
            break;
        case RowForm::kInverted:
            for (std::size_t i = 0; i < image.GetStride(); ++i) {
                row[i] = static_cast<std::uint8_t>(~bits[i]);
            }
            break;
        case RowForm::kRgb:
            for (std::int32_t x = 0; x < width; ++x) {
                // Stored pixels are blue, green, red; the file wants red first.
                row[3 * x] = bits[3 * x + 2];
                row[3 * x + 1] = bits[3 * x + 1];
                row[3 * x + 2] = bits[3 * x];
            }
            break;
        case RowForm::kGreyAlpha:
            for (std::int32_t x = 0; x < width; ++x) {
                row[2 * x] = bits[x];
                row[2 * x + 1] = alpha[x];
            }
            break;
        case RowForm::kRgba:
            for (std::int32_t x = 0; x < width; ++x) {
                // GetPixelColor is passed the top-down y, unlike the bits and alpha pointers,
                // which were fetched with storageRow.
                const PaletteEntry colour = image.GetPixelColor(x, y);
                row[4 * x] = colour.red;
                row[4 * x + 1] = colour.green;
                row[4 * x + 2] = colour.blue;
                row[4 * x + 3] = alpha[x];
            }
            break;
    }
}

}  // namespace

ImageStatus WriteTiff(const Image& image, std::vector<std::uint8_t>& out) {
    // libtiff writes into out through this object until the handle closes. It is declared before
    // tif so that it outlives it on the early returns too.
    MemoryFile file{nullptr, 0, &out, 0};
    // The file takes the EXIF block's byte order, so that its entries are
    // copied as they are.
    const std::span<const std::uint8_t> block = image.Metadata().exif;
    TiffFile tif =
        OpenMemory(file, exif::IsReadable(block) && exif::IsBigEndian(block) ? "wb" : "wl");
    if (!tif) {
        return ImageStatus::kCannotWrite;
    }
    const RowForm form = DescribeDirectory(tif.get(), image);
    const PendingDirectories pending = WriteMetadata(tif.get(), image.Metadata());
    // Passing 0 asks libtiff for its own choice, which depends on the compression and row size, so
    // those tags must already be set.
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif.get(), 0));
    // Large enough for every row form: the stride for rows copied whole, four bytes a pixel for
    // RGBA. Ten paletted pixels with alpha need 40 bytes, more than their indices take.
    const std::size_t rowBytes =
        std::max<std::size_t>(image.GetStride(), static_cast<std::size_t>(image.GetWidth()) * 4);
    std::vector<std::uint8_t> row(rowBytes);
    for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
        BuildRow(image, y, form, row.data());
        // On failure out may already hold part of a file, so its contents count only when kOk is
        // returned.
        if (TIFFWriteScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            return ImageStatus::kCannotWrite;
        }
    }
    if (!TIFFWriteDirectory(tif.get())) {
        return ImageStatus::kCannotWrite;
    }
    // Closing must come before Append, which grows and patches the vector directly, behind
    // libtiff's back.
    tif.reset();
    pending.Append(out);
    return ImageStatus::kOk;
}

}  // namespace pictavor::tiff

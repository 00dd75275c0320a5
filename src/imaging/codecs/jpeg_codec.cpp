#include "imaging/codecs/jpeg_codec.h"

#include <algorithm>
#include <span>
#include <vector>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/decode_reduction.h"
#include "imaging/colour_management.h"
#include "platform/display_text.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace pictavor {

namespace {

// A hostile progressive file can hold thousands of tiny scans, each costing a
// pass over the whole coefficient buffer; real files have a dozen or so. The
// scan count is also checked before decoding, with the work bound below;
// this catches any scan the quick walk over the markers did not see.
constexpr int kMaxScans = 500;
// Every scan visits each 8x8 block of its components once. Sixteen passes
// over the three components of the largest picture accepted cover any real
// progression (libjpeg's own has ten scans, about five passes) and cost a
// second or two at most.
constexpr std::uint64_t kMaxScanBlocks = 16 * 3 * (kMaxImagePixels / 64);
// The arithmetic coder keeps its interval between 0x8000 and 0xFFFF and gives
// the likelier symbol all of it but at least one unit, so a decision costs at
// least log2(65536 / 65535) of a bit: 45426 decisions fill a bit at most. A
// scan makes at least one decision per block it visits.
constexpr std::uint64_t kMostArithmeticDecisionsPerByte = 8 * 45426;
// A progressive picture holds all its coefficients (two bytes a sample)
// until the last scan. Above this many bytes of them, the file has to bring
// at least a bit per block (what Huffman coding spends at the least), or
// it is refused: a few hundred bytes must not take gigabytes.
constexpr std::uint64_t kProgressiveCoefficientBudget = 256u << 20;
constexpr std::uint64_t kCoefficientBytesPerBlock = 64 * sizeof(JCOEF);
constexpr int kQuality = 90;

// The error manager: libjpeg reports fatal errors through error_exit, which
// must not return, so it jumps back to the frame that set `jump`. Every
// frame between that one and libjpeg is C or holds only trivially destructible
// objects, so nothing is skipped that needs cleaning up.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool corruptData = false;  // libjpeg warned that pixel data was lost
};

[[noreturn]] void ExitOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings that mean part of the pixels could not be decoded. Others (an
// unknown JFIF version, stray bytes between segments, a bad colour profile
// chunk) leave the pixels as written.
bool LosesPixelData(int messageCode) {
    switch (messageCode) {
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_JPEG_EOF:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_PROGRESSION:
            return true;
        default:
            return false;
    }
}

// Warnings are noted, not printed. A damaged file (entropy data that stops
// short, corrupt Huffman codes) decodes as libjpeg leaves it, with the
// missing part grey, as other programs show it; the image then says it was
// decoded in part.
void NoteWarning(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 && LosesPixelData(info->err->msg_code)) {
        errors->corruptData = true;
    }
}

// At the end of the data the decoder is handed an end-of-image marker, so a
// file that lacks that marker, or more, decodes as far as its data goes.
boolean SupplyEndMarker(j_decompress_ptr info) {
    static const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};
    info->src->next_input_byte = kEndMarker;
    info->src->bytes_in_buffer = sizeof kEndMarker;
    return TRUE;
}

void IgnoreMessage(j_common_ptr) {}

void InstallErrorManager(j_common_ptr info, ErrorManager& errors) {
    info->err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ExitOnError;
    errors.base.emit_message = NoteWarning;
    errors.base.output_message = IgnoreMessage;
}

void LimitScans(j_common_ptr info) {
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
        ExitOnError(info);
    }
}

// One scan as the markers show it: the components it codes and the bytes of
// entropy-coded data behind its header.
struct ScanExtent {
    std::vector<int> componentIds;
    std::size_t dataBytes = 0;
};

// Skips the entropy-coded data of a scan: it ends at the first marker other
// than a stuffed zero or a restart marker. Returns the data's length.
std::size_t SkipEntropyData(ByteCursor& cursor) {
    const std::size_t start = cursor.Position();
    while (!cursor.AtEnd()) {
        const std::size_t at = cursor.Position();
        if (cursor.U8() != 0xFF) {
            continue;
        }
        std::uint8_t next = cursor.U8();
        while (next == 0xFF && cursor.Ok()) {
            next = cursor.U8();
        }
        if (!cursor.Ok() || (next != 0x00 && (next < JPEG_RST0 || next > JPEG_RST0 + 7))) {
            return at - start;  // a marker, or the end of the file
        }
    }
    return cursor.Position() - start;
}

// The scans of the file, from a walk over its markers like the one libjpeg
// makes (bytes between segments are skipped, the walk stops at the end
// marker or the end of the data).
std::vector<ScanExtent> ReadScans(std::span<const std::uint8_t> data) {
    std::vector<ScanExtent> scans;
    ByteCursor cursor(data, 2);  // behind the start marker
    while (!cursor.AtEnd()) {
        if (cursor.U8() != 0xFF) {
            continue;
        }
        std::uint8_t code = cursor.U8();
        while (code == 0xFF && cursor.Ok()) {
            code = cursor.U8();
        }
        if (!cursor.Ok() || code == JPEG_EOI) {
            break;
        }
        if (code == 0x00 || code == 0x01 || (code >= JPEG_RST0 && code <= JPEG_RST0 + 7) ||
            code == 0xD8) {
            continue;  // no segment follows
        }
        const std::uint16_t length = cursor.U16BE();
        ByteCursor segment(data, cursor.Position());
        if (length < 2 || !cursor.Skip(length - 2u)) {
            break;
        }
        if (code != 0xDA) {
            continue;
        }
        ScanExtent scan;
        const std::uint8_t count = segment.U8();
        for (std::uint8_t i = 0; i < count && segment.Ok(); ++i) {
            scan.componentIds.push_back(segment.U8());
            segment.U8();  // table selectors
        }
        scan.dataBytes = SkipEntropyData(cursor);
        scans.push_back(std::move(scan));
    }
    return scans;
}

std::uint64_t BlocksOf(const jpeg_component_info& component) {
    return std::uint64_t{component.width_in_blocks} * component.height_in_blocks;
}

// The blocks a scan visits: every block of each of its components.
std::uint64_t BlocksOfScan(const jpeg_decompress_struct& info, const ScanExtent& scan) {
    std::uint64_t blocks = 0;
    for (int id : scan.componentIds) {
        for (int c = 0; c < info.num_components; ++c) {
            if (info.comp_info[c].component_id == id) {
                blocks += BlocksOf(info.comp_info[c]);
                break;
            }
        }
    }
    return blocks;
}

// The fewest bytes of entropy-coded data that can code a picture of
// `pictureBlocks` blocks in scans visiting `scanBlocks` blocks in all.
std::uint64_t LeastDataBytes(const jpeg_decompress_struct& info, std::uint64_t pictureBlocks,
                             std::uint64_t scanBlocks) {
    // Huffman coding spends at least one bit on each block (its DC
    // difference); arithmetic coding far less, but never nothing.
    if (!info.arith_code) {
        return (pictureBlocks + 7) / 8;
    }
    return std::max<std::uint64_t>(
        1, (scanBlocks + kMostArithmeticDecisionsPerByte - 1) / kMostArithmeticDecisionsPerByte);
}

// True when a progressive picture would hold more coefficients than the
// budget while its data does not bring a bit per block.
bool CoefficientsOutweighData(const jpeg_decompress_struct& info, std::uint64_t pictureBlocks,
                              std::uint64_t dataBytes) {
    return info.progressive_mode &&
           pictureBlocks * kCoefficientBytesPerBlock > kProgressiveCoefficientBudget &&
           dataBytes < (pictureBlocks + 7) / 8;
}

// Refuses, before any pixel memory is allocated, a file whose scans hold no
// data (or far too little for the picture declared) or would take too many
// passes over it or too much memory for what it brings.
ImageStatus CheckScans(const jpeg_decompress_struct& info, std::span<const std::uint8_t> data) {
    const std::vector<ScanExtent> scans = ReadScans(data);
    std::uint64_t dataBytes = 0;
    std::uint64_t scanBlocks = 0;
    for (const ScanExtent& scan : scans) {
        dataBytes += scan.dataBytes;
        scanBlocks += BlocksOfScan(info, scan);
    }
    std::uint64_t pictureBlocks = 0;
    for (int c = 0; c < info.num_components; ++c) {
        pictureBlocks += BlocksOf(info.comp_info[c]);
    }
    if (dataBytes < LeastDataBytes(info, pictureBlocks, scanBlocks)) {
        return ImageStatus::kNoImageData;
    }
    if (scans.size() > static_cast<std::size_t>(kMaxScans) || scanBlocks > kMaxScanBlocks ||
        CoefficientsOutweighData(info, pictureBlocks, dataBytes)) {
        return ImageStatus::kTooLarge;
    }
    return ImageStatus::kOk;
}

// Destination manager that appends to a vector owned by the caller of Encode.
struct VectorDestination {
    jpeg_destination_mgr base;
    std::vector<std::uint8_t>* out = nullptr;
    JOCTET buffer[16384];
};

void StartDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
    dest->base.next_output_byte = dest->buffer;
    dest->base.free_in_buffer = sizeof dest->buffer;
}

boolean FlushDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
    dest->out->insert(dest->out->end(), dest->buffer, dest->buffer + sizeof dest->buffer);
    dest->base.next_output_byte = dest->buffer;
    dest->base.free_in_buffer = sizeof dest->buffer;
    return TRUE;
}

void TerminateDestination(j_compress_ptr info) {
    auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
    const std::size_t used = sizeof dest->buffer - dest->base.free_in_buffer;
    dest->out->insert(dest->out->end(), dest->buffer, dest->buffer + used);
}

// CMYK as JPEG stores it: files with an Adobe marker (nearly all of them, and
// the YCCK ones always) hold the inks inverted, 255 meaning no ink.
void CmykRowToBgr(const JSAMPLE* cmyk, std::uint8_t* bgr, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        bgr[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
        bgr[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        bgr[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
    }
}

// Signatures of the APP1 segments that carry EXIF and XMP.
constexpr char kExifSignature[] = "Exif\0";  // with the string's own NUL: 6 bytes
constexpr std::size_t kExifSignatureBytes = 6;
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // and its NUL: 29 bytes
constexpr std::size_t kXmpSignatureBytes = 29;
constexpr std::size_t kMaxSegmentData = 65533;

bool StartsWith(const jpeg_saved_marker_ptr marker, const char* signature, std::size_t bytes) {
    return marker->data_length >= bytes && std::memcmp(marker->data, signature, bytes) == 0;
}

// EXIF and XMP from the first APP1 segment of each kind; the colour profile
// from the APP2 chunks, joined in their numbered order (libjpeg checks that
// none is missing). A damaged block is dropped.
void ReadMetadata(j_decompress_ptr info, ImageMetadata& metadata) {
    for (jpeg_saved_marker_ptr marker = info->marker_list; marker != nullptr;
         marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1) {
            continue;
        }
        if (metadata.exif.empty() && StartsWith(marker, kExifSignature, kExifSignatureBytes)) {
            metadata.SetExif(
                {marker->data + kExifSignatureBytes, marker->data_length - kExifSignatureBytes});
        } else if (metadata.xmp.empty() && StartsWith(marker, kXmpSignature, kXmpSignatureBytes)) {
            metadata.SetXmp(
                {marker->data + kXmpSignatureBytes, marker->data_length - kXmpSignatureBytes});
        }
    }
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    if (jpeg_read_icc_profile(info, &profile, &length)) {
        metadata.SetIcc({profile, length});
    }
    std::free(profile);
}

void WriteSegment(j_compress_ptr info, const char* signature, std::size_t signatureBytes,
                  const std::vector<std::uint8_t>& data) {
    if (data.empty() || data.size() + signatureBytes > kMaxSegmentData) {
        return;  // too large for one segment: left out rather than cut
    }
    jpeg_write_m_header(info, JPEG_APP0 + 1,
                        static_cast<unsigned int>(data.size() + signatureBytes));
    for (std::size_t i = 0; i < signatureBytes; ++i) {
        jpeg_write_m_byte(info, static_cast<unsigned char>(signature[i]));
    }
    for (std::uint8_t byte : data) {
        jpeg_write_m_byte(info, byte);
    }
}

// EXIF, XMP, then the colour profile when it suits the written colours.
void WriteMetadata(j_compress_ptr info, const ImageMetadata& metadata, bool grey) {
    WriteSegment(info, kExifSignature, kExifSignatureBytes, metadata.exif);
    WriteSegment(info, kXmpSignature, kXmpSignatureBytes, metadata.xmp);
    if (!metadata.icc.empty() && IccMatchesOutput(metadata.icc, grey)) {
        jpeg_write_icc_profile(info, metadata.icc.data(),
                               static_cast<unsigned int>(metadata.icc.size()));
    }
}

struct DecodeState {
    jpeg_decompress_struct info{};
    ErrorManager errors;
    jpeg_progress_mgr progress{};
    // Made before the jump point, so that a jump back never skips its end.
    CmykToSrgb inksThroughProfile;
    ImageMetadata metadata;  // read before the picture is made
};

// A CMYK picture goes to sRGB through its own profile when it has a CMYK
// one that Little CMS takes. Either way the profile goes: it describes the
// inks, not the colours they become.
void PrepareInks(DecodeState& state, ImageMetadata& metadata) {
    if (ColourSpaceOf(metadata.icc) == IccColourSpace::kCmyk) {
        state.inksThroughProfile.Prepare(metadata.icc, state.info.saw_Adobe_marker);
    }
    metadata.icc.clear();
}

class JpegCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatJpg; }

    bool Probe(std::span<const std::uint8_t> data) const override {
        return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
    }

    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override {
        return DecodeAtScale(data, image, nullptr);
    }

    // libjpeg decodes at 1/2, 1/4 or 1/8 scale for a fraction of the work:
    // the largest reduction that keeps both sides at or above what the
    // caller needs.
    ImageStatus DecodeReduced(std::span<const std::uint8_t> data, Image& image,
                              const SmallestDecodeSize& smallest) const override {
        return DecodeAtScale(data, image, &smallest);
    }

    ImageStatus Encode(const Image& image, const EncodeOptions& options,
                       std::vector<std::uint8_t>& out) const override {
        const bool grey = image.GetBpp() != 24;
        // JPEG carries only grey or colour; a colour palette would have to be
        // given up, so such an image is refused rather than silently changed.
        if (grey && !image.IsGrayRamp()) {
            return ImageStatus::kRefused;
        }
        out.clear();
        // Grey rows of shallow ramps (1 or 4 bits) are widened here, before
        // the jump point, so the buffer is not touched by a jump.
        std::vector<JSAMPLE> greyRow(grey ? static_cast<std::size_t>(image.GetWidth()) : 0);
        auto destination = std::make_unique<VectorDestination>();
        destination->out = &out;
        destination->base.init_destination = StartDestination;
        destination->base.empty_output_buffer = FlushDestination;
        destination->base.term_destination = TerminateDestination;

        jpeg_compress_struct info{};
        ErrorManager errors;
        InstallErrorManager(reinterpret_cast<j_common_ptr>(&info), errors);
        if (setjmp(errors.jump)) {
            jpeg_destroy_compress(&info);
            out.clear();
            return ImageStatus::kCannotWrite;
        }
        jpeg_create_compress(&info);
        info.dest = &destination->base;
        info.image_width = static_cast<JDIMENSION>(image.GetWidth());
        info.image_height = static_cast<JDIMENSION>(image.GetHeight());
        info.input_components = grey ? 1 : 3;
        info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, options.quality > 0 ? options.quality : kQuality, TRUE);
        jpeg_start_compress(&info, TRUE);
        WriteMetadata(&info, image.Metadata(), grey);
        const std::int32_t height = image.GetHeight();
        while (info.next_scanline < info.image_height) {
            const auto y = static_cast<std::int32_t>(info.next_scanline);
            JSAMPROW row;
            if (grey) {
                for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
                    greyRow[static_cast<std::size_t>(x)] =
                        image.GetPalette()[image.GetPixelIndex(x, y)].red;
                }
                row = greyRow.data();
            } else {
                row = const_cast<JSAMPROW>(image.GetBits(height - 1 - y));
            }
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        return ImageStatus::kOk;
    }

  private:
    static ImageStatus DecodeAtScale(std::span<const std::uint8_t> data, Image& image,
                                     const SmallestDecodeSize* smallest) {
        DecodeState state;
        jpeg_decompress_struct& info = state.info;
        InstallErrorManager(reinterpret_cast<j_common_ptr>(&info), state.errors);
        if (setjmp(state.errors.jump)) {
            // Headers that end without a scan hold no picture.
            const int code = state.errors.base.msg_code;
            const bool noScan = code == JERR_NO_IMAGE || code == JERR_SOF_NO_SOS;
            jpeg_destroy_decompress(&info);
            image.Destroy();
            return noScan ? ImageStatus::kNoImageData : ImageStatus::kNotAnImage;
        }
        jpeg_create_decompress(&info);
        state.progress.progress_monitor = LimitScans;
        info.progress = &state.progress;
        jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
        info.src->fill_input_buffer = SupplyEndMarker;
        jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&info, TRUE);
        if (static_cast<std::uint64_t>(info.image_width) * info.image_height > kMaxImagePixels) {
            jpeg_destroy_decompress(&info);
            return ImageStatus::kTooLarge;
        }
        if (const ImageStatus scans = CheckScans(info, data); scans != ImageStatus::kOk) {
            jpeg_destroy_decompress(&info);
            return scans;
        }
        const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
        const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        info.out_color_space = grey ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : JCS_EXT_BGR);
        ImageMetadata& metadata = state.metadata;
        ReadMetadata(&info, metadata);
        if (smallest != nullptr) {
            const auto [width, height] =
                (*smallest)(static_cast<std::int32_t>(info.image_width),
                            static_cast<std::int32_t>(info.image_height), metadata);
            info.scale_num = 1;
            info.scale_denom = static_cast<unsigned>(
                ReductionFor(info.image_width, info.image_height, width, height));
        }
        jpeg_start_decompress(&info);
        const auto width = static_cast<std::int32_t>(info.output_width);
        const auto height = static_cast<std::int32_t>(info.output_height);
        if (!image.Create(width, height, grey ? 8 : 24)) {
            jpeg_destroy_decompress(&info);
            return ImageStatus::kNotAnImage;
        }
        if (grey) {
            image.SetGrayPalette();
        }
        image.Metadata() = std::move(metadata);
        if (cmyk) {
            PrepareInks(state, image.Metadata());
        }
        // CMYK rows go through a scratch row from libjpeg's own pool, which
        // jpeg_destroy_decompress frees on every path.
        JSAMPARRAY scratch = cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info),
                                                              JPOOL_IMAGE, info.output_width * 4, 1)
                                  : nullptr;
        while (info.output_scanline < info.output_height) {
            // Rows arrive top first; the model stores the bottom row first.
            std::uint8_t* row =
                image.GetBits(height - 1 - static_cast<std::int32_t>(info.output_scanline));
            JSAMPROW target = cmyk ? scratch[0] : row;
            if (jpeg_read_scanlines(&info, &target, 1) != 1) {
                break;
            }
            if (state.inksThroughProfile.Ready()) {
                state.inksThroughProfile.ConvertRow(scratch[0], row, info.output_width);
            } else if (cmyk) {
                CmykRowToBgr(scratch[0], row, info.output_width, info.saw_Adobe_marker);
            }
        }
        // Once every row is in, a missing end marker does not matter, so the
        // rest of the file is not read.
        const bool complete = info.output_scanline == info.output_height;
        jpeg_destroy_decompress(&info);
        if (!complete) {
            image.Destroy();
            return ImageStatus::kNotAnImage;
        }
        image.SetDecodedInPart(state.errors.corruptData);
        return ImageStatus::kOk;
    }
};

}  // namespace

std::unique_ptr<Codec> MakeJpegCodec() {
    return std::make_unique<JpegCodec>();
}

}  // namespace pictavor

namespace pictavor {

// JPEG.
constinit const FormatDescriptor kJpegFormat{
    .format = kFormatJpg,
    .row = 3,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "JPG files"),
    .extension = u".jpg",
    .patterns = u"*.jpg;*.jpeg",
    .commandLineName = "jpg",
    .fuzzName = "jpeg",
    .hasEncoder = true,
    .options = kTakesQuality | kKeepsProfile | kKeepsExif,
    .makeCodec = MakeJpegCodec,
};

}  // namespace pictavor

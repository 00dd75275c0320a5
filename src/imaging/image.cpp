/*
 * Holds a picture as padded pixel rows with an optional palette and alpha plane, and moves it
 * between files, codecs and callers. Load reads a file into memory and hands the bytes to Decode,
 * which offers them to the codecs in recognition order; Save runs Encode and then writes the
 * result. These steps leave their outcome in status_, which Describe turns into text. Pixel
 * accessors take y against the storage order, while GetBits and GetAlphaRow take the storage row
 * itself. Create or a successful decode has to come before the pixel accessors, which do not check
 * coordinates.
 */
#include "imaging/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "imaging/codec.h"
#include "platform/file_io.h"

namespace pictavor {

namespace {

// Rounds a row up to whole 32-bit words: 5 pixels at 24 bpp are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes.
std::size_t StrideFor(std::int32_t width, std::int32_t bpp) {
    return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp) + 31) / 32) * 4;
}

bool IsStoredDepth(std::int32_t bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24;
}

}  // namespace

// FIFOs, sockets and devices are refused without blocking: the file is
// opened non-blocking and checked before any read.
ImageStatus ReadImageFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        return ImageStatus::kCannotRead;
    }
    struct stat info {};
    // The check is made on the open descriptor, not the path, so the file that was checked is the
    // one that gets read.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return ImageStatus::kCannotRead;
    }
    // The limit is tested before the buffer is sized, so an oversized file costs no allocation.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes) {
        return ImageStatus::kTooLarge;
    }
    out.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd.get(), out.data() + done, out.size() - done);
        // A signal that interrupts the read is not the end of the file, so the same range is asked
        // for again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);  // a file that shrank while read is decoded as far as it goes
    return ImageStatus::kOk;
}

namespace {

ImageStatus StatusOf(ReplaceResult result) {
    switch (result) {
        case ReplaceResult::kReplaced:
            return ImageStatus::kOk;
        case ReplaceResult::kNotRegularFile:
            return ImageStatus::kNotRegularFile;
        case ReplaceResult::kExists:
            return ImageStatus::kOutputExists;
        case ReplaceResult::kFailed:
            break;
    }
    // Reached by kFailed, and by a result that has no case above.
    return ImageStatus::kCannotWrite;
}

}  // namespace

ImageStatus WriteImageFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    return StatusOf(ReplaceFileContents(path, bytes));
}

ImageStatus CreateImageFile(const std::filesystem::path& path,
                            std::span<const std::uint8_t> bytes) {
    return StatusOf(CreateFileContents(path, bytes));
}

const char* Describe(ImageStatus status) {
    switch (status) {
        case ImageStatus::kOk:
            return "ok";
        case ImageStatus::kCannotRead:
            return "cannot be read";
        case ImageStatus::kNotAnImage:
            return "not an image";
        case ImageStatus::kTooLarge:
            return "image too large";
        case ImageStatus::kNoEncoder:
            return "no encoder for the format";
        case ImageStatus::kRefused:
            return "refused by the encoder";
        case ImageStatus::kCannotWrite:
            return "cannot write";
        case ImageStatus::kInvalidImage:
            return "no image";
        case ImageStatus::kUnsupported:
            return "a variant of its format that cannot be read";
        case ImageStatus::kNotRegularFile:
            return "output name is not a regular file";
        case ImageStatus::kNoImageData:
            return "no image data";
        case ImageStatus::kOutputExists:
            return "output exists";
    }
    return "unknown";
}

bool Image::Create(std::int32_t width, std::int32_t height, std::int32_t bpp,
                   std::uint32_t format) {
    // Everything is checked before a member changes, so a refused call leaves the current picture
    // as it was. The product is taken in 64 bits because 100000 x 100000 would overflow 32.
    if (!IsStoredDepth(bpp) || width <= 0 || height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxImagePixels) {
        return false;
    }
    width_ = width;
    height_ = height;
    bpp_ = bpp;
    type_ = format;
    stride_ = StrideFor(width, bpp);
    bits_.assign(stride_ * static_cast<std::size_t>(height), 0);
    // One entry per possible index: 2, 16 or 256 for 1, 4 or 8 bpp, and none for 24. GetPixelColor
    // relies on this, as it looks up the index without a range check.
    palette_.assign(bpp == 24 ? 0 : (1u << bpp), PaletteEntry{});
    alpha_.clear();
    paletteAlphaEnabled_ = false;
    return true;
}

// Leaves status_ alone, so the reason for a failed load or decode can still be read after the
// picture is gone.
void Image::Destroy() {
    width_ = height_ = bpp_ = 0;
    type_ = kFormatUnknown;
    stride_ = 0;
    bits_.clear();
    bits_.shrink_to_fit();
    palette_.clear();
    alpha_.clear();
    alpha_.shrink_to_fit();
    paletteAlphaEnabled_ = false;
    decodedInPart_ = false;
    metadata_.Clear();
}

bool Image::Load(const std::filesystem::path& path, std::uint32_t format) {
    Destroy();
    std::vector<std::uint8_t> data;
    status_ = ReadImageFile(path, data);
    if (status_ != ImageStatus::kOk) {
        return false;
    }
    return Decode(data.data(), data.size(), format);
}

// With kFormatUnknown each codec may be tried; otherwise just those of the given format. A codec
// that accepts the signature but fails to decode does not end the search.
bool Image::Decode(const std::uint8_t* data, std::size_t size, std::uint32_t format,
                   const SmallestDecodeSize* smallest) {
    Destroy();
    const std::span<const std::uint8_t> bytes(data, size);
    status_ = ImageStatus::kNotAnImage;
    for (const Codec* codec : CodecsInRecognitionOrder()) {
        if (format != kFormatUnknown && codec->Format() != format) {
            continue;
        }
        if (!codec->Probe(bytes)) {
            continue;
        }
        const ImageStatus result =
            smallest ? codec->DecodeReduced(bytes, *this, *smallest) : codec->Decode(bytes, *this);
        if (result == ImageStatus::kOk && IsValid()) {
            type_ = codec->Format();
            status_ = ImageStatus::kOk;
            return true;
        }
        // Clears whatever the failed codec had already filled in, so the next one starts from an
        // empty image.
        Destroy();
        // A too-large image, an unreadable variant or missing image data is
        // worth reporting over a plain "not an image".
        if (result == ImageStatus::kTooLarge || result == ImageStatus::kUnsupported ||
            result == ImageStatus::kNoImageData) {
            // A later plain failure does not overwrite this: kTooLarge from one codec stays the
            // answer if the next returns some other error outside these three.
            status_ = result;
        }
    }
    return false;
}

bool Image::Encode(std::uint32_t format, std::vector<std::uint8_t>& out,
                   const EncodeOptions& options) const {
    out.clear();
    if (!IsValid()) {
        status_ = ImageStatus::kInvalidImage;
        return false;
    }
    const Codec* codec = CodecForFormat(format);
    status_ = codec ? codec->Encode(*this, options, out) : ImageStatus::kNoEncoder;
    return status_ == ImageStatus::kOk;
}

// The file is not touched until encoding has succeeded, so a refused picture leaves an existing
// output as it was.
bool Image::Save(const std::filesystem::path& path, std::uint32_t format,
                 const EncodeOptions& options) const {
    std::vector<std::uint8_t> encoded;
    if (!Encode(format, encoded, options)) {
        return false;
    }
    status_ = WriteImageFile(path, encoded);
    return status_ == ImageStatus::kOk;
}

std::uint8_t* Image::GetBits(std::int32_t storageRow) {
    return IsValid() ? bits_.data() + stride_ * static_cast<std::size_t>(storageRow) : nullptr;
}

const std::uint8_t* Image::GetBits(std::int32_t storageRow) const {
    return IsValid() ? bits_.data() + stride_ * static_cast<std::size_t>(storageRow) : nullptr;
}

// Entry i must be exactly level i. The 16-entry palette from SetGrayPalette (0, 17, 34 and so on)
// therefore does not pass, while its 256-entry one does.
bool Image::IsGrayRamp() const {
    if (palette_.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        const PaletteEntry& e = palette_[i];
        if (e.red != i || e.green != i || e.blue != i) {
            return false;
        }
    }
    return true;
}

void Image::SetGrayPalette() {
    const std::size_t n = palette_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Spreads the levels evenly from 0 to 255: with 16 entries, entry 5 becomes 5 * 255 / 15 =
        // 85.
        const auto level = static_cast<std::uint8_t>(n > 1 ? i * 255 / (n - 1) : 0);
        palette_[i] = {level, level, level, 0};
    }
}

std::uint8_t Image::GetPixelIndex(std::int32_t x, std::int32_t y) const {
    // Rows are stored in the opposite order to y: in an image 10 high, y = 0 is storage row 9.
    const std::uint8_t* row = GetBits(height_ - 1 - y);
    switch (bpp_) {
        case 8:
            return row[x];
        case 4:
            return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        case 1:
            // The leftmost pixel sits in the highest bit: x = 10 is in byte 1, shifted down by 7 -
            // 2 = 5.
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        default:
            return 0;
    }
}

void Image::SetPixelIndex(std::int32_t x, std::int32_t y, std::uint8_t index) {
    std::uint8_t* row = GetBits(height_ - 1 - y);
    switch (bpp_) {
        case 8:
            row[x] = index;
            break;
        case 4: {
            std::uint8_t& byte = row[x >> 1];
            // Two pixels share the byte, so the other half is kept; index bits above the low four
            // are dropped.
            byte = (x & 1) ? ((byte & 0xF0) | (index & 0x0F))
                           : static_cast<std::uint8_t>((byte & 0x0F) | (index << 4));
            break;
        }
        case 1: {
            const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
            std::uint8_t& byte = row[x >> 3];
            byte = (index & 1) ? (byte | mask) : (byte & ~mask);
            break;
        }
        default:
            break;
    }
}

PaletteEntry Image::GetPixelColor(std::int32_t x, std::int32_t y) const {
    PaletteEntry color;
    if (bpp_ == 24) {
        const std::uint8_t* p = GetBits(height_ - 1 - y) + 3 * static_cast<std::size_t>(x);
        color = {p[0], p[1], p[2], 255};
    } else {
        color = palette_[GetPixelIndex(x, y)];
        // Palette alpha counts only while enabled; otherwise the colour is opaque, whatever the
        // entry holds.
        if (!paletteAlphaEnabled_) {
            color.alpha = 255;
        }
    }
    // The plane comes last, so it overrides palette alpha when both exist.
    if (HasAlpha()) {
        color.alpha = GetAlphaRow(height_ - 1 - y)[x];
    }
    return color;
}

void Image::SetPixelColor(std::int32_t x, std::int32_t y, PaletteEntry color) {
    // Indexed images are left unchanged, since a colour has no palette index here. The alpha in
    // the given colour is not stored either.
    if (bpp_ != 24) {
        return;
    }
    std::uint8_t* p = GetBits(height_ - 1 - y) + 3 * static_cast<std::size_t>(x);
    p[0] = color.blue;
    p[1] = color.green;
    p[2] = color.red;
}

void Image::AlphaCreate() {
    if (IsValid()) {
        // One byte per pixel, without row padding, starting fully opaque. Calling it again resets
        // an existing plane.
        alpha_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 255);
    }
}

std::uint8_t* Image::GetAlphaRow(std::int32_t storageRow) {
    // The row length is the width, not stride_: at width 5, row 2 starts at byte 10. Rows follow
    // the same order as GetBits.
    return HasAlpha() ? alpha_.data() + static_cast<std::size_t>(width_) * storageRow : nullptr;
}

const std::uint8_t* Image::GetAlphaRow(std::int32_t storageRow) const {
    return HasAlpha() ? alpha_.data() + static_cast<std::size_t>(width_) * storageRow : nullptr;
}

bool Image::AlphaPaletteIsValid() const {
    // A palette whose alpha is zero throughout, as SetGrayPalette leaves it, does not count;
    // enabling it would make every pixel transparent.
    return std::any_of(palette_.begin(), palette_.end(),
                       [](const PaletteEntry& e) { return e.alpha != 0; });
}

DibView Image::GetDIB() const {
    DibView view;
    if (!IsValid()) {
        return view;
    }
    view.width = width_;
    view.height = height_;
    view.bpp = bpp_;
    view.palette = GetPalette();
    view.paletteSize = GetPaletteSize();
    // Points into the image's own buffer, so the view must not be used after Create, Destroy or a
    // new decode.
    view.bits = bits_.data();
    view.stride = stride_;
    return view;
}

}  // namespace pictavor

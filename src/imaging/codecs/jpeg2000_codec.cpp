#include "imaging/codecs/jpeg2000_codec.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/byte_order.h"
#include "imaging/codecs/codecs.h"
#include "imaging/codecs/iso_box.h"
#include "imaging/codecs/jpeg2000_band_plan.h"
#include "imaging/codecs/jpeg2000_stream.h"
#include "imaging/codecs/pixel_loop.h"
#include "platform/display_text.h"

namespace pictavor {

using namespace jpeg2000;

namespace {

constexpr std::uint8_t kBoxSignature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                            0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr std::uint8_t kCodestreamSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};
// Decoded images with more components than grey/RGB plus alpha are refused.
constexpr OPJ_UINT32 kMaxComponents = 4;
constexpr OPJ_UINT32 kMaxPrecision = 31;
constexpr int kMaxResolutions = 6;
constexpr std::uint64_t kFreeTiles = 1024;
constexpr std::uint64_t kTilePartHeaderBytes = 14;  // SOT marker segment and SOD

// One component's samples as bytes, a picture row at a time: subsampled
// components are upsampled by repeating their samples, and samples are
// scaled to 8 bits (signed components are shifted so that their most negative
// value is black). Rows are counted from the top of the band the image holds.
// Work per sample is a table lookup: a picture has tens of millions of them.
class ComponentRows {
  public:
    ComponentRows(const opj_image_t& image, const opj_image_comp_t& comp, std::uint32_t width)
        : comp_(comp),
          y0_(image.y0),
          max_((comp.prec >= 32) ? 0xFFFFFFFFu : ((1u << comp.prec) - 1)),
          offset_(comp.sgnd ? std::int64_t{1} << (comp.prec - 1) : 0),
          columns_(width),
          row_(width) {
        for (std::uint32_t x = 0; x < width; ++x) {
            columns_[x] = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
                static_cast<std::int64_t>((image.x0 + x) / comp.dx) - comp.x0, 0, comp.w - 1));
        }
        if (max_ < kTableLimit) {
            table_.resize(std::size_t{max_} + 1);
            for (std::uint32_t v = 0; v <= max_; ++v) {
                table_[v] = ScaleToByte(v, max_);
            }
        }
    }

    PICTAVOR_PIXEL_LOOP const std::uint8_t* Row(std::uint32_t y) {
        const std::int64_t cy =
            Clamped(static_cast<std::int64_t>((y0_ + y) / comp_.dy) - comp_.y0, 0, comp_.h - 1);
        if (cy != convertedRow_) {
            Convert(comp_.data + cy * comp_.w);
            convertedRow_ = cy;
        }
        return row_.data();
    }

  private:
    static constexpr std::uint32_t kTableLimit = 1u << 16;

    PICTAVOR_PIXEL_LOOP static std::int64_t Clamped(std::int64_t v, std::int64_t low,
                                                    std::int64_t high) {
        return v < low ? low : (v > high ? high : v);
    }

    PICTAVOR_PIXEL_LOOP void Convert(const OPJ_INT32* samples) {
        const std::int64_t top = max_;
        const std::uint32_t* columns = columns_.data();
        std::uint8_t* out = row_.data();
        const std::size_t width = row_.size();
        if (table_.empty()) {
            for (std::size_t x = 0; x < width; ++x) {
                const std::int64_t v = Clamped(samples[columns[x]] + offset_, 0, top);
                out[x] = ScaleToByte(static_cast<std::uint32_t>(v), max_);
            }
            return;
        }
        const std::uint8_t* table = table_.data();
        for (std::size_t x = 0; x < width; ++x) {
            out[x] = table[Clamped(samples[columns[x]] + offset_, 0, top)];
        }
    }

    const opj_image_comp_t& comp_;
    std::uint32_t y0_;
    std::uint32_t max_;
    std::int64_t offset_;
    std::vector<std::uint32_t> columns_;  // the component column of each picture column
    std::vector<std::uint8_t> table_;     // sample to byte, for precisions up to 16 bits
    std::vector<std::uint8_t> row_;
    std::int64_t convertedRow_ = -1;
};

bool ComponentsUsable(const opj_image_t& image) {
    if (image.numcomps == 0 || image.numcomps > kMaxComponents || image.comps == nullptr) {
        return false;
    }
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        const opj_image_comp_t& c = image.comps[i];
        if (c.data == nullptr || c.w == 0 || c.h == 0 || c.dx == 0 || c.dy == 0 || c.prec == 0 ||
            c.prec > kMaxPrecision) {
            return false;
        }
    }
    return true;
}

// True when the boxed file's header box holds a palette or channel
// definitions, or when the boxes cannot be walked to tell.
bool HasChannelBoxes(std::span<const std::uint8_t> data) {
    bool found = false;
    bool seen = false;
    ForEachBox(
        data,
        [&](const IsoBox& box) {
            if (box.type != "jp2h") {
                return true;
            }
            seen = true;
            const bool walked = ForEachBox(
                box.body,
                [&](const IsoBox& inner) {
                    found = inner.type == "pclr" || inner.type == "cdef";
                    return !found;
                },
                BoxTail::kIgnored);
            found = found || !walked;
            return false;
        },
        BoxTail::kIgnored);
    return found || !seen;
}

// The codestream: the whole data, or the body of the boxed file's
// codestream box (empty when there is none).
std::span<const std::uint8_t> CodestreamOf(std::span<const std::uint8_t> data, bool boxed) {
    if (!boxed) {
        return data;
    }
    return FindBox(data, "jp2c");
}

// True when the size marker declares more tiles than the file can hold. The
// library sets up every tile's coding parameters (kilobytes each) as it
// reads the main header, so a few hundred bytes declaring tiles of 8 x 8
// pixels over a wide picture would cost hundreds of megabytes. Each tile
// takes at least one tile-part header in the file; up to kFreeTiles are
// allowed whatever the file's size.
bool DeclaresImplausibleTiles(std::span<const std::uint8_t> codestream) {
    // The start marker, the size marker's code, length and capabilities,
    // then picture and tile geometry.
    constexpr std::size_t kGeometry = 8;
    if (codestream.size() < kGeometry + 32 || codestream[2] != 0xFF || codestream[3] != 0x51) {
        return false;  // the library finds out
    }
    const auto field = [&](int i) { return LoadU32BE(codestream.data() + kGeometry + 4 * i); };
    const std::uint64_t width = field(0), height = field(1);
    const std::uint64_t tileWidth = field(4), tileHeight = field(5);
    const std::uint64_t tileX = field(6), tileY = field(7);
    if (tileWidth == 0 || tileHeight == 0 || tileX >= width || tileY >= height) {
        return false;
    }
    const std::uint64_t tiles = ((width - tileX + tileWidth - 1) / tileWidth) *
                                ((height - tileY + tileHeight - 1) / tileHeight);
    return tiles > kFreeTiles && tiles > codestream.size() / kTilePartHeaderBytes;
}

// What the samples decoded into: every band must give the same.
struct SampleLayout {
    int colourSpace = 0;
    std::vector<std::array<OPJ_UINT32, 4>> components;  // dx, dy, precision, signed

    bool operator==(const SampleLayout&) const = default;
};

SampleLayout LayoutOf(const opj_image_t& image) {
    SampleLayout layout{static_cast<int>(image.color_space), {}};
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        const opj_image_comp_t& c = image.comps[i];
        layout.components.push_back({c.dx, c.dy, c.prec, c.sgnd});
    }
    return layout;
}

std::uint8_t ClampToByte(double v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Colour order of the decoded samples.
enum class Model { kGrey, kRgb, kYcc, kCmyk };

Model ModelOf(const opj_image_t& source) {
    if (source.numcomps < 3) {
        return Model::kGrey;
    }
    if (source.color_space == OPJ_CLRSPC_SYCC) {
        return Model::kYcc;
    }
    if (source.color_space == OPJ_CLRSPC_CMYK && source.numcomps == 4) {
        return Model::kCmyk;
    }
    return Model::kRgb;
}

// The component after the colour ones is alpha (CMYK has none left).
bool HasAlphaComponent(const opj_image_t& source) {
    const Model model = ModelOf(source);
    return model != Model::kCmyk && source.numcomps > (model == Model::kGrey ? 1u : 3u);
}

// An image of the picture's size and the decoded components' kind.
bool CreateFor(const opj_image_t& decoded, std::int32_t width, std::int32_t height, Image& image) {
    const bool colour = decoded.numcomps >= 3;
    if (!image.Create(width, height, colour ? 24 : 8)) {
        return false;
    }
    if (!colour) {
        image.SetGrayPalette();
    }
    if (HasAlphaComponent(decoded)) {
        image.AlphaCreate();
    }
    return true;
}

// Puts one picture row of component bytes into the image's colour order.
PICTAVOR_PIXEL_LOOP void Interleave(Model model,
                                    const std::array<const std::uint8_t*, kMaxComponents>& c,
                                    std::uint32_t width, std::uint8_t* row) {
    switch (model) {
        case Model::kGrey:
            std::memcpy(row, c[0], width);
            return;
        case Model::kRgb:
            for (std::uint32_t x = 0; x < width; ++x, row += 3) {
                row[0] = c[2][x];
                row[1] = c[1][x];
                row[2] = c[0][x];
            }
            return;
        case Model::kYcc:
            for (std::uint32_t x = 0; x < width; ++x, row += 3) {
                const double luma = c[0][x];
                const double cb = c[1][x] - 128.0;
                const double cr = c[2][x] - 128.0;
                row[0] = ClampToByte(luma + 1.772 * cb);
                row[1] = ClampToByte(luma - 0.344136 * cb - 0.714136 * cr);
                row[2] = ClampToByte(luma + 1.402 * cr);
            }
            return;
        case Model::kCmyk:
            for (std::uint32_t x = 0; x < width; ++x, row += 3) {
                const unsigned white = 255u - c[3][x];
                const auto ink = [&](int k) {
                    return static_cast<std::uint8_t>((255u - c[k][x]) * white / 255u);
                };
                row[0] = ink(2);
                row[1] = ink(1);
                row[2] = ink(0);
            }
            return;
    }
}

// Converts the band the library holds into picture rows [firstRow,
// firstRow + rows).
PICTAVOR_PIXEL_LOOP void FillRows(const opj_image_t& source, std::int32_t firstRow,
                                  std::int32_t rows, Image& image) {
    const Model model = ModelOf(source);
    const OPJ_UINT32 alphaIndex = model == Model::kGrey ? 1 : 3;
    const auto width = static_cast<std::uint32_t>(image.GetWidth());
    std::vector<ComponentRows> components;
    for (OPJ_UINT32 i = 0; i < source.numcomps; ++i) {
        components.emplace_back(source, source.comps[i], width);
    }
    const bool hasAlpha = image.HasAlpha();
    std::array<const std::uint8_t*, kMaxComponents> c{};
    for (std::int32_t y = 0; y < rows; ++y) {
        for (std::size_t i = 0; i < components.size(); ++i) {
            c[i] = components[i].Row(static_cast<std::uint32_t>(y));
        }
        const std::int32_t storageRow = StorageRow(image, firstRow + y);
        Interleave(model, c, width, image.GetBits(storageRow));
        if (hasAlpha) {
            std::memcpy(image.GetAlphaRow(storageRow), c[alphaIndex], width);
        }
    }
}

OPJ_CODEC_FORMAT CodecFormat(Jpeg2000Codec::Variant variant) {
    return variant == Jpeg2000Codec::Variant::kBoxed ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K;
}

// --- encoding -------------------------------------------------------------

int ResolutionsFor(std::int32_t width, std::int32_t height) {
    // Each level halves the picture; the smallest must keep a pixel.
    int levels = 1;
    std::int32_t side = std::min(width, height);
    while (levels < kMaxResolutions && side >= 2) {
        side /= 2;
        ++levels;
    }
    return levels;
}

OpjImagePtr MakeOpjImage(const Image& image) {
    const bool colour = image.GetBpp() == 24;
    const bool withAlpha = image.HasAlpha();
    const OPJ_UINT32 count = (colour ? 3 : 1) + (withAlpha ? 1 : 0);
    const auto width = static_cast<OPJ_UINT32>(image.GetWidth());
    const auto height = static_cast<OPJ_UINT32>(image.GetHeight());
    opj_image_cmptparm_t params[kMaxComponents];
    std::memset(params, 0, sizeof(params));
    for (OPJ_UINT32 i = 0; i < count; ++i) {
        params[i].dx = 1;
        params[i].dy = 1;
        params[i].w = width;
        params[i].h = height;
        params[i].prec = 8;
        params[i].sgnd = 0;
    }
    OpjImagePtr target(opj_image_create(count, params, colour ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
    if (!target) {
        return target;
    }
    target->x0 = 0;
    target->y0 = 0;
    target->x1 = width;
    target->y1 = height;
    if (withAlpha) {
        target->comps[count - 1].alpha = 1;
    }
    const PaletteEntry* palette = image.GetPalette();
    for (OPJ_UINT32 y = 0; y < height; ++y) {
        const auto storage = StorageRow(image, static_cast<std::int32_t>(y));
        const std::uint8_t* row = image.GetBits(storage);
        const std::uint8_t* alpha = image.GetAlphaRow(storage);
        for (OPJ_UINT32 x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            if (colour) {
                target->comps[0].data[at] = row[3 * x + 2];
                target->comps[1].data[at] = row[3 * x + 1];
                target->comps[2].data[at] = row[3 * x];
            } else {
                target->comps[0].data[at] =
                    palette[image.GetPixelIndex(static_cast<std::int32_t>(x),
                                                static_cast<std::int32_t>(y))]
                        .red;
            }
            if (withAlpha) {
                target->comps[count - 1].data[at] = alpha[x];
            }
        }
    }
    return target;
}

}  // namespace

bool Jpeg2000Codec::Probe(std::span<const std::uint8_t> data) const {
    if (variant_ == Variant::kBoxed) {
        return data.size() >= sizeof(kBoxSignature) &&
               std::memcmp(data.data(), kBoxSignature, sizeof(kBoxSignature)) == 0;
    }
    return data.size() >= sizeof(kCodestreamSignature) &&
           std::memcmp(data.data(), kCodestreamSignature, sizeof(kCodestreamSignature)) == 0;
}

// Grey becomes an 8-bit grey-ramp image, colour 24 bits; a second (grey) or
// fourth (colour) component becomes the alpha plane. Subsampled components
// are upsampled by repetition.
ImageStatus Jpeg2000Codec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    if (!Probe(data)) {
        return ImageStatus::kNotAnImage;
    }
    if (DeclaresImplausibleTiles(CodestreamOf(data, variant_ == Variant::kBoxed))) {
        return ImageStatus::kNotAnImage;
    }
    auto pass = std::make_unique<DecodePass>(data);
    if (!pass->ReadHeader(CodecFormat(variant_))) {
        return ImageStatus::kNotAnImage;
    }
    const opj_image_t& header = pass->Image();
    const std::uint64_t width = header.x1 > header.x0 ? header.x1 - header.x0 : 0;
    const std::uint64_t height = header.y1 > header.y0 ? header.y1 - header.y0 : 0;
    if (width == 0 || height == 0 || header.numcomps == 0 || header.numcomps > kMaxComponents) {
        return ImageStatus::kNotAnImage;
    }
    // The image keeps about a byte per component and pixel: the limit applies
    // to samples, so that a picture of four components stays within what
    // one of three may reach.
    if (!WithinPixelLimit(width, height) || width * height * header.numcomps > kMaxImagePixels) {
        return ImageStatus::kTooLarge;
    }
    const CodestreamInfoPtr tiles(opj_get_cstr_info(pass->Codec()));
    // One codec may decode area after area of a single-tile stream, keeping
    // the coded data and the code-blocks two areas share. Boxed files whose
    // palette or channel definitions the library applies only once, and
    // tiled streams, are read afresh for each band.
    const bool reuse = tiles != nullptr && tiles->tw == 1 && tiles->th == 1 &&
                       (variant_ == Variant::kCodestream || !HasChannelBoxes(data));
    std::uint64_t rows = bandRows_ != 0 ? bandRows_ : RowsWithinBudget(header, width, height);
    const BandPlan plan(header, tiles.get(), rows);
    if (!plan.Keeps(rows, height)) {
        return ImageStatus::kTooLarge;
    }
    const std::uint32_t top = header.y0;
    const std::uint32_t end = header.y1;
    SampleLayout layout;  // the first band's
    for (std::uint32_t bandTop = top; bandTop < end;) {
        const std::uint32_t bandBottom = plan.Single() ? end : plan.BottomOf(bandTop, end);
        if (bandTop != top && !reuse) {
            pass = std::make_unique<DecodePass>(data);
            if (!pass->ReadHeader(CodecFormat(variant_))) {
                return ImageStatus::kNotAnImage;
            }
        }
        const bool whole = bandTop == top && bandBottom == end;
        if (!pass->DecodeRows(bandTop, bandBottom, whole, bandBottom == end)) {
            return ImageStatus::kNotAnImage;
        }
        const opj_image_t& band = pass->Image();
        if (!ComponentsUsable(band) || band.y0 != bandTop || band.y1 != bandBottom) {
            return ImageStatus::kNotAnImage;
        }
        if (bandTop == top) {
            if (!CreateFor(band, static_cast<std::int32_t>(width),
                           static_cast<std::int32_t>(height), image)) {
                return ImageStatus::kTooLarge;
            }
            layout = LayoutOf(band);
        } else if (LayoutOf(band) != layout) {
            return ImageStatus::kNotAnImage;
        }
        FillRows(band, static_cast<std::int32_t>(bandTop - top),
                 static_cast<std::int32_t>(bandBottom - bandTop), image);
        bandTop = bandBottom;
    }
    return ImageStatus::kOk;
}

// Lossless by default: the reversible 5/3 wavelet, one quality layer, the
// reversible colour transform for RGB. 24-bit images and grey-ramp images
// are written (the alpha plane as an extra component); other paletted
// images are refused.
ImageStatus Jpeg2000Codec::Encode(const Image& image, const EncodeOptions&,
                                  std::vector<std::uint8_t>& out) const {
    if (image.GetBpp() != 24 && !image.IsGrayRamp()) {
        return ImageStatus::kRefused;
    }
    OpjImagePtr source = MakeOpjImage(image);
    CodecPtr codec(opj_create_compress(CodecFormat(variant_)));
    if (!source || !codec) {
        return ImageStatus::kRefused;
    }
    SilenceMessages(codec.get());
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.irreversible = 0;
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0;  // no rate target: lossless
    params.cp_disto_alloc = 1;
    params.numresolution = ResolutionsFor(image.GetWidth(), image.GetHeight());
    params.tcp_mct = image.GetBpp() == 24 ? 1 : 0;
    if (!opj_setup_encoder(codec.get(), &params, source.get())) {
        return ImageStatus::kRefused;
    }
    WriteBuffer buffer{out, 0};
    StreamPtr stream = MakeWriteStream(buffer);
    if (!stream) {
        return ImageStatus::kRefused;
    }
    const bool written = opj_start_compress(codec.get(), source.get(), stream.get()) &&
                         opj_encode(codec.get(), stream.get()) &&
                         opj_end_compress(codec.get(), stream.get());
    if (!written) {
        out.clear();
        return ImageStatus::kRefused;
    }
    return ImageStatus::kOk;
}

std::unique_ptr<Codec> MakeJp2Codec() {
    return std::make_unique<Jpeg2000Codec>(Jpeg2000Codec::Variant::kBoxed);
}

std::unique_ptr<Codec> MakeJpcCodec() {
    return std::make_unique<Jpeg2000Codec>(Jpeg2000Codec::Variant::kCodestream);
}

}  // namespace pictavor

namespace pictavor {

// JPEG 2000 in its JP2 box file.
constinit const FormatDescriptor kJp2Format{
    .format = kFormatJp2,
    .row = 13,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "JP2 files"),
    .extension = u".jp2",
    .patterns = u"*.j2k;*.jp2",
    .commandLineName = "jp2",
    .fuzzName = "jp2",
    .hasEncoder = true,
    .options = kKeepsAlpha,
    .makeCodec = MakeJp2Codec,
};

// A bare JPEG 2000 codestream.
constinit const FormatDescriptor kJpcFormat{
    .format = kFormatJpc,
    .row = 9,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "JPC files"),
    .extension = u".j2c",
    .patterns = u"*.j2c;*.jpc",
    .commandLineName = "jpc",
    .fuzzName = "j2k",
    .hasEncoder = true,
    .options = kKeepsAlpha,
    .makeCodec = MakeJpcCodec,
};

}  // namespace pictavor

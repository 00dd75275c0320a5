/*
 * Converts the samples of a decoded band into rows of our image. ComponentsUsable has to pass
 * first, since the other functions divide by the subsamplings and index by component without
 * checking. CreateFor then makes the image once for the whole picture, and FillRows is run for
 * each band: it brings each component to a row of bytes at picture width, then interleaves those
 * rows in the image's colour order. The component count and colour space decide the colour model,
 * and with it whether there is an alpha plane.
 */
#include "imaging/codecs/jpeg2000_samples.h"

#include <algorithm>
#include <cstring>

#include "imaging/codecs/byte_cursor.h"
#include "imaging/codecs/pixel_loop.h"

namespace pictavor::jpeg2000 {

namespace {

constexpr OPJ_UINT32 kMaxPrecision = 31;

// One component's samples as bytes, a picture row at a time: subsampled
// components are upsampled by repeating their samples, and samples are
// scaled to 8 bits (signed components are shifted so that their most negative
// value is black). Rows are counted from the top of the band the image holds.
// Work per sample is a table lookup: a picture has tens of millions of them.
class ComponentRows {
  public:
    // Signed samples are moved up by half the range: at 8 bits the offset is 128, so -128 becomes
    // 0 and 127 becomes 255. The precision must be at least 1, or the shift for the offset would
    // be negative.
    ComponentRows(const opj_image_t& image, const opj_image_comp_t& comp, std::uint32_t width)
        : comp_(comp),
          y0_(image.y0),
          max_((comp.prec >= 32) ? 0xFFFFFFFFu : ((1u << comp.prec) - 1)),
          offset_(comp.sgnd ? std::int64_t{1} << (comp.prec - 1) : 0),
          columns_(width),
          row_(width) {
        // Maps picture columns to component columns once, so that the loops per sample need no
        // division. With dx 2 and an origin of 0 the columns run 0, 0, 1, 1. With an origin of 1
        // the component starts at 1, and the first column gives 0 - 1 = -1, which the clamp turns
        // into 0.
        for (std::uint32_t x = 0; x < width; ++x) {
            columns_[x] = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
                static_cast<std::int64_t>((image.x0 + x) / comp.dx) - comp.x0, 0, comp.w - 1));
        }
        // Up to 16 bits the table has at most 65536 entries; deeper samples leave it empty, which
        // tells Convert to scale each one itself.
        if (max_ < kTableLimit) {
            table_.resize(std::size_t{max_} + 1);
            for (std::uint32_t v = 0; v <= max_; ++v) {
                table_[v] = ScaleToByte(v, max_);
            }
        }
    }

    // The returned pointer is to this object's one row buffer and its contents last until another
    // component row is converted. With dy 2, picture rows 0 and 1 both fall on component row 0, so
    // the second call returns the bytes already made.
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

    // Samples may lie outside the nominal range after lossy decoding, so they are clamped before
    // the lookup; otherwise the index could leave the table. The offset is 64-bit, so adding it
    // cannot overflow.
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

    // Held by reference: the decoded image must outlive this object.
    const opj_image_comp_t& comp_;
    std::uint32_t y0_;
    std::uint32_t max_;
    std::int64_t offset_;
    std::vector<std::uint32_t> columns_;  // the component column of each picture column
    std::vector<std::uint8_t> table_;     // sample to byte, for precisions up to 16 bits
    std::vector<std::uint8_t> row_;
    // No clamped row is negative, so -1 makes the first call convert.
    std::int64_t convertedRow_ = -1;
};

std::uint8_t ClampToByte(double v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Colour order of the decoded samples.
enum class Model { kGrey, kRgb, kYcc, kCmyk };

// One or two components are grey whatever the colour space says. CMYK needs all four components;
// with three it is taken as RGB.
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

// Puts one picture row of component bytes into the image's colour order.
PICTAVOR_PIXEL_LOOP void Interleave(Model model,
                                    const std::array<const std::uint8_t*, kMaxComponents>& c,
                                    std::uint32_t width, std::uint8_t* row) {
    switch (model) {
        case Model::kGrey:
            // The image has a grey palette, so the grey byte serves directly as the pixel index.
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
                // Chroma is centred on 128. Luma 100, cb 128 and cr 228 give red 240, green 28 and
                // blue 100, with fractions cut off; strong chroma can leave 0 to 255, hence the
                // clamping.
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
                // A sample of 0 means no ink. Black scales down what each ink leaves: cyan 55 with
                // black 155 gives red 200 * 100 / 255 = 78.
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

}  // namespace

// Guards what the conversion relies on: no more components than FillRows' fixed array holds,
// subsamplings that can be divided by, at least one row and column to clamp to, and a precision
// whose shifts are defined.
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

// Component sizes and origins are left out, because they may differ between bands of the same
// picture.
SampleLayout LayoutOf(const opj_image_t& image) {
    SampleLayout layout{static_cast<int>(image.color_space), {}};
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        const opj_image_comp_t& c = image.comps[i];
        layout.components.push_back({c.dx, c.dy, c.prec, c.sgnd});
    }
    return layout;
}

// Three or more components make a 24-bit image, the same split as ModelOf, so that Interleave
// later writes as many bytes per pixel as the rows have.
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

// The image must be of the kind CreateFor makes for this source, and the rows must lie within it.
// Asking for more rows than the band holds repeats its last one.
PICTAVOR_PIXEL_LOOP void FillRows(const opj_image_t& source, std::int32_t firstRow,
                                  std::int32_t rows, Image& image) {
    const Model model = ModelOf(source);
    // For CMYK index 3 is black, but CreateFor gives such a picture no alpha plane, so it is not
    // copied there.
    const OPJ_UINT32 alphaIndex = model == Model::kGrey ? 1 : 3;
    const auto width = static_cast<std::uint32_t>(image.GetWidth());
    std::vector<ComponentRows> components;
    // Built anew for each call, as the converters remember the band's origin and the last row
    // converted.
    for (OPJ_UINT32 i = 0; i < source.numcomps; ++i) {
        components.emplace_back(source, source.comps[i], width);
    }
    const bool hasAlpha = image.HasAlpha();
    std::array<const std::uint8_t*, kMaxComponents> c{};
    for (std::int32_t y = 0; y < rows; ++y) {
        for (std::size_t i = 0; i < components.size(); ++i) {
            c[i] = components[i].Row(static_cast<std::uint32_t>(y));
        }
        // Source rows count from the band's top, target rows from the picture's: with firstRow
        // 256, band row 0 lands in picture row 256.
        const std::int32_t storageRow = StorageRow(image, firstRow + y);
        Interleave(model, c, width, image.GetBits(storageRow));
        if (hasAlpha) {
            std::memcpy(image.GetAlphaRow(storageRow), c[alphaIndex], width);
        }
    }
}

}  // namespace pictavor::jpeg2000

/*
 * Plugs the TIFF reader and writer into the Codec interface: probing looks at the signature alone,
 * decoding is handed straight on, and encoding never leaves a partial file behind. The class is
 * local to this unit and is created through the factory, which the format descriptor carries.
 */
#include "imaging/codecs/tiff_codec.h"

#include "imaging/codecs/tiff_reader.h"
#include "imaging/codecs/tiff_writer.h"
#include "platform/display_text.h"

namespace pictavor {

namespace {

class TiffCodec final : public Codec {
  public:
    ImageFormat Format() const override { return kFormatTif; }

    bool Probe(std::span<const std::uint8_t> data) const override {
        if (data.size() < 4) {
            return false;
        }
        // The number after the byte-order mark is 42 (classic) or 43 (BigTIFF), low byte first
        // here: 49 49 2A 00 passes, 49 49 00 2A does not.
        const bool little =
            data[0] == 'I' && data[1] == 'I' && data[3] == 0 && (data[2] == 42 || data[2] == 43);
        const bool big =
            data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
        return little || big;
    }

    ImageStatus Decode(std::span<const std::uint8_t> data, Image& image) const override {
        return tiff::ReadTiff(data, image);
    }

    ImageStatus Encode(const Image& image, const EncodeOptions&,
                       std::vector<std::uint8_t>& out) const override {
        out.clear();
        const ImageStatus status = tiff::WriteTiff(image, out);
        if (status != ImageStatus::kOk) {
            // The writer may have stored part of a file before failing; the caller gets an empty
            // vector with the error.
            out.clear();
        }
        return status;
    }
};

}  // namespace

std::unique_ptr<Codec> MakeTiffCodec() {
    return std::make_unique<TiffCodec>();
}

}  // namespace pictavor

namespace pictavor {

// TIFF.
constinit const FormatDescriptor kTiffFormat{
    .format = kFormatTif,
    .row = 6,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "TIF files"),
    .extension = u".tif",
    .patterns = u"*.tif;*.tiff",
    .commandLineName = "tif",
    .fuzzName = "tiff",
    .hasEncoder = true,
    .options = kKeepsAlpha | kKeepsProfile | kKeepsExif,
    .makeCodec = MakeTiffCodec,
};

}  // namespace pictavor

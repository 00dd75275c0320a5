#include "imaging/codecs/metafile_codec.h"

#include "imaging/codecs/codecs.h"
#include "imaging/metafile/emf_player.h"
#include "imaging/metafile/metafile_canvas.h"
#include "imaging/metafile/wmf_player.h"
#include "platform/display_text.h"

namespace pictavor {

namespace {

// cairo's image surfaces stop at this many pixels per side.
constexpr std::int64_t kMaxCairoSide = 32767;
// A few bytes of header can declare any canvas; the raster (and the picture
// beside it) is only worth its memory when records draw on it. Any canvas up
// to 4096 x 4096 is played; a larger one needs a drawing record for each
// megapixel.
constexpr std::uint64_t kCanvasOfAnyFile = 4096 * 4096;
constexpr std::uint64_t kCanvasPerDrawingRecord = 1024 * 1024;

bool CanvasWithinLimits(std::uint64_t width, std::uint64_t height, std::size_t drawingRecords) {
    const std::uint64_t pixels = width * height;
    return width <= kMaxCairoSide && height <= kMaxCairoSide && pixels <= kMaxImagePixels &&
           pixels <= kCanvasOfAnyFile + drawingRecords * kCanvasPerDrawingRecord;
}

template <typename Player>
ImageStatus Render(Player& player, Image& image) {
    const std::int64_t width = player.Width();
    const std::int64_t height = player.Height();
    if (!CanvasWithinLimits(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                            player.DrawingRecords())) {
        return ImageStatus::kTooLarge;
    }
    metafile::MetafileCanvas canvas(static_cast<std::int32_t>(width),
                                    static_cast<std::int32_t>(height), player.DevicePixelsPerMm(),
                                    player.DeviceToRaster());
    if (!canvas.Ok()) {
        return ImageStatus::kTooLarge;  // cairo could not allocate the raster
    }
    if (!player.Play(canvas)) {
        return ImageStatus::kNotAnImage;
    }
    if (canvas.OverBudget()) {
        return ImageStatus::kTooLarge;
    }
    if (!canvas.CopyTo(image)) {
        image.Destroy();
        return ImageStatus::kNotAnImage;
    }
    return ImageStatus::kOk;
}

}  // namespace

bool MetafileCodec::Probe(std::span<const std::uint8_t> data) const {
    return metafile::EmfPlayer::Probe(data) || metafile::WmfPlayer::Probe(data);
}

ImageStatus MetafileCodec::Decode(std::span<const std::uint8_t> data, Image& image) const {
    if (metafile::EmfPlayer::Probe(data)) {
        metafile::EmfPlayer player(data);
        return player.ReadHeader() ? Render(player, image) : ImageStatus::kNotAnImage;
    }
    metafile::WmfPlayer player(data);
    return player.ReadHeader() ? Render(player, image) : ImageStatus::kNotAnImage;
}

namespace {

template <typename Player>
bool MeasureWith(Player player, std::int64_t& width, std::int64_t& height) {
    if (!player.ReadHeader()) {
        return false;
    }
    width = player.Width();
    height = player.Height();
    return true;
}

}  // namespace

bool MeasureMetafile(std::span<const std::uint8_t> data, std::int64_t& width,
                     std::int64_t& height) {
    if (metafile::EmfPlayer::Probe(data)) {
        return MeasureWith(metafile::EmfPlayer(data), width, height);
    }
    return MeasureWith(metafile::WmfPlayer(data), width, height);
}

std::unique_ptr<Codec> MakeMetafileCodec() {
    return std::make_unique<MetafileCodec>();
}

}  // namespace pictavor

namespace pictavor {

// WMF and EMF (read only; their fuzz target is written by hand).
constinit const FormatDescriptor kMetafileFormat{
    .format = kFormatWmf,
    .row = 14,
    .rowText = PICTAVOR_DISPLAY_TEXT("FormatTable", "WMF EMF files"),
    .extension = u".wmf",
    .patterns = u"*.wmf,*.emf",
    .commandLineName = "wmf",
    .fuzzName = "",
    .hasEncoder = false,
    .options = 0,
    .makeCodec = MakeMetafileCodec,
};

}  // namespace pictavor

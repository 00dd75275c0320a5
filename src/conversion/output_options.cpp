/*
 * Turns a run's stored settings into one OutputOptions value, putting a default in place of a
 * quality, colour or file choice it cannot use. The kLossyFormats table ties a format code to its
 * quality setting and default quality. Reading the settings, listing the formats with a quality
 * and both lookups by code go through it, so they agree on which formats have one.
 */
#include "conversion/output_options.h"

#include <array>

#include "imaging/image_format.h"
#include "imaging/transparency.h"
#include "platform/text.h"

namespace pictavor {

namespace {

struct LossyFormat {
    std::uint32_t format;
    std::u16string_view setting;
    std::int32_t defaultQuality;
};

// The encoders' own defaults on the common scale: JPEG 90, WebP 94, the
// AVIF quantizer 7 (quality 89), HEIC 54 and the JPEG XL distance 0.95
// (between 90 and 91).
constexpr std::array<LossyFormat, 5> kLossyFormats{{
    {kFormatJpg, setting::kQualityJpeg, 90},
    {kFormatWebp, setting::kQualityWebp, 94},
    {kFormatAvif, setting::kQualityAvif, 89},
    {kFormatHeif, setting::kQualityHeic, 54},
    {kFormatJxl, setting::kQualityJxl, 90},
}};

const LossyFormat* LossyFormatOf(std::uint32_t formatCode) {
    for (const LossyFormat& lossy : kLossyFormats) {
        if (lossy.format == formatCode) {
            return &lossy;
        }
    }
    return nullptr;
}

MetadataPolicy MetadataPolicyOf(SettingValues& settings) {
    // Keeping metadata is asked first: with it off, the location flag has no effect.
    if (!settings.Flag(setting::kKeepMetadata)) {
        return MetadataPolicy::kDrop;
    }
    return settings.Flag(setting::kRemoveLocation) ? MetadataPolicy::kKeepWithoutLocation
                                                   : MetadataPolicy::kKeep;
}

}  // namespace

EncodeOptions OutputOptions::EncodingFor(std::uint32_t formatCode) const {
    // Unlike operator[], find adds no entry. A format without one gets 0, which EncodingForPicture
    // reads as leave to choose the quality by look.
    const auto it = quality.find(formatCode);
    return EncodeOptions{it != quality.end() ? it->second : 0};
}

OutputOptions OutputOptionsFrom(SettingValues& settings) {
    OutputOptions options;
    options.format = settings.Number(setting::kFormat);
    for (const LossyFormat& lossy : kLossyFormats) {
        const std::uint32_t quality = settings.Number(lossy.setting);
        // Out of range (a hand-edited file): the format's own default.
        if (quality >= 1 && quality <= 100) {
            options.quality[lossy.format] = static_cast<std::int32_t>(quality);
        }
    }
    const std::u16string background = settings.Text(setting::kBackgroundColour);
    // Text that does not parse leaves the white background set by OutputOptions.
    if (const auto colour = ParseColour(ToUtf8(background))) {
        options.background = *colour;
    }
    options.metadata = MetadataPolicyOf(settings);
    options.coloursToSrgb = settings.Flag(setting::kColourToSrgb);
    const std::uint32_t existing = settings.Number(setting::kExistingFiles);
    // Checked before the cast, as kRename, 2, is the last known value: a stored 3 becomes
    // kOverwrite.
    options.existing = existing <= static_cast<std::uint32_t>(ExistingOutput::kRename)
                           ? static_cast<ExistingOutput>(existing)
                           : ExistingOutput::kOverwrite;
    options.filter = settings.Number(setting::kResizeFilter) == 1 ? ResizeFilter::kSmooth
                                                                  : ResizeFilter::kNearest;
    // Stored as the opposite: the flag keeps the orientation, the option turns the picture.
    options.turnUpright = !settings.Flag(setting::kKeepStoredOrientation);
    options.keepFolderStructure = settings.Flag(setting::kSaveFolderStructure);
    return options;
}

std::span<const std::uint32_t> FormatsWithQuality() {
    // Static, so that the returned span stays valid after the call; the codes are taken from the
    // table at compile time, in its order.
    static constexpr std::array<std::uint32_t, kLossyFormats.size()> kCodes = [] {
        std::array<std::uint32_t, kLossyFormats.size()> codes{};
        for (std::size_t i = 0; i < kLossyFormats.size(); ++i) {
            codes[i] = kLossyFormats[i].format;
        }
        return codes;
    }();
    return kCodes;
}

std::u16string_view QualitySettingOf(std::uint32_t formatCode) {
    const LossyFormat* lossy = LossyFormatOf(formatCode);
    return lossy ? lossy->setting : std::u16string_view();
}

// 0 means the format is not in the table. The search for a quality by look also starts from this
// value, clamped to its range.
std::int32_t DefaultQualityOf(std::uint32_t formatCode) {
    const LossyFormat* lossy = LossyFormatOf(formatCode);
    return lossy ? lossy->defaultQuality : 0;
}

}  // namespace pictavor

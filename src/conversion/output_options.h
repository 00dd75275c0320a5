#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string_view>

#include "imaging/image.h"
#include "settings/setting_catalogue.h"
#include "settings/setting_values.h"

namespace pictavor {

// What a save does to an output file that exists already.
enum class ExistingOutput : std::uint32_t {
    kOverwrite,  // replaces it
    kSkip,       // leaves it, and the file counts as skipped
    kRename,     // writes "name (1).ext", "name (2).ext", ... instead
};

// What goes into the output beside the pixels.
enum class MetadataPolicy {
    kKeep,                 // EXIF, XMP and the colour profile, mended to the output
    kKeepWithoutLocation,  // the same without the GPS position
    kDrop,                 // none of them
};

// How a run's files are turned and saved, read once from the run's settings
// by OutputOptionsFrom. The desktop program and the command line fill the
// same settings, so both convert alike.
struct OutputOptions {
    std::uint32_t format = 0;  // format-table row; 0 keeps each file's own format
    // Per lossy format code, 1-100; formats not named take their own default.
    std::map<std::uint32_t, std::int32_t> quality;
    PaletteEntry background{255, 255, 255, 0};  // under transparency where it cannot go
    MetadataPolicy metadata = MetadataPolicy::kKeep;
    bool coloursToSrgb = false;  // every picture to sRGB, written without a profile
    ExistingOutput existing = ExistingOutput::kOverwrite;
    ResizeFilter filter = ResizeFilter::kNearest;
    bool turnUpright = true;          // by the photo's EXIF orientation
    bool keepFolderStructure = true;  // a subfolder's outputs go into the same subfolder

    // The encoder's options for an output of `formatCode`.
    EncodeOptions EncodingFor(std::uint32_t formatCode) const;

    friend bool operator==(const OutputOptions&, const OutputOptions&) = default;
};

OutputOptions OutputOptionsFrom(SettingValues& settings);

// The formats with a quality, as format codes, in format-table order.
std::span<const std::uint32_t> FormatsWithQuality();
// The setting holding the quality of `formatCode`, empty for a lossless format.
std::u16string_view QualitySettingOf(std::uint32_t formatCode);
// The quality a lossy format's encoder takes when none is given, on the
// 1-100 scale (the nearest value where its own default lies between two).
std::int32_t DefaultQualityOf(std::uint32_t formatCode);

}  // namespace pictavor

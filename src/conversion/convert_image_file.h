#pragma once

#include <string>

#include "conversion/name_template.h"
#include "imaging/image_format.h"
#include "settings/setting_values.h"

namespace pictavor {

// What became of one file, for front ends that tell the user (the command
// line's lines, the desktop program's run report).
struct ConversionOutcome {
    ImageStatus status = ImageStatus::kOk;  // kOk when the output file was saved
    std::u16string outputName;              // empty when the file was not loaded
    // The file was damaged and decoded only in part (what the decoder could
    // recover was converted); set together with a saved output.
    bool damaged = false;
};

// How a conversion treats what the file carries beside its pixels.
struct ConversionOptions {
    // Keep EXIF, XMP and the colour profile (mended to match the output);
    // false drops them all.
    bool keepMetadata = true;
};

// Converts the file `fileName` (a bare name) of the folder SourcePath into the
// folder DestPath: load, resize, effects, colour depth, name from the batch's
// template, save. Every option is read from `settings` at the time of the
// call. True when the output file was saved.
bool ConvertImageFile(const std::u16string& fileName, NameTemplate& nameTemplate);

// The output name of `fileName` under the batch's template, the chosen
// format's extension (or the original one) and the upper-case setting, for a
// picture of `image`'s depth. Advances the template's counter.
std::u16string OutputNameOf(const std::u16string& fileName, NameTemplate& nameTemplate,
                            SettingValues& settings, const BitsPerPixelSource& image,
                            std::int32_t requestedDepth);
bool ConvertImageFile(const std::u16string& fileName, NameTemplate& nameTemplate,
                      ConversionOutcome& outcome, SettingValues& settings = SettingValues::Global(),
                      const ConversionOptions& options = {});

}  // namespace pictavor

#include "conversion/convert_image_file.h"

#include <filesystem>
#include <string_view>

#include "conversion/color_depth.h"
#include "conversion/depth_table.h"
#include "conversion/format_table.h"
#include "conversion/resizer_table.h"
#include "imaging/codecs/jxl_codec.h"
#include "imaging/exif.h"
#include "imaging/image.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"

namespace pictavor {

namespace {

// The parts of a file name that output names are made from; all keep the
// letter case of the name.
struct NameParts {
    std::u16string title;              // the name without its full extension
    std::u16string originalExtension;  // the full extension without its dots
};

NameParts SplitName(const std::u16string& fileName) {
    const std::size_t dot = fileName.rfind(u'.');
    if (dot == std::u16string::npos) {
        return {fileName, u""};
    }
    return {fileName.substr(0, dot), ReplaceAll(fileName.substr(dot), u".", u"")};
}

// Folder text + "/" + name. Backslashes in the stored folder text separate
// folders, as they do for the batch that created the destination.
std::filesystem::path PathInFolder(const std::u16string& folder, const std::u16string& name) {
    return std::filesystem::path(ToUtf8(ReplaceAll(folder, u"\\", u"/") + u"/" + name));
}

void UpperCaseAsciiLetters(std::u16string& text) {
    for (char16_t& c : text) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - (u'a' - u'A'));
        }
    }
}

bool AnyEffect(SettingValues& settings) {
    for (std::u16string_view effect : {setting::kNormalize, setting::kGrayScale, setting::kNegative,
                                       setting::kMirror, setting::kFlip}) {
        if (settings.Flag(effect)) {
            return true;
        }
    }
    return false;
}

// The metadata as it must leave: the pixel dimensions of the saved image, and
// no embedded thumbnail once the pixels were resized or changed by an effect.
// The orientation stays, so viewers keep showing the photo upright.
void MendMetadata(Image& image, bool pixelsChanged) {
    std::vector<std::uint8_t>& exifBlock = image.Metadata().exif;
    if (exifBlock.empty()) {
        return;
    }
    exif::SetPixelDimensions(exifBlock, static_cast<std::uint32_t>(image.GetWidth()),
                             static_cast<std::uint32_t>(image.GetHeight()));
    if (pixelsChanged) {
        exif::DropThumbnail(exifBlock);
    }
}

void ApplyEffects(Image& image, SettingValues& settings) {
    if (settings.Flag(setting::kNormalize)) {
        image.HistogramNormalize();
    }
    if (settings.Flag(setting::kGrayScale)) {
        image.GrayScale();
    }
    if (settings.Flag(setting::kNegative)) {
        image.Negative();
    }
    if (settings.Flag(setting::kMirror)) {
        image.Mirror();
    }
    if (settings.Flag(setting::kFlip)) {
        image.Flip();
    }
}

// A JPEG whose pixels stay as they are becomes a JPEG XL without loss: its
// coefficients recompressed, the JPEG itself recoverable byte for byte, the
// metadata its own (the mending of MendMetadata concerns only changed
// pixels). A JPEG that libjxl cannot take goes the way of the pixels.
// The file's bytes travel here rather than with the image: the image's
// pixels can be changed through many doors, and only the conversion knows
// that none was opened.
bool SaveRecompressedJpeg(const std::filesystem::path& path, std::span<const std::uint8_t> jpeg,
                          ImageStatus& status) {
    std::vector<std::uint8_t> encoded;
    if (RecompressJpegAsJxl(jpeg, encoded) != ImageStatus::kOk) {
        return false;
    }
    status = WriteImageFile(path, encoded);
    return true;
}

Size2 TargetSize(const Image& image, SettingValues& settings) {
    Resizer& resizer = ResizerTable::Instance().Row(settings.Number(setting::kResizeType));
    ResizeParameters parameters;
    parameters.Width = static_cast<std::int32_t>(settings.Number(setting::kWidth));
    parameters.Height = static_cast<std::int32_t>(settings.Number(setting::kHeight));
    parameters.Percentage = static_cast<std::int32_t>(settings.Number(setting::kPercentage));
    return resizer.SetParametersAndComputeSize(parameters, image.GetWidth(), image.GetHeight());
}

}  // namespace

std::u16string OutputNameOf(const std::u16string& fileName, NameTemplate& nameTemplate,
                            SettingValues& settings, const BitsPerPixelSource& image,
                            std::int32_t requestedDepth) {
    const NameParts parts = SplitName(fileName);
    const FormatEntry& format = FormatTable::Instance().Row(settings.Number(setting::kFormat));
    const std::u16string formatExtension = ReplaceAll(std::u16string(format.Extension), u".", u"");
    std::u16string name = nameTemplate.MakeName(parts.title, parts.originalExtension,
                                                formatExtension, image, requestedDepth);
    if (settings.Flag(setting::kFileNameUppercase)) {
        UpperCaseAsciiLetters(name);
    }
    return name;
}

bool ConvertImageFile(const std::u16string& fileName, NameTemplate& nameTemplate) {
    ConversionOutcome ignored;
    return ConvertImageFile(fileName, nameTemplate, ignored);
}

bool ConvertImageFile(const std::u16string& fileName, NameTemplate& nameTemplate,
                      ConversionOutcome& outcome, SettingValues& settings,
                      const ConversionOptions& options) {
    outcome = {};
    const FormatEntry& format = FormatTable::Instance().Row(settings.Number(setting::kFormat));

    std::vector<std::uint8_t> file;
    const ImageStatus read =
        ReadImageFile(PathInFolder(settings.Text(setting::kSourcePath), fileName), file);
    Image image;
    if (read != ImageStatus::kOk || !image.Decode(file.data(), file.size()) || !image.IsValid()) {
        outcome.status = read != ImageStatus::kOk ? read : image.LastStatus();
        return false;
    }

    // Shrinking first spares the effects work; enlarging last keeps them off
    // the enlarged image.
    const auto [targetWidth, targetHeight] = TargetSize(image, settings);
    const bool pixelsChanged =
        targetWidth != image.GetWidth() || targetHeight != image.GetHeight() || AnyEffect(settings);
    const bool resampleFirst = image.GetWidth() >= targetWidth && image.GetHeight() >= targetHeight;
    if (resampleFirst) {
        image.Resample(targetWidth, targetHeight, 1);
    }
    ApplyEffects(image, settings);
    if (!resampleFirst) {
        image.Resample(targetWidth, targetHeight, 1);
    }

    // Row 0 keeps the format the decoder recognised, whatever the extension says.
    const std::uint32_t saveType = format.Type != 0 ? format.Type : image.GetType();
    const std::int32_t requestedDepth =
        DepthTable::Instance().Row(settings.Number(setting::kBpp)).Bpp;
    const bool depthKept = requestedDepth <= 0 || requestedDepth == image.GetBpp();
    ChangeColorDepth(image, requestedDepth);
    const bool recompressJpeg = saveType == kFormatJxl && image.GetType() == kFormatJpg &&
                                !pixelsChanged && depthKept && !image.DecodedInPart() &&
                                options.keepMetadata;
    if (!recompressJpeg) {
        std::vector<std::uint8_t>().swap(file);  // not needed: the memory goes back now
    }
    if (options.keepMetadata) {
        MendMetadata(image, pixelsChanged);
    } else {
        image.Metadata().Clear();
    }

    const std::u16string name =
        OutputNameOf(fileName, nameTemplate, settings, image, requestedDepth);
    outcome.outputName = name;
    const std::filesystem::path output = PathInFolder(settings.Text(setting::kDestPath), name);
    if (recompressJpeg && SaveRecompressedJpeg(output, file, outcome.status)) {
        return outcome.status == ImageStatus::kOk;
    }
    const bool saved = image.Save(output, saveType);
    outcome.status = image.LastStatus();
    outcome.damaged = saved && image.DecodedInPart();
    return saved;
}

}  // namespace pictavor

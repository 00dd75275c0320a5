#include "conversion/convert_image_file.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "conversion/color_depth.h"
#include "conversion/depth_table.h"
#include "conversion/format_table.h"
#include "conversion/look_target.h"
#include "conversion/resizer_table.h"
#include "imaging/codecs/jxl_codec.h"
#include "imaging/colour_management.h"
#include "imaging/exif.h"
#include "imaging/format_capabilities.h"
#include "imaging/image.h"
#include "imaging/metadata.h"
#include "imaging/orientation.h"
#include "imaging/smooth_resample.h"
#include "imaging/transparency.h"
#include "platform/shell.h"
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
// no embedded thumbnail once the pixels were turned, resized or changed by
// an effect. The orientation says how to show the pixels as they are saved:
// 1 once they were turned upright, the photo's own otherwise.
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

Size2 TargetSize(std::int32_t width, std::int32_t height, SettingValues& settings) {
    Resizer& resizer = ResizerTable::Instance().Row(settings.Number(setting::kResizeType));
    ResizeParameters parameters;
    parameters.Width = static_cast<std::int32_t>(settings.Number(setting::kWidth));
    parameters.Height = static_cast<std::int32_t>(settings.Number(setting::kHeight));
    parameters.Percentage = static_cast<std::int32_t>(settings.Number(setting::kPercentage));
    return resizer.SetParametersAndComputeSize(parameters, width, height);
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

FileConversion::FileConversion(SourceFile file, SettingValues& settings,
                               const OutputOptions& output, const ConversionOptions& options)
    : file_(std::move(file)), settings_(settings), output_(output), options_(options) {}

FileConversion::~FileConversion() = default;

FileConversion::Sizes FileConversion::SizesFor(std::int32_t width, std::int32_t height,
                                               const ImageMetadata& metadata) {
    const std::uint16_t orientation = output_.turnUpright ? exif::OrientationOf(metadata.exif) : 1;
    Sizes sizes;
    sizes.sidesSwap = orientation >= 5 && orientation <= 8;
    sizes.upright = sizes.sidesSwap ? Size2{height, width} : Size2{width, height};
    sizes.target = TargetSize(sizes.upright.first, sizes.upright.second, settings_);
    return sizes;
}

// A smooth reduction to half the size or less needs no more than the pixels
// the decoder gives at a reduced scale (a JPEG at 1/2, 1/4, 1/8): decoding
// them all is most of a batch's time. Nearest neighbour keeps the exact
// pixels it picks, so it always gets them all.
SmallestDecodeSize FileConversion::ShrinkOnLoad() {
    return [this](std::int32_t width, std::int32_t height, const ImageMetadata& metadata) {
        const Sizes sizes = SizesFor(width, height, metadata);
        const auto [targetWidth, targetHeight] = sizes.target;
        if (targetWidth <= 0 || targetHeight <= 0 || 2 * targetWidth > sizes.upright.first ||
            2 * targetHeight > sizes.upright.second) {
            return Size2{width, height};
        }
        shrunkFrom_ = Size2{width, height};
        return sizes.sidesSwap ? Size2{targetHeight, targetWidth} : sizes.target;
    };
}

bool FileConversion::Prepare() {
    outcome_ = {};
    const std::filesystem::path source =
        PathInRun(settings_.Text(setting::kSourcePath), file_.folder, file_.name);
    std::vector<std::uint8_t> file;
    const ImageStatus read = ReadImageFile(source, file);
    auto image = std::make_unique<Image>();
    const bool smooth = output_.filter == ResizeFilter::kSmooth;
    const SmallestDecodeSize shrink = ShrinkOnLoad();
    shrunkFrom_.reset();
    if (read != ImageStatus::kOk ||
        !image->Decode(file.data(), file.size(), kFormatUnknown, smooth ? &shrink : nullptr) ||
        !image->IsValid()) {
        outcome_.status = read != ImageStatus::kOk ? read : image->LastStatus();
        return false;
    }
    outcome_.bytesIn = file.size();

    // Row 0 keeps the format the decoder recognised, whatever the extension says.
    const FormatEntry& format = FormatTable::Instance().Row(output_.format);
    saveType_ = format.Type != 0 ? format.Type : image->GetType();
    requestedDepth_ = DepthTable::Instance().Row(settings_.Number(setting::kBpp)).Bpp;

    // Sizes are those of the whole picture, also when it was decoded reduced.
    const Size2 stored = shrunkFrom_.value_or(Size2{image->GetWidth(), image->GetHeight()});
    const Sizes sizes = SizesFor(stored.first, stored.second, image->Metadata());
    const bool resized = sizes.target != sizes.upright;

    // A JPEG whose pixels stay as they are is recompressed as it is: its
    // orientation and profile travel in the bitstream, so nothing is turned
    // or converted.
    const bool depthKept = requestedDepth_ <= 0 || requestedDepth_ == image->GetBpp();
    const bool recompressJpeg =
        saveType_ == kFormatJxl && image->GetType() == kFormatJpg && !resized &&
        !AnyEffect(settings_) && depthKept && !image->DecodedInPart() &&
        output_.metadata == MetadataPolicy::kKeep && output_.EncodingFor(kFormatJxl).quality == 0 &&
        !output_.coloursToSrgb;
    if (recompressJpeg) {
        jpeg_ = std::move(file);
        MendMetadata(*image, false);
        image_ = std::move(image);
        return true;
    }

    const bool turned = output_.turnUpright && TurnUpright(*image);
    ShowAsOwnerSees(*image);
    Transform(*image, sizes.target);
    FlattenWhereNoAlpha(*image);
    ChangeColorDepth(*image, requestedDepth_);
    if (output_.metadata == MetadataPolicy::kDrop) {
        image->Metadata().Clear();
    } else {
        MendMetadata(*image, turned || resized || AnyEffect(settings_));
        if (output_.metadata == MetadataPolicy::kKeepWithoutLocation) {
            RemoveLocation(image->Metadata());
        }
    }
    image_ = std::move(image);
    return true;
}

void FileConversion::ShowAsOwnerSees(Image& image) {
    ImageMetadata& metadata = image.Metadata();
    if (metadata.icc.empty()) {
        return;
    }
    const bool greyEffect =
        settings_.Flag(setting::kGrayScale) && ColourSpaceOf(metadata.icc) != IccColourSpace::kGrey;
    const bool profileGoes = output_.metadata != MetadataPolicy::kDrop && !output_.coloursToSrgb &&
                             WriterCarriesProfile(saveType_) && !greyEffect;
    if (profileGoes) {
        return;
    }
    std::string reason;
    if (!ConvertToSrgb(image, reason)) {
        // The pixels stay as they were: the output shows them uncorrected.
        outcome_.detail = reason;
    }
}

// Shrinking first spares the effects work; enlarging last keeps them off
// the enlarged image.
void FileConversion::Transform(Image& image, Size2 target) {
    const ResizeFilter filter = output_.filter;
    const auto resample = [&image, &target, filter] {
        if (filter == ResizeFilter::kSmooth) {
            ResampleSmooth(image, target.first, target.second);
        } else {
            image.Resample(target.first, target.second, 1);
        }
    };
    const bool resampleFirst =
        image.GetWidth() >= target.first && image.GetHeight() >= target.second;
    if (resampleFirst) {
        resample();
    }
    ApplyEffects(image, settings_);
    if (!resampleFirst) {
        resample();
    }
}

// Formats without alpha get the picture as it shows on the background,
// not the colours its transparent pixels happen to hide.
void FileConversion::FlattenWhereNoAlpha(Image& image) {
    if (!HasTransparency(image)) {
        return;
    }
    std::int32_t outputBpp = image.GetBpp();
    if (requestedDepth_ > 0) {
        outputBpp = requestedDepth_ == 24 ? 24 : 8;
    }
    if (WriterKeepsTransparency(saveType_, image, outputBpp)) {
        return;
    }
    FlattenOnto(image, output_.background);
}

void FileConversion::Name(NameTemplate& nameTemplate,
                          const std::function<bool(const std::filesystem::path&)>& taken) {
    if (!image_) {
        return;
    }
    outcome_.outputName =
        OutputNameOf(file_.name, nameTemplate, settings_, *image_, requestedDepth_);
    outputPath_ = PathInRun(settings_.Text(setting::kDestPath),
                            output_.keepFolderStructure ? file_.folder : u"", outcome_.outputName);
    ApplyExisting(taken);
}

void FileConversion::ApplyExisting(const std::function<bool(const std::filesystem::path&)>& taken) {
    if (output_.existing == ExistingOutput::kOverwrite || !OutputTaken(outputPath_, taken)) {
        return;
    }
    if (output_.existing == ExistingOutput::kSkip) {
        outcome_.skipped = true;
        return;
    }
    TakeFreeCopyName(taken);
}

bool FileConversion::OutputTaken(const std::filesystem::path& path,
                                 const std::function<bool(const std::filesystem::path&)>& taken) {
    std::error_code error;
    // A dangling link or a device is an existing name too.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error)) ||
           (taken && taken(path));
}

// "name (k).ext" for the first k whose name is free. Copies are numbered from
// 1 without gaps in practice, so the search gallops to a free number and
// then halves back to the first one: a few looks, not one per earlier copy.
void FileConversion::TakeFreeCopyName(
    const std::function<bool(const std::filesystem::path&)>& taken) {
    if (baseName_.empty()) {
        baseName_ = outcome_.outputName;
    }
    const NameParts parts = SplitName(baseName_);
    const std::u16string extension =
        parts.originalExtension.empty() ? u"" : u"." + parts.originalExtension;
    const std::filesystem::path folder = outputPath_.parent_path();
    const auto nameOf = [&](std::uint64_t copy) {
        return parts.title + u" (" + FromUtf8(std::to_string(copy)) + u")" + extension;
    };
    const auto isTaken = [&](std::uint64_t copy) {
        return OutputTaken(folder / ToUtf8(nameOf(copy)), taken);
    };
    std::uint64_t low = 0;  // known taken (0 stands for the name itself)
    std::uint64_t high = 1;
    while (isTaken(high)) {
        low = high;
        high *= 2;
    }
    while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        (isTaken(middle) ? low : high) = middle;
    }
    outcome_.outputName = nameOf(high);
    outputPath_ = folder / ToUtf8(outcome_.outputName);
}

bool FileConversion::WillWrite() const {
    return image_ != nullptr && !outcome_.skipped && !options_.dryRun && !outputPath_.empty();
}

bool FileConversion::Save() {
    std::unique_ptr<Image> image = std::move(image_);
    if (!image || outputPath_.empty()) {
        return false;
    }
    if (outcome_.skipped || options_.dryRun) {
        outcome_.damaged =
            !outcome_.skipped && (image->DecodedInPart() || !outcome_.detail.empty());
        return !outcome_.skipped;
    }
    if (!file_.folder.empty() && output_.keepFolderStructure) {
        CreateFolderWithParents(outputPath_.parent_path());
    }
    std::vector<std::uint8_t> encoded;
    if (!EncodeOutput(*image, encoded)) {
        return false;
    }
    const bool saved = WriteOutput(encoded);
    outcome_.damaged = saved && (image->DecodedInPart() || !outcome_.detail.empty());
    if (saved) {
        outcome_.bytesOut = encoded.size();
        if (options_.keepDates) {
            KeepSourceDate();
        }
    }
    return saved;
}

bool FileConversion::Render(std::vector<std::uint8_t>& encoded) {
    std::unique_ptr<Image> image = std::move(image_);
    if (!image || !EncodeOutput(*image, encoded)) {
        return false;
    }
    outcome_.bytesOut = encoded.size();
    outcome_.damaged = image->DecodedInPart() || !outcome_.detail.empty();
    return true;
}

// A JPEG whose pixels stay as they are becomes a JPEG XL without loss, the
// JPEG recoverable byte for byte; one that libjxl cannot take goes the way
// of the pixels.
bool FileConversion::EncodeOutput(const Image& image, std::vector<std::uint8_t>& encoded) {
    const bool recompressed =
        !jpeg_.empty() && RecompressJpegAsJxl(jpeg_, encoded) == ImageStatus::kOk;
    std::vector<std::uint8_t>().swap(jpeg_);
    if (recompressed) {
        return true;
    }
    if (!image.Encode(saveType_, encoded, EncodingForPicture(output_, saveType_, image))) {
        outcome_.status = image.LastStatus();
        if (outcome_.status == ImageStatus::kRefused ||
            outcome_.status == ImageStatus::kNoEncoder) {
            outcome_.detail = RefusalReason(saveType_, image, options_.advice);
        }
        return false;
    }
    return true;
}

// Overwriting replaces whatever regular file holds the name. Skipping and
// keeping both claim the name only while it is free, in one step, so another
// process converting into the same folder never has its output replaced:
// a name taken since it was named is skipped, or the next free copy name
// is taken instead.
bool FileConversion::WriteOutput(std::span<const std::uint8_t> encoded) {
    if (output_.existing == ExistingOutput::kOverwrite) {
        outcome_.status = WriteImageFile(outputPath_, encoded);
        NoteWriteError();
        return outcome_.status == ImageStatus::kOk;
    }
    constexpr int kAttempts = 64;  // each lost only to a name taken meanwhile
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        outcome_.status = CreateImageFile(outputPath_, encoded);
        NoteWriteError();
        if (outcome_.status != ImageStatus::kOutputExists) {
            return outcome_.status == ImageStatus::kOk;
        }
        if (output_.existing == ExistingOutput::kSkip) {
            outcome_.status = ImageStatus::kOk;
            outcome_.skipped = true;
            return false;
        }
        TakeFreeCopyName({});
    }
    return false;
}

// The system's reason for a failed write ("permission denied", "no space
// left on device"), read from errno before anything else can change it.
void FileConversion::NoteWriteError() {
    if (outcome_.status != ImageStatus::kCannotWrite) {
        return;
    }
    std::string reason = std::error_code(errno, std::generic_category()).message();
    if (!reason.empty()) {
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    outcome_.detail = "cannot write: " + reason;
}

void FileConversion::KeepSourceDate() {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(
        PathInRun(settings_.Text(setting::kSourcePath), file_.folder, file_.name), error);
    if (!error) {
        std::filesystem::last_write_time(outputPath_, time, error);
    }
}

std::string ReasonOf(const ConversionOutcome& outcome) {
    if (!outcome.detail.empty()) {
        return outcome.detail;
    }
    if (outcome.damaged) {
        return "damaged, decoded in part";
    }
    return Describe(outcome.status);
}

std::u16string InSubfolder(const std::u16string& folder, const std::u16string& name) {
    return folder.empty() ? name : folder + u"/" + name;
}

std::filesystem::path PathInRun(const std::u16string& root, const std::u16string& folder,
                                const std::u16string& name) {
    return std::filesystem::path(ToUtf8(root + u"/" + InSubfolder(folder, name)));
}

bool ConvertImageFile(const std::u16string& fileName, NameTemplate& nameTemplate) {
    ConversionOutcome ignored;
    return ConvertImageFile(fileName, nameTemplate, ignored);
}

bool ConvertImageFile(const std::u16string& fileName, NameTemplate& nameTemplate,
                      ConversionOutcome& outcome, SettingValues& settings,
                      const ConversionOptions& options) {
    const OutputOptions output = OutputOptionsFrom(settings);
    FileConversion conversion({u"", fileName}, settings, output, options);
    bool saved = false;
    if (conversion.Prepare()) {
        conversion.Name(nameTemplate);
        saved = conversion.Save();
    }
    outcome = conversion.Outcome();
    return saved;
}

}  // namespace pictavor

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conversion/name_template.h"
#include "conversion/output_options.h"
#include "conversion/refusal_reason.h"
#include "imaging/image.h"
#include "imaging/image_format.h"
#include "settings/setting_values.h"

namespace pictavor {

class Image;

// One file of a run: its folder relative to SourcePath ("" for SourcePath
// itself, "/" between folders) and its bare name. The output goes into the
// same relative folder under DestPath.
struct SourceFile {
    std::u16string folder;
    std::u16string name;
};

// What became of one file, for front ends that tell the user (the command
// line's lines, the desktop program's run report).
struct ConversionOutcome {
    ImageStatus status = ImageStatus::kOk;  // kOk when the output file was saved
    std::u16string outputName;              // empty when the file was not loaded
    // The file was damaged and decoded only in part (what the decoder could
    // recover was converted); set together with a saved output.
    bool damaged = false;
    // The output existed and was left as it was (ExistingOutput::kSkip).
    bool skipped = false;
    std::uint64_t bytesIn = 0;   // the source file's size, once loaded
    std::uint64_t bytesOut = 0;  // the saved output's size
    // Said beside the status, in words a user can act on: why the encoder
    // refused the picture and what to change, or what is wrong with a
    // damaged file that decoded whole (a colour profile that was refused).
    std::string detail;
};

// Why a file failed or is damaged, as the run's reports say it: the detail
// when there is one, otherwise what its status means.
std::string ReasonOf(const ConversionOutcome& outcome);

// How a run goes beyond the settings: what the front end asks of it.
struct ConversionOptions {
    // Loads, transforms and names as a real run does, and writes nothing.
    bool dryRun = false;
    // The output takes the source's modification time.
    bool keepDates = false;
    // Whose words a refusal's advice uses.
    AdviceFor advice = AdviceFor::kWindow;
};

// The conversion of one file in steps, so that a batch can load and save
// several files at once while naming them one after another in listing
// order: Prepare (any thread), Name (in listing order), then Save (any
// thread). The steps read the settings when they run, except the output
// options, which the run reads once.
class FileConversion {
  public:
    FileConversion(SourceFile file, SettingValues& settings, const OutputOptions& output,
                   const ConversionOptions& options = {});
    ~FileConversion();
    FileConversion(const FileConversion&) = delete;
    FileConversion& operator=(const FileConversion&) = delete;

    // Loads the file and applies the resize, the effects, the colour depth
    // and the metadata changes. False when it could not be loaded.
    bool Prepare();
    bool Prepared() const { return image_ != nullptr; }

    // Gives the prepared picture its output name from the batch's template
    // (advancing its counter), then applies the choice for an output that
    // exists: `taken` tells whether a path counts as existing beyond the
    // file system (outputs of earlier files that are not written yet).
    // Does nothing for a file that was not prepared.
    void Name(NameTemplate& nameTemplate,
              const std::function<bool(const std::filesystem::path&)>& taken = {});

    // The path the output is written to; empty before Name.
    const std::filesystem::path& OutputPath() const { return outputPath_; }
    // False for a file that was not prepared, a skipped one, and in a dry run.
    bool WillWrite() const;

    // Saves the picture under its name and frees it. True when the output was
    // saved, or would be in a dry run.
    bool Save();

    // Encodes the prepared picture into `encoded` as Save would write it,
    // writes nothing, and frees the picture. True when it encoded.
    bool Render(std::vector<std::uint8_t>& encoded);

    const ConversionOutcome& Outcome() const { return outcome_; }
    const SourceFile& File() const { return file_; }

  private:
    // Turns the picture upright and into sRGB where its output needs it;
    // a refused colour profile is noted in the outcome.
    void ShowAsOwnerSees(Image& image);
    // Resizes to `target` (the resize of the whole upright picture) and
    // applies the effects.
    void Transform(Image& image, std::pair<std::int32_t, std::int32_t> target);
    // A stored picture's size upright, and the resize target for it.
    struct Sizes {
        bool sidesSwap = false;
        std::pair<std::int32_t, std::int32_t> upright;
        std::pair<std::int32_t, std::int32_t> target;
    };
    Sizes SizesFor(std::int32_t width, std::int32_t height, const ImageMetadata& metadata);
    SmallestDecodeSize ShrinkOnLoad();
    void FlattenWhereNoAlpha(Image& image);
    void ApplyExisting(const std::function<bool(const std::filesystem::path&)>& taken);
    static bool OutputTaken(const std::filesystem::path& path,
                            const std::function<bool(const std::filesystem::path&)>& taken);
    void TakeFreeCopyName(const std::function<bool(const std::filesystem::path&)>& taken);
    bool EncodeOutput(const Image& image, std::vector<std::uint8_t>& encoded);
    bool WriteOutput(std::span<const std::uint8_t> encoded);
    void NoteWriteError();
    void KeepSourceDate();

    SourceFile file_;
    SettingValues& settings_;
    const OutputOptions& output_;
    ConversionOptions options_;
    std::unique_ptr<Image> image_;
    std::uint32_t saveType_ = 0;
    std::int32_t requestedDepth_ = 0;
    std::filesystem::path outputPath_;
    std::u16string baseName_;  // the name given, before any " (k)" copy number
    // The stored size of a picture decoded at a reduced scale.
    std::optional<std::pair<std::int32_t, std::int32_t>> shrunkFrom_;
    ConversionOutcome outcome_;
    // The source file, kept only while it is to be recompressed as it is.
    std::vector<std::uint8_t> jpeg_;
};

// `name` in the subfolder `folder` of a run's folder ("" for the folder
// itself), as a relative path text: "folder/name" or "name".
std::u16string InSubfolder(const std::u16string& folder, const std::u16string& name);

// The path of a file of the run in the folder `root` (SourcePath or
// DestPath): folder text + "/" + relative folder + "/" + name. The folder
// text is used as typed: a backslash in it is part of a name.
std::filesystem::path PathInRun(const std::u16string& root, const std::u16string& folder,
                                const std::u16string& name);

// Converts the file `fileName` (a bare name) of the folder SourcePath into the
// folder DestPath: load, resize, effects, colour depth, name from the batch's
// template, save. Every option is read from `settings` at the time of the
// call. True when the output file was saved.
bool ConvertImageFile(const std::u16string& fileName, NameTemplate& nameTemplate);

// Stands for a decoded picture of `bpp` bits per pixel when output names are
// predicted before any file is loaded.
class AssumedDepth : public BitsPerPixelSource {
  public:
    explicit AssumedDepth(std::int32_t bpp) : bpp_(bpp) {}
    std::int32_t GetBpp() const override { return bpp_; }

  private:
    std::int32_t bpp_;
};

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

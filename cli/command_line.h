#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "conversion/convert_image_file.h"
#include "settings/setting_values.h"

namespace pictavor {

// This process's part of a run split between several: file i of the whole
// listing belongs to part i mod count.
struct Shard {
    std::uint32_t index = 0;
    std::uint32_t count = 0;  // 0: the whole listing
};

// The options of pictavor-convert. The first group stands for catalogue
// settings; the rest shape the run itself.
struct CommandLine {
    std::u16string sourceFolder;                      // SourcePath
    std::u16string destinationFolder;                 // DestPath
    std::uint32_t format = 0;                         // Format (format-table row)
    std::uint32_t resizeType = 0;                     // ResizeType (resizer row)
    std::uint32_t width = 100;                        // Width
    std::uint32_t height = 100;                       // Height
    std::uint32_t percentage = 100;                   // Percentage
    std::uint32_t depth = 0;                          // BPP (depth-table row)
    bool normalize = false;                           // Normalize
    bool grayScale = false;                           // GrayScale
    bool negative = false;                            // Negative
    bool mirror = false;                              // Mirror
    bool flip = false;                                // Flip
    std::u16string renameCommand = u"{title}.{ext}";  // RenameCommand
    bool uppercase = false;                           // FileNameUppercase
    bool openDestination = false;                     // NavigateAfterConversion
    bool autoOrient = true;                           // !KeepStoredOrientation
    bool colourToSrgb = false;                        // ColourToSrgb
    std::u16string background = u"#ffffff";           // BackgroundColour
    std::uint32_t filter = 0;                         // ResizeFilter

    bool stripMetadata = false;  // !KeepMetadata: drop EXIF, XMP and colour profile
    bool stripLocation = false;  // RemoveLocation: drop the GPS position only
    bool recursive = false;      // ReadFromSubfolders: subfolders too, into the same folders
    ExistingOutput existing = ExistingOutput::kOverwrite;  // ExistingFiles
    std::int32_t quality = 0;  // Quality*: 1-100 for the lossy formats; 0: each format's default

    // Applied before the options above; only the options given override it.
    std::u16string preset;
    std::set<std::string> given;  // the long names of the options given

    bool quiet = false;     // no progress display
    std::int32_t jobs = 0;  // files at once; 0: PICTAVOR_JOBS or the cores
    bool inPlace = false;   // outputs may replace the files they come from
    bool dryRun = false;
    bool keepDates = false;
    std::string reportPath;      // JSON lines; "-" standard output; empty: none
    std::string filesFrom;       // list of files to convert; "-" standard input; empty: none
    bool nullSeparated = false;  // the list's names end with NUL, not a new line
    Shard shard;
};

// What the arguments ask for.
struct ParsedCommandLine {
    enum class Action { kConvert, kHelp, kVersion, kListPresets, kComplete, kUsageError };
    Action action = Action::kConvert;
    CommandLine options;
    std::string error;  // for kUsageError: what was wrong, one line
    // For kComplete (--complete WHAT, for the shell's completion): the words
    // that complete WHAT, one a line. WHAT is "options" for the options'
    // names, or an option for the values it takes (none for free values).
    std::string completions;
};

// Parses argv[1..]. Options and the two folders may come in any order; "--"
// ends the options. Combinations that cannot work together are usage errors.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Fills the store: the catalogue with its entered values, then the options.
void ApplyToSettings(const CommandLine& options, SettingValues& settings);
// Sets the settings the options stand for over what the store holds: with a
// preset, those of the options given; without, all of them.
void ApplyOptions(const CommandLine& options, SettingValues& settings);

// The --help text, made from the option definitions.
std::string UsageText();

}  // namespace pictavor

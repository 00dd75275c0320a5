#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "settings/setting_values.h"

namespace pictavor {

// The names of the catalogue; every access to the store uses one of these.
namespace setting {
inline constexpr std::u16string_view kSourcePath = u"SourcePath";
inline constexpr std::u16string_view kDestPath = u"DestPath";
inline constexpr std::u16string_view kFormat = u"Format";
inline constexpr std::u16string_view kBpp = u"BPP";
inline constexpr std::u16string_view kResizeType = u"ResizeType";
inline constexpr std::u16string_view kWidth = u"Width";
inline constexpr std::u16string_view kHeight = u"Height";
inline constexpr std::u16string_view kPercentage = u"Percentage";
inline constexpr std::u16string_view kGrayScale = u"GrayScale";
inline constexpr std::u16string_view kNormalize = u"Normalize";
inline constexpr std::u16string_view kNegative = u"Negative";
inline constexpr std::u16string_view kMirror = u"Mirror";
inline constexpr std::u16string_view kFlip = u"Flip";
inline constexpr std::u16string_view kNavigateAfterConversion = u"NavigateAfterConversion";
inline constexpr std::u16string_view kRenameCommand = u"RenameCommand";
inline constexpr std::u16string_view kFileNameUppercase = u"FileNameUppercase";
inline constexpr std::u16string_view kReadFromSubfolders = u"ReadFromSubfolders";
inline constexpr std::u16string_view kSaveFolderStructure = u"SaveFolderStructure";
inline constexpr std::u16string_view kPanel0 = u"Panel0";
inline constexpr std::u16string_view kPanel1 = u"Panel1";
inline constexpr std::u16string_view kPanel2 = u"Panel2";
inline constexpr std::u16string_view kPanel3 = u"Panel3";
inline constexpr std::u16string_view kPanel4 = u"Panel4";
// Beyond the first 23: how pictures come out as their owner sees them.
inline constexpr std::u16string_view kKeepStoredOrientation = u"KeepStoredOrientation";
inline constexpr std::u16string_view kColourToSrgb = u"ColourToSrgb";
inline constexpr std::u16string_view kBackgroundColour = u"BackgroundColour";
inline constexpr std::u16string_view kResizeFilter = u"ResizeFilter";
// How outputs are saved: the lossy formats' quality (0: the format's own
// default), what happens to an output that exists, and the metadata kept.
inline constexpr std::u16string_view kQualityJpeg = u"QualityJPEG";
inline constexpr std::u16string_view kQualityWebp = u"QualityWebP";
inline constexpr std::u16string_view kQualityAvif = u"QualityAVIF";
inline constexpr std::u16string_view kQualityHeic = u"QualityHEIC";
inline constexpr std::u16string_view kQualityJxl = u"QualityJXL";
inline constexpr std::u16string_view kExistingFiles = u"ExistingFiles";
inline constexpr std::u16string_view kKeepMetadata = u"KeepMetadata";
inline constexpr std::u16string_view kRemoveLocation = u"RemoveLocation";
}  // namespace setting

// The output name template that re-saves each image under its own title.
inline constexpr std::u16string_view kDefaultRenameCommand = u"{title}.{ext}";
// What transparent parts of a picture become in formats without alpha.
inline constexpr std::u16string_view kDefaultBackgroundColour = u"#ffffff";

// The values of ResizeFilter.
enum class ResizeFilter : std::uint32_t { kNearest = 0, kSmooth = 1 };

enum class SettingKind { kText, kNumber, kFlag };

// A value of one kind; only the field of the setting's kind is meaningful.
struct SettingValue {
    std::u16string_view text;
    std::uint32_t number = 0;
    bool flag = false;
};

struct SettingDefinition {
    std::u16string_view name;
    SettingKind kind;
    SettingValue entered;                // value entered at start-up
    std::optional<SettingValue> forced;  // put back in the reduced edition; empty = kept
};

// The 35 settings of the program, in catalogue order.
std::span<const SettingDefinition> SettingCatalogue();

// Enters every catalogue setting with its entered value.
void EnterCatalogue(SettingValues& store);

// Puts back the forced values (used when the full feature set is off).
void PutBackForcedValues(SettingValues& store);

}  // namespace pictavor

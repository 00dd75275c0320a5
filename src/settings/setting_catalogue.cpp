/*
 * Describes the program's settings in one constant table and applies it to a store. A row gives a
 * name, a kind, the value entered at start-up and, for some rows, a forced value. EnterCatalogue
 * and PutBackForcedValues both walk the table and pass rows to Assign, which picks the store's
 * setter by kind. In this table a forced value equals the row's entered value, so putting it back
 * returns the setting to its default.
 */
#include "settings/setting_catalogue.h"

#include <array>
#include <string>

namespace pictavor {

namespace {

using namespace setting;

constexpr SettingValue Text(std::u16string_view value) {
    return {value, 0, false};
}
constexpr SettingValue Number(std::uint32_t value) {
    return {{}, value, false};
}
constexpr SettingValue Flag(bool value) {
    return {{}, 0, value};
}

constexpr auto kText = SettingKind::kText;
constexpr auto kNumber = SettingKind::kNumber;
constexpr auto kFlag = SettingKind::kFlag;
// An empty optional, which is not the same as a forced 0, false or empty text: PutBackForcedValues
// skips the row.
constexpr std::optional<SettingValue> kKept;

// Entered values are also what a setting takes when nothing is stored for it
// (a first run, or a settings file older than the setting): so panels start
// expanded and the run reads only the folder itself until asked.
const std::array<SettingDefinition, 35> kCatalogue{{
    {kSourcePath, kText, Text(u""), kKept},
    {kDestPath, kText, Text(u""), kKept},
    {kFormat, kNumber, Number(0), Number(0)},
    {kBpp, kNumber, Number(0), Number(0)},
    {kResizeType, kNumber, Number(0), Number(0)},
    {kWidth, kNumber, Number(100), Number(100)},
    {kHeight, kNumber, Number(100), Number(100)},
    {kPercentage, kNumber, Number(100), Number(100)},
    {kGrayScale, kFlag, Flag(false), Flag(false)},
    {kNormalize, kFlag, Flag(false), Flag(false)},
    {kNegative, kFlag, Flag(false), Flag(false)},
    {kMirror, kFlag, Flag(false), Flag(false)},
    {kFlip, kFlag, Flag(false), Flag(false)},
    {kNavigateAfterConversion, kFlag, Flag(false), kKept},
    {kRenameCommand, kText, Text(kDefaultRenameCommand), Text(kDefaultRenameCommand)},
    {kFileNameUppercase, kFlag, Flag(false), Flag(false)},
    {kReadFromSubfolders, kFlag, Flag(false), kKept},
    {kSaveFolderStructure, kFlag, Flag(true), kKept},
    {kPanel0, kFlag, Flag(false), kKept},
    {kPanel1, kFlag, Flag(false), kKept},
    {kPanel2, kFlag, Flag(false), kKept},
    {kPanel3, kFlag, Flag(false), kKept},
    {kPanel4, kFlag, Flag(false), kKept},
    {kKeepStoredOrientation, kFlag, Flag(false), kKept},
    {kColourToSrgb, kFlag, Flag(false), kKept},
    {kBackgroundColour, kText, Text(kDefaultBackgroundColour), kKept},
    {kResizeFilter, kNumber, Number(0), Number(0)},
    {kQualityJpeg, kNumber, Number(0), kKept},
    {kQualityWebp, kNumber, Number(0), kKept},
    {kQualityAvif, kNumber, Number(0), kKept},
    {kQualityHeic, kNumber, Number(0), kKept},
    {kQualityJxl, kNumber, Number(0), kKept},
    {kExistingFiles, kNumber, Number(0), kKept},
    {kKeepMetadata, kFlag, Flag(true), kKept},
    {kRemoveLocation, kFlag, Flag(false), kKept},
}};

// The store keeps one map per kind, so a row with the wrong kind would land where readers of that
// name do not look. The switch has no default: a new kind needs a case here or its rows are stored
// nowhere.
void Assign(SettingValues& store, const SettingDefinition& definition, const SettingValue& value) {
    switch (definition.kind) {
        case SettingKind::kText:
            store.Text(definition.name, std::u16string(value.text));
            break;
        case SettingKind::kNumber:
            store.Number(definition.name, value.number);
            break;
        case SettingKind::kFlag:
            store.Flag(definition.name, value.flag);
            break;
    }
}

}  // namespace

// The span refers to static data and stays valid for the whole run. The array's size is written
// out, so an extra row without a raised size fails to compile.
std::span<const SettingDefinition> SettingCatalogue() {
    return kCatalogue;
}

void EnterCatalogue(SettingValues& store) {
    for (const SettingDefinition& definition : kCatalogue) {
        Assign(store, definition, definition.entered);
    }
}

// With Width at 640 and QualityJPEG at 80, this sets Width to 100 and leaves QualityJPEG at 80.
void PutBackForcedValues(SettingValues& store) {
    for (const SettingDefinition& definition : kCatalogue) {
        if (definition.forced) {
            Assign(store, definition, *definition.forced);
        }
    }
}

}  // namespace pictavor

/*
 * Pins down the table of settings: its names and their order, the kind of each value, the value a
 * first run starts with and the value the reduced edition forces. The first tests read
 * SettingCatalogue directly, using NamesWhere to collect names by a condition and Show to turn a
 * value of any kind into text. The last two go through a SettingValues store, which EnterCatalogue
 * fills and PutBackForcedValues then partly resets. A change to the catalogue has to be matched in
 * the lists here.
 */
#include "settings/setting_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace pictavor {
namespace {

// The names stored files hold, in catalogue order.
const std::u16string_view kStoredNames[] = {
    u"SourcePath",
    u"DestPath",
    u"Format",
    u"BPP",
    u"ResizeType",
    u"Width",
    u"Height",
    u"Percentage",
    u"GrayScale",
    u"Normalize",
    u"Negative",
    u"Mirror",
    u"Flip",
    u"NavigateAfterConversion",
    u"RenameCommand",
    u"FileNameUppercase",
    u"ReadFromSubfolders",
    u"SaveFolderStructure",
    u"Panel0",
    u"Panel1",
    u"Panel2",
    u"Panel3",
    u"Panel4",
    u"KeepStoredOrientation",
    u"ColourToSrgb",
    u"BackgroundColour",
    u"ResizeFilter",
    u"QualityJPEG",
    u"QualityWebP",
    u"QualityAVIF",
    u"QualityHEIC",
    u"QualityJXL",
    u"ExistingFiles",
    u"KeepMetadata",
    u"RemoveLocation",
};

// Gives values of the three kinds one comparable form, reading just the member that the kind
// selects. The digits are plain ASCII, so widening them one by one is enough: the number 100
// becomes the text 100.
std::u16string Show(SettingKind kind, const SettingValue& value) {
    switch (kind) {
        case SettingKind::kText:
            return std::u16string(value.text);
        case SettingKind::kNumber: {
            const std::string digits = std::to_string(value.number);
            return std::u16string(digits.begin(), digits.end());
        }
        case SettingKind::kFlag:
            return value.flag ? u"true" : u"false";
    }
    // Reached only by a kind outside the three cases. The question mark equals none of the
    // expected texts, so such an entry fails its comparison.
    return u"?";
}

// The names of the settings for which `holds` is true.
std::set<std::u16string_view> NamesWhere(auto holds) {
    // The set holds views, not copies, so the catalogue's names must outlive it. Being sorted, it
    // compares equal whatever the catalogue order, which has a test of its own.
    std::set<std::u16string_view> names;
    for (const SettingDefinition& definition : SettingCatalogue()) {
        if (holds(definition)) {
            names.insert(definition.name);
        }
    }
    return names;
}

using Names = std::set<std::u16string_view>;

TEST(SettingCatalogue, HoldsTheStoredNamesInOrderEachOnce) {
    const auto catalogue = SettingCatalogue();
    // Stops the test on a mismatch, because the loop uses the catalogue's index on kStoredNames
    // and a longer catalogue would read past its end. As the list has no name twice, equal size
    // and equal entries also rule out duplicates.
    ASSERT_EQ(catalogue.size(), std::size(kStoredNames));
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        EXPECT_EQ(catalogue[i].name, kStoredNames[i]);
    }
}

// The kind decides how a stored file holds the value.
TEST(SettingCatalogue, TextsAndNumbersAreTheseAndTheRestAreFlags) {
    // Four texts and thirteen numbers are listed, which leaves 18 of the 35 settings as flags. A
    // setting given the wrong kind changes at least one of the two sets.
    EXPECT_EQ(NamesWhere([](const auto& d) { return d.kind == SettingKind::kText; }),
              (Names{u"SourcePath", u"DestPath", u"RenameCommand", u"BackgroundColour"}));
    EXPECT_EQ(NamesWhere([](const auto& d) { return d.kind == SettingKind::kNumber; }),
              (Names{u"Format", u"BPP", u"ResizeType", u"Width", u"Height", u"Percentage",
                     u"ResizeFilter", u"QualityJPEG", u"QualityWebP", u"QualityAVIF",
                     u"QualityHEIC", u"QualityJXL", u"ExistingFiles"}));
}

// What a first run starts with: empty texts, zero numbers (row 0 of each
// table, a quality of 0 for the format's own default) and flags off, but
// for the defaults users rely on.
TEST(SettingCatalogue, EnteredValuesAreEmptyZeroOrOffButTheDefaultsUsersRelyOn) {
    // Holds just the exceptions. A new setting that starts as empty, zero or off needs no entry
    // here, while one with another default does.
    const std::map<std::u16string_view, std::u16string> defaults = {
        {u"Width", u"100"},
        {u"Height", u"100"},
        {u"Percentage", u"100"},
        {u"RenameCommand", u"{title}.{ext}"},
        {u"BackgroundColour", u"#ffffff"},
        // Outputs go into the same folders as their sources under the
        // destination, and photos keep their metadata.
        {u"SaveFolderStructure", u"true"},
        {u"KeepMetadata", u"true"},
    };
    for (const SettingDefinition& definition : SettingCatalogue()) {
        SCOPED_TRACE(std::string(definition.name.begin(), definition.name.end()));
        const auto it = defaults.find(definition.name);
        // The fallback for names without an entry in the map: SourcePath expects an empty text,
        // Format 0 and GrayScale false. Width is found in the map and expects 100 instead.
        const std::u16string plain = definition.kind == SettingKind::kText     ? u""
                                     : definition.kind == SettingKind::kNumber ? u"0"
                                                                               : u"false";
        EXPECT_EQ(Show(definition.kind, definition.entered),
                  it != defaults.end() ? it->second : plain);
    }
}

// The reduced edition puts back the conversion settings, each to its entered
// value, and keeps the folders, the panels and what came later.
TEST(SettingCatalogue, OnlyTheConversionSettingsAreForcedAndToTheirEnteredValues) {
    // Whether a setting is forced is told by the optional being filled, not by its value, since 0
    // and false are valid forced values.
    EXPECT_EQ(NamesWhere([](const auto& d) { return d.forced.has_value(); }),
              (Names{u"Format", u"BPP", u"ResizeType", u"Width", u"Height", u"Percentage",
                     u"GrayScale", u"Normalize", u"Negative", u"Mirror", u"Flip", u"RenameCommand",
                     u"FileNameUppercase", u"ResizeFilter"}));
    for (const SettingDefinition& definition : SettingCatalogue()) {
        if (definition.forced) {
            // Compared through the setting's own kind, so a forced width has to be 100 like the
            // entered one, not 0.
            EXPECT_EQ(Show(definition.kind, *definition.forced),
                      Show(definition.kind, definition.entered))
                << std::string(definition.name.begin(), definition.name.end());
        }
    }
}

TEST(SettingCatalogue, EnterCreatesEveryNameInItsKindOnly) {
    SettingValues store;
    EnterCatalogue(store);
    // The sizes are taken before any value is read, because reading an absent name inserts it. The
    // sum, 4 + 13 + 18, is the 35 names of the catalogue, so no name sits in two maps.
    EXPECT_EQ(store.TextEntries().size(), 4u);
    EXPECT_EQ(store.NumberEntries().size(), 13u);
    EXPECT_EQ(store.FlagEntries().size(), 18u);
    EXPECT_EQ(store.Text(u"RenameCommand"), u"{title}.{ext}");
    EXPECT_EQ(store.Number(u"Percentage"), 100u);
    EXPECT_FALSE(store.Flag(u"Panel3"));
    EXPECT_TRUE(store.Flag(u"KeepMetadata"));
}

TEST(SettingCatalogue, PutBackForcesOnlyTheThirteenConversionSettings) {
    SettingValues store;
    EnterCatalogue(store);
    // Values as a stored registry might hold them.
    store.Text(u"SourcePath", u"/in");
    store.Text(u"DestPath", u"/out");
    store.Text(u"RenameCommand", u"{##}");
    // Each number starts away from its forced value. Format must go from 4 to 0, but Width from 0
    // to 100, so setting the numbers to zero would not pass.
    store.Number(u"Format", 4);
    store.Number(u"BPP", 9);
    store.Number(u"ResizeType", 5);
    store.Number(u"Width", 0);
    store.Number(u"Height", 0);
    store.Number(u"Percentage", 0);
    for (auto name : {u"GrayScale", u"Normalize", u"Negative", u"Mirror", u"Flip",
                      u"FileNameUppercase", u"NavigateAfterConversion"}) {
        // NavigateAfterConversion is switched on together with the six forced flags but has no
        // forced value. It must still be on afterwards, while the others go off.
        store.Flag(name, true);
    }
    store.Flag(u"Panel0", false);
    store.Flag(u"ReadFromSubfolders", false);

    PutBackForcedValues(store);

    // The folders have no forced value, so the stored paths have to come through unchanged,
    // although RenameCommand, a text as well, is put back.
    EXPECT_EQ(store.Text(u"SourcePath"), u"/in");
    EXPECT_EQ(store.Text(u"DestPath"), u"/out");
    EXPECT_EQ(store.Text(u"RenameCommand"), u"{title}.{ext}");
    EXPECT_EQ(store.Number(u"Format"), 0u);
    EXPECT_EQ(store.Number(u"BPP"), 0u);
    EXPECT_EQ(store.Number(u"ResizeType"), 0u);
    EXPECT_EQ(store.Number(u"Width"), 100u);
    EXPECT_EQ(store.Number(u"Height"), 100u);
    EXPECT_EQ(store.Number(u"Percentage"), 100u);
    for (auto name :
         {u"GrayScale", u"Normalize", u"Negative", u"Mirror", u"Flip", u"FileNameUppercase"}) {
        EXPECT_FALSE(store.Flag(name));
    }
    EXPECT_TRUE(store.Flag(u"NavigateAfterConversion"));
    EXPECT_FALSE(store.Flag(u"Panel0"));
    EXPECT_FALSE(store.Flag(u"ReadFromSubfolders"));
}

}  // namespace
}  // namespace pictavor

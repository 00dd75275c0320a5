#include "settings/setting_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pictavor {
namespace {

// The catalogue as users and stored files know it: name, kind, entered value,
// and the forced value ("kept" when the loaded value stays).
struct Expected {
    std::u16string name;
    char kind;  // 't' text, 'n' number, 'f' flag
    std::u16string entered;
    std::u16string forced;  // "kept" or the value
};

const std::vector<Expected> kExpected = {
    {u"SourcePath", 't', u"", u"kept"},
    {u"DestPath", 't', u"", u"kept"},
    {u"Format", 'n', u"0", u"0"},
    {u"BPP", 'n', u"0", u"0"},
    {u"ResizeType", 'n', u"0", u"0"},
    {u"Width", 'n', u"100", u"100"},
    {u"Height", 'n', u"100", u"100"},
    {u"Percentage", 'n', u"100", u"100"},
    {u"GrayScale", 'f', u"false", u"false"},
    {u"Normalize", 'f', u"false", u"false"},
    {u"Negative", 'f', u"false", u"false"},
    {u"Mirror", 'f', u"false", u"false"},
    {u"Flip", 'f', u"false", u"false"},
    {u"NavigateAfterConversion", 'f', u"false", u"kept"},
    {u"RenameCommand", 't', u"{title}.{ext}", u"{title}.{ext}"},
    {u"FileNameUppercase", 'f', u"false", u"false"},
    // Entered values are also the first run's: panels expanded, only the
    // folder itself read.
    {u"ReadFromSubfolders", 'f', u"false", u"kept"},
    {u"SaveFolderStructure", 'f', u"true", u"kept"},
    {u"Panel0", 'f', u"false", u"kept"},
    {u"Panel1", 'f', u"false", u"kept"},
    {u"Panel2", 'f', u"false", u"kept"},
    {u"Panel3", 'f', u"false", u"kept"},
    {u"Panel4", 'f', u"false", u"kept"},
    // Stored so that a missing value (a first run, an older file) means
    // "turn photos upright".
    {u"KeepStoredOrientation", 'f', u"false", u"kept"},
    {u"ColourToSrgb", 'f', u"false", u"kept"},
    {u"BackgroundColour", 't', u"#ffffff", u"kept"},
    {u"ResizeFilter", 'n', u"0", u"0"},
    // 0: the format's own default quality.
    {u"QualityJPEG", 'n', u"0", u"kept"},
    {u"QualityWebP", 'n', u"0", u"kept"},
    {u"QualityAVIF", 'n', u"0", u"kept"},
    {u"QualityHEIC", 'n', u"0", u"kept"},
    {u"QualityJXL", 'n', u"0", u"kept"},
    {u"ExistingFiles", 'n', u"0", u"kept"},
    {u"KeepMetadata", 'f', u"true", u"kept"},
    {u"RemoveLocation", 'f', u"false", u"kept"},
};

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
    return u"?";
}

char KindLetter(SettingKind kind) {
    return kind == SettingKind::kText ? 't' : kind == SettingKind::kNumber ? 'n' : 'f';
}

TEST(SettingCatalogue, MatchesTheDocumentedTable) {
    const auto catalogue = SettingCatalogue();
    ASSERT_EQ(catalogue.size(), kExpected.size());
    for (std::size_t i = 0; i < kExpected.size(); ++i) {
        const SettingDefinition& d = catalogue[i];
        const Expected& e = kExpected[i];
        SCOPED_TRACE(std::string(e.name.begin(), e.name.end()));
        EXPECT_EQ(d.name, e.name);
        EXPECT_EQ(KindLetter(d.kind), e.kind);
        EXPECT_EQ(Show(d.kind, d.entered), e.entered);
        EXPECT_EQ(d.forced ? Show(d.kind, *d.forced) : u"kept", e.forced);
    }
}

TEST(SettingCatalogue, EnterCreatesEveryNameInItsKindOnly) {
    SettingValues store;
    EnterCatalogue(store);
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
    store.Number(u"Format", 4);
    store.Number(u"BPP", 9);
    store.Number(u"ResizeType", 5);
    store.Number(u"Width", 0);
    store.Number(u"Height", 0);
    store.Number(u"Percentage", 0);
    for (auto name : {u"GrayScale", u"Normalize", u"Negative", u"Mirror", u"Flip",
                      u"FileNameUppercase", u"NavigateAfterConversion"}) {
        store.Flag(name, true);
    }
    store.Flag(u"Panel0", false);
    store.Flag(u"ReadFromSubfolders", false);

    PutBackForcedValues(store);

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

/*
 * Saves named sets of settings to a hive file in a test folder, then applies, lists, renames and
 * deletes them and checks the results. PresetStore calls go through WithPresets, which opens the
 * file anew, so steps share hive_ on disk and no object in memory. Web supplies the settings to be
 * saved, and IsPresetSetting tells which of them a preset carries. One test edits the hive between
 * save and apply to stand for a preset from another version.
 */
#include "settings/presets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "jobs/test_folder.h"
#include "platform/hive_file.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"
#include "settings/settings_registry.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;

class PresetTest : public ::testing::Test {
  protected:
    // Only the path is put together here. Neither the subfolder nor the file is created, so the
    // first save in a test has to manage without them.
    void SetUp() override { hive_ = folder_.path() / "Brenholt" / "Pictavor.reg"; }

    // Each step with a registry of its own, as each menu choice opens the
    // file again.
    template <typename Step>
    auto WithPresets(Step step) {
        // The registry is declared first so that it is destroyed after the store built on it. The
        // plain auto return type gives the step's result by value, so it must not refer to either
        // object, since both are gone on return.
        Registry registry(hive_);
        PresetStore presets(registry, kProductPath);
        return step(presets);
    }

    // The values differ from the entered ones, such as a width of 1600 against 100, so a
    // comparison after Apply cannot succeed on defaults alone. The source path and Panel2 are set
    // because presets must not carry them.
    static void Web(SettingValues& store) {
        EnterCatalogue(store);
        store.Text(setting::kSourcePath, u"/photos");
        store.Number(setting::kFormat, 15);
        store.Number(setting::kQualityWebp, 70);
        store.Number(setting::kResizeType, 5);
        store.Number(setting::kWidth, 1600);
        store.Flag(setting::kRemoveLocation, true);
        store.Text(setting::kRenameCommand, u"web-{title}.{ext}");
        store.Flag(setting::kPanel2, true);
    }

    // The framework builds a new fixture for each test, so presets saved by one test are not seen
    // by the next.
    TestFolder folder_;
    fs::path hive_;
};

// A preset holds the conversion settings and gives them back exactly; the
// folders and the panels' states stay as they are.
TEST_F(PresetTest, APresetGivesBackTheSettingsItWasSavedWith) {
    SettingValues saved;
    Web(saved);
    ASSERT_TRUE(WithPresets([&](PresetStore& p) { return p.Save(u"Web", saved); }));

    SettingValues store;
    EnterCatalogue(store);
    store.Text(setting::kSourcePath, u"/elsewhere");
    const AppliedPreset applied =
        WithPresets([&](PresetStore& p) { return p.Apply(u"web", store); });
    EXPECT_TRUE(applied.found);  // names match regardless of letter case, as the file's do
    EXPECT_TRUE(applied.unknown.empty());
    // Reading a name in a kind that is not its own gives the empty value on both sides, so the
    // three comparisons need no switch on the kind. For Width they compare two empty texts, 1600
    // with 1600, and false with false.
    for (const SettingDefinition& d : SettingCatalogue()) {
        SCOPED_TRACE(ToUtf8(d.name));
        if (!IsPresetSetting(d.name)) {
            continue;
        }
        EXPECT_EQ(store.Text(d.name), saved.Text(d.name));
        EXPECT_EQ(store.Number(d.name), saved.Number(d.name));
        EXPECT_EQ(store.Flag(d.name), saved.Flag(d.name));
    }
    // The saved store held /photos and an open Panel2. Both would show up here if Apply wrote more
    // than the preset settings.
    EXPECT_EQ(store.Text(setting::kSourcePath), u"/elsewhere");
    EXPECT_FALSE(store.Flag(setting::kPanel2));
    EXPECT_FALSE(IsPresetSetting(setting::kDestPath));
    EXPECT_TRUE(IsPresetSetting(setting::kQualityJxl));

    const AppliedPreset missing =
        WithPresets([&](PresetStore& p) { return p.Apply(u"print", store); });
    EXPECT_FALSE(missing.found);
}

TEST_F(PresetTest, PresetsAreListedRenamedAndDeletedAndOutliveTheWindowsSaves) {
    SettingValues store;
    Web(store);
    for (const char16_t* name : {u"web", u"Archive", u"print & mail"}) {
        ASSERT_TRUE(WithPresets([&](PresetStore& p) { return p.Save(name, store); }));
    }
    // The window saves its settings as before: the presets stay.
    {
        // The inner scope closes this registry before the next step opens the same file.
        // SaveSettings writes under the product path the presets use too, so it could remove them
        // if it cleared that key.
        Registry registry(hive_);
        ASSERT_TRUE(SaveSettings(store, registry, kProductPath));
    }
    using Names = std::vector<std::u16string>;
    EXPECT_EQ(WithPresets([](PresetStore& p) { return p.Names(); }),
              (Names{u"Archive", u"print & mail", u"web"}));

    // Refused because archive matches the existing Archive when case is ignored. The next rename,
    // web to Web, matches only itself and must pass, so the check has to leave out the preset
    // being renamed.
    EXPECT_FALSE(WithPresets([](PresetStore& p) { return p.Rename(u"web", u"archive"); }));
    EXPECT_TRUE(WithPresets([](PresetStore& p) { return p.Rename(u"web", u"Web"); }));
    EXPECT_TRUE(WithPresets([](PresetStore& p) { return p.Rename(u"Archive", u"Old"); }));
    EXPECT_TRUE(WithPresets([](PresetStore& p) { return p.Delete(u"print & mail"); }));
    EXPECT_FALSE(WithPresets([](PresetStore& p) { return p.Delete(u"print & mail"); }));
    EXPECT_EQ(WithPresets([](PresetStore& p) { return p.Names(); }), (Names{u"Old", u"Web"}));

    SettingValues renamed;
    EnterCatalogue(renamed);
    // Saved as web and now called Web, the preset must still hold its values: a rename moves the
    // contents along with the name.
    ASSERT_TRUE(WithPresets([&](PresetStore& p) { return p.Apply(u"Web", renamed).found; }));
    EXPECT_EQ(renamed.Number(setting::kWidth), 1600u);
    EXPECT_EQ(renamed.Text(setting::kRenameCommand), u"web-{title}.{ext}");
    // The settings themselves were not touched by the presets' changes.
    SettingValues loaded;
    EnterCatalogue(loaded);
    Registry registry(hive_);
    LoadSettings(loaded, registry, kProductPath);
    EXPECT_EQ(loaded.Text(setting::kSourcePath), u"/photos");
}

// A preset written by a later version may hold settings unknown here: they
// are left out and named; a setting added after the preset keeps its value.
TEST_F(PresetTest, UnknownSettingsAreLeftOutAndNamed) {
    SettingValues saved;
    Web(saved);
    ASSERT_TRUE(WithPresets([&](PresetStore& p) { return p.Save(u"web", saved); }));
    // Edits the file directly, with no PresetStore open, because Save could not produce these
    // values. The key is spelled out in full, so this test also fixes where presets are stored.
    ASSERT_TRUE(UpdateHiveFile(hive_, [](RegistryHive& hive) {
        const std::u16string key = u"HKEY_CURRENT_USER\\Software\\Brenholt\\Pictavor\\Presets\\web";
        // A DWORD is held as four bytes, lowest first, so these bytes are the number 7.
        hive.SetValue(key, u"SharpenAmount", {registry_type::kDword, {7, 0, 0, 0}});
        // Text is held as UTF-16, low byte first: two bytes for the slash and two for the closing
        // zero. SourcePath is in the catalogue but is no preset setting, so it has to be reported
        // like an unknown name.
        hive.SetValue(key, u"SourcePath", {registry_type::kText, {'/', 0, 0, 0}});
        // Save wrote a JXL quality of 0, the entered value. With it removed, the 42 set below must
        // survive Apply, where a missing value read as zero would overwrite it.
        hive.DeleteValue(key, setting::kQualityJxl);
    }));
    SettingValues store;
    EnterCatalogue(store);
    store.Number(setting::kQualityJxl, 42);
    const AppliedPreset applied =
        WithPresets([&](PresetStore& p) { return p.Apply(u"web", store); });
    EXPECT_TRUE(applied.found);
    EXPECT_EQ(applied.unknown, (std::vector<std::u16string>{u"SharpenAmount", u"SourcePath"}));
    EXPECT_EQ(store.Number(setting::kQualityJxl), 42u);
    EXPECT_EQ(store.Number(setting::kQualityWebp), 70u);
    EXPECT_EQ(store.Text(setting::kSourcePath), u"");
}

TEST_F(PresetTest, NamesThatCannotNameAKeyAreRefused) {
    SettingValues store;
    EnterCatalogue(store);
    // In turn: empty, blanks only, the backslash that separates registry keys, a control
    // character, and 65 characters, which is over the length limit.
    for (const std::u16string& name :
         {std::u16string(u""), std::u16string(u"   "), std::u16string(u"a\\b"),
          std::u16string(u"line\nbreak"), std::u16string(65, u'x')}) {
        SCOPED_TRACE(ToUtf8(name));
        EXPECT_FALSE(PresetNameProblem(name).empty());
        EXPECT_FALSE(WithPresets([&](PresetStore& p) { return p.Save(name, store); }));
    }
    EXPECT_TRUE(PresetNameProblem(u"Web – 1600 px").empty());
    // A refused save must leave no key behind, not even an empty one.
    EXPECT_TRUE(WithPresets([](PresetStore& p) { return p.Names(); }).empty());
}

}  // namespace
}  // namespace pictavor

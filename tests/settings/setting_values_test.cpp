/*
 * Checks the store that keeps settings by name in three separate maps, for texts, numbers and
 * flags. The same method name reads when given a name and writes when given a value too, and the
 * value's type picks the map. Reading is not neutral, as it adds an absent name to the map. The
 * last test shares one store between a writing and a reading thread.
 */
#include "settings/setting_values.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace pictavor {
namespace {

TEST(SettingValues, UnknownNamesReadAsEmptyAndAreInserted) {
    SettingValues store;
    EXPECT_EQ(store.Text(u"Missing"), u"");
    EXPECT_EQ(store.Number(u"Missing"), 0u);
    EXPECT_FALSE(store.Flag(u"Missing"));
    // Each read created its entry, in the map of its kind only.
    EXPECT_EQ(store.TextEntries().count(u"Missing"), 1u);
    EXPECT_EQ(store.NumberEntries().count(u"Missing"), 1u);
    EXPECT_EQ(store.FlagEntries().count(u"Missing"), 1u);
}

TEST(SettingValues, KindsAreIndependentMaps) {
    SettingValues store;
    store.Text(u"Same", u"text");
    store.Number(u"Same", 7);
    store.Flag(u"Same", true);
    EXPECT_EQ(store.Text(u"Same"), u"text");
    EXPECT_EQ(store.Number(u"Same"), 7u);
    EXPECT_TRUE(store.Flag(u"Same"));
}

// By code unit the capitals P (0x50) and Z (0x5A) come before the small p (0x70), and é (0xE9)
// comes last. A sort that ignored case would put both panel names ahead of Zeta.
TEST(SettingValues, NamesAreCaseSensitiveAndOrderedByCodeUnit) {
    SettingValues store;
    store.Flag(u"Panel0", true);
    store.Flag(u"panel0", false);
    store.Flag(u"\u00e9", true);  // sorts after every ASCII name
    store.Flag(u"Zeta", true);
    const auto flags = store.FlagEntries();
    // Stops here on a wrong count, since the iterator below is advanced four times without a check
    // against the end.
    ASSERT_EQ(flags.size(), 4u);
    auto it = flags.begin();
    EXPECT_EQ((it++)->first, u"Panel0");
    EXPECT_EQ((it++)->first, u"Zeta");
    EXPECT_EQ((it++)->first, u"panel0");
    EXPECT_EQ((it++)->first, u"\u00e9");
    EXPECT_TRUE(store.Flag(u"Panel0"));
    EXPECT_FALSE(store.Flag(u"panel0"));
}

TEST(SettingValues, TextOfAnyLengthIsKeptWhole) {
    SettingValues store;
    const std::u16string long_text(100000, u'x');
    store.Text(u"SourcePath", long_text);
    EXPECT_EQ(store.Text(u"SourcePath"), long_text);
}

TEST(SettingValues, ReaderOnAnotherThreadAlwaysSeesWholeTexts) {
    SettingValues store;
    // The two texts differ in both letter and length, so a mixture of them, or one cut short,
    // equals neither.
    const std::u16string a(4096, u'a');
    const std::u16string b(8192, u'b');
    // Written before the reader starts, so that the empty text of an absent name is not counted as
    // torn.
    store.Text(u"DestPath", a);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            // Read once into a local, then compared twice. Two separate reads could fall on either
            // side of a write and count whole texts as torn.
            const std::u16string seen = store.Text(u"DestPath");
            if (seen != a && seen != b) {
                ++torn;
            }
        }
    });
    for (int i = 0; i < 2000; ++i) {
        store.Text(u"DestPath", i % 2 ? a : b);
    }
    // Must come before the join, as the reader loops until it sees this flag. The join in turn
    // must precede the end of the test, because the thread uses these locals by reference.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace pictavor

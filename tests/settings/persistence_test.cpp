/*
 * Checks that settings and the window placement survive storage in a registry-style text file, and
 * that damaged, foreign or concurrently written content is handled by fixed rules. A fixture gives
 * the tests a hive path inside a temporary folder; raw values are planted there directly, then
 * loaded into a settings store, or a store is saved and the file read back. Registry objects are
 * opened anew on the same path for loading and saving, so the file is the only state passed
 * between the two. The placement tests go on to check the 44-byte record itself and how a shorter
 * or longer stored value is treated.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "jobs/test_folder.h"
#include "platform/hive_file.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"
#include "settings/settings_registry.h"
#include "settings/window_placement.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;

// The hive functions take the key with its root name, the placement functions take it without.
// Both constants must name the same key, because the placement tests write through one and look
// the value up through the other.
constexpr std::u16string_view kKey = u"HKEY_CURRENT_USER\\Software\\Brenholt\\Pictavor";
constexpr std::u16string_view kKeyPath = u"Software\\Brenholt\\Pictavor";

// Gives the low byte of each unit first and adds no terminator, so U+00FC becomes FC 00. Callers
// that need a terminated registry string append two zero bytes themselves.
std::vector<std::uint8_t> Utf16(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

// Lowest byte first, as a DWORD is stored: 640 is 0x280 and becomes 80 02 00 00.
std::vector<std::uint8_t> Dword(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// GoogleTest builds a new fixture object for each test, so a test starts with its own folder
// member and must store whatever it wants to find. The hive's parent folder is not made here;
// tests that write the file with a plain stream create it first.
class PersistenceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With an empty path the hive would become a relative path under the working directory. A
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_FALSE(folder_.path().empty());
        root_ = folder_.path();
        hive_ = root_ / "Brenholt" / "Pictavor.reg";
    }

    // Stores values as another program would have left them.
    void Store(std::u16string_view key, std::u16string_view name, RegistryValue value) {
        // A fatal assertion only leaves the function it stands in, here the lambda or Store, so
        // the calling test carries on with the failure recorded.
        ASSERT_TRUE(UpdateHiveFile(
            hive_, [&](RegistryHive& hive) { ASSERT_TRUE(hive.SetValue(key, name, value)); }));
    }

    // Reads the file itself, past the settings layer. A fatal assertion needs a void function, so
    // an unexpected state is recorded with EXPECT and the hive is returned all the same.
    RegistryHive FileContent() {
        auto content = ReadHiveFile(hive_);
        EXPECT_EQ(content.state, HiveFileState::kLoaded);
        return content.hive;
    }

    // Opens its own Registry, so the values come from the file and not from an object that an
    // earlier step used.
    void Load(SettingValues& store) {
        Registry registry(hive_);
        LoadSettings(store, registry, kProductPath);
    }

    // Hands the result back instead of checking it, so that the tests can stop at a failed save.
    bool Save(SettingValues& store) {
        Registry registry(hive_);
        return SaveSettings(store, registry, kProductPath);
    }

    TestFolder folder_;
    fs::path root_;
    fs::path hive_;
};

// Nothing stored: every setting keeps its catalogue value, so a first run
// of the full edition names outputs "{title}.{ext}" and resizes to 100, not
// to nothing. A value stored empty or 0 still loads as stored.
TEST_F(PersistenceTest, ASettingWithNoStoredValueKeepsItsCatalogueValue) {
    SettingValues store;
    EnterCatalogue(store);
    Load(store);
    for (const SettingDefinition& definition : SettingCatalogue()) {
        SCOPED_TRACE(ToUtf8(definition.name));
        switch (definition.kind) {
            case SettingKind::kText:
                EXPECT_EQ(store.Text(definition.name), definition.entered.text);
                break;
            case SettingKind::kNumber:
                EXPECT_EQ(store.Number(definition.name), definition.entered.number);
                break;
            case SettingKind::kFlag:
                EXPECT_EQ(store.Flag(definition.name), definition.entered.flag);
                break;
        }
    }
    // The sum shows that loading added no entry beyond the catalogue's, which the loop above could
    // not notice.
    EXPECT_EQ(
        store.TextEntries().size() + store.NumberEntries().size() + store.FlagEntries().size(),
        SettingCatalogue().size());
    // Loading alone must not create the file.
    EXPECT_FALSE(fs::exists(hive_));

    // This store holds three entries and no others, so the height stays absent from the file and
    // serves as the control at the end.
    SettingValues stored;
    stored.Text(setting::kRenameCommand, u"");
    stored.Number(setting::kWidth, 0);
    stored.Flag(setting::kKeepMetadata, false);
    ASSERT_TRUE(Save(stored));
    Load(store);
    EXPECT_EQ(store.Text(setting::kRenameCommand), u"");
    EXPECT_EQ(store.Number(setting::kWidth), 0u);
    EXPECT_FALSE(store.Flag(setting::kKeepMetadata));
    EXPECT_EQ(store.Number(setting::kHeight), 100u);  // still not stored
}

// Each stored value is loaded into a store that held something else before,
// so an unreadable value must visibly replace it with the empty value.
TEST_F(PersistenceTest, LoadAcceptsOnlyWellFormedValues) {
    // Appends the NUL that a well-formed registry string ends with, as two zero bytes.
    auto text = [](std::u16string_view t) {
        auto bytes = Utf16(t);
        bytes.insert(bytes.end(), {0, 0});
        return bytes;
    };
    struct TextCase {
        RegistryValue stored;
        std::u16string_view expected;
    };
    // A text needs a text type, an even byte count and a terminator, and ends at its first NUL.
    // The multi-text list needs two NULs at its end: "one", NUL, "two", NUL plus the one added by
    // the lambda qualifies and yields "one". The explicit lengths 5 and 8 keep the embedded NULs,
    // where a plain literal would stop at the first.
    const TextCase texts[] = {
        {{registry_type::kText, text(u"C:/Bilder")}, u"C:/Bilder"},
        {{registry_type::kExpandText, text(u"%TEMP%\\out")}, u"%TEMP%\\out"},
        {{registry_type::kText, Utf16(u"no terminator")}, u""},
        {{registry_type::kText, {'a', 0, 0}}, u""},  // odd byte count
        {{registry_type::kText, {}}, u""},
        {{registry_type::kText, text(std::u16string(u"ab\0cd", 5))}, u"ab"},
        {{registry_type::kMultiText, text(std::u16string(u"one\0two\0", 8))}, u"one"},
        {{registry_type::kMultiText, text(u"one")}, u""},  // one NUL only
        {{registry_type::kBinary, text(u"binary")}, u""},
        {{registry_type::kDword, Dword(7)}, u""},
    };
    // An unreadable value loads as empty, unlike a missing one, which leaves the store as it was.
    // The cases reuse one value name, so each replaces the one before it in the file.
    for (const auto& c : texts) {
        Store(kKey, setting::kSourcePath, c.stored);
        SettingValues store;
        store.Text(setting::kSourcePath, u"before");
        Load(store);
        EXPECT_EQ(store.Text(setting::kSourcePath), c.expected)
            << "type " << c.stored.type << ", " << c.stored.data.size() << " bytes";
    }

    // The same stored value is read once as a number and once as a flag, so one row covers both
    // kinds.
    struct NumberCase {
        RegistryValue stored;
        std::uint32_t number;
        bool flag;
    };
    // Only the DWORD type with exactly four bytes counts; three or eight bytes, or four bytes
    // under another type, give 0 and false. For a flag, each nonzero number is true.
    const NumberCase numbers[] = {
        {{registry_type::kDword, Dword(640)}, 640, true},
        {{registry_type::kDword, Dword(5)}, 5, true},
        {{registry_type::kDword, Dword(0xFFFFFFFF)}, 0xFFFFFFFF, true},
        {{registry_type::kDword, Dword(0)}, 0, false},
        {{registry_type::kText, text(u"42")}, 0, false},
        {{registry_type::kDword, {1, 0, 0}}, 0, false},
        {{registry_type::kDword, {1, 0, 0, 0, 0, 0, 0, 0}}, 0, false},
        {{registry_type::kBinary, Dword(1)}, 0, false},
        {{5 /* big-endian DWORD */, Dword(1)}, 0, false},
    };
    for (const auto& c : numbers) {
        Store(kKey, setting::kWidth, c.stored);
        Store(kKey, setting::kMirror, c.stored);
        SettingValues store;
        store.Number(setting::kWidth, 99);
        // Starting from the opposite of the expected flag means the load has to change it to pass.
        store.Flag(setting::kMirror, !c.flag);
        Load(store);
        EXPECT_EQ(store.Number(setting::kWidth), c.number) << "type " << c.stored.type;
        EXPECT_EQ(store.Flag(setting::kMirror), c.flag) << "type " << c.stored.type;
    }
}

// A flag keeps only true or false, so the 5 is lost on the way through the store and the save
// writes 1.
TEST_F(PersistenceTest, FlagStoredAsFiveLoadsTrueAndSavesOne) {
    Store(kKey, setting::kFlip, {registry_type::kDword, Dword(5)});
    SettingValues store;
    store.Flag(setting::kFlip, false);
    Load(store);
    EXPECT_TRUE(store.Flag(setting::kFlip));
    ASSERT_TRUE(Save(store));
    // FindValue returns a pointer, so the hive is held in a local for as long as the result is
    // used.
    const RegistryHive hive = FileContent();
    const RegistryValue* saved = hive.FindValue(kKey, setting::kFlip);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(*saved, (RegistryValue{registry_type::kDword, Dword(1)}));
}

TEST_F(PersistenceTest, SaveWritesEveryEntryWithItsType) {
    SettingValues store;
    EnterCatalogue(store);
    ASSERT_TRUE(Save(store));

    const RegistryHive hive = FileContent();
    // The file was empty before, so a single key shows that the save wrote nowhere but under the
    // product path.
    ASSERT_EQ(hive.keys().size(), 1u);
    const auto& values = hive.keys().begin()->second;
    EXPECT_EQ(values.size(), SettingCatalogue().size());
    for (const auto& setting : SettingCatalogue()) {
        SCOPED_TRACE(ToUtf8(setting.name));
        const RegistryValue* value = hive.FindValue(kKey, setting.name);
        ASSERT_NE(value, nullptr);
        // The assertion above has shown that the name is present, so find has a result to look
        // into. Comparing the spelling catches a name written in another case, which a lookup that
        // ignores case would let through.
        EXPECT_EQ(values.find(setting.name)->first, setting.name);  // same case
        switch (setting.kind) {
            case SettingKind::kText: {
                auto expected = Utf16(setting.entered.text);
                expected.insert(expected.end(), {0, 0});
                EXPECT_EQ(*value, (RegistryValue{registry_type::kText, expected}));
                break;
            }
            case SettingKind::kNumber:
                EXPECT_EQ(*value,
                          (RegistryValue{registry_type::kDword, Dword(setting.entered.number)}));
                break;
            case SettingKind::kFlag:
                EXPECT_EQ(*value, (RegistryValue{registry_type::kDword,
                                                 Dword(setting.entered.flag ? 1 : 0)}));
                break;
        }
    }

    struct stat info {};
    ASSERT_EQ(::stat(hive_.c_str(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PersistenceTest, EverySettingSurvivesARestart) {
    // Texts that a line-based file format can easily damage: characters beyond Latin-1 and one
    // outside the BMP, quotes, a backslash at the very end, and line breaks and tabs.
    const std::u16string texts[] = {
        u"/home/\u00FCser/Bilder \U0001F5BC/\u65E5\u672C",
        u"C:\\Quoted \"dir\"\\",
        u"{title}\n{ext}\r\ttab",
    };
    SettingValues saved;
    EnterCatalogue(saved);
    // Counts over entries of all kinds, so the values differ from entry to entry: a number at
    // index 5 gets 185, a flag there gets false. Index 3 gets the largest DWORD if it is a number.
    std::size_t i = 0;
    for (const auto& setting : SettingCatalogue()) {
        switch (setting.kind) {
            case SettingKind::kText:
                saved.Text(setting.name, texts[i % 3]);
                break;
            case SettingKind::kNumber:
                saved.Number(setting.name,
                             i == 3 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(i * 37));
                break;
            case SettingKind::kFlag:
                saved.Flag(setting.name, i % 2 == 0);
                break;
        }
        ++i;
    }
    ASSERT_TRUE(Save(saved));

    SettingValues loaded;
    // Starts from the catalogue values, so an entry that was not written or not read back shows up
    // as a difference in the comparisons below.
    EnterCatalogue(loaded);
    Load(loaded);
    EXPECT_EQ(loaded.TextEntries(), saved.TextEntries());
    EXPECT_EQ(loaded.NumberEntries(), saved.NumberEntries());
    EXPECT_EQ(loaded.FlagEntries(), saved.FlagEntries());
}

TEST_F(PersistenceTest, ValuesOfOtherOriginAreLeftAlone) {
    // Three kinds of bystander: the placement value under the product key, a value there that the
    // catalogue does not know, and a width under another program's key. A save has to change its
    // own values in place and not rewrite the key or the file from the store.
    const RegistryValue placement{registry_type::kBinary, std::vector<std::uint8_t>(44, 7)};
    const RegistryValue extra{registry_type::kExpandText, {'%', 0, 0, 0}};
    const RegistryValue elsewhere{registry_type::kDword, Dword(3)};
    Store(kKey, kWindowPlacementValue, placement);
    Store(kKey, u"Extra", extra);
    Store(u"HKEY_CURRENT_USER\\Software\\Other", setting::kWidth, elsewhere);
    Store(kKey, setting::kWidth, {registry_type::kDword, Dword(640)});

    SettingValues store;
    EnterCatalogue(store);
    Load(store);
    EXPECT_EQ(store.Number(setting::kWidth), 640u);
    EXPECT_EQ(store.TextEntries().count(u"Extra"), 0u);  // never read into the store
    store.Number(setting::kWidth, 800);
    ASSERT_TRUE(Save(store));

    const RegistryHive hive = FileContent();
    EXPECT_EQ(*hive.FindValue(kKey, kWindowPlacementValue), placement);
    EXPECT_EQ(*hive.FindValue(kKey, u"Extra"), extra);
    EXPECT_EQ(*hive.FindValue(u"HKEY_CURRENT_USER\\Software\\Other", setting::kWidth), elsewhere);
    EXPECT_EQ(hive.FindValue(kKey, setting::kWidth)->data, Dword(800));
    // The two extra values are the placement and "Extra"; the other program's width lies under its
    // own key and does not count here.
    EXPECT_EQ(hive.keys().find(kKey)->second.size(), SettingCatalogue().size() + 2);
}

TEST_F(PersistenceTest, CorruptHiveIsKeptAsideAndReplacedBySave) {
    fs::create_directories(hive_.parent_path());
    // The value line comes before any key line, so it belongs to no key and the file cannot be
    // read as a hive.
    const std::string garbage = "Windows Registry Editor Version 5.00\n\"orphan\"=\"x\"\n";
    std::ofstream(hive_, std::ios::binary) << garbage;

    SettingValues store;
    EnterCatalogue(store);
    store.Text(setting::kDestPath, u"before");
    Load(store);
    EXPECT_EQ(store.Text(setting::kDestPath), u"before");  // nothing readable is stored
    store.Text(setting::kDestPath, u"/out");
    // The save must still succeed on the unreadable file, first moving its bytes aside so that
    // they are not lost.
    ASSERT_TRUE(Save(store));

    // Appends to a copy of the path, giving "Pictavor.reg.bad" in the same folder; hive_ itself
    // must stay unchanged for the reload.
    std::ifstream aside(fs::path(hive_) += ".bad", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), garbage);
    SettingValues reloaded;
    EnterCatalogue(reloaded);
    Load(reloaded);
    EXPECT_EQ(reloaded.Text(setting::kDestPath), u"/out");
}

TEST_F(PersistenceTest, ReadsAFileWrittenByAnotherToolInUtf16) {
    // Each backslash is doubled in the file and doubled again in the literal. The hex(2) bytes
    // spell %TEMP% with its terminator, which loads unexpanded; hex(7) holds the list "a", "b", of
    // which the first is taken. The dword digits are hexadecimal, so 00000032 is 50.
    const std::u16string text =
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Brenholt\\Pictavor]\r\n"
        u"\"SourcePath\"=\"D:\\\\Fotos\\\\Gr\u00FC\u00DFe\"\r\n"
        u"\"DestPath\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\r\n"
        u"\"RenameCommand\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
        u"\"Percentage\"=dword:00000032\r\n"
        u"\"Panel2\"=dword:00000005\r\n\r\n";
    // FF FE is the byte order mark of little-endian UTF-16, matching the byte order that Utf16
    // produces.
    std::vector<std::uint8_t> bytes = {0xFF, 0xFE};
    const auto body = Utf16(text);
    bytes.insert(bytes.end(), body.begin(), body.end());
    fs::create_directories(hive_.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Load opens the file.
    std::ofstream(hive_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    SettingValues store;
    EnterCatalogue(store);
    Load(store);
    EXPECT_EQ(store.Text(setting::kSourcePath), u"D:\\Fotos\\Gr\u00FC\u00DFe");
    EXPECT_EQ(store.Text(setting::kDestPath), u"%TEMP%");
    EXPECT_EQ(store.Text(setting::kRenameCommand), u"a");
    EXPECT_EQ(store.Number(setting::kPercentage), 50u);
    EXPECT_TRUE(store.Flag(setting::kPanel2));
    // Panel1 is not in the file and keeps its catalogue value, which shows that Panel2 was matched
    // by its full name.
    EXPECT_FALSE(store.Flag(setting::kPanel1));
}

TEST_F(PersistenceTest, SavesFromTwoProgramsAtOnceKeepBothSetsOfValues) {
    // Two stores with disjoint names, saved concurrently over and over.
    auto writer = [this](char16_t prefix) {
        for (int round = 0; round < 10; ++round) {
            // The store holds only this writer's five names. If a save wrote back an older view of
            // the file, it would drop or set back the other writer's values.
            SettingValues store;
            for (int i = 0; i < 5; ++i) {
                store.Number(std::u16string(1, prefix) + ToDecimal(i),
                             static_cast<std::uint32_t>(round));
            }
            Registry registry(hive_);
            if (!SaveSettings(store, registry, kProductPath)) {
                // No assertion is made in the thread; a writer that gives up early is noticed by
                // the final check, as its values stay below 9.
                return;
            }
        }
    };
    std::thread first(writer, u'A');
    std::thread second(writer, u'B');
    // Both writers must have finished before the file is read, and a thread object may not be
    // destroyed while still joinable.
    first.join();
    second.join();
    SettingValues loaded;
    for (char16_t prefix : {u'A', u'B'}) {
        for (int i = 0; i < 5; ++i) {
            // Loading fills only names the store already holds, so they are entered first. A value
            // lost from the file stays 0 and fails the check.
            loaded.Number(std::u16string(1, prefix) + ToDecimal(i), 0);
        }
    }
    Load(loaded);
    for (const auto& [name, number] : loaded.NumberEntries()) {
        // The rounds run from 0 to 9, so the last save of each writer leaves 9.
        EXPECT_EQ(number, 9u) << ToUtf8(name);
    }
}

TEST_F(PersistenceTest, SubkeyExtendsTheKeyPath) {
    Registry registry(hive_);
    SettingsRegistry settings(registry, kProductPath);
    EXPECT_EQ(settings.KeyPath(), u"Software\\Brenholt\\Pictavor");
    EXPECT_EQ(settings.KeyPath(u"Sub"), u"Software\\Brenholt\\Pictavor\\Sub");
    ASSERT_TRUE(settings.WriteText(u"Name", u"inside", u"Sub"));
    ASSERT_TRUE(settings.WriteNumber(u"Count", 3, u"Sub"));
    // The commit has to come before the second Registry reads the file, since the two objects
    // share nothing else.
    ASSERT_TRUE(registry.Commit());
    Registry reader(hive_);
    SettingsRegistry again(reader, kProductPath);
    EXPECT_EQ(again.ReadText(u"Name", u"Sub"), u"inside");
    EXPECT_EQ(again.ReadNumber(u"Count", u"Sub"), 3u);
    // The same name without the subkey finds nothing, so the write went to the subkey alone.
    EXPECT_EQ(again.ReadText(u"Name"), u"");
    // A value name with a line break is refused.
    EXPECT_FALSE(again.WriteText(u"bad\nname", u"x"));
}

// ---- the stored window placement -----------------------------------------

TEST(WindowPlacementRecord, DefaultsComeFromTheWorkArea) {
    WindowPlacement record;
    // The fields start out nonzero so that the reset to 0 can be seen.
    record.flags = 9;
    record.show = 3;
    record.min_position = {5, 5};
    InitWindowPlacement(record, {0, 40, 1920, 1080});
    EXPECT_EQ(record.length, 44u);
    EXPECT_EQ(record.flags, 0u);
    EXPECT_EQ(record.show, show_command::kNormal);
    EXPECT_EQ(record.min_position.x, 0);
    EXPECT_EQ(record.min_position.y, 0);
    EXPECT_EQ(record.max_position.x, 0);
    EXPECT_EQ(record.max_position.y, 0);
    // The normal rectangle is the work area drawn in by 100 on each side: top 40 + 100 = 140,
    // right 1920 - 100 = 1820, bottom 1080 - 100 = 980.
    EXPECT_EQ(record.normal.left, 100);
    EXPECT_EQ(record.normal.top, 140);
    EXPECT_EQ(record.normal.right, 1820);
    EXPECT_EQ(record.normal.bottom, 980);
}

// Eleven fields of four bytes make 44: length at 0, flags at 4, show at 8, the minimised position
// at 12, the maximised one at 20 and the normal rectangle from 28. This layout is what gets
// stored, so changing it would make existing files unreadable.
TEST(WindowPlacementRecord, BytesAreElevenLittleEndianFields) {
    WindowPlacement record;
    record.flags = 0x01020304;
    record.show = 3;
    record.min_position = {-1, 2};
    record.normal = {-1920, 0, 0x7FFFFFFF, -2};
    const auto bytes = record.ToBytes();
    EXPECT_EQ(bytes[0], 44);
    EXPECT_EQ(bytes[4], 0x04);
    EXPECT_EQ(bytes[7], 0x01);
    EXPECT_EQ(bytes[8], 3);
    EXPECT_EQ(bytes[12], 0xFF);
    EXPECT_EQ(bytes[15], 0xFF);
    EXPECT_EQ(bytes[16], 2);
    EXPECT_EQ(bytes[28], 0x80);  // -1920 = 0xFFFFF880
    EXPECT_EQ(bytes[29], 0xF8);
    // Byte 39 is the highest byte of the right edge, and byte 40 the lowest of the bottom edge,
    // where -2 begins with FE.
    EXPECT_EQ(bytes[39], 0x7F);
    EXPECT_EQ(bytes[40], 0xFE);
    EXPECT_EQ(WindowPlacement::FromBytes(bytes), record);
}

using PlacementStorageTest = PersistenceTest;

TEST_F(PlacementStorageTest, RoundTripsBesideTheSettings) {
    Store(kKey, setting::kWidth, {registry_type::kDword, Dword(640)});
    WindowPlacement written;
    // A work area left of the origin puts negative coordinates in the record: its normal rectangle
    // runs from -1180 to -100.
    InitWindowPlacement(written, {-1280, 0, 0, 1024});
    written.show = show_command::kMaximized;
    written.max_position = {-8, -8};
    Registry registry(hive_);
    ASSERT_TRUE(WriteWindowPlacement(written, registry, kKeyPath));

    // No Commit is called after the write, so it must have reached the file by itself to be found
    // here.
    const RegistryHive hive = FileContent();
    const RegistryValue* stored = hive.FindValue(kKey, kWindowPlacementValue);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->type, registry_type::kBinary);
    ASSERT_EQ(stored->data.size(), 44u);
    EXPECT_EQ(hive.FindValue(kKey, setting::kWidth)->data, Dword(640));

    Registry reader(hive_);
    WindowPlacement read;
    // Other defaults than the written record's, so equality shows that the fields came from the
    // stored bytes.
    InitWindowPlacement(read, {0, 0, 800, 600});
    ASSERT_TRUE(ReadWindowPlacement(read, reader, kKeyPath));
    EXPECT_EQ(read, written);
}

TEST_F(PlacementStorageTest, ReadsValuesUpTo44BytesOverTheDefaults) {
    WindowPlacement defaults;
    InitWindowPlacement(defaults, {0, 0, 1000, 800});
    // The bytes run from 1 to 20, so each one's value tells its position.
    std::vector<std::uint8_t> twenty(20);
    for (std::size_t i = 0; i < twenty.size(); ++i) {
        twenty[i] = static_cast<std::uint8_t>(i + 1);
    }
    struct Case {
        RegistryValue stored;
        bool read;
    };
    // A value longer than the record is refused whole and leaves the defaults; a shorter one
    // replaces just the leading bytes. The last case also leaves the 20 bytes in the file for the
    // checks after the loop.
    const Case cases[] = {
        {{registry_type::kBinary, std::vector<std::uint8_t>(45, 1)}, false},
        {{registry_type::kBinary, twenty}, true},
        {{registry_type::kText, twenty}, true},  // the type is not examined
    };
    for (const auto& c : cases) {
        Store(kKey, kWindowPlacementValue, c.stored);
        Registry registry(hive_);
        WindowPlacement record = defaults;
        EXPECT_EQ(ReadWindowPlacement(record, registry, kKeyPath), c.read);
        auto expected = defaults.ToBytes();
        // The 45 bytes would not fit into the 44-byte array, so the copy is made only where a read
        // is expected.
        if (c.read) {
            std::copy(c.stored.data.begin(), c.stored.data.end(), expected.begin());
        }
        EXPECT_EQ(record.ToBytes(), expected);
    }
    // The 20 bytes are the length, flags, show command and minimised position.
    Registry registry(hive_);
    WindowPlacement record = defaults;
    ASSERT_TRUE(ReadWindowPlacement(record, registry, kKeyPath));
    EXPECT_EQ(record.length, 0x04030201u);
    // This field takes bytes 16 to 19, which hold 0x11 to 0x14, lowest first. The fields after it
    // keep their defaults, such as the bottom edge at 800 - 100 = 700.
    EXPECT_EQ(record.min_position.y, 0x14131211);
    EXPECT_EQ(record.max_position.x, 0);
    EXPECT_EQ(record.normal.left, 100);
    EXPECT_EQ(record.normal.bottom, 700);
}

// A missing file and a key without the value are both reported as false, and neither may touch the
// record, so a caller can fill in defaults first and ignore the result.
TEST_F(PlacementStorageTest, NothingStoredReadsNothing) {
    WindowPlacement defaults;
    InitWindowPlacement(defaults, {0, 0, 1000, 800});
    WindowPlacement record = defaults;
    Registry no_file(hive_);
    EXPECT_FALSE(ReadWindowPlacement(record, no_file, kKeyPath));
    Store(kKey, setting::kWidth, {registry_type::kDword, Dword(1)});  // key without the value
    // A new Registry is opened after the store, so the result cannot rest on what the first one
    // found.
    Registry no_value(hive_);
    EXPECT_FALSE(ReadWindowPlacement(record, no_value, kKeyPath));
    EXPECT_EQ(record, defaults);
}

}  // namespace
}  // namespace pictavor

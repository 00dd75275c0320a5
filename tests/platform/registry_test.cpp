/*
 * Checks how settings are kept as registry text, from the text itself up to the calls that change
 * it. The first tests parse and serialise hives in memory and compare the raw bytes of values, so
 * a round trip has to be exact. The file tests update a hive in a temporary folder and then look
 * at its state, permissions, links and neighbouring files. The registry tests open or create keys,
 * set values and commit them, and where the stored result matters they read it afresh from the
 * file. The racing tests let several writers commit to one file and then look for the values of
 * them all.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "jobs/test_folder.h"
#include "platform/hive_file.h"
#include "platform/registry.h"
#include "platform/registry_hive.h"
#include "platform/text.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;

// The same key that Document writes as its heading, so a value in a document's body is found under
// it.
constexpr std::u16string_view kKey = u"HKEY_CURRENT_USER\\Software\\Brenholt\\Pictavor";

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Low byte first, so U+00E9 becomes E9 00, and a character beyond U+FFFF becomes its two
// surrogates. No terminator is added; a caller that wants one appends two zero bytes.
std::vector<std::uint8_t> Utf16Bytes(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

std::optional<RegistryHive> Parse(std::string_view text) {
    return ParseRegistryHive(Bytes(text));
}

// Puts the body under a valid header and key, so a parse that fails does so because of the body.
// The closing newline also follows a body that ends in a backslash.
std::string Document(std::string_view body) {
    return "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Brenholt\\"
           "Pictavor]\n" +
           std::string(body) + "\n";
}

// A fresh folder per test, removed afterwards; the hive lives in a subfolder
// that does not exist yet, as on a first run.
class TempFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The path is empty when the folder could not be made. Stopping here keeps the test body
        // from running with a relative hive path in the current folder.
        ASSERT_FALSE(folder_.path().empty());
        root_ = folder_.path();
        // Only the path is set. Tests that place something here themselves create the parent
        // folder first.
        hive_ = root_ / "Brenholt" / "Pictavor.reg";
    }

    TestFolder folder_;
    fs::path root_;
    fs::path hive_;
};

// ---- parsing -------------------------------------------------------------

struct ParseCase {
    // Goes into Document as it stands, so one body may span several lines.
    const char* body;
    // Empty for the key's default value, which the text writes as @ or as "".
    std::u16string_view name;
    std::uint32_t type;
    // The stored bytes: numbers low byte first, and quoted text as UTF-16 with its two zero bytes
    // at the end.
    std::vector<std::uint8_t> data;
};

// The number in hex(...) is itself hexadecimal, so hex(b) is type 11, and plain hex is type 3. A
// dword is stored low byte first: 0000002a gives 2a 00 00 00. Fewer digits are accepted, as in
// dword:1, or a lone 0 for a byte. A backslash at the end of a line carries the byte list on to
// the next, whichever line end is used.
TEST(RegistryHiveParse, ReadsEveryValueForm) {
    const ParseCase cases[] = {
        {R"("A"="x")", u"A", 1, {'x', 0, 0, 0}},
        {R"("A"="")", u"A", 1, {0, 0}},
        {R"("A"=dword:0000002a)", u"A", 4, {0x2a, 0, 0, 0}},
        {R"("A"=DWORD:FFFFFFFF)", u"A", 4, {0xff, 0xff, 0xff, 0xff}},
        {R"("A"=hex:01,ff,0)", u"A", 3, {0x01, 0xff, 0x00}},
        {R"("A"=hex:)", u"A", 3, {}},
        {R"("A"=hex(2):25,00,00,00)", u"A", 2, {0x25, 0, 0, 0}},
        {R"("A"=hex(7):61,00,00,00,00,00)", u"A", 7, {0x61, 0, 0, 0, 0, 0}},
        {R"("A"=hex(b):01,02)", u"A", 11, {1, 2}},
        {R"("A"=hex(0):)", u"A", 0, {}},
        {R"(@="d")", u"", 1, {'d', 0, 0, 0}},
        {R"(""="d")", u"", 1, {'d', 0, 0, 0}},
        {R"("q\"\\"="a\\b\"c")", u"q\"\\", 1, {'a', 0, '\\', 0, 'b', 0, '"', 0, 'c', 0, 0, 0}},
        {"\"A\"=hex:01,\\\n  02,\\\r\n  03", u"A", 3, {1, 2, 3}},
        {"  \"A\" = dword:1  ", u"A", 4, {1, 0, 0, 0}},
        {"\"A\"=\"\xC3\xA9\"", u"A", 1, {0xe9, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto hive = Parse(Document(c.body));
        // Stops before the empty optional would be dereferenced below.
        ASSERT_TRUE(hive);
        const RegistryValue* value = hive->FindValue(kKey, c.name);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->type, c.type);
        EXPECT_EQ(value->data, c.data);
    }
}

// One bad line refuses the whole text instead of being skipped. The first list holds complete
// documents with a faulty header or key line, the second faulty values under a good key.
TEST(RegistryHiveParse, RejectsWhatIsNotTheSyntax) {
    const char* const cases[] = {
        "",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n",
        "Windows Registry Editor Version 5.00\n\"A\"=\"x\"\n",  // value before a key
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\\\A]\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A\\]\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A\n",
        "Windows Registry Editor Version 5.00\n[]\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A] x\n",
        "Windows Registry Editor Version 5.00\n junk\n",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Parse(text));
    }
    // Limits just beyond the accepted forms: nine digits for a dword, three for a byte, an empty
    // place or a trailing comma in a byte list, a type that is not hexadecimal. The last body
    // promises another line, but only the end of the text follows.
    const char* const bodies[] = {
        R"("A"="x)",      R"("A"="a\nb")",     R"("A"="x" y)",    R"("A"=dword:123456789)",
        R"("A"=dword:)",  R"("A"=dword:12g4)", R"("A"=hex:123)",  R"("A"=hex:01,,02)",
        R"("A"=hex:01,)", R"("A"=hex(1x):00)", R"("A"=hex(1:00)", R"("A"=text)",
        R"("A" "x")",     R"(A="x")",          "\"A\"=hex:01,\\",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(Parse(Document(body)));
    }
}

TEST(RegistryHiveParse, ReadsOtherEncodingsAndLineEnds) {
    // A backslash inside quotes is written twice in the file, and once more doubled for C++, so
    // four here stand for one in the value. The emoji lies beyond U+FFFF and needs a surrogate
    // pair.
    const std::u16string text =
        u"Windows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Brenholt\\Pictavor]\r\n"
        u"\"SourcePath\"=\"C:\\\\Bilder\\\\\u00DCber \U0001F600\"\r\n"
        u"\"Width\"=dword:00000280\r\n";
    // FF FE is the byte order mark of little-endian UTF-16, and EF BB BF below is that of UTF-8.
    // The third form has no mark at all and is read as UTF-8.
    std::vector<std::uint8_t> utf16 = {0xFF, 0xFE};
    const auto body = Utf16Bytes(text);
    utf16.insert(utf16.end(), body.begin(), body.end());
    std::vector<std::uint8_t> utf8_bom = {0xEF, 0xBB, 0xBF};
    const std::string utf8 = ToUtf8(text);
    utf8_bom.insert(utf8_bom.end(), utf8.begin(), utf8.end());

    for (const auto& bytes : {utf16, utf8_bom, Bytes(utf8)}) {
        const auto hive = ParseRegistryHive(bytes);
        ASSERT_TRUE(hive);
        // Looked up in lower case although the text has SourcePath, because names match without
        // case.
        const RegistryValue* path = hive->FindValue(kKey, u"sourcepath");
        ASSERT_NE(path, nullptr);
        auto expected = Utf16Bytes(u"C:\\Bilder\\\u00DCber \U0001F600");
        expected.insert(expected.end(), {0, 0});
        EXPECT_EQ(path->data, expected);
        const RegistryValue* width = hive->FindValue(kKey, u"Width");
        ASSERT_NE(width, nullptr);
        // 0x280 is 640, stored as 80 02 00 00.
        EXPECT_EQ(width->data, (std::vector<std::uint8_t>{0x80, 0x02, 0, 0}));
    }
    // Big-endian UTF-16 and a UTF-16LE body of odd length are not read.
    std::vector<std::uint8_t> big_endian = {0xFE, 0xFF, 0, 'W'};
    EXPECT_FALSE(ParseRegistryHive(big_endian));
    // One more byte leaves half a UTF-16 unit at the end, so a text that was just read
    // successfully is now refused.
    utf16.push_back(0);
    EXPECT_FALSE(ParseRegistryHive(utf16));
}

TEST(RegistryHiveParse, HonoursDeletionsAndMatchesNamesWithoutCase) {
    // Lines take effect in order. Deleting "gone" also removes the key below it despite the
    // different case, "b"=- removes B, and the last heading reopens Kept instead of adding a
    // second key.
    const auto hive = Parse(
        "Windows Registry Editor Version 5.00\n"
        "; a comment\n"
        "[HKEY_CURRENT_USER\\Software\\Gone\\Below]\n\"A\"=\"x\"\n"
        "[-HKEY_CURRENT_USER\\Software\\gone]\n"
        "[HKEY_CURRENT_USER\\Software\\Kept]\n\"A\"=\"x\"\n\"B\"=\"y\"\n\"b\"=-\n"
        "[hkey_current_user\\software\\KEPT]\n\"a\"=dword:00000001\n");
    ASSERT_TRUE(hive);
    EXPECT_FALSE(hive->KeyExists(u"HKEY_CURRENT_USER\\Software\\Gone"));
    EXPECT_FALSE(hive->KeyExists(u"HKEY_CURRENT_USER\\Software\\Gone\\Below"));
    EXPECT_TRUE(hive->KeyExists(u"HKEY_CURRENT_USER\\Software"));  // a key below it exists
    // Only Kept is held as an entry; its parent Software counts as existing without having one.
    ASSERT_EQ(hive->keys().size(), 1u);
    const auto& [path, values] = *hive->keys().begin();
    EXPECT_EQ(path, u"HKEY_CURRENT_USER\\Software\\Kept");  // the case first written
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.begin()->first, u"A");
    // The later line replaced the text with a number, while the name kept the case it was first
    // written in.
    EXPECT_EQ(values.begin()->second.type, registry_type::kDword);
}

// ---- writing the text ----------------------------------------------------

TEST(RegistryHiveSerialize, WritesTheExportSyntax) {
    // Values are set out of order on purpose: the text lists them by name, with the default value
    // first as @.
    RegistryHive hive;
    ASSERT_TRUE(hive.SetValue(kKey, u"Width", {4, {0x2a, 0, 0, 0}}));
    // The explicit length of 5 keeps the final NUL, which is the terminator. Without it the text
    // could not be written in quotes.
    ASSERT_TRUE(hive.SetValue(kKey, u"Path", {1, Utf16Bytes(std::u16string(u"a\"\\b\0", 5))}));
    ASSERT_TRUE(hive.SetValue(kKey, u"", {3, {0xde, 0xad}}));
    // Three bytes do not make a dword, so the type is kept by writing hex(4) instead of dword.
    ASSERT_TRUE(hive.SetValue(kKey, u"Odd", {4, {1, 2, 3}}));
    ASSERT_TRUE(hive.SetValue(kKey, u"Exp", {2, Utf16Bytes(std::u16string(u"%\0", 2))}));
    // A key without values still gets its heading, so it survives being written and read.
    ASSERT_TRUE(hive.CreateKey(u"HKEY_CURRENT_USER\\Software\\Empty"));
    EXPECT_EQ(SerializeRegistryHive(hive),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Brenholt\\Pictavor]\n"
              "@=hex:de,ad\n"
              "\"Exp\"=hex(2):25,00,00,00\n"
              "\"Odd\"=hex(4):01,02,03\n"
              "\"Path\"=\"a\\\"\\\\b\"\n"
              "\"Width\"=dword:0000002a\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Empty]\n"
              "\n");
}

// Every REG_SZ either goes out quoted or, when the quoted form could not give
// its exact bytes back, as hex(1); either way parsing returns the same bytes.
TEST(RegistryHiveSerialize, TextsRoundTripExactly) {
    // The flag tells which of the two forms the bytes have to be written in.
    struct Case {
        std::vector<std::uint8_t> data;
        bool quoted;
    };
    // Appends the terminator that the quoted form implies. Cases that use Utf16Bytes or raw bytes
    // directly lack a proper one.
    auto text = [](std::u16string_view t) {
        auto bytes = Utf16Bytes(t);
        bytes.insert(bytes.end(), {0, 0});
        return bytes;
    };
    // Quotes stand for whole units ending in a single terminator. Text without one would gain two
    // bytes when read back, a line break would end the line early, and the last pair matters
    // because C3 A9 is the UTF-8 form of U+00E9.
    const Case cases[] = {
        {text(u"plain"), true},
        {text(u"\u00DCnic\u00F6de \U0001F600 \"q\" \\b\\"), true},
        {text(u""), true},
        {Utf16Bytes(u"no terminator"), false},
        {{'a', 0, 0}, false},                         // odd byte count
        {text(std::u16string(u"ab\0cd", 5)), false},  // NUL inside
        {text(u"two\nlines\r"), false},
        {text(std::u16string(1, u'\xD800')), false},        // unpaired surrogate
        {text(std::u16string(u"\xDCC3\xDCA9", 2)), false},  // would turn into U+00E9
        {{}, false},
    };
    for (const auto& c : cases) {
        RegistryHive hive;
        ASSERT_TRUE(hive.SetValue(kKey, u"V", {registry_type::kText, c.data}));
        const std::string written = SerializeRegistryHive(hive);
        SCOPED_TRACE(written);
        // Checked from both sides, so a value written in neither form fails too.
        EXPECT_EQ(written.find("\"V\"=\"") != std::string::npos, c.quoted);
        EXPECT_EQ(written.find("\"V\"=hex(1):") != std::string::npos, !c.quoted);
        const auto parsed = Parse(written);
        ASSERT_TRUE(parsed);
        // Compares the complete hives, thus also the key, name and type and not just the bytes.
        EXPECT_EQ(*parsed, hive);
    }
}

TEST(RegistryHiveSerialize, WrapsLongByteListsAndReadsThemBack) {
    std::vector<std::uint8_t> data(1000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The cast keeps the value modulo 256; as 7 is odd, the first 256 entries already take
        // each byte value once.
        data[i] = static_cast<std::uint8_t>(i * 7);
    }
    RegistryHive hive;
    ASSERT_TRUE(hive.SetValue(kKey, u"Blob", {registry_type::kBinary, data}));
    const std::string written = SerializeRegistryHive(hive);
    std::istringstream lines(written);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_LE(line.size(), 80u) << line;
    }
    // Each byte needs two digits and a comma, about 3000 characters in all. At 80 to a line that
    // is at least 37 lines, so more than 30 shows that the list was really wrapped.
    EXPECT_GT(count, 30u);
    const auto parsed = Parse(written);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, hive);
}

// A line break would split the name's line, and an unpaired surrogate has no valid UTF-8 form, so
// such names are refused when set and not when the file is written.
TEST(RegistryHiveNames, RefusesNamesTheFileCannotCarry) {
    RegistryHive hive;
    EXPECT_FALSE(hive.SetValue(kKey, u"a\nb", {4, {0, 0, 0, 0}}));
    EXPECT_FALSE(hive.SetValue(kKey, std::u16string(u"a\0", 2), {4, {0, 0, 0, 0}}));
    EXPECT_FALSE(hive.SetValue(kKey, std::u16string(1, u'\xD800'), {4, {0, 0, 0, 0}}));
    // Covers the empty path, empty parts at the start, end and middle, and a leading minus, which
    // in a heading means deletion.
    for (std::u16string_view path : {u"", u"\\A", u"A\\", u"A\\\\B", u"-A", u"A\nB"}) {
        EXPECT_FALSE(hive.CreateKey(path));
    }
    // A refused value must not leave its key behind either, although the key's own path was valid.
    EXPECT_TRUE(hive.keys().empty());
}

// ---- the file ------------------------------------------------------------

using HiveFileTest = TempFolder;

TEST_F(HiveFileTest, FirstWriteCreatesPrivateFolderAndFile) {
    // A missing file is a state of its own, different from one that cannot be read or parsed, and
    // the update may start from an empty hive.
    EXPECT_EQ(ReadHiveFile(hive_).state, HiveFileState::kMissing);
    ASSERT_TRUE(UpdateHiveFile(hive_, [](RegistryHive& hive) {
        hive.SetValue(kKey, u"A", {4, {1, 0, 0, 0}});
    }));
    struct stat info {};
    ASSERT_EQ(::stat(hive_.parent_path().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the folder is open to its
    // owner alone, and so is the file below with 0600.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(hive_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto content = ReadHiveFile(hive_);
    ASSERT_EQ(content.state, HiveFileState::kLoaded);
    ASSERT_NE(content.hive.FindValue(kKey, u"A"), nullptr);
    // Nothing but the hive and its lock file is left in the folder.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(hive_.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Pictavor.reg", "Pictavor.reg.lock"}));
}

// Two rounds, because the second has to find a free name: the first garbage is already kept as
// .bad, so the next becomes .bad.1. An update that reused the name would lose the first text.
TEST_F(HiveFileTest, UnparsableFilesAreSetAsideNotOverwritten) {
    fs::create_directories(hive_.parent_path());
    const auto add = [](RegistryHive& hive) { hive.SetValue(kKey, u"A", {4, {1, 0, 0, 0}}); };
    const std::string garbage[] = {"not a hive", "neither is this"};
    for (const auto& text : garbage) {
        WriteFile(hive_, text);
        EXPECT_EQ(ReadHiveFile(hive_).state, HiveFileState::kUnparsable);
        ASSERT_TRUE(UpdateHiveFile(hive_, add));
        // The update succeeds with a new hive in place of the garbage, so the next round starts
        // from a valid file and overwrites it with the second text.
        EXPECT_EQ(ReadHiveFile(hive_).state, HiveFileState::kLoaded);
    }
    // Appends to a copy of the path, giving Pictavor.reg.bad beside the hive; the operator /=
    // would look for it below the hive instead.
    EXPECT_EQ(ReadFile(fs::path(hive_) += ".bad"), garbage[0]);
    EXPECT_EQ(ReadFile(fs::path(hive_) += ".bad.1"), garbage[1]);
}

// The update has to land in the file behind the link. Replacing the path by renaming a new file
// over it would swap the link for a plain file and leave the real one stale.
TEST_F(HiveFileTest, LinkedHiveStaysALink) {
    fs::create_directories(hive_.parent_path());
    const fs::path real = root_ / "dotfiles" / "Pictavor.reg";
    fs::create_directories(real.parent_path());
    WriteFile(real, Document(R"("Old"=dword:00000001)"));
    fs::create_symlink(real, hive_);
    ASSERT_TRUE(UpdateHiveFile(hive_, [](RegistryHive& hive) {
        hive.SetValue(kKey, u"New", {4, {2, 0, 0, 0}});
    }));
    EXPECT_TRUE(fs::is_symlink(hive_));
    const auto content = ReadHiveFile(real);
    ASSERT_EQ(content.state, HiveFileState::kLoaded);
    // Old was in the file before the update, so finding both shows that the linked file was read
    // first and then changed.
    EXPECT_NE(content.hive.FindValue(kKey, u"Old"), nullptr);
    EXPECT_NE(content.hive.FindValue(kKey, u"New"), nullptr);
}

// A link that names nothing (its drive not mounted, say) is not written
// through: nothing appears where it points, and the link stays.
TEST_F(HiveFileTest, ALinkThatNamesNothingIsNotWrittenThrough) {
    fs::create_directories(hive_.parent_path());
    const fs::path nowhere = root_ / "unmounted" / "Pictavor.reg";
    fs::create_symlink(nowhere, hive_);
    // The update reports failure here, unlike for a plain missing file, which it creates.
    EXPECT_FALSE(UpdateHiveFile(hive_, [](RegistryHive& hive) {
        hive.SetValue(kKey, u"A", {4, {1, 0, 0, 0}});
    }));
    EXPECT_TRUE(fs::is_symlink(hive_));
    // Even the folder must not appear, or a later mount at that place would hide what had been
    // written into it.
    EXPECT_FALSE(fs::exists(root_ / "unmounted"));
}

// A settings file readable by others is made private again when saved.
TEST_F(HiveFileTest, ASavedHiveIsPrivateWhateverItWas) {
    fs::create_directories(hive_.parent_path());
    WriteFile(hive_, Document(R"("Old"=dword:00000001)"));
    // Set explicitly, because the mode a new file gets depends on the umask of the process.
    fs::permissions(hive_, fs::perms(0644));
    ASSERT_TRUE(UpdateHiveFile(hive_, [](RegistryHive& hive) {
        hive.SetValue(kKey, u"New", {4, {2, 0, 0, 0}});
    }));
    struct stat info {};
    ASSERT_EQ(::stat(hive_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(HiveFileTest, OversizedFileCountsAsUnparsable) {
    fs::create_directories(hive_.parent_path());
    WriteFile(hive_, Document(""));
    // Shows that the text loads at its normal size, so the failure below comes from what the
    // resize added.
    ASSERT_EQ(ReadHiveFile(hive_).state, HiveFileState::kLoaded);
    fs::resize_file(hive_, kMaxHiveFileSize + 1);  // valid text followed by NULs
    EXPECT_EQ(ReadHiveFile(hive_).state, HiveFileState::kUnparsable);
}

TEST_F(HiveFileTest, UnreadableFileFailsTheUpdateAndStays) {
    // A directory at the hive's path makes reading fail for any user, which permission bits would
    // not do for root.
    fs::create_directories(hive_);  // a folder where the file should be
    EXPECT_EQ(ReadHiveFile(hive_).state, HiveFileState::kUnreadable);
    EXPECT_FALSE(UpdateHiveFile(hive_, [](RegistryHive&) {}));
    EXPECT_TRUE(fs::is_directory(hive_));
    // Content that could not be read is not known to be bad, so unlike an unparsable file it is
    // neither moved aside nor replaced.
    EXPECT_FALSE(fs::exists(fs::path(hive_) += ".bad"));
}

// ---- registry operations -------------------------------------------------

using RegistryTest = TempFolder;

// A key from CreateKey can be written to, one from OpenKey only read. The first Registry builds
// the keys and commits; the second loads the file and so sees only what was stored.
TEST_F(RegistryTest, KeysAreCreatedWithTheirPathAndNeedWriteAccessToSet) {
    Registry registry(hive_);
    RegistryKey key;
    EXPECT_EQ(registry.OpenKey(RegistryRoot::kCurrentUser, u"Software\\Brenholt", key),
              RegistryStatus::kNotFound);
    // A failed open leaves the key closed, so it cannot be mistaken for a usable one.
    EXPECT_FALSE(key.IsOpen());
    ASSERT_EQ(registry.CreateKey(RegistryRoot::kCurrentUser, u"Software\\Brenholt\\Pictavor", key),
              RegistryStatus::kOk);
    const std::uint8_t one[4] = {1, 0, 0, 0};
    EXPECT_EQ(registry.SetValue(key, u"A", registry_type::kDword, one), RegistryStatus::kOk);
    // The name rules of the hive show up here as kInvalid, and the key remains usable.
    EXPECT_EQ(registry.SetValue(key, u"bad\nname", registry_type::kDword, one),
              RegistryStatus::kInvalid);
    registry.CloseKey(key);
    // The same call succeeded a few lines earlier; only closing the key makes it invalid.
    EXPECT_EQ(registry.SetValue(key, u"A", registry_type::kDword, one), RegistryStatus::kInvalid);
    ASSERT_TRUE(registry.Commit());

    Registry reader(hive_);
    // Only the deepest key was created, yet its parents open too, in any case of letters. The
    // empty path opens the root itself.
    for (std::u16string_view path : {u"Software", u"software\\brenholt", u""}) {
        EXPECT_EQ(reader.OpenKey(RegistryRoot::kCurrentUser, path, key), RegistryStatus::kOk);
    }
    ASSERT_EQ(reader.OpenKey(RegistryRoot::kCurrentUser, u"Software\\Brenholt\\Pictavor", key),
              RegistryStatus::kOk);
    EXPECT_EQ(reader.SetValue(key, u"A", registry_type::kDword, one),
              RegistryStatus::kAccessDenied);
    // An empty part makes the path malformed, which is reported differently from a well-formed
    // path that does not exist.
    EXPECT_EQ(reader.OpenKey(RegistryRoot::kCurrentUser, u"Software\\\\Brenholt", key),
              RegistryStatus::kInvalid);
}

TEST_F(RegistryTest, QueryAsksTheSizeFirst) {
    Registry registry(hive_);
    RegistryKey key;
    ASSERT_EQ(registry.CreateKey(RegistryRoot::kCurrentUser, u"Software\\P", key),
              RegistryStatus::kOk);
    const std::uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    // Type 9 has no special handling in this test's expectations: it must come back as the same
    // number with the same bytes.
    ASSERT_EQ(registry.SetValue(key, u"V", 9, data), RegistryStatus::kOk);

    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // Without a buffer the call succeeds and reports type and size, so a caller can allocate and
    // ask again.
    EXPECT_EQ(registry.QueryValue(key, u"V", &type, nullptr, &size), RegistryStatus::kOk);
    EXPECT_EQ(type, 9u);
    EXPECT_EQ(size, 6u);

    std::uint8_t small[4] = {9, 9, 9, 9};
    // The size goes in as the room available and comes out as the size of the value, so it has to
    // be set again before each call that passes a buffer.
    size = sizeof small;
    // Four bytes are too few for six. The call reports the size needed and writes nothing, not
    // even the part that would fit.
    EXPECT_EQ(registry.QueryValue(key, u"V", nullptr, small, &size), RegistryStatus::kMoreData);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(small[0], 9);  // untouched

    std::uint8_t big[8] = {};
    size = sizeof big;
    // A larger buffer is fine; the size comes back as 6, not 8, and the last two bytes are not
    // part of the value.
    EXPECT_EQ(registry.QueryValue(key, u"v", nullptr, big, &size), RegistryStatus::kOk);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::vector<std::uint8_t>(big, big + 6), std::vector<std::uint8_t>(data, data + 6));
    EXPECT_EQ(registry.QueryValue(key, u"Missing", &type, nullptr, &size),
              RegistryStatus::kNotFound);
    // A buffer whose size is not given cannot be filled within bounds, so the call is refused.
    EXPECT_EQ(registry.QueryValue(key, u"V", nullptr, big, nullptr), RegistryStatus::kInvalid);
}

TEST_F(RegistryTest, CommitMergesWithWhatOthersStoredMeanwhile) {
    const std::uint8_t mine[4] = {1, 0, 0, 0};
    const std::uint8_t theirs[4] = {2, 0, 0, 0};
    RegistryKey key;

    // This Registry looks at the hive while it is still missing, so what it knows is out of date
    // once the other one commits.
    Registry first(hive_);
    ASSERT_EQ(first.OpenKey(RegistryRoot::kCurrentUser, u"Software\\P", key),
              RegistryStatus::kNotFound);  // read before the other writes

    Registry other(hive_);
    ASSERT_EQ(other.CreateKey(RegistryRoot::kCurrentUser, u"Software\\Other", key),
              RegistryStatus::kOk);
    ASSERT_EQ(other.SetValue(key, u"Theirs", registry_type::kDword, theirs), RegistryStatus::kOk);
    ASSERT_EQ(other.CreateKey(RegistryRoot::kCurrentUser, u"Software\\P", key),
              RegistryStatus::kOk);
    ASSERT_EQ(other.SetValue(key, u"Shared", registry_type::kDword, theirs), RegistryStatus::kOk);
    ASSERT_TRUE(other.Commit());

    // The key object was used with the other Registry in between, so it is opened again through
    // this one before setting a value.
    ASSERT_EQ(first.CreateKey(RegistryRoot::kCurrentUser, u"Software\\P", key),
              RegistryStatus::kOk);
    ASSERT_EQ(first.SetValue(key, u"Shared", registry_type::kDword, mine), RegistryStatus::kOk);
    // Commit has to apply just this Registry's own changes to the file as it is now. Writing out
    // its earlier, empty view would lose Theirs.
    ASSERT_TRUE(first.Commit());

    const auto content = ReadHiveFile(hive_);
    ASSERT_EQ(content.state, HiveFileState::kLoaded);
    const auto* kept = content.hive.FindValue(u"HKEY_CURRENT_USER\\Software\\Other", u"Theirs");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->data[0], 2);
    const auto* shared = content.hive.FindValue(u"HKEY_CURRENT_USER\\Software\\P", u"Shared");
    ASSERT_NE(shared, nullptr);
    // Where both set the same value, the later commit wins: 1 replaces 2.
    EXPECT_EQ(shared->data[0], 1);
}

TEST_F(RegistryTest, FailedCommitKeepsItsChangesForTheNextOne) {
    // A directory in the file's place makes the commit fail; removing it afterwards clears the way
    // without touching the Registry.
    fs::create_directories(hive_);  // the file cannot be read or replaced
    Registry registry(hive_);
    RegistryKey key;
    ASSERT_EQ(registry.CreateKey(RegistryRoot::kCurrentUser, u"Software\\P", key),
              RegistryStatus::kOk);
    const std::uint8_t data[4] = {5, 0, 0, 0};
    ASSERT_EQ(registry.SetValue(key, u"V", registry_type::kDword, data), RegistryStatus::kOk);
    EXPECT_FALSE(registry.Commit());
    // Removes a directory only while it is empty, so the failed commit must not have left anything
    // inside it.
    fs::remove(hive_);
    // Nothing is set again between the two commits, so the value can only come from the changes
    // kept after the failure.
    ASSERT_TRUE(registry.Commit());
    const auto content = ReadHiveFile(hive_);
    ASSERT_EQ(content.state, HiveFileState::kLoaded);
    const auto* value = content.hive.FindValue(u"HKEY_CURRENT_USER\\Software\\P", u"V");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->data[0], 5);
}

// Each writer repeatedly commits values of its own; at the end every value of
// every writer is in the file and the file parses.
void WriteOwnValues(const fs::path& hive, int writer, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        // A new Registry for each round makes each commit start from the file again, which gives
        // the writers many chances to collide.
        Registry registry(hive);
        RegistryKey key;
        registry.CreateKey(RegistryRoot::kCurrentUser, u"Software\\Race", key);
        const std::uint8_t data[4] = {static_cast<std::uint8_t>(round), 0, 0, 0};
        // Writer 2 in round 7 stores W2R7. No two writers share a name, so a missing one means
        // that a commit wrote over another's result.
        const std::u16string name = u"W" + ToDecimal(writer) + u"R" + ToDecimal(round);
        registry.SetValue(key, name, registry_type::kDword, data);
        // Makes no assertion, since in a forked child the parent would not see it. A writer that
        // gives up leaves its value out, and ExpectEveryValue finds the gap.
        if (!registry.Commit()) {
            return;
        }
    }
}

void ExpectEveryValue(const fs::path& hive, int writers, int rounds) {
    const auto content = ReadHiveFile(hive);
    // Returns from this helper only; a file torn by two writers at once would stop here as
    // unparsable.
    ASSERT_EQ(content.state, HiveFileState::kLoaded);
    for (int writer = 0; writer < writers; ++writer) {
        for (int round = 0; round < rounds; ++round) {
            const std::u16string name = u"W" + ToDecimal(writer) + u"R" + ToDecimal(round);
            EXPECT_NE(content.hive.FindValue(u"HKEY_CURRENT_USER\\Software\\Race", name), nullptr)
                << ToUtf8(name);
        }
    }
}

TEST_F(RegistryTest, RacingProcessesKeepEachOthersValues) {
    constexpr int kWriters = 4;
    constexpr int kRounds = 10;
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child ends with _exit, not by returning. Otherwise it would go on through the
        // fixture's teardown and delete the folder that its siblings and the parent still use.
        if (pid == 0) {
            WriteOwnValues(hive_, writer, kRounds);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // All children must have ended before the file is read, or values still on their way would
    // count as lost.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Ending by a signal counts as failure too; WEXITSTATUS means something only after a
        // normal exit.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ExpectEveryValue(hive_, kWriters, kRounds);
}

// A separate case from processes, because POSIX record locks belong to the process and would not
// hold its threads apart.
TEST_F(RegistryTest, RacingThreadsKeepEachOthersValues) {
    constexpr int kWriters = 3;
    constexpr int kRounds = 10;
    std::vector<std::thread> threads;
    for (int writer = 0; writer < kWriters; ++writer) {
        // std::thread copies its arguments, so each writer has its own path object.
        threads.emplace_back(WriteOwnValues, hive_, writer, kRounds);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ExpectEveryValue(hive_, kWriters, kRounds);
}

TEST(RegistryPath, DefaultFollowsTheConfigFolder) {
    const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* saved_home = std::getenv("HOME");
    // Copied at once, since the pointers from getenv may stop being valid when the environment is
    // changed below.
    const std::string xdg = saved_xdg ? saved_xdg : "";
    const std::string home = saved_home ? saved_home : "";

    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // XDG_CONFIG_HOME wins over HOME when it holds an absolute path.
    EXPECT_EQ(Registry::DefaultHivePath(), fs::path("/cfg/Brenholt/Pictavor.reg"));
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    // A relative value is ignored, and the path falls back to .config under HOME, just as when the
    // variable is not set.
    EXPECT_EQ(Registry::DefaultHivePath(), fs::path("/home/someone/.config/Brenholt/Pictavor.reg"));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Registry::DefaultHivePath(), fs::path("/home/someone/.config/Brenholt/Pictavor.reg"));

    // The old pointers are only tested for null here, never read. That tells a variable that was
    // unset from one that was empty. The checks above are EXPECT and not ASSERT, so this restoring
    // also runs after a mismatch.
    saved_home ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
    saved_xdg ? ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace pictavor

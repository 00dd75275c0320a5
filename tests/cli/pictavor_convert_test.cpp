// The command-line front end: its options as settings, and the built program
// run on folders made by the tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "command_line.h"
#include "conversion/format_table.h"
#include "conversion/output_options.h"
#include "format_rows.h"
#include "imaging/format_descriptor.h"
#include "imaging/image.h"
#include "imaging/image_format.h"
#include "imaging/lossy_compare.h"
#include "jobs/test_folder.h"
#include "platform/hive_file.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "settings/presets.h"
#include "settings/setting_catalogue.h"
#include "settings/settings_registry.h"

// Checks the command-line converter at two levels. The first tests call the parser in process and
// compare the settings, output options, completion words and help text it gives with expected
// ones. The later tests write pictures into a temporary folder, start the built program on them
// and judge it by its exit status, its captured output, the files it leaves and, for bigger runs,
// a JSON report read back through Python. A test's runs share one scratch folder, and each start
// truncates the captures of the one before, so a child has to be waited for before the next is
// started.
extern char** environ;

namespace pictavor {
namespace {

namespace fs = std::filesystem;

// The arguments of a row, as typed.
std::string Typed(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        // The separator depends on the text so far being empty, so it falls between arguments and
        // not in front of the first: "-f", "png" becomes "-f png".
        text += (text.empty() ? "" : " ") + argument;
    }
    // A row without arguments still needs a telling name: the usage case with an empty list is
    // listed as no_arguments, where CaseName alone would have made it "Empty".
    return text.empty() ? "no arguments" : text;
}

// Rows are named for their arguments: "-f png" is f_png.
struct ByArguments {
    // Works for any row type with an `arguments` member, so the three parameterised suites share
    // it. GoogleTest refuses two rows of one suite with the same name, and CaseName drops
    // punctuation: "--existing skip" and "--existing=skip" would both become existing_skip. A new
    // row therefore has to differ from its neighbours in letters or digits, where upper and lower
    // case count as different.
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return CaseName(Typed(info.param.arguments));
    }
};

// ---- Options as settings --------------------------------------------------

struct OptionCase {
    std::vector<std::string> arguments;  // before the two folders
    std::u16string_view setting;
    // The value as stored, which need not be the number typed: "-d 24" is stored as 9 and
    // "--resize fit" as 5. For a text setting it is not compared and the rows leave it 0.
    std::uint32_t number;  // for number and flag settings (flag: 0 or 1)
    std::u16string text;   // for text settings
};

// GoogleTest finds this by argument-dependent lookup when it prints a row, so it has to stay in
// the namespace of OptionCase. Without it a failing row would be shown as a dump of bytes.
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << Typed(c.arguments) << " sets " << ToUtf8(c.setting);
}

class OptionMappingTest : public ::testing::TestWithParam<OptionCase> {};

// Sends the row's arguments through ParseCommandLine and ApplyToSettings, then walks the whole
// catalogue. That shows two things at once: the option reached its own setting, and it touched no
// other. Only names found in SettingCatalogue() are compared, so the setting of a row has to be
// one of them.
TEST_P(OptionMappingTest, EachOptionSetsItsOneSetting) {
    const OptionCase& c = GetParam();
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("in");
    arguments.push_back("out");
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    // Stops here on a parse error, since comparing settings made from a refused command line would
    // only bury the parser's message, which is printed instead.
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::kConvert) << parsed.error;

    SettingValues settings;
    ApplyToSettings(parsed.options, settings);
    SettingValues defaults;
    // The defaults take the same path as the row, from a command line with nothing but the two
    // folders. The test thus keeps no second list of default values, and a changed default does
    // not break the rows of other options.
    ApplyToSettings(ParseCommandLine({"in", "out"}).options, defaults);
    // The option's setting has the value; every other setting kept its default.
    for (const SettingDefinition& definition : SettingCatalogue()) {
        // Names are compared, not kinds, so exactly the row's own setting takes the expected value
        // from the row and the others take it from the defaults.
        const bool mine = definition.name == c.setting;
        switch (definition.kind) {
            case SettingKind::kText:
                EXPECT_EQ(settings.Text(definition.name),
                          mine ? c.text : defaults.Text(definition.name))
                    << ToUtf8(definition.name);
                break;
            case SettingKind::kNumber:
                EXPECT_EQ(settings.Number(definition.name),
                          mine ? c.number : defaults.Number(definition.name))
                    << ToUtf8(definition.name);
                break;
            case SettingKind::kFlag:
                // A flag row gives its value as a number: "--strip" carries 0 and so expects the
                // keep-metadata flag to be false, while "--strip-gps" carries 1 and expects true.
                EXPECT_EQ(settings.Flag(definition.name),
                          mine ? c.number != 0 : defaults.Flag(definition.name))
                    << ToUtf8(definition.name);
                break;
        }
    }
}

// The rows also fix the accepted spellings: a value after a space, after "=" or joined to a short
// option ("-fjpc"), and of two "-f" options the last one wins. The "-q" row names the format
// setting only to have something to compare; its point is that quiet leaves the catalogue at its
// defaults.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionMappingTest,
    ::testing::Values(OptionCase{{"-f", "png"}, setting::kFormat, kRowPng, u""},
                      OptionCase{{"--format=wmf"}, setting::kFormat, kRowWmf, u""},
                      OptionCase{{"-f", "jpg", "-f", "png"}, setting::kFormat, kRowPng, u""},
                      OptionCase{{"-f", "webp"}, setting::kFormat, kRowWebp, u""},
                      OptionCase{{"--format=jxl"}, setting::kFormat, kRowJxl, u""},
                      OptionCase{{"-fjpc"}, setting::kFormat, kRowJpc, u""},
                      OptionCase{{"--resize", "fit"}, setting::kResizeType, 5, u""},
                      OptionCase{{"-r", "width"}, setting::kResizeType, 3, u""},
                      OptionCase{{"--width", "640"}, setting::kWidth, 640, u""},
                      OptionCase{{"--height=0"}, setting::kHeight, 0, u""},
                      OptionCase{{"--percent", "50"}, setting::kPercentage, 50, u""},
                      OptionCase{{"-d", "24"}, setting::kBpp, 9, u""},
                      OptionCase{{"--depth", "3"}, setting::kBpp, 3, u""},
                      OptionCase{{"--normalize"}, setting::kNormalize, 1, u""},
                      OptionCase{{"--grayscale"}, setting::kGrayScale, 1, u""},
                      OptionCase{{"--negative"}, setting::kNegative, 1, u""},
                      OptionCase{{"--mirror"}, setting::kMirror, 1, u""},
                      OptionCase{{"--flip"}, setting::kFlip, 1, u""},
                      OptionCase{{"-n", "{#}.{ext}"}, setting::kRenameCommand, 0, u"{#}.{ext}"},
                      OptionCase{{"-u"}, setting::kFileNameUppercase, 1, u""},
                      OptionCase{{"--open"}, setting::kNavigateAfterConversion, 1, u""},
                      OptionCase{{"--no-auto-orient"}, setting::kKeepStoredOrientation, 1, u""},
                      OptionCase{{"--colour", "srgb"}, setting::kColourToSrgb, 1, u""},
                      OptionCase{
                          {"--background", "#102030"}, setting::kBackgroundColour, 0, u"#102030"},
                      OptionCase{{"--filter=smooth"}, setting::kResizeFilter, 1, u""},
                      OptionCase{{"-R"}, setting::kReadFromSubfolders, 1, u""},
                      OptionCase{{"--existing", "skip"}, setting::kExistingFiles, 1, u""},
                      OptionCase{{"--existing=rename"}, setting::kExistingFiles, 2, u""},
                      OptionCase{{"--strip"}, setting::kKeepMetadata, 0, u""},
                      OptionCase{{"--strip-gps"}, setting::kRemoveLocation, 1, u""},
                      OptionCase{{"-q"}, setting::kFormat, kRowOriginal, u""}),  // display only
    ByArguments());

TEST(CommandLineFolders, FoldersMayFollowOptionsOrPrecedeThem) {
    // After "--" an argument is a folder even when it starts with a dash. So "-x" is not reported
    // as an unknown option here but counted as a third folder after src and dst.
    const ParsedCommandLine parsed = ParseCommandLine({"src", "-u", "dst", "--", "-x"});
    EXPECT_EQ(parsed.action, ParsedCommandLine::Action::kUsageError);  // three folders
    // The same rule used rightly: "-uq" is two short options in one word, and "-dst" after "--"
    // becomes the destination folder.
    const ParsedCommandLine ok = ParseCommandLine({"src", "-uq", "--", "-dst"});
    ASSERT_EQ(ok.action, ParsedCommandLine::Action::kConvert) << ok.error;
    EXPECT_EQ(ok.options.sourceFolder, u"src");
    EXPECT_EQ(ok.options.destinationFolder, u"-dst");
    EXPECT_TRUE(ok.options.uppercase && ok.options.quiet);
}

// The window's controls and the command line's options fill the same
// settings, so a run's output options come out the same for the same choice.
TEST(OutputOptionsTest, TheWindowAndTheCommandLineGiveTheSameOptionsForTheSameChoice) {
    struct Case {
        std::vector<std::string> arguments;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // changes just the settings its case is about, on a store already filled by
        // EnterCatalogue.
        void (*window)(SettingValues&);  // what the window's controls store for it
    };
    const Case cases[] = {
        {{"-f", "webp", "--quality", "80"},
         [](SettingValues& s) {
             s.Number(setting::kFormat, kRowWebp);
             // One "--quality" on the command line stands for the quality of all formats that have
             // one, while the settings hold one value per format. The whole OutputOptions are
             // compared, so setting only the WebP quality here would leave the other formats
             // different and fail the case.
             for (const std::uint32_t format : FormatsWithQuality()) {
                 s.Number(QualitySettingOf(format), 80);
             }
         }},
        {{"--existing", "skip"}, [](SettingValues& s) { s.Number(setting::kExistingFiles, 1); }},
        {{"--existing", "rename"}, [](SettingValues& s) { s.Number(setting::kExistingFiles, 2); }},
        {{"--strip"}, [](SettingValues& s) { s.Flag(setting::kKeepMetadata, false); }},
        {{"--strip-gps"}, [](SettingValues& s) { s.Flag(setting::kRemoveLocation, true); }},
        {{"--colour", "srgb"}, [](SettingValues& s) { s.Flag(setting::kColourToSrgb, true); }},
        // The colour button stores #rrggbb where the option took a name.
        {{"--background", "black"},
         [](SettingValues& s) { s.Text(setting::kBackgroundColour, u"#000000"); }},
        {{"--filter", "smooth"}, [](SettingValues& s) { s.Number(setting::kResizeFilter, 1); }},
        {{"--no-auto-orient"},
         [](SettingValues& s) { s.Flag(setting::kKeepStoredOrientation, true); }},
    };
    SettingValues defaults;
    // A new store gets its catalogue values here. The command-line side below needs no such call,
    // because ApplyToSettings fills its store, and the comparison shows that both ways lead to the
    // same options.
    EnterCatalogue(defaults);
    const OutputOptions unchanged = OutputOptionsFrom(defaults);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        std::vector<std::string> arguments = c.arguments;
        // The parser needs both folders to return kConvert; without them it would report a usage
        // error and the case would stop at the next assertion.
        arguments.insert(arguments.end(), {"in", "out"});
        const ParsedCommandLine parsed = ParseCommandLine(arguments);
        ASSERT_EQ(parsed.action, ParsedCommandLine::Action::kConvert) << parsed.error;
        SettingValues commandLine;
        ApplyToSettings(parsed.options, commandLine);
        SettingValues window;
        EnterCatalogue(window);
        c.window(window);
        const OutputOptions fromCommandLine = OutputOptionsFrom(commandLine);
        EXPECT_EQ(fromCommandLine, OutputOptionsFrom(window));
        EXPECT_NE(fromCommandLine, unchanged);  // each case is a real choice
    }
    // Given without "-f", the quality still reaches a format that has one: HEIF reads 33. PNG
    // reads 0, which lies outside the 1 to 100 the option accepts and so cannot be mistaken for a
    // chosen value.
    SettingValues commandLine;
    ApplyToSettings(ParseCommandLine({"--quality", "33", "in", "out"}).options, commandLine);
    EXPECT_EQ(OutputOptionsFrom(commandLine).EncodingFor(kFormatHeif).quality, 33);
    EXPECT_EQ(OutputOptionsFrom(commandLine).EncodingFor(kFormatPng).quality, 0);
    EXPECT_EQ(unchanged.EncodingFor(kFormatJpg).quality, 0);  // the format's own default
}

// Each run option as parsed: the value the run reads.
struct RunOptionCase {
    std::vector<std::string> arguments;  // before the two folders
    // A predicate instead of an expected value, because the fields it reads differ in type: flags,
    // numbers, texts, an enumeration and the pair of a shard. It has to be false for a command
    // line of two folders only, which the test checks as well.
    bool (*holds)(const CommandLine&);
};

void PrintTo(const RunOptionCase& c, std::ostream* os) {
    *os << Typed(c.arguments);
}

class RunOptionTest : public ::testing::TestWithParam<RunOptionCase> {};

// Looks at the parsed CommandLine directly, without turning it into settings as OptionMappingTest
// does, so options that are about the run and have no setting can be tested too.
TEST_P(RunOptionTest, IsParsedIntoTheRun) {
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.push_back("in");
    arguments.push_back("out");
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::kConvert) << parsed.error;
    EXPECT_TRUE(GetParam().holds(parsed.options));
    // None of them holds for the defaults, so each case tests its option.
    EXPECT_FALSE(GetParam().holds(ParseCommandLine({"in", "out"}).options));
}

// Several rows sit on the edge of what is accepted: quality 1 and 100, 256 jobs, shard 3/4 as the
// last of four. The values one step further (0, 101, 257 and 2/2) are among the usage errors
// below. "-Rqj2" shows that an option with a value may end a bundle of short flags.
INSTANTIATE_TEST_SUITE_P(
    Options, RunOptionTest,
    ::testing::Values(
        RunOptionCase{{"-R"}, [](const CommandLine& o) { return o.recursive; }},
        RunOptionCase{{"--recursive"}, [](const CommandLine& o) { return o.recursive; }},
        RunOptionCase{{"--existing", "skip"},
                      [](const CommandLine& o) { return o.existing == ExistingOutput::kSkip; }},
        RunOptionCase{{"--existing=rename"},
                      [](const CommandLine& o) { return o.existing == ExistingOutput::kRename; }},
        RunOptionCase{{"--in-place"}, [](const CommandLine& o) { return o.inPlace; }},
        RunOptionCase{{"--quality", "1"}, [](const CommandLine& o) { return o.quality == 1; }},
        RunOptionCase{{"--quality=100"}, [](const CommandLine& o) { return o.quality == 100; }},
        RunOptionCase{{"--dry-run"}, [](const CommandLine& o) { return o.dryRun; }},
        RunOptionCase{{"--keep-dates"}, [](const CommandLine& o) { return o.keepDates; }},
        RunOptionCase{{"--report", "-"}, [](const CommandLine& o) { return o.reportPath == "-"; }},
        RunOptionCase{{"--files-from=l.txt"},
                      [](const CommandLine& o) { return o.filesFrom == "l.txt"; }},
        RunOptionCase{
            {"--shard", "3/4"},
            [](const CommandLine& o) { return o.shard.index == 3 && o.shard.count == 4; }},
        RunOptionCase{
            {"--shard=0/1"},
            [](const CommandLine& o) { return o.shard.index == 0 && o.shard.count == 1; }},
        RunOptionCase{{"-j", "256"}, [](const CommandLine& o) { return o.jobs == 256; }},
        RunOptionCase{{"-Rqj2"},
                      [](const CommandLine& o) { return o.recursive && o.quiet && o.jobs == 2; }}),
    ByArguments());

// The shell's completion asks the program for the words it offers.
TEST(CommandLineCompletion, OffersEveryFormatsNameAndTheOptionsTheHelpShows) {
    // "--complete" followed by an option's name asks for the values that option takes. No folders
    // are given, so it has to be answered before the check for missing folders.
    const ParsedCommandLine formats = ParseCommandLine({"--complete", "-f"});
    ASSERT_EQ(formats.action, ParsedCommandLine::Action::kComplete);
    std::string expected = "original\n";
    // Row 0 is the choice to keep the original format, already written into the expected text by
    // hand. The loop starts at 1 and takes the remaining names from the format table, in table
    // order, so a format added there is expected here without a change to the test. Each of these
    // rows needs a descriptor, as the result of DescriptorOf is used unchecked.
    for (std::size_t row = 1; row < FormatTable::Instance().Count(); ++row) {
        expected +=
            std::string(DescriptorOf(FormatTable::Instance().Row(row).Type)->commandLineName) +
            "\n";
    }
    EXPECT_EQ(formats.completions, expected);
    EXPECT_EQ(ParseCommandLine({"--complete", "--existing"}).completions,
              "overwrite\nskip\nrename\n");
    // Free values have nothing to offer.
    EXPECT_EQ(ParseCommandLine({"--complete", "--width"}).completions, "");
    const std::string options = ParseCommandLine({"--complete", "options"}).completions;
    const std::string help = UsageText();
    // The newline belongs to what is searched for: it pins the end of the name, so "--format" is
    // not found as the start of some longer option.
    for (const char* name : {"-f\n", "--format\n", "--strip-gps\n", "-0\n", "--version\n"}) {
        EXPECT_NE(options.find(name), std::string::npos) << name;
    }
    // The option that answers stays out of the list and the help.
    EXPECT_EQ(options.find("--complete"), std::string::npos);
    EXPECT_EQ(help.find("--complete"), std::string::npos);
}

TEST(CommandLineHelp, IsMadeFromTheOptionsAndKeepsTheNotes) {
    const std::string help = UsageText();
    // The blanks are part of the check. An option without a short form is indented by six columns,
    // the width of "  -f, ", so that the long names stand under one another.
    for (const char* line : {"  -f, --format NAME", "  -R, --recursive", "      --existing WHAT",
                             "      --shard K/N", "      --files-from LIST", "      --quality N",
                             "{#} {##} ... a counter", "JPEG XL distance", "Exit status: 0"}) {
        EXPECT_NE(help.find(line), std::string::npos) << line;
    }
}

// The -f text names every format, wrapped within the width of the others.
TEST(CommandLineHelp, FormatTextNamesEveryFormat) {
    const std::string help = UsageText();
    const std::size_t begin = help.find("  -f, --format NAME");
    const std::size_t end = help.find("  -r, --resize");
    // If the "-f" entry is missing, begin is npos, the largest size_t, and the assertion fails
    // here instead of substr throwing. The "-r" entry ends the piece, so the formats are looked
    // for in the text of "-f" alone and not in the rest of the help.
    ASSERT_LT(begin, end);
    const std::string text = help.substr(begin, end - begin);
    for (const FormatDescriptor* format : FormatsInRecognitionOrder()) {
        // A format with an empty name cannot be chosen with "-f", so the help has nothing to say
        // about it.
        if (!format->commandLineName.empty()) {
            const std::string name(format->commandLineName);
            // The name has to stand as a word of its own, with a blank before it and a blank or
            // the end of a wrapped line after it. A plain search would also accept a name that
            // only appears inside a longer word.
            EXPECT_TRUE(text.find(" " + name + " ") != std::string::npos ||
                        text.find(" " + name + "\n") != std::string::npos)
                << name;
        }
    }
    // Measures each line without its newline against a limit of 26 + 63 = 89 characters. The step
    // expression moves lineStart past the newline before looking for the next one; in the other
    // order the same newline would be found again and the loop would not end.
    std::size_t lineStart = 0;
    for (std::size_t newline = text.find('\n'); newline != std::string::npos;
         lineStart = newline + 1, newline = text.find('\n', lineStart)) {
        EXPECT_LE(newline - lineStart, 26u + 63u);
    }
}

// ---- The program ------------------------------------------------------------

struct Result {
    // Stays -1 when the program could not be started or was killed for hanging. An exit with 130
    // and a death by SIGINT (128 + 2) read the same here, so a test that has to tell them apart
    // must look at the output or the files as well.
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Starts the converter and collects what it leaves behind. Both streams go to files of fixed names
// in the scratch folder, so one object serves one child at a time: Start, then Wait, then the next
// Start. A test may act between the two calls, which is how the interrupt tests send their
// signals.
class Program {
  public:
    explicit Program(const fs::path& scratch) : scratch_(scratch) {}

    // Returns the child's process id, or -1 if it could not be started. The id has to be handed to
    // Wait, which collects the exit status and reads the captures.
    pid_t Start(const std::vector<std::string>& arguments) {
        // By convention the first argument is the program itself; the options of the test follow
        // it.
        std::vector<std::string> argv = {PICTAVOR_CONVERT_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> pointers;
        for (std::string& a : argv) {
            // The pointers lead into the strings of argv, so argv must not change between this
            // loop and posix_spawn: a growing vector would move the strings and leave the pointers
            // dangling.
            pointers.push_back(a.data());
        }
        // posix_spawn finds the end of the arguments by a null pointer, not by a count.
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child writes to files rather than pipes, so a long output cannot fill a pipe and
        // block it while Wait is only polling for its end. O_TRUNC drops the text of an earlier
        // run, which a shorter output would otherwise leave standing at the end. The path is a
        // temporary, which is enough because the call copies the string.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (scratch_ / "stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (scratch_ / "stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The program starts with the signals it handles at their defaults,
        // whatever the test runner ignores.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        // An ignored signal stays ignored across the start of a new program. Under nohup, for
        // example, SIGHUP would be ignored in the child as well, and the hang-up test would depend
        // on how the suite was launched.
        sigaddset(&defaults, SIGHUP);
        sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // The set of signals above has no effect without this flag.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t child = -1;
        // posix_spawn returns its error as a number and leaves errno alone. The environment handed
        // over is that of the test process at this moment, which the preset test uses to give the
        // program another configuration folder.
        const int failed = posix_spawn(&child, PICTAVOR_CONVERT_PATH, &actions, &attributes,
                                       pointers.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return failed == 0 ? child : -1;
    }

    // A program that has not ended within two minutes is killed and reported
    // with status -1, so a hang fails the test instead of stalling the suite.
    Result Wait(pid_t child) {
        // Polls until the child ends, then turns its wait status into a Result and reads the
        // captures. After a failed Start the id is -1: the loop is skipped, which matters because
        // waitpid with -1 would wait for any child, and the status stays -1.
        Result result;
        int status = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        pid_t ended = 0;
        while (child > 0 && ended == 0) {
            // With WNOHANG the call returns 0 while the child runs, its id once it has ended and
            // -1 on an error. The last two end the loop, but only the id leads to a status being
            // read.
            ended = waitpid(child, &status, WNOHANG);
            if (ended == 0 && std::chrono::steady_clock::now() >= giveUp) {
                ::kill(child, SIGKILL);
                // Collects the killed child, so no zombie is left and nothing writes to the
                // captures while they are read. Setting ended to -1 afterwards keeps the result at
                // -1; otherwise the kill would show up as 128 + 9 = 137.
                waitpid(child, &status, 0);
                ended = -1;
            } else if (ended == 0) {
                // The pause keeps the wait from using a whole processor, at the price of noticing
                // the end a few milliseconds late.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (ended == child) {
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // Read only after the child has ended, so the text is complete.
        result.out = ReadFile(scratch_ / "stdout");
        result.err = ReadFile(scratch_ / "stderr");
        return result;
    }

    Result Run(const std::vector<std::string>& arguments) { return Wait(Start(arguments)); }

  private:
    fs::path scratch_;
};

// Writes a 24-bit picture whose colours change from pixel to pixel. The contents are a BMP
// whatever the name in `path` says, which some tests use on purpose. A failed assertion in here
// leaves only this function: it is recorded as a failure, but the calling test goes on.
void WriteBmp(const fs::path& path, std::int32_t width, std::int32_t height) {
    Image image;
    ASSERT_TRUE(image.Create(width, height, 24));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // The casts keep the low eight bits, so the values wrap round in a wide picture: at x
            // = 40, 40 * 7 = 280 becomes 24.
            image.SetPixelColor(
                x, y,
                PaletteEntry{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 3),
                             static_cast<std::uint8_t>(x ^ y), 255});
        }
    }
    ASSERT_TRUE(image.Save(path, kFormatBmp));
}

// Gives each test its own folder with an existing "in". The destination is only named, not
// created, so tests can see whether the program makes it. The captures lie beside "in" and not
// inside it, or the program would take them for files to convert.
class PictavorConvertTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(source_); }

    // Has to stay the first member: the three below are initialised from its path, and members are
    // initialised in the order they are declared.
    TestFolder folder_;
    fs::path source_ = folder_.path() / "in";
    fs::path destination_ = folder_.path() / "out";
    Program program_{folder_.path()};
};

struct UsageCase {
    std::vector<std::string> arguments;
    // Text that has to occur somewhere in standard error. Rows that give the line from the
    // program's name to its newline fix the whole wording, the others only the part that matters.
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << Typed(c.arguments); }

// The fixture is already a GoogleTest test, so the row comes in through WithParamInterface.
// TestWithParam would bring in a second copy of the test base class.
class UsageErrorTest : public PictavorConvertTest,
                       public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrorTest, ExitsWithStatus2AndSaysWhy) {
    std::vector<std::string> arguments;
    for (const std::string& a : GetParam().arguments) {
        // The temporary folder is not known when the rows are written down, so SRC and DST at the
        // start of an argument stand for the two folders and the rest is kept: "SRC/missing"
        // becomes the source path followed by "/missing".
        arguments.push_back(a.starts_with("SRC")   ? source_.string() + a.substr(3)
                            : a.starts_with("DST") ? destination_.string() + a.substr(3)
                                                   : a);
    }
    const Result result = program_.Run(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty());
    // A refused command line must not leave a trace: the error is found before the destination
    // folder is made.
    EXPECT_FALSE(fs::exists(destination_));
}

// Some rows also fix the order of the checks or the name used in the message. "SRC/list" is not
// created, so the clash of "--files-from" with "-R" is reported before the list is opened.
// "--jobs=257" is answered with "-j", the short form of the option.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(
        UsageCase{{}, "missing source folder"}, UsageCase{{"SRC"}, "missing destination folder"},
        UsageCase{{"--bogus", "SRC", "DST"}, "unknown option '--bogus'"},
        UsageCase{{"-x", "SRC", "DST"}, "unknown option '-x'"},
        UsageCase{{"--width", "12a", "SRC", "DST"}, "bad number '12a'"},
        UsageCase{{"--percent=-5", "SRC", "DST"}, "bad number '-5'"},
        UsageCase{{"--height", "99999999999", "SRC", "DST"}, "bad number"},
        UsageCase{{"-f", "tiff", "SRC", "DST"}, "bad value 'tiff' for -f"},
        UsageCase{{"-d", "16", "SRC", "DST"}, "bad value '16' for -d"},
        UsageCase{{"--mirror=yes", "SRC", "DST"}, "takes no value"},
        UsageCase{{"SRC", "DST", "-n"}, "option '-n' needs a value"},
        UsageCase{{"SRC/missing", "DST"}, "not found"},
        UsageCase{{"SRC", "DST", "extra"}, "unexpected argument 'extra'"},
        UsageCase{{"-f", "bogus", "SRC", "DST"},
                  "pictavor-convert: bad value 'bogus' for -f (choose from "
                  "original, bmp, gif, jpg, png, ico, tif, tga, pcx, jpc, pgx, pnm, "
                  "wbmp, jp2, wmf, webp, avif, heic, jxl)\n"},
        UsageCase{{"--quality", "0", "SRC", "DST"},
                  "pictavor-convert: bad value '0' for --quality (a number from 1 "
                  "to 100)\n"},
        UsageCase{{"--quality=101", "SRC", "DST"},
                  "pictavor-convert: bad value '101' for --quality (a number from "
                  "1 to 100)\n"},
        UsageCase{{"--existing", "keep", "SRC", "DST"},
                  "pictavor-convert: bad value 'keep' for --existing (choose from "
                  "overwrite, skip, rename)\n"},
        UsageCase{{"--shard", "2/2", "SRC", "DST"},
                  "pictavor-convert: bad value '2/2' for --shard (K/N: part K of N, "
                  "0 <= K < N)\n"},
        UsageCase{{"--shard", "1", "SRC", "DST"}, "bad value '1' for --shard"},
        UsageCase{{"--shard", "0/0", "SRC", "DST"}, "bad value '0/0' for --shard"},
        UsageCase{{"--shard", "-1/2", "SRC", "DST"}, "bad value '-1/2' for --shard"},
        UsageCase{{"-j", "0", "SRC", "DST"},
                  "pictavor-convert: bad value '0' for -j (a number from 1 to "
                  "256)\n"},
        UsageCase{{"--jobs=257", "SRC", "DST"}, "bad value '257' for -j"},
        UsageCase{{"--filter", "cubic", "SRC", "DST"},
                  "bad value 'cubic' for --filter (choose from nearest, smooth)"},
        UsageCase{{"--colour", "p3", "SRC", "DST"},
                  "bad value 'p3' for --colour (choose from keep, srgb)"},
        UsageCase{{"--background", "#12345", "SRC", "DST"}, "bad colour '#12345' for --background"},
        UsageCase{{"--no-auto-orient=1", "SRC", "DST"}, "takes no value"},
        UsageCase{{"--dry-run=1", "SRC", "DST"},
                  "pictavor-convert: option '--dry-run' takes no value\n"},
        UsageCase{{"SRC", "DST", "--report"},
                  "pictavor-convert: option '--report' needs a value\n"},
        UsageCase{{"-R", "--files-from", "SRC/list", "SRC", "DST"},
                  "pictavor-convert: --files-from cannot be used with -R: the list "
                  "names the files\n"},
        UsageCase{{"--files-from", "SRC/no-list", "SRC", "DST"}, "cannot read the list '"},
        UsageCase{{"--report", "SRC/no/folder/r.json", "SRC", "DST"}, "cannot write the report '"}),
    ByArguments());

TEST_F(PictavorConvertTest, HelpAndVersionExitWith0) {
    const Result help = program_.Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: pictavor-convert [options] SOURCE_FOLDER DEST_FOLDER"),
              std::string::npos);
    const Result version = program_.Run({"--version"});
    EXPECT_EQ(version.status, 0);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the output begins with the program's name.
    EXPECT_EQ(version.out.rfind("pictavor-convert ", 0), 0u) << version.out;
}

TEST_F(PictavorConvertTest, EveryFileConvertedExitsWith0) {
    WriteBmp(source_ / "a.bmp", 10, 6);
    WriteBmp(source_ / "b.bmp", 4, 4);
    // Combines the naming options with a resize: the template turns a.bmp into a_x.png and "-u"
    // puts the whole name into capitals, extension included, giving A_X.PNG. The slash at the end
    // of the destination must not change where the files go.
    const Result result = program_.Run({"-f", "png", "-r", "exact", "--width", "5", "--height", "3",
                                        "--grayscale", "-u", "-n", "{title}_x.{ext}",
                                        source_.string(), destination_.string() + "/"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "converted 2 of 2 files\n");
    EXPECT_EQ(result.err, "");  // not a terminal: no progress bar
    for (const char* name : {"A_X.PNG", "B_X.PNG"}) {
        Image output;
        ASSERT_TRUE(output.Load(destination_ / name)) << name;
        EXPECT_EQ(output.GetType(), kFormatPng);
        EXPECT_EQ(output.GetWidth(), 5);
        EXPECT_EQ(output.GetHeight(), 3);
        // "--grayscale" is expected to give one byte per pixel with a grey ramp as the palette,
        // not grey values stored in a 24-bit picture.
        EXPECT_EQ(output.GetBpp(), 8);
        EXPECT_TRUE(output.IsGrayRamp());
    }
}

TEST_F(PictavorConvertTest, MetadataIsKeptUnlessStripIsGiven) {
    Image photo;
    ASSERT_TRUE(photo.Create(8, 6, 24));
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    photo.Metadata().SetXmp(std::vector<std::uint8_t>(xmp.begin(), xmp.end()));
    ASSERT_TRUE(photo.Save(source_ / "photo.jpg", kFormatJpg));
    // Both rounds write the same photo.jpg. The second replaces the file of the first, so the
    // packet found after the first round cannot be what the second one is judged by.
    for (const bool strip : {false, true}) {
        std::vector<std::string> arguments = {"-q", source_.string(), destination_.string()};
        if (strip) {
            arguments.insert(arguments.begin(), "--strip");
        }
        const Result result = program_.Run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        Image output;
        ASSERT_TRUE(output.Load(destination_ / "photo.jpg"));
        EXPECT_EQ(output.Metadata().xmp.empty(), strip);
    }
}

// The desktop program's presets serve the command line: --list-presets
// names them, --preset starts from one and the options given change it.
TEST_F(PictavorConvertTest, PresetsAreListedAndAppliedUnderTheOptionsGiven) {
    // Presets live under the user's configuration folder. Pointing XDG_CONFIG_HOME at the scratch
    // folder keeps this process and the program it starts, which inherits the variable, away from
    // the presets of whoever runs the tests.
    const fs::path config = folder_.path() / "config";
    const char* before = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the text getenv points to may change or go away when the variable is
    // set below.
    const std::string saved = before != nullptr ? before : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    {
        // The block ends the lifetime of the registry and the preset store before the program is
        // started on the same hive file.
        SettingValues half;
        EnterCatalogue(half);
        half.Number(setting::kFormat, kRowJpg);
        half.Number(setting::kResizeType, 1);
        half.Number(setting::kPercentage, 50);
        half.Text(setting::kRenameCommand, u"half-{title}.{ext}");
        Registry registry(Registry::DefaultHivePath());
        PresetStore presets(registry, kProductPath);
        ASSERT_TRUE(presets.Save(u"Half size", half));
        ASSERT_TRUE(presets.Save(u"archive", half));
        // Puts a value into the stored preset that the catalogue does not have, as a preset from
        // another build might. The run below has to warn about it on standard error, even with
        // "-q", and still convert.
        ASSERT_TRUE(UpdateHiveFile(Registry::DefaultHivePath(), [](RegistryHive& hive) {
            hive.SetValue(u"HKEY_CURRENT_USER\\Software\\Brenholt\\Pictavor\\Presets\\Half size",
                          u"SharpenAmount", {registry_type::kDword, {7, 0, 0, 0}});
        }));
    }
    Image picture;
    ASSERT_TRUE(picture.Create(40, 20, 24));
    ASSERT_TRUE(picture.Save(source_ / "a.bmp", kFormatBmp));

    const Result listed = program_.Run({"--list-presets"});
    EXPECT_EQ(listed.status, 0);
    // "Half size" was saved first but is listed second. A sort by bytes would also put the capital
    // H in front, so this fixes an order that ignores case.
    EXPECT_EQ(listed.out, "archive\nHalf size\n");

    // Everything but the format comes from the preset: its 50 percent make the 40 pixel wide
    // picture 20 wide, and its template names the file half-a. The "-f png" on the command line
    // wins over the JPEG the preset holds.
    const Result run = program_.Run(
        {"-q", "--preset", "Half size", "-f", "png", source_.string(), destination_.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("'SharpenAmount' is not known here"), std::string::npos) << run.err;
    Image output;
    ASSERT_TRUE(output.Load(destination_ / "half-a.png"));  // its template, the given format
    EXPECT_EQ(output.GetType(), kFormatPng);
    EXPECT_EQ(output.GetWidth(), 20);

    const Result missing =
        program_.Run({"--preset", "nope", source_.string(), destination_.string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no preset named 'nope'"), std::string::npos) << missing.err;
    // Later tests run in the same process and see the same environment. A variable that was not
    // set is removed again rather than set to an empty text.
    if (before != nullptr) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

// A file name can neither steer the terminal nor forge a line of the list.
TEST_F(PictavorConvertTest, ControlCharactersInNamesAreShownEscaped) {
    // The name holds the escape sequence that clears a terminal and a line break. The contents are
    // no picture, so the file fails and its name has to be printed, which is where the escaping
    // shows.
    WriteFile(source_ / "\x1b[2Jevil\nok.png", "not a picture");
    const Result result = program_.Run({"-f", "png", source_.string(), destination_.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "\\e[2Jevil\\nok.png: not an image\n");
}

// Quiet means silent when all went well; a failure is still told.
TEST_F(PictavorConvertTest, QuietPrintsNothingOnSuccess) {
    WriteBmp(source_ / "a.bmp", 4, 4);
    const Result result =
        program_.Run({"-q", "-f", "png", source_.string(), destination_.string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(fs::is_regular_file(destination_ / "a.png"));
}

TEST_F(PictavorConvertTest, FailingFilesAreNamedWithTheirReasonAndExitWith1) {
    WriteBmp(source_ / "good.bmp", 4, 4);
    WriteFile(source_ / "notes.txt", "no picture here");
    const Result result =
        program_.Run({"-f", "wmf", "-q", source_.string(), destination_.string()});
    // Both files fail, but at different stages. good.bmp loads and gets as far as an output name,
    // so the message shows it; notes.txt is not a picture and has no output to name. "-q" holds
    // back neither the reasons nor the summary once something failed.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "converted 0 of 2 files\n");
    EXPECT_NE(result.err.find("good.bmp: WMF and EMF cannot be written: choose another format "
                              "(-f) (output good.wmf)\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("notes.txt: not an image\n"), std::string::npos) << result.err;
}

// A photo cut off halfway is converted from what could be decoded, named on
// standard error as damaged and counted apart; it is not a failure.
TEST_F(PictavorConvertTest, DamagedFilesAreConvertedNamedAndCountedApart) {
    WriteBmp(source_ / "good.bmp", 4, 4);
    // Written outside the source folder, as it is only raw material for the JPEG and must not be
    // converted itself.
    WriteBmp(folder_.path() / "photo.bmp", 160, 120);
    Image photo;
    ASSERT_TRUE(photo.Load(folder_.path() / "photo.bmp"));
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(photo.Encode(kFormatJpg, jpeg));
    // With more than 4000 bytes the half kept below is over 2000 bytes, so the cut falls into the
    // picture data and not into the headers. A file cut within its headers could not be decoded at
    // all and would test a failure instead.
    ASSERT_GT(jpeg.size(), 4000u);  // the headers are a small part of it
    WriteFile(source_ / "cut.jpg",
              std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size() / 2));

    const Result saved = program_.Run({"-f", "png", source_.string(), destination_.string()});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "converted 1 of 2 files, 1 damaged (decoded in part), 0 failed\n");
    // The whole text is compared, so the damaged file is the only thing reported. It keeps the
    // full 160 by 120 pixels, even though the end of its data is gone.
    EXPECT_EQ(saved.err, "cut.jpg: damaged, decoded in part (output cut.png)\n");
    Image output;
    ASSERT_TRUE(output.Load(destination_ / "cut.png"));
    EXPECT_EQ(output.GetWidth(), 160);
    EXPECT_EQ(output.GetHeight(), 120);

    // With a real failure added the status turns from 0 to 1, while the damaged file is still
    // counted on its own: 1 converted, 1 damaged and 1 failed make the 3 files.
    WriteFile(source_ / "notes.txt", "no picture here");
    const Result failed =
        program_.Run({"-f", "png", "-q", source_.string(), destination_.string()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "converted 1 of 3 files, 1 damaged (decoded in part), 1 failed\n");
    EXPECT_NE(failed.err.find("cut.jpg: damaged, decoded in part (output cut.png)\n"),
              std::string::npos)
        << failed.err;
}

// Each new output row writes its format; a folder holding one file of each
// converts back to PNG with the pictures intact.
TEST_F(PictavorConvertTest, WebpAvifHeifAndJpegXlAreWrittenByTheirRowsAndReadBack) {
    const Image picture = testing::MakeSmoothRgba(33, 17);
    ASSERT_TRUE(picture.Save(source_ / "photo.png", kFormatPng));
    const fs::path modern = folder_.path() / "modern";
    const std::pair<const char*, ImageFormat> rows[] = {
        {"webp", kFormatWebp}, {"avif", kFormatAvif}, {"heic", kFormatHeif}, {"jxl", kFormatJxl}};
    for (const auto& [name, format] : rows) {
        const Result result = program_.Run({"-f", name, "-q", source_.string(), modern.string()});
        ASSERT_EQ(result.status, 0) << name << ": " << result.err;
        Image written;
        // The names in the table serve both as the value of "-f" and as the extension of the file
        // written, so photo.png becomes photo.heic for "heic".
        ASSERT_TRUE(written.Load(modern / (std::string("photo.") + name))) << name;
        EXPECT_EQ(written.GetType(), static_cast<std::uint32_t>(format)) << name;
    }
    // The four inputs share the title "photo". Without {oext}, the extension of the source, all of
    // them would be written to photo.png and replace one another.
    const Result result = program_.Run(
        {"-f", "png", "-n", "{title}_{oext}.{ext}", modern.string(), destination_.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "converted 4 of 4 files\n");
    for (const auto& [name, format] : rows) {
        Image output;
        ASSERT_TRUE(output.Load(destination_ / (std::string("photo_") + name + ".png"))) << name;
        EXPECT_EQ(output.GetType(), static_cast<std::uint32_t>(kFormatPng));
        // The formats may lose detail, so the pictures are compared for closeness and not for
        // equal pixels.
        EXPECT_TRUE(testing::CloseTo(picture, output, {3.5, 40})) << name;
    }
}

TEST_F(PictavorConvertTest, EmptyFolderConvertsNothingAndExitsWith0) {
    const Result result = program_.Run({source_.string(), destination_.string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "converted 0 of 0 files\n");
    // The destination is created even though nothing is written into it.
    EXPECT_TRUE(fs::is_directory(destination_));
}

// Interrupting a long run (Ctrl-C, or the terminal closing): the file in
// progress completes and nothing else starts. Each file is enlarged before it
// is saved, so the whole run takes far longer than the signal needs to
// arrive, which is sent as soon as the first output appears.
TEST_F(PictavorConvertTest, InterruptOrHangUpFinishesTheCurrentFile) {
    constexpr int kFiles = 60;
    for (int i = 0; i < kFiles; ++i) {
        // Counting from 1000 gives the names the same length, so f1000 comes first in the listing
        // and its output shows that the run is under way.
        WriteBmp(source_ / ("f" + std::to_string(1000 + i) + ".bmp"), 160, 120);
    }
    struct Case {
        int signal;
        int status;
    };
    for (const Case c : {Case{SIGINT, 130}, Case{SIGHUP, 128 + SIGHUP}}) {
        SCOPED_TRACE(c.signal);
        // Without this the second round would find f1000.png from the first and send its signal
        // before the program had converted anything.
        fs::remove_all(destination_);
        const pid_t child =
            program_.Start({"-f", "png", "-r", "exact", "--width", "1600", "--height", "1200",
                            "--normalize", "-q", source_.string(), destination_.string()});
        ASSERT_GT(child, 0);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The time limit keeps a program that writes nothing from holding the test for ever; the
        // check after the loop then reports it.
        while (!fs::exists(destination_ / "f1000.png") &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(fs::exists(destination_ / "f1000.png"));
        ::kill(child, c.signal);
        // The child is collected only here, after the signal was sent. Until then its process id
        // cannot be given to another process, so the signal cannot hit a stranger even if the
        // program has already ended.
        const Result result = program_.Wait(child);
        EXPECT_EQ(result.status, c.status) << result.out;
        int converted = -1;
        int total = -1;
        ASSERT_EQ(std::sscanf(result.out.c_str(), "converted %d of %d files", &converted, &total),
                  2)
            << result.out;
        EXPECT_EQ(total, kFiles);
        // Proves that the signal cut the run short. Were all 60 files done, the test would have
        // said nothing about interrupting.
        EXPECT_LT(converted, kFiles);
        // Whatever was reported converted is there whole, and nothing else.
        int whole = 0;
        for (const auto& entry : fs::directory_iterator(destination_)) {
            Image output;
            const bool decoded = output.Load(entry.path());
            EXPECT_TRUE(decoded) << entry.path().filename();
            EXPECT_EQ(output.GetWidth(), 1600) << entry.path().filename();
            EXPECT_EQ(output.GetHeight(), 1200) << entry.path().filename();
            whole += decoded ? 1 : 0;
        }
        // Together with the next check this closes the gap from both sides: as many whole pictures
        // as were reported, and no entry beyond them, such as a temporary or half-written file.
        // The empty braces there are a default iterator, which marks the end of a folder.
        EXPECT_EQ(whole, converted);
        EXPECT_EQ(std::distance(fs::directory_iterator(destination_), {}), converted);
    }
}

// A second Ctrl-C does not wait for the files in progress: the program ends
// at once, and leaves no partial or temporary file behind.
TEST_F(PictavorConvertTest, ASecondInterruptStopsAtOnce) {
    for (int i = 0; i < 8; ++i) {
        // Large inputs make the work in progress long enough to be caught in the middle: at 390
        // percent 1600 by 1200 becomes 6240 by 4680 pixels, resized with the smooth filter and two
        // files at a time.
        WriteBmp(source_ / ("f" + std::to_string(i) + ".bmp"), 1600, 1200);
    }
    const pid_t child =
        program_.Start({"-f", "png", "--filter", "smooth", "-r", "percent", "--percent", "390",
                        "-j", "2", source_.string(), destination_.string()});
    ASSERT_GT(child, 0);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The folder appears before the first output does, so it serves as the sign that the run has
    // begun while no file is finished yet.
    while (!fs::exists(destination_) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the first files are going
    ::kill(child, SIGINT);
    // A signal that is still pending absorbs a second one of the same kind. The pause lets the
    // program take the first before the next is sent; without it the two could arrive as one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(child, SIGINT);
    const Result result = program_.Wait(child);
    EXPECT_EQ(result.status, 130);
    EXPECT_NE(result.err.find("pictavor-convert: stopped"), std::string::npos) << result.err;
    for (const auto& entry : fs::directory_iterator(destination_)) {
        Image output;
        // How many outputs exist depends on timing, so their number is left open. What is there
        // has to load, which rules out partial files and stray temporary ones.
        EXPECT_TRUE(output.Load(entry.path())) << entry.path().filename();  // whole, if there
    }
}

// An output over the file-size limit fails that file like a full disk: the
// run goes on, and nothing of the failed file is left.
TEST_F(PictavorConvertTest, OutputOverTheFileSizeLimitFailsThatFileOnly) {
    WriteBmp(source_ / "big.bmp", 400, 300);  // about 360 KB
    WriteBmp(source_ / "small.bmp", 8, 8);
    fs::create_directories(destination_);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // 64 * 1024 is 65536 bytes: the big picture needs 400 * 300 * 3 = 360000 bytes for its pixels,
    // the small one 192. Only the soft limit is lowered. With the hard limit kept as it was, the
    // test process may raise its own again.
    const rlimit small{64 * 1024, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const pid_t child = program_.Start({"-q", source_.string(), destination_.string()});
    ::setrlimit(RLIMIT_FSIZE, &old);  // the program keeps the limit it started with
    const Result result = program_.Wait(child);
    // Writing past the limit raises SIGXFSZ, whose default action ends the process, and Start sets
    // it to that default. A status of 1 instead of 128 plus the signal shows that the program got
    // past it and finished the run.
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("big.bmp: cannot write"), std::string::npos) << result.err;
    std::vector<fs::path> outputs;
    for (const auto& entry : fs::directory_iterator(destination_)) {
        outputs.push_back(entry.path().filename());
    }
    // Comparing the whole list shows both that the small file was still converted and that no
    // piece of the big one stayed behind.
    EXPECT_EQ(outputs, std::vector<fs::path>{"small.bmp"});
}

// A destination that cannot be created (it would lie under a regular file):
// the run still ends normally, and every file is reported as failed.
// Each failed write says the system's reason. A destination that cannot be
// written at all stops the run after a few files instead of failing every
// one of them.
TEST_F(PictavorConvertTest, AnUnwritableDestinationSaysWhyAndStopsTheRun) {
    WriteFile(folder_.path() / "plain-file", "not a folder");
    // A regular file stands where a parent folder would have to be, so creating this path fails
    // with "not a directory" even for a user with all permissions.
    const std::string destination = (folder_.path() / "plain-file" / "out").string();
    WriteBmp(source_ / "a.bmp", 4, 4);
    WriteBmp(source_ / "b.bmp", 4, 4);
    Result result = program_.Run({"-q", source_.string(), destination});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "converted 0 of 2 files\n");
    for (const char* line : {"a.bmp: cannot write: not a directory (output a.bmp)\n",
                             "b.bmp: cannot write: not a directory (output b.bmp)\n"}) {
        EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
    }
    // Two failures are too few to give up on the destination, so each file is named and the run
    // ends in the ordinary way.
    EXPECT_EQ(result.err.find("stopped"), std::string::npos) << result.err;

    for (int i = 0; i < 10; ++i) {
        WriteBmp(source_ / ("more" + std::to_string(i) + ".bmp"), 4, 4);
    }
    // One job at a time makes the number of files tried before the stop predictable; with several
    // at work more could have failed by then. The summary still counts all 12 files of the
    // listing.
    result = program_.Run({"-q", "-j", "1", source_.string(), destination});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "converted 0 of 12 files\n");
    EXPECT_NE(result.err.find("pictavor-convert: stopped: " + destination +
                              " cannot be written: not a directory\n"),
              std::string::npos)
        << result.err;
    // The files before the stop are named, no more.
    std::size_t named = 0;
    // Counts the failure lines by their wording. The message about the stop says "cannot be
    // written:" and so is not counted with them.
    for (std::size_t at = result.err.find("cannot write:"); at != std::string::npos;
         at = result.err.find("cannot write:", at + 1)) {
        ++named;
    }
    EXPECT_EQ(named, 5u) << result.err;
    EXPECT_EQ(ReadFile(folder_.path() / "plain-file"), "not a folder");
}

// ---- Big runs ----------------------------------------------------------------

// The report's lines as a JSON reader sees them: Python checks each line's
// keys, their order and types, and the summary's counts against the file
// lines, then prints "status<TAB>source<TAB>output<TAB>reason" per file
// (names as the bytes they stand for) and "summary<TAB>c d s f total".
constexpr const char* kReportReader = R"(import json, os, sys
keys = ["source", "output", "status", "reason", "bytes_in", "bytes_out", "ms"]
sums = ["summary", "converted", "damaged", "skipped", "failed", "replaced", "total", "bytes_in",
        "bytes_out", "ms"]
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
assert lines[-1] == "", "the report ends with a newline"
objects = [json.loads(line) for line in lines[:-1]]
files, summary = objects[:-1], objects[-1]
out = sys.stdout.buffer
counts = {"converted": 0, "damaged": 0, "skipped": 0, "failed": 0, "replaced": 0}
for f in files:
    assert list(f) == keys, list(f)
    assert all(type(f[k]) is int and f[k] >= 0 for k in keys[4:]), f
    counts[f["status"]] += 1
    out.write(b"\t".join([f["status"].encode(), os.fsencode(f["source"]),
                          os.fsencode(f["output"]), f["reason"].encode()]) + b"\n")
assert list(summary) == sums and summary["summary"] is True, summary
for k in counts:
    assert summary[k] == counts[k], (k, summary)
assert summary["total"] == len(files)
assert summary["bytes_in"] == sum(f["bytes_in"] for f in files)
assert summary["bytes_out"] == sum(f["bytes_out"] for f in files)
shown = ["converted", "damaged", "skipped", "failed", "total"]
out.write(("summary\t%d %d %d %d %d\n" % tuple(summary[k] for k in shown)).encode())
)";

struct ReportLine {
    std::string status;
    std::string source;
    std::string output;
    std::string reason;
    // Lets the tests compare whole reports as vectors, order included.
    bool operator==(const ReportLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ReportLine& line) {
    return out << line.status << " " << line.source << " -> " << line.output << " (" << line.reason
               << ")";
}

struct ParsedReport {
    // True only if the Python script ran to its end with all its assertions met. Tests check it
    // first, as the other fields may be incomplete otherwise.
    bool valid = false;
    std::vector<ReportLine> files;
    std::string summary;  // "converted damaged skipped failed total"
};

// Always gives one part more than there are separators and keeps empty ones: "a\n" becomes "a" and
// "". The report needs this, because a converted file has an empty reason and its line still has
// to split into four fields.
std::vector<std::string> SplitText(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos;
         start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Runs the script above over the report and takes its tab-separated output apart, so the JSON is
// read by a parser independent of the program. Names holding a tab or a line break would not
// survive the splitting, so reports read here must not contain them.
ParsedReport ReadReport(const fs::path& report, const fs::path& scratch) {
    WriteFile(scratch / "reader.py", kReportReader);
    const fs::path parsed = scratch / "report.parsed";
    // The paths are put in single quotes for the shell, which copes with blanks but not with a
    // single quote inside a path.
    const std::string command = "/usr/bin/python3 '" + (scratch / "reader.py").string() + "' '" +
                                report.string() + "' > '" + parsed.string() + "'";
    ParsedReport result;
    result.valid = std::system(command.c_str()) == 0;
    for (const std::string& line : SplitText(ReadFile(parsed), '\n')) {
        const std::vector<std::string> fields = SplitText(line, '\t');
        // The number of fields tells the lines apart: two for the summary, four for a file. The
        // empty part after the last newline has one field and falls through both tests.
        if (fields.size() == 2 && fields[0] == "summary") {
            result.summary = fields[1];
        } else if (fields.size() == 4) {
            result.files.push_back(ReportLine{fields[0], fields[1], fields[2], fields[3]});
        }
    }
    return result;
}

std::vector<std::string> SourcesOf(const ParsedReport& report) {
    std::vector<std::string> sources;
    for (const ReportLine& line : report.files) {
        sources.push_back(line.source);
    }
    return sources;
}

// Every regular file under `root`, as "/"-separated relative paths, sorted.
std::vector<std::string> FilesUnder(const fs::path& root) {
    std::vector<std::string> files;
    std::error_code error;
    // The error codes replace exceptions, so a root that does not exist gives an empty list. By
    // default the iterator does not enter folders through links, and the loop made in TreeTest
    // cannot trap it.
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // is_regular_file looks through a link at its target, so links to files have to be left
        // out separately.
        if (it->is_regular_file() && !it->is_symlink()) {
            files.push_back(it->path().lexically_relative(root).generic_string());
        }
    }
    // A folder lists its entries in no fixed order. The sort is by bytes, with capitals first, and
    // expected lists in the tests have to be written in that order rather than in the program's
    // own listing order.
    std::sort(files.begin(), files.end());
    return files;
}

// The same names in different folders, a link to a folder and the
// destination inside the source, which already holds a picture.
class TreeTest : public PictavorConvertTest {
  protected:
    // Seven pictures, one of them in "out". The names mix capitals and small letters to show the
    // listing's order, and a.bmp occurs in two folders to show that outputs keep their folder.
    // "sub/deep/loop" leads back to "sub", so a walk that followed links would go round in
    // circles.
    void SetUp() override {
        PictavorConvertTest::SetUp();
        for (const char* path : {"b.bmp", "A.bmp", "sub/a.bmp", "sub/deep/c.bmp", "Zeta/a.bmp",
                                 "elsewhere/e.bmp", "out/old.bmp"}) {
            fs::create_directories((source_ / path).parent_path());
            WriteBmp(source_ / path, 6, 4);
        }
        fs::create_directory_symlink(source_ / "elsewhere", source_ / "link");
        fs::create_directory_symlink(source_ / "sub", source_ / "sub" / "deep" / "loop");
    }
    fs::path inside_ = source_ / "out";
};

TEST_F(TreeTest, RecursiveRunMirrorsTheTreeInListingOrder) {
    const fs::path report = folder_.path() / "report.jsonl";
    const Result result = program_.Run({"-R", "-f", "png", "-n", "{#}_{title}.{ext}", "--report",
                                        report.string(), source_.string(), inside_.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "converted 6 of 6 files\n");
    // A folder's files by name, then its subfolders by name; the destination
    // and the links to folders are left out.
    const std::vector<std::string> outputs = {"0_A.png",           "1_b.png",
                                              "elsewhere/2_e.png", "sub/3_a.png",
                                              "sub/deep/4_c.png",  "Zeta/5_a.png"};
    std::vector<std::string> expected = outputs;
    // The picture that was in the destination before has to be there still, neither converted nor
    // removed. The list is then sorted by bytes to match what FilesUnder returns.
    expected.push_back("old.bmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesUnder(inside_), expected);
    const ParsedReport parsed = ReadReport(report, folder_.path());
    ASSERT_TRUE(parsed.valid);
    EXPECT_EQ(SourcesOf(parsed),
              (std::vector<std::string>{"A.bmp", "b.bmp", "elsewhere/e.bmp", "sub/a.bmp",
                                        "sub/deep/c.bmp", "Zeta/a.bmp"}));
    for (std::size_t i = 0; i < parsed.files.size(); ++i) {
        EXPECT_EQ(parsed.files[i].output, outputs[i]);
        EXPECT_EQ(parsed.files[i].status, "converted");
    }
    EXPECT_EQ(parsed.summary, "6 0 0 0 6");
}

// Without -R only the files directly in the folder; the subfolders stay.
TEST_F(TreeTest, FlatRunLeavesTheSubfolders) {
    const Result result = program_.Run({"-q", source_.string(), destination_.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(FilesUnder(destination_), (std::vector<std::string>{"A.bmp", "b.bmp"}));
}

// Shards 0..N-1 convert the listing exactly once between them, each file
// i of the whole listing in shard i mod N, to the same outputs as one run.
TEST_F(TreeTest, ShardsCoverTheListingOnce) {
    const fs::path whole = folder_.path() / "whole";
    const Result full = program_.Run({"-R", "-q", "--report", (folder_.path() / "full").string(),
                                      source_.string(), whole.string()});
    ASSERT_EQ(full.status, 0) << full.err;
    const std::vector<std::string> listing =
        SourcesOf(ReadReport(folder_.path() / "full", folder_.path()));
    ASSERT_EQ(listing.size(), 7u);  // out/old.bmp too: the destination is elsewhere
    constexpr int kShards = 3;
    std::vector<std::string> united;
    const fs::path parts = folder_.path() / "parts";
    for (int k = 0; k < kShards; ++k) {
        const fs::path report = folder_.path() / ("part" + std::to_string(k));
        const std::string shard = std::to_string(k) + "/" + std::to_string(kShards);
        const Result result = program_.Run({"-R", "-q", "--shard", shard, "--report",
                                            report.string(), source_.string(), parts.string()});
        ASSERT_EQ(result.status, 0) << result.err;
        const ParsedReport parsed = ReadReport(report, folder_.path());
        ASSERT_TRUE(parsed.valid) << shard;
        std::vector<std::string> mine;
        // With 7 files and 3 shards, shard 0 takes the places 0, 3 and 6, shard 1 takes 1 and 4,
        // and shard 2 takes 2 and 5. The report has to give them in this order too.
        for (std::size_t i = k; i < listing.size(); i += kShards) {
            mine.push_back(listing[i]);
        }
        EXPECT_EQ(SourcesOf(parsed), mine) << shard;
        united.insert(united.end(), mine.begin(), mine.end());
    }
    std::sort(united.begin(), united.end());
    std::vector<std::string> sorted = listing;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(united, sorted);  // every file once: no gap, no overlap
    // The shards wrote into one common folder, so together they must leave the same files as the
    // single run.
    EXPECT_EQ(FilesUnder(parts), FilesUnder(whole));
}

// Across shards a counter is the file's place in the whole listing, so no two
// parts give one number twice.
TEST_F(TreeTest, ShardCountersArePositionsInTheWholeListing) {
    const fs::path whole = folder_.path() / "whole";
    ASSERT_EQ(program_
                  .Run({"-R", "-q", "--report", (folder_.path() / "full").string(),
                        source_.string(), whole.string()})
                  .status,
              0);
    const std::vector<std::string> listing =
        SourcesOf(ReadReport(folder_.path() / "full", folder_.path()));
    const fs::path report = folder_.path() / "part1";
    const Result result =
        program_.Run({"-R", "-q", "--shard", "1/2", "-n", "{##}_{title}.{ext}", "--report",
                      report.string(), source_.string(), (folder_.path() / "parts").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const ParsedReport parsed = ReadReport(report, folder_.path());
    ASSERT_TRUE(parsed.valid);
    // Shard 1 of 2 holds the odd places. Of seven files these are 1, 3 and 5, which is 7 / 2 = 3
    // with the remainder dropped.
    ASSERT_EQ(parsed.files.size(), listing.size() / 2);
    for (std::size_t i = 0; i < parsed.files.size(); ++i) {
        const std::size_t position = 2 * i + 1;
        EXPECT_EQ(parsed.files[i].source, listing[position]);
        if (parsed.files[i].output.empty()) {
            continue;  // a file that does not load has no name
        }
        const std::string name = fs::path(parsed.files[i].output).filename().string();
        // {##} pads to two digits, so the file at place 3 starts with "03_". Counting within the
        // shard would give it 01 and clash with numbers of the other part.
        EXPECT_EQ(name.substr(0, 3), (position < 10 ? "0" : "") + std::to_string(position) + "_")
            << parsed.files[i].output;
    }
}

// The dry run names each file's output as the real run then writes it, and
// writes nothing itself.
TEST_F(TreeTest, DryRunListsWhatTheRealRunWrites) {
    // Only the name matters for the clash, so it makes no difference that this .png holds a BMP.
    // A.bmp would be written here, and with "--existing rename" goes to "0_A (1).png" instead.
    WriteBmp(inside_ / "0_A.png", 2, 2);  // taken: renamed
    const std::vector<std::string> before = FilesUnder(source_);
    const std::vector<std::string> arguments = {"-R",
                                                "-f",
                                                "png",
                                                "-n",
                                                "{#}_{title}.{ext}",
                                                "--existing",
                                                "rename",
                                                source_.string(),
                                                inside_.string()};
    std::vector<std::string> dry = arguments;
    dry.insert(dry.begin(), "--dry-run");
    const Result plan = program_.Run(dry);
    ASSERT_EQ(plan.status, 0) << plan.err;
    // The listing covers the source with "out" inside it, so it would show a file written to
    // either place.
    EXPECT_EQ(FilesUnder(source_), before);
    EXPECT_EQ(plan.out,
              "A.bmp -> 0_A (1).png\n"
              "b.bmp -> 1_b.png\n"
              "elsewhere/e.bmp -> elsewhere/2_e.png\n"
              "sub/a.bmp -> sub/3_a.png\n"
              "sub/deep/c.bmp -> sub/deep/4_c.png\n"
              "Zeta/a.bmp -> Zeta/5_a.png\n"
              "would convert 6 of 6 files\n");

    const Result real = program_.Run(arguments);
    ASSERT_EQ(real.status, 0) << real.err;
    std::vector<std::string> written;
    for (const std::string& file : FilesUnder(inside_)) {
        // Keeps only what the real run added. The earlier list was taken from the source folder,
        // hence the "out/" put in front, and the binary search relies on FilesUnder returning its
        // names sorted.
        if (!std::binary_search(before.begin(), before.end(), "out/" + file)) {
            written.push_back(file);
        }
    }
    std::vector<std::string> planned;
    for (const std::string& line : SplitText(plan.out, '\n')) {
        if (const std::size_t arrow = line.find(" -> "); arrow != std::string::npos) {
            // Skips the four characters of the arrow. The closing line about the number of files
            // has none and is passed over.
            planned.push_back(line.substr(arrow + 4));
        }
    }
    std::sort(planned.begin(), planned.end());
    EXPECT_EQ(written, planned);
}

// Outputs that would replace the files being converted: refused unless
// --in-place, or unless --existing keeps them.
TEST_F(TreeTest, ReplacingTheOriginalsNeedsInPlace) {
    // Source and destination are the same folder and no format is given, so each of the seven
    // pictures would be written over itself. The run has to be refused as a whole, with status 2,
    // before the first file is touched.
    const std::vector<std::string> before = FilesUnder(source_);
    const std::string old = ReadFile(source_ / "sub" / "a.bmp");
    const Result refused = program_.Run({"-R", "-q", source_.string(), source_.string()});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "pictavor-convert: 7 source file(s) would be replaced by their outputs; give "
              "--in-place to allow it, or --existing skip or rename\n"
              "Try 'pictavor-convert --help'.\n");
    EXPECT_EQ(FilesUnder(source_), before);

    const Result renamed =
        program_.Run({"-R", "-q", "--existing", "rename", source_.string(), source_.string()});
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_TRUE(fs::exists(source_ / "sub" / "a (1).bmp"));
    EXPECT_EQ(ReadFile(source_ / "sub" / "a.bmp"), old);

    // A flat run is checked the same way; a PNG output replaces nothing.
    EXPECT_EQ(program_.Run({"-q", "-f", "png", source_.string(), source_.string()}).status, 0);
    // The same command as the line before, now refused: the first run left A.png and others among
    // the sources, and these would be replaced by their own outputs.
    EXPECT_EQ(program_.Run({"-q", "-f", "png", source_.string(), source_.string()}).status, 2);
    const Result inPlace = program_.Run({"-q", "-r", "exact", "--width", "3", "--height", "2",
                                         "--in-place", source_.string(), source_.string()});
    EXPECT_EQ(inPlace.status, 0) << inPlace.err;
    Image replaced;
    ASSERT_TRUE(replaced.Load(source_ / "b.bmp"));
    EXPECT_EQ(replaced.GetWidth(), 3);
}

// A second run over the same outputs in each --existing mode.
TEST_F(PictavorConvertTest, ExistingOutputsAreOverwrittenSkippedOrRenamed) {
    struct Case {
        const char* mode;
        const char* summary;
        const char* status;
        // Sorted as FilesUnder gives them, with the file the second run is about in front. In the
        // rename case that is "a (1).png", since a blank sorts before a dot, and the report's
        // output name is compared with this first entry.
        std::vector<std::string> files;
        std::int32_t widthOfA;  // of out/a.png after the second run
    };
    const Case cases[] = {
        {"overwrite", "converted 1 of 1 files\n", "converted", {"a.png"}, 9},
        {"skip", "converted 0 of 1 files, 1 skipped (outputs exist)\n", "skipped", {"a.png"}, 5},
        {"rename", "converted 1 of 1 files\n", "converted", {"a (1).png", "a.png"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        fs::remove_all(destination_);
        WriteBmp(source_ / "a.bmp", 5, 5);
        ASSERT_EQ(program_.Run({"-q", "-f", "png", source_.string(), destination_.string()}).status,
                  0);
        // The source changes from 5 to 9 pixels between the runs, so the width of out/a.png tells
        // which run wrote it: 9 after overwriting, 5 where the first output was kept.
        WriteBmp(source_ / "a.bmp", 9, 9);
        const fs::path report = folder_.path() / "report";
        const Result second =
            program_.Run({"-f", "png", "--existing", c.mode, "--report", report.string(),
                          source_.string(), destination_.string()});
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(second.out, c.summary);
        EXPECT_EQ(FilesUnder(destination_), c.files);
        Image output;
        ASSERT_TRUE(output.Load(destination_ / "a.png"));
        EXPECT_EQ(output.GetWidth(), c.widthOfA);
        const ParsedReport parsed = ReadReport(report, folder_.path());
        ASSERT_TRUE(parsed.valid);
        ASSERT_EQ(parsed.files.size(), 1u);
        EXPECT_EQ(parsed.files[0].status, c.status);
        EXPECT_EQ(parsed.files[0].output, c.files.front());
    }
}

// Each kind of outcome in the report, with names a JSON writer must escape:
// a quote, a control character and a byte that is not UTF-8.
TEST_F(PictavorConvertTest, ReportHasOneJsonLinePerFileAndASummary) {
    const std::string odd = std::string("odd \"q\" \x01 \xff") + ".bmp";
    WriteBmp(source_ / odd, 4, 4);
    WriteBmp(source_ / "keep.bmp", 4, 4);
    WriteFile(source_ / "notes.txt", "no picture here");
    fs::create_directories(destination_);
    WriteBmp(destination_ / "keep.png", 2, 2);
    // With "-" the report takes standard output for itself, and the summary line moves to standard
    // error, where the end of this test looks for it.
    const Result result = program_.Run({"-f", "png", "--existing", "skip", "--report", "-",
                                        source_.string(), destination_.string()});
    // One file that is not a picture is enough for status 1, though another was converted. The
    // skipped one does not count as a failure.
    EXPECT_EQ(result.status, 1);
    WriteFile(folder_.path() / "report", result.out);  // standard output holds only the JSON
    const ParsedReport parsed = ReadReport(folder_.path() / "report", folder_.path());
    ASSERT_TRUE(parsed.valid) << result.out;
    const std::string oddPng = std::string("odd \"q\" \x01 \xff") + ".png";
    EXPECT_EQ(parsed.files,
              (std::vector<ReportLine>{{"skipped", "keep.bmp", "keep.png", "output exists"},
                                       {"failed", "notes.txt", "", "not an image"},
                                       {"converted", odd, oddPng, ""}}))
        << result.out;
    EXPECT_NE(result.out.find(R"({"source":"odd \"q\" \u0001 \udcff.bmp","output":"odd \"q\" )"
                              R"(\u0001 \udcff.png","status":"converted","reason":"","bytes_in":)"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.err,
              "notes.txt: not an image\nconverted 1 of 3 files, 1 skipped (outputs exist)\n");
}

// "in\" is a folder of its own beside "in", not "in" with a separator: the
// run writes there and the originals stay as they were.
TEST_F(PictavorConvertTest, ABackslashAfterTheSourceNamesAnotherFolder) {
    WriteBmp(source_ / "a.bmp", 4, 4);
    const std::string original = ReadFile(source_ / "a.bmp");
    const fs::path beside = source_.string() + "\\";
    // "--negative" changes the pixels, so writing to "in" by mistake would show in the bytes of
    // the original. Only on systems where a backslash is an ordinary character of a name is this a
    // second folder.
    const Result result = program_.Run({"--negative", "-q", source_.string(), beside.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(source_ / "a.bmp"), original);
    EXPECT_TRUE(fs::is_regular_file(beside / "a.bmp"));
}

// pic.bmp and pic.png both become pic.webp: the later file's output stays,
// whichever file finishes first, and the run says whose output it replaced.
TEST_F(PictavorConvertTest, AnOutputReplacedByALaterFileOfTheRunIsReported) {
    WriteBmp(source_ / "pic.bmp", 6, 4);
    WriteBmp(source_ / "pic.png", 3, 2);  // recognised by content: a BMP too
    WriteBmp(source_ / "solo.bmp", 4, 4);
    const Result result = program_.Run(
        {"-f", "webp", "-j", "2", "--report", "-", source_.string(), destination_.string()});
    EXPECT_EQ(result.status, 0);
    WriteFile(folder_.path() / "report", result.out);
    const ParsedReport parsed = ReadReport(folder_.path() / "report", folder_.path());
    ASSERT_TRUE(parsed.valid) << result.out;
    // Both sides of the clash are told: the earlier file gets the status "replaced" with the later
    // one as its reason, and the later file stays "converted" and names whose output it took. The
    // replaced file counts neither as converted nor as failed, so the status is 0.
    EXPECT_EQ(parsed.files, (std::vector<ReportLine>{{"replaced", "pic.bmp", "pic.webp", "pic.png"},
                                                     {"converted", "pic.png", "pic.webp",
                                                      "replaced the output of pic.bmp"},
                                                     {"converted", "solo.bmp", "solo.webp", ""}}))
        << result.out;
    EXPECT_NE(result.out.find(R"("replaced":1,"total":3)"), std::string::npos) << result.out;
    EXPECT_EQ(result.err,
              "pic.bmp: replaced by the output of pic.png (output pic.webp)\n"
              "converted 2 of 3 files, 1 replaced by a later file's output\n");
    Image kept;
    ASSERT_TRUE(kept.Load(destination_ / "pic.webp"));
    EXPECT_EQ(kept.GetWidth(), 3);  // the later file's
}

// Lines as find prints them (relative to the current folder), or relative to
// the source folder, or absolute; each file once; a line that names no file
// inside the source folder, links to folders resolved, is refused at its place.
TEST_F(PictavorConvertTest, ListedFilesConvertWithTheirPositionAsCounter) {
    fs::create_directories(source_ / "sub");
    WriteBmp(source_ / "sub" / "a.bmp", 4, 4);
    WriteBmp(source_ / "b.bmp", 4, 4);
    WriteBmp(source_ / "c.bmp", 4, 4);
    WriteBmp(folder_.path() / "outside.bmp", 4, 4);
    fs::create_directory_symlink(folder_.path(), source_ / "link");
    const std::string outside = (folder_.path() / "outside.bmp").string();
    // The places count from 0: c.bmp 0, the outside file 1, sub/a.bmp 2, ../outside.bmp 3,
    // missing.bmp 4, b.bmp 5 and link/outside.bmp 6. The empty line and the second c.bmp take no
    // place, but refused lines do. So b.bmp becomes 05_b.bmp and the total is 7. The link leads to
    // the scratch folder, which puts the last file outside the source.
    WriteFile(folder_.path() / "list",
              fs::relative(source_ / "c.bmp").string() + "\n" + outside + "\n\n" +
                  (source_ / "sub" / "a.bmp").string() +
                  "\n../outside.bmp\nmissing.bmp\nsub/../b.bmp\nc.bmp\nlink/outside.bmp\n");
    const Result result =
        program_.Run({"-n", "{##}_{title}.{ext}", "--files-from",
                      (folder_.path() / "list").string(), source_.string(), destination_.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(FilesUnder(destination_),
              (std::vector<std::string>{"00_c.bmp", "05_b.bmp", "sub/02_a.bmp"}));
    EXPECT_EQ(result.err, outside + ": outside the source folder\n" +
                              "../outside.bmp: outside the source folder\n"
                              "missing.bmp: no such file\n"
                              "link/outside.bmp: outside the source folder\n");
    EXPECT_EQ(result.out, "converted 3 of 7 files\n");
}

TEST_F(PictavorConvertTest, ANulSeparatedListMayNameFilesWithNewLines) {
    WriteBmp(source_ / "new\nline.bmp", 4, 4);
    WriteBmp(source_ / "plain.bmp", 4, 4);
    // The separators are added as single characters, because a NUL inside a string literal would
    // end the text there. With "-0" the line break is part of the first name and does not separate
    // anything.
    WriteFile(folder_.path() / "list",
              std::string("new\nline.bmp") + '\0' + (source_ / "plain.bmp").string() + '\0');
    const Result result = program_.Run({"-0", "--files-from", (folder_.path() / "list").string(),
                                        source_.string(), destination_.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(FilesUnder(destination_), (std::vector<std::string>{"new\nline.bmp", "plain.bmp"}));
}

// A lower quality gives a smaller file in each lossy format.
TEST_F(PictavorConvertTest, QualityChangesTheLossyOutputs) {
    WriteBmp(source_ / "photo.bmp", 96, 64);
    for (const char* format : {"jpg", "webp", "avif", "heic", "jxl"}) {
        std::uintmax_t sizes[2] = {};
        for (int i = 0; i < 2; ++i) {
            // Each quality gets a folder of its own, such as jpg0 and jpg1, so both files exist
            // when their sizes are compared.
            const fs::path out = folder_.path() / (std::string(format) + std::to_string(i));
            const Result result =
                program_.Run({"-q", "-f", format, "--quality", i == 0 ? "20" : "95",
                              source_.string(), out.string()});
            ASSERT_EQ(result.status, 0) << format << result.err;
            sizes[i] = fs::file_size(out / (std::string("photo.") + format));
        }
        EXPECT_LT(sizes[0], sizes[1]) << format;
    }
}

TEST_F(PictavorConvertTest, KeepDatesGivesOutputsTheSourceTime) {
    WriteBmp(source_ / "a.bmp", 4, 4);
    // 400 days back is far enough that no rounding of file times and no delay between the runs
    // could make an output carry this time by chance.
    const auto then = fs::last_write_time(source_ / "a.bmp") - std::chrono::hours(24 * 400);
    fs::last_write_time(source_ / "a.bmp", then);
    ASSERT_EQ(program_.Run({"-q", source_.string(), destination_.string()}).status, 0);
    // Without the option the output has the time it was written. The next run overwrites the same
    // file, so the source's time found afterwards comes from "--keep-dates" alone.
    EXPECT_NE(fs::last_write_time(destination_ / "a.bmp"), then);
    ASSERT_EQ(program_.Run({"-q", "--keep-dates", source_.string(), destination_.string()}).status,
              0);
    EXPECT_EQ(fs::last_write_time(destination_ / "a.bmp"), then);
}

}  // namespace
}  // namespace pictavor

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
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "imaging/image.h"
#include "imaging/lossy_compare.h"
#include "jobs/test_folder.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"

// Tests the converter at two levels. The parser is called in-process, and its result is applied to
// settings and compared with the catalogue. The built executable is then spawned on scratch
// folders, and its exit status, captured output and written images are checked. A fixture owns the
// scratch folder, and a small runner starts the child with both output streams sent to files
// there, waits for it and reads them back. Starting and waiting are separate steps, so a test can
// signal the child or restore a resource limit in between.
extern char** environ;

namespace pictavor {
namespace {

namespace fs = std::filesystem;

// ---- Options as settings --------------------------------------------------

struct OptionCase {
    std::vector<std::string> arguments;  // before the two folders
    std::u16string_view setting;
    std::uint32_t number;  // for number and flag settings (flag: 0 or 1)
    std::u16string text;   // for text settings
};

// One instance runs per row of the table below; a row names the arguments, the one setting they
// should change and its expected value.
class OptionMappingTest : public ::testing::TestWithParam<OptionCase> {};

// Compares two complete settings objects, one made with the option and one without, so a side
// effect on an unrelated setting fails the test as well as a wrong value.
TEST_P(OptionMappingTest, EachOptionSetsItsOneSetting) {
    const OptionCase& c = GetParam();
    std::vector<std::string> arguments = c.arguments;
    // These must be the same folder names as in the defaults below; otherwise a setting derived
    // from a folder would differ without the option being the cause.
    arguments.push_back("in");
    arguments.push_back("out");
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::kConvert) << parsed.error;

    SettingValues settings;
    ApplyToSettings(parsed.options, settings);
    SettingValues defaults;
    // The defaults go through the same parse and apply steps rather than coming from an untouched
    // object, so values that are written without any option match on both sides.
    ApplyToSettings(ParseCommandLine({"in", "out"}).options, defaults);
    // The option's setting has the value; every other setting kept its default.
    for (const SettingDefinition& definition : SettingCatalogue()) {
        // Just one of the row's two expected values is used, picked by the kind of the setting:
        // `text` for text settings, `number` for the others.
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
                EXPECT_EQ(settings.Flag(definition.name),
                          mine ? c.number != 0 : defaults.Flag(definition.name))
                    << ToUtf8(definition.name);
                break;
        }
    }
}

// The rows also vary the spelling: a separate value (`-f png`), one after an equals sign
// (`--format=wmf`) and one attached to the letter (`-fjpc`). The stored number need not be the
// typed one: `-d 24` gives 9, while `--depth 3` gives 3. The `-q` row expects format 0 and
// defaults everywhere else, so it shows that the option changes no setting.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionMappingTest,
    ::testing::Values(OptionCase{{"-f", "png"}, setting::kFormat, 4, u""},
                      OptionCase{{"--format=wmf"}, setting::kFormat, 14, u""},
                      OptionCase{{"-f", "webp"}, setting::kFormat, 15, u""},
                      OptionCase{{"--format=jxl"}, setting::kFormat, 18, u""},
                      OptionCase{{"-fjpc"}, setting::kFormat, 9, u""},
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
                      OptionCase{{"-q"}, setting::kFormat, 0, u""}));  // display only

// `-u` takes no value, so `dst` after it is still a folder. Everything after `--` is a folder even
// with a leading dash, which makes `-x` a third one and an error.
TEST(CommandLineFolders, FoldersMayFollowOptionsOrPrecedeThem) {
    const ParsedCommandLine parsed = ParseCommandLine({"src", "-u", "dst", "--", "-x"});
    EXPECT_EQ(parsed.action, ParsedCommandLine::Action::kUsageError);  // three folders
    // `-uq` is two flags in one argument, and `-dst` is accepted as the destination because it
    // follows `--`.
    const ParsedCommandLine ok = ParseCommandLine({"src", "-uq", "--", "-dst"});
    ASSERT_EQ(ok.action, ParsedCommandLine::Action::kConvert) << ok.error;
    EXPECT_EQ(ok.options.sourceFolder, u"src");
    EXPECT_EQ(ok.options.destinationFolder, u"-dst");
    EXPECT_TRUE(ok.options.uppercase && ok.options.quiet);
}

// ---- The program ------------------------------------------------------------

struct Result {
    // Stays -1 when the program could not be started or had to be killed for taking too long.
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs the executable with its output going to files, so the child cannot block on a full pipe
// while nobody reads. The two file names are fixed, so runs sharing a scratch folder must follow
// one another: start, wait, then start again.
class Program {
  public:
    explicit Program(const fs::path& scratch) : scratch_(scratch) {}

    // Returns without waiting for the child; the caller must pass the result to Wait, which reaps
    // the process. The result is -1 when the spawn fails.
    pid_t Start(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {PICTAVOR_CONVERT_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // The pointers refer to the buffers of the strings in `argv`, so that vector must not
        // change between here and the spawn.
        std::vector<char*> pointers;
        for (std::string& a : argv) {
            pointers.push_back(a.data());
        }
        // The argument array has no length; the null pointer marks its end.
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The open happens in the child, so the test's own standard output is untouched. O_TRUNC
        // empties what an earlier run left, so a result holds the text of one run only.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (scratch_ / "stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (scratch_ / "stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The program starts with the signals it handles at their defaults,
        // whatever the test runner ignores.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        // A signal set has no defined content until it is initialised, so this must come before
        // the additions.
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGHUP);
        sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // Without this flag the set above has no effect, and a signal ignored by the test runner
        // would stay ignored in the child.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t child = -1;
        // posix_spawn returns an error number directly, with 0 for success, and does not report
        // through errno. The child gets the environment of the test process.
        const int failed = posix_spawn(&child, PICTAVOR_CONVERT_PATH, &actions, &attributes,
                                       pointers.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return failed == 0 ? child : -1;
    }

    // A program that has not ended within two minutes is killed and reported
    // with status -1, so a hang fails the test instead of stalling the suite.
    Result Wait(pid_t child) {
        // Polls rather than blocking in waitpid, as a blocking call could not keep to the time
        // limit.
        Result result;
        int status = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        // 0 means still running, the child's own id means it was reaped here, and -1 means an
        // error or a kill after the time limit.
        pid_t ended = 0;
        // A failed start arrives as -1 and must skip the loop, since waitpid with -1 would wait
        // for any child of the test process.
        while (child > 0 && ended == 0) {
            ended = waitpid(child, &status, WNOHANG);
            if (ended == 0 && std::chrono::steady_clock::now() >= giveUp) {
                ::kill(child, SIGKILL);
                // Reaps the killed child so that no zombie is left. `ended` then becomes -1
                // instead of the id, which keeps the status at -1 rather than 137 (128 + 9).
                waitpid(child, &status, 0);
                ended = -1;
            } else if (ended == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (ended == child) {
            // A normal exit with 130 and death by signal 2 both give 130 here, so a test that must
            // tell them apart has to look at the output too.
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        result.out = ReadFile(scratch_ / "stdout");
        result.err = ReadFile(scratch_ / "stderr");
        return result;
    }

    Result Run(const std::vector<std::string>& arguments) { return Wait(Start(arguments)); }

  private:
    fs::path scratch_;
};

// Fills the picture with a pattern that varies in both directions. The casts wrap at 256: at x =
// 40 the first value is 280, stored as 24. A failed assertion leaves just this helper, and the
// calling test goes on.
void WriteBmp(const fs::path& path, std::int32_t width, std::int32_t height) {
    Image image;
    ASSERT_TRUE(image.Create(width, height, 24));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image.SetPixelColor(
                x, y,
                PaletteEntry{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 3),
                             static_cast<std::uint8_t>(x ^ y), 255});
        }
    }
    ASSERT_TRUE(image.Save(path, kFormatBmp));
}

// `folder_` must stay the first member, because the paths and the runner are initialised from it
// in declaration order. The captured output lies beside `in` and `out`, not inside them, so it is
// neither converted nor counted as a result.
class PictavorConvertTest : public ::testing::Test {
  protected:
    // Just the source is created; making the destination is left to the program, and some tests
    // check whether it did.
    void SetUp() override { fs::create_directories(source_); }

    TestFolder folder_;
    fs::path source_ = folder_.path() / "in";
    fs::path destination_ = folder_.path() / "out";
    Program program_{folder_.path()};
};

// `SRC` and `DST` stand for the fixture's folders, whose paths are not known when the table is
// built. The message is a part of the expected error text, not the whole of it.
struct UsageCase {
    std::vector<std::string> arguments;
    const char* message;
};

class UsageErrorTest : public PictavorConvertTest,
                       public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrorTest, ExitsWithStatus2AndSaysWhy) {
    std::vector<std::string> arguments;
    for (const std::string& a : GetParam().arguments) {
        // Only a whole argument is replaced, so `SRC/missing` is passed on as it stands, a
        // relative path.
        arguments.push_back(a == "SRC" ? source_.string() : a == "DST" ? destination_.string() : a);
    }
    const Result result = program_.Run(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty());
    // A usage error must be found before the program creates anything.
    EXPECT_FALSE(fs::exists(destination_));
}

// Covers folders that are missing, absent from disk or too many, unknown options, and bad or
// misplaced values. 99999999999 is all digits but exceeds the 32-bit maximum of 4294967295, so it
// is refused like `12a`. The lone `-n` comes last because otherwise the next argument would be
// taken as its value.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(UsageCase{{}, "missing source folder"},
                      UsageCase{{"SRC"}, "missing destination folder"},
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
                      UsageCase{{"SRC", "DST", "extra"}, "unexpected argument 'extra'"}));

TEST_F(PictavorConvertTest, HelpAndVersionExitWith0) {
    const Result help = program_.Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: pictavor-convert [options] SOURCE_FOLDER DEST_FOLDER"),
              std::string::npos);
    const Result version = program_.Run({"--version"});
    EXPECT_EQ(version.status, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the version itself open.
    EXPECT_EQ(version.out.rfind("pictavor-convert ", 0), 0u) << version.out;
}

TEST_F(PictavorConvertTest, EveryFileConvertedExitsWith0) {
    WriteBmp(source_ / "a.bmp", 10, 6);
    WriteBmp(source_ / "b.bmp", 4, 4);
    // Upper case applies to the finished name, including the literal part and the extension:
    // `a.bmp` becomes `a_x.png`, then `A_X.PNG`. The 4 by 4 picture also ends up 5 by 3, so
    // `exact` does not keep proportions.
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
        // The sources have 24 bits, so the grayscale option must also reduce the depth to 8 with a
        // grey palette.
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
    // Both passes write the same `photo.jpg`, so the second also relies on an existing output
    // being overwritten.
    for (const bool strip : {false, true}) {
        std::vector<std::string> arguments = {"-q", source_.string(), destination_.string()};
        if (strip) {
            arguments.insert(arguments.begin(), "--strip");
        }
        const Result result = program_.Run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        Image output;
        ASSERT_TRUE(output.Load(destination_ / "photo.jpg"));
        // One comparison checks both directions: the XMP data must be present without `--strip`
        // and gone with it.
        EXPECT_EQ(output.Metadata().xmp.empty(), strip);
    }
}

// The two files fail at different stages. `wmf` is a valid option value but has no encoder, so the
// picture fails on saving and its message names an output; the text file fails on loading and has
// none.
TEST_F(PictavorConvertTest, FailingFilesAreNamedWithTheirReasonAndExitWith1) {
    WriteBmp(source_ / "good.bmp", 4, 4);
    WriteFile(source_ / "notes.txt", "no picture here");
    const Result result =
        program_.Run({"-f", "wmf", "-q", source_.string(), destination_.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "converted 0 of 2 files\n");
    EXPECT_NE(result.err.find("good.bmp: no encoder for the format (output good.wmf)\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("notes.txt: not an image\n"), std::string::npos) << result.err;
}

// A photo cut off halfway is converted from what could be decoded, named on
// standard error as damaged and counted apart; it is not a failure.
TEST_F(PictavorConvertTest, DamagedFilesAreConvertedNamedAndCountedApart) {
    WriteBmp(source_ / "good.bmp", 4, 4);
    // Kept outside the source folder so that it is not converted and counted itself.
    WriteBmp(folder_.path() / "photo.bmp", 160, 120);
    Image photo;
    ASSERT_TRUE(photo.Load(folder_.path() / "photo.bmp"));
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(photo.Encode(kFormatJpg, jpeg));
    ASSERT_GT(jpeg.size(), 4000u);  // the headers are a small part of it
    // The length is given explicitly because JPEG data contains zero bytes, which would end a
    // plain C string early.
    WriteFile(source_ / "cut.jpg",
              std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size() / 2));

    const Result saved = program_.Run({"-f", "png", "-q", source_.string(), destination_.string()});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "converted 1 of 2 files, 1 damaged (decoded in part), 0 failed\n");
    EXPECT_EQ(saved.err, "cut.jpg: damaged, decoded in part (output cut.png)\n");
    Image output;
    ASSERT_TRUE(output.Load(destination_ / "cut.png"));
    // The full size is expected although half of the data is gone.
    EXPECT_EQ(output.GetWidth(), 160);
    EXPECT_EQ(output.GetHeight(), 120);

    // Adds a real failure to the same folder. The three counts are separate and add up to the
    // total, 1 + 1 + 1 = 3, and it is the failed file, not the damaged one, that turns the status
    // to 1.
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
    // The name serves both as the value of `-f` and as the extension of the expected output.
    const std::pair<const char*, ImageFormat> rows[] = {
        {"webp", kFormatWebp}, {"avif", kFormatAvif}, {"heic", kFormatHeif}, {"jxl", kFormatJxl}};
    for (const auto& [name, format] : rows) {
        // The four runs share one folder; their outputs differ in extension, so they stay side by
        // side for the run back to PNG.
        const Result result = program_.Run({"-f", name, "-q", source_.string(), modern.string()});
        ASSERT_EQ(result.status, 0) << name << ": " << result.err;
        Image written;
        ASSERT_TRUE(written.Load(modern / (std::string("photo.") + name))) << name;
        EXPECT_EQ(written.GetType(), static_cast<std::uint32_t>(format)) << name;
    }
    // All four files have the title `photo`, so `{oext}` keeps the outputs apart: `photo.webp`
    // becomes `photo_webp.png`. Without it they would all be called `photo.png`.
    const Result result = program_.Run(
        {"-f", "png", "-q", "-n", "{title}_{oext}.{ext}", modern.string(), destination_.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "converted 4 of 4 files\n");
    for (const auto& [name, format] : rows) {
        Image output;
        ASSERT_TRUE(output.Load(destination_ / (std::string("photo_") + name + ".png"))) << name;
        EXPECT_EQ(output.GetType(), static_cast<std::uint32_t>(kFormatPng));
        // Compared within limits, not for equality, since lossy encoding on the way may change
        // pixel values.
        EXPECT_TRUE(testing::CloseTo(picture, output, {3.5, 40})) << name;
    }
}

TEST_F(PictavorConvertTest, EmptyFolderConvertsNothingAndExitsWith0) {
    const Result result = program_.Run({source_.string(), destination_.string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "converted 0 of 0 files\n");
    // The destination is created even though there is nothing to put in it.
    EXPECT_TRUE(fs::is_directory(destination_));
}

// Interrupting a long run (Ctrl-C, or the terminal closing): the file in
// progress completes and nothing else starts. Each file is enlarged before it
// is saved, so the whole run takes far longer than the signal needs to
// arrive, which is sent as soon as the first output appears.
TEST_F(PictavorConvertTest, InterruptOrHangUpFinishesTheCurrentFile) {
    constexpr int kFiles = 60;
    for (int i = 0; i < kFiles; ++i) {
        // Starting at 1000 gives all names four digits, `f1000` to `f1059`, so name order equals
        // number order; with plain numbers `f10` would sort before `f2`.
        WriteBmp(source_ / ("f" + std::to_string(1000 + i) + ".bmp"), 160, 120);
    }
    struct Case {
        int signal;
        int status;
    };
    // SIGINT is signal 2, hence 130, and SIGHUP is signal 1, hence 129.
    for (const Case c : {Case{SIGINT, 130}, Case{SIGHUP, 128 + SIGHUP}}) {
        SCOPED_TRACE(c.signal);
        // An output left by the previous case would end the wait below before this run had written
        // anything.
        fs::remove_all(destination_);
        const pid_t child =
            program_.Start({"-f", "png", "-r", "exact", "--width", "1600", "--height", "1200",
                            "--normalize", "-q", source_.string(), destination_.string()});
        // Must stop the test here, because kill with -1 would signal every process the user may
        // signal.
        ASSERT_GT(child, 0);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!fs::exists(destination_ / "f1000.png") &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Does not end the test on failure, so the child is still signalled and reaped below.
        EXPECT_TRUE(fs::exists(destination_ / "f1000.png"));
        ::kill(child, c.signal);
        const Result result = program_.Wait(child);
        EXPECT_EQ(result.status, c.status) << result.out;
        int converted = -1;
        int total = -1;
        // The summary line tells an orderly end from death by the signal, as Wait gives the same
        // status for both.
        ASSERT_EQ(std::sscanf(result.out.c_str(), "converted %d of %d files", &converted, &total),
                  2)
            << result.out;
        EXPECT_EQ(total, kFiles);
        EXPECT_LT(converted, kFiles);
        // Whatever was reported converted is there whole, and nothing else.
        int whole = 0;
        // Loading the outputs in full shows that the file in progress was completed and not cut
        // short.
        for (const auto& entry : fs::directory_iterator(destination_)) {
            Image output;
            const bool decoded = output.Load(entry.path());
            EXPECT_TRUE(decoded) << entry.path().filename();
            EXPECT_EQ(output.GetWidth(), 1600) << entry.path().filename();
            EXPECT_EQ(output.GetHeight(), 1200) << entry.path().filename();
            whole += decoded ? 1 : 0;
        }
        EXPECT_EQ(whole, converted);
        // Counts directory entries of any kind, so a leftover temporary file would make the number
        // too high.
        EXPECT_EQ(std::distance(fs::directory_iterator(destination_), {}), converted);
    }
}

// An output over the file-size limit fails that file like a full disk: the
// run goes on, and nothing of the failed file is left.
TEST_F(PictavorConvertTest, OutputOverTheFileSizeLimitFailsThatFileOnly) {
    // 400 x 300 pixels at 3 bytes are 360000 bytes, well over the 65536 set below; the small
    // picture needs 192 bytes plus headers. Both are written before the limit is lowered, since it
    // applies to the test process too.
    WriteBmp(source_ / "big.bmp", 400, 300);  // about 360 KB
    WriteBmp(source_ / "small.bmp", 8, 8);
    fs::create_directories(destination_);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Lowers only the soft limit. With the hard limit unchanged, the old value can be restored
    // without special rights.
    const rlimit small{64 * 1024, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The child inherits the limit when it is spawned, so Start has to run between the two
    // setrlimit calls.
    const pid_t child = program_.Start({"-q", source_.string(), destination_.string()});
    ::setrlimit(RLIMIT_FSIZE, &old);  // the program keeps the limit it started with
    const Result result = program_.Wait(child);
    // The system sends SIGXFSZ for a write beyond the limit, and Start has set it to its default,
    // which ends a process. Status 1 therefore shows that the program deals with the signal
    // itself.
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("big.bmp: cannot write"), std::string::npos) << result.err;
    std::vector<fs::path> outputs;
    for (const auto& entry : fs::directory_iterator(destination_)) {
        outputs.push_back(entry.path().filename());
    }
    // The exact list rules out both a partial `big.bmp` and a temporary file under another name.
    EXPECT_EQ(outputs, std::vector<fs::path>{"small.bmp"});
}

// A destination that cannot be created (it would lie under a regular file):
// the run still ends normally, and every file is reported as failed.
TEST_F(PictavorConvertTest, UncreatableDestinationFailsEveryFileAndEndsNormally) {
    WriteBmp(source_ / "a.bmp", 4, 4);
    WriteBmp(source_ / "b.bmp", 4, 4);
    // A regular file in the middle of the path makes creating the folder fail whatever the user's
    // permissions are.
    WriteFile(folder_.path() / "plain-file", "not a folder");
    const Result result =
        program_.Run({"-q", source_.string(), (folder_.path() / "plain-file" / "out").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "converted 0 of 2 files\n");
    for (const char* line :
         {"a.bmp: cannot write (output a.bmp)\n", "b.bmp: cannot write (output b.bmp)\n"}) {
        EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
    }
    // The file that is in the way must not be replaced or changed.
    EXPECT_EQ(ReadFile(folder_.path() / "plain-file"), "not a folder");
}

}  // namespace
}  // namespace pictavor

/*
 * Drives whole batch conversions through a running JobProcessor on temporary folders and checks
 * what was listed, named, converted, reported and opened. The fixture wires a ConvertJob to
 * recorders for progress, converted names, opened folders and the end signal; most tests prepare
 * files and settings first, post the job, wait for the end, stop the processor and then compare
 * the records. The jobs run off the test thread, so hooks and settings must be in place before the
 * post, and the records are read after the stop. Tests of cancelling hold a conversion open with
 * promises so that the queue is cleared at a known moment. Tests that set the convert callback to
 * null exercise the real conversion instead.
 */
#include "jobs/convert_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/image.h"
#include "jobs/test_folder.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::u16string>;
using Events = std::vector<std::string>;

// MakeName takes a bit depth source; the recording callback decodes no picture, so it passes this
// fixed one. The template {title}_{#} does not show the depth in the names.
class FixedDepth : public BitsPerPixelSource {
  public:
    std::int32_t GetBpp() const override { return 24; }
};

// Records what the progress bar receives.
class RecordingProgress : public ProgressDisplay {
  public:
    // Range and positions go into one list, so a test also checks their order relative to each
    // other, as in "range 0", "pos 0".
    void SetRange(std::int32_t maximum) override { Add("range " + std::to_string(maximum)); }
    void SetPosition(std::int32_t position) override { Add("pos " + std::to_string(position)); }
    // Returns a copy made under the lock, so the caller compares a snapshot that later events
    // cannot change.
    Events Get() {
        std::lock_guard guard(lock_);
        return events_;
    }

  private:
    // Jobs call this from their own thread while the test may be in Get, hence the lock around the
    // list.
    void Add(std::string event) {
        std::lock_guard guard(lock_);
        events_.push_back(std::move(event));
    }
    std::mutex lock_;
    Events events_;
};

class EndListener : public ProgressListener {
  public:
    void OnConversionEnd() override {
        // Counted before the promise is fulfilled, so a test woken by the future already sees the
        // call. A second end would raise the count too, and then set_value would throw, since a
        // promise takes one value.
        ++calls;
        ended.set_value();
    }
    std::atomic<int> calls = 0;
    std::promise<void> ended;
};

// False instead of hanging when the signal never comes; callers assert.
[[nodiscard]] bool WaitFor(std::future<void> future) {
    // A timeout comes back as false, so the caller can still stop the processor before it fails
    // the test.
    return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

// Holds everything the jobs point to. The recorders for names and folders share lock_; tests read
// them unlocked because they first stop the processor.
class ConvertJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EnterCatalogue(settings_);
        // Only the source folder is created here. The destination and its parent "out" are left
        // missing, so a test can tell whether the batch made them.
        source_ = folder_.path() / "in";
        destination_ = folder_.path() / "out" / "deep";
        fs::create_directories(source_);
        SetFolders(source_.string(), destination_.string());
        // {title} takes the name handed to MakeName and {#} a running number from 0, so the second
        // file a.bmp gives a.bmp_1.
        settings_.Text(setting::kRenameCommand, u"{title}_{#}");
        processor_.Start();
    }

    void SetFolders(const std::string& source, const std::string& destination) {
        settings_.Text(setting::kSourcePath, FromUtf8(source));
        settings_.Text(setting::kDestPath, FromUtf8(destination));
    }

    // The connections hold raw pointers to fixture members and lambdas that capture this, so no
    // job may outlive the fixture. Each call builds a fresh set, which a test can alter before it
    // moves it into a ConvertJob.
    BatchConnections Connections() {
        BatchConnections connections;
        connections.processor = &processor_;
        connections.progress = &progress_;
        connections.listener = &listener_;
        connections.settings = &settings_;
        connections.convert = [this](const std::u16string& name, NameTemplate& nameTemplate) {
            FixedDepth image;
            {
                // The inner block frees the lock before onConvert_ runs, because that hook may
                // block for up to 30 seconds.
                std::lock_guard guard(lock_);
                converted_.push_back(name);
                // The whole file name goes in as the title, and nothing else here counts files.
                // Numbers that rise from file to file therefore come from the template object
                // itself and show that the batch passes the same one each time.
                names_.push_back(nameTemplate.MakeName(name, u"", u"", image, 0));
            }
            // Most tests set no hook, and calling an empty std::function would throw.
            if (onConvert_) {
                onConvert_(name);
            }
            return true;
        };
        connections.openFolder = [this](const fs::path& folder) {
            std::lock_guard guard(lock_);
            opened_.push_back(folder);
        };
        return connections;
    }

    // Runs one batch to its end, then stops the worker so every job is done;
    // false when the end was not reported in time.
    [[nodiscard]] bool RunBatch(BatchConnections connections) {
        processor_.Post(1, std::make_unique<ConvertJob>(std::move(connections)));
        // A promise gives out its future once, so a test can call RunBatch a single time.
        const bool ended = WaitFor(listener_.ended.get_future());
        // The end is signalled from inside a job that may still be running when the wait returns.
        // Stopping first, also after a timeout, makes the records final before anyone reads them.
        processor_.Stop();
        return ended;
    }
    [[nodiscard]] bool RunBatch() { return RunBatch(Connections()); }

    TestFolder folder_;
    fs::path source_;
    fs::path destination_;
    SettingValues settings_;
    RecordingProgress progress_;
    EndListener listener_;
    std::mutex lock_;
    Names converted_;
    Names names_;
    std::vector<fs::path> opened_;
    std::function<void(const std::u16string&)> onConvert_;
    JobProcessor processor_;  // last: stopped before the members its jobs use go
};

// The five files cover upper and lower case, a hidden name and a text file; the two folders, the
// file inside one of them and the link must not show up.
TEST_F(ConvertJobTest, QueuesEveryEntryInNameOrderButNoFolder) {
    for (const char* name : {"b.png", "A.jpg", "notes.txt", "a.bmp", ".hidden"}) {
        WriteFile(source_ / name, "x");
    }
    fs::create_directories(source_ / "sub1");
    WriteFile(source_ / "sub1" / "inner.png", "x");
    fs::create_directories(source_ / "sub2");
    // A link that leads to a folder counts as a folder, so it is not queued and its inner.png is
    // not reached.
    fs::create_directory_symlink(source_ / "sub1", source_ / "link-to-sub1");

    ASSERT_TRUE(RunBatch());

    // The order ignores case: a.bmp comes before A.jpg because b precedes j, whereas plain
    // character order would put the capital A first.
    EXPECT_EQ(converted_, (Names{u".hidden", u"a.bmp", u"A.jpg", u"b.png", u"notes.txt"}));
    // One name template for the whole batch, built from RenameCommand.
    EXPECT_EQ(names_, (Names{u".hidden_0", u"a.bmp_1", u"A.jpg_2", u"b.png_3", u"notes.txt_4"}));
    // Five files give a range of 5 and six positions: 0 at the start and then one for each file.
    EXPECT_EQ(progress_.Get(),
              (Events{"range 5", "pos 0", "pos 1", "pos 2", "pos 3", "pos 4", "pos 5"}));
    EXPECT_EQ(listener_.calls, 1);
    EXPECT_TRUE(fs::is_directory(destination_));  // created with its missing parent
    EXPECT_TRUE(fs::is_empty(destination_));
    EXPECT_TRUE(opened_.empty());  // NavigateAfterConversion is off
}

// A source without files is still a complete run: its end is reported once and the destination is
// opened, unlike a run with an empty folder text.
TEST_F(ConvertJobTest, EmptyFolderGivesRangeZeroAndEndsAtOnce) {
    settings_.Flag(setting::kNavigateAfterConversion, true);
    ASSERT_TRUE(RunBatch());
    EXPECT_TRUE(converted_.empty());
    EXPECT_EQ(progress_.Get(), (Events{"range 0", "pos 0"}));
    EXPECT_EQ(listener_.calls, 1);
    EXPECT_EQ(opened_, (std::vector<fs::path>{destination_}));
}

TEST_F(ConvertJobTest, MissingSourceFolderConvertsNothingAndEnds) {
    SetFolders((folder_.path() / "missing").string(), destination_.string());
    ASSERT_TRUE(RunBatch());
    EXPECT_TRUE(converted_.empty());
    // To the progress display a missing source looks just like an empty one; the difference is
    // carried by the RunProblem in the start report.
    EXPECT_EQ(progress_.Get(), (Events{"range 0", "pos 0"}));
    EXPECT_EQ(listener_.calls, 1);
}

// An empty folder text would mean the current or the root folder.
class EmptyFolderTextTest : public ConvertJobTest,
                            public ::testing::WithParamInterface<bool /*source empty*/> {};

TEST_P(EmptyFolderTextTest, ConvertsNothingCreatesNothingAndEnds) {
    // The source holds a file, so with the destination text empty the empty list proves a refusal
    // and not just a lack of input.
    WriteFile(source_ / "a.png", "x");
    const bool sourceEmpty = GetParam();
    // One text is empty and the other valid: true empties the source, false the destination.
    SetFolders(sourceEmpty ? "" : source_.string(), sourceEmpty ? destination_.string() : "");
    settings_.Flag(setting::kNavigateAfterConversion, true);
    ASSERT_TRUE(RunBatch());
    EXPECT_TRUE(converted_.empty());
    EXPECT_EQ(progress_.Get(), (Events{"range 0", "pos 0"}));
    EXPECT_EQ(listener_.calls, 1);
    // In the case of an empty source the destination text is valid, and the folder must still not
    // be created.
    EXPECT_FALSE(fs::exists(destination_));
    EXPECT_TRUE(opened_.empty());
}

INSTANTIATE_TEST_SUITE_P(SourceOrDestination, EmptyFolderTextTest, ::testing::Bool(),
                         [](const auto& info) {
                             // GoogleTest appends this text to the test name and accepts no spaces
                             // in it.
                             return info.param ? "SourceEmpty" : "DestinationEmpty";
                         });

// A way to spell the same two folders differently. Plain function pointers suffice because the
// lambdas below capture nothing.
struct FolderForm {
    const char* label;
    std::string (*source)(const std::string& folder);
    std::string (*destination)(const std::string& folder);
};
// GoogleTest finds this overload by argument type and prints the label in its messages instead of
// the raw bytes of the struct.
void PrintTo(const FolderForm& c, std::ostream* os) {
    *os << c.label;
}

class FolderFormTest : public ConvertJobTest, public ::testing::WithParamInterface<FolderForm> {};

TEST_P(FolderFormTest, ListsTheSameFilesAndCreatesTheSameFolder) {
    WriteFile(source_ / "one.png", "x");
    WriteFile(source_ / "two.png", "x");
    SetFolders(GetParam().source(source_.string()), GetParam().destination(destination_.string()));
    settings_.Flag(setting::kNavigateAfterConversion, true);
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(converted_, (Names{u"one.png", u"two.png"}));
    EXPECT_TRUE(fs::is_directory(destination_));
    // fs::path treats a trailing slash as one more, empty element, so "out/deep/" would differ
    // from "out/deep". The comparison therefore requires that the folder is opened without the
    // slash added to the setting.
    EXPECT_EQ(opened_, (std::vector<fs::path>{destination_}));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FolderFormTest,
    ::testing::Values(FolderForm{"TrailingSlash", [](const std::string& f) { return f + "/"; },
                                 [](const std::string& f) { return f + "/"; }},
                      FolderForm{"DoubledSlashes", [](const std::string& f) { return f + "//"; },
                                 [](const std::string& f) { return "/" + f; }}),
    [](const auto& info) { return std::string(info.param.label); });

// The first file signals that it has begun and then waits; the test clears the queue in that gap
// and lets the file go on. Files 2 and 3 and the end report are dropped.
TEST_F(ConvertJobTest, CancelDuringRunFinishesTheCurrentFileOnly) {
    for (const char* name : {"1.png", "2.png", "3.png"}) {
        WriteFile(source_ / name, "x");
    }
    settings_.Flag(setting::kNavigateAfterConversion, true);
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    onConvert_ = [&](const std::u16string& name) {
        // Guarding by name keeps a later file, should one wrongly run, from fulfilling the promise
        // again; it would show up in converted_ instead of throwing.
        if (name == u"1.png") {
            started.set_value();
            EXPECT_EQ(released.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        }
    };
    processor_.Post(1, std::make_unique<ConvertJob>(Connections()));
    const bool cameToTheFirstFile = WaitFor(started.get_future());
    processor_.Clear();  // what Cancel does
    release.set_value();
    processor_.Stop();
    // Asserted after the stop because a failed ASSERT leaves the function at once, and the hook
    // uses the local promise and future by reference.
    ASSERT_TRUE(cameToTheFirstFile);

    EXPECT_EQ(converted_, (Names{u"1.png"}));
    // The position stays at 1 of 3, since cancelling does not move the bar to its end.
    EXPECT_EQ(progress_.Get(), (Events{"range 3", "pos 0", "pos 1"}));
    EXPECT_EQ(listener_.calls, 0);
    EXPECT_TRUE(opened_.empty());
}

// The run's end waits for its last file; Cancel meanwhile means no end is
// reported (a new run may already have begun) and nothing is opened.
TEST_F(ConvertJobTest, CancelWhileTheLastFileFinishesReportsNoEnd) {
    WriteFile(source_ / "1.png", "x");
    settings_.Flag(setting::kNavigateAfterConversion, true);
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    onConvert_ = [&](const std::u16string&) {
        started.set_value();
        EXPECT_EQ(released.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    };
    processor_.Post(1, std::make_unique<ConvertJob>(Connections()));
    // With a single file, nothing but the end of the run is left to cancel once this wait
    // succeeds.
    const bool cameToTheFile = WaitFor(started.get_future());
    // Time for the final job to begin waiting for the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The pause above makes it likely that the final job is already waiting. If it is still
    // queued, clearing drops it and the expectations below hold as well.
    processor_.Clear();
    release.set_value();
    processor_.Stop();
    ASSERT_TRUE(cameToTheFile);
    EXPECT_EQ(converted_, (Names{u"1.png"}));
    EXPECT_EQ(listener_.calls, 0);
    EXPECT_TRUE(opened_.empty());
}

TEST_F(ConvertJobTest, OutputsWrittenIntoTheSourceAreNotPickedUp) {
    WriteFile(source_ / "a.png", "x");
    WriteFile(source_ / "b.png", "x");
    SetFolders(source_.string(), source_.string());
    onConvert_ = [this](const std::u16string& name) {
        // While a.png is converted, 0-a.png appears in the folder being read, with b.png still to
        // come.
        WriteFile(source_ / ("0-" + ToUtf8(name)), "y");
    };
    ASSERT_TRUE(RunBatch());
    // The new files would be converted too if the folder were read again, so the list must be
    // complete before the first conversion.
    EXPECT_EQ(converted_, (Names{u"a.png", u"b.png"}));
}

TEST_F(ConvertJobTest, RealFolderConvertsImagesAndCountsNonImages) {
    for (const char* name : {"a.bmp", "b.bmp", "sub/c.bmp"}) {
        if (std::string(name).starts_with("sub/")) {
            fs::create_directories(source_ / "sub");
        }
        Image image;
        ASSERT_TRUE(image.Create(3, 2, 24));
        ASSERT_TRUE(image.Save(source_ / name, kFormatBmp));
    }
    WriteFile(source_ / "notes.txt", "not a picture");
    settings_.Text(setting::kRenameCommand, u"{title}.{ext}");
    BatchConnections connections = Connections();
    connections.convert = nullptr;  // the real per-file conversion
    ASSERT_TRUE(RunBatch(std::move(connections)));

    // The range counts a.bmp, b.bmp and notes.txt but not sub/c.bmp. The text file yields no
    // output, yet the position still moves past it to 3.
    EXPECT_EQ(progress_.Get(), (Events{"range 3", "pos 0", "pos 1", "pos 2", "pos 3"}));
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(destination_)) {
        written.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no set order, so the names are sorted before the
    // comparison.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

// An empty template (nothing stored yet in the full edition) would name every
// output "" and save nothing: the batch names them as the default does.
TEST_F(ConvertJobTest, AnEmptyTemplateNamesOutputsAsTheDefault) {
    Image image;
    ASSERT_TRUE(image.Create(3, 2, 24));
    ASSERT_TRUE(image.Save(source_ / "a.bmp", kFormatBmp));
    settings_.Text(setting::kRenameCommand, u"");
    BatchConnections connections = Connections();
    connections.convert = nullptr;
    ASSERT_TRUE(RunBatch(std::move(connections)));
    EXPECT_TRUE(fs::is_regular_file(destination_ / "a.bmp"));
    EXPECT_EQ(settings_.Text(setting::kRenameCommand), u"");  // the setting stays as it was
}

// A backslash is an ordinary file-name character here: a folder named
// "in\x" is listed, read and written as itself, and the folder "in/x" beside
// it is never touched.
TEST_F(ConvertJobTest, ABackslashInAFolderNameIsPartOfTheName) {
    // The literal holds one backslash. The decoy is the path that would result if the backslash
    // were taken for a separator.
    const fs::path odd = folder_.path() / "in\\x";
    const fs::path decoy = folder_.path() / "in" / "x";
    fs::create_directories(odd);
    fs::create_directories(decoy);
    Image image;
    ASSERT_TRUE(image.Create(3, 2, 24));
    ASSERT_TRUE(image.Save(odd / "a.bmp", kFormatBmp));
    // The decoy picture is 5 wide and the real one 3, so the width of the output tells which file
    // was read.
    ASSERT_TRUE(image.Create(5, 5, 24));
    ASSERT_TRUE(image.Save(decoy / "a.bmp", kFormatBmp));
    const fs::path out = folder_.path() / "out\\y";
    SetFolders(odd.string() + "/", out.string());
    settings_.Text(setting::kRenameCommand, u"{title}.{ext}");
    BatchConnections connections = Connections();
    connections.convert = nullptr;
    ASSERT_TRUE(RunBatch(std::move(connections)));

    Image output;
    ASSERT_TRUE(output.Load(out / "a.bmp"));
    EXPECT_EQ(output.GetWidth(), 3);  // the file of "in\x", not of "in/x"
    // This folder would exist if the backslash in the destination had been split into two levels.
    EXPECT_FALSE(fs::exists(folder_.path() / "out" / "y"));
}

// What a listener hears of a run: its start and each file, in order.
class ReportListener : public ProgressListener {
  public:
    void OnRunStart(const RunStart& start) override { starts.push_back(start); }
    void OnFileDone(const FileReport& report) override { files.push_back(report); }
    // Fulfilling the promise makes what this thread wrote before it visible to the thread that
    // waited, so the two vectors need no lock.
    void OnConversionEnd() override { ended.set_value(); }
    std::vector<RunStart> starts;  // written by the worker, read once it ended
    std::vector<FileReport> files;
    std::promise<void> ended;
};

TEST_F(ConvertJobTest, ARunReportsItsStartAndEveryFileWithItsOutcomeInListingOrder) {
    // Created in reverse, so reports that come out as a, b cannot merely follow the order of
    // creation.
    for (const char* name : {"b.bmp", "a.bmp"}) {
        Image image;
        ASSERT_TRUE(image.Create(3, 2, 24));
        ASSERT_TRUE(image.Save(source_ / name, kFormatBmp));
    }
    WriteFile(source_ / "notes.txt", "not a picture");
    settings_.Text(setting::kRenameCommand, u"{title}.{ext}");
    ReportListener listener;
    BatchConnections connections = Connections();
    connections.convert = nullptr;
    // This replaces the fixture's listener, whose promise then stays unfulfilled. RunBatch waits
    // on that promise, so the job is posted by hand here.
    connections.listener = &listener;
    processor_.Post(1, std::make_unique<ConvertJob>(std::move(connections)));
    ASSERT_TRUE(WaitFor(listener.ended.get_future()));
    processor_.Stop();

    ASSERT_EQ(listener.starts.size(), 1u);
    EXPECT_EQ(listener.starts[0].files, 3);
    EXPECT_EQ(listener.starts[0].problem, RunProblem::kNone);
    ASSERT_EQ(listener.files.size(), 3u);
    const Names names{u"a.bmp", u"b.bmp", u"notes.txt"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(listener.files[i].index, static_cast<std::int32_t>(i));
        EXPECT_EQ(listener.files[i].fileName, names[i]);
        // Indices 0 and 1 are the two pictures; index 2 is notes.txt, which is reported like the
        // others but as not converted.
        EXPECT_EQ(listener.files[i].converted, i < 2);
    }
    EXPECT_EQ(listener.files[2].outcome.status, ImageStatus::kNotAnImage);
}

TEST_F(ConvertJobTest, ARunThatCannotConvertSaysWhy) {
    WriteFile(source_ / "a.txt", "x");
    struct Case {
        const char* what;
        std::string source;
        std::string destination;
        RunProblem problem;
        std::int32_t files;
    };
    // A run that lists nothing reports 0 files. In the last case a.txt is a regular file, so no
    // folder can be made below it, but the source can be read and its one file is counted.
    const Case cases[] = {
        {"no folders", "", "", RunProblem::kNoFolders, 0},
        {"missing source", (source_ / "gone").string(), destination_.string(),
         RunProblem::kSourceMissing, 0},
        // Each file still runs and fails with its own reason.
        {"destination under a file", source_.string(), (source_ / "a.txt" / "out").string(),
         RunProblem::kDestinationNotCreated, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFolders(c.source, c.destination);
        // Each case gets its own processor and listener, because the processor is stopped at the
        // end of the case and the listener's promise can be fulfilled once.
        JobProcessor processor;
        processor.Start();
        ReportListener listener;
        BatchConnections connections = Connections();
        connections.processor = &processor;
        connections.listener = &listener;
        processor.Post(1, std::make_unique<ConvertJob>(std::move(connections)));
        ASSERT_TRUE(WaitFor(listener.ended.get_future()));
        processor.Stop();
        ASSERT_EQ(listener.starts.size(), 1u);
        EXPECT_EQ(listener.starts[0].problem, c.problem);
        EXPECT_EQ(listener.starts[0].files, c.files);
    }
}

// A progress display that changes the settings when the second file starts,
// as a user who picks another destination during the run does.
class ChangingProgress : public ProgressDisplay {
  public:
    // Keeps a reference to the settings the batch was given, so a change made here reaches the
    // very object a careless job would read again.
    ChangingProgress(SettingValues& settings, std::u16string destination)
        : settings_(settings), destination_(std::move(destination)) {}
    void SetRange(std::int32_t) override {}
    void SetPosition(std::int32_t position) override {
        if (position == 2) {
            // Folder, format and name change together: were the settings read anew for each file,
            // p2.bmp would end up in the other folder as other_p2.png.
            settings_.Text(setting::kDestPath, destination_);
            settings_.Number(setting::kFormat, 4);  // PNG
            settings_.Text(setting::kRenameCommand, u"other_{title}.{ext}");
        }
    }

  private:
    SettingValues& settings_;
    std::u16string destination_;
};

TEST_F(ConvertJobTest, ARunKeepsTheSettingsItStartedWithWhateverChangesMeanwhile) {
    for (int i = 0; i < 4; ++i) {
        Image image;
        ASSERT_TRUE(image.Create(3, 2, 24));
        ASSERT_TRUE(image.Save(source_ / ("p" + std::to_string(i) + ".bmp"), kFormatBmp));
    }
    settings_.Text(setting::kRenameCommand, u"{title}.{ext}");
    const fs::path other = folder_.path() / "other";
    ChangingProgress progress(settings_, FromUtf8(other.string()));
    BatchConnections connections = Connections();
    connections.convert = nullptr;
    connections.progress = &progress;
    ASSERT_TRUE(RunBatch(std::move(connections)));

    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(fs::is_regular_file(destination_ / ("p" + std::to_string(i) + ".bmp"))) << i;
    }
    EXPECT_FALSE(fs::exists(other));
    // This also proves that the change took place during the run; without it the checks above
    // would pass for no reason.
    EXPECT_EQ(settings_.Text(setting::kDestPath), FromUtf8(other.string()));  // for the next run
}

TEST(FolderFromHomeTest, TildeAndRelativeTextsAreTakenFromTheHomeFolder) {
    const char* saved = std::getenv("HOME");
    // Copied into a string because the setenv below may invalidate the pointer from getenv.
    const std::string home = saved != nullptr ? saved : "";
    setenv("HOME", "/home/ann", 1);
    // A tilde stands for the home folder when it is alone or followed by a slash. A trailing slash
    // is dropped except from the root itself, and an empty text stays empty instead of becoming
    // the home folder.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"~", u"/home/ann"},
        {u"~/", u"/home/ann"},
        {u"~/Pictures/in", u"/home/ann/Pictures/in"},
        {u"Pictures/out/", u"/home/ann/Pictures/out"},
        {u"in\\x", u"/home/ann/in\\x"},    // a backslash is part of the name
        {u"~other", u"/home/ann/~other"},  // no other user's home is guessed
        {u"/srv/photos/", u"/srv/photos"},
        {u"/", u"/"},
        {u"", u""},
    };
    for (const auto& [text, expected] : cases) {
        // EXPECT lets the loop go on after a wrong case; an ASSERT would return with HOME still
        // set to the test value for the rest of the process.
        EXPECT_EQ(FolderFromHome(text), expected) << ToUtf8(text);
    }
    setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace pictavor

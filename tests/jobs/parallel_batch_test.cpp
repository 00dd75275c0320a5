// Batches that convert several files at once must look, to the user, like
// batches that convert one file after another: these runs mix a slow first
// file with fast ones, so that later files finish loading first.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "jobs/convert_jobs.h"
#include "jobs/test_folder.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;

// A 24-bit BMP of one grey level; `side` sets how long it takes to convert.
void WriteGrey(const fs::path& path, std::int32_t side, std::uint8_t level) {
    Image image;
    ASSERT_TRUE(image.Create(side, side, 24));
    for (std::int32_t row = 0; row < side; ++row) {
        std::memset(image.GetBits(row), level, static_cast<std::size_t>(side) * 3);
    }
    ASSERT_TRUE(image.Save(path, kFormatBmp));
}

int GreyOf(const fs::path& path) {
    Image image;
    return image.Load(path) ? image.GetPixelColor(0, 0).red : -1;
}

class Collector : public ProgressListener {
  public:
    void OnFileDone(const FileReport& report) override { files.push_back(report); }
    void OnConversionEnd() override { ended.set_value(); }
    std::vector<FileReport> files;  // written one call at a time, read after the end
    std::promise<void> ended;
};

// What a run leaves: every output file with its grey level, and the reports.
struct RunResult {
    std::map<std::string, int> outputs;
    // "index name -> output [skipped] [replacing earlier] [replaced by later]",
    // in call order.
    std::vector<std::string> reports;
};

class ParallelBatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EnterCatalogue(settings_);
        source_ = folder_.path() / "in";
        destination_ = folder_.path() / "out";
        fs::create_directories(source_);
        Folders(source_, destination_);
    }

    void Folders(const fs::path& source, const fs::path& destination) {
        settings_.Text(setting::kSourcePath, FromUtf8(source.string()));
        settings_.Text(setting::kDestPath, FromUtf8(destination.string()));
    }

    // A slow first file, then fast ones, and a file that does not load.
    void WriteMixedFolder() {
        WriteGrey(source_ / "a.bmp", 1200, 10);
        for (int i = 1; i <= 5; ++i) {
            WriteGrey(source_ / ("f" + std::to_string(i) + ".bmp"), 8,
                      static_cast<std::uint8_t>(10 * i + 10));
        }
        WriteFile(source_ / "c-broken.bmp", "BM not really");
    }

    RunResult Run(std::int32_t jobs, ConversionOptions options = {}, FileLister list = {}) {
        JobProcessor processor;
        processor.Start();
        Collector collector;
        BatchConnections connections;
        connections.processor = &processor;
        connections.listener = &collector;
        connections.settings = &settings_;
        connections.jobs = jobs;
        connections.conversion = options;
        connections.list = std::move(list);
        processor.Post(1, std::make_unique<ConvertJob>(std::move(connections)));
        const bool ended = collector.ended.get_future().wait_for(std::chrono::seconds(60)) ==
                           std::future_status::ready;
        processor.Stop();
        EXPECT_TRUE(ended);
        RunResult result;
        std::error_code missing;  // a dry run creates no destination
        for (const auto& entry : fs::recursive_directory_iterator(destination_, missing)) {
            if (entry.is_regular_file()) {
                result.outputs[fs::relative(entry.path(), destination_).string()] =
                    GreyOf(entry.path());
            }
        }
        for (const FileReport& file : collector.files) {
            std::string line = std::to_string(file.index) + " " + ToUtf8(file.fileName) + " -> " +
                               ToUtf8(file.outcome.outputName);
            if (file.outcome.skipped) {
                line += " skipped";
            }
            if (!file.replaces.empty()) {
                line += " replacing " + ToUtf8(file.replaces);
            }
            if (!file.replacedBy.empty()) {
                line += " replaced by " + ToUtf8(file.replacedBy);
            }
            result.reports.push_back(line);
        }
        return result;
    }

    TestFolder folder_;
    fs::path source_;
    fs::path destination_;
    SettingValues settings_;
};

TEST_F(ParallelBatchTest, SeveralAtOnceNameCountAndReportAsOneAtATime) {
    WriteMixedFolder();
    settings_.Text(setting::kRenameCommand, u"{title}_{#}.{ext}");
    const RunResult single = Run(1);
    fs::remove_all(destination_);
    const RunResult several = Run(3);
    EXPECT_EQ(several.outputs, single.outputs);
    EXPECT_EQ(several.reports, single.reports);
    // The counter follows the listing and skips the file that did not load.
    EXPECT_EQ(single.outputs.at("a_0.bmp"), 10);
    EXPECT_EQ(single.outputs.at("f1_1.bmp"), 20);
    EXPECT_EQ(single.reports.at(1), "1 c-broken.bmp -> ");
    EXPECT_EQ(single.outputs.size(), 6u);
}

TEST_F(ParallelBatchTest, OfFilesGivenTheSameNameTheLaterOneInTheListingStays) {
    WriteMixedFolder();
    settings_.Text(setting::kRenameCommand, u"same.{ext}");
    const RunResult result = Run(3);
    EXPECT_EQ(result.outputs, (std::map<std::string, int>{{"same.bmp", 60}}));
    // Each report says whose output replaced its own, although the slow first
    // file ends after the later ones were named.
    EXPECT_EQ(result.reports, (std::vector<std::string>{
                                  "0 a.bmp -> same.bmp replaced by f1.bmp", "1 c-broken.bmp -> ",
                                  "2 f1.bmp -> same.bmp replacing a.bmp replaced by f2.bmp",
                                  "3 f2.bmp -> same.bmp replacing f1.bmp replaced by f3.bmp",
                                  "4 f3.bmp -> same.bmp replacing f2.bmp replaced by f4.bmp",
                                  "5 f4.bmp -> same.bmp replacing f3.bmp replaced by f5.bmp",
                                  "6 f5.bmp -> same.bmp replacing f4.bmp"}));
}

// In the source folder itself, a file is read after the files before it have
// written what they write under its name, as one file at a time would.
TEST_F(ParallelBatchTest, InTheSourceFolderAFileIsReadAfterEarlierFilesWroteOverIt) {
    WriteGrey(source_ / "a.bmp", 1200, 10);
    WriteGrey(source_ / "b.bmp", 8, 200);
    destination_ = source_;
    Folders(source_, source_);
    settings_.Text(setting::kRenameCommand, u"b.{ext}");
    const RunResult result = Run(2);
    EXPECT_EQ(result.outputs, (std::map<std::string, int>{{"a.bmp", 10}, {"b.bmp", 10}}));
}

TEST_F(ParallelBatchTest, ExistingOutputsAreOverwrittenSkippedOrRenamed) {
    WriteGrey(source_ / "a.bmp", 64, 10);
    WriteGrey(source_ / "b.bmp", 8, 20);
    settings_.Text(setting::kRenameCommand, u"x.{ext}");
    struct Case {
        ExistingOutput existing;
        std::map<std::string, int> outputs;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {ExistingOutput::kOverwrite,
         {{"x.bmp", 20}},
         {"0 a.bmp -> x.bmp replaced by b.bmp", "1 b.bmp -> x.bmp replacing a.bmp"}},
        // An output of an earlier file of the same run counts as existing.
        {ExistingOutput::kSkip,
         {{"x.bmp", 99}},
         {"0 a.bmp -> x.bmp skipped", "1 b.bmp -> x.bmp skipped"}},
        {ExistingOutput::kRename,
         {{"x.bmp", 99}, {"x (1).bmp", 10}, {"x (2).bmp", 20}},
         {"0 a.bmp -> x (1).bmp", "1 b.bmp -> x (2).bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.existing));
        fs::remove_all(destination_);
        fs::create_directories(destination_);
        WriteGrey(destination_ / "x.bmp", 4, 99);
        settings_.Number(setting::kExistingFiles, static_cast<std::uint32_t>(c.existing));
        const RunResult result = Run(2);
        EXPECT_EQ(result.outputs, c.outputs);
        EXPECT_EQ(result.reports, c.reports);
    }
}

TEST_F(ParallelBatchTest, ADryRunNamesWhatARealRunWritesAndWritesNothing) {
    WriteMixedFolder();
    settings_.Text(setting::kRenameCommand, u"x.{ext}");
    settings_.Number(setting::kExistingFiles, static_cast<std::uint32_t>(ExistingOutput::kRename));
    ConversionOptions options;
    options.dryRun = true;
    const RunResult dry = Run(3, options);
    EXPECT_FALSE(fs::exists(destination_));
    options.dryRun = false;
    const RunResult real = Run(3, options);
    EXPECT_EQ(dry.reports, real.reports);
    EXPECT_EQ(real.outputs.size(), 6u);
}

TEST_F(ParallelBatchTest, ListedSubfoldersGoIntoTheSameFoldersWithFixedCounters) {
    fs::create_directories(source_ / "one" / "two");
    WriteGrey(source_ / "one" / "a.bmp", 16, 10);
    WriteGrey(source_ / "one" / "two" / "a.bmp", 8, 20);
    settings_.Text(setting::kRenameCommand, u"{title}_{#}.{ext}");
    const RunResult result = Run(2, {}, [](const fs::path&) {
        return std::vector<BatchFile>{{{u"one", u"a.bmp"}, 7, {}}, {{u"one/two", u"a.bmp"}, 3, {}}};
    });
    EXPECT_EQ(result.outputs,
              (std::map<std::string, int>{{"one/a_7.bmp", 10}, {"one/two/a_3.bmp", 20}}));
}

}  // namespace
}  // namespace pictavor

#include "jobs/convert_jobs.h"

#include <cstdlib>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "conversion/depth_table.h"
#include "platform/folder_listing.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"

namespace pictavor {

namespace {

SettingValues& StoreOf(const BatchConnections& connections) {
    return connections.settings ? *connections.settings : SettingValues::Global();
}

std::filesystem::path FolderPath(const std::u16string& text) {
    return std::filesystem::path(ToUtf8(text));
}

void SetRange(const BatchConnections& connections, std::int32_t maximum) {
    if (connections.progress) {
        connections.progress->SetRange(maximum);
    }
}

void SetPosition(const BatchConnections& connections, std::int32_t position) {
    if (connections.progress) {
        connections.progress->SetPosition(position);
    }
}

// The batch's template. An empty one (the full edition's first run, where
// nothing is stored yet, or a box emptied by hand) would name every output
// "" and save nothing; it stands for the default instead.
std::u16string RenameCommandOf(SettingValues& settings) {
    std::u16string command = settings.Text(setting::kRenameCommand);
    return command.empty() ? std::u16string(kDefaultRenameCommand) : command;
}

std::u16string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? FromUtf8(home) : std::u16string(u"/");
}

// The snapshot's folder texts in the form the per-file conversion reads them.
void ResolveFolders(SettingValues& snapshot, bool fromHome) {
    for (std::u16string_view name : {setting::kSourcePath, setting::kDestPath}) {
        std::u16string text = NormalizeFolderText(snapshot.Text(name));
        snapshot.Text(name, fromHome ? FolderFromHome(std::move(text)) : std::move(text));
    }
}

bool SameFolder(const std::u16string& left, const std::u16string& right) {
    std::error_code error;
    return std::filesystem::equivalent(FolderPath(left), FolderPath(right), error) && !error;
}

// Stands for a decoded picture when output names are predicted.
class AssumedDepth : public BitsPerPixelSource {
  public:
    explicit AssumedDepth(std::int32_t bpp) : bpp_(bpp) {}
    std::int32_t GetBpp() const override { return bpp_; }

  private:
    std::int32_t bpp_;
};

}  // namespace

std::u16string NormalizeFolderText(std::u16string text) {
    text = ReplaceAll(std::move(text), u"\\", u"/");
    // A lone "/" is the root folder and stays one.
    if (text.size() > 1 && text.back() == u'/') {
        text.pop_back();
    }
    return text;
}

std::u16string FolderFromHome(std::u16string text) {
    text = NormalizeFolderText(std::move(text));
    if (text.empty() || text.front() == u'/') {
        return text;
    }
    if (text == u"~") {
        return HomeFolder();
    }
    if (text.starts_with(u"~/")) {
        text.erase(0, 2);
    }
    std::u16string home = HomeFolder();
    return home == u"/" ? home + text : home + u"/" + text;
}

std::int32_t CountReplacedSourceFiles(SettingValues& settings) {
    const std::u16string source = settings.Text(setting::kSourcePath);
    const std::u16string destination = settings.Text(setting::kDestPath);
    if (source.empty() || destination.empty() || !SameFolder(source, destination)) {
        return 0;
    }
    const std::vector<std::u16string> files = ListFolderFiles(FolderPath(source));
    const std::set<std::u16string> existing(files.begin(), files.end());
    const std::int32_t requested = DepthTable::Instance().Row(settings.Number(setting::kBpp)).Bpp;
    const AssumedDepth picture(requested != 0 ? requested : 24);
    NameTemplate nameTemplate(RenameCommandOf(settings));
    std::int32_t replaced = 0;
    for (const std::u16string& file : files) {
        if (existing.contains(OutputNameOf(file, nameTemplate, settings, picture, requested))) {
            ++replaced;
        }
    }
    return replaced;
}

BatchRun::BatchRun(BatchConnections connections, const SettingValues& snapshot)
    : connections(std::move(connections)),
      settings(snapshot),
      nameTemplate(RenameCommandOf(settings)) {}

ConvertJob::ConvertJob(BatchConnections connections) {
    SettingValues& store = StoreOf(connections);
    const bool fromHome = connections.foldersFromHome;
    run_ = std::make_shared<BatchRun>(std::move(connections), store);
    ResolveFolders(run_->settings, fromHome);
}

void ConvertJob::Run() {
    const BatchConnections& connections = run_->connections;
    const std::u16string source = run_->settings.Text(setting::kSourcePath);
    const std::u16string destination = run_->settings.Text(setting::kDestPath);

    // An empty folder text would mean the current folder or the root folder:
    // such a run converts nothing and only reports its end.
    std::vector<std::u16string> files;
    RunStart start;
    run_->foldersGiven = !source.empty() && !destination.empty();
    std::error_code error;
    if (!run_->foldersGiven) {
        start.problem = RunProblem::kNoFolders;
    } else if (ToUtf8(source).size() > kMaxPathBytes ||
               ToUtf8(destination).size() > kMaxPathBytes) {
        start.problem = RunProblem::kPathTooLong;
    } else if (!std::filesystem::is_directory(FolderPath(source), error)) {
        start.problem = RunProblem::kSourceMissing;
    } else {
        // Without a destination every file still runs and fails on its own,
        // so each one is reported with its reason.
        if (!CreateFolderWithParents(FolderPath(destination))) {
            start.problem = RunProblem::kDestinationNotCreated;
        }
        // The whole listing is taken before any file converts, so outputs
        // written into the source folder are never picked up by this run.
        files = ListFolderFiles(FolderPath(source));
    }
    start.files = static_cast<std::int32_t>(files.size());
    if (connections.listener) {
        connections.listener->OnRunStart(start);
    }
    for (auto& name : files) {
        connections.processor->Post(1, std::make_unique<ConvertFileJob>(std::move(name), run_));
        ++run_->filesQueued;
    }
    SetRange(connections, run_->filesQueued);
    SetPosition(connections, 0);
    run_->filesStarted = 0;
    connections.processor->Post(2, std::make_unique<FinishJob>(run_));
}

void ConvertFileJob::Run() {
    const BatchConnections& connections = run_->connections;
    FileReport report;
    report.index = run_->filesStarted;
    report.fileName = fileName_;
    ++run_->filesStarted;
    SetPosition(connections, run_->filesStarted);
    if (connections.convert) {
        report.converted = connections.convert(fileName_, run_->nameTemplate);
    } else {
        report.converted =
            ConvertImageFile(fileName_, run_->nameTemplate, report.outcome, run_->settings);
    }
    if (connections.listener) {
        connections.listener->OnFileDone(report);
    }
}

void FinishJob::Run() {
    const BatchConnections& connections = run_->connections;
    if (connections.listener) {
        connections.listener->OnConversionEnd();
    }
    SettingValues& settings = run_->settings;
    if (!run_->foldersGiven || !settings.Flag(setting::kNavigateAfterConversion)) {
        return;
    }
    const std::u16string destination = settings.Text(setting::kDestPath);
    if (connections.openFolder) {
        connections.openFolder(FolderPath(destination));
    } else {
        OpenFolder(FolderPath(destination));
    }
}

}  // namespace pictavor

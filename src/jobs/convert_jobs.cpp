#include "jobs/convert_jobs.h"

#include <utility>
#include <vector>

#include "conversion/convert_image_file.h"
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

}  // namespace

std::u16string NormalizeFolderText(std::u16string text) {
    text = ReplaceAll(std::move(text), u"\\", u"/");
    // A lone "/" is the root folder and stays one.
    if (text.size() > 1 && text.back() == u'/') {
        text.pop_back();
    }
    return text;
}

void ConvertJob::Run() {
    SettingValues& settings = StoreOf(connections_);
    auto run = std::make_shared<BatchRun>(connections_, RenameCommandOf(settings));
    const std::u16string source = NormalizeFolderText(settings.Text(setting::kSourcePath));
    const std::u16string destination = NormalizeFolderText(settings.Text(setting::kDestPath));

    // An empty folder text would mean the current folder or the root folder:
    // such a run converts nothing and only reports its end.
    std::vector<std::u16string> files;
    run->foldersGiven = !source.empty() && !destination.empty();
    if (run->foldersGiven) {
        CreateFolderWithParents(FolderPath(destination));  // a failure shows in each save
        // The whole listing is taken before any file converts, so outputs
        // written into the source folder are never picked up by this run.
        files = ListFolderFiles(FolderPath(source));
    }
    for (auto& name : files) {
        connections_.processor->Post(1, std::make_unique<ConvertFileJob>(std::move(name), run));
        ++run->filesQueued;
    }
    SetRange(connections_, run->filesQueued);
    SetPosition(connections_, 0);
    run->filesStarted = 0;
    connections_.processor->Post(2, std::make_unique<FinishJob>(run));
}

void ConvertFileJob::Run() {
    const BatchConnections& connections = run_->connections;
    ++run_->filesStarted;
    SetPosition(connections, run_->filesStarted);
    if (connections.convert) {
        connections.convert(fileName_, run_->nameTemplate);
    } else {
        ConversionOutcome ignored;  // a file that fails is skipped silently
        ConvertImageFile(fileName_, run_->nameTemplate, ignored, StoreOf(connections));
    }
}

void FinishJob::Run() {
    const BatchConnections& connections = run_->connections;
    if (connections.listener) {
        connections.listener->OnConversionEnd();
    }
    SettingValues& settings = StoreOf(connections);
    if (!run_->foldersGiven || !settings.Flag(setting::kNavigateAfterConversion)) {
        return;
    }
    const std::u16string destination = NormalizeFolderText(settings.Text(setting::kDestPath));
    if (connections.openFolder) {
        connections.openFolder(FolderPath(destination));
    } else {
        OpenFolder(FolderPath(destination));
    }
}

}  // namespace pictavor

#include "jobs/convert_jobs.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "conversion/depth_table.h"
#include "imaging/work_pool.h"
#include "jobs/folder_tree.h"
#include "platform/file_io.h"
#include "platform/folder_listing.h"
#include "platform/memory_tuning.h"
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

bool SameFolder(const std::u16string& left, const std::u16string& right) {
    std::error_code error;
    return std::filesystem::equivalent(FolderPath(left), FolderPath(right), error) && !error;
}

std::size_t JobsOf(const BatchConnections& connections) {
    if (connections.jobs > 0) {
        return static_cast<std::size_t>(connections.jobs);
    }
    if (const char* text = std::getenv("PICTAVOR_JOBS")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value > 0) {
            return static_cast<std::size_t>(std::min(value, 256L));
        }
    }
    return CoresThisProcessMayUse();
}

std::vector<BatchFile> ListRun(const BatchConnections& connections, SettingValues& settings) {
    if (connections.list) {
        return connections.list(FolderPath(settings.Text(setting::kSourcePath)));
    }
    return ListRunFiles(settings);
}

// Per file, the next later file predicted to be named to the same output,
// or -1.
std::vector<std::int32_t> NextSharersOfOutputs(const std::vector<BatchFile>& files,
                                               SettingValues& settings) {
    const std::vector<std::filesystem::path> outputs = PredictOutputPaths(files, settings);
    std::vector<std::int32_t> next(outputs.size(), -1);
    std::map<std::filesystem::path, std::int32_t> seen;
    for (std::size_t i = outputs.size(); i-- > 0;) {
        if (outputs[i].empty()) {
            continue;
        }
        auto [later, fresh] = seen.try_emplace(outputs[i], static_cast<std::int32_t>(i));
        if (!fresh) {
            next[i] = later->second;
            later->second = static_cast<std::int32_t>(i);
        }
    }
    return next;
}

// Waits, under `guard`, until `turn` reaches `index`.
void AwaitTurn(BatchRun& run, std::unique_lock<std::mutex>& guard, const std::int32_t& turn,
               std::int32_t index) {
    run.turnChanged.wait(guard, [&] { return turn == index; });
}

void PassTurn(BatchRun& run, std::int32_t& turn) {
    ++turn;
    run.turnChanged.notify_all();
}

// When the outputs go into the source folder, a file is read only once the
// files before it are named and whatever they write under its name is
// written, as when files convert one after another.
void AwaitFinalSource(BatchRun& run, const BatchFile& entry, std::int32_t index) {
    const std::filesystem::path path =
        PathInRun(run.settings.Text(setting::kDestPath), entry.file.folder, entry.file.name);
    std::unique_lock guard(run.turnLock);
    run.turnChanged.wait(guard,
                         [&] { return run.nextToName >= index && !run.unsaved.contains(path); });
}

// Notes an output that replaces the one an earlier file of the run was named
// to (files named to one path all write it; the last one stays).
void NoteReplacement(BatchRun& run, const FileConversion& conversion, std::int32_t index,
                     std::u16string& replaces) {
    const std::u16string source = InSubfolder(conversion.File().folder, conversion.File().name);
    auto [claim, fresh] = run.claimed.try_emplace(conversion.OutputPath(), index, source);
    if (!fresh) {
        replaces = claim->second.second;
        run.replacedBy[claim->second.first] = source;
        claim->second = {index, source};
    }
}

// Names the prepared file in listing order and claims its output path.
void NameInTurn(BatchRun& run, FileConversion& conversion, const BatchFile& entry,
                std::int32_t index, std::u16string& replaces) {
    std::unique_lock guard(run.turnLock);
    AwaitTurn(run, guard, run.nextToName, index);
    if (entry.counter >= 0) {
        run.nameTemplate.SetCounter(entry.counter);
    }
    conversion.Name(run.nameTemplate, [&run](const std::filesystem::path& path) {
        return run.unsaved.contains(path) || run.named.contains(path);
    });
    if (conversion.WillWrite()) {
        run.unsaved[conversion.OutputPath()].push_back(index);
    } else if (conversion.Prepared() && !conversion.Outcome().skipped) {
        run.named.insert(conversion.OutputPath());  // a dry run
    }
    if (conversion.Prepared() && !conversion.Outcome().skipped) {
        NoteReplacement(run, conversion, index, replaces);
    }
    PassTurn(run, run.nextToName);
}

// Saves after the earlier files named to the same output.
bool SaveInTurn(BatchRun& run, FileConversion& conversion, std::int32_t index) {
    if (!conversion.WillWrite()) {
        return conversion.Save();  // writes nothing
    }
    const std::filesystem::path path = conversion.OutputPath();
    {
        std::unique_lock guard(run.turnLock);
        run.turnChanged.wait(guard, [&] { return run.unsaved[path].front() == index; });
    }
    bool saved = false;
    {
        const FileInFlight working;
        saved = conversion.Save();
    }
    std::lock_guard guard(run.turnLock);
    auto waiting = run.unsaved.find(path);
    waiting->second.pop_front();
    if (waiting->second.empty()) {
        run.unsaved.erase(waiting);
    }
    run.turnChanged.notify_all();
    return saved;
}

// An entry that converts nothing still takes its naming turn, so the files
// after it are named in listing order.
void PassNamingTurn(BatchRun& run, std::int32_t index) {
    std::unique_lock guard(run.turnLock);
    AwaitTurn(run, guard, run.nextToName, index);
    PassTurn(run, run.nextToName);
}

// A file converted whole by the connections' converter, in its naming turn.
bool ConvertWholeInTurn(BatchRun& run, const BatchFile& entry, std::int32_t index) {
    {
        std::unique_lock guard(run.turnLock);
        AwaitTurn(run, guard, run.nextToName, index);
    }
    const bool converted = run.connections.convert(entry.file.name, run.nameTemplate);
    std::lock_guard guard(run.turnLock);
    PassTurn(run, run.nextToName);
    return converted;
}

// Whether the next file's report may go: a file whose output a later file
// may replace waits until that file is named.
bool ReadyToReport(const BatchRun& run, std::int32_t index) {
    const auto& after = run.reportAfterNamed;
    return static_cast<std::size_t>(index) >= after.size() ||
           run.nextToName > after[static_cast<std::size_t>(index)] ||
           run.connections.processor->Clears() != run.clearsAtStart;
}

// Counts, in listing order, the writes that failed from the start of the
// run; true when this report makes the run stop.
bool CountsTowardsStop(BatchRun& run, const FileReport& report) {
    if (run.anySaved || run.stopped) {
        return false;
    }
    if (report.converted || report.outcome.skipped) {
        run.anySaved = true;
        return false;
    }
    const bool writeFailed = report.outcome.status == ImageStatus::kCannotWrite;
    if (!writeFailed || (run.writeFailures > 0 && report.outcome.detail != run.writeFailure)) {
        run.writeFailures = writeFailed ? 1 : 0;
        run.writeFailure = writeFailed ? report.outcome.detail : std::string();
        return false;
    }
    run.writeFailure = report.outcome.detail;
    if (++run.writeFailures < kWriteFailuresBeforeStop) {
        return false;
    }
    run.stopped = true;
    return true;
}

// The system's words in a write failure's detail ("cannot write: permission
// denied" says "permission denied").
std::string SystemReasonOf(const std::string& detail) {
    constexpr std::string_view kPrefix = "cannot write: ";
    return detail.starts_with(kPrefix) ? detail.substr(kPrefix.size()) : detail;
}

// Reports the files whose turn has come, one call at a time, in listing
// order; with `report`, adds that file's report first. A file that ends early
// leaves its report behind instead of waiting with its slot: whichever
// thread is reporting takes it in turn.
void ReportInOrder(BatchRun& run, std::optional<FileReport> report) {
    std::unique_lock guard(run.turnLock);
    if (report) {
        run.unreported.emplace(report->index, std::move(*report));
    }
    if (run.reporting) {
        return;
    }
    run.reporting = true;
    for (auto next = run.unreported.find(run.nextToReport);
         next != run.unreported.end() && ReadyToReport(run, run.nextToReport);
         next = run.unreported.find(run.nextToReport)) {
        FileReport ready = std::move(next->second);
        run.unreported.erase(next);
        if (const auto replaced = run.replacedBy.find(ready.index);
            replaced != run.replacedBy.end()) {
            ready.replacedBy = std::move(replaced->second);
            run.replacedBy.erase(replaced);
        }
        const bool stops = CountsTowardsStop(run, ready);
        const std::string stopReason = stops ? SystemReasonOf(run.writeFailure) : std::string();
        const bool silent = run.notStarted.erase(ready.index) > 0;
        guard.unlock();
        if (run.connections.listener && !silent) {
            run.connections.listener->OnFileDone(ready);
            if (stops) {
                run.connections.listener->OnRunStopped(stopReason);
            }
        }
        guard.lock();
        ++run.nextToReport;
    }
    run.reporting = false;
}

// A file whose slot came after the run stopped: it takes its turns so that
// the files after it are named and reported in order, and is not reported.
void PassUnstarted(BatchRun& run, std::int32_t index) {
    PassNamingTurn(run, index);
    {
        std::lock_guard guard(run.turnLock);
        run.notStarted.insert(index);
    }
    FileReport report;
    report.index = index;
    ReportInOrder(run, std::move(report));
}

// The whole conversion of one file on a thread beside the worker.
void ConvertBeside(BatchRun& run, const BatchFile& entry, std::int32_t index) {
    const auto started = std::chrono::steady_clock::now();
    FileReport report;
    report.index = index;
    report.fileName = entry.file.name;
    report.folder = entry.file.folder;
    if (!entry.refusal.empty()) {
        PassNamingTurn(run, index);
        report.outcome.status = ImageStatus::kCannotRead;
        report.outcome.detail = entry.refusal;
    } else if (run.connections.convert) {
        report.converted = ConvertWholeInTurn(run, entry, index);
    } else {
        FileConversion conversion(entry.file, run.settings, run.output, run.connections.conversion);
        if (run.sameFolder) {
            AwaitFinalSource(run, entry, index);
        }
        {
            const FileInFlight working;
            conversion.Prepare();
        }
        NameInTurn(run, conversion, entry, index, report.replaces);
        // Files held back for this one's name may be reported now.
        ReportInOrder(run, std::nullopt);
        report.converted = SaveInTurn(run, conversion, index);
        report.outcome = conversion.Outcome();
    }
    report.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - started)
                              .count();
    ReportInOrder(run, std::move(report));
}

}  // namespace

// The batch's template. An empty one (the full edition's first run, where
// nothing is stored yet, or a box emptied by hand) would name every output
// "" and save nothing; it stands for the default instead.
std::u16string RenameCommandOf(SettingValues& settings) {
    std::u16string command = settings.Text(setting::kRenameCommand);
    return command.empty() ? std::u16string(kDefaultRenameCommand) : command;
}

namespace {

std::u16string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? FromUtf8(home) : std::u16string(u"/");
}

}  // namespace

// The snapshot's folder texts in the form the per-file conversion reads them.
void ResolveFolders(SettingValues& snapshot, bool fromHome) {
    for (std::u16string_view name : {setting::kSourcePath, setting::kDestPath}) {
        std::u16string text = NormalizeFolderText(snapshot.Text(name));
        snapshot.Text(name, fromHome ? FolderFromHome(std::move(text)) : std::move(text));
    }
}

std::u16string NormalizeFolderText(std::u16string text) {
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

std::vector<std::filesystem::path> PredictOutputPaths(const std::vector<BatchFile>& files,
                                                      SettingValues& settings) {
    const std::u16string destination = settings.Text(setting::kDestPath);
    const std::int32_t requested = DepthTable::Instance().Row(settings.Number(setting::kBpp)).Bpp;
    const AssumedDepth picture(requested != 0 ? requested : 24);
    NameTemplate nameTemplate(RenameCommandOf(settings));
    const bool keepStructure = settings.Flag(setting::kSaveFolderStructure);
    std::vector<std::filesystem::path> outputs;
    outputs.reserve(files.size());
    for (const BatchFile& entry : files) {
        if (!entry.refusal.empty()) {
            outputs.emplace_back();
            continue;
        }
        if (entry.counter >= 0) {
            nameTemplate.SetCounter(entry.counter);
        }
        const std::u16string name =
            OutputNameOf(entry.file.name, nameTemplate, settings, picture, requested);
        outputs.push_back(PathInRun(destination, keepStructure ? entry.file.folder : u"", name));
    }
    return outputs;
}

std::int32_t CountReplacedSourceFiles(const std::vector<BatchFile>& files,
                                      SettingValues& settings) {
    const std::u16string source = settings.Text(setting::kSourcePath);
    const std::u16string destination = settings.Text(setting::kDestPath);
    FileId id;
    if (source.empty() || destination.empty() || !FileIdOf(FolderPath(destination), id)) {
        return 0;  // nothing is there to replace yet
    }
    std::set<FileId> originals;
    for (const BatchFile& entry : files) {
        if (entry.refusal.empty() &&
            FileIdOf(PathInRun(source, entry.file.folder, entry.file.name), id)) {
            originals.insert(id);
        }
    }
    std::int32_t replaced = 0;
    for (const std::filesystem::path& output : PredictOutputPaths(files, settings)) {
        if (!output.empty() && FileIdOf(output, id) && originals.contains(id)) {
            ++replaced;
        }
    }
    return replaced;
}

std::int32_t CountReplacedSourceFiles(SettingValues& settings) {
    const std::u16string source = settings.Text(setting::kSourcePath);
    const std::u16string destination = settings.Text(setting::kDestPath);
    // Outputs go into the destination's tree, which is never listed: only
    // when it is the source folder itself can they land on a listed file.
    if (source.empty() || destination.empty() || !SameFolder(source, destination)) {
        return 0;
    }
    return CountReplacedSourceFiles(ListRunFiles(settings), settings);
}

std::vector<BatchFile> ListRunFiles(SettingValues& settings) {
    std::vector<BatchFile> files;
    for (SourceFile& file : ListTree(FolderPath(settings.Text(setting::kSourcePath)),
                                     FolderPath(settings.Text(setting::kDestPath)),
                                     settings.Flag(setting::kReadFromSubfolders))) {
        files.push_back(BatchFile{std::move(file), -1, {}});
    }
    return files;
}

BatchRun::BatchRun(BatchConnections connections, const SettingValues& snapshot)
    : connections(std::move(connections)),
      settings(snapshot),
      output(OutputOptionsFrom(settings)),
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

    // The files of a cancelled run that were already going finish first.
    connections.processor->WaitBeside();
    run_->clearsAtStart = connections.processor->Clears();
    // A converter of whole files works one at a time: nothing to gain from
    // starting the next file before it. Otherwise one file more than the
    // jobs may be going, so that a file waiting for its turn to be named
    // leaves no core idle.
    const std::size_t jobs = connections.convert ? 1 : JobsOf(connections);
    run_->fileSlots = jobs > 1 ? jobs + 1 : 1;

    // An empty folder text would mean the current folder or the root folder:
    // such a run converts nothing and only reports its end.
    std::vector<BatchFile> files;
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
        // A dry run creates nothing, not even the destination.
        if (!connections.conversion.dryRun && !CreateFolderWithParents(FolderPath(destination))) {
            start.problem = RunProblem::kDestinationNotCreated;
        }
        // The whole listing is taken before any file converts, so outputs
        // written into the source folder are never picked up by this run.
        files = ListRun(connections, run_->settings);
        run_->sameFolder = SameFolder(source, destination);
        if (!connections.convert && run_->output.existing == ExistingOutput::kOverwrite) {
            run_->reportAfterNamed = NextSharersOfOutputs(files, run_->settings);
        }
    }
    start.files = static_cast<std::int32_t>(files.size());
    if (connections.listener) {
        connections.listener->OnRunStart(start);
    }
    for (auto& file : files) {
        connections.processor->Post(
            1, std::make_unique<ConvertFileJob>(std::move(file), run_->filesQueued, run_));
        ++run_->filesQueued;
    }
    SetRange(connections, run_->filesQueued);
    SetPosition(connections, 0);
    run_->filesStarted = 0;
    connections.processor->Post(2, std::make_unique<FinishJob>(run_));
}

void ConvertFileJob::Run() {
    const std::shared_ptr<BatchRun> run = run_;
    const BatchConnections& connections = run->connections;
    // A stopped run starts no more files: they would fail as the first did.
    // Files already going finish (they hold turns the ones before them pass).
    const bool started = !run->stopped && connections.processor->RunBeside(
                                              [run, file = file_, index = index_] {
                                                  if (run->stopped) {
                                                      PassUnstarted(*run, index);
                                                  } else {
                                                      ConvertBeside(*run, file, index);
                                                  }
                                              },
                                              run->fileSlots);
    // Cancelled while it waited for a slot: the file never started.
    if (!started) {
        return;
    }
    ++run->filesStarted;
    SetPosition(connections, run->filesStarted);
}

void FinishJob::Run() {
    const BatchConnections& connections = run_->connections;
    connections.processor->WaitBeside();
    ReleaseKeptMemory();
    // Cancelled while its last files finished: a cancelled run has no end to
    // report, and the next run may have begun.
    if (connections.processor->Clears() != run_->clearsAtStart) {
        return;
    }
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

// pictavor-convert: converts a folder (or a tree, or a list of files) from the command line with
// the same engine as the desktop program (settings store, job processor, batch jobs).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "conversion/convert_image_file.h"
#include "conversion/output_options.h"
#include "jobs/convert_jobs.h"
#include "jobs/job_processor.h"
#include "platform/memory_tuning.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "run_display.h"
#include "run_listing.h"
#include "settings/presets.h"
#include "settings/setting_catalogue.h"
#include "settings/settings_registry.h"

namespace pictavor {
namespace {

constexpr int kExitAllConverted = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// A signal the program was started with ignored. A blocked signal is queued
// for sigwait even then, so it is left out of the set.
bool Ignored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// "converted N of M files", then how many were skipped, and when some file
// was damaged, how many were and how many failed: the clean conversions are
// counted apart.
void PrintSummary(std::FILE* out, const RunDisplay::Tally& tally, bool dryRun) {
    const RunTotals& totals = tally.totals;
    std::fprintf(out, "%s %d of %d files", dryRun ? "would convert" : "converted", totals.converted,
                 tally.queued);
    if (totals.skipped > 0) {
        std::fprintf(out, ", %d skipped (outputs exist)", totals.skipped);
    }
    if (totals.replaced > 0) {
        std::fprintf(out, ", %d replaced by a later file's output", totals.replaced);
    }
    if (totals.damaged > 0) {
        std::fprintf(out, ", %d damaged (decoded in part), %d failed", totals.damaged,
                     totals.failed);
    }
    std::fprintf(out, "\n");
    std::fflush(out);
}

// After Ctrl-C the files in progress finish; a second one (or another
// termination signal) ends the program at once. Saves in progress leave
// nothing behind: their files have no name until they are whole.
void StopAtOnceOnASecondSignal(sigset_t signals) {
    sigdelset(&signals, SIGUSR1);
    std::thread([signals] {
        int received = 0;
        while (sigwait(&signals, &received) != 0) {
        }
        std::fputs("\npictavor-convert: stopped\n", stderr);
        std::_Exit(received == SIGINT ? kExitInterrupted : 128 + received);
    }).detach();
}

int Usage(const std::string& error) {
    std::fprintf(stderr, "pictavor-convert: %s\nTry 'pictavor-convert --help'.\n", error.c_str());
    return kExitUsage;
}

// The whole listing of the run, before it is split into parts; false when
// the list of --files-from cannot be read.
bool ListRun(const CommandLine& options, SettingValues& settings,
             std::vector<ListedFile>& listing) {
    const std::filesystem::path source(ToUtf8(options.sourceFolder));
    if (options.filesFrom.empty()) {
        listing = ListRunTree(source, ToUtf8(options.destinationFolder),
                              settings.Flag(setting::kReadFromSubfolders));
        return true;
    }
    const char separator = options.nullSeparated ? '\0' : '\n';
    if (options.filesFrom == "-") {
        listing = ReadFileList(std::cin, source, separator);
        return true;
    }
    std::ifstream list(options.filesFrom);
    if (!list) {
        return false;
    }
    listing = ReadFileList(list, source, separator);
    return !list.bad();
}

// The report's file, kept open for the run; standard output for "-".
class ReportFile {
  public:
    bool Open(const std::string& path) {
        if (path.empty()) {
            return true;
        }
        if (path == "-") {
            file_ = stdout;
            return true;
        }
        owned_.reset(std::fopen(path.c_str(), "w"));
        file_ = owned_.get();
        return file_ != nullptr;
    }
    std::FILE* Get() const { return file_; }

  private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> owned_;
    std::FILE* file_ = nullptr;
};

int ListPresets() {
    Registry registry(Registry::DefaultHivePath());
    for (const std::u16string& name : PresetStore(registry, kProductPath).Names()) {
        std::printf("%s\n", ToUtf8(name).c_str());
    }
    return kExitAllConverted;
}

int Convert(const CommandLine& options) {
    const std::filesystem::path source(ToUtf8(options.sourceFolder));
    std::error_code error;
    if (!std::filesystem::is_directory(source, error)) {
        return Usage("source folder '" + source.string() + "' not found");
    }
    SettingValues& settings = SettingValues::Global();
    if (options.preset.empty()) {
        ApplyToSettings(options, settings);
    } else {
        EnterCatalogue(settings);
        Registry registry(Registry::DefaultHivePath());
        const AppliedPreset applied =
            PresetStore(registry, kProductPath).Apply(options.preset, settings);
        if (!applied.found) {
            return Usage("no preset named '" + ToUtf8(options.preset) +
                         "' (--list-presets lists them)");
        }
        for (const std::u16string& unknown : applied.unknown) {
            std::fprintf(stderr,
                         "pictavor-convert: preset '%s': '%s' is not known here, left out\n",
                         ToUtf8(options.preset).c_str(), ToUtf8(unknown).c_str());
        }
        ApplyOptions(options, settings);
    }
    const OutputOptions output = OutputOptionsFrom(settings);

    std::vector<ListedFile> listing;
    if (!ListRun(options, settings, listing)) {
        return Usage("cannot read the list '" + options.filesFrom + "'");
    }
    RunFiles run = TakeShard(std::move(listing), options.shard,
                             !options.filesFrom.empty() || options.shard.count > 0);
    if (output.existing == ExistingOutput::kOverwrite && !options.inPlace) {
        if (const std::int32_t replaced = CountReplacedSourceFiles(run.files, settings);
            replaced > 0) {
            return Usage(std::to_string(replaced) +
                         " source file(s) would be replaced by their outputs; give --in-place "
                         "to allow it, or --existing skip or rename");
        }
    }
    ReportFile reportFile;
    if (!reportFile.Open(options.reportPath)) {
        return Usage("cannot write the report '" + options.reportPath + "'");
    }

    // Signals are taken by the main thread only: block them before any thread
    // starts, so every thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    if (!Ignored(SIGHUP)) {  // under nohup a closed terminal must not stop the run
        sigaddset(&signals, SIGHUP);
    }
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Standard output carries only the JSON lines when the report goes there.
    std::FILE* lines = options.reportPath == "-" ? stderr : stdout;
    RunDisplay display(DisplayTargets{lines, reportFile.Get(),
                                      !options.quiet && ::isatty(STDERR_FILENO), options.dryRun,
                                      output.existing, ToUtf8(options.destinationFolder)});
    JobProcessor processor;
    BatchConnections connections;
    connections.processor = &processor;
    connections.progress = &display;
    connections.listener = &display;
    connections.list = [files = std::move(run.files)](const std::filesystem::path&) {
        return files;
    };
    connections.conversion.dryRun = options.dryRun;
    connections.conversion.keepDates = options.keepDates;
    connections.conversion.advice = AdviceFor::kCommandLine;
    connections.jobs = options.jobs;
    processor.Start();
    processor.Post(1, std::make_unique<ConvertJob>(std::move(connections)));

    int received = 0;
    while (sigwait(&signals, &received) != 0) {
    }
    // Ctrl-C, a termination request or a closed terminal: like Cancel, the
    // files in progress finish and no other starts. After a normal end this
    // only waits for the final job to finish opening the folder.
    const bool interrupted = received != SIGUSR1;
    if (interrupted) {
        StopAtOnceOnASecondSignal(signals);
    }
    processor.Stop();
    const RunDisplay::Tally tally = display.Finish();
    if (interrupted) {
        std::fprintf(stderr, "pictavor-convert: interrupted\n");
    }
    // Damaged files that were saved and skipped ones are not failures.
    const bool allFine = tally.totals.failed == 0 && tally.totals.Total() == tally.queued;
    if (!options.quiet || !allFine || interrupted) {
        PrintSummary(lines, tally, options.dryRun);
    }
    if (interrupted) {
        return received == SIGINT ? kExitInterrupted : 128 + received;
    }
    return allFine ? kExitAllConverted : kExitSomeFailed;
}

}  // namespace
}  // namespace pictavor

int main(int argc, char** argv) {
    pictavor::KeepPictureMemoryBetweenFiles();
    // A file over the size limit fails its save like a full disk instead of
    // killing the run.
    ::signal(SIGXFSZ, SIG_IGN);
    using pictavor::ParsedCommandLine;
    const ParsedCommandLine parsed =
        pictavor::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (parsed.action) {
        case ParsedCommandLine::Action::kHelp:
            std::fputs(pictavor::UsageText().c_str(), stdout);
            return 0;
        case ParsedCommandLine::Action::kVersion:
            std::printf("pictavor-convert %s\n", PICTAVOR_VERSION);
            return 0;
        case ParsedCommandLine::Action::kListPresets:
            return pictavor::ListPresets();
        case ParsedCommandLine::Action::kComplete:
            std::fputs(parsed.completions.c_str(), stdout);
            return 0;
        case ParsedCommandLine::Action::kUsageError:
            return pictavor::Usage(parsed.error);
        case ParsedCommandLine::Action::kConvert:
            break;
    }
    return pictavor::Convert(parsed.options);
}

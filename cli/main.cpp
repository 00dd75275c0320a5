// pictavor-convert: converts one folder from the command line with the same
// engine as the desktop program (settings store, job processor, batch jobs).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "command_line.h"
#include "conversion/convert_image_file.h"
#include "jobs/convert_jobs.h"
#include "jobs/job_processor.h"
#include "platform/text.h"

namespace pictavor {
namespace {

constexpr int kExitAllConverted = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// Everything the run writes to the terminal. The worker calls in; writes to
// standard error are short and never wait for another thread of ours.
class Report : public ProgressDisplay, public ProgressListener {
  public:
    explicit Report(bool showProgress) : showProgress_(showProgress) {}

    void SetRange(std::int32_t maximum) override {
        std::lock_guard guard(lock_);
        total_ = maximum;
    }
    void SetPosition(std::int32_t position) override {
        std::lock_guard guard(lock_);
        position_ = position;
    }

    // The end of a normal run wakes the main thread, which waits for signals.
    void OnConversionEnd() override { ::kill(::getpid(), SIGUSR1); }

    // Clean conversions are only counted; a failed file is named with its
    // reason, a damaged one (saved from what could be decoded) as damaged.
    void OnFileDone(const FileReport& file) override {
        std::lock_guard guard(lock_);
        const std::u16string& name = file.fileName;
        const bool saved = file.converted;
        const ConversionOutcome& outcome = file.outcome;
        current_ = ToUtf8(name);
        if (saved && !outcome.damaged) {
            ++tally_.converted;
            DrawBar();
            return;
        }
        ClearBar();
        std::string line = ToUtf8(name) + ": ";
        if (saved) {
            ++tally_.damaged;
            line += "damaged, decoded in part";
        } else {
            ++tally_.failed;
            line += Describe(outcome.status);
        }
        if (!outcome.outputName.empty()) {
            line += " (output " + ToUtf8(outcome.outputName) + ")";
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        DrawBar();
    }

    struct Tally {
        std::int32_t converted = 0;  // saved from a sound file
        std::int32_t damaged = 0;    // saved from a file decoded in part
        std::int32_t failed = 0;     // not saved
        std::int32_t total = 0;      // queued
    };

    // Ends the display; returns what became of the files.
    Tally Finish() {
        std::lock_guard guard(lock_);
        ClearBar();
        tally_.total = total_;
        return tally_;
    }

  private:
    void DrawBar() {
        if (!showProgress_) {
            return;
        }
        constexpr int kWidth = 30;
        const int filled =
            total_ > 0 ? static_cast<int>(static_cast<std::int64_t>(position_) * kWidth / total_)
                       : 0;
        std::string name = current_;
        if (name.size() > 40) {
            name = "..." + name.substr(name.size() - 37);
        }
        std::fprintf(stderr, "\r\033[K[%s%s] %d/%d %s", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, ' ').c_str(), position_, total_, name.c_str());
        std::fflush(stderr);
        barShown_ = true;
    }

    void ClearBar() {
        if (barShown_) {
            std::fprintf(stderr, "\r\033[K");
            std::fflush(stderr);
            barShown_ = false;
        }
    }

    const bool showProgress_;
    std::mutex lock_;
    std::int32_t total_ = 0;
    std::int32_t position_ = 0;
    Tally tally_;
    std::string current_;
    bool barShown_ = false;
};

// A signal the program was started with ignored. A blocked signal is queued
// for sigwait even then, so it is left out of the set.
bool Ignored(int signal) {
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// "converted N of M files", and when some file was damaged, how many were
// and how many failed: the clean conversions are counted apart.
void PrintSummary(const Report::Tally& tally) {
    std::printf("converted %d of %d files", tally.converted, tally.total);
    if (tally.damaged > 0) {
        std::printf(", %d damaged (decoded in part), %d failed", tally.damaged, tally.failed);
    }
    std::printf("\n");
    std::fflush(stdout);
}

int Usage(const std::string& error) {
    std::fprintf(stderr, "pictavor-convert: %s\nTry 'pictavor-convert --help'.\n", error.c_str());
    return kExitUsage;
}

int Convert(const CommandLine& options) {
    const std::filesystem::path source(ToUtf8(options.sourceFolder));
    std::error_code error;
    if (!std::filesystem::is_directory(source, error)) {
        return Usage("source folder '" + source.string() + "' not found");
    }
    ApplyToSettings(options, SettingValues::Global());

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

    Report report(!options.quiet && ::isatty(STDERR_FILENO));
    JobProcessor processor;
    BatchConnections connections;
    connections.processor = &processor;
    connections.progress = &report;
    connections.listener = &report;
    connections.conversion.keepMetadata = !options.stripMetadata;
    connections.jobs = options.jobs;
    processor.Start();
    processor.Post(1, std::make_unique<ConvertJob>(std::move(connections)));

    int received = 0;
    while (sigwait(&signals, &received) != 0) {
    }
    // Ctrl-C, a termination request or a closed terminal: like Cancel, the
    // file in progress finishes and no other starts. After a normal end this
    // only waits for the final job to finish opening the folder.
    processor.Stop();
    const bool interrupted = received != SIGUSR1;
    const Report::Tally tally = report.Finish();
    if (interrupted) {
        std::fprintf(stderr, "pictavor-convert: interrupted\n");
    }
    PrintSummary(tally);
    if (interrupted) {
        return received == SIGINT ? kExitInterrupted : 128 + received;
    }
    // A damaged file that was saved is not a failure.
    return tally.converted + tally.damaged == tally.total ? kExitAllConverted : kExitSomeFailed;
}

}  // namespace
}  // namespace pictavor

int main(int argc, char** argv) {
    // A file over the size limit fails its save like a full disk instead of
    // killing the run.
    ::signal(SIGXFSZ, SIG_IGN);
    using pictavor::ParsedCommandLine;
    const ParsedCommandLine parsed =
        pictavor::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (parsed.action) {
        case ParsedCommandLine::Action::kHelp:
            std::fputs(pictavor::UsageText(), stdout);
            return 0;
        case ParsedCommandLine::Action::kVersion:
            std::printf("pictavor-convert %s\n", PICTAVOR_VERSION);
            return 0;
        case ParsedCommandLine::Action::kUsageError:
            return pictavor::Usage(parsed.error);
        case ParsedCommandLine::Action::kConvert:
            break;
    }
    return pictavor::Convert(parsed.options);
}

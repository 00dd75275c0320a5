/*
 * Shows a run on the terminal as its files finish, and writes the optional JSON report beside it.
 * A finished file goes through OnFileDone: ResultOf turns the report into a FileResult, Record
 * counts it and notes problems, a dry run prints its plan line, and DrawBar repaints the progress
 * line. Counts, problem lines and the state of the progress line are shared, so the entry points
 * that touch them take lock_, and the private helpers rely on it being held. Other text for
 * standard error goes out after ClearBar. Finish comes last and repeats the problems.
 */
#include "run_display.h"

#include <signal.h>
#include <unistd.h>

#include <system_error>

#include "platform/text.h"
#include "terminal_text.h"

namespace pictavor {

namespace {

// "path: reason (output name)": how a failed, damaged or replaced file is
// named.
std::string ProblemLine(const FileResult& result) {
    // For a replaced file ResultOf stores just the later file's name in reason, so the words
    // around it are added here: "a.png: replaced by the output of b.png (output a.jpg)".
    const std::string reason = result.status == FileResult::Status::kReplaced
                                   ? "replaced by the output of " + result.reason
                                   : result.reason;
    std::string line = ToUtf8(result.source) + ": " + reason;
    if (!result.output.empty()) {
        line += " (output " + ToUtf8(result.output) + ")";
    }
    // Escaping the joined line covers both names and the reason at once.
    return TerminalText(line);
}

// Rounds to the nearest second, then shows hours only from 3600 up: 75.4 gives "1:15", 3725 gives
// "1:02:05", and 3599.6 rounds up to "1:00:00".
std::string Duration(double seconds) {
    const auto whole = static_cast<std::int64_t>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                      static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                      static_cast<long long>(whole % 60));
    }
    return text;
}

}  // namespace

// The clock behind the rate, the time left and the summary starts here, through started_'s
// initializer. The streams in targets are used until Finish and are not closed by this class.
RunDisplay::RunDisplay(DisplayTargets targets) : targets_(std::move(targets)) {}

// Drawing at once shows an empty bar before the first file is done.
void RunDisplay::SetRange(std::int32_t maximum) {
    std::lock_guard guard(lock_);
    queued_ = maximum;
    DrawBar();
}

// The signal goes to the process as a whole, not to the calling thread. SIGUSR1 ends a process by
// default, so it must be blocked or handled before a run can end. No lock is taken, as no shared
// state is touched.
void RunDisplay::OnConversionEnd() {
    ::kill(::getpid(), SIGUSR1);
}

void RunDisplay::OnFileDone(const FileReport& report) {
    std::lock_guard guard(lock_);
    const FileResult result = ResultOf(report);
    current_ = ToUtf8(result.source);
    // Recorded before the bar is drawn, so that the count on it includes this file.
    Record(result);
    if (targets_.dryRun) {
        PrintPlan(result);
    }
    DrawBar();
}

void RunDisplay::OnRunStopped(const std::string& reason) {
    std::lock_guard guard(lock_);
    ClearBar();
    std::fprintf(stderr, "pictavor-convert: stopped: %s cannot be written: %s\n",
                 TerminalText(targets_.destination.string()).c_str(), reason.c_str());
}

// Needs lock_ held. The mutex is not recursive, so neither this nor the other private helpers may
// take it again.
void RunDisplay::Record(const FileResult& result) {
    totals_.Add(result);
    if (targets_.report != nullptr) {
        std::fprintf(targets_.report, "%s\n", JsonLine(result).c_str());
        // Flushed after each file, so a reader of the report can follow the run and finished lines
        // do not wait in the buffer.
        std::fflush(targets_.report);
    }
    if (result.status != FileResult::Status::kFailed &&
        result.status != FileResult::Status::kDamaged &&
        result.status != FileResult::Status::kReplaced) {
        return;
    }
    problems_.push_back(ProblemLine(result));
    // On a terminal they show as they happen too, above the progress line.
    if (targets_.progress) {
        // The problem takes the place of the progress line; OnFileDone draws that again below it.
        ClearBar();
        std::fprintf(stderr, "%s\n", problems_.back().c_str());
    }
}

// The dry run's plan: each file and the output it would write.
void RunDisplay::PrintPlan(const FileResult& result) {
    const std::string source = ToUtf8(result.source);
    if (result.output.empty()) {
        std::fprintf(targets_.lines, "%s\n", TerminalText(source + ": " + result.reason).c_str());
        return;
    }
    std::string line = source + " -> " + ToUtf8(result.output);
    // Takes the error of the existence check below, which then counts as "does not exist" instead
    // of throwing.
    std::error_code error;
    // The first match wins. Only converted and damaged files get as far as the last test, and the
    // disk is asked only when existing outputs are overwritten.
    if (result.status == FileResult::Status::kSkipped) {
        line += " (exists: skipped)";
    } else if (result.status == FileResult::Status::kFailed) {
        line += " (fails: " + result.reason + ")";
    } else if (result.status == FileResult::Status::kReplaced) {
        line += " (replaced by the output of " + result.reason + ")";
    } else if (targets_.existing == ExistingOutput::kOverwrite &&
               std::filesystem::exists(targets_.destination / ToUtf8(result.output), error)) {
        line += " (replaces the existing file)";
    }
    std::fprintf(targets_.lines, "%s\n", TerminalText(line).c_str());
}

void RunDisplay::DrawBar() {
    if (!targets_.progress) {
        return;
    }
    const std::int32_t total = queued_;
    const std::int32_t done = totals_.Total();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    constexpr int kWidth = 24;
    // Widened to 64 bits, since done * 24 would overflow 32 bits from about 89 million files. With
    // 5 of 10 files done, 12 of the 24 cells are filled; a total of 0 leaves the bar empty instead
    // of dividing by it.
    const int filled = total > 0 ? static_cast<int>(std::int64_t{done} * kWidth / total) : 0;
    std::string timing;
    // Without a finished file there is no rate, and the time left would divide by zero. With 20 of
    // 50 files done in 10 seconds this shows " 2.0 files/s, 0:15 left".
    if (done > 0 && seconds > 0) {
        const double rate = done / seconds;
        char text[64];
        std::snprintf(text, sizeof text, " %.1f files/s, %s left", rate,
                      Duration((total - done) / rate).c_str());
        timing = text;
    }
    // The line fits the terminal: the name gives way, from its start.
    char counts[96];
    std::snprintf(counts, sizeof counts, "] %d/%d%s ", done, total, timing.c_str());
    const std::string head =
        "[" + std::string(filled, '#') + std::string(kWidth - filled, ' ') + counts;
    // One column stays free so the line does not wrap: \r returns only to the start of the current
    // row, and a wrapped line would leave its first row behind.
    const std::size_t columns = TerminalColumns(STDERR_FILENO) - 1;
    const std::string line =
        head.size() < columns ? head + TailThatFits(TerminalText(current_), columns - head.size())
                              : head.substr(0, columns);
    if (sequences_) {
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
    } else {
        // A terminal without erase sequences: spaces wipe a longer line before.
        std::fprintf(
            stderr, "\r%s%s", line.c_str(),
            std::string(barWidth_ > line.size() ? barWidth_ - line.size() : 0, ' ').c_str());
    }
    barWidth_ = line.size();
    std::fflush(stderr);
    barShown_ = true;
}

// Does nothing when no progress line is shown, so callers need not check first.
void RunDisplay::ClearBar() {
    if (barShown_) {
        if (sequences_) {
            std::fprintf(stderr, "\r\033[K");
        } else {
            std::fprintf(stderr, "\r%s\r", std::string(barWidth_, ' ').c_str());
        }
        std::fflush(stderr);
        barShown_ = false;
    }
}

RunDisplay::Tally RunDisplay::Finish() {
    std::lock_guard guard(lock_);
    ClearBar();
    // With the progress line they were shown as they came: this is the
    // summary of them. Otherwise it is the only listing.
    if (targets_.progress && !problems_.empty()) {
        std::fprintf(stderr, "failed, damaged or replaced files:\n");
    }
    for (const std::string& line : problems_) {
        std::fprintf(stderr, "%s%s\n", targets_.progress ? "  " : "", line.c_str());
    }
    // The summary follows the last file's line, so Finish must run after the last OnFileDone and
    // before the report stream is closed.
    if (targets_.report != nullptr) {
        const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - started_)
                                      .count();
        std::fprintf(targets_.report, "%s\n", JsonSummary(totals_, milliseconds).c_str());
        std::fflush(targets_.report);
    }
    // When queued exceeds the total, the difference is the files that were never reported, as
    // after a stopped run.
    return Tally{totals_, queued_};
}

}  // namespace pictavor

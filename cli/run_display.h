#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "command_line.h"
#include "jobs/convert_jobs.h"
#include "run_report.h"
#include "terminal_text.h"

namespace pictavor {

// Where a run's words go.
struct DisplayTargets {
    std::FILE* lines = stdout;    // the summary and the dry run's plan
    std::FILE* report = nullptr;  // --report's JSON lines; null: none
    bool progress = false;        // draw the progress line on standard error
    bool dryRun = false;
    ExistingOutput existing = ExistingOutput::kOverwrite;
    std::filesystem::path destination;  // to tell outputs that exist already
};

// Everything a run writes while it goes and at its end. The batch calls in
// from its threads one call at a time; writes are short and never wait for
// another thread of ours.
class RunDisplay : public ProgressDisplay, public ProgressListener {
  public:
    explicit RunDisplay(DisplayTargets targets);

    void SetRange(std::int32_t maximum) override;
    void SetPosition(std::int32_t) override {}
    // The end of a normal run wakes the main thread, which waits for signals.
    void OnConversionEnd() override;
    void OnFileDone(const FileReport& report) override;
    void OnRunStopped(const std::string& reason) override;

    struct Tally {
        RunTotals totals;         // of the files reported
        std::int32_t queued = 0;  // files of the run, reported or not
    };
    // Ends the display: the failed and damaged files with their reasons on
    // standard error, the report's summary line; returns the counts.
    Tally Finish();

  private:
    void Record(const FileResult& result);
    void PrintPlan(const FileResult& result);
    void DrawBar();
    void ClearBar();

    const DisplayTargets targets_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::mutex lock_;
    std::int32_t queued_ = 0;
    RunTotals totals_;
    std::vector<std::string> problems_;  // failed and damaged files, in listing order
    std::string current_;
    bool barShown_ = false;
    std::size_t barWidth_ = 0;                       // of the progress line last drawn
    const bool sequences_ = TerminalHasSequences();  // erase with \033[K
};

}  // namespace pictavor

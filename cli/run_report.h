#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "jobs/convert_jobs.h"

namespace pictavor {

// What became of one file, as the command line tells it.
struct FileResult {
    enum class Status { kConverted, kDamaged, kSkipped, kFailed, kReplaced };
    std::u16string source;  // relative to the source folder
    std::u16string output;  // relative to the destination folder; empty when none
    Status status = Status::kFailed;
    std::string reason;  // empty for a clean conversion
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    std::int64_t milliseconds = 0;
};

// The batch's report of a file in the command line's terms.
FileResult ResultOf(const FileReport& report);

// "converted", "damaged", "skipped", "failed" or "replaced" (the output
// was saved, then replaced by a later file's output of the same name).
const char* StatusName(FileResult::Status status);

// Counts over a run's files.
struct RunTotals {
    std::int32_t converted = 0;
    std::int32_t damaged = 0;
    std::int32_t skipped = 0;
    std::int32_t failed = 0;
    std::int32_t replaced = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    void Add(const FileResult& result);
    std::int32_t Total() const { return converted + damaged + skipped + failed + replaced; }
};

// `text` as a JSON string with its quotes. Control characters are escaped;
// a lone surrogate (a byte of a file name that is not UTF-8, see FromUtf8)
// is written as its \uXXXX escape, so Python's surrogateescape gets the
// byte back.
std::string JsonString(std::u16string_view text);

// The lines of --report: one JSON object per file, then the summary.
std::string JsonLine(const FileResult& result);
std::string JsonSummary(const RunTotals& totals, std::int64_t milliseconds);

}  // namespace pictavor

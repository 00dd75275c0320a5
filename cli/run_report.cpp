/*
 * Puts the batch's report of a file into the command line's terms and writes the JSON lines of the
 * report. ResultOf settles a single status per file, RunTotals::Add counts it, and JsonLine and
 * JsonSummary format the results. Text that can hold arbitrary characters goes through JsonString,
 * which keeps each object on one line. The functions here do no output themselves; the caller adds
 * the line break.
 */
#include "run_report.h"

#include "imaging/image_format.h"
#include "platform/text.h"

namespace pictavor {

namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendEscape(std::string& out, char16_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(unit >> shift) & 0xF];
    }
}

std::string Number(std::uint64_t value) {
    return std::to_string(value);
}

}  // namespace

FileResult ResultOf(const FileReport& report) {
    const ConversionOutcome& outcome = report.outcome;
    FileResult result;
    result.source = InSubfolder(report.folder, report.fileName);
    // The output stays empty without a name, since callers test it for emptiness to tell whether
    // there is one.
    if (!outcome.outputName.empty()) {
        result.output = InSubfolder(report.folder, outcome.outputName);
    }
    // The order of the tests decides. Skipped wins over the rest, and replaced comes before
    // damaged, so a damaged output that a later file replaced counts as replaced only.
    if (outcome.skipped) {
        result.status = FileResult::Status::kSkipped;
        result.reason = "output exists";
    } else if (report.converted && !report.replacedBy.empty()) {
        result.status = FileResult::Status::kReplaced;
        // Just the other file's name; the display puts its own words around it, and the JSON line
        // carries it as it is.
        result.reason = ToUtf8(report.replacedBy);
    } else if (report.converted && outcome.damaged) {
        result.status = FileResult::Status::kDamaged;
        result.reason = ReasonOf(outcome);
    } else if (report.converted) {
        result.status = FileResult::Status::kConverted;
        // A converted file can thus carry a reason too, so a reason alone does not mean a problem.
        if (!report.replaces.empty()) {
            result.reason = "replaced the output of " + ToUtf8(report.replaces);
        }
    } else {
        result.status = FileResult::Status::kFailed;
        result.reason = ReasonOf(outcome);
    }
    result.bytesIn = outcome.bytesIn;
    result.bytesOut = outcome.bytesOut;
    result.milliseconds = report.milliseconds;
    return result;
}

// These words are the "status" values of the JSON lines, so changing one changes the report's
// format. Without a default case, compilers can warn when a new status is not handled.
const char* StatusName(FileResult::Status status) {
    switch (status) {
        case FileResult::Status::kConverted:
            return "converted";
        case FileResult::Status::kDamaged:
            return "damaged";
        case FileResult::Status::kSkipped:
            return "skipped";
        case FileResult::Status::kReplaced:
            return "replaced";
        case FileResult::Status::kFailed:
            break;
    }
    return "failed";
}

// Each result raises exactly one of the five counters, so Total() equals the number of results
// added. A new status needs a counter here and a term in Total(). Bytes are added whatever the
// status.
void RunTotals::Add(const FileResult& result) {
    switch (result.status) {
        case FileResult::Status::kConverted:
            ++converted;
            break;
        case FileResult::Status::kDamaged:
            ++damaged;
            break;
        case FileResult::Status::kSkipped:
            ++skipped;
            break;
        case FileResult::Status::kFailed:
            ++failed;
            break;
        case FileResult::Status::kReplaced:
            ++replaced;
            break;
    }
    bytesIn += result.bytesIn;
    bytesOut += result.bytesOut;
}

std::string JsonString(std::u16string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c == u'\r') {
            out += "\\r";
        } else if (c == u'\t') {
            // JSON forbids raw characters below 0x20 in strings; DEL is allowed but escaped as
            // well.
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            // The pair is tested before the lone surrogate. Its two units must be converted
            // together, as neither has a UTF-8 form alone: D83D DE00 becomes the four bytes of
            // U+1F600, and the extra step skips the second unit.
            AppendEscape(out, c);
        } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            out += ToUtf8(text.substr(i, 2));
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            AppendEscape(out, c);
        } else {
            out += ToUtf8(text.substr(i, 1));
        }
    }
    return out + "\"";
}

// An empty output or reason is written as "", so each line has the same keys. The status needs no
// escaping, being one of StatusName's fixed words.
std::string JsonLine(const FileResult& result) {
    return "{\"source\":" + JsonString(result.source) + ",\"output\":" + JsonString(result.output) +
           ",\"status\":\"" + StatusName(result.status) +
           "\",\"reason\":" + JsonString(FromUtf8(result.reason)) +
           ",\"bytes_in\":" + Number(result.bytesIn) + ",\"bytes_out\":" + Number(result.bytesOut) +
           ",\"ms\":" + std::to_string(result.milliseconds) + "}";
}

// The "summary" key, which file lines lack, tells this line apart. Its "ms" is the time the caller
// passes in, not the sum of the files' own times.
std::string JsonSummary(const RunTotals& totals, std::int64_t milliseconds) {
    return "{\"summary\":true,\"converted\":" + std::to_string(totals.converted) +
           ",\"damaged\":" + std::to_string(totals.damaged) +
           ",\"skipped\":" + std::to_string(totals.skipped) +
           ",\"failed\":" + std::to_string(totals.failed) +
           ",\"replaced\":" + std::to_string(totals.replaced) +
           ",\"total\":" + std::to_string(totals.Total()) +
           ",\"bytes_in\":" + Number(totals.bytesIn) + ",\"bytes_out\":" + Number(totals.bytesOut) +
           ",\"ms\":" + std::to_string(milliseconds) + "}";
}

}  // namespace pictavor

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "conversion/convert_image_file.h"
#include "conversion/output_options.h"
#include "conversion/resizer.h"
#include "imaging/thumbnail.h"
#include "jobs/convert_jobs.h"
#include "settings/setting_values.h"

namespace pictavor {

// One picture of the source folder before and after the settings, as a run
// would convert it.
struct PicturePreview {
    SourceFile file;
    // What the conversion made of it: status and reason, output name, bytes
    // in and out. `skipped` when its output exists and would be left.
    ConversionOutcome outcome;
    bool loaded = false;     // the source could be read and shown
    bool converted = false;  // the output was made
    Size2 sourceSize;        // the source's size, upright
    Size2 outputSize;        // the output's size, upright
    Thumbnail before;
    Thumbnail after;
    // The output's bytes exactly as the run would write them.
    std::vector<std::uint8_t> encoded;
};

// Converts `file` with `settings` (a snapshot whose folders are resolved as
// a run resolves them) and `output`, writing nothing, and makes both
// thumbnails within `box`. `cancel` is looked at between the steps: a
// cancelled preview returns what it has so far. At any time it holds at most
// one picture, its encoded output and the thumbnails.
PicturePreview PreviewPicture(const SourceFile& file, SettingValues& settings,
                              const OutputOptions& output, Size2 box,
                              const std::atomic<bool>& cancel);

// The whole run's output size, estimated from a sample of its files.
struct RunEstimate {
    std::size_t files = 0;       // files the run lists
    std::size_t sampled = 0;     // files converted for the estimate
    std::uint64_t bytesIn = 0;   // the sizes of all listed files
    std::uint64_t bytesOut = 0;  // the estimated size of all outputs
    bool complete = false;       // false when cancelled before the end
};

// Files of one kind convert alike, so the sample is taken per extension:
// up to `perKind` files of each, spread over that kind's file sizes, at most
// `maxSamples` in all. Each kind's outputs are estimated from its sample's
// ratio of output to input bytes; files that fail count nothing, as in a
// run. One picture in memory at a time.
RunEstimate EstimateRun(const std::vector<BatchFile>& files, SettingValues& settings,
                        const OutputOptions& output, const std::atomic<bool>& cancel,
                        std::size_t perKind = 3, std::size_t maxSamples = 12);

}  // namespace pictavor

// The per-file work of a batch done directly on the imaging library: load,
// the requested operations, save. No settings, jobs, listing or naming. The
// batch benchmark compares pictavor-convert against this loop to show that
// the engine adds no copies or passes of its own.
//
//   pictavor_pipeline_loop SCENARIO SOURCE_FOLDER DEST_FOLDER
//   SCENARIO: png | jpg50 | gif8 | bmpgray
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "conversion/color_depth.h"
#include "conversion/resizer.h"
#include "imaging/image.h"

namespace {

namespace fs = std::filesystem;
using pictavor::Image;

bool Process(const std::string& scenario, const fs::path& in, const fs::path& outFolder) {
    Image image;
    if (!image.Load(in)) {
        return false;
    }
    const std::string title = in.stem().string();
    if (scenario == "png") {
        return image.Save(outFolder / (title + ".png"), pictavor::kFormatPng);
    }
    if (scenario == "jpg50") {
        pictavor::PercentageResizer resizer;
        const auto [w, h] =
            resizer.SetParametersAndComputeSize({0, 0, 50}, image.GetWidth(), image.GetHeight());
        image.Resample(w, h, 1);
        return image.Save(outFolder / (title + ".jpg"), pictavor::kFormatJpg);
    }
    if (scenario == "gif8") {
        pictavor::ChangeColorDepth(image, 8);
        return image.Save(outFolder / (title + ".gif"), pictavor::kFormatGif);
    }
    if (scenario == "bmpgray") {
        image.HistogramNormalize();
        image.GrayScale();
        return image.Save(outFolder / (title + ".bmp"), pictavor::kFormatBmp);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s png|jpg50|gif8|bmpgray SOURCE DEST\n", argv[0]);
        return 2;
    }
    const std::string scenario = argv[1];
    std::error_code error;
    fs::create_directories(argv[3], error);
    int done = 0;
    int total = 0;
    for (const auto& entry : fs::directory_iterator(argv[2])) {
        if (entry.is_regular_file()) {
            ++total;
            done += Process(scenario, entry.path(), argv[3]) ? 1 : 0;
        }
    }
    std::printf("processed %d of %d files\n", done, total);
    return done == total ? 0 : 1;
}

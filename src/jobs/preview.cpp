/*
 * Runs conversions into memory buffers to show one picture before and after, or to estimate the
 * output size of a whole batch. Both entry points drive FileConversion in the order Prepare, then
 * Render. PreviewPicture decodes the source for the first thumbnail, converts it, then decodes the
 * encoded result for the second. EstimateRun groups the files by extension, renders a sample of
 * each group and scales the group's input bytes by the sample's ratio. Both test `cancel` only
 * between steps, so a conversion already going is finished first.
 */
#include "jobs/preview.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "imaging/exif.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"

namespace pictavor {

namespace {

Size2 Upright(Size2 stored, const ImageMetadata& metadata) {
    const std::uint16_t orientation = exif::OrientationOf(metadata.exif);
    // EXIF orientations 5 to 8 turn the picture by a quarter, so width and height swap: 4000x3000
    // stored with orientation 6 is 3000x4000 upright.
    return orientation >= 5 && orientation <= 8 ? Size2{stored.second, stored.first} : stored;
}

// Decodes `bytes` only as far as a thumbnail within `box` needs; `size` gets
// the whole picture's size, upright. False when it does not decode.
bool ThumbnailOf(const std::vector<std::uint8_t>& bytes, Size2 box, Thumbnail& thumbnail,
                 Size2& size, ImageStatus& status) {
    std::optional<Size2> stored;
    const SmallestDecodeSize fitBox = ShrinkForBox(box);
    // Notes the full stored size before a reduced decode, since the decoded image may be smaller.
    // If the decoder never calls this, `stored` stays empty and the decoded size is used below.
    const SmallestDecodeSize shrink = [&stored, &fitBox](std::int32_t width, std::int32_t height,
                                                         const ImageMetadata& metadata) {
        stored = Size2{width, height};
        return fitBox(width, height, metadata);
    };
    Image image;
    if (!image.Decode(bytes.data(), bytes.size(), kFormatUnknown, &shrink) || !image.IsValid()) {
        status = image.LastStatus();
        return false;
    }
    size = Upright(stored.value_or(Size2{image.GetWidth(), image.GetHeight()}), image.Metadata());
    thumbnail = MakeThumbnail(image, box);
    return true;
}

std::filesystem::path SourcePathOf(const SourceFile& file, SettingValues& settings) {
    return PathInRun(settings.Text(setting::kSourcePath), file.folder, file.name);
}

// The lower-case extension a file's kind is told by ("" without one).
std::u16string KindOf(const std::u16string& name) {
    // Only the part after the last dot counts: "a.tar.GZ" gives "gz", while "name." gives "" just
    // like a name without a dot. Only A to Z are lowered.
    const std::size_t dot = name.rfind(u'.');
    std::u16string kind = dot == std::u16string::npos ? u"" : name.substr(dot + 1);
    for (char16_t& c : kind) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c + (u'a' - u'A'));
        }
    }
    return kind;
}

// The output bytes of one file as a run would write them; 0 when it fails.
std::uint64_t RenderedBytes(const SourceFile& file, SettingValues& settings,
                            const OutputOptions& output) {
    FileConversion conversion(file, settings, output);
    std::vector<std::uint8_t> encoded;
    return conversion.Prepare() && conversion.Render(encoded) ? encoded.size() : 0;
}

struct Kind {
    std::vector<std::pair<std::uint64_t, std::size_t>> files;  // size, index in the listing
    std::uint64_t bytesIn = 0;
    std::uint64_t sampleIn = 0;
    std::uint64_t sampleOut = 0;
    // Stays false when the sample was full before this kind's turn, which selects the overall
    // ratio in EstimateRun.
    bool sampled = false;
};

// Up to `count` of a kind's files, spread evenly over their sizes.
std::vector<std::pair<std::uint64_t, std::size_t>> SpreadSample(Kind& kind, std::size_t count) {
    std::sort(kind.files.begin(), kind.files.end());
    const std::size_t n = kind.files.size();
    count = std::min(count, n);
    std::vector<std::pair<std::uint64_t, std::size_t>> chosen;
    for (std::size_t i = 0; i < count; ++i) {
        // Takes the middle of each of `count` equal parts: 10 files and a count of 3 give indexes
        // 1, 5 and 8. As `count` is at most n, the indexes are distinct and below n; a count of 0
        // never reaches the division.
        chosen.push_back(kind.files[(2 * i + 1) * n / (2 * count)]);
    }
    return chosen;
}

}  // namespace

PicturePreview PreviewPicture(const SourceFile& file, SettingValues& settings,
                              const OutputOptions& output, Size2 box,
                              const std::atomic<bool>& cancel) {
    PicturePreview preview;
    preview.file = file;
    {
        // This block frees the source bytes before the conversion starts, so the two are not held
        // together.
        std::vector<std::uint8_t> source;
        preview.outcome.status = ReadImageFile(SourcePathOf(file, settings), source);
        if (preview.outcome.status != ImageStatus::kOk ||
            !ThumbnailOf(source, box, preview.before, preview.sourceSize, preview.outcome.status)) {
            return preview;
        }
        preview.loaded = true;
    }
    if (cancel) {
        return preview;
    }

    FileConversion conversion(file, settings, output);
    if (!conversion.Prepare()) {
        preview.outcome = conversion.Outcome();
        return preview;
    }
    NameTemplate names(RenameCommandOf(settings));
    // Naming comes before the outcome is copied, so that copy can include the output name.
    conversion.Name(names);
    preview.converted = conversion.Render(preview.encoded);
    preview.outcome = conversion.Outcome();
    if (!preview.converted || cancel) {
        return preview;
    }
    // A result that cannot be decoded again leaves `after` and `outputSize` at their defaults but
    // does not change the conversion's own outcome.
    ImageStatus ignored = ImageStatus::kOk;
    ThumbnailOf(preview.encoded, box, preview.after, preview.outputSize, ignored);
    return preview;
}

RunEstimate EstimateRun(const std::vector<BatchFile>& files, SettingValues& settings,
                        const OutputOptions& output, const std::atomic<bool>& cancel,
                        std::size_t perKind, std::size_t maxSamples) {
    RunEstimate estimate;
    std::map<std::u16string, Kind> kinds;
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (!files[index].refusal.empty()) {
            continue;
        }
        std::error_code error;
        const std::uintmax_t size =
            std::filesystem::file_size(SourcePathOf(files[index].file, settings), error);
        // A file whose size cannot be read counts as 0 bytes, yet is still listed and may be
        // sampled.
        const std::uint64_t bytes = error ? 0 : size;
        Kind& kind = kinds[KindOf(files[index].file.name)];
        kind.files.emplace_back(bytes, index);
        kind.bytesIn += bytes;
        estimate.bytesIn += bytes;
        ++estimate.files;
    }

    // The kinds that hold the most bytes are sampled first.
    std::vector<Kind*> order;
    for (auto& [name, kind] : kinds) {
        // The pointers stay valid because the map gains no entries from here on.
        order.push_back(&kind);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Kind* a, const Kind* b) { return a->bytesIn > b->bytesIn; });
    for (Kind* kind : order) {
        // Cannot wrap below zero, as each kind adds at most `room` samples. With 3 per kind and 12
        // in all, four kinds of three or more files use it up, and later kinds get an empty
        // sample.
        const std::size_t room = maxSamples - estimate.sampled;
        for (const auto& [bytes, index] : SpreadSample(*kind, std::min(perKind, room))) {
            if (cancel) {
                // `bytesOut` is still 0 here and `complete` false.
                return estimate;
            }
            // Input is counted even if the render fails and adds 0 output: two 1000-byte files,
            // one giving 400 bytes and one failing, make a ratio of 400 to 2000.
            kind->sampleIn += bytes;
            kind->sampleOut += RenderedBytes(files[index].file, settings, output);
            kind->sampled = true;
            ++estimate.sampled;
        }
    }

    // Kinds left out once the sample was full take the ratio of all the others.
    std::uint64_t sampleIn = 0;
    std::uint64_t sampleOut = 0;
    for (const Kind* kind : order) {
        sampleIn += kind->sampleIn;
        sampleOut += kind->sampleOut;
    }
    const auto scaled = [](std::uint64_t bytes, std::uint64_t out, std::uint64_t in) {
        // With that ratio, 10000 input bytes give 2000. Floating point keeps the product from
        // overflowing 64 bits, and an input of 0 gives 0 instead of a division by zero.
        return in == 0 ? 0 : static_cast<std::uint64_t>(static_cast<long double>(bytes) * out / in);
    };
    for (const Kind* kind : order) {
        estimate.bytesOut += kind->sampled ? scaled(kind->bytesIn, kind->sampleOut, kind->sampleIn)
                                           : scaled(kind->bytesIn, sampleOut, sampleIn);
    }
    estimate.complete = true;
    return estimate;
}

}  // namespace pictavor

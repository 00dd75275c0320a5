// WebP, AVIF, HEIC and JPEG XL at their defaults choose per picture the
// lowest setting that keeps the look (luma SSIM) of the run's JPEG.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bench/photo_like.h"
#include "conversion/look_target.h"
#include "conversion/output_options.h"
#include "imaging/image.h"
#include "imaging/image_format.h"
#include "imaging/luma_ssim.h"
#include "imaging/work_pool.h"

namespace pictavor {
namespace {

constexpr std::uint32_t kFormats[] = {kFormatWebp, kFormatAvif, kFormatHeif, kFormatJxl};

// Soft gradients under a texture of the given strength (0-255): a sky at
// 2, foliage or gravel at 60.
Image Textured(std::int32_t width, std::int32_t height, double strength) {
    Image image;
    image.Create(width, height, 24);
    std::uint32_t seed = 977;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = image.GetBits(height - 1 - y);
        for (std::int32_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double grain = strength * (static_cast<double>(seed >> 24) / 255.0 - 0.5);
            for (int c = 0; c < 3; ++c) {
                const double base = 60 + 40 * c + 0.1 * x + 0.05 * y;
                row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(base + grain, 0.0, 255.0));
            }
        }
    }
    return image;
}

double SsimOfSaved(const Image& image, std::uint32_t format, std::int32_t quality) {
    std::vector<std::uint8_t> encoded;
    Image decoded;
    EXPECT_TRUE(image.Encode(format, encoded, EncodeOptions{quality}));
    EXPECT_TRUE(decoded.Decode(encoded.data(), encoded.size(), format));
    return LumaSsim(image, decoded);
}

TEST(LumaSsim, IsOneForTheSamePictureAndFallsWithNoise) {
    const Image clean = Textured(64, 48, 0);
    const Image noisy = Textured(64, 48, 40);
    EXPECT_DOUBLE_EQ(LumaSsim(clean, clean), 1.0);
    EXPECT_LT(LumaSsim(clean, noisy), 0.9);
    EXPECT_EQ(LumaSsim(clean, Textured(63, 48, 0)), 0.0);  // sizes differ
}

// The whole picture keeps the JPEG's look, measured on all of it, not only
// on the tiles the choice was made on.
TEST(LookTarget, OutputKeepsTheLookOfJpeg90) {
    const Image photo = bench::PhotoLikeImage(1024, 768);
    ASSERT_GT(photo.GetWidth() * photo.GetHeight(),
              LookSample(photo).GetWidth() * 2 * LookSample(photo).GetHeight());
    const double jpeg = SsimOfSaved(photo, kFormatJpg, 90);
    for (const std::uint32_t format : kFormats) {
        const std::int32_t quality = QualityForLook(photo, format, 90);
        ASSERT_GT(quality, 0) << format;
        EXPECT_GE(SsimOfSaved(photo, format, quality), jpeg - 0.003) << format << " q" << quality;
    }
}

// The setting is the lowest that keeps the look on the tiles it is chosen
// on: a little less falls short. A faint texture and a strong one need
// settings of their own.
TEST(LookTarget, ChoosesTheLowestSettingThatKeepsTheLook) {
    for (const double strength : {6.0, 70.0}) {
        const Image picture = Textured(1024, 768, strength);
        const Image sample = LookSample(picture);
        const double target = LookTarget(sample, 90);
        EXPECT_NEAR(target, SsimOfSaved(sample, kFormatJpg, 90) - kLookMargin, 0.002);
        for (const std::uint32_t format : kFormats) {
            const std::int32_t quality = QualityForLook(picture, format, 90);
            EXPECT_GE(SsimOfSaved(sample, format, quality), target) << format;
            // The search may stop one step above the lowest.
            EXPECT_LT(SsimOfSaved(sample, format, quality - 2), target)
                << format << " q" << quality << " strength " << strength;
        }
    }
}

// The same picture gets the same setting, whether its encoders may use every
// core or one (two files in flight on two cores or fewer).
TEST(LookTarget, ChoiceIsTheSameWhateverTheThreads) {
    const Image photo = bench::PhotoLikeImage(800, 600);
    for (const std::uint32_t format : kFormats) {
        const std::int32_t allCores = QualityForLook(photo, format, 90);
        const FileInFlight one, other;
        EXPECT_EQ(QualityForLook(photo, format, 90), allCores) << format;
    }
}

TEST(LookTarget, FollowsTheJpegQualityAndGivenQualitiesBypassIt) {
    const Image photo = bench::PhotoLikeImage(640, 480);
    OutputOptions output;
    const std::int32_t atDefault = EncodingForPicture(output, kFormatAvif, photo).quality;
    EXPECT_EQ(atDefault, QualityForLook(photo, kFormatAvif, 90));
    output.quality[kFormatJpg] = 60;
    EXPECT_LT(EncodingForPicture(output, kFormatAvif, photo).quality, atDefault);
    output.quality[kFormatAvif] = 97;
    EXPECT_EQ(EncodingForPicture(output, kFormatAvif, photo).quality, 97);
    // Formats without a look target keep their own default (0).
    EXPECT_EQ(EncodingForPicture(output, kFormatPng, photo).quality, 0);
}

TEST(LookTarget, TinyPicturesKeepTheFormatDefault) {
    EXPECT_EQ(QualityForLook(Textured(12, 12, 30), kFormatWebp, 90), 0);
}

}  // namespace
}  // namespace pictavor

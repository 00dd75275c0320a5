#include "conversion/resizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "conversion/resizer_table.h"

namespace pictavor {
namespace {

enum Row { kNone = 0, kPercent, kExact, kWidth, kHeight, kFit };

struct Case {
    Row row;
    ResizeParameters parameters;  // width, height, percentage
    std::int32_t W, H;
    std::int32_t expectedW, expectedH;
};

std::string Signed(std::int32_t value) {
    return value < 0 ? "Minus" + std::to_string(-static_cast<std::int64_t>(value))
                     : std::to_string(value);
}

// "Fit800x800_From1200x1600_To600x800": the row and the parameters it reads,
// the source size and the size expected.
std::string Describe(const Case& c) {
    const ResizeParameters& p = c.parameters;
    const std::string size = Signed(p.Width) + "x" + Signed(p.Height);
    const std::string rows[] = {"None",
                                "Percent" + Signed(p.Percentage),
                                "Exact" + size,
                                "Width" + Signed(p.Width),
                                "Height" + Signed(p.Height),
                                "Fit" + size};
    return rows[c.row] + "_From" + std::to_string(c.W) + "x" + std::to_string(c.H) + "_To" +
           std::to_string(c.expectedW) + "x" + std::to_string(c.expectedH);
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << Describe(c);
}

class ResizerCases : public ::testing::TestWithParam<Case> {};

TEST_P(ResizerCases, ComputesTheDocumentedSize) {
    const Case& c = GetParam();
    Resizer& resizer = ResizerTable::Instance().Row(c.row);
    const Size2 size = resizer.SetParametersAndComputeSize(c.parameters, c.W, c.H);
    EXPECT_EQ(size, Size2(c.expectedW, c.expectedH));
    // The same result from the two-step form.
    resizer.SetParameters(c.parameters);
    EXPECT_EQ(resizer.ComputeSize(c.W, c.H), size);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedValues, ResizerCases,
    ::testing::Values(
        // No resize keeps the source, whatever the parameters.
        Case{kNone, {0, 0, 0}, 640, 480, 640, 480}, Case{kNone, {5, 7, 300}, 31, 17, 31, 17},
        // Percentage: the divisor is held in single precision.
        Case{kPercent, {0, 0, 100}, 640, 480, 640, 480},
        Case{kPercent, {0, 0, 200}, 640, 480, 1280, 960},
        Case{kPercent, {0, 0, 0}, 640, 480, 6, 4},  // 0 behaves as 1
        Case{kPercent, {0, 0, 31}, 100, 100, 30, 30}, Case{kPercent, {0, 0, 3}, 500, 500, 15, 15},
        Case{kPercent, {0, 0, 1}, 99, 50, 0, 0},
        Case{kPercent, {0, 0, -5}, 640, 480, 6, 4},  // not greater than 0
        // Exact size ignores the source.
        Case{kExact, {100, 2000, 0}, 800, 600, 100, 2000}, Case{kExact, {0, 0, 0}, 800, 600, 0, 0},
        Case{kExact, {0, 50, 0}, 800, 600, 0, 50},
        // Fixed width / height.
        Case{kWidth, {100, 0, 0}, 640, 480, 100, 74}, Case{kWidth, {0, 0, 0}, 640, 480, 0, 480},
        Case{kWidth, {1280, 0, 0}, 640, 480, 1280, 960}, Case{kHeight, {0, 0, 0}, 640, 480, 640, 0},
        Case{kHeight, {0, 240, 0}, 640, 480, 320, 240},
        // Best fit.
        Case{kFit, {100, 100, 0}, 640, 480, 100, 74},
        Case{kFit, {800, 800, 0}, 1600, 1200, 800, 600},
        Case{kFit, {800, 800, 0}, 1200, 1600, 600, 800},
        Case{kFit, {400, 300, 0}, 800, 600, 400, 300},  // tie takes the width branch
        Case{kFit, {0, 300, 0}, 800, 600, 400, 300}, Case{kFit, {400, 0, 0}, 800, 600, 400, 300},
        Case{kFit, {0, 0, 0}, 800, 600, 0, 600}),  // width branch carries w = 0
    [](const auto& info) { return Describe(info.param); });

TEST(Resizer, BaseClassKeepsTheSourceSize) {
    Resizer base(u"base", false, false, false);
    base.SetParameters({1, 2, 3});
    EXPECT_EQ(base.ComputeSize(123, 45), Size2(123, 45));
}

TEST(Resizer, HostileParametersSaturateInsteadOfOverflowing) {
    PercentageResizer percent;
    percent.SetParameters({0, 0, std::numeric_limits<std::int32_t>::max()});
    const Size2 size = percent.ComputeSize(std::numeric_limits<std::int32_t>::max(), 1);
    EXPECT_EQ(size.first, std::numeric_limits<std::int32_t>::max());
    EXPECT_GT(size.second, 0);
}

// The interface thread keeps rewriting the parameters while the worker sets
// and computes: the worker must always compute with its own parameters.
TEST(Resizer, SetAndComputeIsOneStepAgainstOtherWriters) {
    ExactSizeResizer resizer;
    std::atomic<bool> done{false};
    std::thread panel([&] {
        while (!done) {
            resizer.SetParameters({1, 1, 1});
        }
    });
    int wrong = 0;
    for (int i = 0; i < 20000; ++i) {
        if (resizer.SetParametersAndComputeSize({640, 480, 100}, 10, 10) != Size2(640, 480)) {
            ++wrong;
        }
    }
    done = true;
    panel.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace pictavor

/*
 * Checks how tracking sizes become widget limits and how maximizing turns into a sized, centred
 * geometry. The fixture puts a child widget inside an 800 x 600 parent, so expected positions can
 * be computed; its tests attach a helper to the child and call OnMaximize directly. The last test
 * uses a top-level window and goes through showMaximized instead.
 */
#include "controls/dialog_resize.h"

#include <gtest/gtest.h>

namespace pictavor {
namespace {

class DialogResizeTest : public testing::Test {
  protected:
    void SetUp() override {
        parent_.resize(800, 600);
        dialog_ = new QWidget(&parent_);  // owned by parent_
        dialog_->setGeometry(10, 20, 100, 100);
        parent_.show();
    }

    QWidget parent_;
    QWidget* dialog_ = nullptr;
};

TEST_F(DialogResizeTest, WithoutLimitsMaximizePassesOnAndTheWidgetKeepsItsOwnLimits) {
    dialog_->setMinimumSize(30, 40);
    CNoFlickerDialogResize resize(dialog_);
    EXPECT_FALSE(resize.OnMaximize());
    EXPECT_EQ(dialog_->geometry(), QRect(10, 20, 100, 100));
    EXPECT_EQ(dialog_->minimumSize(), QSize(30, 40));
    EXPECT_EQ(dialog_->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST_F(DialogResizeTest, TrackingSizesThatAreSetLimitTheWidget) {
    CNoFlickerDialogResize resize(dialog_);
    resize.SetMinTrackSize({50, 60});
    resize.SetMaxTrackSize({300, -1});  // half set: not a limit
    EXPECT_EQ(dialog_->minimumSize(), QSize(50, 60));
    EXPECT_EQ(dialog_->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_FALSE(resize.OnMaximize());
    resize.SetMaxTrackSize({300, 200});
    EXPECT_EQ(dialog_->maximumSize(), QSize(300, 200));
}

struct MaximizeCase {
    const char* name;
    QSize before;
    QRect after;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const MaximizeCase& c, std::ostream* os) {
    *os << c.name;
}

class MaximizeTest : public DialogResizeTest, public testing::WithParamInterface<MaximizeCase> {};

TEST_P(MaximizeTest, MaximizeSizesToTheMaximumAndCentresUnlessAlreadyThere) {
    // The top-left corner stays at (10, 20) from SetUp. A 100 x 100 widget then moves to x = (800
    // - 300) / 2 = 250, y = (600 - 200) / 2 = 200; with one side already at its maximum, as in 300
    // x 50, the geometry stays, yet OnMaximize still returns true.
    dialog_->resize(GetParam().before);
    CNoFlickerDialogResize resize(dialog_);
    resize.SetMaxTrackSize({300, 200});
    EXPECT_TRUE(resize.OnMaximize());
    EXPECT_EQ(dialog_->geometry(), GetParam().after);
    EXPECT_FALSE(dialog_->isMaximized());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, MaximizeTest,
    testing::Values(MaximizeCase{"SizedAndCentred", {100, 100}, {250, 200, 300, 200}},
                    MaximizeCase{"WidthAlreadyMaximal", {300, 50}, {10, 20, 300, 50}},
                    MaximizeCase{"HeightAlreadyMaximal", {120, 200}, {10, 20, 120, 200}}),
    [](const testing::TestParamInfo<MaximizeCase>& info) { return info.param.name; });

TEST(DialogResizeWindowTest, AWindowAskedToMaximizeIsSizedToTheMaximumInstead) {
    QWidget window;
    window.resize(100, 80);
    CNoFlickerDialogResize resize(&window);
    resize.SetMaxTrackSize({320, 240});
    window.showMaximized();
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.size(), QSize(320, 240));
}

}  // namespace
}  // namespace pictavor

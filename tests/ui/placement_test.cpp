/*
 * Checks how a window comes back from a stored placement record, using a real widget and a
 * registry file in a test folder. Store commits the record's bytes through one Registry object;
 * Restore opens the same file through another and lets RestoreWindowPlacement act on the widget,
 * whose geometry and state are then compared. The widget lives for a whole test, so a test that
 * stores several records in turn starts each round from what the previous one left, unless it
 * resets the geometry. The last test needs neither widget nor file: it hands BringOntoScreens an
 * invented pair of screens.
 */
#include "ui/placement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "jobs/test_folder.h"
#include "platform/registry.h"

namespace pictavor {
namespace {

// A window with the main window's size limits and a hive holding a given
// placement value.
class PlacementTest : public testing::Test {
  protected:
    void SetUp() override {
        // The limits fix the width at 700 and let the height run from 320 to 375. Rectangles
        // stored by the tests keep to this (heights 330 and 340), so the widget does not clamp
        // them and they can be compared exactly.
        window_.setMinimumSize(700, 320);
        window_.setMaximumSize(700, 375);
        window_.setGeometry(created_);
    }

    void Store(const std::vector<std::uint8_t>& bytes) {
        Registry registry(folder_.path() / "Pictavor.reg");
        RegistryKey key;
        ASSERT_EQ(registry.CreateKey(RegistryRoot::kCurrentUser, PlacementKeyPath(), key),
                  RegistryStatus::kOk);
        ASSERT_EQ(registry.SetValue(key, kWindowPlacementValue, 3, bytes), RegistryStatus::kOk);
        // Restore reads through a Registry of its own, so the value has to reach the file here.
        ASSERT_TRUE(registry.Commit());
    }
    void Store(const WindowPlacement& record) {
        const auto bytes = record.ToBytes();
        Store(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }

    void Restore(std::uint32_t showCommand = 1) {
        Registry registry(folder_.path() / "Pictavor.reg");
        RestoreWindowPlacement(window_, showCommand, registry);
    }

    static WindowPlacement Record(std::uint32_t show, QRect normal) {
        WindowPlacement record;
        record.show = show;
        // The record's right and bottom lie one past the last pixel, while QRect::right() is left
        // + width - 1. Adding the width gives 120 + 700 = 820 for the rectangle used below;
        // right() would give 819.
        record.normal = {normal.left(), normal.top(), normal.left() + normal.width(),
                         normal.top() + normal.height()};
        return record;
    }

    TestFolder folder_;
    QWidget window_;
    const QRect created_{30, 40, 700, 375};
};

TEST_F(PlacementTest, NothingStoredShowsTheWindowAsCreated) {
    // SetUp never shows the window, so its becoming visible is the work of the restore even with
    // no value to read.
    Restore();
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(window_.geometry(), created_);
}

TEST_F(PlacementTest, ClosedMaximisedReopensMaximisedWithItsNormalRectangleKept) {
    Store(Record(3, QRect(120, 80, 700, 340)));
    Restore();
    EXPECT_TRUE(window_.isMaximized());
    EXPECT_EQ(window_.normalGeometry(), QRect(120, 80, 700, 340));
    const WindowPlacement captured = CaptureWindowPlacement(window_);
    EXPECT_EQ(captured.show, 3u);
    EXPECT_EQ(captured.normal, (PlacementRect{120, 80, 820, 420}));
}

TEST_F(PlacementTest, ClosedMinimisedReopensNormalUnlessStartedMinimised) {
    for (const std::uint32_t stored : {2u, 6u, 7u}) {
        Store(Record(stored, QRect(100, 100, 700, 330)));
        Restore();
        EXPECT_FALSE(window_.isMinimized()) << stored;
        EXPECT_EQ(window_.geometry(), QRect(100, 100, 700, 330)) << stored;
    }
    // The stored state is now 1, so the minimised window can come from the start command 7 alone.
    // Capturing it gives 2, not the 7 it was started with.
    Store(Record(1, QRect(100, 100, 700, 330)));
    Restore(7);  // started from a shortcut that asks for a minimised window
    EXPECT_TRUE(window_.isMinimized());
    EXPECT_EQ(CaptureWindowPlacement(window_).show, 2u);
}

TEST_F(PlacementTest, ATwentyByteValueOverlaysTheDefaults) {
    WindowPlacement head = Record(1, QRect());
    const auto bytes = head.ToBytes();
    // Cuts the record after twenty bytes. Its normal rectangle is all zeros, yet the window is
    // expected at the default place, so that rectangle must not come from the value.
    Store(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20));
    Restore();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The default normal rectangle is the work area less 100 on every side,
    // brought within the window's size limits.
    EXPECT_EQ(window_.geometry().topLeft(), work.topLeft() + QPoint(100, 100));
    EXPECT_TRUE(window_.isVisible());
}

TEST_F(PlacementTest, ValuesThatCannotShowTheWindowAreNotApplied) {
    WindowPlacement badLength = Record(1, QRect(200, 200, 700, 330));
    badLength.length = 40;
    WindowPlacement hidden = Record(0, QRect(200, 200, 700, 330));
    WindowPlacement unknown = Record(99, QRect(200, 200, 700, 330));
    for (const WindowPlacement& record : {badLength, hidden, unknown}) {
        // Puts the window back before each record, so that a rectangle wrongly applied in one
        // round cannot be mistaken for the result of the next.
        window_.setGeometry(created_);
        Store(record);
        Restore();
        EXPECT_TRUE(window_.isVisible());
        EXPECT_EQ(window_.geometry(), created_);
    }
    // The front of this value is a good record that would move the window to 200,200; its size of
    // 48 bytes is what has to keep it from being applied.
    std::vector<std::uint8_t> longer(48, 0);
    const auto bytes = Record(1, QRect(200, 200, 700, 330)).ToBytes();
    std::copy(bytes.begin(), bytes.end(), longer.begin());
    window_.setGeometry(created_);
    Store(longer);
    Restore();
    EXPECT_EQ(window_.geometry(), created_);
}

TEST_F(PlacementTest, ARectangleOnNoScreenIsBroughtOntoTheNearest) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    Store(Record(1, QRect(work.right() + 5000, work.top() + 10, 700, 330)));
    Restore();
    EXPECT_TRUE(work.contains(window_.geometry())) << window_.geometry().x();
}

TEST(BringOntoScreensTest, KeepsOverlappingRectanglesAndMovesOthersIntoTheNearestScreen) {
    // The second screen is 56 pixels shorter than the first, so the lowest top edge for a height
    // of 375 is 705 on the first and 649 on the second. The last case lies 80 across and 420 down
    // from the first screen, about 428 in a straight line, against 476 straight down from the
    // second, so the first wins.
    const std::vector<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case {
        QRect rect;
        QRect expected;
    };
    const Case cases[] = {
        {QRect(100, 100, 700, 375), QRect(100, 100, 700, 375)},
        {QRect(1800, 50, 700, 375), QRect(1800, 50, 700, 375)},     // across both
        {QRect(-900, 100, 700, 375), QRect(0, 100, 700, 375)},      // left of all
        {QRect(4000, 900, 700, 375), QRect(2500, 649, 700, 375)},   // right, below
        {QRect(300, -2000, 700, 375), QRect(300, 0, 700, 375)},     // above
        {QRect(2200, 1100, 700, 375), QRect(2200, 649, 700, 375)},  // under the second
        {QRect(2000, 1500, 700, 375), QRect(1220, 705, 700, 375)},  // nearer the first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BringOntoScreens(c.rect, screens), c.expected) << c.rect.x() << "," << c.rect.y();
    }
    // With no screens there is nowhere to move to, and the rectangle comes back as it was.
    EXPECT_EQ(BringOntoScreens(QRect(-5000, 0, 10, 10), {}), QRect(-5000, 0, 10, 10));
}

}  // namespace
}  // namespace pictavor

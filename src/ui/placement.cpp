/*
 * Restores the main window's stored position and state at start, captures them again at close, and
 * places a second window beside its owner. Restoring reads a record through the registry, refuses
 * one that could not show the window, turns its edges into a QRect, moves that onto a screen if it
 * overlaps none, and then shows the frame. Records hold exclusive right and bottom edges, whereas
 * QRect::right() and bottom() are inclusive, hence the repeated "+ 1" and left-plus-width sums.
 */
#include "ui/placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "settings/settings_registry.h"

namespace pictavor {

namespace {

constexpr std::uint32_t kHide = 0;
constexpr std::uint32_t kLastShowCommand = 11;  // force-minimise

bool IsMinimisedState(std::uint32_t show) {
    return show == show_command::kMinimized || show == show_command::kMinimize || show == 7 ||
           show == 11;
}

void Show(QWidget& frame, std::uint32_t show) {
    if (show == show_command::kMaximized) {
        frame.showMaximized();
    } else if (IsMinimisedState(show)) {
        frame.showMinimized();
    } else {
        frame.showNormal();
    }
}

std::vector<QRect> ScreenAreas() {
    std::vector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.push_back(screen->availableGeometry());
    }
    return areas;
}

PlacementRect WorkArea() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect area = primary != nullptr ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
    return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

// The subtraction is done in 64 bits because stored edges may be far apart; reversed edges give a
// size of 0 instead of a negative one.
QRect ToQRect(const PlacementRect& r) {
    const std::int64_t width = std::clamp<std::int64_t>(std::int64_t{r.right} - r.left, 0, INT_MAX);
    const std::int64_t height =
        std::clamp<std::int64_t>(std::int64_t{r.bottom} - r.top, 0, INT_MAX);
    return QRect(r.left, r.top, static_cast<int>(width), static_cast<int>(height));
}

// Counts the gap on each axis, 0 where the two overlap: with a ending at x 99 and b starting at
// 150, dx is 51.
std::int64_t DistanceSquared(const QRect& a, const QRect& b) {
    const std::int64_t dx = std::max<std::int64_t>(
        {0, std::int64_t{b.left()} - a.right(), std::int64_t{a.left()} - b.right()});
    const std::int64_t dy = std::max<std::int64_t>(
        {0, std::int64_t{b.top()} - a.bottom(), std::int64_t{a.top()} - b.bottom()});
    return dx * dx + dy * dy;
}

}  // namespace

std::u16string PlacementKeyPath() {
    return u"Software\\" + std::u16string(kProductPath);
}

bool IsUsablePlacement(const WindowPlacement& record) {
    return record.length == WindowPlacement::kSize && record.show != kHide &&
           record.show <= kLastShowCommand;
}

QRect BringOntoScreens(const QRect& rect, const std::vector<QRect>& screens) {
    // Any overlap, however small, leaves the rectangle alone, as does an empty list, for which
    // min_element would have nothing to return.
    if (screens.empty() ||
        std::any_of(screens.begin(), screens.end(),
                    [&rect](const QRect& screen) { return screen.intersects(rect); })) {
        return rect;
    }
    const QRect nearest =
        *std::min_element(screens.begin(), screens.end(), [&rect](const QRect& a, const QRect& b) {
            return DistanceSquared(rect, a) < DistanceSquared(rect, b);
        });
    QRect moved = rect;
    // On a screen spanning 0 to 1919, an 800 wide window at 3000 moves to 1919 + 1 - 800 = 1120.
    // For a window wider than the screen, std::max keeps the upper bound from falling below the
    // lower one, which std::clamp requires.
    moved.moveLeft(std::clamp(rect.left(), nearest.left(),
                              std::max(nearest.left(), nearest.right() + 1 - rect.width())));
    moved.moveTop(std::clamp(rect.top(), nearest.top(),
                             std::max(nearest.top(), nearest.bottom() + 1 - rect.height())));
    return moved;
}

void RestoreWindowPlacement(QWidget& frame, std::uint32_t showCommand, Registry& registry) {
    WindowPlacement record;
    InitWindowPlacement(record, WorkArea());
    if (!ReadWindowPlacement(record, registry, PlacementKeyPath()) || !IsUsablePlacement(record)) {
        Show(frame, showCommand);
        return;
    }
    // Set before showing, so a maximised window has this rectangle to return to.
    frame.setGeometry(BringOntoScreens(ToQRect(record.normal), ScreenAreas()));
    if (showCommand == show_command::kNormal) {
        Show(frame, IsMinimisedState(record.show) ? show_command::kNormal : record.show);
        return;
    }
    // Another show command wins but comes second: stored maximised and started minimised, the
    // window goes back to maximised when reopened from the taskbar.
    Show(frame, record.show);
    Show(frame, showCommand);
}

WindowPlacement CaptureWindowPlacement(const QWidget& frame) {
    WindowPlacement record;
    InitWindowPlacement(record, WorkArea());
    record.show = frame.isMinimized()   ? show_command::kMinimized
                  : frame.isMaximized() ? show_command::kMaximized
                                        : show_command::kNormal;
    QRect normal = frame.normalGeometry();
    // Qt may have no valid normal geometry, so the current one stands in.
    if (!normal.isValid()) {
        normal = frame.geometry();
    }
    record.normal = {normal.left(), normal.top(), normal.left() + normal.width(),
                     normal.top() + normal.height()};
    return record;
}

void PlaceBeside(QWidget& window, const QWidget& owner) {
    const QRect frame = owner.frameGeometry();
    const QScreen* screen = owner.screen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : frame;
    const int width = window.frameGeometry().width();
    int x = frame.right() + 1;
    if (x + width > area.right() + 1) {
        x = frame.left() - width >= area.left() ? frame.left() - width : frame.left();
    }
    const int y =
        std::clamp(frame.top(), area.top(),
                   std::max(area.top(), area.bottom() + 1 - window.frameGeometry().height()));
    window.move(x, y);
}

}  // namespace pictavor

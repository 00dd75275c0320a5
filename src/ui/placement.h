#pragma once

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "platform/registry.h"
#include "settings/window_placement.h"

namespace pictavor {

// The key path of the stored placement: "Software\Brenholt\Pictavor".
std::u16string PlacementKeyPath();

// A record that could not show the window (a length other than 44, or a
// show state that hides it or is unknown) is treated as not stored.
bool IsUsablePlacement(const WindowPlacement& record);

// The rectangle unchanged when it overlaps one of the screens; otherwise
// moved onto the screen nearest to it, inside that screen's area.
QRect BringOntoScreens(const QRect& rect, const std::vector<QRect>& screens);

// Applies the stored placement, if any, and shows the window. A window
// closed maximised reopens maximised; one closed minimised reopens normal
// when the program is started normally (`showCommand` 1). With no usable
// record the window keeps its position and size and is shown with
// `showCommand`.
void RestoreWindowPlacement(QWidget& frame, std::uint32_t showCommand, Registry& registry);

// The window's placement as stored at close: its state (normal, minimised
// or maximised) and its normal rectangle in screen coordinates.
WindowPlacement CaptureWindowPlacement(const QWidget& frame);

// Moves `window` beside `owner`: to its right when the owner's screen has
// room there, else to its left, else over it; the top edges in line.
void PlaceBeside(QWidget& window, const QWidget& owner);

}  // namespace pictavor

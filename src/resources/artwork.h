#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace pictavor {

// Identifiers of the program's artwork, as the windows ask for it.
inline constexpr int kIconApplication = 128;
inline constexpr int kBitmapPanelImages = 203;
inline constexpr int kIconPanelExpanded = 204;
inline constexpr int kIconPanelCollapsed = 205;

// Mask colour of the panel image strip: pixels of it are transparent.
inline constexpr unsigned kPanelImagesMaskRgb = 0x008080;
inline constexpr int kPanelImageWidth = 32;

// The artwork is drawn in code. An unknown identifier gives a null icon or
// image.
QIcon LoadIconResource(int id);
QImage LoadBitmapResource(int id);

// The application icon drawn at `size` x `size` pixels, for the desktop's
// icon theme.
QPixmap ApplicationIconPixmap(int size);

}  // namespace pictavor

/*
 * Supplies a fixed dark palette, so that tests can check colours without depending on the
 * desktop's theme.
 */
#pragma once

#include <QColor>
#include <QPalette>

namespace pictavor::palettes {

// A dark desktop theme as GNOME's Adwaita dark hands it to Qt.
inline QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, QColor(238, 238, 236));
    dark.setColor(QPalette::Base, QColor(45, 45, 45));
    dark.setColor(QPalette::AlternateBase, QColor(60, 60, 60));
    dark.setColor(QPalette::Text, QColor(238, 238, 236));
    dark.setColor(QPalette::Button, QColor(60, 60, 60));
    dark.setColor(QPalette::ButtonText, QColor(238, 238, 236));
    dark.setColor(QPalette::Highlight, QColor(21, 83, 158));
    dark.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    // Setting a role without a group sets it for all groups, so the disabled greys must come after
    // the general colours or they would be overwritten.
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(145, 145, 145));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(145, 145, 145));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(145, 145, 145));
    return dark;
}

}  // namespace pictavor::palettes

/*
 * Shows a colour on a push button as a framed swatch with its name, and ties that button to a text
 * setting. A click runs the colour dialog, and an accepted new colour passes through SetColour
 * before colourChanged is emitted.
 */
#include "ui/colour_button.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

#include "imaging/transparency.h"
#include "platform/text.h"

namespace pictavor {

ColourButton::ColourButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(true);
    connect(this, &QPushButton::clicked, this, &ColourButton::Choose);
    SetColour(Qt::white);
}

// Emits no signal, so ToControl can load a stored value without it passing for a choice by the
// user.
void ColourButton::SetColour(const QColor& colour) {
    colour_ = colour;
    const int side = fontMetrics().height() - 2;
    QPixmap swatch(side, side);
    swatch.fill(colour);
    QPainter frame(&swatch);
    frame.setPen(palette().color(QPalette::WindowText));
    // The outline covers one pixel more than the size given, so side - 1 keeps its right and
    // bottom lines inside the pixmap.
    frame.drawRect(0, 0, side - 1, side - 1);
    frame.end();
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
    setText(colour.name());
    setAccessibleDescription(tr("Background colour %1: choose another").arg(colour.name()));
}

void ColourButton::Choose() {
    const QColor chosen = QColorDialog::getColor(colour_, this, tr("Background"));
    // A cancelled dialog returns an invalid colour.
    if (chosen.isValid() && chosen != colour_) {
        SetColour(chosen);
        emit colourChanged(chosen);
    }
}

void ColourButtonSetting::ToControl() {
    auto* button = qobject_cast<ColourButton*>(Control());
    if (button == nullptr) {
        return;
    }
    const auto colour = ParseColour(ToUtf8(Store().Text(Name())));
    const PaletteEntry entry = colour.value_or(PaletteEntry{255, 255, 255, 0});
    button->SetColour(QColor(entry.red, entry.green, entry.blue));
}

void ColourButtonSetting::FromControl() {
    if (auto* button = qobject_cast<ColourButton*>(Control())) {
        Store().Text(Name(), button->Colour().name().toStdU16String());
    }
}

}  // namespace pictavor

#pragma once

#include <QColor>
#include <QPushButton>

#include "ui/ui_setting.h"

namespace pictavor {

// A button that shows a colour (a swatch and its name) and lets the user
// choose another in the platform's colour dialog.
class ColourButton : public QPushButton {
    Q_OBJECT

  public:
    explicit ColourButton(QWidget* parent = nullptr);

    QColor Colour() const { return colour_; }
    void SetColour(const QColor& colour);
    // Opens the colour dialog; a colour chosen there becomes the button's.
    void Choose();

  signals:
    void colourChanged(const QColor& colour);

  private:
    QColor colour_;
};

// A colour button and a text setting holding "#rrggbb" (or a colour name,
// as the command line takes them). A text that names no colour shows as
// white, the colour it stands for.
class ColourButtonSetting : public UISetting {
  public:
    void ToControl() override;
    void FromControl() override;
};

}  // namespace pictavor

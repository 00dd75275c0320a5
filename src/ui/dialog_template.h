#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pictavor {

class FolderEdit;
class NumberBox;
class UpDownControl;

// Converts dialog units into pixels from the dialog font's metrics, the way
// dialog templates are laid out: a horizontal unit is a quarter of the
// font's average character width, a vertical unit an eighth of its height.
class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);

    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;

  private:
    int baseX_;
    int baseY_;
};

// The font the panels and the control panel are laid out with: the
// desktop's sans-serif family at 8 points, the size dialog templates assume.
QFont DialogFont();

// Every control of a dialog carries its numeric id, so a panel finds a
// control by id as templates do. Controls without an id (labels) have -1.
void SetControlId(QWidget* control, int id);
int ControlId(const QWidget* control);
QWidget* FindControl(const QWidget* dialog, int id);

template <typename T>
T* FindControlAs(const QWidget* dialog, int id) {
    return qobject_cast<T*>(FindControl(dialog, id));
}

// Widens each label, check box and combo box of `dialog` whose text does not fit its
// template width (a longer language's words) into the free space to its
// right: up to the next control of its row, or the dialog's edge.
void WidenTextsIntoFreeSpace(QWidget* dialog);

// Creates the controls of a dialog template in creation (tab) order at their
// template positions.
class DialogBuilder {
  public:
    explicit DialogBuilder(QWidget* dialog);

    const DialogUnits& Units() const { return units_; }

    QLineEdit* Edit(int id, QRect units);
    FolderEdit* FolderBox(int id, QRect units);
    NumberBox* Number(int id, QRect units);
    UpDownControl* UpDown(int id, NumberBox* buddy, QRect units);
    QPushButton* Button(int id, const QString& text, QRect units);
    QCheckBox* CheckBox(int id, const QString& text, QRect units);
    QLabel* Label(const QString& text, QRect units);
    // The height given in a template includes the drop-down list; the closed
    // box is as high as an edit box.
    QComboBox* Combo(int id, QRect units);
    // Gives a control made elsewhere (a child of the dialog) its id and place.
    template <typename T>
    T* Place(T* control, int id, QRect units) {
        SetControlId(control, id);
        control->setGeometry(units_.Rect(units.x(), units.y(), units.width(), units.height()));
        return control;
    }

  private:
    QWidget* dialog_;
    DialogUnits units_;
};

}  // namespace pictavor

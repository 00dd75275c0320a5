/*
 * Builds dialogs from template coordinates. DialogUnits turns units into pixels by the font's
 * metrics, DialogBuilder creates each control and gives it an id and a rectangle, and FindControl
 * finds it again by that id. The id is kept in a dynamic property of the widget itself, so no
 * separate table has to follow the controls' lifetime. WidenTextsIntoFreeSpace works on the
 * finished geometry and so belongs after the last control is placed.
 */
#include "ui/dialog_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>

#include <algorithm>

#include "ui/folder_edit.h"
#include "ui/number_box.h"

namespace pictavor {

namespace {

constexpr char kControlIdProperty[] = "pictavorControlId";
constexpr int kComboHeightUnits = 14;

// Adding half the denominator rounds to the nearest whole number for values from 0 up: 7 / 4
// becomes (7 + 2) / 4 = 2.
int RoundedDiv(int numerator, int denominator) {
    return (numerator + denominator / 2) / denominator;
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average width of the 52 letters, rounded to the nearest pixel.
    baseX_ = std::max(1, RoundedDiv(metrics.horizontalAdvance(alphabet), 52));
    // Like the width, at least 1, so that no font metrics can shrink all controls to nothing.
    baseY_ = std::max(1, metrics.height());
}

int DialogUnits::X(int units) const {
    return RoundedDiv(units * baseX_, 4);
}

int DialogUnits::Y(int units) const {
    return RoundedDiv(units * baseY_, 8);
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    // The size is the distance between two rounded edges, so neighbours in the template meet
    // without a gap or overlap. With baseX_ 5, x 1 and width 1 the result is X(2) - X(1) = 3 - 1 =
    // 2 pixels, though X(1) alone is 1.
    return QRect(X(x), Y(y), X(x + width) - X(x), Y(y + height) - Y(y));
}

QFont DialogFont() {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

void SetControlId(QWidget* control, int id) {
    control->setProperty(kControlIdProperty, id);
}

int ControlId(const QWidget* control) {
    const QVariant id = control->property(kControlIdProperty);
    return id.isValid() ? id.toInt() : -1;
}

QWidget* FindControl(const QWidget* dialog, int id) {
    if (dialog == nullptr) {
        return nullptr;
    }
    // Controls nested deeper are not searched, and the first match wins if an id occurs twice.
    // Asking for -1 finds the first child without an id.
    for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (ControlId(child) == id) {
            return child;
        }
    }
    return nullptr;
}

// The units are measured once, here; a font set on the dialog later does not change them.
DialogBuilder::DialogBuilder(QWidget* dialog) : dialog_(dialog), units_(dialog->font()) {}

QLineEdit* DialogBuilder::Edit(int id, QRect units) {
    return Place(new QLineEdit(dialog_), id, units);
}

FolderEdit* DialogBuilder::FolderBox(int id, QRect units) {
    return Place(new FolderEdit(dialog_), id, units);
}

NumberBox* DialogBuilder::Number(int id, QRect units) {
    return Place(new NumberBox(dialog_), id, units);
}

UpDownControl* DialogBuilder::UpDown(int id, NumberBox* buddy, QRect units) {
    return Place(new UpDownControl(buddy, dialog_), id, units);
}

QPushButton* DialogBuilder::Button(int id, const QString& text, QRect units) {
    auto* button = Place(new QPushButton(text, dialog_), id, units);
    // Enter presses the focused button, as Space does.
    button->setAutoDefault(true);
    return button;
}

QCheckBox* DialogBuilder::CheckBox(int id, const QString& text, QRect units) {
    return Place(new QCheckBox(text, dialog_), id, units);
}

QLabel* DialogBuilder::Label(const QString& text, QRect units) {
    auto* label = Place(new QLabel(text, dialog_), -1, units);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QComboBox* DialogBuilder::Combo(int id, QRect units) {
    units.setHeight(kComboHeightUnits);
    return Place(new QComboBox(dialog_), id, units);
}

namespace {

constexpr int kGapPixels = 4;

bool HoldsText(const QWidget* widget) {
    return qobject_cast<const QLabel*>(widget) != nullptr ||
           qobject_cast<const QCheckBox*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr;
}

// The right edge `control` may reach: the left edge of the nearest sibling
// to its right on the same row, else the dialog's edge.
int FreeRightEdge(const QWidget* dialog, const QWidget* control) {
    const QRect own = control->geometry();
    int edge = dialog->width() - kGapPixels;
    for (const QWidget* other : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect theirs = other->geometry();
        // Overlapping heights are enough, the tops need not be equal. Hidden siblings count too,
        // as visibility is not asked.
        const bool sameRow = theirs.top() < own.bottom() && theirs.bottom() > own.top();
        if (other != control && sameRow && theirs.left() > own.left()) {
            edge = std::min(edge, theirs.left() - kGapPixels);
        }
    }
    return edge;
}

}  // namespace

void WidenTextsIntoFreeSpace(QWidget* dialog) {
    // Only right edges move, and FreeRightEdge looks at the left edges of siblings, so the order
    // of the controls does not affect the result.
    for (QWidget* control : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const int wanted = control->sizeHint().width();
        if (!HoldsText(control) || wanted <= control->width()) {
            continue;
        }
        const int room = FreeRightEdge(dialog, control) - control->x();
        // Never narrower than before: a control 60 wide that wants 100 becomes 80 if the room is
        // 80, and stays 60 if the room is 40.
        control->resize(std::max(control->width(), std::min(wanted, room)), control->height());
    }
}

}  // namespace pictavor

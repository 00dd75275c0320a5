/*
 * Holds a whole number as text in an edit box and steps it with arrows. Arrow keys and button
 * clicks both end in UpDownControl::Step, which reads the box, clamps the sum and writes it back;
 * the range limits stepping only, not typing.
 */
#include "ui/number_box.h"

#include <QKeyEvent>

#include <algorithm>

namespace pictavor {

NumberBox::NumberBox(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void NumberBox::SetValue(std::int32_t value) {
    setText(QString::number(value));
}

// " 42 " gives 42; an empty text and "2147483648", one too large, give nullopt.
std::optional<std::int32_t> NumberBox::Value() const {
    bool ok = false;
    const int value = text().trimmed().toInt(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

void NumberBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        emit stepRequested(event->key() == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    }
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    // Keys without printable text, such as Backspace, and Ctrl or Alt combinations still reach
    // QLineEdit.
    if (printable && !shortcut &&
        !std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isDigit(); })) {
        event->ignore();  // digits only, like a number-only edit control
        return;
    }
    QLineEdit::keyPressEvent(event);
}

UpDownControl::UpDownControl(NumberBox* buddy, QWidget* parent)
    : QWidget(parent), buddy_(buddy), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {up_, down_}) {
        button->setAutoRepeat(true);
        // Clicking an arrow leaves the keyboard focus in the number box.
        button->setFocusPolicy(Qt::NoFocus);
    }
    // The name is read once, so the box must be named before its arrows are built.
    const QString what = buddy_ ? buddy_->accessibleName() : QString();
    up_->setAccessibleName(tr("Increase %1").arg(what).trimmed());
    down_->setAccessibleName(tr("Decrease %1").arg(what).trimmed());
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
    if (buddy_) {
        connect(buddy_, &NumberBox::stepRequested, this, &UpDownControl::Step);
    }
}

void UpDownControl::SetRange(int lower, int upper) {
    // Reversed bounds are swapped, since std::clamp needs the lower one first.
    lower_ = std::min(lower, upper);
    upper_ = std::max(lower, upper);
}

void UpDownControl::Step(int steps) {
    if (!buddy_ || !isEnabled()) {
        return;
    }
    // A number outside the range (typed, or an empty box as 0) steps to the
    // nearest end of the range.
    const std::int64_t current = buddy_->Value().value_or(0);
    // The 64-bit sum cannot overflow. In a range of 1 to 10000, 10000 stepped up stays 10000.
    const std::int64_t next = std::clamp<std::int64_t>(current + steps, lower_, upper_);
    buddy_->SetValue(static_cast<std::int32_t>(next));
}

void UpDownControl::resizeEvent(QResizeEvent*) {
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace pictavor

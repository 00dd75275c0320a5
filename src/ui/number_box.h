#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace pictavor {

// A right-aligned edit box for a whole number. Typing accepts digits only;
// the text itself is not checked, so a pasted or stored text may be anything
// and reads back as 0 when it is not a signed 32-bit number.
class NumberBox : public QLineEdit {
    Q_OBJECT

  public:
    explicit NumberBox(QWidget* parent = nullptr);

    // The signed form of the stored bits: 2^31 and above show as negatives.
    void SetValue(std::int32_t value);
    // The text as a signed 32-bit number; empty when it is not one.
    std::optional<std::int32_t> Value() const;

  signals:
    // The Up and Down arrow keys, handed to the attached arrows.
    void stepRequested(int steps);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Up and down arrows beside a number box. Each click or arrow key steps the
// box's number by one and keeps the result within the range; numbers show
// without thousands separators.
class UpDownControl : public QWidget {
    Q_OBJECT

  public:
    UpDownControl(NumberBox* buddy, QWidget* parent = nullptr);

    void SetRange(int lower, int upper);

    void Step(int steps);

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QPointer<NumberBox> buddy_;
    QToolButton* up_;
    QToolButton* down_;
    int lower_ = 0;
    int upper_ = 100;
};

}  // namespace pictavor

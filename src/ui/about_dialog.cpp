/*
 * Builds a fixed-size modal About box from dialog-unit coordinates and places it each time it is
 * shown. The constructor creates the child widgets, which the dialog owns as their parent. OK and
 * dismissal both end through done(), with different result codes.
 */
#include "ui/about_dialog.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "resources/artwork.h"
#include "ui/dialog_template.h"

namespace pictavor {

namespace {

constexpr int kEndedWithOk = 1;
// Differs from QDialog::Rejected, which is 0, so callers of exec() must not test for that
// constant.
constexpr int kEndedWithCancel = 2;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(tr("About"));
    setWindowIcon(LoadIconResource(kIconApplication));
    setFont(DialogFont());
    setModal(true);
    DialogBuilder build(this);
    const DialogUnits& units = build.Units();
    setFixedSize(units.X(183), units.Y(98));

    QPushButton* ok = build.Button(1, tr("OK"), {126, 77, 50, 14});
    ok->setDefault(true);
    ok->setAutoDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(kEndedWithOk); });

    QLabel* text = build.Label(Text(), {15, 37, 102, 42});
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto* icon = new QLabel(this);
    const QRect iconRect = units.Rect(15, 15, 20, 20);
    icon->setGeometry(iconRect);
    icon->setPixmap(LoadIconResource(kIconApplication).pixmap(iconRect.size()));
    icon->setAccessibleName(tr("Pictavor icon"));

    auto* frame = new QGroupBox(this);
    frame->setGeometry(units.Rect(7, 7, 115, 84));
    // The frame is created last and would lie above the icon and text it surrounds; lowering it
    // puts it behind them.
    frame->lower();
}

QString CAboutDlg::Text() {
    return tr("Pictavor v1.5\n\nCopyright (C) Brenholt\n\nReleased under the MIT licence");
}

// Qt also comes here for the Escape key and the window's close button.
void CAboutDlg::reject() {
    done(kEndedWithCancel);
}

void CAboutDlg::showEvent(QShowEvent* event) {
    // Moves the dialog before the base handler runs, so that Qt does not apply its own default
    // position.
    CentreOverOwner();
    QDialog::showEvent(event);
}

// Centres on the owner's frame, or on the work area when the owner is absent, hidden or minimised,
// then keeps the result inside the work area. With a work area from 0 to 1919 and a dialog 300
// wide, the left edge may lie between 0 and 1619. For a dialog wider than the work area, std::max
// keeps the upper bound from falling below the lower one, which std::clamp requires, and the left
// edges align.
void CAboutDlg::CentreOverOwner() {
    const QWidget* owner = parentWidget();
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect workArea = screen != nullptr ? screen->availableGeometry() : QRect();
    const bool overOwner = owner != nullptr && owner->isVisible() && !owner->isMinimized();
    const QRect around = overOwner ? owner->frameGeometry() : workArea;
    QRect placed(QPoint(0, 0), frameSize());
    placed.moveCenter(around.center());
    if (workArea.isValid()) {
        placed.moveLeft(std::clamp(placed.left(), workArea.left(),
                                   std::max(workArea.left(), workArea.right() - placed.width())));
        placed.moveTop(std::clamp(placed.top(), workArea.top(),
                                  std::max(workArea.top(), workArea.bottom() - placed.height())));
    }
    move(placed.topLeft());
}

}  // namespace pictavor

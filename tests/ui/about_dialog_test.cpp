/*
 * Opens the About box for real, on top of an owner window, and checks how it can be closed, what
 * it shows and where it appears. Since exec blocks, the tests hand RunAbout a function that runs
 * inside the dialog's own event loop. That function has to close the dialog, or the call does not
 * return.
 */
#include "ui/about_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace pictavor {
namespace {

// Runs the About box modally and acts on it from inside its loop.
int RunAbout(QWidget* owner, const std::function<void(CAboutDlg&)>& act) {
    CAboutDlg about(owner);
    // A timer of zero fires once exec is processing events, when the dialog is already up.
    // Capturing act by reference is fine because exec returns before this function does.
    QTimer::singleShot(0, &about, [&about, &act] { act(about); });
    return about.exec();
}

TEST(AboutDialogTest, OkAndEnterEndWithOneEscAndTheCloseBoxWithTwo) {
    QWidget owner;
    owner.setGeometry(200, 150, 700, 375);
    owner.show();
    // Each row pairs a way of closing with the code exec must return. The 2 is the dialog's own
    // code, as a plain QDialog gives 0 when rejected.
    const struct {
        const char* how;
        std::function<void(CAboutDlg&)> act;
        int result;
    } cases[] = {
        {"OK", [](CAboutDlg& d) { QTest::mouseClick(d.findChild<QPushButton*>(), Qt::LeftButton); },
         1},
        {"Enter", [](CAboutDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, 1},
        {"Esc", [](CAboutDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2},
        {"close box", [](CAboutDlg& d) { d.close(); }, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunAbout(&owner, c.act), c.result) << c.how;
    }
}

TEST(AboutDialogTest, ShowsTheIconAndTheFiveCentredLinesOverItsOwner) {
    QWidget owner;
    owner.setGeometry(200, 150, 700, 375);
    owner.show();
    RunAbout(&owner, [&owner](CAboutDlg& about) {
        EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
        // The labels are told apart by content, so these two flags record that the text and the
        // icon were each found. Without them, a missing label would skip its checks unnoticed.
        bool text = false;
        bool icon = false;
        for (QLabel* label : about.findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Pictavor v1.5\n\nCopyright (C) Brenholt\n\n"
                                                "Released under the MIT licence")) {
                text = true;
                EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
                // Each line whole within the label, none wrapped or cut.
                const QFontMetrics metrics(label->font());
                for (const QString& line : label->text().split(u'\n')) {
                    EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width())
                        << line.toStdString();
                }
                // The two blank lines count as well: three lines of text and two gaps make five
                // line heights.
                EXPECT_LE(5 * metrics.lineSpacing(), label->contentsRect().height());
            }
            if (!label->pixmap().isNull()) {
                icon = true;
            }
        }
        EXPECT_TRUE(text);
        EXPECT_TRUE(icon);
        EXPECT_TRUE(about.findChild<QPushButton*>()->isDefault());
        // Centres are whole pixels, so a small tolerance absorbs rounding: one pixel off in both
        // directions gives a distance of 2.
        const QPoint centre = about.frameGeometry().center();
        EXPECT_LE((centre - owner.frameGeometry().center()).manhattanLength(), 2);
        // Ends the modal loop after the checks. They use EXPECT, so a failed one does not return
        // early and leave the dialog open.
        about.accept();
    });
}

}  // namespace
}  // namespace pictavor

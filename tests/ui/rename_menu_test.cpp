#include "ui/rename_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace pictavor {
namespace {

// The Renaming panel's pair: the template's edit box and the "..." button.
class RenameMenuTest : public testing::Test {
  protected:
    void SetUp() override {
        host_.resize(400, 60);
        edit_ = new QLineEdit(&host_);
        edit_->setGeometry(10, 10, 300, 24);
        button_ = new QPushButton(QStringLiteral("..."), &host_);
        button_->setGeometry(312, 10, 28, 24);
        host_.show();
    }

    QWidget host_;
    QLineEdit* edit_ = nullptr;
    QPushButton* button_ = nullptr;
    CRenameMenu menu_;
};

TEST_F(RenameMenuTest, ListsExactlyTheTenRowsInOrder) {
    menu_.Attach(edit_, button_);
    const QStringList expected = {"Default",
                                  "Original Image Title",
                                  "Original Image Extension",
                                  "Result Image Extension",
                                  "Counter",
                                  "Counter (2 digits)",
                                  "Counter (3 digits)",
                                  "Counter (4 digits)",
                                  "Final bits per pixel",
                                  "Requested bits per pixel"};
    QStringList shown;
    for (QAction* action : menu_.Menu()->actions()) {
        EXPECT_FALSE(action->isSeparator());
        EXPECT_EQ(action->menu(), nullptr);
        shown << action->text();
    }
    EXPECT_EQ(shown, expected);
}

TEST_F(RenameMenuTest, AnEmptyBoxReceivesTheDefaultAndAFilledOneIsKept) {
    menu_.Attach(edit_, button_);
    EXPECT_EQ(edit_->text(), QStringLiteral("{title}.{ext}"));

    QLineEdit filled(QStringLiteral("photo_{#}"), &host_);
    QPushButton other(&host_);
    CRenameMenu second;
    second.Attach(&filled, &other);
    EXPECT_EQ(filled.text(), QStringLiteral("photo_{#}"));
}

struct InsertCase {
    const char* text;
    int selectionStart;
    int selectionLength;  // 0: caret at selectionStart
    int row;
    const char* result;
    int caret;
};

class InsertTokenTest : public RenameMenuTest, public testing::WithParamInterface<InsertCase> {};

TEST_P(InsertTokenTest, TheTokenGoesAfterTheSelectionAndNothingStaysSelected) {
    const InsertCase& c = GetParam();
    menu_.Attach(edit_, button_);
    edit_->setText(QString::fromUtf8(c.text));
    if (c.selectionLength > 0) {
        edit_->setSelection(c.selectionStart, c.selectionLength);
    } else {
        edit_->setCursorPosition(c.selectionStart);
    }
    menu_.InsertToken(c.row);
    EXPECT_EQ(edit_->text(), QString::fromUtf8(c.result));
    EXPECT_FALSE(edit_->hasSelectedText());
    EXPECT_EQ(edit_->cursorPosition(), c.caret);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, InsertTokenTest,
    testing::Values(InsertCase{"photo_", 6, 0, 6, "photo_{###}", 11},
                    InsertCase{"{title}.{ext}", 7, 0, 4, "{title}{#}.{ext}", 10},
                    InsertCase{"abcdef", 2, 2, 3, "abcd{ext}ef", 9},
                    InsertCase{"abcdef", 4, 0, 1, "abcd{title}ef", 11},
                    InsertCase{"x{bpp}y", 3, 3, 0, "{title}.{ext}", 13},
                    InsertCase{"", 0, 0, 9, "{rbpp}", 6},
                    InsertCase{"name", 4, 0, 2, "name{oext}", 10},
                    InsertCase{"a", 1, 0, 5, "a{##}", 5}, InsertCase{"a", 0, 0, 7, "{####}a", 6},
                    InsertCase{"a", 1, 0, 8, "a{bpp}", 6}, InsertCase{"keep", 2, 0, 10, "keep", 2},
                    InsertCase{"keep", 2, 0, -1, "keep", 2}));

TEST_F(RenameMenuTest, UndoDoesNotTakeAnInsertedTokenBack) {
    menu_.Attach(edit_, button_);
    edit_->setFocus();
    edit_->setCursorPosition(edit_->text().size());
    QTest::keyClicks(edit_, QStringLiteral("_x"));
    menu_.InsertToken(4);
    ASSERT_EQ(edit_->text(), QStringLiteral("{title}.{ext}_x{#}"));
    edit_->undo();
    EXPECT_EQ(edit_->text(), QStringLiteral("{title}.{ext}_x{#}"));
}

TEST_F(RenameMenuTest, AChoiceInTheOpenedMenuInsertsItsToken) {
    menu_.Attach(edit_, button_);
    edit_->setText(QStringLiteral("img_"));
    edit_->setCursorPosition(4);
    QPoint shownAt;
    // The menu runs its own loop; choose the fifth row by keyboard there.
    QTimer::singleShot(0, [&shownAt] {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) {
            return;
        }
        shownAt = popup->pos();
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(popup, Qt::Key_Down);
        }
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(button_, Qt::LeftButton);
    EXPECT_EQ(edit_->text(), QStringLiteral("img_{#}"));
    EXPECT_EQ(shownAt, button_->mapToGlobal(QPoint(button_->width(), 0)));
    EXPECT_FALSE(button_->isDown());
}

}  // namespace
}  // namespace pictavor

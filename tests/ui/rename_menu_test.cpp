/*
 * Drives the token menu behind the "..." button: the rows it lists, the text a row puts into the
 * edit box and where the caret ends up. Attach ties a box and a button to a CRenameMenu and fills
 * an empty box with the default template, so tests that want other text put it in after attaching.
 * Rows are chosen either with simulated clicks and keys, where the click on the button does not
 * return until the menu has closed, or by calling InsertToken with a position counted from 0.
 */
#include "ui/rename_menu.h"

#include "case_name.h"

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
        // The host owns both widgets as their parent and deletes them with itself; the fixture's
        // pointers only refer to them.
        edit_ = new QLineEdit(&host_);
        edit_->setGeometry(10, 10, 300, 24);
        button_ = new QPushButton(QStringLiteral("..."), &host_);
        button_->setGeometry(312, 10, 28, 24);
        host_.show();
    }

    void ActivateHost() {
        host_.activateWindow();
        // A widget has the keyboard focus only while its window is active, so the focus check in
        // TypeAndSelect depends on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host_));
    }

    // Clicks the "..." button and chooses the row in the menu it opens with
    // the keyboard, as a user does.
    void ChooseRowWithTheButton(int row) {
        // Queued before the click, because the click stays inside the menu's own loop until a row
        // is chosen. Queued after it, the keys would come too late to close the menu.
        QTimer::singleShot(0, [row] {
            QWidget* popup = QApplication::activePopupWidget();
            // Without an open menu nothing is chosen, and the caller's check of the text fails.
            if (popup == nullptr) {
                return;
            }
            // The first Down highlights row 0, so reaching a row takes one press more than its
            // number: row 3 needs four.
            for (int i = 0; i <= row; ++i) {
                QTest::keyClick(popup, Qt::Key_Down);
            }
            QTest::keyClick(popup, Qt::Key_Return);
        });
        QTest::mouseClick(button_, Qt::LeftButton);
    }

    QWidget host_;
    QLineEdit* edit_ = nullptr;
    QPushButton* button_ = nullptr;
    // Declared after host_, so it is destroyed first, while the box and button it is attached to
    // still exist.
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
    // A separator or submenu would take up a place among the actions and shift the rows after it,
    // and the other tests choose rows by counting.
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

    // Both have a parent but live on the stack. They are destroyed before the fixture's host_ and
    // leave its child list then, so the host does not delete them again.
    QLineEdit filled(QStringLiteral("photo_{#}"), &host_);
    QPushButton other(&host_);
    CRenameMenu second;
    second.Attach(&filled, &other);
    EXPECT_EQ(filled.text(), QStringLiteral("photo_{#}"));
}

// How the selection of a case is made with the keyboard.
enum class Selecting { kCaret, kForward, kBackward };

// One insertion: the starting text, the selection, the row, and the text and caret expected
// afterwards. For rows other than 0 the caret is the selection's end plus the token's length:
// "abcdef" with 2+2 selected and "{ext}" inserted gives 4 + 5 = 9. Row 0 replaces the whole text
// with the default, leaving the caret at its end, 13.
struct InsertCase {
    const char* text;
    int selectionStart;
    int selectionLength;  // 0: caret at selectionStart
    Selecting how;
    int row;
    const char* result;
    int caret;
};

// "abcdef, backward selection 2+2, row 3": the box's text, where the caret
// or selection is, and the menu row chosen.
std::string Describe(const InsertCase& c) {
    // An empty text gets a word of its own, so that the description does not start with a bare
    // comma.
    const std::string text = *c.text == '\0' ? "empty" : c.text;
    const std::string where =
        c.how == Selecting::kCaret
            ? "caret at " + std::to_string(c.selectionStart)
            : std::string(c.how == Selecting::kForward ? "forward" : "backward") + " selection " +
                  std::to_string(c.selectionStart) + "+" + std::to_string(c.selectionLength);
    return text + ", " + where + ", row " + std::to_string(c.row);
}
// GoogleTest finds this by argument-dependent lookup and uses it to show a failing case in words
// instead of as raw bytes.
void PrintTo(const InsertCase& c, std::ostream* os) {
    *os << Describe(c);
}

class InsertTokenTest : public RenameMenuTest, public testing::WithParamInterface<InsertCase> {
  protected:
    // Types the text into the box, which got the focus by a click, and makes
    // the case's selection with the arrow keys: forward with Shift+Right from
    // its start, backward with Shift+Left from its end.
    void TypeAndSelect(const InsertCase& c) {
        ActivateHost();
        QTest::mouseClick(edit_, Qt::LeftButton);
        ASSERT_TRUE(edit_->hasFocus());
        // Clears the default template that Attach has put into the box, so that the case's text
        // stands alone.
        QTest::keyClick(edit_, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit_, Qt::Key_Delete);
        QTest::keyClicks(edit_, QString::fromUtf8(c.text));
        QTest::keyClick(edit_, Qt::Key_Home);
        const bool backward = c.how == Selecting::kBackward;
        // Starts from the end where the selection begins to grow. For a backward 2+2 the caret
        // goes to 4 and two Shift+Left presses bring it back to 2, leaving the caret at the front
        // of the selection; a token placed at the caret would then land before "cd" instead of
        // after it.
        const int moveTo = backward ? c.selectionStart + c.selectionLength : c.selectionStart;
        for (int i = 0; i < moveTo; ++i) {
            QTest::keyClick(edit_, Qt::Key_Right);
        }
        for (int i = 0; i < c.selectionLength; ++i) {
            QTest::keyClick(edit_, backward ? Qt::Key_Left : Qt::Key_Right, Qt::ShiftModifier);
        }
        // Stops the case here if the keys did not select as many characters as it asks for.
        ASSERT_EQ(edit_->selectedText().size(), c.selectionLength);
    }
};

TEST_P(InsertTokenTest, TheTokenGoesAfterTheSelectionAndNothingStaysSelected) {
    const InsertCase& c = GetParam();
    // Attaching comes before typing: the case with an empty text would otherwise have its box
    // filled with the default template.
    menu_.Attach(edit_, button_);
    TypeAndSelect(c);
    ChooseRowWithTheButton(c.row);
    EXPECT_EQ(edit_->text(), QString::fromUtf8(c.result));
    EXPECT_FALSE(edit_->hasSelectedText());
    EXPECT_EQ(edit_->cursorPosition(), c.caret);
}

// Rows 1 to 9 each occur at least once, and row 0 once with a selection that it must discard along
// with the rest of the text. The same "abcdef" 2+2 appears forward and backward with one expected
// result, since the direction must not matter.
INSTANTIATE_TEST_SUITE_P(
    Rows, InsertTokenTest,
    testing::Values(InsertCase{"photo_", 6, 0, Selecting::kCaret, 6, "photo_{###}", 11},
                    InsertCase{"{title}.{ext}", 7, 0, Selecting::kCaret, 4, "{title}{#}.{ext}", 10},
                    InsertCase{"abcdef", 2, 2, Selecting::kForward, 3, "abcd{ext}ef", 9},
                    InsertCase{"abcdef", 2, 2, Selecting::kBackward, 3, "abcd{ext}ef", 9},
                    InsertCase{"abcdef", 0, 6, Selecting::kBackward, 1, "abcdef{title}", 13},
                    InsertCase{"abcdef", 4, 0, Selecting::kCaret, 1, "abcd{title}ef", 11},
                    InsertCase{"x{bpp}y", 3, 3, Selecting::kBackward, 0, "{title}.{ext}", 13},
                    InsertCase{"", 0, 0, Selecting::kCaret, 9, "{rbpp}", 6},
                    InsertCase{"name", 4, 0, Selecting::kCaret, 2, "name{oext}", 10},
                    InsertCase{"a", 1, 0, Selecting::kCaret, 5, "a{##}", 5},
                    InsertCase{"a", 0, 0, Selecting::kCaret, 7, "{####}a", 6},
                    InsertCase{"a", 1, 0, Selecting::kCaret, 8, "a{bpp}", 6}),
    [](const auto& info) { return CaseName(Describe(info.param)); });

// Two tokens chosen one after the other, the box never focused in between,
// follow each other after the selection.
TEST_F(RenameMenuTest, ASecondTokenFollowsTheFirst) {
    menu_.Attach(edit_, button_);
    ActivateHost();
    QTest::mouseClick(edit_, Qt::LeftButton);
    QTest::keyClick(edit_, Qt::Key_End);
    QTest::keyClick(edit_, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(edit_, Qt::Key_Left, Qt::ShiftModifier);  // "t}", backward
    // The template has 13 characters and the caret stands at 11, before "t}". The first token goes
    // in at 13, and the second has to follow it at 16 rather than return to the old selection.
    ChooseRowWithTheButton(4);
    ChooseRowWithTheButton(5);
    EXPECT_EQ(edit_->text(), QStringLiteral("{title}.{ext}{#}{##}"));
}

// Positions that name no row (no menu offers them) change nothing.
TEST_F(RenameMenuTest, PositionsThatNameNoRowChangeNothing) {
    menu_.Attach(edit_, button_);
    edit_->setText(QStringLiteral("keep"));
    edit_->setCursorPosition(2);
    // Rows run from 0 to 9, so these are the positions just outside either end.
    for (const int position : {10, -1}) {
        menu_.InsertToken(position);
        EXPECT_EQ(edit_->text(), QStringLiteral("keep"));
        EXPECT_EQ(edit_->cursorPosition(), 2);
    }
}

TEST_F(RenameMenuTest, UndoDoesNotTakeAnInsertedTokenBack) {
    menu_.Attach(edit_, button_);
    edit_->setFocus();
    edit_->setCursorPosition(edit_->text().size());
    QTest::keyClicks(edit_, QStringLiteral("_x"));
    menu_.InsertToken(4);
    ASSERT_EQ(edit_->text(), QStringLiteral("{title}.{ext}_x{#}"));
    // Not even the typed "_x" may go: after an insertion, undo is expected to find nothing to take
    // back.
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
        // Read while the menu is open, since it has closed by the time the click returns.
        shownAt = popup->pos();
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(popup, Qt::Key_Down);
        }
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(button_, Qt::LeftButton);
    EXPECT_EQ(edit_->text(), QStringLiteral("img_{#}"));
    // The menu's top left corner belongs at the button's top right corner, in screen coordinates.
    EXPECT_EQ(shownAt, button_->mapToGlobal(QPoint(button_->width(), 0)));
    // The button took the press that opened the menu, and must not stay drawn as pressed once the
    // menu is gone.
    EXPECT_FALSE(button_->isDown());
}

}  // namespace
}  // namespace pictavor

/*
 * Attaches the button menu to a real push button and checks what a click leads to, without a popup
 * appearing. A click reaches ExecMenuAt, which ScriptedMenu overrides to note the popup's state
 * and hand back a chosen action or null. A choice then comes out twice, as an event to the owner
 * and as the menuCommand signal, and the fixture logs both. Tests with items attach the button
 * first, then add the items, build the menu and click.
 */
#include "controls/button_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QPushButton>

#include <optional>
#include <vector>

namespace pictavor {
namespace {

// Chooses an item (or dismisses) instead of running a real popup, and
// records what the popup would have been given.
class ScriptedMenu : public CButtonMenuCustom {
  public:
    std::optional<int> choice;  // item to choose; none = dismiss
    std::vector<QPoint> openedAt;
    std::vector<bool> downWhileOpen;
    std::vector<QString> texts;

  protected:
    QAction* ExecMenuAt(QMenu& menu, const QPoint& topLeft) override {
        openedAt.push_back(topLeft);
        // The down state has to be read here, during the call, because the button is released
        // again by the time click() returns.
        downWhileOpen.push_back(Button()->isDown());
        // Cleared at each opening, so after several clicks texts describes the last popup alone.
        texts.clear();
        for (QAction* action : menu.actions()) {
            texts.push_back(action->text());
        }
        // A choice past the end counts as a dismissal: with an empty menu, 0 >= 0 returns null
        // before at() could go out of range.
        if (!choice || *choice >= menu.actions().size()) {
            return nullptr;
        }
        return menu.actions().at(*choice);
    }
};

// Records the commands that reach it as events.
class Owner : public QObject {
  public:
    std::vector<int> commands;
    bool event(QEvent* e) override {
        // The type has to match before the cast below is valid; other events keep their normal
        // handling.
        if (e->type() == MenuCommandEvent::EventType()) {
            commands.push_back(static_cast<MenuCommandEvent*>(e)->Id());
            return true;
        }
        return QObject::event(e);
    }
};

class ButtonMenuTest : public testing::Test {
  protected:
    void SetUp() override {
        dialog_.resize(300, 200);
        // Away from the screen origin, a position left in dialog coordinates would not pass for a
        // global one.
        dialog_.move(40, 60);
        button_ = new QPushButton(QStringLiteral("..."), &dialog_);  // owned by dialog_
        button_->setGeometry(100, 30, 24, 22);
        dialog_.show();
        QObject::connect(&menu_, &CButtonMenuCustom::menuCommand,
                         [this](int id) { signalled_.push_back(id); });
    }

    void Attach(const std::vector<QString>& items, QObject* owner) {
        // A failed ASSERT leaves Attach but not the calling test, which would carry on without a
        // menu.
        ASSERT_TRUE(menu_.SubclassWindow(button_));
        for (const QString& item : items) {
            menu_.AddItem(item);
        }
        menu_.BuildMenu(owner);
    }

    // Declared before menu_, so menu_ is destroyed first, while the button it is attached to still
    // exists.
    QWidget dialog_;
    QPushButton* button_ = nullptr;
    ScriptedMenu menu_;
    Owner owner_;
    std::vector<int> signalled_;
};

TEST_F(ButtonMenuTest, TheChosenItemsPositionReachesTheOwner) {
    Attach({"{title}", "{ext}", "{counter}"}, &owner_);
    // Out of order, so a running count of clicks could not pass for the item's position.
    for (int choice : {0, 2, 1}) {
        menu_.choice = choice;
        button_->click();
    }
    EXPECT_EQ(menu_.texts, (std::vector<QString>{"{title}", "{ext}", "{counter}"}));
    EXPECT_EQ(owner_.commands, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(signalled_, (std::vector<int>{0, 2, 1}));
}

TEST_F(ButtonMenuTest, TheMenuOpensAtTheTopRightCornerAndTheButtonIsReleasedAfterwards) {
    Attach({"a", "b"}, &owner_);
    // x is one past the last pixel column: 24 in the button, 124 in the dialog.
    const QPoint topRight = button_->mapToGlobal(QPoint(button_->width(), 0));
    for (std::optional<int> choice : {std::optional<int>(1), std::optional<int>()}) {
        menu_.choice = choice;
        button_->click();
        EXPECT_FALSE(button_->isDown());
    }
    EXPECT_EQ(menu_.openedAt, (std::vector<QPoint>{topRight, topRight}));
    EXPECT_EQ(menu_.downWhileOpen, (std::vector<bool>{true, true}));
    EXPECT_EQ(owner_.commands, std::vector<int>{1});  // dismissing delivered nothing
    EXPECT_EQ(signalled_, std::vector<int>{1});
}

TEST_F(ButtonMenuTest, AnEmptyListGivesAnEmptyMenuThatDeliversNothing) {
    Attach({}, &owner_);
    menu_.choice = 0;
    button_->click();
    EXPECT_EQ(menu_.openedAt.size(), 1u);
    EXPECT_TRUE(owner_.commands.empty());
    EXPECT_TRUE(signalled_.empty());
}

TEST_F(ButtonMenuTest, CommandsGoToTheParentWhenNoOwnerIsGivenElseToTheButton) {
    Attach({"a"}, nullptr);
    EXPECT_EQ(menu_.Owner(), &dialog_);

    // Without a parent to fall back on, the button itself has to become the owner.
    QPushButton lone;
    ScriptedMenu loneMenu;
    ASSERT_TRUE(loneMenu.SubclassWindow(&lone));
    loneMenu.BuildMenu(nullptr);
    EXPECT_EQ(loneMenu.Owner(), &lone);
}

TEST_F(ButtonMenuTest, AttachingTwiceOrToNothingFails) {
    EXPECT_FALSE(menu_.SubclassWindow(nullptr));
    EXPECT_TRUE(menu_.SubclassWindow(button_));
    EXPECT_FALSE(menu_.SubclassWindow(button_));
}

// Dark pixels in each column of the button's face.
std::vector<int> DarkColumns(const QImage& image) {
    std::vector<int> columns(image.width(), 0);
    for (int x = 0; x < image.width(); ++x) {
        // Three rows at the top and bottom are left out of the count.
        for (int y = 3; y < image.height() - 3; ++y) {
            columns[x] += image.pixelColor(x, y).lightness() < 60;
        }
    }
    return columns;
}

TEST_F(ButtonMenuTest, TheButtonShowsARightPointingTriangleInsteadOfItsIcon) {
    QPixmap red(16, 16);
    red.fill(Qt::red);
    button_->setIcon(QIcon(red));
    ASSERT_TRUE(menu_.SubclassWindow(button_));
    EXPECT_TRUE(button_->icon().isNull());
    EXPECT_TRUE(button_->text().isEmpty());

    const QImage image = button_->grab().toImage();
    int redPixels = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            redPixels += image.pixelColor(x, y) == QColor(Qt::red);
        }
    }
    EXPECT_EQ(redPixels, 0);
    // The dark columns shrink from left to right: a triangle pointing right.
    std::vector<int> columns = DarkColumns(image);
    std::vector<int> inked;
    for (int c : columns) {
        if (c > 0) {
            inked.push_back(c);
        }
    }
    // Stops the test before front() and back() would read an empty vector.
    ASSERT_GE(inked.size(), 2u);
    EXPECT_GT(inked.front(), inked.back());
    // Read from right to left the counts may not fall, so 7, 5, 5, 1 passes; the check above rules
    // out all being equal.
    EXPECT_TRUE(std::is_sorted(inked.rbegin(), inked.rend()));
}

}  // namespace
}  // namespace pictavor

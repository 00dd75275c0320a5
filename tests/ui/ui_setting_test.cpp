/*
 * Checks how settings travel between a store and the controls of a dialog. The dialog used here
 * attaches one setting to each control; ToControls shows the stored values and FromControls writes
 * back what the controls hold. Tests fill the store, load, change the controls, store again and
 * compare, and the edge cases run that same round with unusual input. The last tests drive the
 * number box and its arrow buttons without a store.
 */
#include "ui/ui_setting.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "ui/dialog_template.h"
#include "ui/number_box.h"

namespace pictavor {
namespace {

// A dialog with one control of each kind, bound to a store of its own.
class BoundDialog : public QWidget, public SettingsContainer {
  public:
    BoundDialog() : SettingsContainer(this, store) {
        // The settings are attached by control id before the builder makes the controls. The combo
        // box differs: its setting is also given the widget itself, by then filled with its rows.
        text.Attach(*this, 1, u"Text");
        number.Attach(*this, 2, u"Number");
        flag.Attach(*this, 3, u"Flag");
        DialogBuilder build(this);
        build.Edit(1, {0, 0, 100, 14});
        build.Number(2, {0, 20, 40, 14});
        build.CheckBox(3, QStringLiteral("Check"), {0, 40, 60, 10});
        combo = build.Combo(4, {0, 60, 60, 60});
        for (int row = 0; row < 15; ++row) {
            combo->addItem(QString::number(row));
        }
        choice.SetComboBox(combo);
        choice.Attach(*this, 4, u"Choice");
    }

    QLineEdit* TextBox() { return FindControlAs<QLineEdit>(this, 1); }
    NumberBox* NumberEdit() { return FindControlAs<NumberBox>(this, 2); }
    QCheckBox* Check() { return FindControlAs<QCheckBox>(this, 3); }

    // Declared ahead of the settings, so it is destroyed after them.
    SettingValues store;
    TextBoxSetting text;
    IntBoxSetting number;
    CheckBoxSetting flag;
    ComboBoxSetting choice;
    QComboBox* combo = nullptr;
};

TEST(UISettingTest, LoadAndStoreFollowAttachmentOrderAndTheStoreValues) {
    BoundDialog dialog;
    dialog.store.Text(u"Text", u"C:/Photos");
    dialog.store.Number(u"Number", 640);
    dialog.store.Flag(u"Flag", true);
    dialog.store.Number(u"Choice", 7);
    dialog.ToControls();
    EXPECT_EQ(dialog.TextBox()->text(), QStringLiteral("C:/Photos"));
    EXPECT_EQ(dialog.NumberEdit()->text(), QStringLiteral("640"));
    EXPECT_TRUE(dialog.Check()->isChecked());
    EXPECT_EQ(dialog.combo->currentIndex(), 7);

    // Each new value differs from the loaded one, 640 to 12 or row 7 to row 3 for instance, so a
    // control that was not read would show up.
    dialog.TextBox()->setText(QStringLiteral("/srv/in"));
    dialog.NumberEdit()->setText(QStringLiteral("12"));
    dialog.Check()->setChecked(false);
    dialog.combo->setCurrentIndex(3);
    dialog.FromControls();
    EXPECT_EQ(dialog.store.Text(u"Text"), u"/srv/in");
    EXPECT_EQ(dialog.store.Number(u"Number"), 12u);
    EXPECT_FALSE(dialog.store.Flag(u"Flag"));
    EXPECT_EQ(dialog.store.Number(u"Choice"), 3u);
}

// Replaces the box's text by typing, as a user does: select all, then keys.
void TypeInto(QLineEdit* box, const QString& text) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    // A fatal failure here leaves this helper alone; the calling code goes on.
    ASSERT_EQ(box->text(), text);
}

// What one control holds, and what the store holds after FromControls.
struct StoreCase {
    // Also becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    std::function<void(BoundDialog&)> arrange;
    std::function<void(BoundDialog&)> check;
};
// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const StoreCase& c, std::ostream* os) {
    *os << c.name;
}

class StoreEdgeTest : public testing::TestWithParam<StoreCase> {};

TEST_P(StoreEdgeTest, StoresWhatTheControlHolds) {
    BoundDialog dialog;
    // Start values other than zero, so that a stored 0 is seen to be written and a kept 2 is seen
    // to be left alone.
    dialog.store.Number(u"Number", 5);
    dialog.store.Number(u"Choice", 2);
    dialog.ToControls();
    GetParam().arrange(dialog);
    dialog.FromControls();
    GetParam().check(dialog);
}

// setText gets past the digits-only rule of typing, which is how 12abc reaches the box; it stores
// 0, not the leading 12. 4294967296 is 2^32, one more than the largest value of 32 bits.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, StoreEdgeTest,
    testing::Values(
        StoreCase{"PartlyCheckedStoresTrue",
                  [](BoundDialog& d) {
                      // The store has just true and false for a box with three states; the middle
                      // one counts as true.
                      d.Check()->setTristate(true);
                      d.Check()->setCheckState(Qt::PartiallyChecked);
                  },
                  [](BoundDialog& d) { EXPECT_TRUE(d.store.Flag(u"Flag")); }},
        StoreCase{"EmptyNumberStoresZero", [](BoundDialog& d) { d.NumberEdit()->clear(); },
                  [](BoundDialog& d) { EXPECT_EQ(d.store.Number(u"Number"), 0u); }},
        StoreCase{"TextThatIsNoNumberStoresZero",
                  [](BoundDialog& d) { d.NumberEdit()->setText(QStringLiteral("12abc")); },
                  [](BoundDialog& d) { EXPECT_EQ(d.store.Number(u"Number"), 0u); }},
        StoreCase{"NumberBeyond32BitsStoresZero",
                  [](BoundDialog& d) { d.NumberEdit()->setText(QStringLiteral("4294967296")); },
                  [](BoundDialog& d) { EXPECT_EQ(d.store.Number(u"Number"), 0u); }},
        StoreCase{"TypedZeroStaysAsTyped",
                  [](BoundDialog& d) { TypeInto(d.NumberEdit(), QStringLiteral("0")); },
                  [](BoundDialog& d) { EXPECT_EQ(d.store.Number(u"Number"), 0u); }},
        StoreCase{"TypedNumberAbove10000StaysAsTyped",
                  [](BoundDialog& d) { TypeInto(d.NumberEdit(), QStringLiteral("25000")); },
                  [](BoundDialog& d) { EXPECT_EQ(d.store.Number(u"Number"), 25000u); }},
        StoreCase{
            "LongTextStoresItsFirst1023Characters",
            [](BoundDialog& d) { d.TextBox()->setText(QString(1500, QLatin1Char('x'))); },
            [](BoundDialog& d) { EXPECT_EQ(d.store.Text(u"Text"), std::u16string(1023, u'x')); }},
        StoreCase{
            "ACutNeverKeepsHalfASurrogatePair",
            [](BoundDialog& d) {
                // The four bytes are one character that takes two UTF-16 units, making 1024 in
                // all. A cut after 1023 would fall between its two halves, so the whole character
                // goes and 1022 units remain.
                d.TextBox()->setText(QString(1022, QLatin1Char('x')) +
                                     QString::fromUtf8("\xF0\x9F\x93\xB7"));
            },
            [](BoundDialog& d) { EXPECT_EQ(d.store.Text(u"Text"), std::u16string(1022, u'x')); }},
        StoreCase{"NoComboSelectionLeavesTheStoreAlone",
                  [](BoundDialog& d) { d.combo->setCurrentIndex(-1); },
                  [](BoundDialog& d) { EXPECT_EQ(d.store.Number(u"Choice"), 2u); }}),
    [](const testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

TEST(UISettingTest, NumbersOf2To31AndAboveShowNegativeAndGoBackUnchanged) {
    // The box shows the 32 bits as a signed number: 0xFFFFFFFF becomes -1, and 3000000000 becomes
    // -1294967296, which is 3000000000 minus 2^32. Storing turns the negative text back into the
    // same bits.
    for (const std::uint32_t stored : {0x80000000u, 0xFFFFFFFFu, 3000000000u}) {
        BoundDialog dialog;
        dialog.store.Number(u"Number", stored);
        dialog.ToControls();
        EXPECT_EQ(dialog.NumberEdit()->text(), QString::number(static_cast<std::int32_t>(stored)));
        EXPECT_TRUE(dialog.NumberEdit()->text().startsWith(QLatin1Char('-')));
        dialog.FromControls();
        EXPECT_EQ(dialog.store.Number(u"Number"), stored);
    }
}

TEST(UISettingTest, AComboIndexOutsideTheListSelectsRowZeroAndTheStoreKeepsItUntilStored) {
    // The list has rows 0 to 14, so 15 is the first index past its end; the last value is -1 when
    // read as signed.
    for (const std::uint32_t stored : {15u, 20u, 0xFFFFFFFFu}) {
        BoundDialog dialog;
        dialog.store.Number(u"Choice", stored);
        dialog.ToControls();
        EXPECT_EQ(dialog.combo->currentIndex(), 0);
        // Loading changes what is shown, not what is stored; the 0 arrives with FromControls.
        EXPECT_EQ(dialog.store.Number(u"Choice"), stored);
        dialog.FromControls();
        EXPECT_EQ(dialog.store.Number(u"Choice"), 0u);
    }
}

TEST(NumberBoxTest, TypingTakesDigitsOnly) {
    NumberBox box;
    QTest::keyClicks(&box, QStringLiteral("1a2-3 .4"));
    EXPECT_EQ(box.text(), QStringLiteral("1234"));
}

TEST(NumberBoxTest, ArrowsStepWithinOneToTenThousandWithoutSeparators) {
    QWidget dialog;
    auto* box = new NumberBox(&dialog);
    auto* arrows = new UpDownControl(box, &dialog);
    // The range binds the arrows alone. Text set directly, such as 25000, stays until a step
    // brings it inside.
    arrows->SetRange(1, 10000);
    arrows->resize(16, 24);
    dialog.show();

    struct Case {
        const char* start;
        bool up;
        const char* after;
    };
    // An empty box steps up to 1 just as 0 does. 25000 stepped down lands on the upper limit
    // 10000, not on 24999, and at either limit a step outward changes nothing.
    const Case cases[] = {
        {"9999", true, "10000"}, {"10000", true, "10000"},  {"1", false, "1"},   {"0", true, "1"},
        {"", true, "1"},         {"25000", false, "10000"}, {"50", false, "49"},
    };
    for (const Case& c : cases) {
        box->setText(QString::fromLatin1(c.start));
        QTest::mouseClick(c.up ? arrows->UpButton() : arrows->DownButton(), Qt::LeftButton);
        EXPECT_EQ(box->text(), QString::fromLatin1(c.after)) << c.start << (c.up ? " up" : " down");
    }
    box->setText(QStringLiteral("41"));
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->text(), QStringLiteral("42"));
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->text(), QStringLiteral("40"));

    arrows->setEnabled(false);
    QTest::mouseClick(arrows->UpButton(), Qt::LeftButton);
    EXPECT_EQ(box->text(), QStringLiteral("40"));
}

}  // namespace
}  // namespace pictavor

/*
 * Drives the view of settings panels through its real controls. Before each fixture test a store
 * gets the catalogue and the defaults of a first start; a test may change stored values, then
 * Build makes the view from them and the test clicks, types or tabs. What is set in the controls
 * reaches the store with SavePanels. Title bar animations run on a clock that the tests advance by
 * hand, followed by a call to OnTimer. The contrast test and the reload after a save make views of
 * their own.
 */
#include "ui/view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "conversion/depth_table.h"
#include "conversion/format_table.h"
#include "conversion/resizer_table.h"
#include "dark_palette.h"
#include "imaging/image_format.h"
#include "jobs/test_folder.h"
#include "platform/registry.h"
#include "settings/setting_catalogue.h"
#include "settings/settings_registry.h"
#include "ui/colour_button.h"
#include "ui/dialog_template.h"
#include "ui/number_box.h"
#include "ui/panels.h"
#include "ui/quality_box.h"

namespace pictavor {
namespace {

namespace id = control_id;

// A view on a store with the catalogue entered, shown in a window of the
// main window's width.
class ViewTest : public testing::Test {
  protected:
    // As at a first start: the catalogue entered, then loaded from a hive
    // that holds nothing yet.
    void SetUp() override {
        // The catalogue goes in before loading, here and where a store is reloaded from a saved
        // hive.
        EnterCatalogue(store_);
        Registry empty(folder_.path() / "empty.reg");
        LoadSettings(store_, empty, kProductPath);
    }

    // The controls show the store as it stands now, so a test sets the stored values it needs
    // first. The view reads its time from now_, which stays put until a test moves it.
    CView& Build(bool full) {
        view_ = std::make_unique<CView>(full, store_);
        view_->SetTickSource([this] { return now_; });
        view_->OnCreate();
        view_->resize(700, 600);
        view_->show();
        return *view_;
    }

    template <typename T>
    T* Control(int panel, int control) {
        return FindControlAs<T>(&view_->Panel(panel), control);
    }

    void ClickTitleBar(int index) {
        const PanelRect header = view_->GetPanelRect(index, true);
        // The title strip is the lower part of the header, so its middle lies half a title above
        // the header's end. With a header of 30 and a title of 20, the click falls 20 below the
        // top.
        const int y = header.top + view_->m_cyHeader - view_->m_cyTitle / 2;
        QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(header.left + 40, y));
        now_ += 10000;  // let the animation end
        view_->OnTimer();
    }

    static QStringList Labels(const QComboBox* combo) {
        QStringList labels;
        for (int i = 0; i < combo->count(); ++i) {
            labels << combo->itemText(i);
        }
        return labels;
    }

    TestFolder folder_;
    // Declared before the view, so it is still there when the view is destroyed.
    SettingValues store_;
    std::unique_ptr<CView> view_;
    std::uint32_t now_ = 1000;
};

// Relative luminance of a colour as contrast rules define it.
double Luminance(QRgb rgb) {
    const auto channel = [](int value) {
        // Scales 0 to 255 down to 0 to 1 and undoes the sRGB curve, which is a straight line for
        // the darkest values and a power above them.
        const double v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

// The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
// give 1, and black on white gives 1.05 / 0.05 = 21.
double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text drawn in `area` of a rendered picture: the most
// frequent colour is the background, the pixel farthest from it the text.
double TextContrast(const QImage& picture, const QRect& area) {
    std::map<QRgb, int> counts;
    // bottom() and right() of a QRect are its last row and column, hence the inclusive ends.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[picture.pixel(x, y)];
        }
    }
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, count] : counts) {
        // On equal counts the colour that comes first in the map's order stays.
        if (count > most) {
            most = count;
            background = colour;
        }
    }
    // 1 is the least a contrast can be; an empty area keeps it and so fails the caller's check.
    // Taking the farthest pixel passes over the weaker blends at the edges of the letters.
    double best = 1.0;
    for (const auto& [colour, count] : counts) {
        best = std::max(best, Contrast(colour, background));
    }
    return best;
}

// Puts a palette on the application for one test.
class PaletteScope {
  public:
    explicit PaletteScope(const QPalette& palette) : saved_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    // Runs on an early return too, so a failed assertion does not leave its palette to later
    // tests.
    ~PaletteScope() { QApplication::setPalette(saved_); }

  private:
    QPalette saved_;
};

// Every text of the panels stands out from what it is drawn on, under a
// light and under a dark palette; the light one keeps the designed colour.
TEST(ViewColoursTest, EveryTextHasStrongContrastUnderALightAndADarkPalette) {
    QPalette light;  // Qt's own light palette
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    light.setColor(QPalette::WindowText, Qt::black);
    for (const bool isDark : {false, true}) {
        SCOPED_TRACE(isDark ? "dark" : "light");
        // Set before the view is made and restored after it is gone, since the view is declared
        // later in this loop.
        PaletteScope scope(isDark ? palettes::DarkPalette() : light);
        SettingValues store;
        EnterCatalogue(store);
        store.Text(setting::kDestPath, u"/home/ann/out");
        // These flags mean collapsed; false keeps the two panels open so that their texts are
        // drawn and can be measured.
        for (std::u16string_view collapsed : {setting::kPanel1, setting::kPanel2}) {
            store.Flag(collapsed, false);
        }
        CView view(true, store);
        view.OnCreate();
        view.resize(700, 600);
        view.show();
        QApplication::processEvents();
        const QImage picture = view.grab().toImage();
        const QWidget& destination = view.Panel(1);
        // The picture covers the whole view, while the label and the edit box give their geometry
        // relative to the panel; this offset joins the two.
        const QPoint origin = destination.pos();
        auto* label = destination.findChild<QLabel*>();
        auto* navigate = FindControlAs<QCheckBox>(&destination, id::kNavigateAfterConversion);
        auto* edit = FindControlAs<QLineEdit>(&destination, id::kDestPath);
        auto* uppercase = FindControlAs<QCheckBox>(&view.Panel(2), id::kFileNameUppercase);
        ASSERT_TRUE(label && navigate && edit && uppercase);
        // A check box's text only: its box has a frame of its own.
        const auto checkText = [](const QCheckBox* box) {
            QStyleOptionButton option;
            // Copies the box's size, font metrics and state, from which the style works out where
            // the text sits.
            option.initFrom(box);
            const QRect text =
                box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            return text.translated(box->mapTo(box->window(), QPoint(0, 0)));
        };
        // All areas are in the view's coordinates. The edit box loses 3 pixels on each side, so
        // that its frame cannot pass for text.
        const std::pair<const char*, QRect> texts[] = {
            {"Destination Format:", label->geometry().translated(origin)},
            {"Navigate to destination folder after conversion", checkText(navigate)},
            {"Set uppercase for result file name", checkText(uppercase)},
            {"the destination box", edit->geometry().translated(origin).adjusted(3, 3, -3, -3)},
            {"the title Destination Folder", view.TitleTextRect(1).ToQRect()},
        };
        picture.save(isDark ? "/tmp/dark.png" : "/tmp/light.png");
        for (const auto& [what, area] : texts) {
            // 4.5 is the ratio WCAG asks of normal-size text at level AA. The area is clipped
            // because pixel() must not be asked for points outside the picture.
            EXPECT_GE(TextContrast(picture, area & picture.rect()), 4.5) << what;
        }
        if (!isDark) {
            EXPECT_EQ(destination.palette().color(QPalette::Window), PANEL_BACK_COLOR);
        }
    }
}

TEST_F(ViewTest, TheReducedEditionShowsTheFolderPanelsAndStillStoresTheHiddenOnes) {
    // Values that belong to panels this edition hides, set to see whether a save keeps them.
    store_.Number(setting::kWidth, 640);
    store_.Number(setting::kResizeType, 2);
    store_.Text(setting::kRenameCommand, u"{title}_{###}.{ext}");
    store_.Flag(setting::kMirror, true);
    Build(false);
    ASSERT_EQ(view_->GetPanelCount(), 2);
    EXPECT_EQ(view_->m_aPanels[0].pszTitle, u"Source Folder");
    EXPECT_EQ(view_->m_aPanels[1].pszTitle, u"Destination Folder");
    // Panels 2 to 4 are left out of the count but can still be asked for: they exist and are just
    // not shown.
    for (int hidden = 2; hidden < CView::kPanelCount; ++hidden) {
        EXPECT_FALSE(view_->Panel(hidden).isVisible()) << hidden;
    }
    view_->SavePanels();
    // A save writes the hidden panels as collapsed, though the full edition opens them at a first
    // start. The settings inside them come back as they were.
    EXPECT_TRUE(store_.Flag(setting::kPanel2));
    EXPECT_TRUE(store_.Flag(setting::kPanel3));
    EXPECT_TRUE(store_.Flag(setting::kPanel4));
    EXPECT_FALSE(store_.Flag(setting::kPanel0));
    EXPECT_EQ(store_.Number(setting::kWidth), 640u);
    EXPECT_EQ(store_.Number(setting::kResizeType), 2u);
    EXPECT_EQ(store_.Text(setting::kRenameCommand), u"{title}_{###}.{ext}");
    EXPECT_TRUE(store_.Flag(setting::kMirror));
}

TEST_F(ViewTest, TheFullEditionShowsFivePanelsWithTheStoredCollapsedStatesAtOnce) {
    store_.Flag(setting::kPanel1, true);
    store_.Flag(setting::kPanel3, true);
    Build(true);
    ASSERT_EQ(view_->GetPanelCount(), 5);
    const std::u16string titles[] = {u"Source Folder", u"Destination Folder", u"Renaming",
                                     u"Resize Options", u"Effects"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(view_->m_aPanels[i].pszTitle, titles[i]);
        EXPECT_EQ(view_->IsPanelExpanded(i), i != 1 && i != 3) << i;
        // cyCurrent is 0 for a folded panel and equals cyFull for an open one. Nothing lies in
        // between and no timer runs, so the stored states are taken over without an animation.
        EXPECT_EQ(view_->m_aPanels[i].cyCurrent, i == 1 || i == 3 ? 0 : view_->m_aPanels[i].cyFull);
    }
    EXPECT_FALSE(view_->IsTimerRunning());
}

TEST_F(ViewTest, ATitleBarClickIsStoredAsTheCollapsedState) {
    Build(true);
    // One click folds and a second one opens again: panels 0 and 2 end collapsed, panel 4 is back
    // open, and 1 and 3 were not touched.
    ClickTitleBar(0);
    ClickTitleBar(4);
    ClickTitleBar(4);
    ClickTitleBar(2);
    view_->SavePanels();
    EXPECT_TRUE(store_.Flag(setting::kPanel0));
    EXPECT_FALSE(store_.Flag(setting::kPanel1));
    EXPECT_TRUE(store_.Flag(setting::kPanel2));
    EXPECT_FALSE(store_.Flag(setting::kPanel3));
    EXPECT_FALSE(store_.Flag(setting::kPanel4));
}

TEST_F(ViewTest, EachComboListsItsTableInOrderAndAStoredRowOutsideShowsRowZero) {
    // 99 is past the last of the 19 formats, while 4 is a row the depth list has; the first falls
    // back to row 0 and the second is shown.
    store_.Number(setting::kFormat, 99);
    store_.Number(setting::kBpp, 4);
    Build(true);
    auto* format = Control<QComboBox>(1, id::kFormat);
    auto* resize = Control<QComboBox>(3, id::kResizeType);
    auto* depth = Control<QComboBox>(4, id::kBpp);
    QStringList formats, resizers, depths;
    for (std::size_t i = 0; i < FormatTable::Instance().Count(); ++i) {
        formats << QString::fromStdU16String(std::u16string(FormatTable::Instance().Row(i).Label));
    }
    for (std::size_t i = 0; i < ResizerTable::Instance().Count(); ++i) {
        resizers << QString::fromStdU16String(
            std::u16string(ResizerTable::Instance().Row(i).Label()));
    }
    // The depths as a user reads them, written out rather than taken from the
    // table the panel itself reads.
    depths = {"Remain Original", "1 bit per pixel", "2 bit per pixel", "3 bit per pixel",
              "4 bit per pixel", "5 bit per pixel", "6 bit per pixel", "7 bit per pixel",
              "8 bit per pixel", "24 bit per pixel"};
    EXPECT_EQ(Labels(format), formats);
    EXPECT_EQ(Labels(resize), resizers);
    EXPECT_EQ(Labels(depth), depths);
    // The expected labels come from the table itself, so the count is pinned separately to notice
    // a lost or added row.
    EXPECT_EQ(formats.size(), 19);
    EXPECT_EQ(format->currentIndex(), 0);
    EXPECT_EQ(depth->currentIndex(), 4);
    // Falling back to row zero is for show; the 99 stays in the store after loading.
    EXPECT_EQ(store_.Number(setting::kFormat), 99u);
}

TEST_F(ViewTest, TheResizeTypeEnablesTheBoxesItUsesAndHandsThemToItsStrategy) {
    store_.Number(setting::kResizeType, 3);
    store_.Number(setting::kWidth, 640);
    store_.Number(setting::kHeight, 480);
    store_.Number(setting::kPercentage, 50);
    Build(true);
    struct Row {
        bool width, height, percentage;
    };
    // Indexed by the row of the resize type list. Row 3, Fixed Width, needs the width and nothing
    // else.
    const Row rows[] = {{false, false, false}, {false, false, true}, {true, true, false},
                        {true, false, false},  {false, true, false}, {true, true, false}};
    // A number box and its arrows have to switch together, or the arrows could change a number
    // whose box is off.
    auto check = [&](int row) {
        EXPECT_EQ(Control<NumberBox>(3, id::kWidth)->isEnabled(), rows[row].width) << row;
        EXPECT_EQ(Control<QWidget>(3, id::kWidthArrows)->isEnabled(), rows[row].width) << row;
        EXPECT_EQ(Control<NumberBox>(3, id::kHeight)->isEnabled(), rows[row].height) << row;
        EXPECT_EQ(Control<QWidget>(3, id::kHeightArrows)->isEnabled(), rows[row].height) << row;
        EXPECT_EQ(Control<NumberBox>(3, id::kPercentage)->isEnabled(), rows[row].percentage);
        EXPECT_EQ(Control<QWidget>(3, id::kPercentageArrows)->isEnabled(), rows[row].percentage);
    };
    auto* type = Control<QComboBox>(3, id::kResizeType);
    EXPECT_EQ(type->currentText(), QStringLiteral("Fixed Width"));
    check(3);

    // The user picks each row with the keyboard, from the first to the last.
    type->setFocus();
    // Home jumps from the stored row 3 to row 0, where the walk starts.
    QTest::keyClick(type, Qt::Key_Home);
    for (int row = 0; row < 6; ++row) {
        ASSERT_EQ(type->currentIndex(), row);
        check(row);
        // The parameters are read from the shared table, not from the view. All three numbers are
        // expected for every row, even where the row leaves their boxes disabled.
        const ResizeParameters handed = ResizerTable::Instance().Row(row).Parameters();
        EXPECT_EQ(handed.Width, 640);
        EXPECT_EQ(handed.Height, 480);
        EXPECT_EQ(handed.Percentage, 50);
        // On the last row there is nothing below, so this key leaves row 5 selected, and that is
        // what the save writes.
        QTest::keyClick(type, Qt::Key_Down);
    }
    // Nothing is stored until the panels are.
    EXPECT_EQ(store_.Number(setting::kResizeType), 3u);
    view_->SavePanels();
    EXPECT_EQ(store_.Number(setting::kResizeType), 5u);
    // Disabled boxes keep and store their numbers.
    EXPECT_EQ(store_.Number(setting::kPercentage), 50u);
}

TEST_F(ViewTest, TypedTextReachesTheStoreOnlyWhenThePanelsAreStored) {
    store_.Text(setting::kSourcePath, u"/stored");
    Build(false);
    auto* source = Control<QLineEdit>(0, id::kSourcePath);
    EXPECT_EQ(source->text(), QStringLiteral("/stored"));
    source->selectAll();
    QTest::keyClicks(source, QStringLiteral("/home/ann/in"));
    EXPECT_EQ(store_.Text(setting::kSourcePath), u"/stored");
    view_->SavePanels();
    EXPECT_EQ(store_.Text(setting::kSourcePath), u"/home/ann/in");
}

// A first run (nothing stored) turns photos upright, puts transparency on
// white, keeps metadata, replaces existing outputs and reads only the folder
// itself; every choice stores what the user sets and shows what is stored.
TEST_F(ViewTest, ThePictureAndSaveChoicesShowTheirDefaultsAndStoreWhatIsSet) {
    Build(true);
    auto* upright = Control<QCheckBox>(1, id::kAutoOrient);
    auto* srgb = Control<QCheckBox>(1, id::kColourToSrgb);
    auto* background = Control<ColourButton>(1, id::kBackgroundColour);
    auto* existing = Control<QComboBox>(1, id::kExistingFiles);
    auto* keep = Control<QCheckBox>(1, id::kKeepMetadata);
    auto* location = Control<QCheckBox>(1, id::kRemoveLocation);
    auto* subfolders = Control<QCheckBox>(0, id::kReadFromSubfolders);
    auto* structure = Control<QCheckBox>(0, id::kSaveFolderStructure);
    auto* filter = Control<QComboBox>(3, id::kResizeFilter);
    ASSERT_TRUE(upright && srgb && background && existing && keep && location && subfolders &&
                structure && filter);
    EXPECT_TRUE(upright->isChecked());
    EXPECT_FALSE(srgb->isChecked());
    EXPECT_EQ(background->Colour(), QColor(Qt::white));
    EXPECT_EQ(Labels(existing), (QStringList{"Replace", "Skip", "Keep both"}));
    EXPECT_EQ(existing->currentIndex(), 0);
    EXPECT_TRUE(keep->isChecked());
    EXPECT_FALSE(location->isChecked());
    // Removing the location matters only while metadata is kept, so this box is on as long as the
    // one above it is ticked.
    EXPECT_TRUE(location->isEnabled());
    EXPECT_FALSE(subfolders->isChecked());
    EXPECT_TRUE(structure->isChecked());
    EXPECT_FALSE(structure->isEnabled());  // without subfolders it means nothing
    ASSERT_EQ(filter->count(), 2);
    EXPECT_EQ(filter->itemText(1), QStringLiteral("Smooth"));
    EXPECT_EQ(filter->currentIndex(), 0);
    // The full edition's first start names and sizes as documented, not
    // with an empty template and sizes of 0.
    EXPECT_EQ(Control<QLineEdit>(2, id::kRenameCommand)->text(), QStringLiteral("{title}.{ext}"));
    for (const int box : {id::kWidth, id::kHeight, id::kPercentage}) {
        EXPECT_EQ(Control<QLineEdit>(3, box)->text(), QStringLiteral("100")) << box;
    }
    for (int panel = 0; panel < CView::kPanelCount; ++panel) {
        EXPECT_TRUE(view_->IsPanelExpanded(panel)) << panel;
    }

    upright->setFocus();
    QTest::keyClick(upright, Qt::Key_Space);
    srgb->setChecked(true);
    background->SetColour(Qt::black);
    existing->setCurrentIndex(1);
    location->setChecked(true);
    // Turning metadata off disables the location box but leaves its tick, which is still stored
    // below.
    keep->setChecked(false);
    EXPECT_FALSE(location->isEnabled());
    subfolders->setChecked(true);
    EXPECT_TRUE(structure->isEnabled());
    structure->setChecked(false);
    filter->setCurrentIndex(1);
    view_->SavePanels();
    // The flag is the opposite of the box: with the tick for upright photos taken away, it is
    // true.
    EXPECT_TRUE(store_.Flag(setting::kKeepStoredOrientation));
    EXPECT_TRUE(store_.Flag(setting::kColourToSrgb));
    // The colour is stored as text, two hex digits each for red, green and blue.
    EXPECT_EQ(store_.Text(setting::kBackgroundColour), u"#000000");
    EXPECT_EQ(store_.Number(setting::kExistingFiles), 1u);
    EXPECT_FALSE(store_.Flag(setting::kKeepMetadata));
    EXPECT_TRUE(store_.Flag(setting::kRemoveLocation));
    EXPECT_TRUE(store_.Flag(setting::kReadFromSubfolders));
    EXPECT_FALSE(store_.Flag(setting::kSaveFolderStructure));
    EXPECT_EQ(store_.Number(setting::kResizeFilter), 1u);

    // And back from the store, as at the next start.
    store_.Text(setting::kBackgroundColour, u"#102030");
    store_.Number(setting::kExistingFiles, 2);
    store_.Flag(setting::kKeepMetadata, true);
    store_.Flag(setting::kReadFromSubfolders, false);
    // Refills the same controls, and the enabled states follow: with metadata kept again the
    // location box is on, and with subfolders off the structure box is off.
    view_->LoadPanels();
    EXPECT_EQ(background->Colour(), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(existing->currentIndex(), 2);
    EXPECT_TRUE(keep->isChecked());
    EXPECT_TRUE(location->isEnabled());
    EXPECT_FALSE(subfolders->isChecked());
    EXPECT_FALSE(structure->isEnabled());
}

// The quality box shows the chosen format's quality, "Default (N)" until one
// is set, is off for formats without one, and each format keeps its own.
TEST_F(ViewTest, EachLossyFormatRemembersItsOwnQuality) {
    // Finds a list row by its format code, so the test does not depend on the order of the table.
    // It gives -1 if no row has the code, which would leave the combo box without a selection.
    const auto rowOf = [](std::uint32_t code) {
        for (std::size_t row = 0; row < FormatTable::Instance().Count(); ++row) {
            if (FormatTable::Instance().Row(row).Type == code) {
                return static_cast<int>(row);
            }
        }
        return -1;
    };
    // Set for WebP alone, so that JPEG starts without a quality of its own.
    store_.Number(setting::kQualityWebp, 70);
    Build(true);
    auto* format = Control<QComboBox>(1, id::kFormat);
    auto* quality = Control<QualityBox>(1, id::kQuality);
    ASSERT_TRUE(format && quality);
    EXPECT_FALSE(quality->isEnabled());  // the files' own formats

    format->setCurrentIndex(rowOf(kFormatJpg));
    EXPECT_TRUE(quality->isEnabled());
    // 0 stands for a quality that was not set; the box then shows the default in words instead of
    // the number.
    EXPECT_EQ(quality->value(), 0);
    EXPECT_EQ(quality->text(), QStringLiteral("Default (90)"));
    quality->setFocus();
    QTest::keyClick(quality, Qt::Key_Down);  // from the default, one step below it
    EXPECT_EQ(quality->value(), 89);

    format->setCurrentIndex(rowOf(kFormatWebp));
    EXPECT_EQ(quality->value(), 70);
    quality->setValue(55);
    // PNG has no quality, so the box goes off; passing through it must not disturb the 89 that
    // JPEG holds.
    format->setCurrentIndex(rowOf(kFormatPng));
    EXPECT_FALSE(quality->isEnabled());
    format->setCurrentIndex(rowOf(kFormatJpg));
    EXPECT_EQ(quality->value(), 89);

    view_->SavePanels();
    // Both changed numbers are stored, although JPEG alone is selected at the time. AVIF was left
    // alone and stays at 0.
    EXPECT_EQ(store_.Number(setting::kQualityJpeg), 89u);
    EXPECT_EQ(store_.Number(setting::kQualityWebp), 55u);
    EXPECT_EQ(store_.Number(setting::kQualityAvif), 0u);
    EXPECT_EQ(store_.Number(setting::kFormat), static_cast<std::uint32_t>(rowOf(kFormatJpg)));
}

TEST_F(ViewTest, AStoredEmptyTemplateStaysEmpty) {
    // Set after SetUp has filled in the first-start template, so it replaces {title}.{ext};
    // building the view must not bring that back.
    store_.Text(setting::kRenameCommand, u"");
    Build(true);
    EXPECT_EQ(Control<QLineEdit>(2, id::kRenameCommand)->text(), QString());
}

// Tab moves through the panels' controls, each panel's title bar first. The
// panels of the original window took no Tab at all; reaching every setting
// from the keyboard is an accessibility mend.
TEST_F(ViewTest, TabMovesThroughTheTitleBarsAndThePanelsControlsInCreationOrder) {
    Build(true);
    view_->activateWindow();
    // The keys below go to the application's focus widget, which needs an active window, hence the
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    Control<QLineEdit>(0, id::kSourcePath)->setFocus();
    constexpr int kBar = -1;  // the panel's title bar
    // Begins with what follows the source box, where the focus is set. The folder structure box
    // and the quality box are absent because both are disabled at a first start and Tab passes
    // over disabled controls. The walk ends at the first control of the resize panel.
    const std::pair<int, int> order[] = {{0, id::kSourceBrowse},
                                         {0, id::kSourceNavigate},
                                         {0, id::kReadFromSubfolders},
                                         {1, kBar},
                                         {1, id::kDestPath},
                                         {1, id::kDestBrowse},
                                         {1, id::kDestNavigate},
                                         {1, id::kNavigateAfterConversion},
                                         {1, id::kFormat},
                                         {1, id::kExistingFiles},
                                         {1, id::kAutoOrient},
                                         {1, id::kColourToSrgb},
                                         {1, id::kBackgroundColour},
                                         {1, id::kKeepMetadata},
                                         {1, id::kRemoveLocation},
                                         {2, kBar},
                                         {2, id::kRenameCommand},
                                         {2, id::kRenameMenu},
                                         {2, id::kFileNameUppercase},
                                         {3, kBar},
                                         {3, id::kResizeType}};
    for (const auto& [panel, control] : order) {
        // Sent to whatever has the focus at that moment, as each press moves it on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // A title bar has no control id here, so it is known by its accessible name and by being a
        // direct child of the view.
        if (control == kBar) {
            EXPECT_EQ(focus->accessibleName(),
                      QString::fromStdU16String(view_->Panel(panel).Title()));
            EXPECT_EQ(focus->parentWidget(), view_.get());
        } else {
            EXPECT_EQ(focus, Control<QWidget>(panel, control)) << panel << " " << control;
        }
    }
}

// Tabs from the Source Folder box to the given title bar and returns it.
QWidget* TabToTitleBar(CView& view, const QString& title) {
    FindControlAs<QLineEdit>(&view.Panel(0), control_id::kSourcePath)->setFocus();
    // The limit ends the search with nullptr if the title bar is not reached; Tab could otherwise
    // go round for ever.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // The parent is checked as well, so a control inside a panel that bears the same name is
        // not taken for the title bar.
        if (focus != nullptr && focus->parentWidget() == &view &&
            focus->accessibleName() == title) {
            return focus;
        }
    }
    return nullptr;
}

// A title bar with the focus folds and unfolds its panel with Space and Enter,
// and is told to assistive tools as an expandable button with its state.
TEST_F(ViewTest, AFocusedTitleBarFoldsItsPanelByKeyAndTellsItsState) {
    Build(true);
    view_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    QWidget* bar = TabToTitleBar(*view_, QStringLiteral("Renaming"));
    ASSERT_NE(bar, nullptr);
    // Qt owns this interface. It is kept for the whole test, and its state is asked for anew after
    // each key.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Renaming"));
    EXPECT_TRUE(accessible->state().expandable);
    bool expanded = true;
    // The panel starts open: Space folds it, Return opens it, the keypad's Enter folds it and
    // Space opens it again. That leaves the toggle action after the loop an open panel to fold.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        QTest::keyClick(bar, key);
        now_ += 10000;  // let the animation end
        view_->OnTimer();
        expanded = !expanded;
        EXPECT_EQ(view_->IsPanelExpanded(2), expanded);
        EXPECT_EQ(accessible->state().expanded, expanded);
        EXPECT_EQ(accessible->state().checked, expanded);
        // Folding must leave the focus where it was, or a keyboard user would lose their place.
        EXPECT_EQ(QApplication::focusWidget(), bar);
    }
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    now_ += 10000;
    view_->OnTimer();
    EXPECT_FALSE(view_->IsPanelExpanded(2));
}

// With the panels taller than the view, every control Tab reaches is scrolled
// into sight.
TEST_F(ViewTest, TheViewScrollsToShowTheFocusedControl) {
    Build(true);
    view_->resize(700, 260);
    view_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    ASSERT_TRUE(view_->VerticalScrollBar().isVisible());
    Control<QLineEdit>(0, id::kSourcePath)->setFocus();
    int lowest = 0;
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // Tab may lead out of the view before the 30 presses are used up.
        if (focus == nullptr || !view_->isAncestorOf(focus)) {
            break;
        }
        // A control sits inside a panel, so its place is mapped to the view, whose visible part
        // runs from 0 to its height.
        const QRect shown(focus->mapTo(view_.get(), QPoint(0, 0)), focus->size());
        EXPECT_GE(shown.top(), 0) << i;
        EXPECT_LE(shown.bottom(), view_->height()) << i;
        // Keeps the farthest position reached, since Tab may come round to the first controls and
        // scroll back up.
        lowest = std::max(lowest, view_->ScrollPosition());
    }
    EXPECT_GT(lowest, 0);  // it had to scroll to get there
}

// The wheel scrolls the view over a panel and over a title bar; a click on a
// scroll arrow moves about one title bar's height.
TEST_F(ViewTest, TheWheelAndTheScrollArrowsScrollByLines) {
    Build(true);
    view_->resize(700, 260);
    ASSERT_TRUE(view_->VerticalScrollBar().isVisible());
    const auto wheelAt = [this](QPoint at) {
        // childAt gives the innermost widget under the point, where a real wheel event would
        // arrive first; null means the point is on the view itself.
        QWidget* target = view_->childAt(at);
        if (target == nullptr) {
            target = view_.get();
        }
        const QPoint local = target->mapFrom(view_.get(), at);
        // An angle of -120 is one notch of a common mouse wheel, turned towards the user.
        QWheelEvent event(local, view_->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    const PanelRect body = view_->GetPanelRect(1, false);
    wheelAt(QPoint(body.left + 5, body.bottom - 5));  // over the Destination panel
    const int afterPanel = view_->ScrollPosition();
    EXPECT_GT(afterPanel, 0);
    // Asked for after the first scroll, so that the point fits where the title bar is now.
    const PanelRect title = view_->GetPanelRect(2, true);
    wheelAt(QPoint(title.left + 60, title.top + view_->m_cyHeader / 2));  // over a title bar
    EXPECT_GT(view_->ScrollPosition(), afterPanel);

    // Back to the top, so that the position after the click is that click's step alone.
    view_->OnVScroll(CCollapsiblePanelImpl::SB_TOP);
    auto* bar = const_cast<QScrollBar*>(&view_->VerticalScrollBar());
    // Four pixels above the end of the bar, which is on its down arrow.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                      QPoint(bar->width() / 2, bar->height() - 4));
    EXPECT_EQ(view_->ScrollPosition(), view_->m_cyTitle);
}

TEST_F(ViewTest, ASettingsRoundTripThroughTheHiveShowsTheSameView) {
    TestFolder folder;
    Registry registry(folder.path() / "Pictavor.reg");
    // This value goes in through the store and is not touched in its control. The others are set
    // in the controls, so the save has to carry both kinds.
    store_.Text(setting::kSourcePath, u"/home/ann/in");
    Build(true);
    Control<QLineEdit>(1, id::kDestPath)->setText(QStringLiteral("/home/ann/out"));
    QTest::mouseClick(Control<QCheckBox>(1, id::kNavigateAfterConversion), Qt::LeftButton);
    Control<QComboBox>(1, id::kFormat)->setCurrentIndex(4);
    Control<NumberBox>(3, id::kHeight)->setText(QStringLiteral("321"));
    QTest::mouseClick(Control<QCheckBox>(4, id::kNegative), Qt::LeftButton);
    ClickTitleBar(3);
    view_->SavePanels();
    ASSERT_TRUE(SaveSettings(store_, registry, kProductPath));

    SettingValues reloaded;
    EnterCatalogue(reloaded);
    // A second registry on the same path, so the values have to come from the file and not from
    // the first object's memory.
    Registry again(folder.path() / "Pictavor.reg");
    LoadSettings(reloaded, again, kProductPath);
    // This view is not shown; its controls and panel states can be read right after OnCreate.
    CView second(true, reloaded);
    second.OnCreate();
    auto* dest = FindControlAs<QLineEdit>(&second.Panel(1), id::kDestPath);
    EXPECT_EQ(dest->text(), QStringLiteral("/home/ann/out"));
    EXPECT_EQ(FindControlAs<QLineEdit>(&second.Panel(0), id::kSourcePath)->text(),
              QStringLiteral("/home/ann/in"));
    EXPECT_TRUE(
        FindControlAs<QCheckBox>(&second.Panel(1), id::kNavigateAfterConversion)->isChecked());
    EXPECT_EQ(FindControlAs<QComboBox>(&second.Panel(1), id::kFormat)->currentIndex(), 4);
    EXPECT_EQ(FindControlAs<NumberBox>(&second.Panel(3), id::kHeight)->text(),
              QStringLiteral("321"));
    EXPECT_TRUE(FindControlAs<QCheckBox>(&second.Panel(4), id::kNegative)->isChecked());
    // Panel 3 is the one folded by the title bar click before the save.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(second.IsPanelExpanded(i), i != 3) << i;
    }
}

}  // namespace
}  // namespace pictavor

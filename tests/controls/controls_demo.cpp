// Renders the custom controls to PNG files in the folder given as the first
// argument: a panel container with three panels (one collapsed, one with a
// long title), a dialog with a menu button, its menu, and the artwork.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <cstdio>

#include "screenshot_file.h"

#include "controls/button_menu.h"
#include "controls/collapsible_panel.h"
#include "controls/image_list.h"
#include "resources/artwork.h"

namespace {

using pictavor::CButtonMenuCustom;
using pictavor::CCollapsiblePanelImpl;

// The width is fixed at 300 and the height comes from the layout's size hint, so the rows must be
// added before the resize. The layout makes the edit and the check box children of the panel,
// which then deletes them.
QWidget* MakeFolderPanel(const QString& label, const QString& path) {
    auto* panel = new QWidget;  // adopted by the container
    panel->setAutoFillBackground(true);
    auto* layout = new QFormLayout(panel);
    layout->addRow(label, new QLineEdit(path));
    layout->addRow(new QCheckBox(QStringLiteral("Open the folder after converting")));
    panel->resize(300, panel->sizeHint().height());
    return panel;
}

using pictavor::testing::SaveScreenshot;

// Cells are 72 pixels wide: a 64-pixel icon with 4 pixels on either side. The icons start at x =
// 4, 76 and 148, which leaves x = 220 for the two strip images, drawn 32 pixels apart in the
// fourth cell. Another icon needs a wider sheet.
QPixmap ArtworkSheet() {
    QPixmap sheet(4 * 72, 72);
    sheet.fill(QColor(195, 199, 211));
    QPainter painter(&sheet);
    const int icons[] = {pictavor::kIconPanelExpanded, pictavor::kIconPanelCollapsed,
                         pictavor::kIconApplication};
    int x = 4;
    for (int id : icons) {
        pictavor::LoadIconResource(id).paint(&painter, QRect(x, 4, 64, 64));
        x += 72;
    }
    const pictavor::ImageList strip(pictavor::LoadBitmapResource(pictavor::kBitmapPanelImages),
                                    pictavor::kPanelImageWidth,
                                    QColor::fromRgb(pictavor::kPanelImagesMaskRgb));
    strip.Draw(painter, 0, QPoint(x, 20));
    strip.Draw(painter, 1, QPoint(x + 32, 20));
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    // Widgets and pixmaps need a QApplication, so it comes before them.
    QApplication app(argc, argv);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    // mkpath also creates missing parent folders.
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "controls_demo: cannot create %s\n", qPrintable(dir.path()));
        return 1;
    }

    CCollapsiblePanelImpl panels;
    panels.m_hIconExpanded = pictavor::LoadIconResource(pictavor::kIconPanelExpanded);
    panels.m_hIconCollapsed = pictavor::LoadIconResource(pictavor::kIconPanelCollapsed);
    panels.m_dwExtStyle = pictavor::COLLAPSE_NOSCROLLBAR;
    panels.AddPanel(
        MakeFolderPanel(QStringLiteral("Folder:"), QStringLiteral("/home/ann/Pictures")),
        QStringLiteral("Source Folder"));
    panels.AddPanel(MakeFolderPanel(QStringLiteral("Folder:"), QStringLiteral("/tmp/out")),
                    QStringLiteral("Destination Folder"));
    panels.AddPanel(MakeFolderPanel(QStringLiteral("Template:"), QStringLiteral("{title}.{ext}")),
                    QStringLiteral("Renaming options with a title far too long to fit its bar"));
    panels.ExpandPanel(1, false, false);
    panels.resize(340, 300);
    panels.show();

    QWidget dialog;
    dialog.resize(260, 60);
    auto* edit = new QLineEdit(QStringLiteral("{title}_{counter}.{ext}"), &dialog);
    edit->setGeometry(10, 18, 200, 24);
    auto* button = new QPushButton(QStringLiteral("..."), &dialog);
    button->setGeometry(216, 18, 28, 24);
    // Declared after the dialog and so destroyed before it, while the button it is attached to
    // still exists.
    CButtonMenuCustom menu;
    menu.SubclassWindow(button);
    for (const char* item : {"{title}", "{ext}", "{bpp}", "{counter:3}"}) {
        menu.AddItem(QString::fromLatin1(item));
    }
    menu.BuildMenu(button);
    dialog.show();

    // grab renders a widget at once, so no event loop is run. From the second save on, the call
    // stands left of "&& ok" so that it runs even after an earlier one failed; one failure still
    // makes the exit status 1.
    bool ok = SaveScreenshot(panels.grab(), dir, "panels.png");
    ok = SaveScreenshot(dialog.grab(), dir, "menu_button.png") && ok;
    // setDown changes the drawn state without emitting pressed. It comes after the dialog grab, so
    // menu_button.png shows the button up.
    button->setDown(true);
    ok = SaveScreenshot(button->grab(), dir, "menu_button_pressed.png") && ok;
    // Nothing here pops the menu up, so it is sized to its contents before the grab.
    menu.Menu()->adjustSize();
    ok = SaveScreenshot(menu.Menu()->grab(), dir, "menu.png") && ok;
    ok = SaveScreenshot(ArtworkSheet(), dir, "artwork.png") && ok;
    return ok ? 0 : 1;
}

// Renders the program's windows to PNG files in the folder given as the
// first argument, so that their look can be checked by eye.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>

#include <cstdio>

#include <filesystem>
#include "screenshot_file.h"

#include "settings/setting_catalogue.h"
#include "settings/setting_values.h"
#include "ui/about_dialog.h"
#include "ui/control_panel.h"
#include "ui/main_frame.h"
#include "ui/panels.h"
#include "ui/view.h"

namespace {

using pictavor::testing::SaveScreenshot;

void FillSettings(pictavor::SettingValues& store) {
    using namespace pictavor::setting;
    pictavor::EnterCatalogue(store);
    for (auto panel : {kPanel0, kPanel1, kPanel2, kPanel3, kPanel4}) {
        store.Flag(panel, false);
    }
    store.Text(kSourcePath, u"/home/ann/Pictures/Holiday 2026");
    store.Text(kDestPath, u"/home/ann/Pictures/Holiday 2026/converted");
    store.Number(kFormat, 4);
    store.Number(kResizeType, 5);
    store.Number(kWidth, 1920);
    store.Number(kHeight, 1080);
    store.Flag(kNormalize, true);
}

QPixmap RenderView(bool full, bool collapseRenaming, int height) {
    pictavor::SettingValues store;
    FillSettings(store);
    store.Flag(pictavor::setting::kPanel2, collapseRenaming);
    pictavor::CView view(full, store);
    view.OnCreate();
    view.resize(700, height);
    view.show();
    return view.grab();
}

// The whole main window, idle or with a run part-way, on a settings file of
// its own in the output folder.
QPixmap RenderMainWindow(const QDir& dir, bool full, bool running) {
    pictavor::SettingValues store;
    const std::filesystem::path hive = dir.filePath(QStringLiteral("demo.reg")).toStdString();
    std::filesystem::remove(hive);
    pictavor::CMainFrame frame(u"Pictavor", full, {&store, hive});
    frame.OnCreate();
    FillSettings(store);
    for (int panel = 0; panel < pictavor::CView::kPanelCount; ++panel) {
        frame.View().Panel(panel).ToControls();
    }
    frame.show();
    if (running) {
        pictavor::ControlPanelDlg& panel = frame.ControlPanel();
        panel.ConvertButton()->setEnabled(false);
        panel.CancelButton()->setEnabled(true);
        panel.SetRange(10);
        panel.SetPosition(4);
    }
    QApplication::processEvents();
    QPixmap picture = frame.grab();
    std::filesystem::remove(hive);
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "ui_demo: cannot create %s\n", qPrintable(dir.path()));
        return 1;
    }
    bool ok = SaveScreenshot(RenderView(false, false, 275), dir, "view_reduced.png");
    ok = SaveScreenshot(RenderView(true, true, 560), dir, "view_full.png") && ok;
    ok = SaveScreenshot(RenderMainWindow(dir, false, false), dir, "main_reduced_idle.png") && ok;
    ok = SaveScreenshot(RenderMainWindow(dir, false, true), dir, "main_reduced_running.png") && ok;
    ok = SaveScreenshot(RenderMainWindow(dir, true, false), dir, "main_full_idle.png") && ok;
    ok = SaveScreenshot(RenderMainWindow(dir, true, true), dir, "main_full_running.png") && ok;
    pictavor::CAboutDlg about;
    about.show();
    ok = SaveScreenshot(about.grab(), dir, "about.png") && ok;
    return ok ? 0 : 1;
}

// Renders the program's windows to PNG files in the folder given as the
// first argument, so that their look can be checked by eye: both editions,
// idle, part-way through a run and after a run with failed files, under a
// light and under a dark palette. A second argument names the language the
// windows speak (de, fr, es; English unless given).
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>

#include <cmath>
#include <cstdio>

#include <filesystem>
#include "dark_palette.h"
#include "format_rows.h"
#include "screenshot_file.h"

#include "imaging/image.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"
#include "settings/setting_values.h"
#include "ui/about_dialog.h"
#include "ui/control_panel.h"
#include "ui/main_frame.h"
#include "ui/panels.h"
#include "ui/preview_window.h"
#include "ui/translations.h"
#include "ui/view.h"

namespace {

using pictavor::testing::SaveScreenshot;

// Enters the catalogue first and then sets the values the pictures need on top of it. A panel flag
// that is true means collapsed, so clearing all five leaves every panel open.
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

enum class Moment { kIdle, kRunning, kReported };

// Tells the control panel a run of ten files in which two failed, one was
// damaged and one's output was replaced by a later file's, as the worker
// would.
void ReportARun(pictavor::ControlPanelDlg& panel) {
    using pictavor::FileReport;
    panel.OnRunStart({10, pictavor::RunProblem::kNone});
    for (int i = 0; i < 10; ++i) {
        FileReport report;
        report.index = i;
        // Pads the number to four digits: indexes 0 to 8 give IMG_0001 to IMG_0009, index 9 gives
        // IMG_0010.
        report.fileName = u"IMG_" + std::u16string(i < 9 ? u"000" : u"00") +
                          QString::number(i + 1).toStdU16String() + u".jpg";
        // Indexes 3 and 7 fail, 5 is converted though damaged, and 8 is converted but then
        // replaced.
        report.converted = i != 3 && i != 7;
        report.outcome.status =
            report.converted ? pictavor::ImageStatus::kOk : pictavor::ImageStatus::kNotAnImage;
        report.outcome.damaged = i == 5;
        // Overrides the status set above, so that the two failures differ: index 3 has a plain
        // status, index 7 a refusal with an explanation long enough to show how the report lays it
        // out.
        if (i == 7) {
            report.outcome.status = pictavor::ImageStatus::kRefused;
            report.outcome.detail =
                "JPEG cannot store a palette picture: choose 24 bit per pixel (Effects) or PNG";
        }
        if (i == 8) {
            report.outcome.outputName = u"IMG_0009.png";
            report.replacedBy = u"IMG_0009.png";
        }
        panel.OnFileDone(report);
    }
    // No worker runs here, so the progress bar is filled by hand before the end of the run is
    // announced.
    panel.SetRange(10);
    panel.SetPosition(10);
    panel.OnConversionEnd();
}

QPixmap RenderView(bool full, bool collapseRenaming, int height) {
    pictavor::SettingValues store;
    FillSettings(store);
    // Has to follow FillSettings, which clears this flag along with the other panels'.
    store.Flag(pictavor::setting::kPanel2, collapseRenaming);
    pictavor::CView view(full, store);
    view.OnCreate();
    view.resize(700, height);
    view.show();
    return view.grab();
}

// The whole main window, idle or with a run part-way, on a settings file of
// its own in the output folder.
QPixmap RenderMainWindow(const QDir& dir, bool full, Moment moment, QPixmap* report = nullptr) {
    pictavor::SettingValues store;
    const std::filesystem::path hive = dir.filePath(QStringLiteral("demo.reg")).toStdString();
    // Removes what an interrupted earlier run may have left, so that the window does not start
    // from old settings. The file is deleted again once the picture is taken.
    std::filesystem::remove(hive);
    pictavor::CMainFrame frame(u"Pictavor", full, {&store, hive});
    frame.OnCreate();
    FillSettings(store);
    // The store was filled after OnCreate had built the panels, so each one is told to copy its
    // values into its controls; without this the picture would not show the sample settings.
    for (int panel = 0; panel < pictavor::CView::kPanelCount; ++panel) {
        frame.View().Panel(panel).ToControls();
    }
    frame.show();
    pictavor::ControlPanelDlg& panel = frame.ControlPanel();
    if (moment == Moment::kRunning) {
        // The buttons are switched by hand because no real conversion is started: four of ten
        // files are reported as done and the window is left at that point.
        panel.ConvertButton()->setEnabled(false);
        panel.CancelButton()->setEnabled(true);
        panel.OnRunStart({10, pictavor::RunProblem::kNone});
        for (int i = 0; i < 4; ++i) {
            pictavor::FileReport done;
            done.index = i;
            done.folder = u"2026-07 Lisbon";
            done.fileName = u"IMG_000" + QString::number(i + 1).toStdU16String() + u".jpg";
            done.converted = true;
            panel.OnFileDone(done);
        }
        panel.SetRange(10);
        panel.SetPosition(4);
    } else if (moment == Moment::kIdle && !full) {
        // The reduced edition's idle picture also shows a folder message; the full edition's is
        // left without one.
        frame.View().SourcePanel().ShowFolderProblem(
            QCoreApplication::translate("pictavor::ControlPanelDlg", "Folder not found"));
    } else if (moment == Moment::kReported) {
        ReportARun(panel);
        // The report dialog is optional. It is opened through its button, given a round of events
        // so that it is laid out before it is grabbed, and closed again before the main window's
        // own picture is taken.
        if (report != nullptr) {
            panel.DetailsButton()->click();
            QApplication::processEvents();
            *report = panel.ReportDialog()->grab();
            panel.ReportDialog()->close();
        }
    }
    QApplication::processEvents();
    QPixmap picture = frame.grab();
    std::filesystem::remove(hive);
    return picture;
}

// A colourful test picture: hue sweeps across, brightness down, and rings.
bool WriteDemoPicture(const std::filesystem::path& path, int width, int height) {
    pictavor::Image image;
    if (!image.Create(width, height, 24)) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Runs between 0 and 1 with the distance from a point 60% across and 40% down, which
            // draws the rings. It drives the saturation, from 80 to 230.
            const double ring =
                0.5 + 0.5 * std::cos(std::hypot(x - width * 0.6, y - height * 0.4) / 9.0);
            // The hue stays below 359, within the range QColor accepts: at x = 1199 of 1200 it is
            // 358. The value falls from 250 at the top to 101 in the last row of an 800 pixel high
            // picture.
            const QColor colour = QColor::fromHsv(
                (x * 359) / width, 80 + static_cast<int>(150 * ring), 250 - (y * 150) / height);
            // The colour's parts are given in the order blue, green, red, alpha.
            image.SetPixelColor(x, y,
                                {static_cast<std::uint8_t>(colour.blue()),
                                 static_cast<std::uint8_t>(colour.green()),
                                 static_cast<std::uint8_t>(colour.red()), 255});
        }
    }
    return image.Save(path, pictavor::kFormatJpg);
}

// The preview window over a folder of three pictures, converted to a small
// grey WebP.
QPixmap RenderPreview(const QDir& dir) {
    const std::filesystem::path pictures =
        dir.filePath(QStringLiteral("demo_pictures")).toStdString();
    std::filesystem::create_directories(pictures);
    // A wide, a tall and a smaller picture, so the folder holds different shapes.
    WriteDemoPicture(pictures / "IMG_0001.jpg", 1200, 800);
    WriteDemoPicture(pictures / "IMG_0002.jpg", 800, 1200);
    WriteDemoPicture(pictures / "IMG_0003.jpg", 640, 480);
    pictavor::SettingValues store;
    const std::filesystem::path hive = dir.filePath(QStringLiteral("demo.reg")).toStdString();
    std::filesystem::remove(hive);
    pictavor::CMainFrame frame(u"Pictavor", true, {&store, hive});
    frame.OnCreate();
    FillSettings(store);
    // These replace the sample values just entered, including the normalising that FillSettings
    // turns on, so they have to come after it. LoadPanels then brings the store into the panels
    // before the preview is opened.
    store.Text(pictavor::setting::kSourcePath, pictavor::FromUtf8(pictures.string()));
    store.Number(pictavor::setting::kFormat, pictavor::kRowWebp);
    store.Number(pictavor::setting::kQualityWebp, 30);
    store.Flag(pictavor::setting::kGrayScale, true);
    store.Flag(pictavor::setting::kNormalize, false);
    frame.View().LoadPanels();
    frame.show();
    frame.ControlPanel().OnPreview();
    pictavor::PreviewWindow* preview = frame.ControlPanel().Preview();
    // The preview is ready some time after OnPreview returns, so a local loop waits for its
    // updated signal. The timer ends the wait after 30 seconds, so a preview that never reports
    // cannot hang the program; the window is then grabbed as it stands.
    QEventLoop shown;
    QObject::connect(preview, &pictavor::PreviewWindow::updated, &shown, &QEventLoop::quit);
    QTimer::singleShot(30000, &shown, &QEventLoop::quit);
    shown.exec();
    QApplication::processEvents();
    QPixmap picture = preview->grab();
    std::filesystem::remove(hive);
    std::filesystem::remove_all(pictures);
    return picture;
}

// Every window of the program under the application's current palette; the
// file names end in `suffix`.
bool RenderAll(const QDir& dir, const QString& suffix) {
    // Joins the base name and the suffix: "view_full" with "dark" gives "view_full_dark.png". The
    // string returned is a temporary that lasts until the end of the full expression, long enough
    // for the c_str() passed to SaveScreenshot.
    const auto name = [&suffix](const char* base) {
        return QStringLiteral("%1_%2.png").arg(QLatin1String(base), suffix).toStdString();
    };
    bool ok = SaveScreenshot(RenderView(false, false, 275), dir, name("view_reduced").c_str());
    // The call stands before "&& ok" here and below, so that one failed picture does not stop the
    // later ones from being rendered; the failure still carries through to the result.
    ok = SaveScreenshot(RenderView(true, true, 560), dir, name("view_full").c_str()) && ok;
    for (const bool full : {false, true}) {
        const std::string edition = full ? "main_full_" : "main_reduced_";
        QPixmap report;
        ok = SaveScreenshot(RenderMainWindow(dir, full, Moment::kIdle), dir,
                            name((edition + "idle").c_str()).c_str()) &&
             ok;
        ok = SaveScreenshot(RenderMainWindow(dir, full, Moment::kRunning), dir,
                            name((edition + "running").c_str()).c_str()) &&
             ok;
        ok = SaveScreenshot(RenderMainWindow(dir, full, Moment::kReported, &report), dir,
                            name((edition + "reported").c_str()).c_str()) &&
             ok;
        // The report is grabbed for both editions but saved for the full one alone, under a name
        // without an edition, so there is one file for each palette.
        if (full) {
            ok = SaveScreenshot(report, dir, name("run_report").c_str()) && ok;
        }
    }
    ok = SaveScreenshot(RenderPreview(dir), dir, name("preview").c_str()) && ok;
    pictavor::CAboutDlg about;
    about.show();
    return SaveScreenshot(about.grab(), dir, name("about").c_str()) && ok;
}

}  // namespace

// Renders the whole set twice, once for each palette, and returns 1 if the folder cannot be
// created or a picture fails to save.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Fusion is drawn by Qt itself and follows the application palette, so the dark pass changes
    // the widgets and the pictures depend less on the desktop they are made on.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "ui_demo: cannot create %s\n", qPrintable(dir.path()));
        return 1;
    }
    // Comes before the first window is built, so that texts are looked up in the chosen language
    // when the windows set them.
    pictavor::InstallTranslations(
        QLocale(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("en")));
    // Taken after the style is set: the light pass uses whatever palette the application has at
    // this point, and it is put back after the dark pass.
    const QPalette light = QApplication::palette();
    bool ok = RenderAll(dir, QStringLiteral("light"));
    QApplication::setPalette(pictavor::palettes::DarkPalette());
    ok = RenderAll(dir, QStringLiteral("dark")) && ok;
    QApplication::setPalette(light);
    return ok ? 0 : 1;
}

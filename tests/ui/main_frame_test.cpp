/*
 * Drives the whole main window as a user would, typing folders, pressing Convert or Cancel,
 * closing and starting again, and checks the controls, the written images and the saved settings.
 * The fixture's Build makes a frame over a fresh store and a settings file that stays between
 * builds, which lets one start see what another saved. Conversion happens on a worker, so tests
 * either wait for the idle signal or hold a file with a gated converter and later release it.
 * After a cancel, DrainWorker followed by processEvents is what makes it valid to check that
 * nothing more happened.
 */
#include "ui/main_frame.h"
#include "ui/panels.h"
#include "ui/run_report.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "imaging/image.h"
#include "imaging/image_format.h"
#include "jobs/test_folder.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "settings/setting_catalogue.h"
#include "settings/settings_registry.h"
#include "ui/control_panel.h"
#include "ui/dialog_template.h"
#include "ui/folder_chooser.h"
#include "ui/panels.h"
#include "ui/placement.h"
#include "ui/preview_window.h"
#include "ui/view.h"

namespace pictavor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace id = control_id;

// A file converter that records names and can hold the first file until the
// test releases it.
class GatedConverter {
  public:
    // The returned function captures this, so the object must outlive any run that uses it. A name
    // is recorded before the gate is reached, so a held file already appears in Names(). Returning
    // true reports the file as converted, although nothing is written.
    FileConverter Function() {
        return [this](const std::u16string& name, NameTemplate&) {
            {
                std::lock_guard lock(mutex_);
                names_.push_back(name);
            }
            // Only the first call blocks. entered_ is set before the promise is fulfilled, since a
            // promise throws when it is fulfilled twice. With three images, photo0 waits here
            // while photo1 and photo2 would pass straight through.
            if (gate_ && !entered_) {
                entered_ = true;
                started_.set_value();
                released_.wait();
            }
            return true;
        };
    }
    // Has to be called before the run starts, because the first file decides whether to wait.
    void HoldFirstFile() { gate_ = true; }
    // A promise hands out its future only once, so call this once per object. False means that no
    // file arrived within ten seconds.
    bool WaitUntilHeld() {
        return started_.get_future().wait_for(10s) == std::future_status::ready;
    }
    // Lets the held file finish; again does nothing.
    void Release() {
        // Fulfilling the promise a second time would throw. The flag lets ReleaseAtEnd call this
        // even when the test has already released the file.
        if (!releasedOnce_) {
            releasedOnce_ = true;
            release_.set_value();
        }
    }
    std::vector<std::u16string> Names() {
        // Returns a copy made under the lock, because the worker may be adding names while the
        // test compares them.
        std::lock_guard lock(mutex_);
        return names_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::u16string> names_;
    bool gate_ = false;
    bool entered_ = false;
    std::promise<void> started_;
    std::promise<void> release_;
    // Taken from release_, so it must stay declared after it.
    std::shared_future<void> released_ = release_.get_future().share();
    bool releasedOnce_ = false;
};

// Releases a held file however the test ends, so a failed check never leaves
// the worker waiting.
class ReleaseAtEnd {
  public:
    explicit ReleaseAtEnd(GatedConverter& converter) : converter_(converter) {}
    ~ReleaseAtEnd() { converter_.Release(); }

  private:
    GatedConverter& converter_;
};

// Runs on the worker after everything posted before it: once it has run, no
// job of an earlier batch can still start.
// Runs once the jobs queued before it and the files they started are done.
class Marker : public Job {
  public:
    explicit Marker(JobProcessor& processor) : processor_(processor) {}
    void Run() override {
        processor_.WaitBeside();
        ran.set_value();
    }
    std::promise<void> ran;

  private:
    JobProcessor& processor_;
};

bool DrainWorker(JobProcessor& processor) {
    auto marker = std::make_unique<Marker>(processor);
    // The future is taken before Post, because the marker is moved away there and may already have
    // run by the time Post returns.
    std::future<void> ran = marker->ran.get_future();
    processor.Post(2, std::move(marker));
    return ran.wait_for(10s) == std::future_status::ready;
}

class MainFrameTest : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(source_);
        // The lock pairs with the one in Opened(), so the recorder may be called from another
        // thread while the test reads.
        SetFolderOpener([this](const fs::path& path) {
            std::lock_guard lock(openedMutex_);
            opened_.push_back(path);
        });
    }
    void TearDown() override {
        // The frame is destroyed while the recorder is still installed, so a folder opened on the
        // way down is recorded and does not reach the desktop.
        frame_.reset();
        SetFolderOpener({});
    }

    CMainFrame& Build(bool full = false) {
        // The store starts empty on each call, but the settings file does not: a second Build in
        // one test sees whatever an earlier frame, or the test itself, saved there.
        store_ = std::make_unique<SettingValues>();
        frame_ =
            std::make_unique<CMainFrame>(u"Pictavor", full, SettingsPlace{store_.get(), Hive()});
        frame_->OnCreate();
        frame_->ShowWithPlacement();
        return *frame_;
    }

    // Lies inside the test folder. Tests write it before Build to choose the starting settings,
    // and read it afterwards to see what was saved.
    fs::path Hive() const { return folder_.path() / "Pictavor.reg"; }
    ControlPanelDlg& Panel() { return frame_->ControlPanel(); }

    // The first argument is the panel's index in the view. The tests here find the source folder
    // on 0, the destination, format and metadata controls on 1, the rename command on 2 and the
    // width on 3.
    template <typename T>
    T* Control(int panel, int control) {
        return FindControlAs<T>(&frame_->View().Panel(panel), control);
    }

    void TypeFolders(const fs::path& source, const fs::path& destination) {
        for (const auto& [control, path] :
             {std::pair{id::kSourcePath, source}, std::pair{id::kDestPath, destination}}) {
            auto* box = Control<QLineEdit>(control == id::kSourcePath ? 0 : 1, control);
            // With the old text selected, the first keystroke replaces it; otherwise the path
            // would be added to what the box already held.
            box->selectAll();
            QTest::keyClicks(box, QString::fromStdString(path.string()));
        }
    }

    void MakeImages(int count) {
        for (int i = 0; i < count; ++i) {
            Image image;
            // Widths differ by index, so photo0, photo1 and photo2 are 4, 5 and 6 pixels wide and
            // can be told apart after conversion. A failed assertion leaves only this helper, not
            // the calling test.
            ASSERT_TRUE(image.Create(4 + i, 3, 24));
            ASSERT_TRUE(image.Save(source_ / ("photo" + std::to_string(i) + ".bmp"), kFormatBmp));
        }
    }

    // Looks at the spy first, because a signal that has already arrived would not end a wait begun
    // after it. The spy must therefore be created before the action that starts the run.
    bool WaitForIdle(QSignalSpy& idle) { return !idle.isEmpty() || idle.wait(20000); }

    // Three images, a frame whose converter holds the first file, and a run
    // started with Convert; true once that first file is being converted.
    bool StartHeldRun(GatedConverter& converter) {
        MakeImages(3);
        Build();
        // The gate is armed and the converter installed before Convert is pressed; otherwise the
        // first file could pass without being held.
        converter.HoldFirstFile();
        Panel().SetFileConverter(converter.Function());
        TypeFolders(source_, destination_);
        QTest::mouseClick(Panel().ConvertButton(), Qt::LeftButton);
        return converter.WaitUntilHeld();
    }

    // The run's summary line and its "Details..." button, found as a user
    // finds them: the panel's one line of text and the button so labelled.
    QLabel* SummaryLine() { return Panel().findChild<QLabel*>(); }
    QPushButton* DetailsButton() {
        for (QPushButton* button : Panel().findChildren<QPushButton*>()) {
            // Removing the ampersand ignores a keyboard mnemonic, so "&Details..." and
            // "Details..." both match.
            if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Details...")) {
                return button;
            }
        }
        return nullptr;
    }
    // The open window that lists the failed files, if any.
    QListWidget* ReportList() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Qt also lists hidden windows and the main frame itself, so both are passed over
            // before a list is looked for.
            if (top != frame_.get() && top->isVisible()) {
                if (auto* list = top->findChild<QListWidget*>()) {
                    return list;
                }
            }
        }
        return nullptr;
    }
    static QStringList Rows(const QListWidget& list) {
        QStringList rows;
        for (int i = 0; i < list.count(); ++i) {
            rows << list.item(i)->text();
        }
        return rows;
    }

    // Presses Convert with the keyboard, as a user who tabbed to it does.
    void PressConvertByKey() {
        Panel().ConvertButton()->setFocus();
        QTest::keyClick(Panel().ConvertButton(), Qt::Key_Space);
    }

    // The focus checks need this: QApplication::focusWidget() is null while no window of the
    // program is active.
    bool Activate() {
        frame_->activateWindow();
        return QTest::qWaitForWindowActive(frame_.get());
    }

    std::vector<fs::path> Opened() {
        std::lock_guard lock(openedMutex_);
        return opened_;
    }

    TestFolder folder_;
    fs::path source_ = folder_.path() / "in";
    // Neither "out" nor "new" is created by SetUp, so a run that writes here had to make both
    // levels.
    fs::path destination_ = folder_.path() / "out" / "new";
    // The frame holds a plain pointer to the store. Declared before frame_, the store is destroyed
    // after it.
    std::unique_ptr<SettingValues> store_;
    std::unique_ptr<CMainFrame> frame_;
    std::mutex openedMutex_;
    std::vector<fs::path> opened_;
};

TEST_F(MainFrameTest, TheWindowIs700WideBetween320And375HighWithAFixedStrip) {
    Build();
    EXPECT_EQ(frame_->windowTitle(), QStringLiteral("Pictavor"));
    EXPECT_EQ(frame_->size(), QSize(700, 375));
    const int strip = Panel().height();
    // Both sizes are out of range: the width goes back to 700 and the height is raised to 320. The
    // next request, 500 high, is lowered to 375, while 340 lies inside the range and shows that
    // the strip keeps its height.
    frame_->resize(900, 200);
    EXPECT_EQ(frame_->size(), QSize(700, 320));
    frame_->resize(700, 500);
    EXPECT_EQ(frame_->size(), QSize(700, 375));
    frame_->resize(700, 340);
    QApplication::processEvents();
    EXPECT_EQ(Panel().height(), strip);
    EXPECT_FALSE(frame_->windowIcon().isNull());
    EXPECT_TRUE(Panel().ConvertButton()->isEnabled());
    EXPECT_FALSE(Panel().CancelButton()->isEnabled());
    EXPECT_EQ(Panel().ProgressBar()->palette().color(QPalette::Highlight), kProgressBarColor);
}

TEST_F(MainFrameTest, TheReducedEditionPutsBackTheForcedValuesAndTheFullOneKeepsThem) {
    for (const bool full : {false, true}) {
        SettingValues stored;
        EnterCatalogue(stored);
        stored.Number(setting::kFormat, 3);
        stored.Flag(setting::kGrayScale, true);
        stored.Text(setting::kSourcePath, u"/kept");
        // The file is written before Build, since the frame reads its settings while it is being
        // created. It is written anew in each round, so the full edition does not start from
        // values that the reduced one has put back.
        Registry registry(Hive());
        ASSERT_TRUE(SaveSettings(stored, registry, kProductPath));
        Build(full);
        // Format 3 and the grey scale flag survive in the full edition, but become 0 and false in
        // the reduced one. The source path is not among the forced values and survives in both.
        EXPECT_EQ(store_->Number(setting::kFormat), full ? 3u : 0u);
        EXPECT_EQ(store_->Flag(setting::kGrayScale), full);
        EXPECT_EQ(store_->Text(setting::kSourcePath), u"/kept");
        EXPECT_EQ(frame_->View().GetPanelCount(), full ? 5 : 2);
    }
}

TEST_F(MainFrameTest, ConvertWritesEveryImageSavesTheSettingsAndReturnsToIdleWithTheBarFull) {
    MakeImages(3);
    Build();
    TypeFolders(source_, destination_);
    auto* format = Control<QComboBox>(1, id::kFormat);
    format->setFocus();
    // Four steps down from the first entry select index 4, the same number that is later read from
    // the saved settings.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(format, Qt::Key_Down);  // "PNG files"
    }
    QSignalSpy idle(&Panel(), &ControlPanelDlg::idle);
    QTest::mouseClick(Panel().ConvertButton(), Qt::LeftButton);
    // No events are processed between the click and these checks, so the buttons must have changed
    // within the click itself.
    EXPECT_FALSE(Panel().ConvertButton()->isEnabled());
    EXPECT_TRUE(Panel().CancelButton()->isEnabled());
    ASSERT_TRUE(WaitForIdle(idle));

    EXPECT_TRUE(Panel().ConvertButton()->isEnabled());
    EXPECT_FALSE(Panel().CancelButton()->isEnabled());
    EXPECT_EQ(Panel().RangeMaximum(), 3);
    EXPECT_EQ(Panel().ProgressBar()->value(), Panel().ProgressBar()->maximum());
    for (int i = 0; i < 3; ++i) {
        Image image;
        const fs::path written = destination_ / ("photo" + std::to_string(i) + ".png");
        ASSERT_TRUE(image.Load(written)) << written;
        EXPECT_EQ(image.GetWidth(), 4 + i);
        EXPECT_EQ(image.GetType(), kFormatPng);
    }
    // Convert stored the panels and saved them before the run.
    SettingValues saved;
    EnterCatalogue(saved);
    // A new store filled from the file shows what was really written, not merely what the frame
    // holds in memory.
    Registry registry(Hive());
    LoadSettings(saved, registry, kProductPath);
    EXPECT_EQ(saved.Text(setting::kDestPath), FromUtf8(destination_.string()));
    EXPECT_EQ(saved.Number(setting::kFormat), 4u);
}

TEST_F(MainFrameTest, AnEmptySourceFolderGivesAnEmptyRangeAndIdleAtOnce) {
    Build();
    TypeFolders(source_, destination_);
    QSignalSpy idle(&Panel(), &ControlPanelDlg::idle);
    QTest::mouseClick(Panel().ConvertButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForIdle(idle));
    // Without files the range and the bar both stay at 0, yet the destination folder is still
    // created.
    EXPECT_EQ(Panel().RangeMaximum(), 0);
    EXPECT_EQ(Panel().ProgressBar()->value(), 0);
    EXPECT_TRUE(fs::is_directory(destination_));
}

TEST_F(MainFrameTest, CancelDuringTheFirstFileFinishesThatFileOnlyAndOpensNothing) {
    SettingValues stored;  // the destination is to be opened after a run
    EnterCatalogue(stored);
    stored.Flag(setting::kNavigateAfterConversion, true);
    Registry registry(Hive());
    ASSERT_TRUE(SaveSettings(stored, registry, kProductPath));
    GatedConverter converter;
    ASSERT_TRUE(StartHeldRun(converter));
    // Confirms that the frame loaded the flag. If it were off, the check that nothing was opened
    // would pass without proving anything.
    ASSERT_TRUE(store_->Flag(setting::kNavigateAfterConversion));

    QTest::mouseClick(Panel().CancelButton(), Qt::LeftButton);
    // The file is still held here, so the bar and buttons must go back to idle without waiting for
    // the worker.
    EXPECT_EQ(Panel().ProgressBar()->value(), 0);
    EXPECT_TRUE(Panel().ConvertButton()->isEnabled());
    EXPECT_FALSE(Panel().CancelButton()->isEnabled());
    converter.Release();
    // First the worker runs out of jobs, then the event loop delivers whatever it sent to the
    // window. Only after both would a late change to the bar, or a folder opened late, be noticed
    // by the checks below.
    ASSERT_TRUE(DrainWorker(frame_->Processor()));
    QApplication::processEvents();
    EXPECT_EQ(converter.Names(), std::vector<std::u16string>{u"photo0.bmp"});
    EXPECT_EQ(Panel().ProgressBar()->value(), 0);
    EXPECT_TRUE(Opened().empty());
}

TEST_F(MainFrameTest, ConvertRightAfterCancelWaitsForTheRunningFileThenRunsWhole) {
    GatedConverter converter;
    ASSERT_TRUE(StartHeldRun(converter));
    QTest::mouseClick(Panel().CancelButton(), Qt::LeftButton);
    // Created after the Cancel click, so it cannot hold a signal sent during that click.
    QSignalSpy idle(&Panel(), &ControlPanelDlg::idle);
    QTest::mouseClick(Panel().ConvertButton(), Qt::LeftButton);
    // The first file is still held, so the second run must not have started a file of its own.
    EXPECT_EQ(converter.Names().size(), 1u);
    converter.Release();
    ASSERT_TRUE(WaitForIdle(idle));
    // photo0 appears twice, once from the cancelled run and once from the new one. The converter
    // thus saw four names, while the bar counts only the three files of the second run.
    EXPECT_EQ(converter.Names(), (std::vector<std::u16string>{u"photo0.bmp", u"photo0.bmp",
                                                              u"photo1.bmp", u"photo2.bmp"}));
    EXPECT_EQ(Panel().ProgressBar()->value(), 3);
}

// Closing during a run asks first: keeping on converting is the default;
// "Cancel and close" saves as a close does and waits for the running file.
TEST_F(MainFrameTest, ClosingDuringARunAsksThenSavesAndWaitsForTheRunningFileOnly) {
    GatedConverter converter;
    ASSERT_TRUE(StartHeldRun(converter));
    // The close is refused while the question is open, and the question does not block: the test
    // goes on and presses its buttons itself.
    EXPECT_FALSE(frame_->close());
    ASSERT_NE(frame_->CloseQuestion(), nullptr);
    QAbstractButton* keep = frame_->CloseQuestion()->defaultButton();
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->text(), QStringLiteral("&Keep converting"));
    keep->click();
    QApplication::processEvents();
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_TRUE(Panel().IsRunning());

    EXPECT_FALSE(frame_->close());
    ASSERT_NE(frame_->CloseQuestion(), nullptr);
    for (QAbstractButton* button : frame_->CloseQuestion()->buttons()) {
        if (button != frame_->CloseQuestion()->defaultButton()) {
            button->click();  // "Cancel and close"
        }
    }
    QApplication::processEvents();
    EXPECT_FALSE(frame_->isVisible());
    EXPECT_FALSE(Panel().IsRunning());

    // The settings and the window placement are read while the first file is still held, so they
    // must have been saved without waiting for it.
    SettingValues saved;
    EnterCatalogue(saved);
    Registry registry(Hive());
    LoadSettings(saved, registry, kProductPath);
    EXPECT_EQ(saved.Text(setting::kSourcePath), FromUtf8(source_.string()));
    WindowPlacement placement;
    EXPECT_TRUE(ReadWindowPlacement(placement, registry, PlacementKeyPath()));

    // Destroying the frame blocks until the held file ends, so the release has to come from
    // another thread; placed after the reset on this one, it would never be reached. The short
    // sleep gives the reset time to begin waiting.
    std::thread releaser([&converter] {
        std::this_thread::sleep_for(50ms);
        converter.Release();
    });
    frame_.reset();  // returns once the held file is done
    releaser.join();
    EXPECT_EQ(converter.Names(), std::vector<std::u16string>{u"photo0.bmp"});
}

// While it runs, the line under the bar and the window's title count the
// files, and Escape cancels the run as Cancel does.
TEST_F(MainFrameTest, ARunShowsItsProgressAndEscapeCancelsIt) {
    MakeImages(3);
    Build();
    std::promise<void> secondStarted;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Atomic because the converter increments it on the worker while the test reads it.
    std::atomic<int> calls{0};
    Panel().SetFileConverter([&](const std::u16string&, NameTemplate&) {
        // The second file is held, not the first, so exactly one file is finished and the count
        // stays at 1 of 3 while the texts are checked.
        if (++calls == 2) {
            secondStarted.set_value();
            released.wait();
        }
        return true;
    });
    TypeFolders(source_, destination_);
    ASSERT_TRUE(Activate());
    QTest::mouseClick(Panel().ConvertButton(), Qt::LeftButton);
    ASSERT_EQ(secondStarted.get_future().wait_for(10s), std::future_status::ready);
    // Progress reaches the window through the event loop, so the text is polled for up to five
    // seconds and not compared once.
    QTRY_VERIFY_WITH_TIMEOUT(SummaryLine()->text().startsWith(QStringLiteral("File 1 of 3 — ")),
                             5000);
    EXPECT_TRUE(SummaryLine()->text().contains(QStringLiteral("photo0.bmp")));
    EXPECT_TRUE(SummaryLine()->text().endsWith(QStringLiteral("left")));
    EXPECT_EQ(frame_->windowTitle(), QStringLiteral("1 of 3 — Pictavor"));

    QTest::keyClick(frame_.get(), Qt::Key_Escape);
    EXPECT_FALSE(Panel().IsRunning());
    EXPECT_EQ(frame_->windowTitle(), QStringLiteral("Pictavor"));
    EXPECT_TRUE(SummaryLine()->text().startsWith(QStringLiteral("Cancelled")));
    // Must come before DrainWorker, whose marker waits for the held file. The count of 2
    // afterwards shows that the third file never started.
    release.set_value();
    ASSERT_TRUE(DrainWorker(frame_->Processor()));
    EXPECT_EQ(calls.load(), 2);
}

TEST_F(MainFrameTest, ASecondStartShowsTheFoldersPanelsAndGeometryOfTheFirstClose) {
    Build(true);
    TypeFolders(source_, destination_);
    frame_->View().ExpandPanel(1, false, false);
    frame_->View().ExpandPanel(3, false, false);
    // A height of 350 lies within the allowed 320 to 375, so it is not adjusted and can be
    // compared exactly after the second start.
    frame_->setGeometry(140, 90, 700, 350);
    frame_->close();

    Build(true);
    EXPECT_EQ(Control<QLineEdit>(0, id::kSourcePath)->text(),
              QString::fromStdString(source_.string()));
    EXPECT_EQ(Control<QLineEdit>(1, id::kDestPath)->text(),
              QString::fromStdString(destination_.string()));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(frame_->View().IsPanelExpanded(i), i != 1 && i != 3) << i;
    }
    EXPECT_EQ(frame_->geometry(), QRect(140, 90, 700, 350));
    EXPECT_FALSE(frame_->isMaximized());
}

// Every run ends with a line that says what happened; files that failed are
// listed with their reasons in a window opened from the keyboard.
TEST_F(MainFrameTest, EveryRunEndsWithALineAndFailedFilesAreListedWithTheirReasons) {
    struct Case {
        const char* what;
        int images;
        bool notePresent;
        bool sourceMissing;
        QString line;
        QStringList listed;  // empty: no "Details..." at all
    };
    // In the second case two images and notes.txt make three files: two are converted, one fails,
    // and only the failed one is listed. In the last case the source folder is never created, so
    // the run ends with a message in place of counts.
    const Case cases[] = {
        {"all converted", 3, false, false, "Converted 3 of 3 files", {}},
        {"a non-picture",
         2,
         true,
         false,
         "Converted 2 of 3 files; 1 could not be converted",
         {"notes.txt: not an image"}},
        {"no source folder", 0, false, true, "Source folder not found", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are emptied between rounds, because files left from the round before would
        // change the counts in the line.
        fs::remove_all(source_);
        fs::remove_all(destination_);
        if (!c.sourceMissing) {
            fs::create_directories(source_);
        }
        MakeImages(c.images);
        if (c.notePresent) {
            WriteFile(source_ / "notes.txt", "not a picture");
        }
        Build();
        TypeFolders(source_, destination_);
        QSignalSpy idle(&Panel(), &ControlPanelDlg::idle);
        QTest::mouseClick(Panel().ConvertButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitForIdle(idle));
        ASSERT_NE(SummaryLine(), nullptr);
        EXPECT_EQ(SummaryLine()->text(), c.line);
        // A missing source folder is said beside its box, which takes the focus.
        auto& sourcePanel = frame_->View().SourcePanel();
        auto* sourceBox = Control<QLineEdit>(0, id::kSourcePath);
        EXPECT_EQ(sourcePanel.FolderProblem(),
                  c.sourceMissing ? QStringLiteral("Folder not found") : QString());
        EXPECT_EQ(sourceBox->accessibleDescription(), sourcePanel.FolderProblem());
        if (c.sourceMissing) {
            EXPECT_EQ(frame_->focusWidget(), sourceBox);
            // A single keystroke removes the message, so it does not stay beside a text it was not
            // about.
            QTest::keyClicks(sourceBox, QStringLiteral("x"));
            EXPECT_EQ(sourcePanel.FolderProblem(), QString());
        }
        QPushButton* details = DetailsButton();
        if (c.listed.isEmpty()) {
            // Either form is accepted: the button may not exist, or may exist and be hidden.
            EXPECT_TRUE(details == nullptr || !details->isVisible());
            EXPECT_EQ(ReportList(), nullptr);
            continue;
        }
        ASSERT_NE(details, nullptr);
        ASSERT_TRUE(details->isVisible());
        details->setFocus();
        QTest::keyClick(details, Qt::Key_Space);
        QListWidget* list = ReportList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Rows(*list), c.listed);
        // Closed so that ReportList() does not find this window in the next round, which expects
        // none.
        list->window()->close();
    }
}

// After a run, and after Cancel, the focus is on the button that was enabled,
// so a Space pressed next presses Convert and never types into a folder box.
TEST_F(MainFrameTest, TheFocusMovesBetweenConvertAndCancelAndASpaceNeverReachesAFolderBox) {
    GatedConverter converter;
    // Declared after the converter, so it is destroyed first and can still call Release on it.
    ReleaseAtEnd release(converter);
    MakeImages(3);
    Build();
    ASSERT_TRUE(Activate());
    converter.HoldFirstFile();
    Panel().SetFileConverter(converter.Function());
    TypeFolders(source_, destination_);
    auto* sourceBox = Control<QLineEdit>(0, id::kSourcePath);
    const QString typed = sourceBox->text();

    PressConvertByKey();
    ASSERT_TRUE(converter.WaitUntilHeld());
    ASSERT_EQ(QApplication::focusWidget(), Panel().CancelButton());
    // The key goes to whichever widget has the focus, not to a named button. If the focus were on
    // the source box, the space would end up in its text and the comparison at the end would fail.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);  // Cancel
    ASSERT_EQ(QApplication::focusWidget(), Panel().ConvertButton());
    converter.Release();
    ASSERT_TRUE(DrainWorker(frame_->Processor()));

    QSignalSpy idle(&Panel(), &ControlPanelDlg::idle);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);  // Convert again
    ASSERT_TRUE(WaitForIdle(idle));
    EXPECT_EQ(QApplication::focusWidget(), Panel().ConvertButton());
    EXPECT_FALSE(sourceBox->hasSelectedText());
    // Without this the old signal would satisfy WaitForIdle at once, before the third run was
    // over.
    idle.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);  // and once more
    ASSERT_TRUE(WaitForIdle(idle));
    EXPECT_EQ(sourceBox->text(), typed);
    EXPECT_EQ(store_->Text(setting::kSourcePath), FromUtf8(source_.string()));
    EXPECT_EQ(converter.Names().size(), 7u);  // 1 cancelled + 3 + 3
}

// A run keeps the settings of the moment Convert was pressed: a folder chosen
// with "..." before the run reaches the worker is for the next run.
TEST_F(MainFrameTest, AFolderChosenWhileARunWaitsIsForTheNextRun) {
    MakeImages(3);
    Build();
    TypeFolders(source_, destination_);
    const fs::path chosen = folder_.path() / "chosen";
    CFolderDlg::SetDialogFunction([&chosen](QWidget*, const QString&, const QString&) {
        return QString::fromStdString(chosen.string());
    });
    GatedConverter gate;  // a job that holds the worker, as a long file does
    gate.HoldFirstFile();
    class Hold : public Job {
      public:
        explicit Hold(FileConverter hold) : hold_(std::move(hold)) {}
        void Run() override {
            // The converter's signature asks for a template, but the gated function ignores it.
            NameTemplate unused(u"");
            hold_(u"", unused);
        }

      private:
        FileConverter hold_;
    };
    frame_->Processor().Post(0, std::make_unique<Hold>(gate.Function()));
    ASSERT_TRUE(gate.WaitUntilHeld());

    QSignalSpy idle(&Panel(), &ControlPanelDlg::idle);
    // The worker is held, so this run can only wait in the queue. The browse button then changes
    // the destination before any of its files is converted.
    QTest::mouseClick(Panel().ConvertButton(), Qt::LeftButton);
    QTest::mouseClick(FindControlAs<QPushButton>(&frame_->View().Panel(1), id::kDestBrowse),
                      Qt::LeftButton);
    gate.Release();
    ASSERT_TRUE(WaitForIdle(idle));
    // The dialog function refers to the local path "chosen", so it is removed before that variable
    // goes out of scope.
    CFolderDlg::SetDialogFunction({});

    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(fs::is_regular_file(destination_ / ("photo" + std::to_string(i) + ".bmp")));
    }
    // The run wrote to the typed destination and never created the chosen folder, although the
    // store already holds the chosen one for the next run.
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_EQ(store_->Text(setting::kDestPath), FromUtf8(chosen.string()));
}

// Converting a folder into itself under names that exist there asks first;
// Cancel (also the default, taken by Enter) starts nothing.
TEST_F(MainFrameTest, ReplacingSourceFilesAsksFirstAndCancelStartsNothing) {
    MakeImages(3);
    Build(true);
    // Source and destination are the same folder, so the rename command alone decides whether an
    // output lands on a source file.
    TypeFolders(source_, source_);
    const std::string before = ReadFile(source_ / "photo0.bmp");
    auto* rename = Control<QLineEdit>(2, id::kRenameCommand);

    // Outputs under other names replace nothing: no question.
    rename->selectAll();
    // photo1.bmp is written as photo1_copy.bmp, a name that no source file has.
    QTest::keyClicks(rename, QStringLiteral("{title}_copy.{ext}"));
    {
        QSignalSpy idle(&Panel(), &ControlPanelDlg::idle);
        QTest::mouseClick(Panel().ConvertButton(), Qt::LeftButton);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_TRUE(WaitForIdle(idle));
        EXPECT_TRUE(fs::is_regular_file(source_ / "photo1_copy.bmp"));
        for (int i = 0; i < 3; ++i) {
            // The copies are removed so that the source holds three images again; left there, they
            // would be counted as sources in the next question.
            fs::remove(source_ / ("photo" + std::to_string(i) + "_copy.bmp"));
        }
    }
    rename->selectAll();
    QTest::keyClicks(rename, QStringLiteral("{title}.{ext}"));  // outputs take the names

    QSignalSpy anyRun(&Panel(), &ControlPanelDlg::idle);
    QTest::mouseClick(Panel().ConvertButton(), Qt::LeftButton);
    auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(),
              QStringLiteral("3 files in the source folder would be replaced by their converted "
                             "copies."));
    QTest::keyClick(question, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Proves that nothing was queued: the worker is emptied and the window's events delivered
    // before the spy is expected to be empty.
    ASSERT_TRUE(DrainWorker(frame_->Processor()));
    QApplication::processEvents();
    EXPECT_TRUE(Panel().ConvertButton()->isEnabled());
    EXPECT_TRUE(anyRun.isEmpty());  // no run has started
    EXPECT_EQ(ReadFile(source_ / "photo0.bmp"), before);

    QSignalSpy idle(&Panel(), &ControlPanelDlg::idle);
    QTest::mouseClick(Panel().ConvertButton(), Qt::LeftButton);
    question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(question, nullptr);
    QAbstractButton* replace = nullptr;
    for (QAbstractButton* button : question->buttons()) {
        if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Replace")) {
            replace = button;
        }
    }
    ASSERT_NE(replace, nullptr);
    QTest::mouseClick(replace, Qt::LeftButton);
    ASSERT_TRUE(WaitForIdle(idle));
    EXPECT_EQ(Panel().RangeMaximum(), 3);
}

// Enter and Space press the focused button.
TEST_F(MainFrameTest, EnterAndSpacePressTheFocusedButton) {
    MakeImages(1);
    const fs::path chosen = folder_.path() / "chosen";
    int browsed = 0;
    CFolderDlg::SetDialogFunction([&](QWidget*, const QString&, const QString&) {
        ++browsed;
        return QString::fromStdString(chosen.string());
    });
    // Key_Return is the main key and Key_Enter the one on the keypad. Qt reports them separately,
    // so both are tried, each with a newly built frame.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        Build();
        ASSERT_TRUE(Activate());
        TypeFolders(source_, destination_);
        auto* browse = FindControlAs<QPushButton>(&frame_->View().Panel(1), id::kDestBrowse);
        browse->setFocus();
        browsed = 0;
        QTest::keyClick(browse, key);
        EXPECT_EQ(browsed, 1);
        EXPECT_EQ(Control<QLineEdit>(1, id::kDestPath)->text(),
                  QString::fromStdString(chosen.string()));

        QSignalSpy idle(&Panel(), &ControlPanelDlg::idle);
        Panel().ConvertButton()->setFocus();
        QTest::keyClick(Panel().ConvertButton(), key);
        // Starting a run disables Convert, so a disabled button right after the key shows that the
        // key pressed it.
        EXPECT_FALSE(Panel().ConvertButton()->isEnabled());  // the run has started
        ASSERT_TRUE(Panel().ConvertButton()->isEnabled() || WaitForIdle(idle));
    }
    CFolderDlg::SetDialogFunction({});
}

// Folder texts as a desktop user types them: "~" is the home folder, a
// relative text is taken from it, and a long path is used whole.
TEST_F(MainFrameTest, FolderTextsAreTakenFromTheHomeFolderAndNeverCut) {
    const char* savedHome = std::getenv("HOME");
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // the setenv below.
    const std::string home = savedHome != nullptr ? savedHome : "";
    setenv("HOME", folder_.path().c_str(), 1);
    // Nested folders of 200 characters each, 1800 bytes in all: past the
    // 1023 characters that other texts keep.
    fs::path deep = folder_.path();
    for (int i = 0; i < 9; ++i) {
        deep /= std::string(199, static_cast<char>('a' + i));
    }
    struct Case {
        const char* what;
        QString sourceText;
        QString destinationText;
        fs::path imagesIn;
        fs::path outputsIn;
    };
    // HOME is the test folder here, so "~/in" and "in" both mean source_, and "~" alone puts the
    // output directly into the test folder. The long case gives absolute paths, which do not
    // depend on HOME.
    const Case cases[] = {
        {"tilde", "~/in", "~", source_, folder_.path()},
        {"relative", "in", "out/rel", source_, folder_.path() / "out" / "rel"},
        {"long", QString::fromStdString(deep.string()),
         QString::fromStdString((deep / "out").string()), deep, deep / "out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(c.imagesIn);
        Image image;
        ASSERT_TRUE(image.Create(4, 3, 24));
        ASSERT_TRUE(image.Save(c.imagesIn / "shot.bmp", kFormatBmp));
        Build();
        for (const auto& [panel, control, text] :
             {std::tuple{0, id::kSourcePath, c.sourceText},
              std::tuple{1, id::kDestPath, c.destinationText}}) {
            auto* box = Control<QLineEdit>(panel, control);
            box->selectAll();
            QTest::keyClicks(box, text);
        }
        QSignalSpy idle(&Panel(), &ControlPanelDlg::idle);
        QTest::mouseClick(Panel().ConvertButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitForIdle(idle));
        EXPECT_TRUE(fs::is_regular_file(c.outputsIn / "shot.bmp"));
        // The store keeps the text as it was typed, "~/in" for example, and not the path it stands
        // for.
        EXPECT_EQ(store_->Text(setting::kSourcePath), c.sourceText.toStdU16String());
        fs::remove(c.imagesIn / "shot.bmp");
    }
    setenv("HOME", home.c_str(), 1);
}

// A path longer than the platform opens is refused with a message, never cut.
TEST_F(MainFrameTest, AFolderPathTooLongForThePlatformIsRefusedWithAMessage) {
    Build();
    // The last name alone has 4096 characters, so the path is past the limit of 4095 bytes
    // wherever the test folder lies.
    const QString tooLong = QString::fromStdString(folder_.path().string()) + QStringLiteral("/") +
                            QString(4096, QLatin1Char('d'));
    auto* source = Control<QLineEdit>(0, id::kSourcePath);
    source->setText(tooLong);
    TypeFolders(folder_.path() / "in", destination_);
    // TypeFolders has just replaced the source text, so the long one is put in again before
    // Convert.
    source->setText(tooLong);
    QSignalSpy idle(&Panel(), &ControlPanelDlg::idle);
    QTest::mouseClick(Panel().ConvertButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForIdle(idle));
    ASSERT_NE(SummaryLine(), nullptr);
    EXPECT_EQ(SummaryLine()->text(), QStringLiteral("A folder path is longer than 4095 bytes"));
    // The refused text is still stored whole, and the destination folder is not created.
    EXPECT_EQ(store_->Text(setting::kSourcePath), tooLong.toStdU16String());
    EXPECT_FALSE(fs::exists(destination_));
}

// A folder handed to the program (from a file manager) shows as the source
// folder and is stored only as typed text is: on Convert.
TEST_F(MainFrameTest, AFolderHandedToTheProgramShowsAsTheSourceAndIsStoredOnConvert) {
    Build();
    frame_->ShowSourceFolder(FromUtf8(source_.string()));
    EXPECT_EQ(Control<QLineEdit>(0, id::kSourcePath)->text(),
              QString::fromStdString(source_.string()));
    // Only the box has changed so far; the store still holds an empty text until Convert is
    // pressed.
    EXPECT_EQ(store_->Text(setting::kSourcePath), u"");
    QSignalSpy idle(&Panel(), &ControlPanelDlg::idle);
    QTest::mouseClick(Panel().ConvertButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForIdle(idle));
    EXPECT_EQ(store_->Text(setting::kSourcePath), FromUtf8(source_.string()));
}

// pic.jpg and pic.png both named pic.webp: the earlier output is not counted
// as converted, and Details names both sources.
TEST(RunTallyTest, AnOutputReplacedByALaterFileIsCountedApartAndNamesBoth) {
    RunTally tally;
    tally.start.files = 2;
    FileReport earlier;
    earlier.fileName = u"pic.jpg";
    earlier.converted = true;
    earlier.outcome.outputName = u"pic.webp";
    earlier.replacedBy = u"pic.png";
    // The copy keeps the converted flag and the output name pic.webp. Only the index, the source
    // name and the direction of the replacement change, so the two reports describe one output
    // from both sides.
    FileReport later = earlier;
    later.index = 1;
    later.fileName = u"pic.png";
    later.replacedBy.clear();
    later.replaces = u"pic.jpg";
    tally.Add(earlier);
    tally.Add(later);
    // Both files were converted, but one output is gone: two files less one replaced output gives
    // 1 of 2. Only the earlier file becomes a trouble; the later one adds none.
    EXPECT_EQ(SummaryLine(tally), QStringLiteral("Converted 1 of 2 files; 1 output replaced"));
    ASSERT_EQ(tally.troubles.size(), 1u);
    EXPECT_EQ(TroubleText(tally.troubles[0]),
              QStringLiteral("pic.jpg: its output pic.webp was replaced by that of pic.png"));
}

// A preset saved from the panels comes back with Presets: the panels show
// it again, the folders stay, and the reduced edition still forces what it
// does not show.
TEST_F(MainFrameTest, APresetSavedFromThePanelsIsAppliedBackFromTheMenu) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full edition" : "reduced edition");
        // The file from the full edition's round is removed, so the reduced edition does not start
        // from what was left in it.
        fs::remove(Hive());
        Build(full);
        auto* format = Control<QComboBox>(1, id::kFormat);
        auto* keep = Control<QCheckBox>(1, id::kKeepMetadata);
        auto* width = Control<QLineEdit>(3, id::kWidth);
        format->setCurrentIndex(15);
        keep->setChecked(false);
        width->setText(QStringLiteral("1600"));
        ASSERT_TRUE(Panel().Presets().SaveAs(u"web"));

        // Other values are set after saving, so a preset that changed nothing could not pass the
        // checks below. The folders are typed now too, after the save, to show that applying
        // leaves them alone.
        format->setCurrentIndex(4);
        keep->setChecked(true);
        width->setText(QStringLiteral("320"));
        TypeFolders(source_, destination_);
        // The menu is not opened on the screen. Sending its signal by hand gives the code
        // connected to it the chance to fill in the entries.
        emit Panel().Presets().Menu()->aboutToShow();
        QStringList entries;
        for (QAction* action : Panel().Presets().Menu()->actions()) {
            entries << action->text();
        }
        EXPECT_TRUE(entries.contains(QStringLiteral("web"))) << entries.join(", ").toStdString();

        ASSERT_TRUE(Panel().Presets().Apply(u"web").found);
        EXPECT_EQ(format->currentIndex(), full ? 15 : 0);  // the reduced edition forces it
        EXPECT_FALSE(keep->isChecked());
        // The preset holds 1600 in both rounds, but the reduced edition puts 100 back, as it puts
        // format 0 back. The metadata choice is not forced and follows the preset in both.
        EXPECT_EQ(width->text(), full ? QStringLiteral("1600") : QStringLiteral("100"));
        EXPECT_EQ(Control<QLineEdit>(0, id::kSourcePath)->text(),
                  QString::fromStdString(source_.string()));
        EXPECT_EQ(SummaryLine()->text(), QStringLiteral("Preset \"web\" applied."));
        frame_.reset();
    }
}

// A screen reader tells the controls apart by name: every control that takes
// the focus, in both editions, has a name of its own.
TEST_F(MainFrameTest, ThePreviewShowsAPictureBeforeAndAfterAndFollowsTheSettingsWritingNothing) {
    MakeImages(3);
    Build(true);
    TypeFolders(source_, destination_);
    QTest::mouseClick(Panel().PreviewButton(), Qt::LeftButton);
    PreviewWindow* preview = Panel().Preview();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->isVisible());
    QSignalSpy updated(preview, &PreviewWindow::updated);
    const auto waitForUpdate = [&] {
        // An update counts only when the preview also has no work left. The spy is cleared
        // afterwards, so the next wait needs a new signal and cannot be met by an old one.
        const bool done = (!updated.isEmpty() || updated.wait(20000)) && preview->Idle();
        updated.clear();
        return done;
    };
    ASSERT_TRUE(waitForUpdate());
    EXPECT_EQ(preview->FileList()->count(), 3);
    EXPECT_EQ(preview->FileList()->currentText(), QStringLiteral("photo0.bmp"));
    EXPECT_FALSE(preview->BeforePicture()->pixmap().isNull());
    EXPECT_FALSE(preview->AfterPicture()->pixmap().isNull());
    EXPECT_EQ(preview->AfterCaption()->text().section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("photo0.bmp"));
    EXPECT_TRUE(preview->AfterCaption()->text().contains(QStringLiteral("4 × 3 pixels")))
        << preview->AfterCaption()->text().toStdString();
    EXPECT_TRUE(preview->EstimateLine()->text().startsWith(QStringLiteral("Whole run: about")));

    // A setting changed in the panels shows in the preview without asking.
    auto* format = Control<QComboBox>(1, id::kFormat);
    // The entry is looked up by its text, so the test does not depend on its place in the list.
    format->setCurrentIndex(format->findText(QStringLiteral("PNG files")));
    ASSERT_TRUE(waitForUpdate());
    EXPECT_EQ(preview->AfterCaption()->text().section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("photo0.png"));
    ASSERT_NE(preview->Shown(), nullptr);
    const std::vector<std::uint8_t>& encoded = preview->Shown()->encoded;
    ASSERT_GE(encoded.size(), 4u);
    // These four bytes open every PNG file, so the preview holds a real encoding in the new format
    // and not just a changed name.
    EXPECT_EQ((std::vector<std::uint8_t>(encoded.begin(), encoded.begin() + 4)),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));

    // Another picture chosen from the list.
    preview->FileList()->setCurrentIndex(2);
    // Changing the index from code does not emit activated, which Qt sends only for a user's
    // choice, so the test emits it itself.
    emit preview->FileList()->activated(2);
    ASSERT_TRUE(waitForUpdate());
    EXPECT_TRUE(preview->AfterCaption()->text().startsWith(QStringLiteral("photo2.png")));
    // The third image is 4 + 2 pixels wide, which tells it apart from the first.
    EXPECT_TRUE(preview->AfterCaption()->text().contains(QStringLiteral("6 × 3 pixels")));

    // Work superseded before it ends is never shown: one update follows two.
    preview->UpdateNow();
    preview->UpdateNow();
    ASSERT_TRUE(waitForUpdate());
    // A second update would arrive later than the first, so the event loop runs a little longer
    // before the spy is expected to be empty.
    QTest::qWait(200);
    EXPECT_TRUE(updated.isEmpty());

    // A folder that is not there is said so.
    TypeFolders(folder_.path() / "missing", destination_);
    ASSERT_TRUE(waitForUpdate());
    EXPECT_EQ(preview->BeforeCaption()->text(),
              QStringLiteral("The source folder does not exist."));
    EXPECT_EQ(preview->FileList()->count(), 0);

    EXPECT_FALSE(fs::exists(destination_)) << "a preview writes nothing";
}

TEST_F(MainFrameTest, EveryFocusableControlHasAUniqueAccessibleName) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full edition" : "reduced edition");
        Build(full);
        Panel().OnPreview();              // its window's controls are named too
        std::map<QString, QString> seen;  // name -> the control's class
        for (QWidget* widget : frame_->findChildren<QWidget*>()) {
            // Skips widgets that cannot take the focus, those that would stay hidden even with the
            // frame shown, and those that pass the focus on to another widget.
            if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(frame_.get()) ||
                widget->focusProxy() != nullptr) {
                continue;
            }
            QString name =
                widget->accessibleName().isEmpty()
                    ? QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name)
                    : widget->accessibleName();
            const QString kind = QString::fromLatin1(widget->metaObject()->className());
            EXPECT_FALSE(name.isEmpty()) << kind.toStdString();
            // Mnemonic marks are removed, so "&Cancel" and "Cancel" count as the same name. When a
            // name is already there, emplace keeps the first entry, which lets the message give
            // both classes.
            const auto [at, fresh] = seen.emplace(name.remove(QLatin1Char('&')), kind);
            EXPECT_TRUE(fresh) << name.toStdString() << ": " << kind.toStdString() << " and "
                               << at->second.toStdString();
        }
        // Guards against a loop that skipped nearly everything and so found no duplicates: at
        // least 31 names are needed in the full edition and 16 in the reduced one.
        EXPECT_GT(seen.size(), full ? 30u : 15u);
        frame_.reset();
    }
}

}  // namespace
}  // namespace pictavor

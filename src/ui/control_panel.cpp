/*
 * Turns a press of Convert into a ConvertJob, posts it to the job processor and shows the reports
 * that come back. The settings are saved first, and the run starts at once or after the user
 * agrees to replace source files. OnRunStart opens the tally, OnFileDone fills it, and
 * OnConversionEnd shows the result and makes the panel idle. These reports pass through
 * OnUiThread, so they change the tally, the widgets and the title on the panel's own thread.
 * Whether a run is going is not stored separately: the enabled state of Cancel tells it.
 */
#include "ui/control_panel.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QThread>

#include <cmath>

#include "jobs/job_processor.h"
#include "ui/about_dialog.h"
#include "ui/dialog_template.h"
#include "ui/panels.h"
#include "ui/placement.h"
#include "ui/preview_window.h"
#include "ui/view.h"

namespace pictavor {

namespace id = control_id;

ControlPanelDlg::ControlPanelDlg(QWidget* parent) : QWidget(parent) {
    // Must come before the builder is made, which measures its dialog units from this widget's
    // font.
    setFont(DialogFont());
    setAccessibleName(QStringLiteral("Conversion"));
    DialogBuilder build(this);
    resize(build.Units().X(399), build.Units().Y(55));

    m_progress = new QProgressBar(this);
    SetControlId(m_progress, id::kProgress);
    m_progress->setGeometry(build.Units().Rect(7, 7, 380, 8));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    QPalette colours = m_progress->palette();
    colours.setColor(QPalette::Highlight, kProgressBarColor);
    m_progress->setPalette(colours);

    m_aboutButton = build.Button(id::kAbout, QStringLiteral("&About..."), {7, 24, 50, 14});
    m_presetsButton = build.Button(id::kPresets, QStringLiteral("P&resets"), {216, 24, 50, 14});
    m_presetsButton->setAccessibleDescription(
        QStringLiteral("Apply, save, rename or delete named sets of settings"));
    m_presets = new PresetMenu(m_presetsButton);
    m_previewButton = build.Button(id::kPreview, tr("Pre&view"), {156, 24, 50, 14});
    m_previewButton->setAccessibleDescription(
        tr("Show a picture of the source folder before and after the current settings"));
    m_convertButton = build.Button(id::kConvert, QStringLiteral("Convert"), {276, 24, 50, 14});
    m_cancelButton = build.Button(id::kCancel, QStringLiteral("Cancel"), {336, 24, 50, 14});
    // IsRunning reads this state, so a new panel counts as idle.
    m_cancelButton->setEnabled(false);
    m_summary = build.Label(QString(), {7, 42, 323, 9});
    SetControlId(m_summary, id::kRunSummary);
    m_detailsButton =
        build.Button(id::kRunDetails, QStringLiteral("&Details..."), {336, 40, 50, 13});
    m_detailsButton->setAccessibleDescription(
        QStringLiteral("List the files of the last run that failed or were damaged"));
    m_detailsButton->hide();

    // Escape stops a run from anywhere in the window, as Cancel does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (IsRunning()) {
            OnCancel();
        }
    });

    connect(m_aboutButton, &QPushButton::clicked, this, &ControlPanelDlg::OnAbout);
    connect(m_previewButton, &QPushButton::clicked, this, &ControlPanelDlg::OnPreview);
    connect(m_convertButton, &QPushButton::clicked, this, &ControlPanelDlg::OnConvert);
    connect(m_cancelButton, &QPushButton::clicked, this, &ControlPanelDlg::OnCancel);
    connect(m_detailsButton, &QPushButton::clicked, this, &ControlPanelDlg::OnDetails);
    // The line now speaks of the preset, so the button that belongs to the last run's line is
    // hidden with it. The tally itself stays as it was.
    connect(
        m_presets, &PresetMenu::applied, this, [this](const QString& name, const QString& note) {
            m_detailsButton->hide();
            m_summary->setText(note.isEmpty() ? QStringLiteral("Preset \"%1\" applied.").arg(name)
                                              : note);
        });
}

ControlPanelDlg::~ControlPanelDlg() = default;

void ControlPanelDlg::SetSettings(SettingValues* store, std::function<void()> saveSettings) {
    m_store = store;
    m_saveSettings = std::move(saveSettings);
}

void ControlPanelDlg::OnConvert() {
    // The panels are saved before the settings file is written and before ConvertJob is made
    // below; later, both would miss what the user has just typed.
    if (m_view != nullptr) {
        m_view->SavePanels();
    }
    if (m_saveSettings) {
        m_saveSettings();
    }
    // Without a processor the buttons still change to their running state, but no job is made and
    // no question is asked.
    if (m_processor == nullptr) {
        ShowRunning();
        return;
    }
    // The run's settings are taken now: what changes while it runs (or while
    // the question below is open) applies to the next run.
    auto run = std::make_unique<ConvertJob>(Connections());
    const std::int32_t replaced = CountReplacedSourceFiles(run->Settings());
    if (replaced > 0) {
        AskBeforeReplacing(replaced, std::move(run));
        return;
    }
    StartRun(std::move(run));
}

BatchConnections ControlPanelDlg::Connections() {
    BatchConnections connections;
    connections.processor = m_processor;
    connections.progress = this;
    connections.listener = this;
    connections.settings = m_store;
    connections.convert = m_convert;
    connections.foldersFromHome = true;
    return connections;
}

void ControlPanelDlg::AskBeforeReplacing(std::int32_t replaced, std::unique_ptr<ConvertJob> run) {
    const QString text =
        replaced == 1
            ? QStringLiteral("1 file in the source folder would be replaced by its converted copy.")
            : QStringLiteral(
                  "%1 files in the source folder would be replaced by their converted "
                  "copies.")
                  .arg(replaced);
    auto* question =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Pictavor"), text, {}, window());
    QPushButton* replace = question->addButton(QStringLiteral("&Replace"), QMessageBox::AcceptRole);
    QPushButton* cancel = question->addButton(QMessageBox::Cancel);
    // Replacing originals cannot be undone: a stray Enter must not do it.
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // The box deletes itself when closed, and this QPointer then becomes null by itself.
    m_replaceQuestion = question;
    m_pendingRun = std::move(run);
    // Asked without a nested event loop; the run starts from the answer.
    connect(question, &QMessageBox::finished, this, [this, question, replace] {
        // Taking the run out of the member first means that any answer but Replace destroys it
        // unstarted when this handler returns.
        std::unique_ptr<ConvertJob> run = std::move(m_pendingRun);
        if (question->clickedButton() == replace && run != nullptr) {
            StartRun(std::move(run));
        }
    });
    // Returns at once and blocks input to the window while the box is open, so the user cannot
    // press Convert again and overwrite the pending run.
    question->open();
}

bool ControlPanelDlg::IsRunning() const {
    return m_cancelButton->isEnabled();
}

void ControlPanelDlg::StartRun(std::unique_ptr<ConvertJob> run) {
    ShowRunning();
    // Must be read before the first ShowProgress puts the file count into the title; RestoreTitle
    // puts this text back.
    m_title = window()->windowTitle();
    m_tally = RunTally{};
    m_summary->clear();
    m_detailsButton->hide();
    m_processor->Post(1, std::move(run));
}

void ControlPanelDlg::OnCancel() {
    if (m_processor != nullptr) {
        // Emptying the queues does not take back a file already being converted, whose report can
        // still arrive after this.
        m_processor->Clear();
    }
    if (m_tally.started) {
        // From here on OnFileDone refreshes the summary instead of the progress line, so a late
        // report cannot bring back "File 12 of 240". A run whose start has not been reported yet
        // has nothing to sum up.
        m_tally.cancelled = true;
        ShowSummary();
    }
    m_progress->setValue(0);
    // Progress that the worker sent before the queues were emptied may still
    // be waiting; the bar shows 0 after it, too.
    QMetaObject::invokeMethod(
        this, [this] { m_progress->setValue(0); }, Qt::QueuedConnection);
    OnConversionEnd();
}

void ControlPanelDlg::OnAbout() {
    // The active window may be another one than the panel's, such as the preview, and the box then
    // belongs to that one.
    CAboutDlg about(QApplication::activeWindow() != nullptr ? QApplication::activeWindow()
                                                            : window());
    about.exec();
}

void ControlPanelDlg::OnPreview() {
    if (m_view == nullptr || m_store == nullptr) {
        return;
    }
    // A preview that was only hidden is shown again where it was; one that has been deleted leaves
    // the QPointer null and is made anew. Its size is settled before PlaceBeside, which needs it
    // to find the position.
    if (!m_preview) {
        m_preview = new PreviewWindow(*m_view, *m_store, window());
        m_preview->adjustSize();
        PlaceBeside(*m_preview, *window());
    }
    m_preview->show();
    m_preview->raise();
    m_preview->activateWindow();
}

void ControlPanelDlg::OnConversionEnd() {
    // Both steps travel in one call, and the summary comes first, so whoever listens to idle()
    // already finds the final line.
    OnUiThread([this] {
        ShowSummary();
        ShowIdle();
    });
}

void ControlPanelDlg::OnRunStart(const RunStart& start) {
    // The report is captured by value because the queued call can run after the worker's own
    // object is gone. The same holds for the file report and the stop reason below.
    OnUiThread([this, start] {
        m_tally = RunTally{};
        m_tally.start = start;
        m_tally.started = true;
        m_runStarted = std::chrono::steady_clock::now();  // the time left counts from here
        if (m_view != nullptr) {
            // Any start without this problem passes an empty text, so a message from an earlier
            // run is not repeated.
            m_view->SourcePanel().ShowFolderProblem(start.problem == RunProblem::kSourceMissing
                                                        ? QStringLiteral("Folder not found")
                                                        : QString());
        }
    });
}

void ControlPanelDlg::OnFileDone(const FileReport& report) {
    OnUiThread([this, report] {
        if (!m_tally.started) {
            return;
        }
        // Counted before anything is shown, since the line, the title and the summary all take
        // their numbers from the tally.
        m_tally.Add(report);
        // A cancelled run's last file ends after Cancel; its line follows it.
        if (m_tally.cancelled) {
            ShowSummary();
        } else {
            ShowProgress(report);
        }
    });
}

void ControlPanelDlg::OnRunStopped(const std::string& reason) {
    OnUiThread([this, reason] {
        if (m_tally.started) {
            // Only noted here; the line does not change until the next ShowSummary.
            m_tally.stoppedBecause = reason;
        }
    });
}

void ControlPanelDlg::SetRange(std::int32_t maximum) {
    OnUiThread([this, maximum] { ApplyRange(maximum); });
}

void ControlPanelDlg::SetPosition(std::int32_t position) {
    OnUiThread([this, position] { m_progress->setValue(position); });
}

void ControlPanelDlg::OnUiThread(std::function<void()> work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    // The call is bound to this panel, so Qt drops it if the panel is destroyed first. Calls
    // queued from one thread run in the order they were made, which keeps a run's start ahead of
    // its files.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void ControlPanelDlg::ShowIdle() {
    // The buttons and the title are back in place before idle() is emitted, so a slot that asks
    // IsRunning gets false.
    HandOver(m_cancelButton, m_convertButton);
    RestoreTitle();
    emit idle();
}

void ControlPanelDlg::ShowRunning() {
    HandOver(m_convertButton, m_cancelButton);
}

void ControlPanelDlg::HandOver(QPushButton* off, QPushButton* on) {
    // The order matters: a disabled button cannot take the focus, so `on` is enabled first. The
    // focus then moves before `off` is disabled, as Qt would otherwise pass it to a widget of its
    // own choosing.
    on->setEnabled(true);
    // Asking the window for its focus widget also works while the window is inactive, when
    // hasFocus() would be false.
    if (off->window()->focusWidget() == off) {
        on->setFocus(Qt::OtherFocusReason);
    }
    off->setEnabled(false);
}

void ControlPanelDlg::ShowSummary() {
    if (!m_tally.started) {
        return;
    }
    m_summary->setText(SummaryLine(m_tally));
    AnnounceSummary();
    m_detailsButton->setVisible(!m_tally.troubles.empty());
    // An open report list is refreshed along with the line, so both show the same tally; a closed
    // one is left closed.
    if (m_reportDialog != nullptr && m_reportDialog->isVisible()) {
        m_reportDialog->Show(m_tally);
    }
}

// The run's outcome is read out without the user having to find the line:
// Qt 6.8 and later can announce it; before, the line's name change is all a
// screen reader is told.
void ControlPanelDlg::AnnounceSummary() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent announcement(m_summary, m_summary->text());
    QAccessible::updateAccessibility(&announcement);
#else
    QAccessibleEvent changed(m_summary, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
#endif
}

void ControlPanelDlg::ShowProgress(const FileReport& report) {
    const std::int32_t total = m_tally.start.files;
    if (total <= 0) {
        return;
    }
    const auto elapsed = std::chrono::steady_clock::now() - m_runStarted;
    // The average time per file so far, times the files still to do. With 12 of 60 files done
    // after 36 seconds, 36 / 12 * 48 gives 144 seconds; 144 / 60 is 2.4, which is rounded up to
    // "about 3 min left".
    const double secondsLeft =
        std::chrono::duration<double>(elapsed).count() / m_tally.done * (total - m_tally.done);
    QString left;
    // After the last file there is nothing left to estimate, and the line ends with the file's
    // name.
    if (m_tally.done < total) {
        left = secondsLeft < 60 ? QStringLiteral(" — less than a minute left")
                                : QStringLiteral(" — about %1 min left")
                                      .arg(static_cast<int>(std::ceil(secondsLeft / 60)));
    }
    const QString name = QString::fromStdU16String(InSubfolder(report.folder, report.fileName));
    // The name is cut in its middle to half the line's width, which keeps its extension visible
    // and leaves room for the time. Name and time go into one arg() call, so a "%4" inside a file
    // name is not taken for a placeholder.
    m_summary->setText(
        QStringLiteral("File %1 of %2 — %3%4")
            .arg(m_tally.done)
            .arg(total)
            .arg(m_summary->fontMetrics().elidedText(name, Qt::ElideMiddle, m_summary->width() / 2),
                 left));
    // Filled by StartRun and emptied by RestoreTitle, so the count appears in the title only
    // between the two.
    if (!m_title.isEmpty()) {
        window()->setWindowTitle(
            QStringLiteral("%1 of %2 — %3").arg(m_tally.done).arg(total).arg(m_title));
    }
}

void ControlPanelDlg::RestoreTitle() {
    if (!m_title.isEmpty()) {
        window()->setWindowTitle(m_title);
        // Emptied so that a second OnConversionEnd, after one from Cancel, does not set the title
        // again.
        m_title.clear();
    }
}

void ControlPanelDlg::OnDetails() {
    if (m_reportDialog == nullptr) {
        m_reportDialog = new CRunReportDlg(window());
    }
    m_reportDialog->Show(m_tally);
}

void ControlPanelDlg::ApplyRange(std::int32_t maximum) {
    // Keeps the number as given while the bar gets at least 1: for an empty folder RangeMaximum()
    // returns 0 and the bar runs from 0 to 1.
    m_rangeMaximum = maximum;
    // A bar whose range is 0..0 would show Qt's busy animation; an empty
    // folder shows an empty bar instead.
    m_progress->setRange(0, std::max(maximum, 1));
}

}  // namespace pictavor

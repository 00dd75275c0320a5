#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "jobs/convert_jobs.h"
#include "ui/preset_menu.h"
#include "ui/preview_window.h"
#include "ui/run_report.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace pictavor {

class CView;
class JobProcessor;
class SettingValues;

// Control ids of the control panel.
namespace control_id {
inline constexpr int kProgress = 1008;
inline constexpr int kAbout = 57664;
inline constexpr int kConvert = 1036;
inline constexpr int kCancel = 1016;
inline constexpr int kRunSummary = 1041;
inline constexpr int kRunDetails = 1042;
inline constexpr int kPresets = 1053;
inline constexpr int kPreview = 1054;
}  // namespace control_id

// Colour of the filled part of the progress bar.
inline const QColor kProgressBarColor{83, 85, 108};

// The strip at the bottom of the main window: the progress bar, "About...",
// "Convert" and "Cancel", and below them a line that says how the last run
// went, with "Details..." when files failed or were damaged. It starts and
// cancels a batch run and follows its progress. The worker thread reaches it
// only through queued calls, so it never waits for the user interface.
class ControlPanelDlg : public QWidget, public ProgressListener, public ProgressDisplay {
    Q_OBJECT

  public:
    explicit ControlPanelDlg(QWidget* parent = nullptr);
    ~ControlPanelDlg() override;

    // Set by the main frame before the first run. `saveSettings` writes the
    // store to the user's settings file.
    void SetView(CView* view) { m_view = view; }
    void SetProcessor(JobProcessor* processor) { m_processor = processor; }
    void SetSettings(SettingValues* store, std::function<void()> saveSettings);
    // Replaces what converts each file (tests); empty: the real conversion.
    void SetFileConverter(FileConverter convert) { m_convert = std::move(convert); }

    void OnConvert();
    void OnCancel();
    void OnAbout();
    // Shows the preview window beside the main window, made on first use.
    void OnPreview();
    // A run is going (Cancel is the button to press).
    bool IsRunning() const;

    // Any thread.
    void OnConversionEnd() override;
    void OnRunStart(const RunStart& start) override;
    void OnFileDone(const FileReport& report) override;
    void OnRunStopped(const std::string& reason) override;
    void SetRange(std::int32_t maximum) override;
    void SetPosition(std::int32_t position) override;

    std::int32_t RangeMaximum() const { return m_rangeMaximum; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QPushButton* ConvertButton() const { return m_convertButton; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    QLabel* SummaryLabel() const { return m_summary; }
    QPushButton* DetailsButton() const { return m_detailsButton; }
    QPushButton* PresetsButton() const { return m_presetsButton; }
    QPushButton* PreviewButton() const { return m_previewButton; }
    // Null until "Preview" was first pressed.
    PreviewWindow* Preview() const { return m_preview; }
    PresetMenu& Presets() const { return *m_presets; }
    // The list of failed files; null until "Details..." was first pressed.
    CRunReportDlg* ReportDialog() const { return m_reportDialog; }
    // The question asked before a run that would replace source files, while
    // it is open.
    QMessageBox* ReplaceQuestion() const { return m_replaceQuestion; }

  signals:
    // A run has ended or was cancelled; the panel is idle again.
    void idle();

  private:
    // Runs `work` on the user-interface thread: at once when called there,
    // else queued behind what is already waiting.
    void OnUiThread(std::function<void()> work);
    void ShowIdle();
    void ShowRunning();
    // Enables `on` and disables `off`; a focus on `off` moves to `on`, so it
    // never wanders into a text box that would select its whole text.
    void HandOver(QPushButton* off, QPushButton* on);
    void ApplyRange(std::int32_t maximum);
    BatchConnections Connections();
    void AskBeforeReplacing(std::int32_t replaced, std::unique_ptr<ConvertJob> run);
    void StartRun(std::unique_ptr<ConvertJob> run);
    void ShowSummary();
    void AnnounceSummary();
    // "File 12 of 240 — name — about 1 min left" under the bar, and the count
    // in the window's title.
    void ShowProgress(const FileReport& report);
    void RestoreTitle();
    void OnDetails();

    CView* m_view = nullptr;
    JobProcessor* m_processor = nullptr;
    SettingValues* m_store = nullptr;
    std::function<void()> m_saveSettings;
    FileConverter m_convert;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_aboutButton = nullptr;
    QPushButton* m_convertButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_detailsButton = nullptr;
    QPushButton* m_presetsButton = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPointer<PreviewWindow> m_preview;
    PresetMenu* m_presets = nullptr;  // a child of the presets button
    QPointer<CRunReportDlg> m_reportDialog;
    QPointer<QMessageBox> m_replaceQuestion;
    std::unique_ptr<ConvertJob> m_pendingRun;  // made at Convert, started on Replace
    std::int32_t m_rangeMaximum = 100;
    // The run being reported: reports that arrive before its start belong to
    // an earlier, cancelled run and are not counted.
    RunTally m_tally;
    std::chrono::steady_clock::time_point m_runStarted;
    QString m_title;  // the window's title before the run
};

}  // namespace pictavor

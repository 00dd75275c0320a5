#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "jobs/convert_jobs.h"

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
}  // namespace control_id

// Colour of the filled part of the progress bar.
inline const QColor kProgressBarColor{83, 85, 108};

// The strip at the bottom of the main window: the progress bar, "About...",
// "Convert" and "Cancel". It starts and cancels a batch run and follows its
// progress. The worker thread reaches it only through queued calls, so it
// never waits for the user interface.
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

    // Any thread.
    void OnConversionEnd() override;
    void SetRange(std::int32_t maximum) override;
    void SetPosition(std::int32_t position) override;

    std::int32_t RangeMaximum() const { return m_rangeMaximum; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QPushButton* ConvertButton() const { return m_convertButton; }
    QPushButton* CancelButton() const { return m_cancelButton; }

  signals:
    // A run has ended or was cancelled; the panel is idle again.
    void idle();

  private:
    // Runs `work` on the user-interface thread: at once when called there,
    // else queued behind what is already waiting.
    void OnUiThread(std::function<void()> work);
    void ShowIdle();
    void ApplyRange(std::int32_t maximum);

    CView* m_view = nullptr;
    JobProcessor* m_processor = nullptr;
    SettingValues* m_store = nullptr;
    std::function<void()> m_saveSettings;
    FileConverter m_convert;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_aboutButton = nullptr;
    QPushButton* m_convertButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    std::int32_t m_rangeMaximum = 100;
};

}  // namespace pictavor

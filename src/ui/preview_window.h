#pragma once

#include <QDialog>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jobs/preview.h"

class QComboBox;
class QLabel;

namespace pictavor {

class CView;

// What the background work of the preview reports, one step at a time.
struct PreviewUpdate {
    enum class Step { kFiles, kPicture, kEstimate };
    Step step = Step::kFiles;
    std::uint64_t generation = 0;
    bool folderMissing = false;
    std::vector<SourceFile> files;
    std::shared_ptr<PicturePreview> picture;  // shared: results are copied
    RunEstimate estimate;
};

// A window beside the main one that shows a picture of the source folder
// before and after the current settings, with both sizes, and estimates the
// whole run's output. It follows the settings as they are edited: each
// change restarts a short wait, then the work is done in the background,
// one picture at a time; newer work supersedes older, whose results are
// dropped.
class PreviewWindow : public QDialog {
    Q_OBJECT

  public:
    // The side of the square each thumbnail is fitted into.
    static constexpr int kThumbnailSide = 320;

    PreviewWindow(CView& view, SettingValues& store, QWidget* parent);
    ~PreviewWindow() override;

    // Asks for an update once the settings have been still for a moment.
    void Refresh();
    // Starts the update now (tests, and the first showing).
    void UpdateNow();
    // No update is waiting or going.
    bool Idle() const;

    QComboBox* FileList() const { return m_files; }
    QLabel* BeforeCaption() const { return m_beforeCaption; }
    QLabel* AfterCaption() const { return m_afterCaption; }
    QLabel* EstimateLine() const { return m_estimate; }
    QLabel* BeforePicture() const { return m_before; }
    QLabel* AfterPicture() const { return m_after; }
    // The last picture shown, if any.
    const PicturePreview* Shown() const { return m_shown.get(); }

  signals:
    // An update has been shown whole (picture and estimate).
    void updated();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void Receive(const PreviewUpdate& update);
    void ShowFiles(const PreviewUpdate& update);
    void ShowPicture(const std::shared_ptr<PicturePreview>& picture);
    void ShowEstimate(const RunEstimate& estimate);
    void ShowStatus(const QString& text);
    void CancelWork();

    CView& m_view;
    SettingValues& m_store;
    QComboBox* m_files = nullptr;
    QLabel* m_before = nullptr;
    QLabel* m_after = nullptr;
    QLabel* m_beforeCaption = nullptr;
    QLabel* m_afterCaption = nullptr;
    QLabel* m_estimate = nullptr;
    QLabel* m_status = nullptr;
    QTimer m_wait;
    // One update at a time, so at most one picture is in memory; it is
    // waited for when the window goes.
    QThreadPool m_pool;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::uint64_t m_generation = 0;
    bool m_working = false;
    std::optional<SourceFile> m_chosen;  // the picture picked from the list
    std::shared_ptr<PicturePreview> m_shown;
};

}  // namespace pictavor

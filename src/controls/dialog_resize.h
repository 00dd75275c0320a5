#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace pictavor {

// Size rules for a resizable dialog widget: optional minimum and maximum
// tracking sizes, and while a maximum is set, "maximize" sizes the window to
// that maximum and centres it instead of maximising it.
//
// Nothing here holds off redrawing during a resize: Qt paints every widget
// through its double-buffered backing store, so a size change already reaches
// the screen as one complete, flicker-free frame of the dialog and its
// children.
class CNoFlickerDialogResize : public QObject {
  public:
    explicit CNoFlickerDialogResize(QWidget* dialog);
    ~CNoFlickerDialogResize() override;

    // (-1, -1) means "no limit".
    void SetMinTrackSize(const QPoint& size);
    void SetMaxTrackSize(const QPoint& size);
    const QPoint& MinTrackSize() const { return m_ptMinTrackSize; }
    const QPoint& MaxTrackSize() const { return m_ptMaxTrackSize; }

    // The maximize command: false when no maximum is set (the caller
    // maximises as usual); otherwise true, after sizing the window to the
    // maximum and centring it, unless its width or height already is the
    // maximum, in which case nothing changes.
    bool OnMaximize();

  protected:
    // Catches a maximise of the window that did not come through OnMaximize.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static bool IsSet(const QPoint& size) { return size.x() != -1 && size.y() != -1; }
    void ApplyTrackSizes();
    void CentreWindow();

    QPointer<QWidget> m_dialog;
    QPoint m_ptMinTrackSize{-1, -1};
    QPoint m_ptMaxTrackSize{-1, -1};
};

}  // namespace pictavor

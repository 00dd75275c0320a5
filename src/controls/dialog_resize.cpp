#include "controls/dialog_resize.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace pictavor {

CNoFlickerDialogResize::CNoFlickerDialogResize(QWidget* dialog) : m_dialog(dialog) {
    if (m_dialog) {
        m_dialog->installEventFilter(this);
    }
}

CNoFlickerDialogResize::~CNoFlickerDialogResize() {
    if (m_dialog) {
        m_dialog->removeEventFilter(this);
    }
}

void CNoFlickerDialogResize::SetMinTrackSize(const QPoint& size) {
    m_ptMinTrackSize = size;
    ApplyTrackSizes();
}

void CNoFlickerDialogResize::SetMaxTrackSize(const QPoint& size) {
    m_ptMaxTrackSize = size;
    ApplyTrackSizes();
}

void CNoFlickerDialogResize::ApplyTrackSizes() {
    // Only a size that is set is given to the window; an unset one leaves the
    // window's own limits alone.
    if (!m_dialog) {
        return;
    }
    if (IsSet(m_ptMinTrackSize)) {
        m_dialog->setMinimumSize(m_ptMinTrackSize.x(), m_ptMinTrackSize.y());
    }
    if (IsSet(m_ptMaxTrackSize)) {
        m_dialog->setMaximumSize(m_ptMaxTrackSize.x(), m_ptMaxTrackSize.y());
    }
}

bool CNoFlickerDialogResize::OnMaximize() {
    if (!IsSet(m_ptMaxTrackSize)) {
        return false;
    }
    if (!m_dialog) {
        return true;
    }
    const QSize size = m_dialog->size();
    if (size.width() == m_ptMaxTrackSize.x() || size.height() == m_ptMaxTrackSize.y()) {
        return true;
    }
    m_dialog->resize(m_ptMaxTrackSize.x(), m_ptMaxTrackSize.y());
    CentreWindow();
    return true;
}

void CNoFlickerDialogResize::CentreWindow() {
    // A child is centred over its parent, a window over its parent window,
    // else over the screen's work area.
    QRect area;
    if (QWidget* parent = m_dialog->parentWidget()) {
        area = m_dialog->isWindow() ? parent->window()->frameGeometry() : parent->rect();
    } else if (QScreen* screen = m_dialog->screen()) {
        area = screen->availableGeometry();
    } else if (QScreen* primary = QGuiApplication::primaryScreen()) {
        area = primary->availableGeometry();
    }
    if (area.isEmpty()) {
        return;
    }
    const QSize size = m_dialog->isWindow() ? m_dialog->frameGeometry().size() : m_dialog->size();
    m_dialog->move(area.x() + (area.width() - size.width()) / 2,
                   area.y() + (area.height() - size.height()) / 2);
}

bool CNoFlickerDialogResize::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_dialog && event->type() == QEvent::WindowStateChange &&
        IsSet(m_ptMaxTrackSize) && m_dialog->isMaximized()) {
        // Never maximised while a maximum is set: undo it and do the
        // replacement instead.
        m_dialog->setWindowState(m_dialog->windowState() & ~Qt::WindowMaximized);
        OnMaximize();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pictavor

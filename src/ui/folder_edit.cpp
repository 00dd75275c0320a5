/*
 * Lets a local path be dropped onto an edit box: the drag and drop handlers ask DroppedPath what
 * the data holds, and whatever yields no path goes to QLineEdit's own handling.
 */
#include "ui/folder_edit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace pictavor {

FolderEdit::FolderEdit(QWidget* parent) : QLineEdit(parent) {
    setAcceptDrops(true);
}

QString FolderEdit::DroppedPath(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) {
        return {};
    }
    // The first local URL wins: for a web link followed by two folders, the first folder is
    // returned.
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            return url.toLocalFile();
        }
    }
    return {};
}

void FolderEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedPath(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}

void FolderEdit::dragMoveEvent(QDragMoveEvent* event) {
    // Qt asks again while the drag moves, so the answer must match dragEnterEvent's.
    if (!DroppedPath(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QLineEdit::dragMoveEvent(event);
}

void FolderEdit::dropEvent(QDropEvent* event) {
    const QString path = DroppedPath(event->mimeData());
    if (path.isEmpty()) {
        QLineEdit::dropEvent(event);
        return;
    }
    setText(path);
    setFocus(Qt::OtherFocusReason);
    event->acceptProposedAction();
}

}  // namespace pictavor

#pragma once

#include <QLineEdit>

class QMimeData;

namespace pictavor {

// The edit box of a folder panel. A folder (or file) dragged from a file
// manager replaces the box's text with its local path, as if typed; other
// drops behave as in any edit box.
class FolderEdit : public QLineEdit {
    Q_OBJECT

  public:
    explicit FolderEdit(QWidget* parent = nullptr);

    // The local path a drop carries, or an empty text when it carries none.
    static QString DroppedPath(const QMimeData* mime);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace pictavor

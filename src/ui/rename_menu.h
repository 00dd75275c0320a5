#pragma once

#include <QLineEdit>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

#include "controls/button_menu.h"

class QPushButton;

namespace pictavor {

// One row of the rename token menu: its label and the text it inserts.
struct TokenEntry {
    std::u16string label;
    std::u16string text;
};

// The "..." button of the Renaming panel: a menu of the name template's
// tokens. Choosing one inserts its token into the template's edit box after
// the selection (whichever way it was made), or at the caret; "Default" puts
// back the default template.
class CRenameMenu : public CButtonMenuCustom {
    Q_OBJECT

  public:
    explicit CRenameMenu(QObject* parent = nullptr);

    // Binds the menu to the template's edit box and the button, once. An
    // empty edit box receives the default template.
    void Attach(QLineEdit* edit, QPushButton* button);

    // Applies the row at `position` to the edit box; positions that name no
    // row are ignored.
    void InsertToken(int position);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::vector<TokenEntry> m_items;
    QPointer<QLineEdit> m_hWndEdit;
    // Where a token goes while the box has not the focus: the end of its
    // selection, or its caret, as they were when it lost the focus. The box
    // drops its selection then (to the "..." button that opens this menu),
    // and a backward selection would leave the caret at its start. Kept with
    // the text and caret it belongs to, so a box changed since (by code)
    // takes its token at its caret again.
    struct SavedSpot {
        int insertAt = 0;
        int caret = 0;
        QString text;
    };
    std::optional<SavedSpot> m_saved;
    int InsertionPoint() const;
};

}  // namespace pictavor

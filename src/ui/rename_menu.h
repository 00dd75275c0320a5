#pragma once

#include <QLineEdit>
#include <QPointer>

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
// the selection; "Default" puts back the default template.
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

  private:
    std::vector<TokenEntry> m_items;
    QPointer<QLineEdit> m_hWndEdit;
};

}  // namespace pictavor

#include "ui/rename_menu.h"

#include <QEvent>
#include <QPushButton>

#include "settings/setting_catalogue.h"

namespace pictavor {

namespace {

std::u16string Label(const QString& text) {
    return text.toStdU16String();
}

std::vector<TokenEntry> TokenRows() {
    return {
        {Label(CRenameMenu::tr("Default")), std::u16string(kDefaultRenameCommand)},
        {Label(CRenameMenu::tr("Original Image Title")), u"{title}"},
        {Label(CRenameMenu::tr("Original Image Extension")), u"{oext}"},
        {Label(CRenameMenu::tr("Result Image Extension")), u"{ext}"},
        {Label(CRenameMenu::tr("Counter")), u"{#}"},
        {Label(CRenameMenu::tr("Counter (2 digits)")), u"{##}"},
        {Label(CRenameMenu::tr("Counter (3 digits)")), u"{###}"},
        {Label(CRenameMenu::tr("Counter (4 digits)")), u"{####}"},
        {Label(CRenameMenu::tr("Final bits per pixel")), u"{bpp}"},
        {Label(CRenameMenu::tr("Requested bits per pixel")), u"{rbpp}"},
    };
}

}  // namespace

CRenameMenu::CRenameMenu(QObject* parent) : CButtonMenuCustom(parent) {
    connect(this, &CButtonMenuCustom::menuCommand, this, &CRenameMenu::InsertToken);
}

void CRenameMenu::Attach(QLineEdit* edit, QPushButton* button) {
    m_hWndEdit = edit;
    if (edit != nullptr) {
        edit->installEventFilter(this);
    }
    SubclassWindow(button);
    m_items = TokenRows();
    for (const TokenEntry& row : m_items) {
        AddItem(row.label);
    }
    BuildMenu(button);
    if (edit != nullptr && edit->text().isEmpty()) {
        InsertToken(0);
    }
}

void CRenameMenu::InsertToken(int position) {
    if (position < 0 || position >= static_cast<int>(m_items.size()) || !m_hWndEdit) {
        return;
    }
    QLineEdit& edit = *m_hWndEdit;
    if (position == 0) {
        edit.clear();
    }
    // The token goes right after the selection (or at the caret), and nothing
    // stays selected. Setting the whole text also empties the box's undo
    // history, so undo cannot take an inserted token back.
    const int end = InsertionPoint();
    const QString token = QString::fromStdU16String(m_items[position].text);
    QString text = edit.text();
    text.insert(end, token);
    edit.setText(text);
    edit.setCursorPosition(end + static_cast<int>(token.size()));
    // A second token chosen before the box has the focus again follows this one.
    if (m_saved.has_value()) {
        m_saved = SavedSpot{edit.cursorPosition(), edit.cursorPosition(), edit.text()};
    }
}

int CRenameMenu::InsertionPoint() const {
    const QLineEdit& edit = *m_hWndEdit;
    if (!edit.hasFocus() && m_saved.has_value() && m_saved->text == edit.text() &&
        m_saved->caret == edit.cursorPosition()) {
        return m_saved->insertAt;
    }
    return edit.hasSelectedText() ? edit.selectionEnd() : edit.cursorPosition();
}

bool CRenameMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_hWndEdit && m_hWndEdit != nullptr) {
        if (event->type() == QEvent::FocusOut) {
            // Seen before the box handles the event, so its selection is whole;
            // dropping a selection leaves the caret where it was.
            const QLineEdit& edit = *m_hWndEdit;
            m_saved =
                SavedSpot{edit.hasSelectedText() ? edit.selectionEnd() : edit.cursorPosition(),
                          edit.cursorPosition(), edit.text()};
        } else if (event->type() == QEvent::FocusIn) {
            m_saved.reset();
        }
    }
    return CButtonMenuCustom::eventFilter(watched, event);
}

}  // namespace pictavor

#pragma once

#include <QEvent>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QRect>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QPoint;

namespace pictavor {

// The command a menu button's owner receives when an item is chosen; `Id` is
// the item's 0-based position in the menu.
class MenuCommandEvent : public QEvent {
  public:
    explicit MenuCommandEvent(int id) : QEvent(EventType()), m_id(id) {}
    int Id() const { return m_id; }
    static QEvent::Type EventType();

  private:
    int m_id;
};

// Turns an existing push button into a drop-down button: it shows a
// right-pointing triangle and a click calls ShowMenu with the button's screen
// rectangle, the button looking pressed until ShowMenu returns.
class CButtonMenu : public QObject {
    Q_OBJECT

  public:
    explicit CButtonMenu(QObject* parent = nullptr);
    ~CButtonMenu() override;

    // Attaches to `button` once; false for no button or a second attach.
    bool SubclassWindow(QPushButton* button);
    QPushButton* Button() const { return m_button; }

    // Runs when the button is clicked; public so that owners can drop the
    // menu from code too.
    void OnClicked();

  protected:
    // Shows the menu for a button at `screenRect`; returns when it closed.
    virtual void ShowMenu(const QRect& screenRect);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void PaintGlyph();

    QPointer<QPushButton> m_button;
};

// A menu button whose menu is a list of texts. The chosen item's position
// reaches the owner as a MenuCommandEvent and the menuCommand signal;
// dismissing the menu delivers nothing.
class CButtonMenuCustom : public CButtonMenu {
    Q_OBJECT

  public:
    explicit CButtonMenuCustom(QObject* parent = nullptr);
    ~CButtonMenuCustom() override;

    void AddItem(std::u16string_view text);
    void AddItem(const QString& text) { AddItem(text.toStdU16String()); }
    // Builds the menu from the items. Commands go to `owner`, else to the
    // button's parent widget, else to the button itself.
    void BuildMenu(QObject* owner = nullptr);

    QObject* Owner() const { return m_hWndOwner; }
    const std::vector<std::u16string>& Items() const { return m_arrItems; }
    QMenu* Menu() const { return m_menu.get(); }

  signals:
    void menuCommand(int id);

  protected:
    void ShowMenu(const QRect& screenRect) override;
    // Runs the popup with its top-left corner at `topLeft` and returns the
    // chosen action or null; tests replace it to choose without a real popup.
    virtual QAction* ExecMenuAt(QMenu& menu, const QPoint& topLeft);

  private:
    QPointer<QObject> m_hWndOwner;
    std::unique_ptr<QMenu> m_menu;
    std::vector<std::u16string> m_arrItems;
};

}  // namespace pictavor

/*
 * Puts a drawn triangle on an existing push button and, in the derived class, opens a popup menu
 * beside it when clicked. An event filter adds the triangle after each paint of the button, while
 * its clicked signal leads through OnClicked to the virtual ShowMenu. The derived class needs
 * AddItem calls first, then BuildMenu; until a menu is built, a click shows nothing. A chosen
 * position goes to the owner as an event, then out as a signal.
 */
#include "controls/button_menu.h"

#include <QAction>
#include <QCoreApplication>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

namespace pictavor {

// The static local registers the type on the first call only, so all these events share one number
// that receivers can compare against.
QEvent::Type MenuCommandEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CButtonMenu::CButtonMenu(QObject* parent) : QObject(parent) {}

CButtonMenu::~CButtonMenu() {
    if (m_button) {
        m_button->removeEventFilter(this);
        m_button->update();
    }
}

bool CButtonMenu::SubclassWindow(QPushButton* button) {
    if (button == nullptr || m_button) {
        return false;
    }
    m_button = button;
    // The glyph replaces whatever the button showed, an icon included; no
    // symbol font is needed because the triangle is drawn.
    button->setIcon(QIcon());
    button->setText(QString());
    button->installEventFilter(this);
    connect(button, &QPushButton::clicked, this, &CButtonMenu::OnClicked);
    button->update();
    return true;
}

void CButtonMenu::OnClicked() {
    if (!m_button) {
        return;
    }
    // ShowMenu may run a nested event loop in which the button is deleted; this local guarded
    // pointer then turns null and the release below is skipped.
    QPointer<QPushButton> button = m_button;
    if (!button->isDown()) {
        button->setDown(true);  // looks pressed while the menu is open
    }
    const QRect screenRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    ShowMenu(screenRect);
    if (button) {
        button->setDown(false);
    }
}

void CButtonMenu::ShowMenu(const QRect&) {}

bool CButtonMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_button || event->type() != QEvent::Paint) {
        return QObject::eventFilter(watched, event);
    }
    // Let the button paint its face first, then draw the glyph over it.
    static_cast<QObject*>(m_button.data())->event(event);
    PaintGlyph();
    // Returning true stops Qt from delivering the paint again, which would cover the glyph. The
    // direct event() call above bypasses event filters, so it does not recurse into this one.
    return true;
}

void CButtonMenu::PaintGlyph() {
    QPainter painter(m_button.data());
    const QRect face = m_button->rect();
    // About the size the classic 10-point symbol glyph had, smaller on tiny
    // buttons.
    const int half = std::clamp(std::min(face.width(), face.height()) / 5, 2, 5);
    const QPoint centre = face.center();
    // With a 20 by 30 face, half is 4: the triangle is 8 high and runs from 2 left of the centre
    // to 2 right of it.
    const int left = centre.x() - half / 2;
    QPolygon triangle;
    triangle << QPoint(left, centre.y() - half) << QPoint(left, centre.y() + half)
             << QPoint(left + half, centre.y());
    const QPalette::ColorGroup group =
        m_button->isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QColor colour = m_button->palette().color(group, QPalette::ButtonText);
    painter.setPen(colour);
    painter.setBrush(colour);
    painter.drawPolygon(triangle);
}

CButtonMenuCustom::CButtonMenuCustom(QObject* parent) : CButtonMenu(parent) {}

CButtonMenuCustom::~CButtonMenuCustom() = default;

void CButtonMenuCustom::AddItem(std::u16string_view text) {
    m_arrItems.emplace_back(text);
}

// Takes a snapshot of the items: texts added later appear only after another call, which replaces
// the menu.
void CButtonMenuCustom::BuildMenu(QObject* owner) {
    m_menu = std::make_unique<QMenu>();
    for (std::size_t i = 0; i < m_arrItems.size(); ++i) {
        QAction* action = m_menu->addAction(QString::fromStdU16String(m_arrItems[i]));
        action->setData(static_cast<int>(i));
    }
    if (owner == nullptr && Button() != nullptr) {
        owner = Button()->parentWidget();
        if (owner == nullptr) {
            owner = Button();
        }
    }
    m_hWndOwner = owner;
}

void CButtonMenuCustom::ShowMenu(const QRect& screenRect) {
    if (!m_menu) {
        return;
    }
    // Top-left corner of the menu at the button's top-right corner.
    const QPoint topLeft(screenRect.x() + screenRect.width(), screenRect.y());
    QAction* chosen = ExecMenuAt(*m_menu, topLeft);
    if (chosen == nullptr || !m_menu->actions().contains(chosen)) {
        return;  // dismissed
    }
    // Read before anything is sent, because a receiver may rebuild the menu and so destroy the
    // action.
    const int id = chosen->data().toInt();
    if (m_hWndOwner) {
        MenuCommandEvent command(id);
        QCoreApplication::sendEvent(m_hWndOwner, &command);
    }
    emit menuCommand(id);
}

QAction* CButtonMenuCustom::ExecMenuAt(QMenu& menu, const QPoint& topLeft) {
    return menu.exec(topLeft);
}

}  // namespace pictavor

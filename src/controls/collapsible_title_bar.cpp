// The title bars of the collapsible panel: focus, keys and what assistive
// tools are told.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>

#include <mutex>

#include "controls/collapsible_panel.h"

namespace pictavor {

namespace {

// A title bar as assistive tools see it: a toggle button named by its title
// whose checked and expanded states follow its panel.
class TitleBarAccessible : public QAccessibleWidget {
  public:
    explicit TitleBarAccessible(CollapsibleTitleBar* bar)
        : QAccessibleWidget(bar, QAccessible::Button) {}

    // Asks the panel at every query instead of keeping a copy, so the answer cannot lag behind a
    // fold made by mouse or by code.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const bool expanded = Bar()->IsExpanded();
        state.checkable = true;
        state.checked = expanded;
        state.expandable = true;
        state.expanded = expanded;
        state.collapsed = !expanded;
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction() || name == toggleAction()) {
            // Takes the same route as the keyboard: click() emits clicked, which the constructor
            // connects to the owner's TogglePanel.
            Bar()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction() || name == toggleAction()) {
            return {QStringLiteral("Space"), QStringLiteral("Enter")};
        }
        return QAccessibleWidget::keyBindingsForAction(name);
    }

  private:
    // The cast holds because the factory creates this object only for a CollapsibleTitleBar.
    CollapsibleTitleBar* Bar() const { return static_cast<CollapsibleTitleBar*>(widget()); }
};

// Qt offers each object to the installed factories by class name; returning null lets another
// factory or the default handle the widget.
QAccessibleInterface* TitleBarAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(CollapsibleTitleBar::staticMetaObject.className()) &&
        object != nullptr && object->isWidgetType()) {
        return new TitleBarAccessible(static_cast<CollapsibleTitleBar*>(object));
    }
    return nullptr;
}

}  // namespace

CollapsibleTitleBar::CollapsibleTitleBar(CCollapsiblePanelImpl& owner, int index)
    : QAbstractButton(&owner), owner_(owner), index_(index) {
    static std::once_flag factoryInstalled;
    // The factory list belongs to the whole process, so one registration serves the bars of every
    // container.
    std::call_once(factoryInstalled,
                   [] { QAccessible::installFactory(TitleBarAccessibleFactory); });
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    // The container keeps handling the mouse (hit areas, double clicks).
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // index_ is fixed at construction, so the bar must keep matching the panel at that position
    // for as long as it lives.
    connect(this, &QAbstractButton::clicked, this, [this] { owner_.TogglePanel(index_); });
}

bool CollapsibleTitleBar::IsExpanded() const {
    return owner_.IsPanelExpanded(index_);
}

void CollapsibleTitleBar::paintEvent(QPaintEvent*) {
    // The container paints the bar; this shows only where the focus is.
    if (!hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    // The 2-pixel pen is centred on its path, so the inset of 1 keeps the whole frame inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
}

void CollapsibleTitleBar::keyPressEvent(QKeyEvent* event) {
    // Space is left to QAbstractButton, which handles it as a press and release.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The bits set here name the states that changed, not their new values, which is why expanded and
// collapsed are both true. Tools then read the values through state(), so call this only after the
// panel's own state has been updated.
void CollapsibleTitleBar::AnnounceExpandedState() {
    QAccessible::State changed;
    changed.checked = true;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace pictavor

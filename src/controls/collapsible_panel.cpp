#include "controls/collapsible_panel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace pictavor {

namespace {

constexpr int kTimerPeriodMs = 50;
constexpr int kGradientBands = 64;
// Makes the rounded rectangle reach far below the bar, so only its two top
// corners are round.
constexpr int kOutlineOverhang = 777;

// Milliseconds, wrapping like a 32-bit tick count; never 0, so that a change
// without animation always ends at once.
std::uint32_t SteadyTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto ticks = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    return ticks == 0 ? 1 : ticks;
}

bool Intersects(const PanelRect& a, const QRect& b) {
    return a.left < b.x() + b.width() && b.x() < a.right && a.top < b.y() + b.height() &&
           b.y() < a.bottom;
}

int BandChannel(int start, int end, int band) {
    return (start * (kGradientBands - band) + end * band) / kGradientBands;
}

// Draws the outline of a rectangle the way a 1-pixel pen covers exactly the
// pixels from left to right - 1 and top to bottom - 1.
QRect OutlineRect(const PanelRect& r) {
    return QRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
}

// A title bar as assistive tools see it: a toggle button named by its title
// whose checked and expanded states follow its panel.
class TitleBarAccessible : public QAccessibleWidget {
  public:
    explicit TitleBarAccessible(CollapsibleTitleBar* bar)
        : QAccessibleWidget(bar, QAccessible::Button) {}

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
    CollapsibleTitleBar* Bar() const { return static_cast<CollapsibleTitleBar*>(widget()); }
};

QAccessibleInterface* TitleBarAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(CollapsibleTitleBar::staticMetaObject.className()) &&
        object != nullptr && object->isWidgetType()) {
        return new TitleBarAccessible(static_cast<CollapsibleTitleBar*>(object));
    }
    return nullptr;
}

// Tells assistive tools that a title bar's panel folded or unfolded.
void AnnounceExpandedState(CollapsibleTitleBar* bar) {
    QAccessible::State changed;
    changed.checked = true;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(bar, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

CollapsibleTitleBar::CollapsibleTitleBar(CCollapsiblePanelImpl& owner, int index)
    : QAbstractButton(&owner), owner_(owner), index_(index) {
    static std::once_flag factoryInstalled;
    std::call_once(factoryInstalled,
                   [] { QAccessible::installFactory(TitleBarAccessibleFactory); });
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    // The container keeps handling the mouse (hit areas, double clicks).
    setAttribute(Qt::WA_TransparentForMouseEvents);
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
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
}

void CollapsibleTitleBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

bool IsDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

CCollapsiblePanelImpl::CCollapsiblePanelImpl(QWidget* parent)
    : QWidget(parent), m_tickCount(SteadyTickCount), m_scrollBar(Qt::Vertical, this) {
    // Every pixel is painted by DoPaint, so Qt need not erase first; Qt's
    // backing store already gives the double-buffered, flicker-free painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    m_scrollBar.hide();
    m_scrollBar.setSingleStep(1);
    connect(&m_scrollBar, &QScrollBar::valueChanged, this,
            &CCollapsiblePanelImpl::OnScrollPositionChanged);
    m_timer.setInterval(kTimerPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &CCollapsiblePanelImpl::OnTimer);
    // The view follows the focus, so Tab never moves it to a control out of sight.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && now != &m_scrollBar && isAncestorOf(now)) {
            ScrollToShow(now);
        }
    });
    InitDefaults();
}

CCollapsiblePanelImpl::~CCollapsiblePanelImpl() {
    OnDestroy();
}

void CCollapsiblePanelImpl::InitDefaults() {
    m_iCurrent = -1;
    m_dwExtStyle = 0;
    m_cxClient = 0;
    m_cyClient = 0;

    // The title font is the widget's font made heavier by 700 on the
    // 1..1000 weight scale (normal 400 becomes the heaviest weight).
    QFont base = font();
    const int weight = std::min(1000, static_cast<int>(base.weight()) + 700);
    base.setWeight(static_cast<QFont::Weight>(weight));
    m_fontTitle = base;
    SetWindowFont(m_fontTitle);

    m_clrBack = QColor(195, 199, 211);
    m_clrText = QColor(0, 0, 128);
    m_clrTextDisabled = QColor(120, 120, 120);
    m_clrTextCurrent = QColor(255, 255, 255);
    m_clrHeaderStart = QColor(255, 255, 255);
    m_clrHeaderEnd = QColor(214, 215, 224);
    m_clrHeaderStartDisabled = QColor(245, 245, 245);
    m_clrHeaderEndDisabled = QColor(184, 184, 184);
    m_clrHeaderStartCurrent = QColor(45, 120, 245);
    m_clrHeaderEndCurrent = QColor(128, 128, 128);
    m_clrBorder = QColor(0, 0, 0);
    m_cxyCorner = 8;
    m_cxMargin = 10;
    m_cyMargin = 12;
    m_cyGap = 8;
    m_cyTitle = 12;
    m_cyHeader = 12;
    m_dwAnimTime = 200;
}

int CCollapsiblePanelImpl::AddPanel(QWidget* window, std::u16string_view title) {
    if (window == nullptr) {
        return -1;
    }
    window->setParent(this);
    PanelItem item;
    item.hWnd = window;
    item.pszTitle = std::u16string(title);
    item.cyFull = window->height();
    item.cyCurrent = item.cyFull;
    const int index = GetPanelCount();
    auto* bar = new CollapsibleTitleBar(*this, index);
    bar->setAccessibleName(QString::fromStdU16String(item.pszTitle));
    bar->setChecked(true);
    item.titleBar = bar;
    // In the Tab order the bar comes right before its panel's controls.
    QWidget* previous = bar;
    std::vector<QWidget*> controls;
    for (QWidget* w = window->nextInFocusChain(); w != window && window->isAncestorOf(w);
         w = w->nextInFocusChain()) {
        controls.push_back(w);
    }
    for (QWidget* control : controls) {
        if (control->focusPolicy() != Qt::NoFocus) {
            QWidget::setTabOrder(previous, control);
            if (previous->nextInFocusChain() != control) {
                // Qt leaves the chain as it was when the bar, last in the
                // chain, should precede the window's first focusable
                // control; putting the bar after it first lets the move take.
                QWidget::setTabOrder(control, previous);
                QWidget::setTabOrder(previous, control);
            }
            previous = control;
        }
    }
    m_aPanels.push_back(std::move(item));
    window->installEventFilter(this);
    update();
    window->show();
    bar->show();
    PlaceTitleBars();
    return index;
}

int CCollapsiblePanelImpl::AddPanel(QWidget* window, const QString& title) {
    return AddPanel(window, title.toStdU16String());
}

bool CCollapsiblePanelImpl::ExpandPanel(int index, bool expand, bool animate) {
    if (!IsValidIndex(index)) {
        return false;
    }
    const std::uint8_t target = expand ? 1 : 0;
    if (m_aPanels[index].bExpanded == target) {
        return true;
    }
    emit collapseNotify(COLLAPSE_NOTIFY_CHANGING);
    // The receiver may have added or removed panels meanwhile.
    if (!IsValidIndex(index)) {
        return false;
    }
    PanelItem& item = m_aPanels[index];
    item.bExpanded = target;
    if (item.titleBar) {
        item.titleBar->setChecked(expand);
        AnnounceExpandedState(item.titleBar);
    }
    const bool animated = animate && (m_dwExtStyle & COLLAPSE_NOANIMATION) == 0;
    item.dwAnimEnd = m_tickCount() + (animated ? m_dwAnimTime : 0);
    if (item.dwAnimEnd == 0) {
        // 0 means "at rest": an end that wraps to exactly 0 would leave the
        // panel stuck half-way. One tick later ends the change at once instead.
        item.dwAnimEnd = 1;
    }
    // The window stays visible while it shrinks; the last step hides it.
    if (item.hWnd) {
        item.hWnd->show();
    }
    m_timer.start();
    // The first step (or, without animation, the whole change) happens now.
    OnTimer();
    return true;
}

bool CCollapsiblePanelImpl::IsPanelExpanded(int index) const {
    return IsValidIndex(index) && m_aPanels[index].bExpanded != 0;
}

void CCollapsiblePanelImpl::RecalcHeaders() {
    if (m_cxClient == 0) {
        return;  // never sized: the metrics are not real yet
    }
    for (PanelItem& item : m_aPanels) {
        item.hbmTitle = QPixmap();
    }
    const int textHeight = QFontMetrics(m_windowFont).height();
    const int cyIcon = m_hImages ? m_hImages->ImageHeight() : 0;
    m_cyTitle = std::max(textHeight + 6, 22);
    m_cyHeader = m_cyTitle > cyIcon + 5 ? m_cyTitle : cyIcon + 5;
    // A click on an arrow of the scroll bar moves one title bar's height.
    m_scrollBar.setSingleStep(m_cyTitle);
    update();
}

int CCollapsiblePanelImpl::ClientWidth() const {
    const int bar = m_scrollBar.isHidden() ? 0 : m_scrollBar.sizeHint().width();
    return std::max(0, width() - bar);
}

int CCollapsiblePanelImpl::ScrollPosition() const {
    return m_scrollBar.value();
}

PanelRect CCollapsiblePanelImpl::GetPanelRect(int index, bool withHeader) const {
    if (!IsValidIndex(index)) {
        return PanelRect{};
    }
    const int scroll = ScrollPosition();
    PanelRect r{m_cxMargin, m_cyMargin - scroll, ClientWidth() - m_cxMargin,
                height() - scroll - m_cyMargin};
    for (int i = 0; i <= index; ++i) {
        const PanelItem& item = m_aPanels[i];
        if (item.iImage >= 0) {
            r.top += m_cyHeader - m_cyTitle;  // room for the image above the bar
        }
        r.top += m_cyTitle;
        if (i == index) {
            r.bottom = r.top + item.cyCurrent;
            if (withHeader) {
                r.top -= m_cyHeader;
            } else if (m_bBorder) {
                r.left += 1;
                r.top += 1;
                r.right -= 1;
                r.bottom -= 1;
            }
            break;
        }
        r.top += item.cyCurrent + m_cyGap;
    }
    return r;
}

void CCollapsiblePanelImpl::RepositionPanels() {
    update();
    for (int i = 0; i < GetPanelCount(); ++i) {
        const PanelRect r = GetPanelRect(i, false);
        if (!m_aPanels[i].hWnd) {
            continue;  // deleted by its owner; its slot keeps its place
        }
        m_aPanels[i].hWnd->setGeometry(r.left, r.top, std::max(0, r.Width()),
                                       std::max(0, r.Height()));
    }
    PlaceTitleBars();
}

void CCollapsiblePanelImpl::PlaceTitleBars() {
    for (int i = 0; i < GetPanelCount(); ++i) {
        CollapsibleTitleBar* bar = m_aPanels[i].titleBar;
        if (bar == nullptr) {
            continue;
        }
        const PanelRect head = GetPanelRect(i, true);
        const int bottom = head.top + m_cyHeader;
        bar->setGeometry(head.left, bottom - m_cyTitle, std::max(0, head.Width()), m_cyTitle);
        bar->setEnabled(m_aPanels[i].bEnabled != 0);
    }
}

CollapsibleTitleBar* CCollapsiblePanelImpl::TitleBar(int index) const {
    return IsValidIndex(index) ? m_aPanels[index].titleBar.data() : nullptr;
}

void CCollapsiblePanelImpl::ScrollToShow(QWidget* widget) {
    if (m_scrollBar.isHidden()) {
        return;
    }
    const QRect area(widget->mapTo(this, QPoint(0, 0)), widget->size());
    const int top = area.top() - m_cyGap;
    const int bottom = area.bottom() + 1 + m_cyGap;
    const int position = ScrollPosition();
    if (top < 0) {
        m_scrollBar.setValue(position + top);
    } else if (bottom > static_cast<int>(m_cyClient)) {
        m_scrollBar.setValue(position + std::min(top, bottom - static_cast<int>(m_cyClient)));
    }
}

bool CCollapsiblePanelImpl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->parentWidget() == this) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return event->isAccepted();
    }
    return QWidget::eventFilter(watched, event);
}

void CCollapsiblePanelImpl::wheelEvent(QWheelEvent* event) {
    if (m_scrollBar.isHidden()) {
        event->ignore();
        return;
    }
    // The bar scrolls as its own wheel would: some lines per notch.
    QCoreApplication::sendEvent(&m_scrollBar, event);
}

void CCollapsiblePanelImpl::UpdateScrollBars() {
    if (m_dwExtStyle & COLLAPSE_NOSCROLLBAR) {
        return;
    }
    // Content height in unscrolled coordinates: the last body's bottom plus
    // the bottom margin. The largest position shows that bottom at the
    // client's lower edge, whatever the current position is.
    const int count = GetPanelCount();
    const int lastBottom = count > 0 ? GetPanelRect(count - 1, false).bottom + ScrollPosition() : 0;
    const int content = lastBottom + m_cyMargin;
    const int largest = std::max(0, content - static_cast<int>(m_cyClient));
    m_scrollBar.setPageStep(std::max(1, static_cast<int>(m_cyClient)));
    m_scrollBar.setRange(0, largest);
    const bool wanted = largest > 0;
    if (wanted == m_scrollBar.isHidden()) {
        // Showing or hiding the bar changes the client width, as a new size
        // would.
        m_scrollBar.setVisible(wanted);
        PlaceScrollBar();
        OnSize(ClientWidth(), height());
    }
}

void CCollapsiblePanelImpl::OnVScroll(int code, int trackPosition) {
    const int position = m_scrollBar.value();
    int target = position;
    switch (code) {
        case SB_LINEUP:
            target = position - 1;
            break;
        case SB_LINEDOWN:
            target = position + 1;
            break;
        case SB_PAGEUP:
            target = position - m_scrollBar.pageStep();
            break;
        case SB_PAGEDOWN:
            target = position + m_scrollBar.pageStep();
            break;
        case SB_THUMBTRACK:
            target = trackPosition;
            break;
        case SB_TOP:
            target = m_scrollBar.minimum();
            break;
        case SB_BOTTOM:
            target = m_scrollBar.maximum();
            break;
        default:
            break;
    }
    // The bar clamps the position; a real change arrives at
    // OnScrollPositionChanged.
    m_scrollBar.setValue(target);
}

void CCollapsiblePanelImpl::OnScrollPositionChanged(int position) {
    if (position == m_lastScrollPosition) {
        return;
    }
    m_lastScrollPosition = position;
    RecalcHeaders();
    RepositionPanels();
    update();
}

void CCollapsiblePanelImpl::PlaceScrollBar() {
    const int barWidth = m_scrollBar.sizeHint().width();
    m_scrollBar.setGeometry(width() - barWidth, 0, barWidth, height());
}

void CCollapsiblePanelImpl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceScrollBar();
    OnSize(ClientWidth(), height());
}

void CCollapsiblePanelImpl::OnSize(int width, int height) {
    const auto cx = static_cast<std::uint16_t>(width);
    const auto cy = static_cast<std::uint16_t>(height);
    if (cx != m_cxClient) {
        m_cxClient = cx;
        RecalcHeaders();
        RepositionPanels();
        UpdateScrollBars();
    }
    if (cy != m_cyClient) {
        m_cyClient = cy;
        UpdateScrollBars();
    }
}

void CCollapsiblePanelImpl::SetWindowFont(const QFont& font) {
    m_windowFont = font;
    update();
}

void CCollapsiblePanelImpl::UsePaletteColours(const QPalette& palette) {
    const QColor button = palette.color(QPalette::Button);
    m_clrBack = palette.color(QPalette::Window).darker(140);
    m_clrText = palette.color(QPalette::ButtonText);
    m_clrTextDisabled = palette.color(QPalette::Disabled, QPalette::ButtonText);
    m_clrTextCurrent = palette.color(QPalette::HighlightedText);
    m_clrHeaderStart = button.lighter(135);
    m_clrHeaderEnd = button;
    m_clrHeaderStartDisabled = button;
    m_clrHeaderEndDisabled = button.darker(130);
    m_clrHeaderStartCurrent = palette.color(QPalette::Highlight);
    m_clrHeaderEndCurrent = palette.color(QPalette::Highlight).darker(150);
    m_clrBorder = palette.color(QPalette::Mid);
    for (PanelItem& item : m_aPanels) {
        item.hbmTitle = QPixmap();
    }
    update();
}

void CCollapsiblePanelImpl::SetBorder(bool border) {
    m_bBorder = border;
    RepositionPanels();
}

void CCollapsiblePanelImpl::paintEvent(QPaintEvent* event) {
    QPainter dc(this);
    DoPaint(dc, event->rect());
}

void CCollapsiblePanelImpl::HeaderColours(int index, QColor& start, QColor& end) const {
    const PanelItem& item = m_aPanels[index];
    start = item.clrHeaderStart.isValid() ? item.clrHeaderStart : m_clrHeaderStart;
    end = item.clrHeaderEnd.isValid() ? item.clrHeaderEnd : m_clrHeaderEnd;
    if (index == m_iCurrent && (m_dwExtStyle & COLLAPSE_HIGHLIGHTCURRENT)) {
        start = m_clrHeaderStartCurrent;
        end = m_clrHeaderEndCurrent;
    }
    if (!item.bEnabled) {
        start = m_clrHeaderStartDisabled;
        end = m_clrHeaderEndDisabled;
    }
}

QColor CCollapsiblePanelImpl::TitleTextColour(int index) const {
    const PanelItem& item = m_aPanels[index];
    QColor colour = item.clrText.isValid() ? item.clrText : m_clrText;
    if (index == m_iCurrent && (m_dwExtStyle & COLLAPSE_HIGHLIGHTCURRENT)) {
        colour = m_clrTextCurrent;
    }
    if (!item.bEnabled) {
        colour = m_clrTextDisabled;
    }
    return colour;
}

void CCollapsiblePanelImpl::DoPaint(QPainter& dc, const QRect& rcPaint) {
    dc.fillRect(rcPaint, m_clrBack);
    dc.setFont(m_windowFont);
    for (int i = 0; i < GetPanelCount(); ++i) {
        const PanelItem& item = m_aPanels[i];
        const PanelRect rItem = GetPanelRect(i, true);
        PanelRect rHead = rItem;
        rHead.bottom = rItem.top + m_cyHeader;
        if (!Intersects(rHead, rcPaint)) {
            continue;
        }
        const PanelRect rT{rHead.left, rHead.bottom - m_cyTitle, rHead.right, rHead.bottom};
        if (item.hbmTitle.isNull()) {
            DrawTitleBar(i, rT);
        }
        dc.drawPixmap(rT.left, rT.top, m_aPanels[i].hbmTitle);
        if (m_dwExtStyle & COLLAPSE_OWNERDRAWBARS) {
            NotifyOwnerDraw(dc, i);
        }

        if ((m_dwExtStyle & COLLAPSE_NOGLYPH) == 0) {
            const QIcon& glyph = item.bExpanded ? m_hIconExpanded : m_hIconCollapsed;
            if (!glyph.isNull()) {
                glyph.paint(&dc, QRect(rT.right - 24, rT.top + 3, 16, 16));
            }
        }
        if (item.iImage >= 0 && m_hImages) {
            const ImageList& list =
                (!item.bEnabled && m_hImagesDisabled) ? *m_hImagesDisabled : *m_hImages;
            list.Draw(dc, item.iImage, QPoint(rItem.left + 2, rItem.top + 2));
        }
        dc.setPen(TitleTextColour(i));
        dc.drawText(TitleTextRect(i).ToQRect(),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, TitleTextShown(i));

        if (m_bBorder) {
            dc.setPen(QPen(m_clrBorder, 1));
            dc.setBrush(Qt::NoBrush);
            dc.drawRect(
                OutlineRect({rItem.left, rItem.top + m_cyHeader, rItem.right, rItem.bottom}));
        }
    }
}

PanelRect CCollapsiblePanelImpl::TitleTextRect(int index) const {
    if (!IsValidIndex(index)) {
        return PanelRect{};
    }
    const PanelItem& item = m_aPanels[index];
    const PanelRect rItem = GetPanelRect(index, true);
    const int barBottom = rItem.top + m_cyHeader;
    PanelRect text{rItem.left + 10, barBottom - m_cyTitle, rItem.right - 4, barBottom};
    if ((m_dwExtStyle & COLLAPSE_NOGLYPH) == 0) {
        text.right -= 26;  // the glyph's place
    }
    if (item.iImage >= 0 && m_hImages) {
        const ImageList& list =
            (!item.bEnabled && m_hImagesDisabled) ? *m_hImagesDisabled : *m_hImages;
        text.left += list.ImageWidth();
    }
    return text;
}

QString CCollapsiblePanelImpl::TitleTextShown(int index) const {
    if (!IsValidIndex(index)) {
        return QString();
    }
    const QString title = QString::fromStdU16String(m_aPanels[index].pszTitle);
    const int room = std::max(0, TitleTextRect(index).Width());
    return QFontMetrics(m_windowFont).elidedText(title, Qt::ElideRight, room);
}

void CCollapsiblePanelImpl::DrawTitleBar(int index, const PanelRect& rT) {
    const int w = std::max(1, rT.Width());
    const int h = std::max(1, m_cyTitle);
    QPixmap bar(w, h);
    bar.fill(m_clrBack);
    QColor start;
    QColor end;
    HeaderColours(index, start, end);
    if ((m_dwExtStyle & COLLAPSE_OWNERDRAWBARS) == 0) {
        QPainter painter(&bar);
        if (m_dwExtStyle & COLLAPSE_FLATBARS) {
            painter.setPen(QPen(end, 1));
            painter.setBrush(start);
            painter.drawRect(OutlineRect({0, 0, w, h}));
        } else {
            DrawTitleBarGradient(painter, w, h, start, end);
        }
    }
    // An owner-drawn bar keeps a plain cached image; the owner draws over it
    // at every paint.
    m_aPanels[index].hbmTitle = bar;
}

void CCollapsiblePanelImpl::DrawTitleBarGradient(QPainter& painter, int w, int h,
                                                 const QColor& start, const QColor& end) const {
    const qreal radius = m_cxyCorner / 2.0;
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, w, h + kOutlineOverhang), radius, radius);
    // Palette displays cannot show the bands; there the background shows.
    if (painter.device()->depth() > 8) {
        painter.setClipPath(rounded);
        for (int j = 0; j < kGradientBands; ++j) {
            const int x0 = w * j / kGradientBands;
            const int x1 = w * (j + 1) / kGradientBands;
            if (x1 <= x0) {
                continue;
            }
            const QColor band(BandChannel(start.red(), end.red(), j),
                              BandChannel(start.green(), end.green(), j),
                              BandChannel(start.blue(), end.blue(), j));
            painter.fillRect(QRect(x0, 0, x1 - x0, h), band);
        }
        painter.setClipping(false);
    }
    painter.setPen(QPen(end, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(0, 0, w - 1, h + kOutlineOverhang - 1), radius, radius);
}

CollapseDrawItem CCollapsiblePanelImpl::DrawItemFor(int index) const {
    const PanelItem& item = m_aPanels[index];
    CollapseDrawItem info;
    info.itemID = index;
    info.selected = index == m_iCurrent;
    info.inactive = !item.bExpanded;
    info.disabled = !item.bEnabled;
    info.rcItem = GetPanelRect(index, false);
    const PanelRect head = GetPanelRect(index, true);
    const int titleTop = head.top + m_cyHeader - m_cyTitle;
    info.rcTitle = {head.left, titleTop, head.right, titleTop + m_cyTitle};
    return info;
}

void CCollapsiblePanelImpl::NotifyOwnerDraw(QPainter& dc, int index) {
    dc.save();
    emit drawTitleBar(&dc, DrawItemFor(index));
    dc.restore();
}

void CCollapsiblePanelImpl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        OnLButtonDown(at.x(), at.y());
    }
    event->accept();
}

void CCollapsiblePanelImpl::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt delivers a double click to a widget as press, release, double
    // click, release: the double click stands for the second press, so it
    // toggles the panel again and a double click leaves it where it started.
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        OnLButtonDown(at.x(), at.y());
    }
    event->accept();
}

void CCollapsiblePanelImpl::OnLButtonDown(int x, int y) {
    for (int i = 0; i < GetPanelCount(); ++i) {
        const PanelRect rItem = GetPanelRect(i, true);
        const int titleTop = rItem.top + m_cyHeader - m_cyTitle;
        PanelRect hit{rItem.left, titleTop, rItem.right, titleTop + m_cyTitle};
        if (m_dwExtStyle & COLLAPSE_GLYPHCLICKONLY) {
            hit = {rItem.right - 30, titleTop + 3, rItem.right, titleTop + m_cyTitle - 3};
        }
        if (!hit.Contains(x, y) || !m_aPanels[i].bEnabled) {
            continue;
        }
        TogglePanel(i);
        return;
    }
}

void CCollapsiblePanelImpl::TogglePanel(int index) {
    if (!IsValidIndex(index) || !m_aPanels[index].bEnabled) {
        return;
    }
    m_iCurrent = index;
    ExpandPanel(index, !m_aPanels[index].bExpanded, true);
    if (m_dwExtStyle & COLLAPSE_HIGHLIGHTCURRENT) {
        RecalcHeaders();
    }
}

void CCollapsiblePanelImpl::OnTimer() {
    const std::uint32_t now = m_tickCount();
    bool running = false;
    for (int i = 0; i < GetPanelCount(); ++i) {
        PanelItem& item = m_aPanels[i];
        if (item.dwAnimEnd == 0) {
            continue;
        }
        if (now < item.dwAnimEnd) {
            const int remaining = item.bExpanded ? item.cyFull - item.cyCurrent : item.cyCurrent;
            const int half = remaining / 2;
            item.cyCurrent = item.bExpanded ? item.cyFull - half : half;
            running = true;
        } else {
            item.dwAnimEnd = 0;
            item.cyCurrent = item.bExpanded ? item.cyFull : 0;
            if (item.hWnd) {
                item.hWnd->setVisible(item.bExpanded != 0);
            }
            emit collapseNotify(COLLAPSE_NOTIFY_CHANGED);
            if (i >= GetPanelCount()) {
                break;  // the receiver removed the panels
            }
        }
    }
    RepositionPanels();
    if (!running) {
        UpdateScrollBars();
        m_timer.stop();
    }
}

void CCollapsiblePanelImpl::RemoveAllPanels() {
    for (PanelItem& item : m_aPanels) {
        delete item.titleBar.data();
    }
    m_aPanels.clear();
    update();
}

void CCollapsiblePanelImpl::OnDestroy() {
    m_timer.stop();
    RemoveAllPanels();
    if (m_bOwnIcons) {
        m_hIconExpanded = QIcon();
        m_hIconCollapsed = QIcon();
    }
    if ((m_dwExtStyle & COLLAPSE_SHAREDIMAGES) == 0) {
        m_hImages.reset();
        m_hImagesDisabled.reset();
    }
}

}  // namespace pictavor

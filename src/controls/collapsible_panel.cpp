#include "controls/collapsible_panel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>

namespace pictavor {

namespace {

constexpr int kTimerPeriodMs = 50;

// Milliseconds, wrapping like a 32-bit tick count; never 0, so that a change
// without animation always ends at once.
std::uint32_t SteadyTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto ticks = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    return ticks == 0 ? 1 : ticks;
}

}  // namespace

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
        item.titleBar->AnnounceExpandedState();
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

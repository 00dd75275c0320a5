#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/image_list.h"

class QPainter;

namespace pictavor {

// Style bits of CCollapsiblePanelImpl::m_dwExtStyle.
inline constexpr std::uint32_t COLLAPSE_NOANIMATION = 0x0001;
inline constexpr std::uint32_t COLLAPSE_FLATBARS = 0x0002;
inline constexpr std::uint32_t COLLAPSE_SHAREDIMAGES = 0x0008;
inline constexpr std::uint32_t COLLAPSE_OWNERDRAWBARS = 0x0010;
inline constexpr std::uint32_t COLLAPSE_NOGLYPH = 0x0020;
inline constexpr std::uint32_t COLLAPSE_GLYPHCLICKONLY = 0x0040;
inline constexpr std::uint32_t COLLAPSE_NOSCROLLBAR = 0x0080;
inline constexpr std::uint32_t COLLAPSE_HIGHLIGHTCURRENT = 0x0100;

// Codes of CCollapsiblePanelImpl::collapseNotify.
inline constexpr int COLLAPSE_NOTIFY_CHANGING = 1;
inline constexpr int COLLAPSE_NOTIFY_CHANGED = 2;

// True when the palette draws light text on a dark window (a dark desktop
// theme): fixed light colours would then hide the palette's text.
bool IsDarkPalette(const QPalette& palette);

// A rectangle with exclusive right and bottom edges, so that the layout
// arithmetic reads the same as it is reasoned about (width = right - left).
struct PanelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    friend bool operator==(const PanelRect&, const PanelRect&) = default;
};

class CCollapsiblePanelImpl;

// The keyboard's and assistive tools' handle on one title bar: a button laid
// over the bar the container paints. It takes the focus in the Tab order
// before its panel, shows it with a frame, folds or unfolds its panel with
// Space and Enter, and is exposed as an expandable toggle button named by the
// title. Mouse clicks pass through to the container, which handles them.
class CollapsibleTitleBar : public QAbstractButton {
    Q_OBJECT

  public:
    CollapsibleTitleBar(CCollapsiblePanelImpl& owner, int index);

    int Index() const { return index_; }
    bool IsExpanded() const;
    // Tells assistive tools that the bar's panel folded or unfolded.
    void AnnounceExpandedState();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    CCollapsiblePanelImpl& owner_;
    int index_;
};

// One stacked panel. Colours that are invalid (the default) mean "use the
// container's colour".
struct PanelItem {
    QPointer<QWidget> hWnd;  // not owned: a child of the container
    std::int32_t iImage = -1;
    std::uint8_t bEnabled = 1;
    std::uint8_t bExpanded = 1;
    std::u16string pszTitle;
    QColor clrText;
    QColor clrHeaderStart;
    QColor clrHeaderEnd;
    QPixmap hbmTitle;  // cached title bar image; null until first painted
    std::int32_t cyFull = 0;
    std::uint32_t dwAnimEnd = 0;  // tick count when the animation ends; 0 = at rest
    std::int32_t cyCurrent = 0;
    QPointer<CollapsibleTitleBar> titleBar;  // a child of the container
};

// What an owner that draws the title bars itself is told about one bar.
struct CollapseDrawItem {
    int itemID = 0;         // panel index
    bool selected = false;  // the panel is the current one
    bool inactive = false;  // the panel is collapsed
    bool disabled = false;
    PanelRect rcItem;   // the panel's body rectangle
    PanelRect rcTitle;  // the panel's title bar
};

// A container that stacks child widgets vertically, each under a title bar
// that collapses or expands it with a short animation. The members are public
// because the owner tunes colours, metrics and styles after construction.
class CCollapsiblePanelImpl : public QWidget {
    Q_OBJECT

  public:
    using TickSource = std::function<std::uint32_t()>;

    explicit CCollapsiblePanelImpl(QWidget* parent = nullptr);
    ~CCollapsiblePanelImpl() override;

    int AddPanel(QWidget* window, std::u16string_view title);
    int AddPanel(QWidget* window, const QString& title);
    bool ExpandPanel(int index, bool expand, bool animate);
    bool IsPanelExpanded(int index) const;
    int GetPanelCount() const { return static_cast<int>(m_aPanels.size()); }
    void RecalcHeaders();

    PanelRect GetPanelRect(int index, bool withHeader) const;
    void RepositionPanels();
    void UpdateScrollBars();

    // Scroll codes of OnVScroll.
    enum ScrollCode {
        SB_LINEUP = 0,
        SB_LINEDOWN = 1,
        SB_PAGEUP = 2,
        SB_PAGEDOWN = 3,
        SB_THUMBPOSITION = 4,
        SB_THUMBTRACK = 5,
        SB_TOP = 6,
        SB_BOTTOM = 7,
        SB_ENDSCROLL = 8,
    };
    void OnVScroll(int code, int trackPosition = 0);
    int ScrollPosition() const;
    const QScrollBar& VerticalScrollBar() const { return m_scrollBar; }

    void OnSize(int width, int height);
    void OnLButtonDown(int x, int y);
    // What a click on the panel's title bar does: makes it the current panel
    // and folds or unfolds it.
    void TogglePanel(int index);
    CollapsibleTitleBar* TitleBar(int index) const;
    void OnTimer();
    void RemoveAllPanels();

    // Where a panel's title text goes (left of the glyph, right of the image)
    // and the text shown there: the title, cut with an ellipsis when too long.
    PanelRect TitleTextRect(int index) const;
    QString TitleTextShown(int index) const;

    // The animation clock, in milliseconds; tests replace it with their own.
    void SetTickSource(TickSource source) { m_tickCount = std::move(source); }
    bool IsTimerRunning() const { return m_timer.isActive(); }

    // The font the titles are measured and drawn with: m_fontTitle unless the
    // owner gives another. It is kept apart from QWidget::font because Qt
    // would hand a widget font down to every panel, and the panels keep their
    // own font.
    void SetWindowFont(const QFont& font);
    const QFont& WindowFont() const { return m_windowFont; }

    // Stands for the window's border style: a 1-pixel frame around every body.
    void SetBorder(bool border);

    // Replaces the fixed colours by ones taken from `palette`, for dark
    // themes: the gaps a shade darker than the window, the bars in button
    // shades, the titles in the button text colour.
    void UsePaletteColours(const QPalette& palette);
    bool HasBorder() const { return m_bBorder; }

    int m_iCurrent = -1;
    QFont m_fontTitle;
    std::uint32_t m_dwExtStyle = 0;
    QColor m_clrBack;
    QColor m_clrText;
    QColor m_clrTextDisabled;
    QColor m_clrTextCurrent;
    QColor m_clrHeaderStart;
    QColor m_clrHeaderEnd;
    QColor m_clrHeaderStartDisabled;
    QColor m_clrHeaderEndDisabled;
    QColor m_clrHeaderStartCurrent;
    QColor m_clrHeaderEndCurrent;
    QColor m_clrBorder;
    int m_cxyCorner = 0;
    int m_cxMargin = 0;
    int m_cyMargin = 0;
    int m_cyGap = 0;
    int m_cyTitle = 0;
    int m_cyHeader = 0;
    std::uint16_t m_cxClient = 0;
    std::uint16_t m_cyClient = 0;
    std::uint32_t m_dwAnimTime = 0;
    QIcon m_hIconExpanded;
    QIcon m_hIconCollapsed;
    bool m_bOwnIcons = false;
    std::optional<ImageList> m_hImages;
    std::optional<ImageList> m_hImagesDisabled;
    std::vector<PanelItem> m_aPanels;

  signals:
    // Sent with COLLAPSE_NOTIFY_CHANGING before a panel's state changes and
    // with COLLAPSE_NOTIFY_CHANGED once per panel when its transition ends.
    void collapseNotify(int code);
    // With COLLAPSE_OWNERDRAWBARS the owner draws each title bar here.
    void drawTitleBar(QPainter* painter, const pictavor::CollapseDrawItem& item);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Wheel turns over a panel that its controls leave unused scroll the view.
    bool eventFilter(QObject* watched, QEvent* event) override;

    void DoPaint(QPainter& dc, const QRect& rcPaint);

  private:
    void InitDefaults();
    void DrawTitleBar(int index, const PanelRect& rT);
    void DrawTitleBarGradient(QPainter& painter, int width, int height, const QColor& start,
                              const QColor& end) const;
    void NotifyOwnerDraw(QPainter& dc, int index);
    CollapseDrawItem DrawItemFor(int index) const;
    void HeaderColours(int index, QColor& start, QColor& end) const;
    QColor TitleTextColour(int index) const;
    void PlaceScrollBar();
    void OnScrollPositionChanged(int position);
    void OnDestroy();
    void PlaceTitleBars();
    // Scrolls so that `widget` (a descendant that just took the focus) shows.
    void ScrollToShow(QWidget* widget);
    int ClientWidth() const;
    bool IsValidIndex(int index) const { return index >= 0 && index < GetPanelCount(); }

    TickSource m_tickCount;
    QTimer m_timer;
    QScrollBar m_scrollBar;
    int m_lastScrollPosition = 0;
    bool m_bBorder = false;
    QFont m_windowFont;
};

}  // namespace pictavor

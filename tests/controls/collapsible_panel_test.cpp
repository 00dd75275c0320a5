/*
 * Tests a container that stacks body widgets under clickable title bars and collapses or expands
 * them, at once or in timed steps. The fixture replaces the clock with now_, so a test moves time
 * by changing now_ and then calling OnTimer itself. Build adds the bodies and then sizes the
 * container, and that first size lays everything out, so image lists and styles that affect the
 * layout are set before it. Results are read from the panel rectangles, the body widgets, the
 * notifications gathered in notes_ and grabbed images.
 */
#include "controls/collapsible_panel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include "resources/artwork.h"

namespace pictavor {
namespace {

// A shown host window holding the container, a fake millisecond clock and a
// record of the notifications.
class PanelTest : public testing::Test {
  protected:
    void SetUp() override {
        host_.resize(800, 900);
        host_.show();
        panels_ = new CCollapsiblePanelImpl(&host_);  // owned by host_
        panels_->SetTickSource([this] { return now_; });
        QObject::connect(panels_, &CCollapsiblePanelImpl::collapseNotify,
                         [this](int code) { notes_.push_back(code); });
        // A child created after its parent was shown stays hidden until it is shown itself.
        panels_->show();
    }

    // Adds panels with the given body heights, then gives the container its
    // size (the first size places the panels).
    void Build(const std::vector<int>& heights, int width = 300, int height = 800) {
        for (int h : heights) {
            auto* body = new QWidget;  // adopted by the container
            // The height becomes the panel's expanded height; the width of 120 gives way to the
            // container's width less its margins.
            body->resize(120, h);
            panels_->AddPanel(body, QStringLiteral("Panel"));
        }
        panels_->resize(width, height);
    }

    int TitleHeight() const {
        // Text height plus 6, but at least 22: a 15 pixel font gives 21 and so 22, a 20 pixel font
        // gives 26.
        return std::max(QFontMetrics(panels_->WindowFont()).height() + 6, 22);
    }

    // The index is not checked, so it must belong to an added panel.
    QWidget* Body(int i) const { return panels_->m_aPanels[i].hWnd; }

    // Sends one left-button event straight to the container. sendEvent returns after the event is
    // handled, so its effects can be checked at once. On a release the button is still named as
    // the cause, but is no longer in the set of held buttons.
    void Press(QEvent::Type type, QPoint at) {
        QMouseEvent event(type, at, panels_->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(panels_, &event);
    }
    void Click(QPoint at) {
        Press(QEvent::MouseButtonPress, at);
        Press(QEvent::MouseButtonRelease, at);
    }

    // Centre of panel i's title bar.
    QPoint TitleCentre(int i) const {
        const PanelRect head = panels_->GetPanelRect(i, true);
        return QPoint((head.left + head.right) / 2, head.top + panels_->m_cyTitle / 2);
    }

    // Grabbing paints the widget, which also makes the container build title images it does not
    // have yet.
    QImage Render() { return panels_->grab().toImage(); }

    QWidget host_;
    CCollapsiblePanelImpl* panels_ = nullptr;
    // Unsigned 32-bit, so adding to it wraps around to 0 instead of overflowing.
    std::uint32_t now_ = 1000;
    std::vector<int> notes_;
};

TEST_F(PanelTest, BeforeTheFirstSizeTheBarsAreTwelveHighAndTheTitleFontIsHeavier) {
    CCollapsiblePanelImpl unsized;
    EXPECT_EQ(unsized.m_cyTitle, 12);
    EXPECT_EQ(unsized.m_cyHeader, 12);
    unsized.RecalcHeaders();  // does nothing until sized
    EXPECT_EQ(unsized.m_cyTitle, 12);
    // A plain widget's font serves as the baseline, so the check does not depend on the system's
    // default weight.
    EXPECT_GT(unsized.WindowFont().weight(), QWidget().font().weight());
    EXPECT_EQ(unsized.m_clrBack, QColor(195, 199, 211));

    // The first size replaces the 12 by a height taken from the font; with no image list the
    // header is as tall as the title.
    Build({40});
    EXPECT_EQ(panels_->m_cyTitle, TitleHeight());
    EXPECT_EQ(panels_->m_cyHeader, TitleHeight());
}

TEST_F(PanelTest, PanelsStackUnderTheirTitleBarsWithMarginsAndGaps) {
    // With a title height of 22 and a gap of 8, the bodies start at 34, 34 + 50 + 8 + 22 = 114 and
    // 114 + 80 + 8 + 22 = 224. They run from 10 to 290, the width of 300 less a margin of 10 on
    // both sides.
    Build({50, 80, 30});
    const int t = TitleHeight();
    const int gap = panels_->m_cyGap;
    const int b0 = 12 + t;  // first title bar starts at the top margin
    const int b1 = b0 + 50 + gap + t;
    const int b2 = b1 + 80 + gap + t;
    const PanelRect expected[] = {
        {10, b0, 290, b0 + 50}, {10, b1, 290, b1 + 80}, {10, b2, 290, b2 + 30}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panels_->GetPanelRect(i, false), expected[i]);
        // Asking for the title as well extends the rectangle upwards and leaves the other edges
        // alone.
        PanelRect head = expected[i];
        head.top -= t;
        EXPECT_EQ(panels_->GetPanelRect(i, true), head);
        EXPECT_EQ(Body(i)->geometry(), expected[i].ToQRect());
        EXPECT_EQ(Body(i)->font().weight(), host_.font().weight());  // not the title font
    }
    // An index just past the end or below zero gives an empty rectangle.
    EXPECT_EQ(panels_->GetPanelRect(3, false), PanelRect{});
    EXPECT_EQ(panels_->GetPanelRect(-1, true), PanelRect{});

    // A collapsed panel at rest takes its title bar plus the gap.
    ASSERT_TRUE(panels_->ExpandPanel(0, false, false));
    EXPECT_EQ(panels_->m_aPanels[0].cyCurrent, 0);
    EXPECT_TRUE(Body(0)->isHidden());
    const int titleBottom0 = 12 + t;
    EXPECT_EQ(panels_->GetPanelRect(1, true).top, titleBottom0 + gap);
    EXPECT_EQ(Body(1)->geometry().top(), titleBottom0 + gap + t);

    // A border shrinks every body by one pixel on each side.
    panels_->SetBorder(true);
    // Panel 0 lost its 50 pixels, so this body starts 50 higher, plus 1 for the border. QRect
    // takes a width and height: 280 - 2 = 278 and 30 - 2 = 28.
    EXPECT_EQ(Body(2)->geometry(), QRect(11, b2 - 50 + 1, 278, 28));
}

TEST_F(PanelTest, AnImageListRaisesTheHeaderAndAPanelWithAnImageMovesDown) {
    // The image list has to be there before Build, because the first size works out the header
    // height from it.
    panels_->m_hImages.emplace(LoadBitmapResource(kBitmapPanelImages), kPanelImageWidth,
                               QColor::fromRgb(kPanelImagesMaskRgb));
    Build({40, 40});
    const int t = TitleHeight();
    EXPECT_EQ(panels_->m_cyHeader, std::max(t, 37));
    // Set after the layout: the rectangles below must follow from the panel's current image index
    // without another resize.
    panels_->m_aPanels[1].iImage = 0;
    // The part of the image that sticks out above the title bar. With a title height of 22 it is
    // 37 - 22 = 15, and panel 1's body starts at 12 + 22 + 40 + 8 + 15 + 22 = 119. Panel 0 has no
    // image and gets no such room.
    const int overhang = panels_->m_cyHeader - t;
    const int b1 = 12 + t + 40 + panels_->m_cyGap + overhang + t;
    EXPECT_EQ(panels_->GetPanelRect(1, false).top, b1);
    EXPECT_EQ(panels_->GetPanelRect(1, true).top, b1 - panels_->m_cyHeader);
}

// One direction of the animation of a 21 pixel body, with the height expected after each step and
// the height it must end on.
struct AnimationCase {
    const char* name;
    bool expand;             // direction of the change from the panel's rest state
    std::vector<int> steps;  // heights at t = 0, 50, 100, 150 ms
    int final;
};
// GoogleTest finds this overload by the argument's type and prints the name in place of the raw
// bytes.
void PrintTo(const AnimationCase& c, std::ostream* os) {
    *os << c.name;
}

class PanelAnimationTest : public PanelTest, public testing::WithParamInterface<AnimationCase> {};

TEST_P(PanelAnimationTest, EachStepHalvesTheDistanceLeftAndTheEndSnaps) {
    const AnimationCase& c = GetParam();
    Build({21, 40});
    // New panels start expanded and a request for the current state does nothing, so the expand
    // case has to be collapsed first, without animation.
    if (c.expand) {
        panels_->ExpandPanel(0, false, false);
    }
    // Drops the notifications that the preparation above may have caused.
    notes_.clear();
    ASSERT_TRUE(panels_->ExpandPanel(0, c.expand, true));
    // Round 0 checks the state right after ExpandPanel, which takes the first step itself; later
    // rounds move the clock by 50 ms and step by hand.
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
        SCOPED_TRACE(k);
        if (k > 0) {
            now_ += 50;
            panels_->OnTimer();
        }
        EXPECT_EQ(panels_->m_aPanels[0].cyCurrent, c.steps[k]);
        EXPECT_EQ(Body(0)->height(), c.steps[k]);
        EXPECT_FALSE(Body(0)->isHidden());
        EXPECT_TRUE(panels_->IsTimerRunning());
        // The start is reported once, not at each step, and the end is not reported while the
        // panel moves.
        EXPECT_EQ(notes_, std::vector<int>{COLLAPSE_NOTIFY_CHANGING});
    }
    // The start at 1000 plus the 200 ms an animation lasts. The height goes straight to its final
    // value here, whatever distance is left.
    now_ = 1200;  // the end time
    panels_->OnTimer();
    EXPECT_EQ(panels_->m_aPanels[0].cyCurrent, c.final);
    // Zero marks a panel that is not being animated.
    EXPECT_EQ(panels_->m_aPanels[0].dwAnimEnd, 0u);
    EXPECT_EQ(Body(0)->isHidden(), !c.expand);
    EXPECT_FALSE(panels_->IsTimerRunning());
    EXPECT_EQ(notes_, (std::vector<int>{COLLAPSE_NOTIFY_CHANGING, COLLAPSE_NOTIFY_CHANGED}));
    // The next panel follows at once.
    EXPECT_EQ(panels_->GetPanelRect(1, true).top, 12 + TitleHeight() + c.final + panels_->m_cyGap);
}

// Halving drops the remainder: collapsing goes 21, 10, 5, 2, 1. Expanding halves the distance
// left, not the height: 10 left of 21 gives 11, then 5, 2 and 1 left give 16, 19 and 20.
INSTANTIATE_TEST_SUITE_P(Directions, PanelAnimationTest,
                         testing::Values(AnimationCase{"Collapse", false, {10, 5, 2, 1}, 0},
                                         AnimationCase{"Expand", true, {11, 16, 19, 20}, 21}),
                         [](const testing::TestParamInfo<AnimationCase>& info) {
                             return info.param.name;
                         });

// An end time of 0 means that no animation runs, so a wrapped end cannot be told from a panel at
// rest. The change is therefore expected to be complete when ExpandPanel returns, with both
// notifications sent and no timer left.
TEST_F(PanelTest, AnAnimationWhoseEndWrapsToZeroStillEnds) {
    Build({40});
    now_ = 0u - 200u;  // now + 200 ms wraps to exactly 0
    ASSERT_TRUE(panels_->ExpandPanel(0, false, true));
    EXPECT_EQ(panels_->m_aPanels[0].cyCurrent, 0);
    EXPECT_TRUE(Body(0)->isHidden());
    EXPECT_FALSE(panels_->IsTimerRunning());
    EXPECT_EQ(notes_, (std::vector<int>{COLLAPSE_NOTIFY_CHANGING, COLLAPSE_NOTIFY_CHANGED}));
}

TEST_F(PanelTest, AClickOnAMovingPanelReversesItFromItsCurrentHeight) {
    Build({100});
    Click(TitleCentre(0));  // t = 1000: collapse, 100 -> 50
    now_ = 1050;
    panels_->OnTimer();  // -> 25
    now_ = 1060;
    Click(TitleCentre(0));  // reverse: 75 left -> 37 -> height 63
    // The state tells where the panel is heading: it counts as expanded although it is not yet at
    // full height.
    EXPECT_TRUE(panels_->IsPanelExpanded(0));
    EXPECT_EQ(panels_->m_aPanels[0].cyCurrent, 63);
    // Reversing starts a new 200 ms: 1060 + 200.
    EXPECT_EQ(panels_->m_aPanels[0].dwAnimEnd, 1260u);
    now_ = 1200;  // past the first end, before the new one
    panels_->OnTimer();
    // 37 were left, which halves to 18, and 100 - 18 = 82.
    EXPECT_EQ(panels_->m_aPanels[0].cyCurrent, 82);
    now_ = 1260;
    panels_->OnTimer();
    EXPECT_EQ(panels_->m_aPanels[0].cyCurrent, 100);
    // Two starts but one end: the collapse that was interrupted does not report that it finished.
    EXPECT_EQ(notes_, (std::vector<int>{COLLAPSE_NOTIFY_CHANGING, COLLAPSE_NOTIFY_CHANGING,
                                        COLLAPSE_NOTIFY_CHANGED}));
}

TEST_F(PanelTest, SeveralPanelsAnimateOnTheOneTimer) {
    Build({40, 60, 80});
    panels_->ExpandPanel(0, false, true);  // ends at 1200
    now_ = 1100;
    panels_->ExpandPanel(2, false, true);  // ends at 1300; panel 0 steps too
    // Panel 0 went from 40 to 20 when it started, and starting panel 2 halves it again to 10,
    // while panel 2 takes its own first step from 80 to 40.
    EXPECT_EQ(panels_->m_aPanels[0].cyCurrent, 10);
    EXPECT_EQ(panels_->m_aPanels[2].cyCurrent, 40);
    now_ = 1200;
    panels_->OnTimer();
    EXPECT_EQ(panels_->m_aPanels[0].cyCurrent, 0);
    EXPECT_EQ(panels_->m_aPanels[2].cyCurrent, 20);
    // Panel 0 is done, but the timer has to go on for panel 2, which ends 100 ms later.
    EXPECT_TRUE(panels_->IsTimerRunning());
    // The middle panel moved up with the first one.
    EXPECT_EQ(Body(1)->geometry().top(), 12 + TitleHeight() + panels_->m_cyGap + TitleHeight());
    now_ = 1300;
    panels_->OnTimer();
    EXPECT_EQ(panels_->m_aPanels[2].cyCurrent, 0);
    EXPECT_FALSE(panels_->IsTimerRunning());
    // One end notification for each of the two panels that moved.
    EXPECT_EQ(std::count(notes_.begin(), notes_.end(), COLLAPSE_NOTIFY_CHANGED), 2);
}

// A way to skip the animation: by not asking for it, or by a style that overrules the request.
struct ImmediateCase {
    const char* name;
    std::uint32_t style;
    bool animate;
};
void PrintTo(const ImmediateCase& c, std::ostream* os) {
    *os << c.name;
}

class PanelImmediateTest : public PanelTest, public testing::WithParamInterface<ImmediateCase> {};

TEST_P(PanelImmediateTest, BothNotificationsArriveBeforeExpandPanelReturns) {
    Build({40});
    panels_->m_dwExtStyle = GetParam().style;
    std::vector<bool> expandedWhenChanging;
    // The slot runs inside the emit, so it sees the panel's state at that very moment, before the
    // change is made.
    QObject::connect(panels_, &CCollapsiblePanelImpl::collapseNotify, [&](int code) {
        if (code == COLLAPSE_NOTIFY_CHANGING) {
            expandedWhenChanging.push_back(panels_->IsPanelExpanded(0));
        }
    });
    ASSERT_TRUE(panels_->ExpandPanel(0, false, GetParam().animate));
    EXPECT_EQ(notes_, (std::vector<int>{COLLAPSE_NOTIFY_CHANGING, COLLAPSE_NOTIFY_CHANGED}));
    EXPECT_EQ(expandedWhenChanging, std::vector<bool>{true});  // sent before the change
    EXPECT_EQ(panels_->m_aPanels[0].cyCurrent, 0);
    EXPECT_TRUE(Body(0)->isHidden());
    EXPECT_FALSE(panels_->IsTimerRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PanelImmediateTest,
    testing::Values(ImmediateCase{"NotAnimated", 0, false},
                    ImmediateCase{"NoAnimationStyle", COLLAPSE_NOANIMATION, true}),
    [](const testing::TestParamInfo<ImmediateCase>& info) { return info.param.name; });

TEST_F(PanelTest, AskingForTheCurrentStateOrABadIndexChangesNothing) {
    Build({40});
    // True although nothing happens: the result tells that the panel exists, not that it changed.
    EXPECT_TRUE(panels_->ExpandPanel(0, true, true));
    // With one panel, index 1 is the first that is out of range.
    EXPECT_FALSE(panels_->ExpandPanel(1, false, true));
    EXPECT_FALSE(panels_->ExpandPanel(-1, false, true));
    EXPECT_FALSE(panels_->IsPanelExpanded(1));
    EXPECT_TRUE(notes_.empty());
    EXPECT_FALSE(panels_->IsTimerRunning());
    EXPECT_EQ(panels_->m_aPanels[0].cyCurrent, 40);
}

TEST_F(PanelTest, ClicksOutsideAnEnabledTitleBarChangeNothing) {
    Build({50, 50});
    // Panel 1 stays in the layout and takes up its usual room, but its title bar must ignore
    // clicks.
    panels_->m_aPanels[1].bEnabled = 0;
    const int t = TitleHeight();
    const int body0 = 12 + t;
    // The bar spans x from 10 up to but not including 290, and the gap of 8 follows the 50 pixel
    // body. Subtracting t / 2 from the body's top gives the middle of the title bar.
    const QPoint misses[] = {
        {5, body0 - t / 2},                   // left margin beside the title bar
        {295, body0 - t / 2},                 // right margin
        {290, body0 - t / 2},                 // right edge is outside
        {150, 6},                             // top margin
        {150, body0 + 20},                    // body
        {150, body0 + 50 + 3},                // gap
        {150, body0 + 50 + 8 + t / 2},        // disabled panel's title bar
        {150, body0 + 50 + 8 + t + 50 + 30},  // below everything
    };
    for (const QPoint& at : misses) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        Click(at);
        // -1 means that no panel is current.
        EXPECT_EQ(panels_->m_iCurrent, -1);
        EXPECT_TRUE(notes_.empty());
        EXPECT_TRUE(panels_->IsPanelExpanded(0));
        EXPECT_TRUE(panels_->IsPanelExpanded(1));
    }
    // A hit after all the misses shows that panel 0 does react, so the checks above did not pass
    // for lack of any reaction.
    Click({10, body0 - t});  // the bar's top-left pixel is inside
    EXPECT_EQ(panels_->m_iCurrent, 0);
    EXPECT_FALSE(panels_->IsPanelExpanded(0));
}

TEST_F(PanelTest, WithGlyphClickOnlyOnlyTheGlyphAreaReacts) {
    Build({50});
    panels_->m_dwExtStyle = COLLAPSE_GLYPHCLICKONLY;
    const int top = 12;
    Click({100, top + TitleHeight() / 2});
    Click({289, top + 1});  // inside the bar but above the glyph area
    EXPECT_TRUE(notes_.empty());
    // The point (269, 15) lies in the top row of the 16x16 glyph square, which starts at x = 290 -
    // 24 = 266 and three pixels below the bar's top.
    Click({289 - 20, top + 3});
    EXPECT_FALSE(panels_->IsPanelExpanded(0));
}

// Records the types of the mouse events a widget receives.
class MouseLog : public QObject {
  public:
    std::vector<QEvent::Type> types;
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
            t == QEvent::MouseButtonDblClick) {
            types.push_back(t);
        }
        // False lets the event go on to the container, so the log does not change what the click
        // does.
        return false;
    }
};

TEST_F(PanelTest, ADoubleClickTogglesTwice) {
    Build({60});
    MouseLog log;
    panels_->installEventFilter(&log);
    // Through the platform's input path, as a user's double click arrives.
    QTest::mouseDClick(host_.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       panels_->mapTo(&host_, TitleCentre(0)));
    // Without a genuine double-click event this test would prove no more than two separate presses
    // do.
    ASSERT_NE(std::find(log.types.begin(), log.types.end(), QEvent::MouseButtonDblClick),
              log.types.end());
    // The first press starts to collapse the panel and the double-click event turns it back, so it
    // ends up as it began, with two starts reported and no end yet.
    EXPECT_TRUE(panels_->IsPanelExpanded(0));
    EXPECT_EQ(notes_, (std::vector<int>{COLLAPSE_NOTIFY_CHANGING, COLLAPSE_NOTIFY_CHANGING}));
    now_ += 200;
    panels_->OnTimer();
    EXPECT_EQ(panels_->m_aPanels[0].cyCurrent, 60);
}

TEST_F(PanelTest, TitleImagesAreKeptOnHeightChangesAndRebuiltOnWidthChanges) {
    Build({50, 50}, 300, 400);
    Render();
    // Equal cache keys mean the very same pixmap, so comparing keys shows whether a title image
    // was kept or made anew.
    auto keys = [this] {
        std::vector<qint64> k;
        for (const PanelItem& item : panels_->m_aPanels) {
            k.push_back(item.hbmTitle.cacheKey());
        }
        return k;
    };
    const auto first = keys();
    ASSERT_FALSE(panels_->m_aPanels[0].hbmTitle.isNull());
    // 300 less a margin of 10 on both sides; at a width of 360 this becomes 340.
    EXPECT_EQ(panels_->m_aPanels[0].hbmTitle.width(), 280);

    panels_->resize(300, 500);
    Render();
    EXPECT_EQ(keys(), first);

    panels_->resize(360, 500);
    // The resize drops the old image at once; a new one appears at the next paint.
    EXPECT_TRUE(panels_->m_aPanels[0].hbmTitle.isNull());
    Render();
    EXPECT_NE(keys()[0], first[0]);
    EXPECT_EQ(panels_->m_aPanels[0].hbmTitle.width(), 340);

    // With the highlight, a click rebuilds them too.
    const auto beforeClick = keys();
    // The click makes another bar current, and with this style the current bar has its own
    // colours, so the stored images no longer fit.
    panels_->m_dwExtStyle |= COLLAPSE_HIGHLIGHTCURRENT;
    Click(TitleCentre(1));
    Render();
    EXPECT_NE(keys()[1], beforeClick[1]);
}

// Colour of gradient band j for a bar from start to end.
QColor Band(QColor s, QColor e, int j) {
    // Whole-number mix in 64ths, rounded down: from 255 to 214, band 20 gives (255 * 44 + 214 *
    // 20) / 64 = 242.
    auto mix = [j](int a, int b) { return (a * (64 - j) + b * j) / 64; };
    return QColor(mix(s.red(), e.red()), mix(s.green(), e.green()), mix(s.blue(), e.blue()));
}

TEST_F(PanelTest, TitleBarsAreRoundedGradientsOnTheBackground) {
    Build({50}, 330, 300);  // bar 310 pixels wide
    // Panel 0 is current from the start, yet without the highlight style it must show the normal
    // colours.
    panels_->m_iCurrent = 0;
    const QImage image = Render();
    const int top = 12;
    const QColor back(195, 199, 211);
    const QColor start(255, 255, 255);
    const QColor end(214, 215, 224);
    EXPECT_EQ(image.pixelColor(3, 3), back);
    EXPECT_EQ(image.pixelColor(10, top), back);      // rounded corner
    EXPECT_EQ(image.pixelColor(150, top), end);      // outline along the top
    EXPECT_EQ(image.pixelColor(10, top + 10), end);  // left side
    for (int j : {20, 40, 50}) {
        // Where band j begins, rounded down: for j = 20 it is 10 + 6200 / 64 = 106.
        const int x = 10 + 310 * j / 64;
        EXPECT_EQ(image.pixelColor(x, top + 2), Band(start, end, j)) << j;
    }

    // Flat bars: start colour inside, end colour around; highlight colours
    // for the current panel.
    panels_->m_dwExtStyle = COLLAPSE_FLATBARS | COLLAPSE_HIGHLIGHTCURRENT;
    // Changing the style field does not touch title images already made, so they have to be
    // renewed before the next render.
    panels_->RecalcHeaders();
    const QImage flat = Render();
    // The corner pixel now has the outline colour, where the rounded bar showed the background.
    EXPECT_EQ(flat.pixelColor(10, top), QColor(128, 128, 128));
    EXPECT_EQ(flat.pixelColor(200, top + 2), QColor(45, 120, 245));
}

TEST_F(PanelTest, ALongTitleIsElidedBeforeTheGlyph) {
    panels_->m_hIconExpanded = LoadIconResource(kIconPanelExpanded);
    auto* body = new QWidget;
    body->resize(10, 30);
    panels_->AddPanel(body, QString(200, QChar(u'W')));
    panels_->resize(300, 300);
    const QImage image = Render();
    const int top = 12;
    const int t = panels_->m_cyTitle;
    // Counts title text pixels between x0 and x1, leaving out the bar's top and bottom rows. The
    // gradient's red stays at 214 or above, so the bar itself does not count.
    auto darkIn = [&](int x0, int x1) {
        int dark = 0;
        for (int x = x0; x < x1; ++x) {
            for (int y = top + 1; y < top + t - 1; ++y) {
                const QColor c = image.pixelColor(x, y);
                dark += c.blue() < 200 && c.red() < 100;  // the navy title text
            }
        }
        return dark;
    };
    // The bar's right edge less 4, and less another 26 kept for the glyph, which makes 260; the
    // text starts at 20 and so has 240 pixels.
    const int textRight = 290 - 4 - 26;
    EXPECT_EQ(panels_->TitleTextRect(0), (PanelRect{20, top, textRight, top + t}));
    const QString shown = panels_->TitleTextShown(0);
    ASSERT_TRUE(shown.endsWith(QChar(0x2026)));  // ends in an ellipsis
    EXPECT_TRUE(shown.startsWith(QStringLiteral("WWW")));
    EXPECT_LE(QFontMetrics(panels_->WindowFont()).horizontalAdvance(shown), textRight - 20);
    EXPECT_GT(darkIn(20, textRight), 0);
    EXPECT_EQ(darkIn(textRight, 290 - 24), 0);  // nothing between the text and the glyph
    // The glyph's blue chevrons are drawn in its 16x16 square, and only there.
    auto chevronIn = [](const QImage& img, int x0, int y0) {
        // On the gradient blue exceeds red by at most 10, so a difference above 60 points to the
        // glyph's blue.
        int blue = 0;
        for (int x = x0; x < x0 + 16; ++x) {
            for (int y = y0; y < y0 + 16; ++y) {
                const QColor c = img.pixelColor(x, y);
                blue += c.blue() > c.red() + 60;
            }
        }
        return blue;
    };
    EXPECT_GT(chevronIn(image, 290 - 24, top + 3), 0);
    panels_->m_dwExtStyle = COLLAPSE_NOGLYPH;
    panels_->m_aPanels[0].pszTitle = std::u16string(1, u'W');  // keep the text away from the square
    EXPECT_EQ(panels_->TitleTextShown(0), QStringLiteral("W"));
    EXPECT_EQ(panels_->TitleTextRect(0).right, 290 - 4);  // no room kept for a glyph
    EXPECT_EQ(chevronIn(Render(), 290 - 24, top + 3), 0);
}

TEST_F(PanelTest, AnOwnerDrawsTheBarsAtEveryPaint) {
    Build({50, 40});
    // Gives the owner one expanded and one collapsed bar, which inactive must tell apart.
    panels_->ExpandPanel(1, false, false);
    panels_->m_dwExtStyle = COLLAPSE_OWNERDRAWBARS;
    std::vector<CollapseDrawItem> seen;
    QObject::connect(panels_, &CCollapsiblePanelImpl::drawTitleBar,
                     [&](QPainter* dc, const CollapseDrawItem& item) {
                         // The item is copied, as the reference need not outlive the signal; the
                         // painter is used within the call for the same reason.
                         seen.push_back(item);
                         dc->fillRect(item.rcTitle.ToQRect(), Qt::red);
                     });
    Render();
    const QImage second = Render();
    // Two bars in two paints: owner-drawn bars are asked for again and not taken from a stored
    // image.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].itemID, 0);
    EXPECT_EQ(seen[1].itemID, 1);
    EXPECT_TRUE(seen[1].inactive);
    EXPECT_FALSE(seen[0].inactive);
    EXPECT_EQ(seen[0].rcItem, panels_->GetPanelRect(0, false));
    EXPECT_EQ(second.pixelColor(100, 12 + 2), QColor(Qt::red));
}

TEST_F(PanelTest, TheScrollBarCoversTheContentAndScrollingMovesThePanels) {
    Build({300, 300}, 300, 200);
    const QScrollBar& bar = panels_->VerticalScrollBar();
    ASSERT_FALSE(bar.isHidden());
    const int t = TitleHeight();
    // With a title height of 22 this is 676, both margins included, so in a height of 200 the bar
    // can move up to 476.
    const int content = 12 + t + 300 + 8 + t + 300 + 12;
    EXPECT_EQ(bar.maximum(), content - 200);
    EXPECT_EQ(panels_->m_cxClient, 300 - bar.sizeHint().width());

    struct Step {
        int code;
        int expected;
    };
    // Positions build on one another: a line is 1, a page is the visible height of 200, and moves
    // past either end stop there. SB_ENDSCROLL changes nothing.
    const Step steps[] = {
        {CCollapsiblePanelImpl::SB_LINEDOWN, 1},
        {CCollapsiblePanelImpl::SB_PAGEDOWN, 201},
        {CCollapsiblePanelImpl::SB_LINEUP, 200},
        {CCollapsiblePanelImpl::SB_ENDSCROLL, 200},
        {CCollapsiblePanelImpl::SB_BOTTOM, content - 200},
        {CCollapsiblePanelImpl::SB_PAGEDOWN, content - 200},
        {CCollapsiblePanelImpl::SB_TOP, 0},
        {CCollapsiblePanelImpl::SB_PAGEUP, 0},
    };
    for (const Step& s : steps) {
        panels_->OnVScroll(s.code);
        EXPECT_EQ(panels_->ScrollPosition(), s.expected) << s.code;
        EXPECT_EQ(Body(0)->geometry().top(), 12 + t - s.expected) << s.code;
    }
    // A new position rebuilds the title images; no movement keeps them.
    Render();
    // The steps above ended at 0 and this call leaves the position there, so the images just
    // rendered must survive.
    panels_->OnVScroll(CCollapsiblePanelImpl::SB_THUMBPOSITION);
    EXPECT_FALSE(panels_->m_aPanels[0].hbmTitle.isNull());
    panels_->OnVScroll(CCollapsiblePanelImpl::SB_THUMBTRACK, 37);
    EXPECT_EQ(panels_->ScrollPosition(), 37);
    EXPECT_TRUE(panels_->m_aPanels[0].hbmTitle.isNull());

    // Collapsing both panels leaves nothing to scroll.
    panels_->ExpandPanel(0, false, false);
    panels_->ExpandPanel(1, false, false);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(panels_->ScrollPosition(), 0);
    EXPECT_EQ(panels_->m_cxClient, 300);
}

TEST_F(PanelTest, WithoutScrollBarStyleOrPanelsThereIsNoScrollBar) {
    // Set before Build, because the first size already decides whether a scroll bar is needed.
    panels_->m_dwExtStyle = COLLAPSE_NOSCROLLBAR;
    Build({300, 300}, 300, 200);
    EXPECT_TRUE(panels_->VerticalScrollBar().isHidden());

    // A local child of host_: it is destroyed at the end of the test and takes itself off the
    // parent's list, so host_ does not delete it again.
    CCollapsiblePanelImpl empty(&host_);
    empty.show();
    empty.resize(200, 5);  // shorter than the margin: only the margin to scroll
    EXPECT_EQ(empty.VerticalScrollBar().maximum(), 12 - 5);
    empty.resize(200, 100);
    EXPECT_TRUE(empty.VerticalScrollBar().isHidden());
    // A press with no panels to hit must be harmless and leave no panel current.
    empty.OnLButtonDown(50, 20);
    EXPECT_EQ(empty.m_iCurrent, -1);
    const QImage image = empty.grab().toImage();
    EXPECT_EQ(image.pixelColor(100, 50), QColor(195, 199, 211));
}

}  // namespace
}  // namespace pictavor

// TLine: defaults, the setter rules, the arrowhead geometry and what it paints.
#include "controls/line.h"

#include <QImage>
#include <QTest>
#include <climits>
#include <gtest/gtest.h>

namespace vardel {
namespace {

using Points = std::vector<QPoint>;

// Copies an arrowhead's points into a vector, or gives an empty one when there is none, so
// expectations can compare against braced lists.
Points PointsOf(const std::optional<TArrowHead> &arrow)
{
    return arrow ? Points(arrow->begin(), arrow->end()) : Points {};
}

TEST(LineDefaults, NewControl)
{
    TLine line;
    EXPECT_EQ(line.LineWidth(), 1);
    EXPECT_EQ(line.LineColor(), clBlack);
    EXPECT_EQ(line.ArrowColor(), clBlack);
    EXPECT_EQ(line.ArrowFactor(), 3);
    EXPECT_EQ(line.Direction(), drLeftRight);
    EXPECT_FALSE(line.Arrow1());
    EXPECT_FALSE(line.Arrow2());
    // A new line is 65 by 4, takes no focus and fills no background, so what lies under it shows
    // through.
    EXPECT_EQ(line.size(), QSize(65, 4));
    EXPECT_EQ(line.focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(line.autoFillBackground());
}

TEST(LineWidthRule, ArrowsForceOneAndNegativeIsIgnored)
{
    TLine line;
    line.SetLineWidth(3);
    EXPECT_EQ(line.LineWidth(), 3);
    // Turning on either arrow forces the width to 1 and holds it there while any arrow is on. -2
    // is ignored, but 0 is kept.
    line.SetArrow2(true);
    EXPECT_EQ(line.LineWidth(), 1);
    line.SetLineWidth(5);
    EXPECT_EQ(line.LineWidth(), 1);
    line.SetArrow1(true);
    line.SetArrow2(false);
    line.SetLineWidth(5);
    EXPECT_EQ(line.LineWidth(), 1) << "Arrow1 alone still holds the width at 1";
    line.SetArrow1(false);
    line.SetLineWidth(5);
    EXPECT_EQ(line.LineWidth(), 5);
    line.SetLineWidth(-2);
    EXPECT_EQ(line.LineWidth(), 5);
    line.SetLineWidth(0);
    EXPECT_EQ(line.LineWidth(), 0);
}

// A stored definition sets the width before the arrows: it ends at 1.
TEST(LineWidthRule, StoredWidthBeforeArrowEndsAtOne)
{
    TLine line;
    line.SetDirection(drUpDown);
    line.SetLineWidth(4);
    line.SetArrow1(true);
    // Setting the factor afterwards does not bring the width of 4 back.
    line.SetArrowFactor(7);
    EXPECT_EQ(line.LineWidth(), 1);
}

// Counts the paint events that reach the widget it filters; returning false lets each paint go on.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(LineRepaint, OnlyWhenAValueChanges)
{
    QWidget parent;
    parent.resize(200, 200);
    auto *line = new TLine(&parent);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    PaintCounter counter;
    line->installEventFilter(&counter);
    // Paints still pending from showing the window are flushed before the count is zeroed.
    QCoreApplication::processEvents();
    counter.paints = 0;

    // Each setter here gets the value the control already has, so none of them may schedule a
    // paint.
    line->SetDirection(drLeftRight);
    line->SetLineColor(clBlack);
    line->SetArrowColor(clBlack);
    line->SetLineWidth(1);
    line->SetArrow1(false);
    line->SetArrow2(false);
    line->SetArrowFactor(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);

    // A real change must repaint.
    line->SetArrowColor(clRed);
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
}

// One control state for LineGeometry, with the line and arrowheads it must give; each head lists
// the tip first, then the two base corners.
struct GeometryCase
{
    const char *name;
    int width, height;
    TLineDirection direction;
    int lineWidth;
    bool arrow1, arrow2;
    int arrowFactor;
    QLine line;
    Points head1, head2;
};

TEST(LineGeometry, LinesAndArrowheads)
{
    // The line sits at (extent - lineWidth) / 2 across its direction: 9 high with width 3 gives
    // row 3, 4 high with width 1 gives row 1, and 0 high gives 0. The line runs the full width or
    // height, while the far tip stops at the last pixel, 64 of 65. Straight heads reach back
    // factor pixels, with corners factor pixels to either side, so factor 7 from (16, 0) gives (9,
    // 7) and (23, 7). A diagonal of width 0 or less keeps its line but gets no heads, and factor 0
    // folds a head onto its tip.
    const GeometryCase cases[] = {
        { "horizontal, H 9", 249, 9, drLeftRight, 1, false, false, 3, { 0, 4, 249, 4 }, {}, {} },
        { "horizontal, H 9, width 3", 249, 9, drLeftRight, 3, false, false, 3, { 0, 3, 249, 3 }, {}, {} },
        { "horizontal, H 0", 30, 0, drLeftRight, 1, false, false, 3, { 0, 0, 30, 0 }, {}, {} },
        { "horizontal, new control, both arrows", 65, 4, drLeftRight, 1, true, true, 3, { 0, 1, 65, 1 },
            { { 0, 1 }, { 3, -2 }, { 3, 4 } }, { { 64, 1 }, { 61, -2 }, { 61, 4 } } },
        { "vertical, Line2", 33, 89, drUpDown, 1, true, false, 7, { 16, 0, 16, 89 },
            { { 16, 0 }, { 9, 7 }, { 23, 7 } }, {} },
        { "vertical, Line3, Arrow2", 35, 90, drUpDown, 1, false, true, 7, { 17, 0, 17, 90 }, {},
            { { 17, 89 }, { 10, 82 }, { 24, 82 } } },
        { "diagonal down, 20 x 20", 20, 20, drTopLeftBottomRight, 1, true, true, 3, { 0, 0, 20, 20 },
            { { 0, 0 }, { 5, 1 }, { 1, 5 } }, { { 19, 19 }, { 14, 18 }, { 18, 14 } } },
        { "diagonal up, 20 x 20", 20, 20, drTopRightBottomLeft, 1, true, true, 3, { 20, 0, 0, 20 },
            { { 19, 0 }, { 14, 1 }, { 18, 5 } }, { { 0, 19 }, { 5, 18 }, { 1, 14 } } },
        { "nearly horizontal, 100 x 10", 100, 10, drTopLeftBottomRight, 1, true, true, 3, { 0, 0, 100, 10 },
            { { 0, 0 }, { 4, 0 }, { 4, 3 } }, { { 99, 9 }, { 95, 9 }, { 95, 6 } } },
        { "nearly vertical, 10 x 100", 10, 100, drTopLeftBottomRight, 1, true, true, 3, { 0, 0, 10, 100 },
            { { 0, 0 }, { 3, 4 }, { 0, 4 } }, { { 9, 99 }, { 6, 95 }, { 9, 95 } } },
        { "diagonal, 40 x 30, factor 7", 40, 30, drTopLeftBottomRight, 1, true, true, 7, { 0, 0, 40, 30 },
            { { 0, 0 }, { 10, 0 }, { 2, 11 } }, { { 39, 29 }, { 29, 29 }, { 37, 18 } } },
        { "diagonal of width 0", 0, 30, drTopLeftBottomRight, 1, true, true, 3, { 0, 0, 0, 30 }, {}, {} },
        { "diagonal of negative width", -5, 30, drTopRightBottomLeft, 1, true, true, 3, { -5, 0, 0, 30 }, {},
            {} },
        { "factor 0, straight", 20, 9, drLeftRight, 1, true, false, 0, { 0, 4, 20, 4 },
            { { 0, 4 }, { 0, 4 }, { 0, 4 } }, {} },
    };
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TLineGeometry g
            = LineGeometry(c.width, c.height, c.direction, c.lineWidth, c.arrow1, c.arrow2, c.arrowFactor);
        EXPECT_TRUE(g.hasLine);
        EXPECT_EQ(g.line, c.line);
        EXPECT_EQ(PointsOf(g.arrow1), c.head1);
        EXPECT_EQ(PointsOf(g.arrow2), c.head2);
    }
    // A direction value outside the four named ones gives no line.
    EXPECT_FALSE(LineGeometry(20, 20, TLineDirection(4), 1, true, true, 3).hasLine);
}

// ArrowFactor takes any integer: extreme ones still give the tip where it
// belongs and corners far outside the control, without overflowing.
TEST(LineGeometry, ExtremeArrowFactors)
{
    for (int af : { INT_MAX, INT_MIN, -7 }) {
        SCOPED_TRACE(af);
        for (TLineDirection direction :
            { drLeftRight, drUpDown, drTopLeftBottomRight, drTopRightBottomLeft }) {
            const TLineGeometry g = LineGeometry(40, 30, direction, 1, true, true, af);
            ASSERT_TRUE(g.arrow1 && g.arrow2);
            // The tips depend only on the size and direction: row (30 - 1) / 2 = 14 across, column
            // 19 down, or the corners on the diagonals.
            const QPoint tips[] = { (*g.arrow1)[0], (*g.arrow2)[0] };
            switch (direction) {
            case drLeftRight:
                EXPECT_EQ(tips[0], QPoint(0, 14));
                EXPECT_EQ(tips[1], QPoint(39, 14));
                break;
            case drUpDown:
                EXPECT_EQ(tips[0], QPoint(19, 0));
                EXPECT_EQ(tips[1], QPoint(19, 29));
                break;
            case drTopLeftBottomRight:
                EXPECT_EQ(tips[0], QPoint(0, 0));
                EXPECT_EQ(tips[1], QPoint(39, 29));
                break;
            case drTopRightBottomLeft:
                EXPECT_EQ(tips[0], QPoint(39, 0));
                EXPECT_EQ(tips[1], QPoint(0, 29));
                break;
            }
        }
    }
    // With INT_MAX the base corner lands over a million pixels right of and above the control,
    // both with the signs of an unwrapped result.
    const TLineGeometry huge = LineGeometry(65, 4, drLeftRight, 1, true, false, INT_MAX);
    EXPECT_GT((*huge.arrow1)[1].x(), 1000000);
    EXPECT_LT((*huge.arrow1)[1].y(), -1000000);
}

// Renders a line over a grey background, as it would lie over the drawing.
QImage Render(TLine &line)
{
    // expandedTo keeps the image at least 1 by 1, so a control of width 0 still has something to
    // render into.
    QImage image(line.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    // Without DrawWindowBackground in the flags, only what the line paints reaches the grey image.
    line.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(LinePaint, VerticalLeaderWithArrowhead)
{
    TLine line; // the main window's Line2
    line.resize(33, 89);
    line.SetDirection(drUpDown);
    line.SetLineColor(clBlack);
    line.SetArrowColor(clRed);
    line.SetArrow1(true);
    line.SetArrowFactor(7);
    const QImage image = Render(line);
    const QRgb black = qRgb(0, 0, 0), red = qRgb(255, 0, 0), grey = qRgb(128, 128, 128);
    // The tip and the base corners come out black, while the inside of the head is red and covers
    // the line at (16, 5).
    EXPECT_EQ(image.pixel(16, 0), black) << "tip";
    EXPECT_EQ(image.pixel(9, 7), black) << "base corner";
    EXPECT_EQ(image.pixel(23, 7), black) << "base corner";
    EXPECT_EQ(image.pixel(16, 5), red) << "the arrowhead is painted over the line";
    EXPECT_EQ(image.pixel(14, 5), red);
    EXPECT_EQ(image.pixel(16, 50), black);
    EXPECT_EQ(image.pixel(16, 88), black) << "last row";
    // A width of 1 leaves the neighbouring column grey.
    EXPECT_EQ(image.pixel(15, 50), grey) << "one pixel wide";
    EXPECT_EQ(image.pixel(2, 2), grey) << "no background";
    EXPECT_EQ(image.pixel(30, 80), grey);
}

TEST(LinePaint, DiagonalAndWideLines)
{
    TLine line;
    line.resize(20, 20);
    line.SetDirection(drTopRightBottomLeft);
    line.SetLineColor(TColor::FromRgb(0, 0, 255));
    QImage image = Render(line);
    const QRgb blue = qRgb(0, 0, 255), grey = qRgb(128, 128, 128);
    // The up-diagonal runs from (20, 0) to (0, 20), so (19, 1) lies on it and (10, 14) does not.
    EXPECT_EQ(image.pixel(10, 10), blue);
    EXPECT_EQ(image.pixel(19, 1), blue);
    EXPECT_EQ(image.pixel(10, 14), grey);

    line.resize(40, 9);
    line.SetDirection(drLeftRight);
    // Width 3 on a 9-high control centres on row (9 - 3) / 2 = 3 and covers rows 2 to 4.
    line.SetLineWidth(3);
    image = Render(line);
    for (int y : { 2, 3, 4 })
        EXPECT_EQ(image.pixel(20, y), blue) << y;
    for (int y : { 0, 1, 5, 8 })
        EXPECT_EQ(image.pixel(20, y), grey) << y;

    // A zero-width diagonal with an arrow, which gets no head, must still render.
    line.resize(0, 20);
    line.SetDirection(drTopLeftBottomRight);
    line.SetArrow1(true);
    EXPECT_NO_THROW(Render(line));

    // A huge arrowhead is clipped to the control: here it covers all of it.
    line.resize(30, 20);
    line.SetDirection(drLeftRight);
    line.SetArrowColor(clRed);
    line.SetArrowFactor(INT_MAX);
    image = Render(line);
    EXPECT_EQ(image.pixel(15, 2), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(29, 19), qRgb(255, 0, 0));
}

} // namespace
} // namespace vardel

#include "controls/line.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>

namespace vardel {

namespace {

// Coordinates are worked out in 64 bits and kept within what the painter can
// rasterise; beyond that an arrowhead lies far outside the control anyway.
constexpr long long kFarAway = 1LL << 24;

QPoint Pt(long long x, long long y)
{
    return QPoint(int(std::clamp(x, -kFarAway, kFarAway)), int(std::clamp(y, -kFarAway, kFarAway)));
}

// v rounded to the nearest integer, an exact half to the even neighbour
// (2.5 -> 2, 3.5 -> 4, -0.5 -> 0), whatever the FPU's rounding mode.
long long NearestEven(long double v)
{
    const long double limit = static_cast<long double>(kFarAway) * 4;
    v = std::clamp(v, -limit, limit);
    const long double floor = std::floor(v);
    const long double fraction = v - floor;
    long double result = floor;
    if (fraction > 0.5L || (fraction == 0.5L && std::fmod(floor, 2.0L) != 0))
        result += 1;
    return static_cast<long long>(result);
}

// The arrowhead at a corner of a W x H diagonal (W > 0), in extended precision:
//   1. theta = arctan(H / W);
//   2. the base's centre lies (c, s) = nearest((AF + 1) cos, (AF + 1) sin) from the tip;
//   3. its corners lie AF either side of it across the line, each component
//      at least 0 so that no corner passes an edge that meets at the tip;
//   4. offsets are measured from the tip's corner into the control.
TArrowHead DiagonalArrow(
    long long width, long long height, long long arrowFactor, bool tipRight, bool tipBottom)
{
    const long double theta = std::atan(static_cast<long double>(height) / static_cast<long double>(width));
    const long double af = static_cast<long double>(arrowFactor);
    const long double cosine = std::cos(theta);
    const long double sine = std::sin(theta);
    const long long c = NearestEven((af + 1) * cosine);
    const long long s = NearestEven((af + 1) * sine);
    struct Offset
    {
        long long dx, dy;
    };
    auto corner = [](long double dx, long double dy) {
        return Offset { std::max(0LL, NearestEven(dx)), std::max(0LL, NearestEven(dy)) };
    };
    const Offset a = corner(c + af * sine, s - af * cosine);
    const Offset b = corner(c - af * sine, s + af * cosine);
    auto place = [&](Offset d) {
        return Pt(tipRight ? width - 1 - d.dx : d.dx, tipBottom ? height - 1 - d.dy : d.dy);
    };
    return { place({ 0, 0 }), place(a), place(b) };
}

} // namespace

TLineGeometry LineGeometry(
    int width, int height, TLineDirection direction, int lineWidth, bool arrow1, bool arrow2, int arrowFactor)
{
    const long long w = width, h = height, af = arrowFactor;
    TLineGeometry g;
    switch (direction) {
    case drLeftRight: {
        const long long y = (h - lineWidth) / 2;
        g.line = QLine(Pt(0, y), Pt(w, y));
        if (arrow1)
            g.arrow1 = TArrowHead { Pt(0, y), Pt(af, y - af), Pt(af, y + af) };
        if (arrow2)
            g.arrow2 = TArrowHead { Pt(w - 1, y), Pt(w - 1 - af, y - af), Pt(w - 1 - af, y + af) };
        break;
    }
    case drUpDown: {
        const long long x = (w - lineWidth) / 2;
        g.line = QLine(Pt(x, 0), Pt(x, h));
        if (arrow1)
            g.arrow1 = TArrowHead { Pt(x, 0), Pt(x - af, af), Pt(x + af, af) };
        if (arrow2)
            g.arrow2 = TArrowHead { Pt(x, h - 1), Pt(x - af, h - 1 - af), Pt(x + af, h - 1 - af) };
        break;
    }
    case drTopLeftBottomRight:
        g.line = QLine(Pt(0, 0), Pt(w, h));
        if (w > 0) {
            if (arrow1)
                g.arrow1 = DiagonalArrow(w, h, af, false, false);
            if (arrow2)
                g.arrow2 = DiagonalArrow(w, h, af, true, true);
        }
        break;
    case drTopRightBottomLeft:
        g.line = QLine(Pt(w, 0), Pt(0, h));
        if (w > 0) {
            if (arrow1)
                g.arrow1 = DiagonalArrow(w, h, af, true, false);
            if (arrow2)
                g.arrow2 = DiagonalArrow(w, h, af, false, true);
        }
        break;
    default:
        g.hasLine = false;
        break;
    }
    return g;
}

TLine::TLine(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    resize(65, 4);
}

void TLine::SetDirection(TLineDirection value)
{
    if (value == FDirection)
        return;
    FDirection = value;
    update();
}

void TLine::SetLineColor(TColor value)
{
    if (value == FLineColor)
        return;
    FLineColor = value;
    update();
}

void TLine::SetArrowColor(TColor value)
{
    if (value == FArrowColor)
        return;
    FArrowColor = value;
    update();
}

void TLine::SetLineWidth(int value)
{
    if (value == FLineWidth)
        return;
    if (FArrow1 || FArrow2)
        FLineWidth = 1;
    else if (value >= 0)
        FLineWidth = value;
    update();
}

void TLine::SetArrow1(bool value)
{
    if (value == FArrow1)
        return;
    FArrow1 = value;
    if (value)
        SetLineWidth(1);
    update();
}

void TLine::SetArrow2(bool value)
{
    if (value == FArrow2)
        return;
    FArrow2 = value;
    if (value)
        SetLineWidth(1);
    update();
}

void TLine::SetArrowFactor(int value)
{
    if (value == FArrowFactor)
        return;
    FArrowFactor = value;
    update();
}

TLineGeometry TLine::Geometry() const
{
    return LineGeometry(width(), height(), FDirection, FLineWidth, FArrow1, FArrow2, FArrowFactor);
}

void TLine::paintEvent(QPaintEvent *)
{
    const TLineGeometry g = Geometry();
    if (!g.hasLine)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor lineColor = FLineColor.ToQColor(palette());

    // Like a pen's line-to, the end point is left out: the last pixel drawn
    // is one step short of it along the longer axis.
    const QPoint from = g.line.p1();
    const QPoint to = g.line.p2();
    const QPoint delta = to - from;
    const int steps = std::max(std::abs(delta.x()), std::abs(delta.y()));
    if (steps > 0) {
        const QPointF last = QPointF(from) + QPointF(delta) * (qreal(steps - 1) / steps);
        if (FLineWidth <= 1) {
            painter.setPen(QPen(lineColor, 0));
            painter.drawLine(from, QPoint(qRound(last.x()), qRound(last.y())));
        } else {
            // A wide pen is centred on the line with round ends.
            painter.setPen(QPen(lineColor, FLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawLine(QPointF(from), last);
        }
    }

    painter.setPen(QPen(lineColor, 0));
    painter.setBrush(FArrowColor.ToQColor(palette()));
    for (const auto &arrow : { g.arrow1, g.arrow2 })
        if (arrow)
            painter.drawPolygon(QPolygon({ (*arrow)[0], (*arrow)[1], (*arrow)[2] }));
}

} // namespace vardel

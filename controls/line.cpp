#include "controls/line.h"

#include <QPainter>
#include <QPolygon>
#include <cmath>

namespace vardel {

namespace {

// v rounded to the nearest integer, an exact half to the even neighbour
// (2.5 -> 2, 3.5 -> 4, -0.5 -> 0), whatever the FPU's rounding mode.
int NearestEven(long double v)
{
    const long double floor = std::floor(v);
    const long double fraction = v - floor;
    long double result = floor;
    if (fraction > 0.5L || (fraction == 0.5L && std::fmod(floor, 2.0L) != 0))
        result += 1;
    return int(result);
}

// The arrowhead at a corner of a W x H diagonal: offsets measured from the
// tip's corner into the control, mapped back by the corner's mirroring.
TArrowHead DiagonalArrow(int width, int height, int arrowFactor, bool tipRight, bool tipBottom)
{
    const long double theta = std::atan(static_cast<long double>(height) / static_cast<long double>(width));
    const long double af = arrowFactor;
    const long double cosine = std::cos(theta);
    const long double sine = std::sin(theta);
    // The centre of the base, then its two corners, AF either side of it.
    const int c = NearestEven((af + 1) * cosine);
    const int s = NearestEven((af + 1) * sine);
    // No corner may pass either edge that meets at the tip's corner.
    auto offset = [](long double dx, long double dy) {
        return QPoint(std::max(0, NearestEven(dx)), std::max(0, NearestEven(dy)));
    };
    const QPoint a = offset(c + af * sine, s - af * cosine);
    const QPoint b = offset(c - af * sine, s + af * cosine);
    auto place = [&](QPoint d) {
        return QPoint(tipRight ? width - 1 - d.x() : d.x(), tipBottom ? height - 1 - d.y() : d.y());
    };
    return {place(QPoint(0, 0)), place(a), place(b)};
}

} // namespace

TLineGeometry LineGeometry(int width, int height, TLineDirection direction, int lineWidth,
                           bool arrow1, bool arrow2, int arrowFactor)
{
    const int af = arrowFactor;
    TLineGeometry g;
    switch (direction) {
    case drLeftRight: {
        const int y = (height - lineWidth) / 2;
        g.line = QLine(0, y, width, y);
        if (arrow1)
            g.arrow1 = TArrowHead{QPoint(0, y), QPoint(af, y - af), QPoint(af, y + af)};
        if (arrow2)
            g.arrow2 = TArrowHead{QPoint(width - 1, y), QPoint(width - 1 - af, y - af),
                                  QPoint(width - 1 - af, y + af)};
        break;
    }
    case drUpDown: {
        const int x = (width - lineWidth) / 2;
        g.line = QLine(x, 0, x, height);
        if (arrow1)
            g.arrow1 = TArrowHead{QPoint(x, 0), QPoint(x - af, af), QPoint(x + af, af)};
        if (arrow2)
            g.arrow2 = TArrowHead{QPoint(x, height - 1), QPoint(x - af, height - 1 - af),
                                  QPoint(x + af, height - 1 - af)};
        break;
    }
    case drTopLeftBottomRight:
        g.line = QLine(0, 0, width, height);
        if (width > 0) {
            if (arrow1)
                g.arrow1 = DiagonalArrow(width, height, af, false, false);
            if (arrow2)
                g.arrow2 = DiagonalArrow(width, height, af, true, true);
        }
        break;
    case drTopRightBottomLeft:
        g.line = QLine(width, 0, 0, height);
        if (width > 0) {
            if (arrow1)
                g.arrow1 = DiagonalArrow(width, height, af, true, false);
            if (arrow2)
                g.arrow2 = DiagonalArrow(width, height, af, false, true);
        }
        break;
    default:
        g.hasLine = false;
        break;
    }
    return g;
}

TLine::TLine(QWidget *parent) : QWidget(parent)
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
    for (const auto &arrow : {g.arrow1, g.arrow2})
        if (arrow)
            painter.drawPolygon(QPolygon({(*arrow)[0], (*arrow)[1], (*arrow)[2]}));
}

} // namespace vardel

#include "controls/BMSpinEditGauge.h"

#include "controls/BMSpinEdit.h"
#include "platform/Platform.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vardel {

namespace {

// Rounding to an integer is to the nearest, ties to even (the default mode).
long double RoundEven(long double x)
{
    return std::nearbyint(x);
}

} // namespace

double RoundToDouble(long double value)
{
    // 2^1024 - 2^970 is halfway between DBL_MAX and the next power of two:
    // from there on the rounding goes to infinity.
    constexpr long double overflow = 0x1p1024L - 0x1p970L;
    if (value >= overflow)
        return HUGE_VAL;
    if (value <= -overflow)
        return -HUGE_VAL;
    return double(value);
}

TGaugePicture GaugePicture(int width, int height, double value, double lo, double hi, double centre)
{
    TGaugePicture picture;
    double span = hi - lo;
    if (!(span > 0))
        span = 100;
    const long double n = width - 1;
    // The column of a value: min(N, round((x - lo) * N / s + 1)). Columns
    // left of the strip are all alike, so the result is kept above -2 to
    // stay an int for values far outside the range.
    const auto column = [&](double x) {
        long double c = RoundEven(((long double)x - lo) * n / span + 1);
        c = std::min(n, c);
        return int(std::max(c, -1.0L));
    };
    const int pos = column(value);
    if (lo < centre && centre < hi) {
        const int d = column(centre);
        picture.CentreColumn = d;
        if (value != centre) {
            const int left = std::min(d, pos);
            picture.Bar = QRect(left, 0, std::max(d, pos) - left, height);
        }
        picture.ColourStep = value > centre
            ? RoundEven(((long double)value - centre) * 256 / ((long double)hi - centre) + 1)
            : RoundEven(((long double)centre - value) * 256 / ((long double)centre - lo) + 1);
    } else {
        if (pos > 0)
            picture.Bar = QRect(0, 0, pos, height);
        picture.ColourStep = RoundEven(((long double)value - lo) * 256 / span + 1);
    }
    return picture;
}

QColor GaugeBarColour(const QColor &begin, const QColor &end, long double step)
{
    // (begin + trunc((end - begin) * e / 256)) mod 256, wrapping like a byte.
    const auto channel = [step](int from, int to) {
        const long double moved = std::trunc((long double)(to - from) * step / 256);
        long double c = std::fmod(from + moved, 256.0L);
        if (c < 0)
            c += 256;
        return int(c);
    };
    return QColor(channel(begin.red(), end.red()), channel(begin.green(), end.green()),
        channel(begin.blue(), end.blue()));
}

std::optional<double> GaugePointerValue(int x, int width, double lo, double hi, double grid)
{
    const double span = hi - lo;
    if (!(span > 0))
        return std::nullopt;
    // A strip under 3 pixels has no width to map the pointer over.
    if (width - 2 <= 0)
        return std::nullopt;
    if (x <= 0)
        return lo;
    long double value = lo + (long double)span * (x + 1) / (width - 2);
    if (grid > 0)
        value = grid * RoundEven(value / grid);
    return RoundToDouble(value);
}

TBMAGauge::TBMAGauge(TBMSpinEdit *owner)
    : QWidget(owner)
    , FOwner(owner)
{
    // The picture covers every pixel: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void TBMAGauge::SetBeginColor(TColor colour)
{
    if (colour == FBeginColor)
        return;
    FBeginColor = colour;
    update();
}

void TBMAGauge::SetEndColor(TColor colour)
{
    if (colour == FEndColor)
        return;
    FEndColor = colour;
    update();
}

void TBMAGauge::SetCentre(double centre)
{
    FCentre = centre;
    Repaint();
}

void TBMAGauge::Repaint()
{
    // Reading the value here, not in paintEvent, repairs an empty or
    // unreadable text at once and keeps the paint itself free of side effects.
    FValue = FOwner->Value();
    update();
}

void TBMAGauge::Draw(QPainter &painter) const
{
    const int w = width();
    const int h = height();
    const QPalette &palette = FOwner->palette();
    painter.fillRect(0, 0, w, h, palette.color(QPalette::Base)); // the spin edit's colour
    const TGaugePicture picture
        = GaugePicture(w, h, FValue, FOwner->GaugeLow(), FOwner->GaugeHigh(), FCentre);
    if (!picture.Bar.isEmpty())
        painter.fillRect(picture.Bar,
            GaugeBarColour(FBeginColor.ToQColor(palette), FEndColor.ToQColor(palette), picture.ColourStep));
    if (picture.CentreColumn >= 0)
        painter.fillRect(picture.CentreColumn, 0, 1, h, clWindowFrame.ToQColor(palette));
    const QColor frame = clBtnFace.ToQColor(palette);
    painter.fillRect(0, 0, w, 1, frame);
    painter.fillRect(0, h - 1, w, 1, frame);
    painter.fillRect(0, 0, 1, h, frame);
    painter.fillRect(w - 1, 0, 1, h, frame);
}

QImage TBMAGauge::Render() const
{
    QImage image(size(), QImage::Format_RGB32);
    QPainter painter(&image);
    Draw(painter);
    return image;
}

void TBMAGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Draw(painter);
}

void TBMAGauge::ApplyPointer(int x)
{
    const std::optional<double> value
        = GaugePointerValue(x, width(), FOwner->GaugeLow(), FOwner->GaugeHigh(), FIncrement);
    if (value)
        FOwner->SetValue(*value);
}

void TBMAGauge::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    FCaptured = true; // Qt keeps sending the moves here until the release
    const int x = int(std::floor(event->position().x()));
    platform::Guarded([&] {
        ApplyPointer(x);
        FOwner->setFocus(Qt::OtherFocusReason);
        FOwner->deselect();
    });
}

void TBMAGauge::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!FCaptured)
        return;
    const int x = int(std::floor(event->position().x()));
    platform::Guarded([&] { ApplyPointer(x); });
}

void TBMAGauge::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !FCaptured)
        return;
    FCaptured = false;
    const int x = int(std::floor(event->position().x()));
    platform::Guarded([&] {
        ApplyPointer(x);
        if (FOwner->AutoSelect() && !FOwner->LeftButtonHeld())
            FOwner->selectAll();
    });
}

} // namespace vardel

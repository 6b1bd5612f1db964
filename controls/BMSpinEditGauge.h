// TBMAGauge: the thin strip along the bottom of a TBMSpinEdit that shows
// where the value lies in the gauge range, as a bar in one colour that moves
// from the begin colour towards the end colour as the value grows. With a
// centre inside the range the bar runs from the centre to the value and a
// line marks the centre. Pressing the left button on the strip and dragging
// sets the value from the pointer's column.
//
// The geometry and the colour are pure functions below, so that tests can
// check them without painting.
#pragma once

#include "controls/Color.h"

#include <QColor>
#include <QRect>
#include <QWidget>
#include <optional>

namespace vardel {

class TBMSpinEdit;

// An extended value rounded to a double; values beyond the double range give
// an infinity instead of undefined behaviour.
double RoundToDouble(long double value);

// What the strip shows for a width W (columns 0..W-1) and height H; N = W - 1.
//   pos = min(N, round((v - lo) * N / s + 1)), s = hi - lo (100 when not > 0)
// Not centred: the bar covers columns [0, pos) when pos > 0.
// Centred (lo < centre < hi): d = min(N, round((centre - lo) * N / s + 1)),
// the bar covers [min(d, pos), max(d, pos)) unless v = centre, and a line
// marks column d.
//   W 61, lo 0, hi 100: v 0 -> bar [0, 1); v 50 -> [0, 31); v 100 -> [0, 60)
struct TGaugePicture
{
    QRect Bar; // empty when no bar is drawn
    int CentreColumn = -1; // -1 when not centred
    long double ColourStep = 0; // e: 1 at the start of the scale, 257 at its end
};
TGaugePicture GaugePicture(int width, int height, double value, double lo, double hi, double centre);

// The bar's colour for colour step e, per channel
//   (begin + trunc((end - begin) * e / 256)) mod 256,
// so e = 1 gives the begin colour, e = 257 the end colour, and a value past
// the end of the scale wraps around.
QColor GaugeBarColour(const QColor &begin, const QColor &end, long double step);

// The value for a press or drag at column x of a strip `width` wide, on the
// grid `grid` when grid > 0. No value (no change) for an empty range or a
// strip under 3 pixels wide. x <= 0 gives lo exactly.
std::optional<double> GaugePointerValue(int x, int width, double lo, double hi, double grid);

class TBMAGauge : public QWidget
{
    Q_OBJECT
public:
    explicit TBMAGauge(TBMSpinEdit *owner);

    TColor BeginColor() const { return FBeginColor; }
    void SetBeginColor(TColor colour);
    TColor EndColor() const { return FEndColor; }
    void SetEndColor(TColor colour);
    double GaugeIncrement() const { return FIncrement; }
    void SetGaugeIncrement(double increment) { FIncrement = increment; }
    double Centre() const { return FCentre; }
    void SetCentre(double centre);

    // Reads the owner's value now (repairing its text if need be) and
    // repaints with it.
    void Repaint();

    // The picture as it will be painted; for tests.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void ApplyPointer(int x);
    void Draw(QPainter &painter) const;

    TBMSpinEdit *FOwner;
    TColor FBeginColor = clHighlight;
    TColor FEndColor = clRed;
    double FIncrement = 0;
    double FCentre = 0;
    double FValue = 0; // the owner's value as last read
    bool FCaptured = false;
};

} // namespace vardel

// The track-bar popup of TBMSpinEdit: a small frameless window that floats
// above the application without taking activation, holding a track bar of
// 0..1000 that the spin edit moves. It opens while the left button is held on
// the spin edit's popup button, with the thumb under the press point; the
// pointer then maps linearly over the track less the thumb, MaxValue at the
// right end of a horizontal track and at the top of a vertical one.
#pragma once

#include "controls/BMSpinEdit.h"

#include <QFrame>
#include <QImage>
#include <QSlider>
#include <QToolButton>
#include <optional>

namespace vardel {

// The popup button's glyphs, 16-colour bitmaps on an olive background that
// the button draws transparent: `DropDown` (9 x 8, horizontal track) is a
// downward triangle over a bar, `DropLeft` (9 x 9, vertical track) a
// right-pointing triangle beside a bar.
QImage PopupGlyph(TTrackBarOrientation orientation);

// Track position 0..1000 for a value: round((value - min) * 1000 / s), at most
// 1000, s = max - min (100 when not > 0). Min 0, max 50: 25 -> 500.
int TrackPosition(double value, double minValue, double maxValue);

// The value for a pointer at `pointer` along the track axis, where the
// thumb's centre lies at `low` for the track's start (MinValue) and at `high`
// for its end (MaxValue); between them lies the channel less the thumb. The
// pointer is clamped to that span, and the value put on the grid when
// grid > 0. No value (no change) when the channel is not longer than the
// thumb (low = high).
std::optional<double> TrackPointerValue(
    int pointer, int low, int high, double minValue, double maxValue, double grid);

class TBMTrackBar : public QSlider
{
    Q_OBJECT
public:
    explicit TBMTrackBar(QWidget *parent);
    // The thumb for a track position, in the track bar's coordinates.
    QRect ThumbRect(int position) const;
    QRect ThumbRect() const { return ThumbRect(value()); }
};

class TPopupForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPopupForm(QWidget *owner);
    TBMTrackBar *TrackBar() const { return FTrackBar; }
    Qt::Orientation Orientation() const { return FTrackBar->orientation(); }
    // Turns the track bar and lays it out again; the popup keeps its size.
    void SetOrientation(Qt::Orientation orientation);
    // Sets the size and lays out the panel and track bar at once, so the
    // thumb can be placed before the popup is shown.
    void SetSize(int width, int height);
    // The thumb for a track position, in the popup's coordinates.
    QRect ThumbRect(int position) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Arrange();

    QFrame *FPanel;
    TBMTrackBar *FTrackBar;
};

// The button beside the arrows. Qt's own press/release tracking is replaced
// by the spin edit's handlers, so the button stays down while the pointer is
// over the popup.
class TBMPopupButton : public QToolButton
{
    Q_OBJECT
public:
    TBMPopupButton(TBMSpinEdit *owner, QWidget *parent);
    void SetGlyph(const QImage &glyph);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TBMSpinEdit *FOwner;
};

} // namespace vardel

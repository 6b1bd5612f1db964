// TLine: a straight line across the control's rectangle (horizontal,
// vertical, or along either diagonal) with an optional filled triangular
// arrowhead at either end. It paints nothing else: the rest of its rectangle
// shows whatever lies beneath it, and it never takes the focus. The main
// window draws its leader lines with it.
//
// The line runs from a start point towards an end point, the end point itself
// not painted. A straight arrowhead is ArrowFactor pixels long with a base
// 2 * ArrowFactor wide; a diagonal one is computed in extended precision and
// kept inside the two edges that meet at its tip. While an arrowhead is on,
// LineWidth is 1.
#pragma once

#include "controls/Color.h"

#include <QLine>
#include <QPoint>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

namespace vardel {

enum TLineDirection : std::uint8_t {
    drLeftRight, // horizontal across the whole width; Arrow1 left, Arrow2 right
    drUpDown, // vertical across the whole height; Arrow1 top, Arrow2 bottom
    drTopLeftBottomRight, // diagonal; Arrow1 top-left, Arrow2 bottom-right
    drTopRightBottomLeft, // diagonal; Arrow1 top-right, Arrow2 bottom-left
};

using TArrowHead = std::array<QPoint, 3>; // tip first, then the base's two corners

// What a TLine of a given size and settings draws: the line from line.p1()
// towards line.p2() (p2 itself not painted) and the arrowheads that are on.
struct TLineGeometry
{
    QLine line;
    std::optional<TArrowHead> arrow1;
    std::optional<TArrowHead> arrow2;
    bool hasLine = true; // false only for a direction value outside the four
};

// Examples (width x height, direction, line width, arrows, arrow factor):
//   65 x 4, drLeftRight, 1, both, 3      -> line (0,1)-(65,1);
//       arrow1 (0,1) (3,-2) (3,4); arrow2 (64,1) (61,-2) (61,4)
//   33 x 89, drUpDown, 1, Arrow1, 7      -> line (16,0)-(16,89); arrow1 (16,0) (9,7) (23,7)
//   20 x 20, drTopLeftBottomRight, 1, both, 3
//       -> arrow1 (0,0) (5,1) (1,5); arrow2 (19,19) (14,18) (18,14)
//   100 x 10, drTopLeftBottomRight, 1, both, 3
//       -> arrow1 (0,0) (4,0) (4,3): the corner above the top edge moves onto it
// A diagonal of width 0 or less has its line and no arrowheads.
TLineGeometry LineGeometry(int width, int height, TLineDirection direction, int lineWidth, bool arrow1,
    bool arrow2, int arrowFactor);

class TLine : public QWidget
{
    Q_OBJECT
public:
    explicit TLine(QWidget *parent = nullptr);

    TLineDirection Direction() const { return FDirection; }
    void SetDirection(TLineDirection value);
    TColor LineColor() const { return FLineColor; }
    void SetLineColor(TColor value);
    TColor ArrowColor() const { return FArrowColor; }
    void SetArrowColor(TColor value);
    int LineWidth() const { return FLineWidth; }
    // Ignored when negative; forced to 1 while an arrowhead is on.
    void SetLineWidth(int value);
    bool Arrow1() const { return FArrow1; }
    void SetArrow1(bool value);
    bool Arrow2() const { return FArrow2; }
    void SetArrow2(bool value);
    int ArrowFactor() const { return FArrowFactor; }
    void SetArrowFactor(int value); // any integer, no range check

    TLineGeometry Geometry() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TLineDirection FDirection = drLeftRight;
    TColor FLineColor = clBlack;
    TColor FArrowColor = clBlack;
    int FLineWidth = 1;
    bool FArrow1 = false;
    bool FArrow2 = false;
    int FArrowFactor = 3;
};

} // namespace vardel

// The survey window's chart: strain (µε, left axis), R (m, right axis) and,
// with a fatigue model, Nf (log axis, 10⁶ ...) along the road, one series of
// each per file and lane, every series named in the legend; strain in blues,
// R in oranges and Nf in greens, each quantity's axis in its colour.
//
// Lines break where the road breaks: where a series' station steps back or
// jumps by much more than its usual step, so no line is drawn over a stretch
// without data. A file's rows stand at their stations (m); a file whose
// stations are mostly not numbers stands at its row numbers instead, and a
// row of a station-placed file without a station number is not drawn (the
// chart's title says how many). The value axes take the bulk of what is in
// view (RobustRange); a point beyond is marked at the axis' edge. Warnings
// are ringed at their strain and rejected rows marked along the bottom: every
// one of them, as many as the plot has distinct places for.
//
// The wheel zooms the station axis around the pointer, a drag zooms to the
// dragged stretch, a double-click shows everything again; the value axes
// follow what is in view. A series of many points is drawn from the least
// and greatest value of each of about 1500 slices of the view, so peaks stay
// visible and 100 000 drops draw at once. Where a station has several drops
// the lines run through their mean and each drop is a dot. Hovering a point
// shows its station and values; a click on a point emits RowClicked.
//
// From the keyboard: the chart takes focus by Tab; Left and Right step the
// current row along the road in its series (Home and End to its ends),
// emitting RowStepped; the current row is ringed.
#pragma once

#include "ui/survey/SurveyJob.h"

#include <QChartView>
#include <QColor>
#include <QPointF>
#include <QTimer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QLineSeries;
class QCategoryAxis;
class QScatterSeries;
class QValueAxis;
class QXYSeries;

namespace vardel {

// A tick step for an axis: 1, 2 or 5 times a power of ten, at least
// `step`: 62.5 -> 100, 0.3 -> 0.5.
double NiceStep(double step);

// The indexes into [first, last) of the points to draw for `buckets` slices:
// every index when there are at most 2 * buckets, else per slice the index of
// the least and of the greatest value, in x order.
//   values {5, 1, 9, 3}, buckets 4         -> {0, 1, 2, 3}
//   values {5, 1, 9, 3, 7, 2}, buckets 1   -> {1, 2}
std::vector<std::size_t> DecimatedIndexes(
    const std::vector<double> &values, std::size_t first, std::size_t last, std::size_t buckets);

class TSurveyChart : public QChartView
{
    Q_OBJECT
public:
    explicit TSurveyChart(QWidget *parent = nullptr);
    ~TSurveyChart() override;

    void SetResult(std::shared_ptr<const TSurveyResult> result);

    // The station range in view; ResetZoom shows every row again.
    double ViewFrom() const;
    double ViewTo() const;
    void SetView(double from, double to);
    void ResetZoom();

    // The row nearest to a point in the chart's value space (x, strain), -1 when none.
    long RowNear(const QPointF &value) const;
    // The text the pointer shows over a row's point.
    QString PointText(long row) const;

    // The row ringed as current (file order), -1 for none.
    void SetCurrentRow(long row);
    long CurrentRow() const { return FCurrentRow; }
    // The row `steps` places along the road from `row` in its lane (the
    // lane's first or last one when the steps run past its end); -1 when the
    // row has no point in the chart.
    long RowAlongRoad(long row, long steps) const;

    // Homogeneous sections (SurveyChartSections.cpp): each lane's section
    // boundaries as dashed vertical lines and its characteristic values as a
    // step line, in the lane's colour, on the quantity the sections are on;
    // a column the chart does not draw gets a line per lane and an axis of
    // its own, titled with its name. SetSectionsOnly (before SetResult)
    // shows that quantity alone, as the report's evaluation page does.
    void SetSectionsOnly(bool only) { FSectionsOnly = only; }
    // The boundaries drawn: station (m) and colour.
    const std::vector<std::pair<double, QColor>> &SectionBoundaryMarks() const { return FBoundaryMarks; }

signals:
    void RowClicked(long row);
    void RowStepped(long row);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // A frame shows the keyboard's user that the arrow keys now move along
    // the road.
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    void Rebuild();
    void Refill(); // the visible points of every series, the value axes fitted to them
    // The row whose point lies within 10 pixels of a position in the view, or -1.
    long RowAtPosition(const QPointF &position) const;
    void ClearSections();
    void AddSections();
    void RefillSections(double from, double to, std::size_t buckets);

    std::shared_ptr<const TSurveyResult> FResult;
    std::shared_ptr<const TChartLayout> FLayout = std::make_shared<const TChartLayout>(); // never null
    // Per stretch of a series: the lines run through the mean of each
    // station's drops, and the drops themselves are dots when a station has
    // more than one.
    struct TLaneSeries
    {
        const TChartStretch *data = nullptr; // in FLayout
        QLineSeries *strainLine = nullptr;
        QLineSeries *radiusLine = nullptr;
        QLineSeries *lifeLine = nullptr;
        QScatterSeries *dropDots = nullptr;
    };
    std::vector<TLaneSeries> FLanes;
    QLineSeries *FAnchor = nullptr; // the series whose axes map positions to values
    QScatterSeries *FWarnings = nullptr;
    QScatterSeries *FRejected = nullptr;
    QValueAxis *FAxisX = nullptr;
    QValueAxis *FAxisStrain = nullptr;
    QValueAxis *FAxisRadius = nullptr;
    QCategoryAxis *FAxisLife = nullptr; // log10 Nf, labelled 10⁶ ...
    double FFullFrom = 0;
    double FFullTo = 1;
    bool FRefilling = false;
    QTimer FRefillTimer;
    QPoint FPressPos;
    long FCurrentRow = -1;
    QScatterSeries *FCurrentMark = nullptr;
    QScatterSeries *FBeyond = nullptr; // points beyond the value axes, at their edge
    // The homogeneous sections.
    bool FSectionsOnly = false;
    QValueAxis *FAxisSection = nullptr; // the sections' column, when no other axis draws it
    std::vector<std::pair<QLineSeries *, std::size_t>> FSectionLines; // that column per stretch (into FLanes)
    std::vector<QLineSeries *> FSectionSteps; // per lane
    std::vector<std::pair<double, QColor>> FBoundaryMarks;
};

} // namespace vardel

// The survey chart's homogeneous sections: boundaries, characteristic steps
// and, for a column the chart does not draw otherwise, that column's line.
#include "ui/survey/SurveyChart.h"

#include "ui/survey/SurveyEvaluation.h"

#include <QCategoryAxis>
#include <QChart>
#include <QFileInfo>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace vardel {

namespace {

// Section values for strain are plain fractions; multiplying by this puts them on the strain axis
// in µε.
constexpr double kMicro = 1e6;

// A column of its own: purples and browns, apart from the strain's blues,
// R's oranges and Nf's greens.
const QColor kSectionColours[] = { QColor(0x8E, 0x24, 0x8C), QColor(0x6D, 0x4C, 0x41),
    QColor(0xC2, 0x18, 0x5B), QColor(0x4E, 0x34, 0x2E), QColor(0xAB, 0x47, 0xBC), QColor(0x79, 0x55, 0x48) };

// The series stays drawn; only its legend entries go, so a series split into pieces or hidden
// shows at most once in the legend.
void HideFromLegend(QChart *chart, QAbstractSeries *series)
{
    for (QLegendMarker *marker : chart->legend()->markers(series))
        marker->setVisible(false);
}

} // namespace

// Leaving FBoundaryMarks empty makes drawForeground draw no boundaries until AddSections runs
// again.
void TSurveyChart::ClearSections()
{
    // The series went with the chart's; the axis was taken off it.
    delete FAxisSection;
    FAxisSection = nullptr;
    FSectionLines.clear();
    FSectionSteps.clear();
    FBoundaryMarks.clear();
}

// Adds the homogeneous sections to a chart already built: it picks the axis of the evaluation's
// quantity, or makes one for a column the chart does not draw, adds that column's lines, one step
// line per lane and the boundary marks, then hides the other quantities in sections-only mode.
// FAxisX and FLanes must exist first; RefillSections fills the column's lines later.
void TSurveyChart::AddSections()
{
    const TSurveyEvaluation *evaluation = FResult ? FResult->evaluation.get() : nullptr;
    if (!evaluation || !FAxisX)
        return;
    QChart *chart = this->chart();
    const TChartQuantity quantity = evaluation->quantity;
    // FAxisLife is null without a fatigue model, so a Life evaluation then has no axis and the
    // check below returns.
    QAbstractAxis *axis = quantity == TChartQuantity::Strain ? static_cast<QAbstractAxis *>(FAxisStrain)
        : quantity == TChartQuantity::Radius                 ? FAxisRadius
        : quantity == TChartQuantity::Life                   ? FAxisLife
                                                             : nullptr;
    if (quantity != TChartQuantity::None && !axis)
        return; // Nf without a fatigue model: no such rows
    const QString title = QString::fromStdString(evaluation->title);
    // The column is not one the chart draws, so it gets its own left axis, titled in the first
    // section colour.
    if (!axis) {
        FAxisSection = new QValueAxis;
        FAxisSection->setTitleText(tr("%1, sections").arg(title));
        FAxisSection->setTitleBrush(kSectionColours[0]);
        FAxisSection->setLabelFormat(QStringLiteral("%.6g"));
        FAxisSection->setGridLineVisible(false);
        chart->addAxis(FAxisSection, Qt::AlignLeft);
        axis = FAxisSection;
    }
    const auto attach = [&](QLineSeries *series) {
        chart->addSeries(series);
        series->attachAxis(FAxisX);
        series->attachAxis(axis);
    };
    // File names prefix the line names only when the series come from more than one file.
    std::set<std::string> files;
    for (const TChartSeries &series : FLayout->series)
        files.insert(series.file);
    // Each series' colour for the quantity: the chart's own pens.
    const auto colourOf = [&](std::size_t lane) -> QColor {
        // Lanes reuse their own line's pen colour so the sections match the data. A column of its
        // own cycles kSectionColours by series index, e.g. series 7 with six colours takes colour
        // 1.
        const TLaneSeries &drawn = FLanes[lane];
        switch (quantity) {
        case TChartQuantity::Strain:
            return drawn.strainLine->pen().color();
        case TChartQuantity::Radius:
            return drawn.radiusLine->pen().color();
        case TChartQuantity::Life:
            return drawn.lifeLine ? drawn.lifeLine->pen().color() : QColor(Qt::black);
        case TChartQuantity::None:
            break;
        }
        return kSectionColours[drawn.data->series % std::size(kSectionColours)];
    };

    // The column's own line, stretch by stretch.
    if (quantity == TChartQuantity::None) {
        // A series broken into several stretches gets one line per stretch but only one legend
        // entry: later stretches of the same series are hidden from the legend.
        std::vector<bool> named(FLayout->series.size(), false);
        // FLanes[i] pairs with stretchValues[i]; the loop stops at the shorter of the two.
        for (std::size_t i = 0; i < FLanes.size() && i < evaluation->stretchValues.size(); ++i) {
            const std::size_t road = FLanes[i].data->series;
            auto *line = new QLineSeries;
            QStringList words;
            if (files.size() > 1)
                words << QFileInfo(QString::fromStdString(FLayout->series[road].file)).fileName();
            if (!FLayout->series[road].lane.empty())
                words << tr("lane %1").arg(QString::fromStdString(FLayout->series[road].lane));
            words << QString::fromStdString(evaluation->column);
            line->setName(words.join(QLatin1Char(' ')));
            line->setPen(QPen(colourOf(i), 1.4));
            attach(line);
            if (named[road])
                HideFromLegend(chart, line);
            named[road] = true;
            // The FLanes index lets RefillSections find this stretch's stations and values.
            FSectionLines.emplace_back(line, i);
        }
    }

    // Each lane's colour: that of its first series.
    for (std::size_t l = 0; l < evaluation->lanes.size(); ++l) {
        const LaneSections &lane = evaluation->lanes[l];
        // Black when no drawn series carries the lane's name.
        QColor colour(Qt::black);
        for (std::size_t i = 0; i < FLanes.size(); ++i)
            if (FLayout->series[FLanes[i].data->series].lane == lane.lane) {
                colour = colourOf(i);
                break;
            }
        auto *steps = new QLineSeries;
        steps->setName(lane.lane.empty()
                ? tr("characteristic %1").arg(QString::fromStdString(evaluation->column))
                : tr("lane %1 characteristic %2")
                      .arg(QString::fromStdString(lane.lane), QString::fromStdString(evaluation->column)));
        // Darker and thicker than the series lines so the characteristic stands out over them.
        steps->setPen(QPen(colour.darker(125), 2.8));
        QList<QPointF> points;
        for (const auto &[x, value] : CharacteristicSteps(lane)) {
            // Nf goes on the axis as log10, e.g. 1e6 -> 6; a non-positive Nf becomes NaN and, like
            // any non-finite value, is dropped.
            const double y = quantity == TChartQuantity::Strain ? value * kMicro
                : quantity == TChartQuantity::Life ? (value > 0 ? std::log10(value) : std::nan(""))
                                                   : value;
            if (std::isfinite(y))
                points.append(QPointF(x, y));
        }
        steps->replace(points);
        attach(steps);
        FSectionSteps.push_back(steps);
        // Every section but a lane's first starts at a boundary: three sections give two dashed
        // lines.
        for (const HomogeneousSection &section : lane.sections)
            if (&section != &lane.sections.front())
                FBoundaryMarks.emplace_back(section.fromM, colour);
    }

    // Boundaries are painted from the plot area's geometry, so a change of the plot area must
    // repaint; UniqueConnection keeps repeated rebuilds from stacking connections.
    connect(chart, &QChart::plotAreaChanged, viewport(), qOverload<>(&QWidget::update), Qt::UniqueConnection);
    if (FSectionsOnly) {
        // That quantity alone: the others' lines, axes and marks hidden.
        for (TLaneSeries &drawn : FLanes) {
            const std::pair<QXYSeries *, TChartQuantity> lines[]
                = { { drawn.strainLine, TChartQuantity::Strain },
                      { drawn.radiusLine, TChartQuantity::Radius }, { drawn.lifeLine, TChartQuantity::Life },
                      { drawn.dropDots, TChartQuantity::Strain } };
            for (const auto &[series, kind] : lines)
                if (series && kind != quantity) {
                    series->setVisible(false);
                    HideFromLegend(chart, series);
                }
        }
        for (QAbstractAxis *other : { static_cast<QAbstractAxis *>(FAxisStrain),
                 static_cast<QAbstractAxis *>(FAxisRadius), static_cast<QAbstractAxis *>(FAxisLife) })
            if (other && other != axis)
                other->setVisible(false);
    }
}

// Called with the station range in view and the slice count: redraws the column's own lines from
// their decimated points and fits the column's axis to what is in view.
void TSurveyChart::RefillSections(double from, double to, std::size_t buckets)
{
    if (FSectionsOnly && FResult && FResult->evaluation
        && FResult->evaluation->quantity != TChartQuantity::Strain) {
        // The marks stand at the strain, which is not shown.
        for (QScatterSeries *series : { FWarnings, FRejected, FBeyond, FCurrentMark }) {
            series->clear();
            HideFromLegend(chart(), series);
        }
    }
    // The boundaries are drawn over the scene: the whole view anew, not
    // only where a series changed.
    viewport()->update();
    if (FSectionLines.empty() || !FAxisSection)
        return;
    const TSurveyEvaluation &evaluation = *FResult->evaluation;
    std::vector<double> inView;
    for (const auto &[line, i] : FSectionLines) {
        const std::vector<double> &x = FLanes[i].data->x;
        const std::vector<double> &values = evaluation.stretchValues[i];
        // The stretch's x must be ascending. first and last bound the stations inside [from, to];
        // a and b widen by one on each side so the line runs on to the view's edges. x {0, 10, 20,
        // 30}, view 12-25: first 2, last 3, drawn 1 to 4.
        const std::size_t first = std::size_t(std::lower_bound(x.begin(), x.end(), from) - x.begin());
        const std::size_t last = std::size_t(std::upper_bound(x.begin(), x.end(), to) - x.begin());
        const std::size_t a = first > 0 ? first - 1 : first;
        const std::size_t b = last < x.size() ? last + 1 : last;
        QList<QPointF> points;
        // Stations without a number are left out of the line.
        for (std::size_t k : DecimatedIndexes(values, a, b, buckets))
            if (!std::isnan(values[k]))
                points.append(QPointF(x[k], values[k]));
        line->replace(points);
        // Only the stations truly in view count toward the axis range, not the two widening
        // points.
        inView.insert(
            inView.end(), values.begin() + std::ptrdiff_t(first), values.begin() + std::ptrdiff_t(last));
    }
    // The steps count too: a characteristic value above every station's
    // mean must stay in view.
    for (QLineSeries *steps : FSectionSteps)
        for (const QPointF &point : steps->points())
            if (point.x() >= from && point.x() <= to)
                inView.push_back(point.y());
    auto [low, high] = RobustRange(inView);
    if (inView.empty())
        low = 0, high = 100;
    // 5% padding on each side; a flat range pads by 5% of its size, at least 1: all 200 gives
    // 190-210, all 0 gives -1 to 1.
    const double pad = high > low ? (high - low) * 0.05 : std::max(std::abs(high) * 0.05, 1.0);
    FAxisSection->setRange(low - pad, high + pad);
    FAxisSection->applyNiceNumbers();
}

void TSurveyChart::drawForeground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawForeground(painter, rect);
    if (FBoundaryMarks.empty() || !FAnchor || !FAxisX)
        return;
    const QRectF plot = chart()->plotArea();
    painter->save();
    for (const auto &[x, colour] : FBoundaryMarks) {
        if (x < ViewFrom() || x > ViewTo())
            continue;
        const QPointF at = chart()->mapToScene(chart()->mapToPosition(QPointF(x, 0), FAnchor));
        const QPointF top = chart()->mapToScene(plot.topLeft());
        const QPointF bottom = chart()->mapToScene(plot.bottomLeft());
        QPen pen(colour, 1.6, Qt::DashLine);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->drawLine(QPointF(at.x(), top.y()), QPointF(at.x(), bottom.y()));
    }
    painter->restore();
}

} // namespace vardel

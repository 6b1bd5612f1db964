/*
 * Draws one chart of station values along the road: either the two strains at the bottom of the
 * asphalt, or each back-calculated layer modulus on a log axis. LayOutQuantities turns the
 * layout's series and stretches into station means. Rebuild makes one line per stretch and
 * quantity. Refill fills those lines with points thinned to the plot width and sets both axis
 * ranges. MarkCurrent puts a hollow square on each quantity of the current row. A click near a
 * station point sends that station's first row through RowClicked, and resizes refill the lines.
 */
#include "ui/survey/SurveyModuliChart.h"

#include "survey/backcalc_columns.h"
#include "ui/survey/SurveyChart.h"
#include "ui/survey/SurveyNumberText.h"

#include <QChart>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QPen>
#include <QResizeEvent>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace vardel {

namespace {

constexpr double kMicro = 1e6;
// Two plot pixels per bucket when thinning the lines, and never fewer than 200 buckets.
constexpr int kPixelsPerBucket = 2;
constexpr std::size_t kMinBuckets = 200;

// One colour per quantity (layer), one dash and shade per file and lane.
const QColor kQuantityColours[] = { QColor(0x1F, 0x5F, 0xA8), QColor(0x1B, 0x9E, 0x77),
    QColor(0xD9, 0x5F, 0x02), QColor(0x6A, 0x3D, 0x9A), QColor(0x8C, 0x51, 0x0A), QColor(0xC2, 0x1F, 0x6B),
    QColor(0x17, 0x9A, 0xC8), QColor(0x66, 0xA6, 0x1E), QColor(0x40, 0x40, 0x40), QColor(0xE6, 0xA0, 0x1E) };
// Dashes repeat every four series and shades every three, so series 0 and series 12 look the same.
const Qt::PenStyle kSeriesDashes[] = { Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine };

// Strains have two quantities: curvature and layered. Moduli have one per back-calculated layer,
// or none without back-calculation, which callers take to mean there is nothing to draw.
int QuantityCount(const SurveyOptions &options, TRoadQuantities quantities)
{
    if (quantities == TRoadQuantities::Strains)
        return 2;
    return options.backcalc ? survey::BackcalcLayerCount(*options.backcalc) : 0;
}

// Strains are returned in µε and moduli in MPa. A value the row lacks, or a layer index past its
// moduli, gives NaN.
double QuantityOf(const SurveyRow &row, TRoadQuantities quantities, int quantity)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (quantities == TRoadQuantities::Strains) {
        if (quantity == 0)
            return row.strain ? double(*row.strain * kMicro) : nan;
        return row.strainLet ? *row.strainLet * kMicro : nan;
    }
    const auto at = std::size_t(quantity);
    return at < row.modulusMpa.size() ? row.modulusMpa[at] : nan;
}

} // namespace

// Uses the same grouping as the station means in LayOutRows: each run of equal x becomes one
// point. Each quantity's value is the mean of its finite values at that point, or NaN when there
// are none. Two drops with E1 400 and 600 MPa give 500. The point keeps the station's first row,
// and a click reports that row.
std::vector<TQuantityStretch> LayOutQuantities(
    const TSurveyResult &result, const TChartLayout &layout, TRoadQuantities quantities)
{
    std::vector<TQuantityStretch> stretches;
    const int count = QuantityCount(result.options, quantities);
    if (count == 0)
        return stretches;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t l = 0; l < layout.series.size(); ++l) {
        const TChartSeries &road = layout.series[l];
        for (std::size_t k = 0; k < road.starts.size(); ++k) {
            const std::size_t begin = road.starts[k];
            const std::size_t end = k + 1 < road.starts.size() ? road.starts[k + 1] : road.x.size();
            TQuantityStretch stretch;
            stretch.series = l;
            stretch.values.resize(std::size_t(count));
            for (std::size_t i = begin; i < end;) {
                std::size_t j = i;
                std::vector<double> sum(std::size_t(count), 0);
                std::vector<int> n(std::size_t(count), 0);
                for (; j < end && road.x[j] == road.x[i]; ++j) {
                    const SurveyRow &row = result.rows[std::size_t(road.rows[j])];
                    for (int q = 0; q < count; ++q) {
                        const double v = QuantityOf(row, quantities, q);
                        if (std::isfinite(v))
                            sum[std::size_t(q)] += v, ++n[std::size_t(q)];
                    }
                }
                stretch.x.push_back(road.x[i]);
                stretch.rows.push_back(road.rows[i]);
                for (int q = 0; q < count; ++q)
                    stretch.values[std::size_t(q)].push_back(
                        n[std::size_t(q)] ? sum[std::size_t(q)] / n[std::size_t(q)] : nan);
                i = j;
            }
            stretches.push_back(std::move(stretch));
        }
    }
    return stretches;
}

// The order matches QuantityOf. The first layer is the asphalt and the last is the subgrade. A
// middle layer i+1 shows the thickness layersCm[i-1]. One layer gives only "E1 asphalt"; two
// layers give the asphalt and the subgrade.
QStringList QuantityNames(const SurveyOptions &options, TRoadQuantities quantities)
{
    if (quantities == TRoadQuantities::Strains)
        return { QStringLiteral("strain (curvature)"), QStringLiteral("strain (layered)") };
    QStringList names;
    if (!options.backcalc)
        return names;
    const int layers = survey::BackcalcLayerCount(*options.backcalc);
    for (int i = 0; i < layers; ++i) {
        QString name = QStringLiteral("E%1 ").arg(i + 1);
        if (i == 0)
            name += QStringLiteral("asphalt");
        else if (i == layers - 1)
            name += QStringLiteral("subgrade");
        else
            name += QStringLiteral("layer %1 (%2 cm)")
                        .arg(i + 1)
                        .arg(GeneralText(options.backcalc->layersCm[std::size_t(i - 1)], 15));
        names << name;
    }
    return names;
}

TSurveyModuliChart::TSurveyModuliChart(TRoadQuantities quantities, QWidget *parent)
    : QChartView(parent)
    , FQuantities(quantities)
{
    setObjectName(quantities == TRoadQuantities::Moduli ? QStringLiteral("moduliChart")
                                                        : QStringLiteral("strainsChart"));
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setAlignment(Qt::AlignRight);
    chart()->layout()->setContentsMargins(0, 0, 0, 0);
    chart()->setMargins(QMargins(6, 6, 6, 6));
    chart()->setAnimationOptions(QChart::NoAnimation);
}

void TSurveyModuliChart::SetResult(std::shared_ptr<const TSurveyResult> result)
{
    FResult = std::move(result);
    Rebuild();
}

QStringList TSurveyModuliChart::LineNames() const
{
    return FLineNames;
}

// removeAllSeries deletes every series, the current mark included, so FCurrentMark is cleared. The
// removed axes return to this view's ownership, so they are deleted here.
void TSurveyModuliChart::Rebuild()
{
    QChart *chart = this->chart();
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis);
    delete FAxisX;
    delete FAxisY;
    FAxisX = nullptr;
    FAxisY = nullptr;
    FCurrentMark = nullptr;
    FLines.clear();
    FLineNames.clear();
    FStretches.clear();
    FLayout.reset();
    // With nothing to draw, no axes are made, so Refill and the click handler do nothing. Only the
    // moduli chart shows a reason.
    if (!FResult || QuantityCount(FResult->options, FQuantities) == 0) {
        chart->setTitle(FQuantities == TRoadQuantities::Moduli
                ? tr("Turn the back-calculation on to see the layer moduli along the road")
                : QString());
        return;
    }
    chart->setTitle(QString());
    // A cancelled result carries no layout, so its rows are laid out here.
    FLayout = FResult->layout ? FResult->layout : std::make_shared<const TChartLayout>(LayOutRows(*FResult));
    FStretches = LayOutQuantities(*FResult, *FLayout, FQuantities);

    FAxisX = new QValueAxis;
    FAxisX->setTitleText(FLayout->stationAxis ? tr("Station (m)") : tr("Row number in the file"));
    FAxisX->setLabelFormat(QStringLiteral("%.6g"));
    FAxisX->setTickType(QValueAxis::TicksDynamic);
    chart->addAxis(FAxisX, Qt::AlignBottom);
    if (FQuantities == TRoadQuantities::Moduli) {
        auto *axis = new QLogValueAxis;
        axis->setBase(10);
        axis->setLabelFormat(QStringLiteral("%.0f"));
        axis->setMinorTickCount(8);
        axis->setTitleText(tr("Layer modulus E (MPa), log scale"));
        FAxisY = axis;
    } else {
        auto *axis = new QValueAxis;
        axis->setLabelFormat(QStringLiteral("%.6g"));
        axis->setTitleText(tr("Strain at the bottom of the asphalt (µε)"));
        FAxisY = axis;
    }
    chart->addAxis(FAxisY, Qt::AlignLeft);

    std::set<std::string> files;
    for (const TChartSeries &series : FLayout->series)
        files.insert(series.file);
    const QStringList names = QuantityNames(FResult->options, FQuantities);
    std::set<std::size_t> named; // series whose lines are in the legend
    for (const TQuantityStretch &stretch : FStretches) {
        const TChartSeries &road = FLayout->series[stretch.series];
        QStringList words;
        // The file name is part of the line name only when more than one file is drawn.
        if (files.size() > 1)
            words << QFileInfo(QString::fromStdString(road.file)).fileName();
        if (!road.lane.empty())
            words << tr("lane %1").arg(QString::fromStdString(road.lane));
        const QString prefix = words.join(QLatin1Char(' '));
        // Only a series' first stretch lists its lines in the legend and in LineNames. Later
        // stretches hide their markers, so the legend has one entry per series and quantity.
        const bool first = named.insert(stretch.series).second;
        std::vector<QXYSeries *> lines;
        for (std::size_t q = 0; q < stretch.values.size(); ++q) {
            auto *line = new QLineSeries;
            line->setName(
                prefix.isEmpty() ? names.value(int(q)) : prefix + QLatin1Char(' ') + names.value(int(q)));
            // A lighter shade and another dash for each further file and lane.
            const QColor colour = kQuantityColours[q % std::size(kQuantityColours)].lighter(
                100 + 45 * int(stretch.series % 3));
            line->setPen(QPen(colour, 1.6, kSeriesDashes[stretch.series % std::size(kSeriesDashes)]));
            chart->addSeries(line);
            line->attachAxis(FAxisX);
            line->attachAxis(FAxisY);
            if (first)
                FLineNames << line->name();
            else
                for (QLegendMarker *marker : chart->legend()->markers(line))
                    marker->setVisible(false);
            lines.push_back(line);
        }
        // Kept in FStretches' order, so FLines[s][q] draws FStretches[s].values[q].
        FLines.push_back(std::move(lines));
    }
    FCurrentMark = new QScatterSeries;
    FCurrentMark->setName(tr("Current row"));
    FCurrentMark->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    FCurrentMark->setMarkerSize(11);
    FCurrentMark->setColor(Qt::transparent);
    FCurrentMark->setBorderColor(Qt::black);
    chart->addSeries(FCurrentMark);
    FCurrentMark->attachAxis(FAxisX);
    FCurrentMark->attachAxis(FAxisY);
    for (QLegendMarker *marker : chart->legend()->markers(FCurrentMark))
        marker->setVisible(false);
    Refill();
}

// Returns until Rebuild has made the axes. Points dropped from the lines are NaN values and, on
// the log axis, values not above zero. The axis ranges are taken from every value, not only from
// the points drawn.
void TSurveyModuliChart::Refill()
{
    if (!FAxisX)
        return;
    // Before the first layout the plot area is empty, so the widget's width stands in. An
    // 800-pixel plot gives 400 buckets; a 300-pixel plot gets the minimum of 200.
    const double plotWidth = chart()->plotArea().width() > 0 ? chart()->plotArea().width() : width();
    const std::size_t buckets = std::max(kMinBuckets, std::size_t(plotWidth / kPixelsPerBucket));
    const bool log = FQuantities == TRoadQuantities::Moduli;
    double xLow = std::numeric_limits<double>::infinity(), xHigh = -xLow;
    std::vector<double> all;
    for (std::size_t s = 0; s < FStretches.size(); ++s) {
        const TQuantityStretch &stretch = FStretches[s];
        // Within a stretch x never falls, because a step back starts a new stretch. So its first
        // and last x are its extremes.
        if (!stretch.x.empty()) {
            xLow = std::min(xLow, stretch.x.front());
            xHigh = std::max(xHigh, stretch.x.back());
        }
        for (std::size_t q = 0; q < stretch.values.size(); ++q) {
            const std::vector<double> &values = stretch.values[q];
            QList<QPointF> points;
            for (std::size_t i : DecimatedIndexes(values, 0, values.size(), buckets)) {
                if (!std::isfinite(values[i]) || (log && !(values[i] > 0)))
                    continue;
                points.append(QPointF(stretch.x[i], values[i]));
            }
            for (double v : values)
                if (std::isfinite(v) && (!log || v > 0))
                    all.push_back(v);
            FLines[s][q]->replace(points);
        }
    }
    // With no points the range is 0 to 1, and a single station gets a range 1 wide around it.
    // Ticks are anchored at 0, about eight per range.
    if (!std::isfinite(xLow))
        xLow = 0, xHigh = 1;
    if (xLow == xHigh)
        xLow -= 0.5, xHigh += 0.5;
    FAxisX->setRange(xLow, xHigh);
    FAxisX->setTickAnchor(0);
    FAxisX->setTickInterval(NiceStep((xHigh - xLow) / 8));
    if (log) {
        // The range is whole decades: a least value of 85 MPa and a greatest of 12000 MPa give 10
        // to 100000. Values that are all 100 give 100 to 1000.
        double low = 10, high = 10000;
        if (!all.empty()) {
            const auto [least, most] = std::minmax_element(all.begin(), all.end());
            low = std::pow(10.0, std::floor(std::log10(*least)));
            high = std::pow(10.0, std::ceil(std::log10(*most)));
            if (!(high > low))
                high = low * 10;
        }
        static_cast<QLogValueAxis *>(FAxisY)->setRange(low, high);
    } else {
        // Outliers are left out through RobustRange, and the range is padded by 5 % on each side.
        // A flat range pads by 5 % of its value, but at least 1: all values at 150 µε give 142.5
        // to 157.5 before nice numbers. With no values the range is -5 to 105.
        auto [low, high] = RobustRange(all);
        if (all.empty())
            low = 0, high = 100;
        const double pad = high > low ? (high - low) * 0.05 : std::max(std::abs(high) * 0.05, 1.0);
        auto *axis = static_cast<QValueAxis *>(FAxisY);
        axis->setRange(low - pad, high + pad);
        axis->applyNiceNumbers();
    }
    MarkCurrent();
}

// A row of -1, or any row outside the result, clears the mark.
void TSurveyModuliChart::SetCurrentRow(long row)
{
    if (row == FCurrentRow)
        return;
    FCurrentRow = row;
    MarkCurrent();
}

// The mark uses the row's own values, not its station's mean. A row with NaN x, or with no usable
// value, gets no mark.
void TSurveyModuliChart::MarkCurrent()
{
    if (!FCurrentMark || !FResult || !FLayout)
        return;
    QList<QPointF> points;
    if (FCurrentRow >= 0 && std::size_t(FCurrentRow) < FResult->rows.size()) {
        const double x = FLayout->rowX[std::size_t(FCurrentRow)];
        const SurveyRow &row = FResult->rows[std::size_t(FCurrentRow)];
        const int count = QuantityCount(FResult->options, FQuantities);
        if (std::isfinite(x))
            for (int q = 0; q < count; ++q) {
                const double v = QuantityOf(row, FQuantities, q);
                if (std::isfinite(v) && (FQuantities != TRoadQuantities::Moduli || v > 0))
                    points.append(QPointF(x, v));
            }
    }
    FCurrentMark->replace(points);
}

// Only a change of width refills, because the bucket count depends on the width.
void TSurveyModuliChart::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    if (FResult && event->size().width() != event->oldSize().width())
        Refill();
}

void TSurveyModuliChart::mousePressEvent(QMouseEvent *event)
{
    FPressPos = event->pos();
    QChartView::mousePressEvent(event);
}

void TSurveyModuliChart::mouseReleaseEvent(QMouseEvent *event)
{
    QChartView::mouseReleaseEvent(event);
    // It counts as a click only when it is a left-button release less than 4 pixels (Manhattan)
    // from the press, so a drag selects nothing.
    if (event->button() != Qt::LeftButton || (event->pos() - FPressPos).manhattanLength() >= 4
        || FLines.empty() || FLines.front().empty())
        return;
    // The station whose point lies nearest the click, within 12 pixels.
    QXYSeries *anchor = FLines.front().front();
    // Every station and quantity is tested, including points the thinning left out. Mapping
    // through the first line works for all of them, because every line shares the same axes.
    long best = -1;
    double bestDistance = 12;
    for (const TQuantityStretch &stretch : FStretches)
        for (std::size_t i = 0; i < stretch.x.size(); ++i)
            for (const std::vector<double> &values : stretch.values) {
                if (!std::isfinite(values[i]))
                    continue;
                const QPointF at = chart()->mapToPosition(QPointF(stretch.x[i], values[i]), anchor);
                const double distance = QLineF(at, event->position()).length();
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = stretch.rows[i];
                }
            }
    if (best >= 0)
        emit RowClicked(best);
}

} // namespace vardel

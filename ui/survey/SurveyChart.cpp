/*
 * Plots a survey along the road: each lane's strain, R and optionally Nf against station or row
 * number, with marks for suspect rows, values beyond the axes and the current row. SetResult calls
 * Rebuild, which makes new axes and one line set per stretch of each lane from the chart layout,
 * then calls Refill. Refill fills the series for the visible x range only, thinned to the plot's
 * width, and rescales the value axes to what is in view. Every x-range change (rubber band, wheel,
 * SetView, a resize) starts a zero-interval single-shot timer, so several changes in one pass lead
 * to one Refill; FRefilling keeps Refill's own changes from starting it again. Hovering shows a
 * tooltip, a click emits RowClicked and the keys step along a lane and emit RowStepped.
 */
#include "ui/survey/SurveyChart.h"

#include "model/number_text.h"
#include "ui/survey/SurveyNumberText.h"

#include <QCategoryAxis>
#include <QChart>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QKeyEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>

namespace vardel {

namespace {

// A line keeps each bucket's lowest and highest point; a bucket of two
// pixels keeps every peak while stroking (costly for the dashed R line) stays
// small. Before the chart is laid out the view's width stands in.
constexpr int kPixelsPerBucket = 2;
// Even a narrow plot keeps at least 200 buckets, so up to 400 points per line.
constexpr std::size_t kMinBuckets = 200;
constexpr long kMaxDots = 1200; // drops drawn as dots at most, per lane
// Strain is stored as a plain ratio and shown in µε.
constexpr double kMicro = 1e6;

// One family of colours per quantity (strain blues, R oranges, Nf greens),
// one shade per series, told apart also in grey print by their dashes.
const QColor kStrainColours[] = { QColor(0x1F, 0x5F, 0xA8), QColor(0x6A, 0x3D, 0x9A),
    QColor(0x17, 0x9A, 0xC8), QColor(0x0B, 0x2E, 0x5C), QColor(0x8E, 0x7C, 0xC3), QColor(0x4A, 0x7F, 0xB0) };
const QColor kRadiusColours[] = { QColor(0xD9, 0x5F, 0x02), QColor(0xA6, 0x3A, 0x1A),
    QColor(0xE6, 0xA0, 0x1E), QColor(0x8C, 0x51, 0x0A), QColor(0xF0, 0x7C, 0x5A), QColor(0xB8, 0x86, 0x0B) };
const QColor kLifeColours[] = { QColor(0x1B, 0x9E, 0x77), QColor(0x2E, 0x6B, 0x2E), QColor(0x66, 0xA6, 0x1E),
    QColor(0x0F, 0x5E, 0x4A), QColor(0x7F, 0xB8, 0x6A), QColor(0x3C, 0x8D, 0x2F) };

// A tidy range around [low, high] with a little air on both sides.
std::pair<double, double> Padded(double low, double high)
{
    // Inverted or NaN bounds give [0, 1]. Otherwise the pad is 5% of the span, or 5% of |high| (at
    // least 1) when the range is flat. For example, [100, 300] becomes [90, 310], [200, 200]
    // becomes [190, 210] and [0, 0] becomes [-1, 1].
    if (!(low <= high))
        return { 0, 1 };
    const double span = high - low;
    const double pad = span > 0 ? span * 0.05 : std::max(std::abs(high) * 0.05, 1.0);
    return { low - pad, high + pad };
}

// "10⁶" for 6: the Nf axis' labels, with superscript digits.
QString PowerOfTenText(int power)
{
    // Each decimal digit of |power| indexes the superscript table, and a negative power gets a
    // superscript minus first, so -3 gives "10⁻³".
    static const char16_t kSuperscripts[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
    QString text = QStringLiteral("10");
    if (power < 0)
        text += QChar(0x207B);
    for (QChar digit : QString::number(std::abs(power)))
        text += QChar(kSuperscripts[digit.unicode() - '0']);
    return text;
}

} // namespace

// Rounds a step up to 1, 2 or 5 times a power of ten: 37 gives 50, 0.3 gives 0.5 and 8 gives 10. A
// zero, negative or non-finite step gives 1.
double NiceStep(double step)
{
    if (!(step > 0) || !std::isfinite(step))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(step)));
    for (double m : { 1.0, 2.0, 5.0 })
        if (m * power >= step)
            return m * power;
    return 10 * power;
}

// Returns indexes into [first, last), with last clamped to the vector's size. When there are at
// most two per bucket, every index is returned. Otherwise the range is cut into buckets by integer
// division and each bucket keeps the indexes of its lowest and highest value. For example, 1000
// values in 200 buckets gives buckets of 5 and at most 400 indexes.
std::vector<std::size_t> DecimatedIndexes(
    const std::vector<double> &values, std::size_t first, std::size_t last, std::size_t buckets)
{
    std::vector<std::size_t> kept;
    last = std::min(last, values.size());
    if (first >= last)
        return kept;
    const std::size_t count = last - first;
    if (buckets == 0 || count <= 2 * buckets) {
        kept.resize(count);
        std::iota(kept.begin(), kept.end(), first);
        return kept;
    }
    kept.reserve(2 * buckets);
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::size_t from = first + count * b / buckets;
        const std::size_t to = first + count * (b + 1) / buckets;
        if (from >= to)
            continue;
        std::size_t low = from;
        std::size_t high = from;
        for (std::size_t i = from; i < to; ++i) {
            if (values[i] < values[low])
                low = i;
            if (values[i] > values[high])
                high = i;
        }
        // The smaller index goes first, so the result stays ascending and the line is drawn left
        // to right.
        kept.push_back(std::min(low, high));
        if (low != high)
            kept.push_back(std::max(low, high));
    }
    return kept;
}

// The horizontal rubber band zooms x only. Mouse tracking gives hover tooltips with no button
// held, and strong focus lets the chart take arrow keys. The zero-interval single-shot timer
// merges bursts of range changes into one Refill.
TSurveyChart::TSurveyChart(QWidget *parent)
    : QChartView(parent)
{
    setObjectName(QStringLiteral("chart"));
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::HorizontalRubberBand);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    chart()->legend()->setAlignment(Qt::AlignRight); // a column: every name whole
    chart()->layout()->setContentsMargins(0, 0, 0, 0);
    chart()->setMargins(QMargins(6, 6, 6, 6));
    chart()->setAnimationOptions(QChart::NoAnimation);
    FRefillTimer.setSingleShot(true);
    FRefillTimer.setInterval(0);
    connect(&FRefillTimer, &QTimer::timeout, this, &TSurveyChart::Refill);
}

TSurveyChart::~TSurveyChart() = default;

// Repaints so the focus frame drawn in paintEvent appears.
void TSurveyChart::focusInEvent(QFocusEvent *event)
{
    QChartView::focusInEvent(event);
    viewport()->update();
}

// Repaints so the focus frame disappears.
void TSurveyChart::focusOutEvent(QFocusEvent *event)
{
    QChartView::focusOutEvent(event);
    viewport()->update();
}

// The focus frame is drawn over the finished chart, inset by one pixel so the two-pixel pen stays
// inside the viewport.
void TSurveyChart::paintEvent(QPaintEvent *event)
{
    QChartView::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
}

void TSurveyChart::SetResult(std::shared_ptr<const TSurveyResult> result)
{
    FResult = std::move(result);
    Rebuild();
}

// Tears down everything built from the previous result. removeAllSeries deletes the series, but
// removeAxis hands each axis back, so the four axes are deleted here and every cached pointer into
// either is cleared. FLayout is reset to an empty layout rather than null, so the key handlers
// still have lanes to look at (none) when there is no result.
void TSurveyChart::Rebuild()
{
    QChart *chart = this->chart();
    // A pending refill is dropped, since the series it would fill are about to go; the rebuild
    // ends with its own Refill.
    FRefillTimer.stop();
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes())
        chart->removeAxis(axis);
    delete FAxisX;
    delete FAxisStrain;
    delete FAxisRadius;
    delete FAxisLife;
    FAxisX = nullptr;
    FAxisStrain = nullptr;
    FAxisRadius = nullptr;
    FAxisLife = nullptr;
    FLanes.clear();
    FAnchor = nullptr;
    FWarnings = nullptr;
    FRejected = nullptr;
    FBeyond = nullptr;
    FCurrentMark = nullptr;
    ClearSections();
    FLayout = std::make_shared<const TChartLayout>();
    if (!FResult)
        return;

    // Uses the layout that came with the result when there is one, else lays out the rows here.
    FLayout = FResult->layout ? FResult->layout : std::make_shared<const TChartLayout>(LayOutRows(*FResult));
    const bool fatigue = FResult->options.fatigue.has_value();

    FAxisX = new QValueAxis;
    QString xTitle = FLayout->stationAxis ? tr("Station (m)") : tr("Row number in the file");
    // When some files have stations and others are placed by row number, the x title names the
    // row-numbered files, each once.
    if (FLayout->stationAxis && FLayout->rowAxis) {
        QStringList byRow;
        for (const TChartSeries &series : FLayout->series)
            if (series.byRow && !byRow.contains(QFileInfo(QString::fromStdString(series.file)).fileName()))
                byRow << QFileInfo(QString::fromStdString(series.file)).fileName();
        xTitle += tr("; %1 by row number").arg(byRow.join(QStringLiteral(", ")));
    }
    FAxisX->setTitleText(xTitle);
    FAxisX->setLabelFormat(QStringLiteral("%.6g"));
    FAxisX->setTickType(QValueAxis::TicksDynamic);
    chart->addAxis(FAxisX, Qt::AlignBottom);
    FAxisStrain = new QValueAxis;
    FAxisStrain->setTitleText(tr("Strain (µε)"));
    FAxisStrain->setTitleBrush(kStrainColours[0]);
    FAxisStrain->setLabelFormat(QStringLiteral("%.6g"));
    chart->addAxis(FAxisStrain, Qt::AlignLeft);
    FAxisRadius = new QValueAxis;
    FAxisRadius->setTitleText(tr("R (m), dashed"));
    FAxisRadius->setTitleBrush(kRadiusColours[0]);
    FAxisRadius->setLabelFormat(QStringLiteral("%.6g"));
    FAxisRadius->setGridLineVisible(false);
    chart->addAxis(FAxisRadius, Qt::AlignRight);
    if (fatigue) {
        // Nf is plotted as an exponent. Refill puts the label 10ⁿ at the value n on this category
        // axis.
        FAxisLife = new QCategoryAxis;
        FAxisLife->setTitleText(tr("Nf (repetitions), dotted"));
        FAxisLife->setTitleBrush(kLifeColours[0]);
        FAxisLife->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        FAxisLife->setGridLineVisible(false);
        chart->addAxis(FAxisLife, Qt::AlignRight);
    }
    if (FLayout->unplaced > 0)
        chart->setTitle(
            tr("%1 not drawn: no station number")
                .arg(FLayout->unplaced == 1 ? tr("1 row") : tr("%1 rows").arg(FLayout->unplaced)));
    else
        chart->setTitle(QString());

    const auto attach = [&](QXYSeries *series, QAbstractAxis *y) {
        chart->addSeries(series);
        series->attachAxis(FAxisX);
        series->attachAxis(y);
    };
    const auto hideFromLegend = [&](QXYSeries *series) {
        for (QLegendMarker *marker : chart->legend()->markers(series))
            marker->setVisible(false);
    };
    std::set<std::string> files;
    for (const TChartSeries &series : FLayout->series)
        files.insert(series.file);
    // Series l's k-th start uses stretches[stretch] as the counter runs on across all series, so
    // stretches must hold one entry per start, in that order.
    std::size_t stretch = 0; // FLayout->stretches holds them series by series
    for (std::size_t l = 0; l < FLayout->series.size(); ++l) {
        const TChartSeries &road = FLayout->series[l];
        QStringList words;
        if (files.size() > 1)
            words << QFileInfo(QString::fromStdString(road.file)).fileName();
        if (!road.lane.empty())
            words << tr("lane %1").arg(QString::fromStdString(road.lane));
        const QString name = words.join(QLatin1Char(' '));
        const auto named = [&](const QString &quantity) {
            return name.isEmpty() ? quantity : name + QLatin1Char(' ') + quantity;
        };
        // Colours go by series index, wrapping after the six shades, and every stretch of a series
        // shares them.
        const QColor strainColour = kStrainColours[l % std::size(kStrainColours)];
        const QColor radiusColour = kRadiusColours[l % std::size(kRadiusColours)];
        const QColor lifeColour = kLifeColours[l % std::size(kLifeColours)];
        for (std::size_t k = 0; k < road.starts.size(); ++k, ++stretch) {
            TLaneSeries series;
            series.data = &FLayout->stretches[stretch];
            // Fewer station points than drops means stations with several drops. The line then
            // carries station means, and the drops are drawn as dots.
            const bool severalDrops = series.data->x.size() < series.data->dropX.size();
            const bool first = k == 0;
            series.strainLine = new QLineSeries;
            series.strainLine->setName(named(severalDrops ? tr("strain (station mean)") : tr("strain")));
            series.strainLine->setPen(QPen(strainColour, 1.8));
            attach(series.strainLine, FAxisStrain);
            series.radiusLine = new QLineSeries;
            series.radiusLine->setName(named(tr("R")));
            series.radiusLine->setPen(QPen(radiusColour, 1.3, Qt::DashLine));
            attach(series.radiusLine, FAxisRadius);
            // Only a road's first stretch shows in the legend, so a road broken into stretches is
            // named once.
            if (!first) {
                hideFromLegend(series.strainLine);
                hideFromLegend(series.radiusLine);
            }
            if (fatigue) {
                series.lifeLine = new QLineSeries;
                series.lifeLine->setName(named(tr("Nf")));
                series.lifeLine->setPen(QPen(lifeColour, 1.5, Qt::DotLine));
                attach(series.lifeLine, FAxisLife);
                if (!first)
                    hideFromLegend(series.lifeLine);
            }
            if (severalDrops) {
                series.dropDots = new QScatterSeries;
                series.dropDots->setName(named(tr("drops")));
                series.dropDots->setMarkerSize(4.5);
                series.dropDots->setColor(strainColour);
                series.dropDots->setBorderColor(strainColour);
                attach(series.dropDots, FAxisStrain);
                hideFromLegend(series.dropDots);
            }
            // The first strain line anchors every mapping between pixels and values. Without any
            // series it stays null, and RowAtPosition then finds no row.
            if (!FAnchor)
                FAnchor = series.strainLine;
            FLanes.push_back(std::move(series));
        }
    }

    // Suspect rows: warnings ringed at their strain, rejected ones along the bottom.
    FWarnings = new QScatterSeries;
    FWarnings->setName(tr("Warning"));
    FWarnings->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    FWarnings->setMarkerSize(9);
    FWarnings->setColor(QColor(0xF2, 0xB7, 0x05));
    FWarnings->setBorderColor(QColor(0x80, 0x60, 0x00));
    FRejected = new QScatterSeries;
    FRejected->setName(tr("Rejected"));
    FRejected->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    FRejected->setMarkerSize(9);
    FRejected->setColor(QColor(0xD0, 0x30, 0x20));
    FRejected->setBorderColor(QColor(0x70, 0x10, 0x10));
    FBeyond = new QScatterSeries;
    FBeyond->setName(tr("Beyond the axis"));
    FBeyond->setMarkerShape(QScatterSeries::MarkerShapeStar);
    FBeyond->setMarkerSize(11);
    FBeyond->setColor(QColor(0x20, 0x20, 0x20));
    FBeyond->setBorderColor(QColor(0x20, 0x20, 0x20));
    for (QScatterSeries *series : { FWarnings, FRejected, FBeyond })
        attach(series, FAxisStrain);
    // A hollow square drawn around the current row's point, kept out of the legend.
    FCurrentMark = new QScatterSeries;
    FCurrentMark->setName(tr("Current row"));
    FCurrentMark->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    FCurrentMark->setMarkerSize(13);
    FCurrentMark->setColor(Qt::transparent);
    FCurrentMark->setBorderColor(Qt::black);
    attach(FCurrentMark, FAxisStrain);
    hideFromLegend(FCurrentMark);

    // The full x range covers every placed row; rows with a NaN x have no place. With no placed
    // row it is 0 to 1, and with a single x the range is widened by 0.5 each side, for example
    // 119.5 to 120.5.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (double x : FLayout->rowX) {
        if (std::isnan(x))
            continue;
        low = std::min(low, x);
        high = std::max(high, x);
    }
    if (!std::isfinite(low))
        low = 0, high = 1;
    if (low == high)
        low -= 0.5, high += 0.5;
    FFullFrom = low;
    FFullTo = high;
    FRefilling = true;
    FAxisX->setRange(FFullFrom, FFullTo);
    FRefilling = false;
    // Connected only after the first range is set, so that setting schedules nothing; Refill is
    // called directly below. The connection goes with the axis when the next Rebuild deletes it.
    connect(FAxisX, &QValueAxis::rangeChanged, this, [this] {
        if (!FRefilling)
            FRefillTimer.start();
    });
    AddSections();
    Refill();
}

// With no axis yet, the view defaults to 0 to 1.
double TSurveyChart::ViewFrom() const
{
    return FAxisX ? FAxisX->min() : 0;
}

double TSurveyChart::ViewTo() const
{
    return FAxisX ? FAxisX->max() : 1;
}

// Empty, inverted or NaN ranges are ignored. The refill follows through the axis's rangeChanged.
void TSurveyChart::SetView(double from, double to)
{
    if (!FAxisX || !(from < to))
        return;
    FAxisX->setRange(from, to);
}

void TSurveyChart::ResetZoom()
{
    SetView(FFullFrom, FFullTo);
}

void TSurveyChart::Refill()
{
    if (!FResult || !FAxisX)
        return;
    FRefilling = true;
    const double from = FAxisX->min();
    const double to = FAxisX->max();
    // The ticks sit on multiples of a nice eighth of the view. For example, a view of 0 to 1370
    // gives 171.25, rounded to a step of 200.
    FAxisX->setTickAnchor(0);
    FAxisX->setTickInterval(NiceStep((to - from) / 8));
    std::vector<double> strainInView, radiusInView, lifeInView;
    const QRectF plot = chart()->plotArea();
    // Before layout the plot area is empty, so the widget's width and 70% of its height stand in.
    const double plotWidth = plot.width() > 0 ? plot.width() : width();
    const double plotHeight = plot.height() > 0 ? plot.height() : height() * 0.7;
    // For example, a 900-pixel plot gives 450 buckets, and a 300-pixel one gives 150, raised to
    // 200.
    const std::size_t buckets = std::max(kMinBuckets, std::size_t(plotWidth / kPixelsPerBucket));
    const auto fill = [&](QXYSeries *series, const std::vector<double> &x, const std::vector<double> &values,
                          std::vector<double> *inView) {
        // x must be ascending for the binary searches. Only [first, last) feeds the axis scaling,
        // while the one extra point each side is just drawn.
        const std::size_t first = std::size_t(std::lower_bound(x.begin(), x.end(), from) - x.begin());
        const std::size_t last = std::size_t(std::upper_bound(x.begin(), x.end(), to) - x.begin());
        // One point either side of the view, so the lines run to its edges.
        const std::size_t a = first > 0 ? first - 1 : first;
        const std::size_t b = last < x.size() ? last + 1 : last;
        QList<QPointF> points;
        for (std::size_t i : DecimatedIndexes(values, a, b, buckets)) {
            // A NaN leaves no point, so the line joins the points on either side of the gap.
            if (std::isnan(values[i]))
                continue;
            points.append(QPointF(x[i], values[i]));
        }
        if (inView)
            inView->insert(
                inView->end(), values.begin() + std::ptrdiff_t(first), values.begin() + std::ptrdiff_t(last));
        series->replace(points);
    };
    for (TLaneSeries &lane : FLanes) {
        fill(lane.strainLine, lane.data->x, lane.data->strain, &strainInView);
        fill(lane.radiusLine, lane.data->x, lane.data->radius, &radiusInView);
        if (lane.lifeLine)
            fill(lane.lifeLine, lane.data->x, lane.data->life, &lifeInView);
        if (lane.dropDots) {
            // Dots are single graphics items: drawn only while few enough
            // are in view to be told apart.
            const auto first = std::lower_bound(lane.data->dropX.begin(), lane.data->dropX.end(), from);
            const auto last = std::upper_bound(lane.data->dropX.begin(), lane.data->dropX.end(), to);
            // Past kMaxDots in view the dots are cleared, and their values then play no part in
            // the strain axis's range.
            if (last - first <= kMaxDots)
                fill(lane.dropDots, lane.data->dropX, lane.data->dropStrain, &strainInView);
            else
                lane.dropDots->clear();
        }
    }

    // The value axes hold the bulk of what is in view.
    auto [strainLow, strainHigh] = RobustRange(strainInView);
    // With nothing in view, the strain axis shows 0 to 100.
    if (strainInView.empty())
        strainLow = 0, strainHigh = 100;
    const auto [sLow, sHigh] = Padded(strainLow, strainHigh);
    FAxisStrain->setRange(sLow, sHigh);
    FAxisStrain->applyNiceNumbers();
    auto [radiusLow, radiusHigh] = RobustRange(radiusInView);
    // This is also true for an empty list. R never goes below 0 on its axis.
    if (std::all_of(radiusInView.begin(), radiusInView.end(), [](double v) { return std::isnan(v); }))
        radiusLow = 0, radiusHigh = 100;
    const auto [rLow, rHigh] = Padded(radiusLow, radiusHigh);
    FAxisRadius->setRange(std::max(0.0, rLow), rHigh);
    FAxisRadius->applyNiceNumbers();
    if (FAxisLife) {
        // The life axis spans whole exponents and at least one decade. For example, values 5.3 to
        // 6.8 give labels 10⁵, 10⁶ and 10⁷. Old labels are removed first so they do not pile up
        // across refills.
        double lifeLow = std::numeric_limits<double>::infinity(), lifeHigh = -lifeLow;
        for (double v : lifeInView)
            if (!std::isnan(v))
                lifeLow = std::min(lifeLow, v), lifeHigh = std::max(lifeHigh, v);
        if (!std::isfinite(lifeLow))
            lifeLow = 0, lifeHigh = 1;
        const int lowest = int(std::floor(lifeLow));
        const int highest = std::max(lowest + 1, int(std::ceil(lifeHigh)));
        for (const QString &label : FAxisLife->categoriesLabels())
            FAxisLife->remove(label);
        FAxisLife->setStartValue(lowest);
        for (int power = lowest; power <= highest; ++power)
            FAxisLife->append(PowerOfTenText(power), power);
        FAxisLife->setRange(lowest, highest);
    }

    // Marks, one per distinct place on the plot: all of them are seen.
    const double yLow = FAxisStrain->min(), yHigh = FAxisStrain->max();
    std::set<std::pair<long, long>> taken;
    const auto place = [&](double x, double y) {
        return std::make_pair(long(std::floor((x - from) / (to - from) * plotWidth)),
            long(std::floor((y - yLow) / (yHigh - yLow) * plotHeight)));
    };
    const auto &rows = FResult->rows;
    const double bottomY = yLow + (yHigh - yLow) * 0.02;
    QList<QPointF> warnings, bottom;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // rowX must hold one entry per row. A NaN x fails the range test and is skipped.
        const double x = FLayout->rowX[i];
        if (!(x >= from && x <= to))
            continue;
        // Warnings sit at their strain, clamped into the axis. A warning with no strain gets no
        // mark, and rejected rows sit 2% above the bottom.
        if (rows[i].status == RowStatus::Warning && rows[i].strain) {
            const double y = std::clamp(double(*rows[i].strain * kMicro), yLow, yHigh);
            if (taken.insert(place(x, y)).second)
                warnings.append(QPointF(x, y));
        } else if (rows[i].status == RowStatus::Error) {
            if (taken.insert(place(x, bottomY)).second)
                bottom.append(QPointF(x, bottomY));
        }
    }
    FWarnings->replace(warnings);
    FRejected->replace(bottom);
    // Station means beyond an axis: a star at that edge.
    QList<QPointF> beyond;
    taken.clear();
    const double topY = yHigh - (yHigh - yLow) * 0.02;
    for (const TLaneSeries &lane : FLanes) {
        const std::size_t first = std::size_t(
            std::lower_bound(lane.data->x.begin(), lane.data->x.end(), from) - lane.data->x.begin());
        const std::size_t last = std::size_t(
            std::upper_bound(lane.data->x.begin(), lane.data->x.end(), to) - lane.data->x.begin());
        for (std::size_t i = first; i < last; ++i) {
            double y = std::numeric_limits<double>::quiet_NaN();
            // A station mean above the strain axis or an R above the R axis gives a star at the
            // top. Only otherwise is below either axis checked, giving a star at the bottom. The
            // cell set is emptied first, so stars are thinned only among themselves.
            if (lane.data->strain[i] > yHigh || lane.data->radius[i] > FAxisRadius->max())
                y = topY;
            else if (lane.data->strain[i] < yLow || lane.data->radius[i] < FAxisRadius->min())
                y = bottomY;
            if (!std::isnan(y) && taken.insert(place(lane.data->x[i], y)).second)
                beyond.append(QPointF(lane.data->x[i], y));
        }
    }
    FBeyond->replace(beyond);
    // The legend names the marks that are there.
    for (QScatterSeries *series : { FWarnings, FRejected, FBeyond })
        for (QLegendMarker *marker : chart()->legend()->markers(series))
            marker->setVisible(series->count() > 0);

    // The current row is marked at its clamped strain, or on the bottom line when it has no
    // strain, and not at all when it has no place on x.
    QList<QPointF> current;
    if (FCurrentRow >= 0 && std::size_t(FCurrentRow) < rows.size()
        && !std::isnan(FLayout->rowX[std::size_t(FCurrentRow)])) {
        const SurveyRow &row = rows[std::size_t(FCurrentRow)];
        current.append(QPointF(FLayout->rowX[std::size_t(FCurrentRow)],
            row.strain ? std::clamp(double(*row.strain * kMicro), yLow, yHigh) : bottomY));
    }
    FCurrentMark->replace(current);
    RefillSections(from, to, buckets);
    // Cleared only at the end, so any x-range change made during Refill schedules no further
    // refill.
    FRefilling = false;
}

void TSurveyChart::SetCurrentRow(long row)
{
    // The same row returns at once, so re-selecting the current row neither moves the view nor
    // refills.
    if (row == FCurrentRow)
        return;
    FCurrentRow = row;
    if (!FResult || !FAxisX)
        return;
    // Stepped out of view: the view follows, keeping its width.
    if (row >= 0 && std::size_t(row) < FLayout->rowX.size()) {
        const double x = FLayout->rowX[std::size_t(row)];
        const double width = ViewTo() - ViewFrom();
        if (x < ViewFrom() || x > ViewTo()) {
            // Keeps the view's width and centres it on the row. For example, a view of 100 to 300
            // and a row at 450 give 350 to 550.
            SetView(x - width / 2, x + width / 2);
            return; // the range change refills
        }
    }
    Refill();
}

// Finds the lane holding the row and moves steps places along it, clamped to its ends, never
// crossing into another lane. For example, lane rows {4, 7, 9}, row 7 and 10 steps give index 11,
// clamped to row 9. A row in no lane gives -1.
long TSurveyChart::RowAlongRoad(long row, long steps) const
{
    for (const TChartSeries &lane : FLayout->series) {
        const auto at = std::find(lane.rows.begin(), lane.rows.end(), row);
        if (at == lane.rows.end())
            continue;
        const long index = long(at - lane.rows.begin()) + steps;
        return lane.rows[std::size_t(std::clamp(index, 0L, long(lane.rows.size()) - 1))];
    }
    return -1;
}

void TSurveyChart::keyPressEvent(QKeyEvent *event)
{
    long steps = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        steps = -1;
        break;
    case Qt::Key_Right:
        steps = 1;
        break;
    case Qt::Key_PageUp:
        steps = -10;
        break;
    case Qt::Key_PageDown:
        steps = 10;
        break;
    case Qt::Key_Home:
        // Home and End use extreme step counts, which the clamp in RowAlongRoad turns into the
        // lane's first and last row.
        steps = std::numeric_limits<int>::min();
        break;
    case Qt::Key_End:
        steps = std::numeric_limits<int>::max();
        break;
    default:
        QChartView::keyPressEvent(event);
        return;
    }
    event->accept();
    long from = FCurrentRow;
    if (from < 0 || RowAlongRoad(from, 0) < 0) {
        // No current point yet: start at the first lane's first one.
        if (FLayout->series.empty() || FLayout->series.front().rows.empty())
            return;
        from = FLayout->series.front().rows.front();
        // From no current row, forward keys other than End pick the first row itself, backward
        // keys clamp to it, and End still goes to the lane's end.
        steps = steps > 0 && steps != std::numeric_limits<int>::max() ? 0 : steps;
    }
    // The chart moves its own mark before announcing the step, so listeners see it already in
    // place.
    const long to = RowAlongRoad(from, steps);
    if (to >= 0) {
        SetCurrentRow(to);
        emit RowStepped(to);
    }
}

// Candidates lie within 2% of the view's width in x. Distances are measured in fractions of both
// axis spans, so x and y weigh as they do on screen. Rows without strain are measured at the
// bottom-mark height, and rows with a NaN x never qualify.
long TSurveyChart::RowNear(const QPointF &value) const
{
    if (!FResult)
        return -1;
    long best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    const double xSpan = std::max(1e-12, ViewTo() - ViewFrom());
    const double ySpan = FAxisStrain ? std::max(1e-12, FAxisStrain->max() - FAxisStrain->min()) : 1;
    const auto &rows = FResult->rows;
    // Nearest on screen among the rows around x: strain points and the
    // rejected rows' marks at the bottom.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double dx = (FLayout->rowX[i] - value.x()) / xSpan;
        if (!(std::abs(dx) <= 0.02))
            continue;
        double y;
        if (rows[i].strain)
            y = double(*rows[i].strain * kMicro);
        else
            y = FAxisStrain ? FAxisStrain->min() + (FAxisStrain->max() - FAxisStrain->min()) * 0.02 : 0;
        const double dy = (y - value.y()) / ySpan;
        const double distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = long(i);
        }
    }
    return best;
}

QString TSurveyChart::PointText(long row) const
{
    if (!FResult || row < 0 || std::size_t(row) >= FResult->rows.size())
        return {};
    const SurveyRow &r = FResult->rows[std::size_t(row)];
    QStringList lines;
    QString where = tr("Station %1").arg(QString::fromStdString(r.station));
    if (!r.lane.empty())
        where += tr(", lane %1").arg(QString::fromStdString(r.lane));
    if (r.drop)
        where += tr(", drop %1").arg(r.drop);
    lines << where;
    if (r.strain)
        lines << tr("Strain %1 µε").arg(GeneralText(*r.strain * kMicro, 6));
    if (r.rM)
        lines << tr("R %1 m").arg(GeneralText(*r.rM, 6));
    if (r.nf)
        lines << tr("Nf %1").arg(GeneralText(*r.nf, 4));
    if (r.status != RowStatus::Ok)
        lines << QString::fromStdString(r.statusText);
    return lines.join(QLatin1Char('\n'));
}

// Only inside the plot area. The nearest row counts only if its drawn point lies within 10 pixels
// of the position.
long TSurveyChart::RowAtPosition(const QPointF &position) const
{
    if (!FAnchor || !chart()->plotArea().contains(position))
        return -1;
    const long row = RowNear(chart()->mapToValue(position, FAnchor));
    if (row < 0)
        return -1;
    const SurveyRow &r = FResult->rows[std::size_t(row)];
    const double y = r.strain ? double(*r.strain * kMicro)
                              : FAxisStrain->min() + (FAxisStrain->max() - FAxisStrain->min()) * 0.02;
    const QPointF at = chart()->mapToPosition(QPointF(FLayout->rowX[std::size_t(row)], y), FAnchor);
    return QLineF(at, position).length() <= 10 ? row : -1;
}

void TSurveyChart::mouseMoveEvent(QMouseEvent *event)
{
    QChartView::mouseMoveEvent(event);
    // Tooltips only with no button held, so a rubber-band drag shows none.
    if (event->buttons() != Qt::NoButton)
        return;
    const long row = RowAtPosition(event->position());
    if (row >= 0)
        QToolTip::showText(event->globalPosition().toPoint(), PointText(row), this);
    else
        QToolTip::hideText();
}

void TSurveyChart::wheelEvent(QWheelEvent *event)
{
    if (!FAxisX || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    const QPointF at = chart()->mapToValue(event->position(), FAnchor);
    // Each 120-unit notch scales the width by 0.8, or by 1.25 the other way. Centred on the
    // cursor, the value under it stays put. For example, a view of 0 to 1000 with the cursor at
    // 250 and one notch in gives 50 to 850.
    const double factor = std::pow(0.8, event->angleDelta().y() / 120.0);
    const double from = ViewFrom();
    const double to = ViewTo();
    double centre = std::clamp(at.x(), from, to);
    double newFrom = centre - (centre - from) * factor;
    double newTo = centre + (to - centre) * factor;
    // Never wider than everything, never narrower than a millionth of it.
    const double full = FFullTo - FFullFrom;
    // Reaching the full width snaps to the full range. Going below a millionth of it leaves the
    // view as it is and the event unaccepted.
    if (newTo - newFrom >= full) {
        newFrom = FFullFrom;
        newTo = FFullTo;
    } else if (newTo - newFrom < full * 1e-6) {
        return;
    }
    SetView(newFrom, newTo);
    event->accept();
}

void TSurveyChart::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    // The lines are thinned to the plot's width: thin them again for the new one.
    if (FResult && event->size().width() != event->oldSize().width())
        FRefillTimer.start();
}

void TSurveyChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double left click returns to the full range Rebuild found.
    if (event->button() == Qt::LeftButton) {
        ResetZoom();
        event->accept();
        return;
    }
    QChartView::mouseDoubleClickEvent(event);
}

void TSurveyChart::mousePressEvent(QMouseEvent *event)
{
    // The press position lets the release tell a click from a drag.
    FPressPos = event->pos();
    QChartView::mousePressEvent(event);
}

void TSurveyChart::mouseReleaseEvent(QMouseEvent *event)
{
    // A click (no drag) on a point picks its row; a right click is not the
    // chart's own zoom-out here: the double-click resets instead.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    // Under 4 pixels of movement counts as a click. The base handler still runs first, so a
    // rubber-band zoom completes.
    const bool click = (event->pos() - FPressPos).manhattanLength() < 4;
    QChartView::mouseReleaseEvent(event);
    if (click && event->button() == Qt::LeftButton) {
        const long row = RowAtPosition(event->position());
        if (row >= 0)
            emit RowClicked(row);
    }
}

} // namespace vardel

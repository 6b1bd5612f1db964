#include "ui/SurveyChart.h"

#include "model/number_text.h"
#include "ui/SurveyNumberText.h"

#include <QChart>
#include <QGraphicsLayout>
#include <QKeyEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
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

namespace vardel {

namespace {

// A line keeps each bucket's lowest and highest point; a bucket of two
// pixels keeps every peak while stroking (costly for the dashed R line) stays
// small. Before the chart is laid out the view's width stands in.
constexpr int kPixelsPerBucket = 2;
constexpr std::size_t kMinBuckets = 200;
constexpr long kMaxDots = 1200; // drops drawn as dots at most, per lane
constexpr qsizetype kMaxMarks = 1000; // warning and rejected marks at most
constexpr double kMicro = 1e6;

// One colour per lane, told apart also in grey print.
const QColor kLaneColours[] = { QColor(0x1F, 0x5F, 0xA8), QColor(0x2E, 0x8B, 0x3E), QColor(0x8E, 0x44, 0xAD),
    QColor(0xB0, 0x60, 0x10), QColor(0x10, 0x80, 0x90), QColor(0x70, 0x70, 0x70) };

// A tidy range around [low, high] with a little air on both sides.
std::pair<double, double> Padded(double low, double high)
{
    if (!(low <= high))
        return { 0, 1 };
    const double span = high - low;
    const double pad = span > 0 ? span * 0.05 : std::max(std::abs(high) * 0.05, 1.0);
    return { low - pad, high + pad };
}

// 1, 2 or 5 times a power of ten, at least `step`: 62.5 -> 100, 0.3 -> 0.5.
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

} // namespace

TChartLayout LayOutRows(const TSurveyResult &result)
{
    TChartLayout layout;
    const auto &rows = result.rows;
    layout.rowX.resize(rows.size());
    for (std::size_t i = 0; i < rows.size() && layout.stationAxis; ++i) {
        layout.stationAxis = rows[i].stationM && std::isfinite(*rows[i].stationM);
        if (layout.stationAxis)
            layout.rowX[i] = *rows[i].stationM;
    }
    if (!layout.stationAxis)
        std::iota(layout.rowX.begin(), layout.rowX.end(), 1.0);

    std::map<std::string, std::size_t> laneIndex;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].strain)
            continue;
        auto [at, added] = laneIndex.emplace(rows[i].lane, layout.lanes.size());
        if (added)
            layout.lanes.push_back({ rows[i].lane, {}, {} });
        layout.lanes[at->second].rows.push_back(long(i));
    }
    for (TLanePoints &lane : layout.lanes) {
        std::stable_sort(lane.rows.begin(), lane.rows.end(),
            [&](long a, long b) { return layout.rowX[std::size_t(a)] < layout.rowX[std::size_t(b)]; });
        lane.x.reserve(lane.rows.size());
        for (long row : lane.rows)
            lane.x.push_back(layout.rowX[std::size_t(row)]);
    }
    return layout;
}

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
        kept.push_back(std::min(low, high));
        if (low != high)
            kept.push_back(std::max(low, high));
    }
    return kept;
}

TSurveyChart::TSurveyChart(QWidget *parent)
    : QChartView(parent)
{
    setObjectName(QStringLiteral("chart"));
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::HorizontalRubberBand);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    chart()->legend()->setAlignment(Qt::AlignBottom);
    chart()->layout()->setContentsMargins(0, 0, 0, 0);
    chart()->setMargins(QMargins(6, 6, 6, 6));
    chart()->setAnimationOptions(QChart::NoAnimation);
    FRefillTimer.setSingleShot(true);
    FRefillTimer.setInterval(0);
    connect(&FRefillTimer, &QTimer::timeout, this, &TSurveyChart::Refill);
}

TSurveyChart::~TSurveyChart() = default;

void TSurveyChart::SetResult(std::shared_ptr<const TSurveyResult> result)
{
    FResult = std::move(result);
    Rebuild();
}

void TSurveyChart::Rebuild()
{
    QChart *chart = this->chart();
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
    FCurrentMark = nullptr;
    FLayout = {};
    if (!FResult)
        return;

    FLayout = LayOutRows(*FResult);
    const auto &rows = FResult->rows;
    const bool fatigue = FResult->options.fatigue.has_value();

    FAxisX = new QValueAxis;
    FAxisX->setTitleText(FLayout.stationAxis ? tr("Station") : tr("Row"));
    FAxisX->setLabelFormat(QStringLiteral("%.6g"));
    FAxisX->setTickType(QValueAxis::TicksDynamic);
    chart->addAxis(FAxisX, Qt::AlignBottom);
    FAxisStrain = new QValueAxis;
    FAxisStrain->setTitleText(tr("Strain (µε)"));
    FAxisStrain->setLabelFormat(QStringLiteral("%.6g"));
    chart->addAxis(FAxisStrain, Qt::AlignLeft);
    FAxisRadius = new QValueAxis;
    FAxisRadius->setTitleText(tr("R (m), dashed"));
    FAxisRadius->setLabelFormat(QStringLiteral("%.6g"));
    FAxisRadius->setGridLineVisible(false);
    chart->addAxis(FAxisRadius, Qt::AlignRight);
    if (fatigue) {
        FAxisLife = new QLogValueAxis;
        FAxisLife->setTitleText(tr("Nf, dotted"));
        FAxisLife->setLabelFormat(QStringLiteral("%.0e"));
        FAxisLife->setBase(10);
        FAxisLife->setGridLineVisible(false);
        chart->addAxis(FAxisLife, Qt::AlignRight);
    }

    const auto attach = [&](QXYSeries *series, QAbstractAxis *y) {
        chart->addSeries(series);
        series->attachAxis(FAxisX);
        series->attachAxis(y);
    };
    const auto hideFromLegend = [&](QXYSeries *series) {
        for (QLegendMarker *marker : chart->legend()->markers(series))
            marker->setVisible(false);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t l = 0; l < FLayout.lanes.size(); ++l) {
        const TLanePoints &lane = FLayout.lanes[l];
        const QColor colour = kLaneColours[l % std::size(kLaneColours)];
        TLaneSeries series;
        // Station means: runs of equal x in the lane's sorted points.
        for (std::size_t i = 0; i < lane.rows.size();) {
            std::size_t j = i;
            long double strain = 0, radius = 0, life = 0;
            int radiusCount = 0, lifeCount = 0;
            for (; j < lane.rows.size() && lane.x[j] == lane.x[i]; ++j) {
                const SurveyRow &row = rows[std::size_t(lane.rows[j])];
                strain += *row.strain * kMicro;
                series.dropX.push_back(lane.x[j]);
                series.dropStrain.push_back(double(*row.strain * kMicro));
                if (row.rM)
                    radius += *row.rM, ++radiusCount;
                if (row.nf && *row.nf > 0)
                    life += *row.nf, ++lifeCount;
            }
            series.x.push_back(lane.x[i]);
            series.strain.push_back(double(strain / static_cast<long double>(j - i)));
            series.radius.push_back(radiusCount ? double(radius / radiusCount) : nan);
            series.life.push_back(lifeCount ? double(life / lifeCount) : nan);
            i = j;
        }
        const bool severalDrops = series.x.size() < series.dropX.size();

        const QString name = lane.lane.empty() ? (FLayout.lanes.size() == 1 ? tr("Strain") : tr("No lane"))
                                               : tr("Lane %1").arg(QString::fromStdString(lane.lane));
        series.strainLine = new QLineSeries;
        series.strainLine->setName(severalDrops ? name + tr(" (station mean)") : name);
        series.strainLine->setPen(QPen(colour, 1.8));
        attach(series.strainLine, FAxisStrain);
        series.radiusLine = new QLineSeries;
        series.radiusLine->setName(name + tr(" R"));
        series.radiusLine->setPen(QPen(colour.lighter(130), 1.2, Qt::DashLine));
        attach(series.radiusLine, FAxisRadius);
        hideFromLegend(series.radiusLine);
        if (fatigue) {
            series.lifeLine = new QLineSeries;
            series.lifeLine->setName(name + tr(" Nf"));
            series.lifeLine->setPen(QPen(colour.darker(130), 1.4, Qt::DotLine));
            attach(series.lifeLine, FAxisLife);
            hideFromLegend(series.lifeLine);
        }
        if (severalDrops) {
            series.dropDots = new QScatterSeries;
            series.dropDots->setName(name + tr(" drops"));
            series.dropDots->setMarkerSize(4.5);
            series.dropDots->setColor(colour);
            series.dropDots->setBorderColor(colour);
            attach(series.dropDots, FAxisStrain);
            hideFromLegend(series.dropDots);
        }
        if (!FAnchor)
            FAnchor = series.strainLine;
        FLanes.push_back(std::move(series));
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
    for (QScatterSeries *series : { FWarnings, FRejected }) {
        attach(series, FAxisStrain);
    }
    FCurrentMark = new QScatterSeries;
    FCurrentMark->setName(tr("Current row"));
    FCurrentMark->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    FCurrentMark->setMarkerSize(13);
    FCurrentMark->setColor(Qt::transparent);
    FCurrentMark->setBorderColor(Qt::black);
    attach(FCurrentMark, FAxisStrain);
    hideFromLegend(FCurrentMark);

    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (double x : FLayout.rowX) {
        low = std::min(low, x);
        high = std::max(high, x);
    }
    if (FLayout.rowX.empty())
        low = 0, high = 1;
    if (low == high)
        low -= 0.5, high += 0.5;
    FFullFrom = low;
    FFullTo = high;
    FRefilling = true;
    FAxisX->setRange(FFullFrom, FFullTo);
    FRefilling = false;
    connect(FAxisX, &QValueAxis::rangeChanged, this, [this] {
        if (!FRefilling)
            FRefillTimer.start();
    });
    Refill();
}

double TSurveyChart::ViewFrom() const
{
    return FAxisX ? FAxisX->min() : 0;
}

double TSurveyChart::ViewTo() const
{
    return FAxisX ? FAxisX->max() : 1;
}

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
    FAxisX->setTickAnchor(0);
    FAxisX->setTickInterval(NiceStep((to - from) / 8));
    double strainLow = std::numeric_limits<double>::infinity(), strainHigh = -strainLow;
    double radiusLow = strainLow, radiusHigh = -strainLow;
    double lifeLow = strainLow, lifeHigh = -strainLow;
    const double plotWidth = chart()->plotArea().width() > 0 ? chart()->plotArea().width() : width();
    const std::size_t buckets = std::max(kMinBuckets, std::size_t(plotWidth / kPixelsPerBucket));
    const auto fill = [&](QXYSeries *series, const std::vector<double> &x, const std::vector<double> &values,
                          double &low, double &high) {
        const std::size_t first = std::size_t(std::lower_bound(x.begin(), x.end(), from) - x.begin());
        const std::size_t last = std::size_t(std::upper_bound(x.begin(), x.end(), to) - x.begin());
        // One point either side of the view, so the lines run to its edges.
        const std::size_t a = first > 0 ? first - 1 : first;
        const std::size_t b = last < x.size() ? last + 1 : last;
        QList<QPointF> points;
        for (std::size_t i : DecimatedIndexes(values, a, b, buckets)) {
            if (std::isnan(values[i]))
                continue;
            points.append(QPointF(x[i], values[i]));
            if (i >= first && i < last) {
                low = std::min(low, values[i]);
                high = std::max(high, values[i]);
            }
        }
        series->replace(points);
    };
    for (TLaneSeries &lane : FLanes) {
        fill(lane.strainLine, lane.x, lane.strain, strainLow, strainHigh);
        fill(lane.radiusLine, lane.x, lane.radius, radiusLow, radiusHigh);
        if (lane.lifeLine)
            fill(lane.lifeLine, lane.x, lane.life, lifeLow, lifeHigh);
        if (lane.dropDots) {
            // Dots are single graphics items: drawn only while few enough
            // are in view to be told apart.
            const auto first = std::lower_bound(lane.dropX.begin(), lane.dropX.end(), from);
            const auto last = std::upper_bound(lane.dropX.begin(), lane.dropX.end(), to);
            if (last - first <= kMaxDots)
                fill(lane.dropDots, lane.dropX, lane.dropStrain, strainLow, strainHigh);
            else
                lane.dropDots->clear();
        }
    }
    const auto &rows = FResult->rows;
    QList<QPointF> warnings;
    std::vector<long> rejected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double x = FLayout.rowX[i];
        if (x < from || x > to)
            continue;
        if (rows[i].status == RowStatus::Warning && rows[i].strain && warnings.size() < kMaxMarks)
            warnings.append(QPointF(x, double(*rows[i].strain * kMicro)));
        else if (rows[i].status == RowStatus::Error && qsizetype(rejected.size()) < kMaxMarks)
            rejected.push_back(long(i));
    }
    if (!std::isfinite(strainLow))
        strainLow = 0, strainHigh = 100;
    const auto [sLow, sHigh] = Padded(strainLow, strainHigh);
    FAxisStrain->setRange(sLow, sHigh);
    FAxisStrain->applyNiceNumbers();
    if (!std::isfinite(radiusLow))
        radiusLow = 0, radiusHigh = 100;
    const auto [rLow, rHigh] = Padded(radiusLow, radiusHigh);
    FAxisRadius->setRange(std::max(0.0, rLow), rHigh);
    FAxisRadius->applyNiceNumbers();
    if (FAxisLife) {
        if (!std::isfinite(lifeLow))
            lifeLow = 1, lifeHigh = 10;
        FAxisLife->setRange(std::pow(10.0, std::floor(std::log10(lifeLow))),
            std::pow(10.0, std::ceil(std::log10(lifeHigh * 1.0001))));
    }
    FWarnings->replace(warnings);
    QList<QPointF> bottom;
    const double y = FAxisStrain->min() + (FAxisStrain->max() - FAxisStrain->min()) * 0.02;
    for (long r : rejected)
        bottom.append(QPointF(FLayout.rowX[std::size_t(r)], y));
    FRejected->replace(bottom);
    QList<QPointF> current;
    if (FCurrentRow >= 0 && std::size_t(FCurrentRow) < rows.size()) {
        const SurveyRow &row = rows[std::size_t(FCurrentRow)];
        current.append(
            QPointF(FLayout.rowX[std::size_t(FCurrentRow)], row.strain ? double(*row.strain * kMicro) : y));
    }
    FCurrentMark->replace(current);
    FRefilling = false;
}

void TSurveyChart::SetCurrentRow(long row)
{
    if (row == FCurrentRow)
        return;
    FCurrentRow = row;
    if (!FResult || !FAxisX)
        return;
    // Stepped out of view: the view follows, keeping its width.
    if (row >= 0 && std::size_t(row) < FLayout.rowX.size()) {
        const double x = FLayout.rowX[std::size_t(row)];
        const double width = ViewTo() - ViewFrom();
        if (x < ViewFrom() || x > ViewTo()) {
            SetView(x - width / 2, x + width / 2);
            return; // the range change refills
        }
    }
    Refill();
}

long TSurveyChart::RowAlongRoad(long row, long steps) const
{
    for (const TLanePoints &lane : FLayout.lanes) {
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
        if (FLayout.lanes.empty() || FLayout.lanes.front().rows.empty())
            return;
        from = FLayout.lanes.front().rows.front();
        steps = steps > 0 && steps != std::numeric_limits<int>::max() ? 0 : steps;
    }
    const long to = RowAlongRoad(from, steps);
    if (to >= 0) {
        SetCurrentRow(to);
        emit RowStepped(to);
    }
}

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
        const double dx = (FLayout.rowX[i] - value.x()) / xSpan;
        if (std::abs(dx) > 0.02)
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
    const QPointF at = chart()->mapToPosition(QPointF(FLayout.rowX[std::size_t(row)], y), FAnchor);
    return QLineF(at, position).length() <= 10 ? row : -1;
}

void TSurveyChart::mouseMoveEvent(QMouseEvent *event)
{
    QChartView::mouseMoveEvent(event);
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
    const double factor = std::pow(0.8, event->angleDelta().y() / 120.0);
    const double from = ViewFrom();
    const double to = ViewTo();
    double centre = std::clamp(at.x(), from, to);
    double newFrom = centre - (centre - from) * factor;
    double newTo = centre + (to - centre) * factor;
    // Never wider than everything, never narrower than a millionth of it.
    const double full = FFullTo - FFullFrom;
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
    if (event->button() == Qt::LeftButton) {
        ResetZoom();
        event->accept();
        return;
    }
    QChartView::mouseDoubleClickEvent(event);
}

void TSurveyChart::mousePressEvent(QMouseEvent *event)
{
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
    const bool click = (event->pos() - FPressPos).manhattanLength() < 4;
    QChartView::mouseReleaseEvent(event);
    if (click && event->button() == Qt::LeftButton) {
        const long row = RowAtPosition(event->position());
        if (row >= 0)
            emit RowClicked(row);
    }
}

} // namespace vardel

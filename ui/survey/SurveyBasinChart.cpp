/*
 * Draws one survey row's deflection basin. FittedStressKpa picks the plate stress the fit assumed.
 * FittedBasinCurve feeds the row's moduli, layer thicknesses and plate to the layered-elastic
 * surface basin, over an even grid of offsets merged with the sensor offsets.
 * TSurveyBasinChart::SetRow keeps the shared result and row index and replaces three series on
 * each call: measured sensor points, fitted values at the sensors and the dense fitted curve. It
 * then rebuilds the title and sizes both axes from the measured points and the curve.
 */
#include "ui/survey/SurveyBasinChart.h"

#include "elastic/basin.h"
#include "survey/backcalc_columns.h"
#include "survey/evaluation.h"
#include "ui/survey/SurveyNumberText.h"

#include <QChart>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <exception>

namespace vardel {

std::optional<double> FittedStressKpa(const SurveyOptions &options, const SurveyRow &row)
{
    // A row with no stress of its own gets no fitted stress, whatever normalisation the options
    // ask for.
    if (!row.stressKpa)
        return std::nullopt;
    // Load normalisation is checked before stress normalisation. The load becomes a plate stress
    // over the row's own plate radius when it has one, else over the survey's.
    if (options.normaliseLoadKn)
        return PlateStressKpa(*options.normaliseLoadKn, row.plateRadiusMm.value_or(options.plateRadiusMm));
    if (options.normaliseStressKpa)
        return options.normaliseStressKpa;
    return row.stressKpa;
}

TBasinCurve FittedBasinCurve(const SurveyOptions &options, const SurveyRow &row, int points)
{
    TBasinCurve curve;
    // Every early return gives an empty curve, which SetRow draws as no fitted line.
    if (!options.backcalc || row.modulusMpa.empty() || !row.hCm || !row.basin.offsetsMm)
        return curve;
    const std::optional<double> stress = FittedStressKpa(options, row);
    // Written as !(x > 0) so a NaN stress is refused along with zero and negative ones.
    if (!stress || !(*stress > 0))
        return curve;
    const BackcalcOptions &backcalc = *options.backcalc;
    const std::vector<double> poisson = survey::BackcalcPoisson(backcalc);
    const std::vector<std::pair<double, double>> bounds = survey::BackcalcBounds(backcalc);
    // The model needs one Poisson ratio and one bound pair per fitted modulus. A row whose modulus
    // count differs from the options' layers gets no curve.
    if (poisson.size() != row.modulusMpa.size() || bounds.size() != row.modulusMpa.size())
        return curve;

    elastic::BasinGeometry geometry;
    // The row's h (cm) is the first thickness, followed by the options' layers in order, all
    // converted to mm.
    geometry.thicknessMm.push_back(*row.hCm * 10);
    for (double cm : backcalc.layersCm)
        geometry.thicknessMm.push_back(cm * 10);
    geometry.poisson = poisson;
    geometry.plateRadiusMm = row.plateRadiusMm.value_or(options.plateRadiusMm);
    // The grid runs to the farthest sensor, taking absolute offsets so sensors on either side of
    // the plate count. If every offset is zero, it runs to 1800 mm instead.
    double outermost = 0;
    for (int x : *row.basin.offsetsMm)
        outermost = std::max(outermost, std::abs(double(x)));
    if (!(outermost > 0))
        outermost = 1800;
    // At least two steps, so at least three grid points. With the default 80 points and the
    // outermost sensor at 1500 mm, steps is 79 and the spacing is about 19 mm.
    const int steps = std::max(2, points - 1);
    for (int i = 0; i <= steps; ++i)
        geometry.offsetsMm.push_back(outermost * i / steps);
    // Adding the sensor offsets makes the curve pass through the sensors themselves. Sorting and
    // unique drop exact duplicates, such as 0 when a sensor sits at the plate's centre.
    for (int x : *row.basin.offsetsMm)
        geometry.offsetsMm.push_back(std::abs(double(x)));
    std::sort(geometry.offsetsMm.begin(), geometry.offsetsMm.end());
    geometry.offsetsMm.erase(
        std::unique(geometry.offsetsMm.begin(), geometry.offsetsMm.end()), geometry.offsetsMm.end());

    // The quadrature is prepared for the moduli the fit could have given.
    std::vector<double> stiffest;
    // Each layer's stiffest value is the larger of its upper bound and its fitted modulus, and the
    // last layer's softest is the smaller of its lower bound and its fitted value. A modulus
    // fitted outside its bounds therefore stays inside the prepared range. bounds.back() exists
    // because sizes matched a non-empty modulus list.
    for (std::size_t i = 0; i < bounds.size(); ++i)
        stiffest.push_back(std::max(bounds[i].second, row.modulusMpa[i]));
    const double softestLast = std::min(bounds.back().first, row.modulusMpa.back());
    try {
        const elastic::SurfaceBasin basin(geometry, stiffest, softestLast);
        std::vector<double> mm(geometry.offsetsMm.size());
        // The stress goes in divided by 1000 (kPa to MPa), and each deflection written to mm comes
        // back multiplied by 1000 to give µm.
        basin.Deflections(row.modulusMpa.data(), *stress / 1000, mm.data());
        curve.offsetsMm = geometry.offsetsMm;
        for (double d : mm)
            curve.deflectionsUm.push_back(d * 1000);
    } catch (const std::exception &) {
        return {}; // a geometry the model refuses: no curve rather than a wrong one
    }
    return curve;
}

// Creates the axes and the three series once. SetRow only replaces their points, and the closing
// SetRow(nullptr, -1) puts up the empty-chart title and default ranges.
TSurveyBasinChart::TSurveyBasinChart(QWidget *parent)
    : QChartView(parent)
{
    setObjectName(QStringLiteral("basinChart"));
    setRenderHint(QPainter::Antialiasing);
    chart()->layout()->setContentsMargins(0, 0, 0, 0);
    chart()->setMargins(QMargins(4, 4, 4, 4));
    chart()->setAnimationOptions(QChart::NoAnimation);
    chart()->legend()->setAlignment(Qt::AlignBottom);

    FAxisX = new QValueAxis;
    FAxisX->setTitleText(tr("Offset (mm)"));
    FAxisX->setLabelFormat(QStringLiteral("%.0f"));
    chart()->addAxis(FAxisX, Qt::AlignBottom);
    FAxisY = new QValueAxis;
    FAxisY->setTitleText(tr("Deflection (µm)"));
    FAxisY->setLabelFormat(QStringLiteral("%.0f"));
    FAxisY->setReverse(true); // the basin hangs down, as the road bends
    chart()->addAxis(FAxisY, Qt::AlignLeft);

    FFitted = new QLineSeries;
    FFitted->setName(tr("fitted"));
    FFitted->setPen(QPen(QColor(0x1F, 0x5F, 0xA8), 2));
    // The fitted-at-sensors dots share the fitted line's colour and have no name; their legend
    // marker is hidden below, so the legend lists only "fitted" and "measured".
    FFittedAtSensors = new QScatterSeries;
    FFittedAtSensors->setMarkerSize(5);
    FFittedAtSensors->setColor(QColor(0x1F, 0x5F, 0xA8));
    FFittedAtSensors->setBorderColor(QColor(0x1F, 0x5F, 0xA8));
    FMeasured = new QScatterSeries;
    FMeasured->setName(tr("measured"));
    FMeasured->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    FMeasured->setMarkerSize(9);
    // Measured points are hollow rings, so a fitted dot at the same sensor stays visible inside.
    FMeasured->setColor(Qt::transparent);
    FMeasured->setBorderColor(QColor(0xD9, 0x5F, 0x02));
    FMeasured->setPen(QPen(QColor(0xD9, 0x5F, 0x02), 2));
    for (QXYSeries *series : std::initializer_list<QXYSeries *> { FFitted, FFittedAtSensors, FMeasured }) {
        chart()->addSeries(series);
        series->attachAxis(FAxisX);
        series->attachAxis(FAxisY);
    }
    for (QLegendMarker *marker : chart()->legend()->markers(FFittedAtSensors))
        marker->setVisible(false);
    SetRow(nullptr, -1);
}

void TSurveyBasinChart::SetRow(std::shared_ptr<const TSurveyResult> result, long row)
{
    FResult = std::move(result);
    FRow = row;
    QList<QPointF> measured, fitted, atSensors;
    // A null result, a negative row or a row past the end all leave shown null, which takes the
    // "select a row" branch.
    const SurveyRow *shown = FResult && row >= 0 && std::size_t(row) < FResult->rows.size()
        ? &FResult->rows[std::size_t(row)]
        : nullptr;
    QString title;
    if (!shown) {
        title = tr("Select a row to see its basin");
    } else {
        const SurveyRow &r = *shown;
        title = tr("Station %1").arg(QString::fromStdString(r.station));
        if (!r.lane.empty())
            title += tr(", lane %1").arg(QString::fromStdString(r.lane));
        if (r.drop)
            title += tr(", drop %1").arg(r.drop);
        // Offset j pairs with deflection j up to the shorter of the two lists. Offsets are taken
        // as absolute, so sensors behind the plate fold onto the positive side. Non-finite values
        // are skipped one by one, so a sensor can show a measured point with no fitted dot, or the
        // reverse.
        if (r.basin.offsetsMm)
            for (std::size_t j = 0; j < r.basin.deflectionsUm.size() && j < r.basin.offsetsMm->size(); ++j) {
                const double d = r.basin.deflectionsUm[j];
                const double x = std::abs(double((*r.basin.offsetsMm)[j]));
                if (std::isfinite(d))
                    measured.append(QPointF(x, d));
                if (j < r.fittedUm.size() && std::isfinite(r.fittedUm[j]))
                    atSensors.append(QPointF(x, r.fittedUm[j]));
            }
        const TBasinCurve curve
            = FResult->options.backcalc ? FittedBasinCurve(FResult->options, r) : TBasinCurve();
        for (std::size_t i = 0; i < curve.offsetsMm.size(); ++i)
            fitted.append(QPointF(curve.offsetsMm[i], curve.deflectionsUm[i]));
        // Without an RMS, the title tells apart a survey with no back-calculation from a row the
        // fit left out.
        if (r.fitRmsPct)
            title += tr(" · fit RMS %1 %").arg(FixedText(*r.fitRmsPct, 2));
        else if (!FResult->options.backcalc)
            title += tr(" · no back-calculation");
        else
            title += tr(" · not fitted");
    }
    FMeasured->replace(measured);
    FFitted->replace(fitted);
    FFittedAtSensors->replace(atSensors);
    QStringList moduli;
    if (shown)
        for (double e : shown->modulusMpa)
            moduli << FixedText(e, 0);
    // The moduli go on a second title line, one per layer in fit order, separated by slashes.
    if (!moduli.isEmpty())
        title += QStringLiteral("<br>") + tr("E = %1 MPa").arg(moduli.join(QStringLiteral(" / ")));
    chart()->setTitle(title);

    // Both axes start at 0. The highs come from the measured points and the curve only, with 2%
    // and 5% headroom, or 1800 mm and 500 µm when nothing is positive. For example, a curve
    // peaking at 412 µm gives a y range of 432.6 before nice numbers widen it.
    double xHigh = 0, yHigh = 0;
    for (const QList<QPointF> *points : { &measured, &fitted })
        for (const QPointF &p : *points) {
            xHigh = std::max(xHigh, p.x());
            yHigh = std::max(yHigh, p.y());
        }
    FAxisX->setRange(0, xHigh > 0 ? xHigh * 1.02 : 1800);
    FAxisX->applyNiceNumbers();
    FAxisY->setRange(0, yHigh > 0 ? yHigh * 1.05 : 500);
    FAxisY->applyNiceNumbers();
}

// Returns the points as the last SetRow set them, offsets in mm and deflections in µm.
QList<QPointF> TSurveyBasinChart::Measured() const
{
    return FMeasured->points();
}

QList<QPointF> TSurveyBasinChart::Fitted() const
{
    return FFitted->points();
}

} // namespace vardel

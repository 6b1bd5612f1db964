// The basin of one row of a back-calculated survey: the deflections the
// sensors measured (points) and the surface basin of the fitted structure
// (a curve from the plate's centre to the outermost sensor), deflection
// downward, with the station and the fit's RMS in the title and the moduli
// in the legend. The curve is the layered-elastic model's own basin for the
// row's moduli, h, the layers between and the plate, so it passes through
// the fitted deflections the table holds at the sensors.
#pragma once

#include "ui/survey/SurveyJob.h"

#include <QChartView>
#include <memory>
#include <vector>

class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace vardel {

// The fitted structure's surface basin for a row: at `points` offsets
// evenly from 0 to the outermost sensor and at every sensor, ascending, in
// mm and µm. Empty when the row has no moduli (not back-calculated, or
// rejected) or the options have no back-calculation.
struct TBasinCurve
{
    std::vector<double> offsetsMm;
    std::vector<double> deflectionsUm;
};
TBasinCurve FittedBasinCurve(const SurveyOptions &options, const SurveyRow &row, int points = 80);

// The stress (kPa) on the plate that a row's basin was fitted for: the
// stress the deflections were normalised to, else the drop's own.
//   stress 707, no normalisation              -> 707
//   stress 707, --normalise-stress 700        -> 700
std::optional<double> FittedStressKpa(const SurveyOptions &options, const SurveyRow &row);

class TSurveyBasinChart : public QChartView
{
    Q_OBJECT
public:
    explicit TSurveyBasinChart(QWidget *parent = nullptr);

    // Shows the row (file order) of the result; -1 or a row without moduli
    // shows an empty chart that says why.
    void SetRow(std::shared_ptr<const TSurveyResult> result, long row);
    long Row() const { return FRow; }
    // The measured points and the fitted curve as drawn (offset mm, µm).
    QList<QPointF> Measured() const;
    QList<QPointF> Fitted() const;

private:
    std::shared_ptr<const TSurveyResult> FResult;
    long FRow = -1;
    QScatterSeries *FMeasured = nullptr;
    QLineSeries *FFitted = nullptr;
    QScatterSeries *FFittedAtSensors = nullptr;
    QValueAxis *FAxisX = nullptr;
    QValueAxis *FAxisY = nullptr;
};

} // namespace vardel

// A back-calculated survey along the road: the layer moduli (MPa, log
// axis), or the two strains at the bottom of the asphalt (the curvature
// method's and the layered model's, µε), one line per quantity per file and
// lane, every line named in the legend ("E1 asphalt", "lane 2 E3
// subgrade"). Rows stand where the survey chart puts them (TChartLayout:
// stations in metres, or row numbers), lines break where its lines break,
// and a station with several drops is drawn at their mean. Long surveys are
// thinned as the survey chart thins them (DecimatedIndexes), so every peak
// stays. The current row is ringed; a click on a point emits RowClicked.
#pragma once

#include "ui/survey/SurveyJob.h"

#include <QChartView>
#include <memory>
#include <vector>

class QAbstractAxis;
class QScatterSeries;
class QValueAxis;
class QXYSeries;

namespace vardel {

enum class TRoadQuantities { Moduli, Strains };

// The values drawn, stretch by stretch of the survey chart's layout: per
// quantity (a layer's E in MPa; or the strain and strain_let in µε) the mean
// of each station's rows that have it, NaN where none has.
struct TQuantityStretch
{
    std::size_t series = 0; // into TChartLayout::series
    std::vector<double> x;
    std::vector<std::vector<double>> values; // [quantity][station]
    std::vector<long> rows; // the first row of each station, file order
};
std::vector<TQuantityStretch> LayOutQuantities(
    const TSurveyResult &result, const TChartLayout &layout, TRoadQuantities quantities);
// The quantities' names for the legend, top layer first:
//   layers {25} -> "E1 asphalt", "E2 layer 2 (25 cm)", "E3 subgrade"
QStringList QuantityNames(const SurveyOptions &options, TRoadQuantities quantities);

class TSurveyModuliChart : public QChartView
{
    Q_OBJECT
public:
    explicit TSurveyModuliChart(
        TRoadQuantities quantities = TRoadQuantities::Moduli, QWidget *parent = nullptr);

    void SetResult(std::shared_ptr<const TSurveyResult> result);
    // The row ringed as current (file order), -1 for none.
    void SetCurrentRow(long row);
    long CurrentRow() const { return FCurrentRow; }
    // The lines drawn (legend names of the first stretch of each).
    QStringList LineNames() const;
    QAbstractAxis *ValueAxis() const { return FAxisY; }

signals:
    void RowClicked(long row);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void Rebuild();
    void Refill();
    void MarkCurrent();

    TRoadQuantities FQuantities;
    std::shared_ptr<const TSurveyResult> FResult;
    std::shared_ptr<const TChartLayout> FLayout;
    std::vector<TQuantityStretch> FStretches;
    std::vector<std::vector<QXYSeries *>> FLines; // [stretch][quantity]
    QStringList FLineNames; // as the legend names them
    QValueAxis *FAxisX = nullptr;
    QAbstractAxis *FAxisY = nullptr;
    QScatterSeries *FCurrentMark = nullptr;
    long FCurrentRow = -1;
    QPoint FPressPos;
};

} // namespace vardel

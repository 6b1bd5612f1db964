// The survey window's part of the evaluation that is computed with the rows,
// on the worker: the homogeneous sections of the chosen column per lane,
// through the same gathering and splitting as vardel-survey's
// --sections-out (SectionValues), and that column's station means along the
// chart's stretches, for a chart that has no line of its own for it.
#pragma once

#include "survey/evaluation_rows.h"

#include <QString>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vardel {

struct TSurveyResult;

// Which of the chart's quantities a column is drawn as.
enum class TChartQuantity { None, Strain, Radius, Life };

struct TSurveyEvaluation
{
    // The column the sections are on (empty: none asked), its title with
    // the unit ("d0 at 20 °C (µm)") and the quantity of the chart that
    // already draws it (None: drawn as a line of its own).
    std::string column;
    std::string title;
    TChartQuantity quantity = TChartQuantity::None;
    std::vector<LaneSections> lanes;
    long leftOut = 0; // computed rows without a numeric station or a value
    // The column's mean per station along each of the chart's stretches,
    // aligned with TChartLayout::stretches[i].x; NaN where no row has it.
    std::vector<std::vector<double>> stretchValues;

    long Sections() const;
};

// The chart quantity that draws a column: strain, R_m and Nf have their own
// axes, any other column none.
//   "strain" -> Strain, "R_m" -> Radius, "Nf" -> Life, "d0_20c" -> None
TChartQuantity ChartQuantityOf(const std::string &column);

// The sections and the stretches' values for the result's rows (its layout
// laid out), when its options ask for sections on a column its rows have.
void EvaluateSurvey(TSurveyResult &result);

// The places along the road where a lane's section ends and the next one
// begins, in lane order then station order: (station in m, lane index into
// lanes). A lane's first and last ends are not boundaries.
//   lane "1": [0, 487.5], [487.5, 950]; lane "2": [0, 950]
//     -> {(487.5, 0)}
std::vector<std::pair<double, std::size_t>> SectionBoundaries(const std::vector<LaneSections> &lanes);

// The characteristic values of a lane as a step line: from and to of each
// section at its characteristic value, in station order.
//   [0, 487.5] char 560, [487.5, 950] char 620
//     -> (0, 560) (487.5, 560) (487.5, 620) (950, 620)
std::vector<std::pair<double, double>> CharacteristicSteps(const LaneSections &lane);

// How the window and the report show the sectioned column: its unit, and a
// value in it with its digits (strain in µε, as everywhere in the window).
//   d0_20c: "µm", 512.34 -> "512.3";  strain: "µε", 0.000123 -> "123.0"
//   Nf: "", 1234567 -> "1.235E6"
QString SectionUnit(const TSurveyEvaluation &evaluation);
QString SectionValueText(const TSurveyEvaluation &evaluation, double value);

} // namespace vardel

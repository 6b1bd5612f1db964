/*
 * Builds the homogeneous-section evaluation of the column chosen in the options and formats its
 * values. EvaluateSurvey looks the column up, feeds every row to SectionValues for per-lane
 * sections, then, when a chart layout exists, takes that column's mean at each station of each
 * stretch so the chart can draw it as it draws the strain. SectionBoundaries and
 * CharacteristicSteps turn sections into boundary stations and flat step points; SectionUnit and
 * SectionValueText give the unit and text of a value. The layout must be set before EvaluateSurvey
 * for the station means to be filled.
 */
#include "ui/survey/SurveyEvaluation.h"

#include "ui/survey/SurveyJob.h"
#include "ui/survey/SurveyNumberText.h"

#include <cmath>
#include <limits>

namespace vardel {

// The sum over all lanes.
long TSurveyEvaluation::Sections() const
{
    long count = 0;
    for (const LaneSections &lane : lanes)
        count += long(lane.sections.size());
    return count;
}

// Any other column maps to None, and the chart gives it an axis of its own.
TChartQuantity ChartQuantityOf(const std::string &column)
{
    if (column == "strain")
        return TChartQuantity::Strain;
    if (column == "R_m")
        return TChartQuantity::Radius;
    if (column == "Nf")
        return TChartQuantity::Life;
    return TChartQuantity::None;
}

// With no column chosen, an unknown one or one that is not numeric, result.evaluation is left as
// it was.
void EvaluateSurvey(TSurveyResult &result)
{
    const std::string &name = result.options.homogeneousColumn;
    if (name.empty())
        return;
    const std::vector<SurveyColumn> columns = SurveyColumns(result.options, result.withExtraColumns);
    const int index = ColumnIndex(columns, name);
    if (index < 0 || !columns[std::size_t(index)].numeric)
        return;
    const SurveyColumn &column = columns[std::size_t(index)];
    auto evaluation = std::make_shared<TSurveyEvaluation>();
    evaluation->column = name;
    // Strain is shown in µε everywhere in the window and the report.
    evaluation->title = name == "strain" ? std::string("strain (\u00B5\u03B5)") : column.title;
    evaluation->quantity = ChartQuantityOf(name);

    SectionValues values(columns, name);
    for (const SurveyRow &row : result.rows)
        values.Add(row);
    evaluation->lanes = values.Sections(result.options.minSectionLengthM);
    evaluation->leftOut = values.LeftOut();

    // The column's station means along the stretches, as the layout takes
    // the strain's: runs of equal x within a stretch.
    if (result.layout) {
        const TChartLayout &layout = *result.layout;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        std::size_t stretch = 0;
        for (const TChartSeries &road : layout.series) {
            // stretch counts across all series, so stretchValues holds one vector per stretch in
            // layout order; a stretch runs from its start to the next one's, the last to the
            // series' end.
            for (std::size_t k = 0; k < road.starts.size(); ++k, ++stretch) {
                const std::size_t begin = road.starts[k];
                const std::size_t end = k + 1 < road.starts.size() ? road.starts[k + 1] : road.x.size();
                std::vector<double> means;
                // Runs of equal x give one mean each: x {0, 0, 5} with values 2, 4, 7 gives {3,
                // 7}. Missing and non-finite cells are skipped, and a station with none gives NaN.
                for (std::size_t i = begin; i < end;) {
                    std::size_t j = i;
                    long double sum = 0;
                    long count = 0;
                    for (; j < end && road.x[j] == road.x[i]; ++j) {
                        const Cell cell = column.value(result.rows[std::size_t(road.rows[j])], column.index);
                        if (cell.HasNumber() && std::isfinite(cell.Number()))
                            sum += cell.Number(), ++count;
                    }
                    means.push_back(count > 0 ? double(sum / count) : nan);
                    i = j;
                }
                evaluation->stretchValues.push_back(std::move(means));
            }
        }
    }
    result.evaluation = std::move(evaluation);
}

// Pairs of station and lane index, one for each section but a lane's first.
std::vector<std::pair<double, std::size_t>> SectionBoundaries(const std::vector<LaneSections> &lanes)
{
    std::vector<std::pair<double, std::size_t>> boundaries;
    for (std::size_t l = 0; l < lanes.size(); ++l)
        for (std::size_t s = 1; s < lanes[l].sections.size(); ++s)
            boundaries.emplace_back(lanes[l].sections[s].fromM, l);
    return boundaries;
}

// Two points per section, its start and its end, both at its characteristic, so the line is flat
// over each section.
std::vector<std::pair<double, double>> CharacteristicSteps(const LaneSections &lane)
{
    std::vector<std::pair<double, double>> steps;
    for (const HomogeneousSection &section : lane.sections) {
        steps.emplace_back(section.fromM, section.characteristic);
        steps.emplace_back(section.toM, section.characteristic);
    }
    return steps;
}

QString SectionUnit(const TSurveyEvaluation &evaluation)
{
    if (evaluation.column == "strain")
        return QStringLiteral("\u00B5\u03B5");
    // The title's unit: "d0 at 20 °C (µm)" -> µm.
    const QString title = QString::fromUtf8(evaluation.title.data(), qsizetype(evaluation.title.size()));
    // The unit is taken from the last parentheses of the title; without them it is empty.
    const qsizetype open = title.lastIndexOf(QLatin1Char('('));
    const qsizetype close = title.lastIndexOf(QLatin1Char(')'));
    return open >= 0 && close > open ? title.mid(open + 1, close - open - 1) : QString();
}

// Strain is turned into µε with one decimal, Nf goes to GeneralText with 4, and any other column
// gets one decimal.
QString SectionValueText(const TSurveyEvaluation &evaluation, double value)
{
    if (evaluation.column == "strain")
        return FixedText(value * 1e6, 1);
    if (evaluation.column == "Nf")
        return GeneralText(value, 4);
    return FixedText(value, 1);
}

} // namespace vardel

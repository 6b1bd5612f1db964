#include <algorithm>
#include <cmath>

#include "model/number_text.h"
#include "survey/survey.h"

namespace vardel {

namespace {

// The p-th quantile of values, sorted, between neighbouring order statistics
// (the sample's own scale: 0 is the smallest, 1 the largest).
long double Quantile(const std::vector<double> &sorted, long double p)
{
    const long double position = p * static_cast<long double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    if (below + 1 >= sorted.size())
        return sorted.back();
    const long double fraction = position - static_cast<long double>(below);
    return sorted[below] + fraction * (static_cast<long double>(sorted[below + 1]) - sorted[below]);
}

} // namespace

void SurveySummary::Accumulator::Add(long double v)
{
    // Welford's running mean and sum of squared deviations: no cancellation
    // however many rows.
    ++count;
    const long double delta = v - mean;
    mean += delta / count;
    m2 += delta * (v - mean);
    min = count == 1 ? v : std::min(min, v);
    max = count == 1 ? v : std::max(max, v);
}

SurveySummary::Statistics SurveySummary::Accumulator::Get() const
{
    Statistics s;
    s.count = count;
    if (count == 0)
        return s;
    s.mean = mean;
    s.sd = count > 1 ? std::sqrt(m2 / (count - 1)) : 0; // sample standard deviation
    s.min = min;
    s.max = max;
    s.characteristic = mean + 1.645L * s.sd;
    return s;
}

SurveySummary::SurveySummary()
    : SurveySummary(SurveyColumns(SurveyOptions {}, false))
{
}

SurveySummary::SurveySummary(const std::vector<SurveyColumn> &columns)
{
    for (const SurveyColumn &column : columns)
        if (column.summarised)
            FColumns.push_back({ column, {} });
}

void SurveySummary::Add(const SurveyRow &row)
{
    ++FRows;
    if (row.status == RowStatus::Error) {
        ++FRejected;
        return;
    }
    ++FComputed;
    if (row.status == RowStatus::Warning)
        ++FWarnings;
    for (Summarised &summarised : FColumns) {
        const Cell cell = summarised.column.value(row, summarised.column.index);
        if (cell.HasNumber() && std::isfinite(cell.Number())) {
            summarised.values.Add(cell.Number());
            if (summarised.column.percentiles)
                summarised.all.push_back(static_cast<double>(cell.Number()));
        }
    }
    if (row.nf && (!FSmallestNf || *row.nf < *FSmallestNf))
        FSmallestNf = *row.nf;
    if (row.nfLet && (!FSmallestNfLet || *row.nfLet < *FSmallestNfLet))
        FSmallestNfLet = *row.nfLet;
    if (row.strain && row.strainLet && *row.strain > 0 && *row.strainLet > 0)
        FStrainRatio.Add(*row.strainLet / *row.strain);
}

long SurveySummary::Rows() const
{
    return FRows;
}
long SurveySummary::Computed() const
{
    return FComputed;
}
long SurveySummary::Warnings() const
{
    return FWarnings;
}
long SurveySummary::Rejected() const
{
    return FRejected;
}
SurveySummary::Statistics SurveySummary::Of(std::string_view column) const
{
    for (const Summarised &summarised : FColumns)
        if (summarised.column.name == column) {
            Statistics statistics = summarised.values.Get();
            if (!summarised.all.empty()) {
                std::vector<double> sorted = summarised.all;
                std::sort(sorted.begin(), sorted.end());
                statistics.p15 = Quantile(sorted, 0.15L);
                statistics.p85 = Quantile(sorted, 0.85L);
            }
            return statistics;
        }
    return {};
}
SurveySummary::Statistics SurveySummary::Strain() const
{
    return Of("strain");
}
SurveySummary::Statistics SurveySummary::Radius() const
{
    return Of("R_m");
}
std::optional<long double> SurveySummary::SmallestNf() const
{
    return FSmallestNf;
}
SurveySummary::Statistics SurveySummary::StrainRatio() const
{
    return FStrainRatio.Get();
}

std::string SurveySummary::Text() const
{
    const auto number = [](long double v) { return ExtendedToText(v, 15, 0); };
    const auto statistics = [&](const char *name, const Statistics &s) {
        if (s.count == 0)
            return std::string(name) + ": no computed row\n";
        return std::string(name) + ": mean " + number(s.mean) + ", sd " + number(s.sd) + ", min "
            + number(s.min) + ", max " + number(s.max) + ", characteristic (mean + 1.645 sd) "
            + number(s.characteristic)
            + (s.p15 && s.p85 ? ", 15th percentile " + number(*s.p15) + ", 85th " + number(*s.p85) : "")
            + "\n";
    };
    std::string text;
    text += "rows read: " + std::to_string(FRows) + "\n";
    text
        += "computed: " + std::to_string(FComputed) + " (with warnings: " + std::to_string(FWarnings) + ")\n";
    text += "rejected: " + std::to_string(FRejected) + "\n";
    // Strain first, then R, then the rest in the columns' order: the lines
    // --summary has always printed come first.
    std::vector<const Summarised *> order;
    for (const Summarised &summarised : FColumns)
        order.push_back(&summarised);
    std::stable_partition(
        order.begin(), order.end(), [](const Summarised *s) { return s->column.name == "strain"; });
    for (const Summarised *summarised : order)
        text += statistics(summarised->column.title.c_str(), Of(summarised->column.name));
    if (FSmallestNf)
        text += "smallest Nf: " + number(*FSmallestNf) + "\n";
    // The two strains side by side: how far the layered model's strain
    // under the plate is from the curvature's, row by row.
    if (FStrainRatio.count > 0)
        text += statistics("strain (layered) / strain", FStrainRatio.Get());
    if (FSmallestNfLet)
        text += "smallest Nf (layered): " + number(*FSmallestNfLet) + "\n";
    return text;
}

} // namespace vardel

#include "survey/backcalc_columns.h"

#include "model/number_text.h"
#include "survey/record.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace vardel::survey {

namespace {

constexpr std::size_t kCalculatorsKept = 8;

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The parts of a comma-separated list; an empty or blank text has none.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    if (Trimmed(text).empty())
        return parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(Trimmed(text.substr(0, at)));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

bool Number(std::string_view text, double &value)
{
    const Reading reading = ReadNumber(text, false);
    if (!reading.Has() || !std::isfinite(reading.value))
        return false;
    value = reading.value;
    return true;
}

std::string Text(double value)
{
    return ExtendedToText(value, 15, 0);
}

std::string LayerNames(int layers)
{
    if (layers == 2)
        return "asphalt, subgrade";
    std::string names = "asphalt, ";
    names += std::to_string(layers - 2);
    names += " between, subgrade";
    return names;
}

} // namespace

int BackcalcLayerCount(const BackcalcOptions &options)
{
    return static_cast<int>(options.layersCm.size()) + 2;
}

std::vector<double> BackcalcPoisson(const BackcalcOptions &options)
{
    if (!options.poisson.empty())
        return options.poisson;
    std::vector<double> poisson(static_cast<std::size_t>(BackcalcLayerCount(options)), kLayerPoisson);
    poisson.back() = kSubgradePoisson;
    return poisson;
}

std::vector<std::pair<double, double>> BackcalcBounds(const BackcalcOptions &options)
{
    if (!options.boundsMpa.empty())
        return options.boundsMpa;
    std::vector<std::pair<double, double>> bounds(
        static_cast<std::size_t>(BackcalcLayerCount(options)), kMiddleBounds);
    bounds.front() = kAsphaltBounds;
    bounds.back() = kSubgradeBounds;
    return bounds;
}

bool ReadBackcalcOption(
    std::string_view name, std::string_view value, BackcalcOptions &options, std::string &expected)
{
    const std::vector<std::string_view> parts = Split(value, ',');
    if (name == "--layers") {
        options.layersCm.clear();
        for (std::string_view part : parts) {
            double cm = 0;
            if (!Number(part, cm) || !(cm > 0) || cm > 10000) {
                expected = "thicknesses in cm above 0, separated by commas (none for a two-layer road)";
                return false;
            }
            options.layersCm.push_back(cm);
        }
        if (options.layersCm.size() + 2 > static_cast<std::size_t>(elastic::MaxLayers)) {
            expected = "at most ";
            expected += std::to_string(elastic::MaxLayers - 2);
            expected += " layers between asphalt and subgrade";
            return false;
        }
        return true;
    }
    if (name == "--poisson") {
        options.poisson.clear();
        for (std::string_view part : parts) {
            double nu = 0;
            if (!Number(part, nu) || nu < 0 || nu >= 0.5) {
                expected = "Poisson's ratios from 0 up to 0.5, one per layer, separated by commas";
                return false;
            }
            options.poisson.push_back(nu);
        }
        if (options.poisson.empty()) {
            expected = "Poisson's ratios, one per layer";
            return false;
        }
        return true;
    }
    if (name == "--modulus-bounds") {
        options.boundsMpa.clear();
        for (std::string_view part : parts) {
            const std::size_t colon = part.find(':');
            double min = 0, max = 0;
            if (colon == std::string_view::npos || !Number(Trimmed(part.substr(0, colon)), min)
                || !Number(Trimmed(part.substr(colon + 1)), max) || !(min > 0) || !(min <= max)) {
                expected = "MIN:MAX in MPa per layer (0 < MIN <= MAX), separated by commas";
                return false;
            }
            options.boundsMpa.emplace_back(min, max);
        }
        if (options.boundsMpa.empty()) {
            expected = "MIN:MAX in MPa, one per layer";
            return false;
        }
        return true;
    }
    expected = "a back-calculation option";
    return false;
}

std::string CheckBackcalcOptions(const BackcalcOptions &options)
{
    const auto layers = static_cast<std::size_t>(BackcalcLayerCount(options));
    const auto count = [&](const char *name, std::size_t given) {
        if (given == 0 || given == layers)
            return std::string();
        return std::string(name) + ": " + std::to_string(given) + " values for " + std::to_string(layers)
            + " layers (" + LayerNames(static_cast<int>(layers)) + ")";
    };
    if (std::string problem = count("--poisson", options.poisson.size()); !problem.empty())
        return problem;
    return count("--modulus-bounds", options.boundsMpa.size());
}

void AddBackcalcColumns(const SurveyOptions &options, std::vector<SurveyColumn> &columns)
{
    if (!options.backcalc)
        return;
    using R = const SurveyRow &;
    const int layers = BackcalcLayerCount(*options.backcalc);
    for (int i = 0; i < layers; ++i) {
        std::string name = "E", title = "E";
        name += std::to_string(i + 1);
        title += std::to_string(i + 1);
        name += "_mpa";
        title += " (MPa)";
        SurveyColumn column { std::move(name), std::move(title), true, ColumnSource::Backcalc,
            [](R r, int index) {
                const auto at = static_cast<std::size_t>(index);
                return at < r.modulusMpa.size() ? Cell::Of(std::optional<double>(r.modulusMpa[at])) : Cell {};
            },
            i, false, true };
        column.percentiles = true;
        columns.push_back(std::move(column));
    }
    columns.insert(columns.end(),
        {
            { "fit_rms_pct", "fit RMS (%)", true, ColumnSource::Backcalc,
                [](R r, int) { return Cell::Of(r.fitRmsPct); }, 0, false, true },
            { "strain_let", "strain (layered)", true, ColumnSource::Backcalc,
                [](R r, int) { return Cell::Of(r.strainLet); }, 0, false, true },
            { "strain_subgrade", "subgrade strain (layered)", true, ColumnSource::Backcalc,
                [](R r, int) { return Cell::Of(r.strainSubgrade); }, 0, false, true },
        });
    if (options.fatigue)
        columns.push_back({ "Nf_let", "Nf (layered)", true, ColumnSource::Backcalc,
            [](R r, int) { return Cell::Of(r.nfLet); } });
}

BackcalcFitter::BackcalcFitter(
    const SurveyOptions &options, std::shared_ptr<const std::vector<int>> offsetsMm, double plateRadiusMm)
    : FOptions(options.backcalc.value_or(BackcalcOptions {}))
    , FPoisson(BackcalcPoisson(FOptions))
    , FBounds(BackcalcBounds(FOptions))
    , FOffsets(std::move(offsetsMm))
    , FPlateRadiusMm(plateRadiusMm)
{
}

std::shared_ptr<const elastic::BackCalculator> BackcalcFitter::CalculatorFor(
    double hMm, const std::vector<bool> &used) const
{
    {
        const std::lock_guard<std::mutex> lock(FLock);
        for (std::size_t i = 0; i < FCalculators.size(); ++i)
            if (FCalculators[i].hMm == hMm && FCalculators[i].used == used) {
                std::rotate(FCalculators.begin() + static_cast<long>(i),
                    FCalculators.begin() + static_cast<long>(i) + 1, FCalculators.end());
                return FCalculators.back().calculator;
            }
    }
    // Made outside the lock: another thread may make the same one meanwhile,
    // which costs time but not the result (a calculator is a function of
    // its setup).
    elastic::BackcalcSetup setup;
    setup.thicknessMm.push_back(hMm);
    for (double cm : FOptions.layersCm)
        setup.thicknessMm.push_back(cm * 10);
    setup.poisson = FPoisson;
    for (const auto &[min, max] : FBounds)
        setup.bounds.push_back({ min, max });
    setup.plateRadiusMm = FPlateRadiusMm;
    for (std::size_t j = 0; j < used.size(); ++j)
        if (used[j])
            setup.offsetsMm.push_back(std::abs(static_cast<double>((*FOffsets)[j])));
    auto made = std::make_shared<const elastic::BackCalculator>(setup);
    const std::lock_guard<std::mutex> lock(FLock);
    if (FCalculators.size() >= kCalculatorsKept)
        FCalculators.erase(FCalculators.begin());
    FCalculators.push_back({ hMm, used, made });
    return made;
}

std::string BackcalcFitter::Fit(
    SurveyRow &row, std::optional<double> pressureKpa, std::vector<std::string> &warnings) const
{
    row.modulusMpa.clear();
    row.fittedUm.clear();
    row.fitRmsPct.reset();
    row.strainLet.reset();
    row.strainSubgrade.reset();
    const std::vector<double> &deflections = row.basin.deflectionsUm;
    std::vector<bool> used(deflections.size());
    std::vector<double> measured;
    for (std::size_t j = 0; j < deflections.size() && j < FOffsets->size(); ++j) {
        used[j] = std::isfinite(deflections[j]) && deflections[j] > 0;
        if (used[j])
            measured.push_back(deflections[j]);
    }
    if (measured.empty())
        return "no basin to fit (no deflection above 0)";
    if (!row.hCm || !(*row.hCm > 0))
        return "no thickness h for the back-calculation";
    if (!pressureKpa || !(*pressureKpa > 0) || !std::isfinite(*pressureKpa)) {
        warnings.push_back("no stress on the plate, no back-calculation");
        return {};
    }
    elastic::BackcalcResult result;
    try {
        result = CalculatorFor(*row.hCm * 10, used)->Fit(*pressureKpa / 1000, measured);
    } catch (const std::exception &error) {
        return std::string("back-calculation: ") + error.what();
    }
    row.modulusMpa = result.modulusMpa;
    row.fittedUm.assign(deflections.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t j = 0, k = 0; j < used.size(); ++j)
        if (used[j])
            row.fittedUm[j] = result.fittedUm[k++];
    row.fitRmsPct = result.rmsPct;
    row.strainLet = result.strainTop;
    row.strainSubgrade = result.strainSubgrade;

    const int layers = static_cast<int>(result.modulusMpa.size());
    if (result.fewSensors)
        warnings.push_back(std::to_string(measured.size()) + " sensors for " + std::to_string(layers)
            + " layers, the moduli are not determined");
    if (!(result.rmsPct <= kFitRmsWarningPct))
        warnings.push_back("fit RMS above " + Text(kFitRmsWarningPct) + " %");
    for (int i = 0; i < layers; ++i) {
        if (!result.onBound[static_cast<std::size_t>(i)])
            continue;
        const auto &[min, max] = FBounds[static_cast<std::size_t>(i)];
        const double e = result.modulusMpa[static_cast<std::size_t>(i)];
        std::string warning = "E";
        warning += std::to_string(i + 1);
        warning += e <= min ? " on its lower bound " : " on its upper bound ";
        warning += Text(e <= min ? min : max);
        warning += " MPa";
        warnings.push_back(std::move(warning));
    }
    return {};
}

} // namespace vardel::survey

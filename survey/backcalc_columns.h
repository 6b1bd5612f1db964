// The back-calculation's share of a survey (--backcalc): its options read
// from text, its output columns, and the fit of one row's basin.
//
// The structure, top down: the asphalt of thickness h (the row's, its
// section's or --thickness, as the curvature takes it), the layers of
// --layers, the subgrade. The load is the drop's stress on a plate of the
// file's radius (F25: the 5020 line), else --plate-radius; with
// --normalise-stress the deflections are normalised and so is the load. The
// basin is every sensor with a reading above 0.
#pragma once

#include "elastic/backcalc.h"
#include "survey/survey.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vardel::survey {

// The moduli's range (MPa) a layer gets without --modulus-bounds: the
// asphalt 500 to 30000, a layer between 50 to 5000, the subgrade 10 to 1000.
inline constexpr std::pair<double, double> kAsphaltBounds { 500, 30000 };
inline constexpr std::pair<double, double> kMiddleBounds { 50, 5000 };
inline constexpr std::pair<double, double> kSubgradeBounds { 10, 1000 };
inline constexpr double kLayerPoisson = 0.35;
inline constexpr double kSubgradePoisson = 0.45;
// Above this RMS (%) a fit is flagged.
inline constexpr double kFitRmsWarningPct = 3;

// The asphalt, the layers between, the subgrade: --layers "25,30" -> 4.
int BackcalcLayerCount(const BackcalcOptions &options);
// Per layer, the defaults filled in.
std::vector<double> BackcalcPoisson(const BackcalcOptions &options);
std::vector<std::pair<double, double>> BackcalcBounds(const BackcalcOptions &options);

// The value of --layers, --poisson or --modulus-bounds read into options;
// false with what was expected:
//   --layers ""              -> no layer between (a two-layer road)
//   --layers "25,30"         -> {25, 30}
//   --poisson "0.3,0.35,0.4" -> {0.3, 0.35, 0.4}
//   --modulus-bounds "1000:20000,50:2000,20:500"
//   --layers "25,,30"        -> false, "thicknesses in cm above 0, separated by commas"
bool ReadBackcalcOption(
    std::string_view name, std::string_view value, BackcalcOptions &options, std::string &expected);
// Empty when the lists agree with the layers, else what is wrong:
//   2 layers, --poisson with 3 -> "--poisson: 3 values for 2 layers (asphalt, subgrade)"
std::string CheckBackcalcOptions(const BackcalcOptions &options);

// E1_mpa ... En_mpa, fit_rms_pct, strain_let, strain_subgrade and, with a
// fatigue model, Nf_let, appended to columns.
void AddBackcalcColumns(const SurveyOptions &options, std::vector<SurveyColumn> &columns);

// The fit of rows of one file (its sensors and plate). Fit is const and
// keeps only its calculators (one per asphalt thickness and set of sensors
// with readings, made on first use under a lock): one fitter may serve
// several threads, and a row's moduli do not depend on which.
class BackcalcFitter
{
public:
    BackcalcFitter(const SurveyOptions &options, std::shared_ptr<const std::vector<int>> offsetsMm,
        double plateRadiusMm);

    // Fills the row's modulusMpa, fittedUm, fitRmsPct, strainLet and
    // strainSubgrade from its basin, hCm and pressureKpa (the load on the
    // plate). Adds to warnings; returns an error text when there is nothing
    // to fit (the row's fields then stay empty).
    std::string Fit(
        SurveyRow &row, std::optional<double> pressureKpa, std::vector<std::string> &warnings) const;

private:
    struct Calculator
    {
        double hMm = 0;
        std::vector<bool> used;
        std::shared_ptr<const elastic::BackCalculator> calculator;
    };
    std::shared_ptr<const elastic::BackCalculator> CalculatorFor(
        double hMm, const std::vector<bool> &used) const;

    BackcalcOptions FOptions;
    std::vector<double> FPoisson;
    std::vector<std::pair<double, double>> FBounds;
    std::shared_ptr<const std::vector<int>> FOffsets;
    double FPlateRadiusMm;
    mutable std::mutex FLock;
    mutable std::vector<Calculator> FCalculators; // the most recently used last
};

} // namespace vardel::survey

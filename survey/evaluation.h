// The evaluation of a deflection basin as road authorities report it: the
// load it is brought to, the basin indices, and the centre deflection and the
// curvature index corrected to an asphalt temperature of 20 °C. Pure
// functions, standard library only; the survey run and the window call them
// per row.
//
// Units throughout: deflections in micrometres (µm), sensor offsets and the
// plate radius in millimetres, loads in kN (the AASHTO modulus takes N),
// stresses in kPa, moduli in MPa, temperatures in °C.
//
// A value that cannot be formed is never a number: the routines return no
// value together with a reason, a short text that the caller puts after
// "warning: " in the row's status.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vardel {

// ---- Load and stress -----------------------------------------------------

// The contact stress under a load spread evenly over a circular plate:
// σ = P / (π a²); with P in kN and a in mm, σ = P · 10^6 / (π a²) kPa.
//   (50 kN, 150 mm)  -> 707.355 kPa (707.3553026...)
//   (40 kN, 150 mm)  -> 565.884 kPa
//   (50 kN, 0 mm)    -> no value
// No value when the load or the radius is not a finite number > 0.
std::optional<double> PlateStressKpa(double loadKn, double plateRadiusMm);

// The load in kN that a stress stands for on a plate of that radius, the
// inverse of PlateStressKpa: P = σ · π a² / 10^6.
//   (707.355 kPa, 150 mm) -> 50.000 kN
//   (-1 kPa, 150 mm)      -> no value
// No value when the stress or the radius is not a finite number > 0.
std::optional<double> PlateLoadKn(double stressKpa, double plateRadiusMm);

// Deflections grow in proportion to the load, so a deflection measured under
// one stress is brought to another by the ratio of the two. This is the one
// scaling rule of the survey (the run's --normalise-stress uses the same
// arithmetic): the factor in extended precision, the product rounded to
// double once.
//   NormalisationFactor(707.355, 650)   -> 1.0882385
//   NormalisedDeflectionUm(400, 1.0882385) -> 435.295
//   NormalisationFactor(707.355, 0)     -> no value (no usable stress)
// No value when either stress is not a finite number > 0.
std::optional<long double> NormalisationFactor(double referenceKpa, double measuredKpa);
double NormalisedDeflectionUm(double deflectionUm, long double factor);

// ---- Basin indices -------------------------------------------------------

// One sensor of a basin: its distance from the load's centre and its
// deflection. A sensor without a reading is left out of the basin (or given
// a deflection that is not finite, which counts as left out).
struct BasinPoint
{
    double offsetMm = 0;
    double deflectionUm = 0;
};

// The indices of one basin, each with no value when it cannot be formed.
// The sensors are found by offset; an offset matches when it is within
// 0.5 mm (files hold whole millimetres); when two sensors match, the first
// one counts.
//   sci300  = d0 − d300               (surface curvature index, µm)
//   bdi     = d300 − d600             (base damage index, µm)
//   bci     = d600 − d900             (base curvature index, µm)
//   areaMm  = 150 · (d0 + 2 d300 + 2 d600 + d900) / d0   (basin area, mm;
//             900 for a flat basin, less the more it dips; needs d0 > 0)
//   mrMpa   = 0.24 · P / (dr · r)     (AASHTO 1993 subgrade modulus, MPa,
//             P the load in N, dr the deflection in mm at offset r mm; needs
//             P > 0, r > 0 and dr > 0)
// The subgrade sensor is the outermost one with a reading unless
// subgradeOffsetMm chooses another. loadKn is the load the deflections
// stand for (after normalising, the reference load).
//   basin 0:500, 300:300, 600:180, 900:120, load 50 kN ->
//     sci300 200, bdi 120, bci 60, areaMm 150·(500+600+360+120)/500 = 474,
//     mrMpa 0.24·50000/(0.120·900) = 111.111
//   the same basin without the 600 mm sensor -> sci300 200, mrMpa 111.111,
//     no bdi, bci or areaMm; reasons "no sensor at 600 mm for bdi", ...
struct BasinIndices
{
    std::optional<double> sci300Um, bdiUm, bciUm, areaMm, mrMpa;
    int subgradeOffsetMm = 0; // the r that mrMpa used (0: none)
    std::vector<std::string> reasons; // why a value is missing, one text each
};
BasinIndices ComputeBasinIndices(const std::vector<BasinPoint> &basin, std::optional<double> loadKn,
    std::optional<double> subgradeOffsetMm = std::nullopt);

// ---- Temperature ---------------------------------------------------------

//   32 °F -> 0 °C, 212 °F -> 100 °C, -40 °F -> -40 °C
double FahrenheitToCelsius(double fahrenheit);

// The asphalt temperatures the correction is meant for; outside them the
// corrected value is still given, with a warning (a reading in °F taken for
// °C, a sensor fault).
constexpr double CorrectionLowestC = -30;
constexpr double CorrectionHighestC = 80;

// The Dutch rule that brings a measured centre deflection and curvature
// index to an asphalt temperature of 20 °C, with t = T − 20 °C:
//   d0 at 20 °C     = d0 / (1 + 0.013926 t + 0.0002298 t²)
//   sci300 at 20 °C = sci300 / (1 + 0.043535 t + 0.00098467 t²)
// Both divisors are positive for every t (their discriminants are negative),
// so every finite temperature gives a number. The rule is calibrated for
// asphalt roads around 20 °C; far from it, it is an extrapolation.
//   (d0 500, T 30)     -> 500 / 1.16224 = 430.204
//   (sci300 200, T 30) -> 200 / 1.533817 = 130.394
//   (d0 500, T 20)     -> 500 (t = 0)
struct Corrected
{
    std::optional<double> value;
    std::string reason; // empty, or why the value is missing or doubtful
};
double D0TemperatureDivisor(double asphaltC);
double Sci300TemperatureDivisor(double asphaltC);
// No value with a reason when the input or the temperature is missing or
// not finite; a value and a reason when T lies outside -30..80 °C.
Corrected D0At20C(std::optional<double> d0Um, std::optional<double> asphaltC);
Corrected Sci300At20C(std::optional<double> sci300Um, std::optional<double> asphaltC);

} // namespace vardel

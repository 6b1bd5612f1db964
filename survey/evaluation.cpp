#include "survey/evaluation.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace vardel {

namespace {

bool Positive(double v)
{
    return std::isfinite(v) && v > 0;
}

std::string Millimetres(double offsetMm)
{
    const long rounded = std::lround(offsetMm);
    return std::to_string(rounded) + " mm";
}

// The first sensor within half a millimetre of the offset.
const BasinPoint *SensorAt(const std::vector<BasinPoint> &basin, double offsetMm)
{
    for (const BasinPoint &p : basin)
        if (std::isfinite(p.offsetMm) && std::fabs(p.offsetMm - offsetMm) <= 0.5
            && std::isfinite(p.deflectionUm))
            return &p;
    return nullptr;
}

} // namespace

std::optional<double> PlateStressKpa(double loadKn, double plateRadiusMm)
{
    if (!Positive(loadKn) || !Positive(plateRadiusMm))
        return std::nullopt;
    // kN / mm² is 10^9 kPa, kN · 10^6 / mm² is kPa after the 10^-3.
    const long double area = std::numbers::pi_v<long double> * plateRadiusMm * plateRadiusMm;
    return static_cast<double>(loadKn * 1e6L / area);
}

std::optional<double> PlateLoadKn(double stressKpa, double plateRadiusMm)
{
    if (!Positive(stressKpa) || !Positive(plateRadiusMm))
        return std::nullopt;
    const long double area = std::numbers::pi_v<long double> * plateRadiusMm * plateRadiusMm;
    return static_cast<double>(stressKpa * area / 1e6L);
}

std::optional<long double> NormalisationFactor(double referenceKpa, double measuredKpa)
{
    if (!Positive(referenceKpa) || !Positive(measuredKpa))
        return std::nullopt;
    return static_cast<long double>(referenceKpa) / measuredKpa;
}

double NormalisedDeflectionUm(double deflectionUm, long double factor)
{
    return static_cast<double>(deflectionUm * factor);
}

BasinIndices ComputeBasinIndices(const std::vector<BasinPoint> &basin, std::optional<double> loadKn,
    std::optional<double> subgradeOffsetMm)
{
    BasinIndices out;
    const BasinPoint *d0 = SensorAt(basin, 0);
    const BasinPoint *d300 = SensorAt(basin, 300);
    const BasinPoint *d600 = SensorAt(basin, 600);
    const BasinPoint *d900 = SensorAt(basin, 900);
    auto missing
        = [&](const char *index, const std::initializer_list<std::pair<const BasinPoint *, int>> &sensors) {
              for (const auto &[sensor, offset] : sensors)
                  if (!sensor) {
                      out.reasons.push_back("no sensor at " + std::to_string(offset) + " mm for " + index);
                      return true;
                  }
              return false;
          };
    if (!missing("sci300", { { d0, 0 }, { d300, 300 } }))
        out.sci300Um = d0->deflectionUm - d300->deflectionUm;
    if (!missing("bdi", { { d300, 300 }, { d600, 600 } }))
        out.bdiUm = d300->deflectionUm - d600->deflectionUm;
    if (!missing("bci", { { d600, 600 }, { d900, 900 } }))
        out.bciUm = d600->deflectionUm - d900->deflectionUm;
    if (!missing("area_mm", { { d0, 0 }, { d300, 300 }, { d600, 600 }, { d900, 900 } })) {
        if (d0->deflectionUm > 0)
            out.areaMm = static_cast<double>(150.0L
                * (static_cast<long double>(d0->deflectionUm) + 2.0L * d300->deflectionUm
                    + 2.0L * d600->deflectionUm + d900->deflectionUm)
                / d0->deflectionUm);
        else
            out.reasons.push_back("d0 not above 0 for area_mm");
    }

    // The subgrade sensor: the chosen offset, else the outermost reading.
    const BasinPoint *outer = nullptr;
    if (subgradeOffsetMm && !std::isfinite(*subgradeOffsetMm)) {
        out.reasons.push_back("no subgrade offset for mr_mpa");
    } else if (subgradeOffsetMm) {
        outer = SensorAt(basin, *subgradeOffsetMm);
        if (!outer)
            out.reasons.push_back("no sensor at " + Millimetres(*subgradeOffsetMm) + " for mr_mpa");
    } else {
        for (const BasinPoint &p : basin)
            if (std::isfinite(p.offsetMm) && std::isfinite(p.deflectionUm)
                && (!outer || p.offsetMm > outer->offsetMm))
                outer = &p;
        if (!outer)
            out.reasons.push_back("no sensor for mr_mpa");
    }
    if (outer) {
        if (!(outer->offsetMm > 0))
            out.reasons.push_back("no sensor away from the load for mr_mpa");
        else if (!(outer->deflectionUm > 0))
            out.reasons.push_back(
                "deflection at " + Millimetres(outer->offsetMm) + " not above 0 for mr_mpa");
        else if (!loadKn || !Positive(*loadKn))
            out.reasons.push_back("no load for mr_mpa");
        else {
            // 0.24 P / (dr r): N over mm · mm is MPa; dr from µm to mm.
            const long double loadN = *loadKn * 1000.0L;
            const long double drMm = outer->deflectionUm / 1000.0L;
            out.mrMpa = static_cast<double>(0.24L * loadN / (drMm * outer->offsetMm));
            out.subgradeOffsetMm = static_cast<int>(std::lround(outer->offsetMm));
        }
    }
    return out;
}

double FahrenheitToCelsius(double fahrenheit)
{
    return (fahrenheit - 32) * 5 / 9;
}

double D0TemperatureDivisor(double asphaltC)
{
    const double t = asphaltC - 20;
    return 1 + 0.013926 * t + 0.0002298 * t * t;
}

double Sci300TemperatureDivisor(double asphaltC)
{
    const double t = asphaltC - 20;
    return 1 + 0.043535 * t + 0.00098467 * t * t;
}

namespace {

Corrected CorrectTo20C(
    std::optional<double> value, std::optional<double> asphaltC, const char *name, double (*divisor)(double))
{
    Corrected out;
    if (!value || !std::isfinite(*value)) {
        out.reason = std::string("no ") + name + " to correct to 20 °C";
        return out;
    }
    if (!asphaltC || !std::isfinite(*asphaltC)) {
        out.reason = std::string("no asphalt temperature for ") + name + "_20c";
        return out;
    }
    out.value = *value / divisor(*asphaltC);
    if (*asphaltC < CorrectionLowestC || *asphaltC > CorrectionHighestC) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", *asphaltC);
        out.reason = std::string("asphalt temperature ") + text + " °C outside -30..80 °C";
    }
    return out;
}

} // namespace

Corrected D0At20C(std::optional<double> d0Um, std::optional<double> asphaltC)
{
    return CorrectTo20C(d0Um, asphaltC, "d0", D0TemperatureDivisor);
}

Corrected Sci300At20C(std::optional<double> sci300Um, std::optional<double> asphaltC)
{
    return CorrectTo20C(sci300Um, asphaltC, "sci300", Sci300TemperatureDivisor);
}

} // namespace vardel

#include "model/fatigue.h"

#include <cmath>

#include "model/extended.h" // the 80-bit type is required
#include "model/fpu.h"

namespace vardel {

namespace {

constexpr long double kPsiPerMpa = 145.0377377L; // 1 MPa = 1e6 / 6894.757 psi
constexpr long double kCmPerInch = 2.54L;

struct Names
{
    FatigueModel model;
    std::string_view name;
};
constexpr Names kNames[] = {
    { FatigueModel::AsphaltInstitute, "ai" },
    { FatigueModel::Shell, "shell" },
    { FatigueModel::Mepdg, "mepdg" },
};

// The thickness correction of the bottom-up cracking model: falls from
// 1 / 0.000398 = 2512.6 for thin layers to 1 / 0.004 = 250 for thick ones,
// most steeply around 11.02 / 3.49 = 3.16 in (8 cm).
long double MepdgK1(long double thicknessCm)
{
    const long double inches = thicknessCm / kCmPerInch;
    return 1.0L / (0.000398L + 0.003602L / (1.0L + std::exp(11.02L - 3.49L * inches)));
}

// The mix correction C = 10^M: 1 when Vb / (Va + Vb) = 0.69.
long double MepdgC(MixVolumetrics mix)
{
    const long double m = 4.84L * (mix.binderPct / (mix.airVoidsPct + mix.binderPct) - 0.69L);
    return std::pow(10.0L, m);
}

} // namespace

std::optional<FatigueModel> FatigueModelFromName(std::string_view name)
{
    for (const Names &entry : kNames)
        if (entry.name == name)
            return entry.model;
    return std::nullopt;
}

std::string_view FatigueModelName(FatigueModel model)
{
    for (const Names &entry : kNames)
        if (entry.model == model)
            return entry.name;
    return {};
}

std::optional<long double> FatigueLife(FatigueModel model, long double strain, long double modulusMpa,
    long double thicknessCm, MixVolumetrics mix)
{
    if (!std::isfinite(strain) || !std::isfinite(modulusMpa) || strain <= 0 || modulusMpa <= 0)
        return std::nullopt;
    if (model == FatigueModel::Mepdg
        && (!std::isfinite(thicknessCm) || !std::isfinite(mix.airVoidsPct) || !std::isfinite(mix.binderPct)
            || thicknessCm <= 0 || mix.airVoidsPct < 0 || mix.binderPct <= 0))
        return std::nullopt;

    const int before = fpu::RaisedFlags();
    const long double psi = modulusMpa * kPsiPerMpa;
    long double life = 0;
    switch (model) {
    case FatigueModel::AsphaltInstitute:
        life = 0.0796L * std::pow(strain, -3.291L) * std::pow(psi, -0.854L);
        break;
    case FatigueModel::Shell:
        life = 0.0685L * std::pow(strain, -5.671L) * std::pow(psi, -2.363L);
        break;
    case FatigueModel::Mepdg:
        life = 0.00432L * MepdgK1(thicknessCm) * MepdgC(mix) * std::pow(strain, -3.9492L)
            * std::pow(psi, -1.281L);
        break;
    }
    if (!std::isfinite(life)) {
        // A strain or modulus near the ends of the extended range: no life to
        // give, and no overflow left standing for the caller.
        std::feclearexcept(fpu::kReported & ~before);
        return std::nullopt;
    }
    return life;
}

} // namespace vardel

// Fatigue life of the asphalt layer from the strain at its bottom fibre.
// Standard library only.
#pragma once

#include <optional>
#include <string_view>

namespace vardel {

enum class FatigueModel { AsphaltInstitute, Shell, Mepdg };

// "ai", "shell", "mepdg" and back; no value for any other name.
std::optional<FatigueModel> FatigueModelFromName(std::string_view name);
std::string_view FatigueModelName(FatigueModel model);

struct MixVolumetrics
{
    long double airVoidsPct = 5; // Va
    long double binderPct = 11; // Vb, effective binder
};

// Load repetitions to fatigue cracking from the tensile strain at the bottom
// of the asphalt layer (dimensionless, > 0) and the layer modulus in MPa
// (converted at 1 MPa = 145.0377377 psi):
//   ai:    Nf = 0.0796 · ε^-3.291 · E_psi^-0.854
//   shell: Nf = 0.0685 · ε^-5.671 · E_psi^-2.363
//   mepdg: Nf = 0.00432 · k1 · C · ε^-3.9492 · E_psi^-1.281,
//          k1 = 1 / (0.000398 + 0.003602 / (1 + exp(11.02 − 3.49 · h_in))),
//          C = 10^M, M = 4.84 · (Vb / (Va + Vb) − 0.69), h_in = h / 2.54
// No value when ε <= 0 (no tension at the bottom fibre), E <= 0, or an input
// is not finite.
std::optional<long double> FatigueLife(FatigueModel model, long double strain, long double modulusMpa,
    long double thicknessCm, MixVolumetrics mix = {});

} // namespace vardel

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
// of the asphalt layer (dimensionless, > 0) and the layer modulus in MPa,
// in extended precision. The models are defined with E in psi:
// 1 MPa = 145.0377377 psi (10^6 / 6894.757).
//   ai:    Asphalt Institute
//          Nf = 0.0796 · ε^-3.291 · E_psi^-0.854
//   shell: Shell
//          Nf = 0.0685 · ε^-5.671 · E_psi^-2.363
//   mepdg: NCHRP 1-37A (MEPDG) bottom-up cracking
//          Nf = 0.00432 · k1 · C · ε^-3.9492 · E_psi^-1.281,
//          k1 = 1 / (0.000398 + 0.003602 / (1 + exp(11.02 − 3.49 · h_in))),
//          C = 10^M, M = 4.84 · (Vb / (Va + Vb) − 0.69), h_in = h_cm / 2.54
//          (k1 falls from 2512.6 for thin layers to 250 for thick ones;
//          C = 1 when Vb / (Va + Vb) = 0.69)
// No value when ε <= 0 (no tension at the bottom fibre), E <= 0, the result
// or an input the model uses is not finite, or, for mepdg, h <= 0, Va < 0 or
// Vb <= 0. A rejected life leaves the caller's floating-point flags as found.
//   (ai,    ε 1e-4, E 3000 MPa)                   -> 17764243.9142761
//   (shell, ε 1e-4, E 3000 MPa)                   -> 156918230.955928
//   (mepdg, ε 1e-4, E 3000 MPa, h 10 cm, Va 5, Vb 11)
//           -> k1 264.731177970266, C 0.972523266236347, Nf 416811150.685882
//   (mepdg, same, h 25 cm) -> k1 250.000000016602, Nf 393617361.118282
//   (ai,    ε 0, E 3000 MPa)                      -> no value
std::optional<long double> FatigueLife(FatigueModel model, long double strain, long double modulusMpa,
    long double thicknessCm, MixVolumetrics mix = {});

} // namespace vardel

// The measured basin of ALVA's back-calculation example, shared by the two
// back-calculation benchmarks: 9 sensors on a 150 mm plate at 0.7 MPa over a
// road of 161 mm and 260 mm on the subgrade, ν 0.35. Also the RMS that our
// model gives a set of moduli for it, and ALVA's own back-calculation of it,
// run and read back.
#pragma once

#include "bench/alva_peer.h"
#include "elastic/basin.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

inline const std::vector<double> kBasinOffsets { 0, 200, 300, 450, 600, 900, 1200, 1500, 1800 };
inline const std::vector<double> kBasinMeasured { 298.9, 244.2, 220.07, 175.0, 138.0, 97.3, 72.2, 57.4,
    47.6 };

// The RMS (%) of the measured basin against our model's for these moduli.
inline double BasinRmsPct(const std::vector<double> &moduli)
{
    using namespace vardel::elastic;
    const SurfaceBasin basin(
        { { 161, 260 }, { 0.35, 0.35, 0.35 }, 150, kBasinOffsets }, moduli, moduli.back());
    std::vector<double> d(kBasinOffsets.size());
    basin.Deflections(moduli.data(), 0.7, d.data());
    double sum = 0;
    for (std::size_t j = 0; j < d.size(); ++j) {
        const double r = (1000 * d[j] - kBasinMeasured[j]) / kBasinMeasured[j];
        sum += r * r;
    }
    return 100 * std::sqrt(sum / double(d.size()));
}

// ALVA's back-calculation of the measured basin; seconds 0 when it did not
// run (output then holds what it printed).
struct AlvaBackcalc
{
    double seconds = 0;
    int evaluations = 0;
    std::vector<double> moduli = std::vector<double>(3);
    std::string output;
};

inline AlvaBackcalc RunAlvaBackcalc()
{
    AlvaBackcalc result;
    result.output = RunAlva("backcalc");
    std::istringstream in(result.output);
    std::string word;
    in >> word >> result.seconds >> result.evaluations >> result.moduli[0] >> result.moduli[1]
        >> result.moduli[2];
    if (word != "backcalc" || !(result.seconds > 0))
        result.seconds = 0;
    return result;
}

// Runs ALVA's back-calculation and prints what it found beside the RMS of
// our moduli for the same basin. Seconds 0 when it did not run: `status` is
// then what the benchmark ends with (0: ALVA is missing, as it said; 1: it
// failed).
inline AlvaBackcalc RunAndReportAlvaBackcalc(const std::vector<double> &ours, int &status)
{
    AlvaBackcalc alva;
    status = 0;
    if (const std::string missing = AlvaMissing(); !missing.empty()) {
        std::printf("ALVA skipped: %s\n", missing.c_str());
        return alva;
    }
    std::printf("running ALVA's back-calculation (a minute or more)...\n");
    std::fflush(stdout);
    alva = RunAlvaBackcalc();
    if (alva.seconds == 0) {
        std::printf("ALVA did not run: %s\n", alva.output.c_str());
        status = 1;
        return alva;
    }
    std::printf("  ALVA: %.1f s, %d evaluations, E = %.1f, %.1f, %.1f MPa\n", alva.seconds, alva.evaluations,
        alva.moduli[0], alva.moduli[1], alva.moduli[2]);
    std::printf("  RMS by our model: ours %.6f %%, ALVA's moduli %.6f %%  (target: ours <= ALVA's)\n",
        BasinRmsPct(ours), BasinRmsPct(alva.moduli));
    return alva;
}

} // namespace bench

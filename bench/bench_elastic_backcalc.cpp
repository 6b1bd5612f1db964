// Back-calculation of layer moduli from a measured 9-sensor basin (ALVA's
// example: 161 mm and 260 mm over the subgrade, ν 0.35, 0.7 MPa on a 150 mm
// plate) against ALVA's own back-calculation (Nelder-Mead on log moduli over
// its full integration) measured in the same run. Ours is timed three ways:
// one basin alone on one core; one basin within a survey (1600 basins of that
// geometry, each the measured one scaled and disturbed by up to 1 %, fitted
// on both cores with one calculator, the wall time divided by the basins);
// and the calculator's preparation. Target: a basin within a survey at most
// 1/10 000 of ALVA's time, ending at an equal or lower RMS (both moduli sets
// judged by our model, whose integration is the more accurate).
//
//   build/bench/bench_elastic_backcalc [basins]      (default 1600)
#include "bench/alva_backcalc.h"
#include "bench/process_run.h"
#include "elastic/backcalc.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace vardel::elastic;

const std::vector<double> &Offsets = bench::kBasinOffsets;
const std::vector<double> &Measured = bench::kBasinMeasured;

BackcalcSetup Setup()
{
    return { { 161, 260 }, { 0.35, 0.35, 0.35 }, { { 500, 30000 }, { 50, 5000 }, { 10, 1000 } }, 150,
        Offsets };
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 1600;

    auto start = std::chrono::steady_clock::now();
    const BackCalculator calculator(Setup());
    const double prepareSeconds = Seconds(start);

    // One basin alone.
    BackcalcResult fit;
    std::vector<double> single;
    for (int r = 0; r < 15; ++r) {
        start = std::chrono::steady_clock::now();
        fit = calculator.Fit(0.7, Measured);
        single.push_back(Seconds(start));
    }
    const double singleSeconds = bench::Median(single);

    // A survey: deterministic variations of the basin, on both cores.
    std::vector<std::vector<double>> basins(count);
    std::uint64_t state = 20041;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(state >> 11) / double(1ULL << 53);
    };
    for (std::vector<double> &b : basins) {
        const double scale = 0.7 + 0.6 * next();
        for (const double d : Measured)
            b.push_back(d * scale * (0.99 + 0.02 * next()));
    }
    std::vector<double> rms(count);
    std::atomic<int> nextBasin { 0 };
    start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < 2; ++t) {
        workers.emplace_back([&] {
            for (int i = nextBasin++; i < count; i = nextBasin++)
                rms[i] = calculator.Fit(0.7, basins[i]).rmsPct;
        });
    }
    for (std::thread &w : workers)
        w.join();
    const double surveySeconds = Seconds(start) / count;
    double worst = 0;
    for (const double r : rms)
        worst = std::max(worst, r);

    std::printf("back-calculation, 9-sensor basin, three layers\n");
    std::printf("  preparing the calculator (once per geometry): %8.1f us\n", prepareSeconds * 1e6);
    std::printf(
        "  one basin alone, one core (median of 15):    %8.1f us  (%d iterations, %d basins computed)\n",
        singleSeconds * 1e6, fit.iterations, fit.basins);
    std::printf("  one basin within a %d-basin survey, 2 cores: %8.1f us  (worst RMS %.2f %%)\n", count,
        surveySeconds * 1e6, worst);
    std::printf("  fitted E = %.1f, %.1f, %.1f MPa, RMS %.4f %%\n", fit.modulusMpa[0], fit.modulusMpa[1],
        fit.modulusMpa[2], fit.rmsPct);
    std::printf("  strains: top layer %.4g, subgrade %.4g\n", fit.strainTop, fit.strainSubgrade);

    int status = 0;
    const bench::AlvaBackcalc alva = bench::RunAndReportAlvaBackcalc(fit.modulusMpa, status);
    if (alva.seconds == 0)
        return status;
    std::printf(
        "ratio ALVA / one basin within a survey: %8.0f   (target >= 10000)\n", alva.seconds / surveySeconds);
    std::printf("ratio ALVA / one basin alone, one core: %8.0f\n", alva.seconds / singleSeconds);
    return 0;
}

// A 9-sensor surface basin of a three-layer road (150 mm at 3000 MPa, 600 mm
// at 200 MPa, subgrade 40 MPa; 0.707 MPa on a 150 mm plate; sensors at 0 to
// 1800 mm), computed by the layered model in-process and by vardel-layers as
// a whole process, against ALVA's full integration (its defaults) measured
// in the same run. Targets: in-process at least 1000 times faster than ALVA;
// vardel-layers, start-up included, at most 1/100 of ALVA's in-process time.
// Also prints the largest difference between the two basins (ALVA's own
// integration error is about 1e-4 mm).
//
//   build/bench/bench_elastic_forward [process runs]      (default 21)
#include "bench/alva_peer.h"
#include "bench/process_run.h"
#include "elastic/basin.h"
#include "elastic/layered.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::vector<double> Offsets { 0, 200, 300, 450, 600, 900, 1200, 1500, 1800 };

template <class F> double MedianSeconds(int runs, int repeat, F f)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < repeat; ++k)
            f();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeat);
    }
    return bench::Median(times);
}

} // namespace

int main(int argc, char **argv)
{
    const int processRuns = argc > 1 ? std::atoi(argv[1]) : 21;
    using namespace vardel::elastic;
    const Structure road { { { 150, 3000, 0.30 }, { 600, 200, 0.35 }, { 0, 40, 0.40 } }, {} };
    const std::vector<Load> load { { 0, 0, 0.707, 150 } };
    std::vector<Point> points;
    for (const double r : Offsets)
        points.push_back({ r, 0, 0 });

    // In-process: the basin from nothing (quadrature and Bessel factors
    // included), and the full response at the nine points.
    std::vector<double> basin(Offsets.size());
    const double moduli[] = { 3000, 200, 40 };
    const double basinSeconds = MedianSeconds(15, 20, [&] {
        const SurfaceBasin prepared(
            { { 150, 600 }, { 0.30, 0.35, 0.40 }, 150, Offsets }, { 3000, 200, 40 }, 40);
        prepared.Deflections(moduli, 0.707, basin.data());
    });
    std::vector<Response> full;
    const double fullSeconds = MedianSeconds(15, 5, [&] { full = ComputeResponses(road, load, points); });

    // vardel-layers: the same nine points, output to /dev/null.
    std::vector<std::string> command { bench::OwnDirectory() + "/../app/layers/vardel-layers", "--layer",
        "150,3000,0.30", "--layer", "600,200,0.35", "--layer", "inf,40,0.40", "--load", "0,0,0.707,150" };
    for (const double r : Offsets) {
        command.push_back("--point");
        command.push_back(std::to_string(int(r)) + ",0,0");
    }
    bench::ProcessOptions quiet;
    quiet.quietStdout = true;
    std::vector<double> processTimes;
    for (int i = 0; i < processRuns; ++i) {
        const bench::ProcessRun run = bench::RunProcess(command, quiet);
        if (!run.EndedWith(0)) {
            std::printf("vardel-layers failed (status %d)\n", run.status);
            return 1;
        }
        processTimes.push_back(run.seconds);
    }
    const double processSeconds = bench::Median(processTimes);

    std::printf("9-sensor basin, three-layer road\n");
    std::printf("  in-process basin (prepared from nothing): %10.1f us\n", basinSeconds * 1e6);
    std::printf("  in-process full response at 9 points:     %10.1f us\n", fullSeconds * 1e6);
    std::printf("  vardel-layers, whole process (median):    %10.1f us\n", processSeconds * 1e6);

    if (const std::string missing = bench::AlvaMissing(); !missing.empty()) {
        std::printf("ALVA skipped: %s\n", missing.c_str());
        return 0;
    }
    const std::string alva = bench::RunAlva("forward");
    std::istringstream in(alva);
    std::string word;
    double alvaSeconds = 0;
    in >> word >> alvaSeconds;
    if (word != "forward" || alvaSeconds <= 0) {
        std::printf("ALVA did not run: %s\n", alva.c_str());
        return 1;
    }
    std::vector<double> alvaBasin(Offsets.size());
    in >> word;
    for (double &d : alvaBasin)
        in >> d;
    double difference = 0;
    for (std::size_t j = 0; j < Offsets.size(); ++j)
        difference = std::max(difference, std::fabs(alvaBasin[j] - basin[j]));
    std::printf("  ALVA in-process (median of 3):            %10.1f us\n", alvaSeconds * 1e6);
    std::printf("  largest |uz - uz ALVA|: %.2e mm\n", difference);
    std::printf("ratio ALVA / in-process basin:     %8.0f   (target >= 1000)\n", alvaSeconds / basinSeconds);
    std::printf("ratio ALVA / in-process full:      %8.0f\n", alvaSeconds / fullSeconds);
    std::printf(
        "ratio ALVA / vardel-layers process: %7.0f   (target >= 100)\n", alvaSeconds / processSeconds);
    return 0;
}

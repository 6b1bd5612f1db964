// Start-up to the first painted main window and exit, whole process, on the
// offscreen platform: metodo_vardel against a minimal Qt Widgets program of
// the same window size (startup_peer), run alternately in the same session.
// Prints the medians of wall time and peak memory and the two figures the
// targets name: time ratio (target <= 1.15) and extra peak memory (<= 5 MB).
// The CPU time ratio is printed too: when other work shares the processors,
// it shows what wall time alone blurs.
//
//   build/bench/bench_startup [runs]     (default 21 runs of each)
#include "bench/process_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bench::ProcessRun runOnce(const std::string &program)
{
    bench::ProcessOptions options;
    options.quietStderr = true; // the messages only clutter the report
    options.environment = { { "QT_QPA_PLATFORM", "offscreen" }, { "VARDEL_EXIT_AFTER_FIRST_PAINT", "1" } };
    return bench::RunProcess({ program }, options);
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
    const std::string directory = bench::OwnDirectory();
    const std::string program = directory + "/../app/metodo_vardel";
    const std::string peer = directory + "/startup_peer";

    for (const std::string *p : { &program, &peer }) {
        const bench::ProcessRun warm = runOnce(*p); // warms the caches; also checks the program ends cleanly
        if (!WIFEXITED(warm.status) || WEXITSTATUS(warm.status) != 0) {
            std::fprintf(stderr, "bench_startup: %s did not end with exit code 0\n", p->c_str());
            return 1;
        }
    }

    std::vector<double> programTime, peerTime, programCpu, peerCpu;
    std::vector<long> programPeak, peerPeak;
    for (int i = 0; i < runs; ++i) {
        const bench::ProcessRun a = runOnce(program);
        const bench::ProcessRun b = runOnce(peer);
        programTime.push_back(a.seconds);
        programPeak.push_back(a.peakKb);
        programCpu.push_back(a.cpuSeconds);
        peerCpu.push_back(b.cpuSeconds);
        peerTime.push_back(b.seconds);
        peerPeak.push_back(b.peakKb);
    }

    const double timeA = bench::Median(programTime), timeB = bench::Median(peerTime);
    const long peakA = bench::Median(programPeak), peakB = bench::Median(peerPeak);
    const double cpuA = bench::Median(programCpu), cpuB = bench::Median(peerCpu);
    const double ratio = timeA / timeB;
    const double extraMb = double(peakA - peakB) / 1024.0;
    std::printf("start-up to first paint and exit, offscreen, median of %d runs each\n", runs);
    std::printf("  metodo_vardel  %7.1f ms wall  %7.1f ms cpu  %7.1f MB peak\n", timeA * 1e3, cpuA * 1e3,
        double(peakA) / 1024.0);
    std::printf("  startup_peer   %7.1f ms wall  %7.1f ms cpu  %7.1f MB peak\n", timeB * 1e3, cpuB * 1e3,
        double(peakB) / 1024.0);
    std::printf("  time ratio     %7.2f    (target <= 1.15) %s\n", ratio, ratio <= 1.15 ? "ok" : "OVER");
    std::printf("  cpu time ratio %7.2f    (for reference on a busy machine)\n", cpuA / cpuB);
    std::printf("  extra memory   %7.1f MB (target <= 5.0) %s\n", extraMb, extraMb <= 5.0 ? "ok" : "OVER");
    return 0;
}

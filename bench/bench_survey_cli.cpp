// A million-row survey through vardel-survey against mawk doing the same
// arithmetic in double: R from d0 and d300 (x = 300 mm), x = L / (2R),
// b = atan2(x, sqrt(1 - x^2)) · 2(h - N + R), strain = b / L - 1, every number
// printed with "%.15g". Both read the same generated file (station,d0,d300)
// and write a real file beside it, as users do, alternately, in the same
// run: vardel-survey with -o (its atomic write and fsync included), mawk
// through its standard output. Prints the medians, the time ratio (target
// <= 0.25), vardel-survey's peak memory (target <= 30 MB, from wait4) and
// the machine's load before and after, for a figure taken on a busy
// machine. VARDEL_SURVEY_THREADS passes on to vardel-survey.
//
//   build/bench/bench_survey_cli [runs [rows]]     (default 5 runs of 1000000 rows)
#include "bench/process_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Deterministic and road-like: a station every 5 m, d0 from 150 to 900 µm
// drifting along the road, d300 from 45 to 85 % of it, one decimal each.
bool writeSurvey(const std::string &path, long rows)
{
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    std::fputs("station,d0,d300\n", file);
    std::uint64_t state = 20041;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(state >> 11) / double(1ULL << 53); // [0, 1)
    };
    double level = 400;
    for (long i = 0; i < rows; ++i) {
        level = std::clamp(level + (next() - 0.5) * 40, 150.0, 900.0);
        const double d0 = level * (0.9 + 0.2 * next());
        const double d300 = d0 * (0.45 + 0.4 * next());
        std::fprintf(file, "%ld,%.1f,%.1f\n", i * 5, d0, d300);
    }
    return std::fclose(file) == 0;
}

const char *const kMawkProgram = R"(BEGIN { FS = ","; h = 10; n = h / 2; x = 300; L = 2 * x / 10
  print "station,d0_um,dx_um,x_mm,R_m,L_cm,h_cm,N_cm,b_cm,strain,status" }
FNR == 1 { next }
{
  D = $2 - $3
  if (D <= 0) { printf "%s,%.15g,%.15g,%d,,%.15g,%.15g,%.15g,,,error\n", $1, $2, $3, x, L, h, n; next }
  xu = x * 1000
  R = (xu * xu + D * D) / (2 * D) / 1e6
  Rc = R * 100
  s = L / (2 * Rc)
  b = atan2(s, sqrt(1 - s * s)) * ((h - n + Rc) * 2)
  printf "%s,%.15g,%.15g,%d,%.15g,%.15g,%.15g,%.15g,%.15g,%.15g,ok\n", $1, $2, $3, x, R, L, h, n, b, b / L - 1
})";

// The first three fields of /proc/loadavg: "1.52 0.80 0.41".
std::string loadAverage()
{
    std::FILE *file = std::fopen("/proc/loadavg", "r");
    if (!file)
        return "unknown";
    char text[128] = {};
    const bool read = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    std::string load = read ? text : "unknown";
    std::size_t end = 0;
    for (int field = 0; field < 3 && end != std::string::npos; ++field)
        end = load.find(' ', end + (field > 0));
    return load.substr(0, end);
}

long lineCount(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return -1;
    long lines = 0;
    char buffer[1 << 16];
    while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, file))
        lines += std::count(buffer, buffer + count, '\n');
    std::fclose(file);
    return lines;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const long rows = argc > 2 ? std::max(1L, std::atol(argv[2])) : 1000000L;
    const std::string program = bench::OwnDirectory() + "/../app/survey/vardel-survey";

    const char *temp = std::getenv("TMPDIR");
    std::string directory = std::string(temp && *temp ? temp : "/tmp") + "/bench_survey_cli.XXXXXX";
    if (!mkdtemp(directory.data())) {
        std::perror("bench_survey_cli: mkdtemp");
        return 1;
    }
    const std::string survey = directory + "/survey.csv";
    if (!writeSurvey(survey, rows)) {
        std::fprintf(stderr, "bench_survey_cli: cannot write %s\n", survey.c_str());
        return 1;
    }

    const std::string ourOutput = directory + "/ours.csv", peerOutput = directory + "/mawk.csv";
    const std::vector<std::string> ours
        = { program, "--quiet", "--thickness", "10", survey, "-o", ourOutput };
    const std::vector<std::string> peer = { "mawk", kMawkProgram, survey };

    bench::ProcessOptions quiet;
    quiet.quietStdout = true;
    bench::ProcessOptions toFile;
    toFile.stdoutPath = peerOutput;
    const std::string loadBefore = loadAverage();
    std::vector<bench::ProcessRun> ourRuns, peerRuns;
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        ourRuns.push_back(bench::RunProcess(ours, quiet));
        peerRuns.push_back(bench::RunProcess(peer, toFile));
        failures += !ourRuns.back().EndedWith(0) + !peerRuns.back().EndedWith(0);
    }
    const std::string loadAfter = loadAverage();
    // Both wrote their whole output: a row per drop and the header.
    for (const std::string &output : { ourOutput, peerOutput })
        if (const long lines = lineCount(output); lines != rows + 1) {
            std::fprintf(
                stderr, "bench_survey_cli: %s has %ld lines, not %ld\n", output.c_str(), lines, rows + 1);
            ++failures;
        }
    for (const std::string &file : { survey, ourOutput, peerOutput })
        std::remove(file.c_str());
    rmdir(directory.c_str());
    if (failures > 0) {
        std::fprintf(stderr, "bench_survey_cli: %d runs did not end with exit code 0 (is mawk installed?)\n",
            failures);
        return 1;
    }

    std::vector<double> ourSeconds, peerSeconds, ourCpu, peerCpu;
    std::vector<long> ourPeak;
    for (const bench::ProcessRun &r : ourRuns) {
        ourSeconds.push_back(r.seconds);
        ourCpu.push_back(r.cpuSeconds);
        ourPeak.push_back(r.peakKb);
    }
    for (const bench::ProcessRun &r : peerRuns) {
        peerSeconds.push_back(r.seconds);
        peerCpu.push_back(r.cpuSeconds);
    }
    const double ours_s = bench::Median(ourSeconds), peer_s = bench::Median(peerSeconds);
    const double peakMb = double(*std::max_element(ourPeak.begin(), ourPeak.end())) / 1024.0;
    std::printf("%ld rows, %d runs each (medians)\n", rows, runs);
    std::printf("  vardel-survey  %.3f s wall  %.3f s cpu  %.0f rows/s\n", ours_s, bench::Median(ourCpu),
        double(rows) / ours_s);
    std::printf("  mawk           %.3f s wall  %.3f s cpu  %.0f rows/s\n", peer_s, bench::Median(peerCpu),
        double(rows) / peer_s);
    std::printf("time ratio (vardel-survey / mawk): %.3f   target <= 0.25\n", ours_s / peer_s);
    std::printf("cpu ratio:                         %.3f\n", bench::Median(ourCpu) / bench::Median(peerCpu));
    std::printf("peak memory of vardel-survey:      %.1f MB   target <= 30 MB\n", peakMb);
    std::printf("load average before: %s, after: %s (on %ld cores)\n", loadBefore.c_str(), loadAfter.c_str(),
        sysconf(_SC_NPROCESSORS_ONLN));
    return 0;
}

// Back-calculation within a survey, as an engineer runs it: vardel-survey
// --backcalc on a 1600-drop survey of 9-sensor basins of a three-layer road
// (the basin of ALVA's back-calculation example, 161 mm and 260 mm over the
// subgrade, ν 0.35, each drop's basin scaled and disturbed by up to 1 %),
// the whole process timed (start-up, reading, fitting, writing) and divided
// by the drops, against ALVA's back-calculation of the one basin (Nelder-Mead
// on log moduli over its full integration) measured in the same run. The
// survey command uses the threads it is built to use (VARDEL_SURVEY_THREADS,
// else every core); the CPU time over the wall time shows how many worked.
// Target: a drop within the survey at most 1/10 000 of ALVA's time, ending
// at an equal or lower RMS (both moduli sets judged by our model). A survey
// four times as long shows whether the peak memory stays flat.
//
//   build/bench/bench_survey_backcalc [drops]      (default 1600)
#include "bench/alva_backcalc.h"
#include "bench/process_run.h"
#include "elastic/basin.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::vector<double> &Offsets = bench::kBasinOffsets;
const std::vector<double> &Measured = bench::kBasinMeasured;

// The survey CSV: the first drop is the measured basin itself, the others
// deterministic variations of it.
void WriteSurvey(const std::string &path, int drops)
{
    std::ofstream out(path);
    out << "station,drop,stress_kpa";
    for (double offset : Offsets)
        out << ",d" << offset;
    out << '\n';
    std::uint64_t state = 20041;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(state >> 11) / double(1ULL << 53);
    };
    char text[32];
    for (int i = 0; i < drops; ++i) {
        const double scale = i == 0 ? 1 : 0.7 + 0.6 * next();
        out << i / 3 * 25 << ',' << i % 3 + 1 << ",700";
        for (const double d : Measured) {
            std::snprintf(text, sizeof text, "%.2f", i == 0 ? d : d * scale * (0.99 + 0.02 * next()));
            out << ',' << text;
        }
        out << '\n';
    }
}

// The values of a column of the output's first row.
double FirstRowValue(const std::string &path, const std::string &column)
{
    std::ifstream in(path);
    std::string header, row;
    std::getline(in, header);
    std::getline(in, row);
    std::istringstream names(header), values(row);
    std::string name, value;
    while (std::getline(names, name, ',') && std::getline(values, value, ','))
        if (name == column)
            return std::atof(value.c_str());
    return NAN;
}

} // namespace

int main(int argc, char **argv)
{
    const int drops = argc > 1 ? std::atoi(argv[1]) : 1600;
    char pattern[] = "/tmp/vardel_bench_backcalc.XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string program = bench::OwnDirectory() + "/../app/survey/vardel-survey";
    const auto run = [&](int count, bench::ProcessRun &result) {
        const std::string input = dir + "/survey" + std::to_string(count) + ".csv";
        WriteSurvey(input, count);
        result = bench::RunProcess({ program, "--quiet", "--thickness", "16.1", "--backcalc", "--layers",
                                       "26", "--poisson", "0.35,0.35,0.35", "--modulus-bounds",
                                       "500:30000,50:5000,10:1000", "-o", dir + "/out.csv", input },
            bench::ProcessOptions { false, {}, true, {} });
        return result.EndedWith(1);
    };

    bench::ProcessRun survey {}, longer {};
    std::vector<double> seconds;
    for (int r = 0; r < 3; ++r) {
        if (!run(drops, survey)) {
            std::printf("vardel-survey failed (status %d)\n", survey.status);
            return 1;
        }
        seconds.push_back(survey.seconds);
    }
    const double perDrop = bench::Median(seconds) / drops;
    const std::vector<double> ours { FirstRowValue(dir + "/out.csv", "E1_mpa"),
        FirstRowValue(dir + "/out.csv", "E2_mpa"), FirstRowValue(dir + "/out.csv", "E3_mpa") };
    const double oursRms = FirstRowValue(dir + "/out.csv", "fit_rms_pct");
    if (!run(4 * drops, longer)) {
        std::printf("vardel-survey failed on the longer survey (status %d)\n", longer.status);
        return 1;
    }
    std::system(("rm -rf '" + dir + "'").c_str());

    std::printf("vardel-survey --backcalc, %d drops of 9 sensors, three layers\n", drops);
    std::printf("  whole process (median of 3): %.3f s wall, %.3f s CPU (%.2f cores busy)\n",
        bench::Median(seconds), survey.cpuSeconds, survey.cpuSeconds / survey.seconds);
    std::printf("  one drop within the survey:  %8.1f us wall, %8.1f us CPU\n", perDrop * 1e6,
        survey.cpuSeconds / drops * 1e6);
    std::printf("  peak memory: %ld KB for %d drops, %ld KB for %d drops\n", survey.peakKb, drops,
        longer.peakKb, 4 * drops);
    std::printf(
        "  the measured basin: E = %.1f, %.1f, %.1f MPa, RMS %.4f %%\n", ours[0], ours[1], ours[2], oursRms);

    int status = 0;
    const bench::AlvaBackcalc alva = bench::RunAndReportAlvaBackcalc(ours, status);
    if (alva.seconds == 0)
        return status;
    std::printf(
        "ratio ALVA / one drop within the survey: %8.0f   (target >= 10000)\n", alva.seconds / perDrop);
    return 0;
}

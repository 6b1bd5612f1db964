// The result texts against the C library's and the standard library's own
// number formatting, and one whole recalculation against one snprintf.
// Prints the ratios and their targets after the table.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/fpu.h"
#include "model/number_text.h"
#include "model/strain.h"

namespace {

constexpr std::size_t kValueCount = 1024; // a power of two: the index wraps with a mask

// What the result boxes show: strains from 1e-6 to 1 and lengths from 1 to
// 400 cm, log-uniform, one in eight negative.
const std::vector<long double> &Values()
{
    static const std::vector<long double> values = [] {
        std::mt19937_64 random(2004);
        std::uniform_real_distribution<double> strainDecades(-6, 0), lengthDecades(0, std::log10(400.0));
        std::vector<long double> v;
        for (std::size_t i = 0; i < kValueCount; ++i) {
            long double value
                = i % 2 ? std::pow(10.0L, strainDecades(random)) : std::pow(10.0L, lengthDecades(random));
            if (i % 8 == 3)
                value = -value;
            v.push_back(value);
        }
        return v;
    }();
    return values;
}

struct Inputs
{
    long double h, rMetres, l, n;
};

// Inputs inside the spin edits' ranges.
const std::vector<Inputs> &InputSets()
{
    static const std::vector<Inputs> sets = [] {
        std::mt19937_64 random(1332);
        std::uniform_real_distribution<double> h(1, 50), r(1, 10000), l(1, 200), n(-50, 50);
        std::vector<Inputs> v;
        for (std::size_t i = 0; i < kValueCount; ++i) {
            const double rMetres = r(random);
            v.push_back({ h(random), rMetres, std::min(l(random), 200 * rMetres), n(random) });
        }
        return v;
    }();
    return sets;
}

void BM_ExtendedToText(benchmark::State &state)
{
    const auto &values = Values();
    std::size_t i = 0;
    for (auto _ : state) {
        std::string text = vardel::ExtendedToText(values[i++ & (kValueCount - 1)], 15, 0);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ExtendedToText);

// The same texts written into the caller's buffer, as the survey output
// writes them: what ExtendedToText costs besides its string's allocation.
void BM_WriteExtendedText(benchmark::State &state)
{
    const auto &values = Values();
    char buffer[vardel::kExtendedTextRoom];
    std::size_t i = 0;
    for (auto _ : state) {
        char *end = vardel::WriteExtendedText(buffer, values[i++ & (kValueCount - 1)], 15, 0, '.');
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WriteExtendedText);

// What ExtendedToText spends on its result alone: a string of the room it
// writes into, made and freed, with no digits. The part of its time that a
// function writing into the caller's buffer, as to_chars does, never pays.
void BM_ResultString(benchmark::State &state)
{
    for (auto _ : state) {
        std::string text(vardel::kExtendedTextRoom, '\0');
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ResultString);

void BM_Snprintf(benchmark::State &state)
{
    const auto &values = Values();
    char buffer[64];
    std::size_t i = 0;
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "%.15Lg", values[i++ & (kValueCount - 1)]);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Snprintf);

void BM_ToCharsDouble(benchmark::State &state)
{
    const auto &values = Values();
    char buffer[64];
    std::size_t i = 0;
    for (auto _ : state) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer,
            static_cast<double>(values[i++ & (kValueCount - 1)]), std::chars_format::general, 15);
        benchmark::DoNotOptimize(result.ptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ToCharsDouble);

// What every change of an input costs once the spin edit has its value:
// b and the strain, and both result texts.
void BM_Recalculation(benchmark::State &state)
{
    const auto &sets = InputSets();
    std::size_t i = 0;
    for (auto _ : state) {
        const Inputs &in = sets[i++ & (kValueCount - 1)];
        const vardel::StrainResult result = vardel::ComputeStrain(in.h, in.rMetres, in.l, in.n);
        std::string strain = vardel::ExtendedToText(result.strain, 15, 0);
        std::string b = vardel::ExtendedToText(result.b, 15, 0);
        benchmark::DoNotOptimize(strain.data());
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_Recalculation);

void BM_ComputeStrain(benchmark::State &state)
{
    const auto &sets = InputSets();
    std::size_t i = 0;
    for (auto _ : state) {
        const Inputs &in = sets[i++ & (kValueCount - 1)];
        benchmark::DoNotOptimize(vardel::ComputeStrain(in.h, in.rMetres, in.l, in.n));
    }
}
BENCHMARK(BM_ComputeStrain);

void BM_Atan2l(benchmark::State &state)
{
    const auto &values = Values();
    std::size_t i = 0;
    for (auto _ : state) {
        const long double x = values[i++ & (kValueCount - 1)];
        benchmark::DoNotOptimize(std::atan2(x, 0.5L));
    }
}
BENCHMARK(BM_Atan2l);

// Keeps every run's CPU time per iteration (steadier than wall time on a
// shared machine) so that main can print the ratios.
class TRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // With --benchmark_repetitions the median, reported last, wins.
        for (const Run &run : runs)
            if (!run.error_occurred && (run.run_type == Run::RT_Iteration || run.aggregate_name == "median"))
                FNanoseconds[run.run_name.function_name]
                    = run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }

    // target 0: a figure for reference, with no target.
    void PrintRatio(const char *label, const char *subject, const char *peer, double target) const
    {
        const auto s = FNanoseconds.find(subject), p = FNanoseconds.find(peer);
        if (s == FNanoseconds.end() || p == FNanoseconds.end())
            return;
        const double ratio = s->second / p->second;
        if (target == 0)
            std::printf("%-40s = %5.2f (for reference)\n", label, ratio);
        else
            std::printf("%-40s = %5.2f (target <= %.2f) %s\n", label, ratio, target,
                ratio <= target ? "met" : "MISSED");
    }

private:
    std::map<std::string, double> FNanoseconds;
};

} // namespace

int main(int argc, char **argv)
{
    vardel::InitFloatingPoint();
    // Unless told otherwise, nine runs of each benchmark in random order,
    // and the medians: the ratios compare runs a few seconds apart, and a
    // shared machine's speed drifts by more than the differences measured
    // within that time.
    std::vector<char *> arguments(argv, argv + argc);
    const bool repetitionsGiven = std::any_of(arguments.begin() + 1, arguments.end(),
        [](const char *a) { return std::string_view(a).starts_with("--benchmark_repetitions"); });
    char repetitions[] = "--benchmark_repetitions=9";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    if (!repetitionsGiven)
        arguments.insert(arguments.begin() + 1, { repetitions, interleaving, aggregatesOnly });
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    reporter.PrintRatio("ExtendedToText / snprintf", "BM_ExtendedToText", "BM_Snprintf", 1.0 / 3);
    reporter.PrintRatio("ExtendedToText / to_chars(double)", "BM_ExtendedToText", "BM_ToCharsDouble", 0.5);
    reporter.PrintRatio("recalculation / snprintf", "BM_Recalculation", "BM_Snprintf", 1.0);
    reporter.PrintRatio(
        "WriteExtendedText / to_chars(double)", "BM_WriteExtendedText", "BM_ToCharsDouble", 0);
    reporter.PrintRatio("result string alone / to_chars(double)", "BM_ResultString", "BM_ToCharsDouble", 0);
    return 0;
}

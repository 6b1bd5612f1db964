// The survey on a pool of threads against SurveyRun on one: the same rows,
// byte for byte, and the same problems at the same places among them, for
// any number of workers. The surveys are generated (a fixed seed), large
// enough for many chunks, with the faults a road gives: lines the reader
// rejects, values it cannot read, basins without a radius, rows with their
// own layer, drops without stress, a file without the paired sensor.
#include <sstream>

#include <gtest/gtest.h>

#include "survey/chunked_run.h"
#include "survey/survey.h"

namespace vardel {
namespace {

class TRandom
{
public:
    explicit TRandom(std::uint64_t seed)
        : FState(seed)
    {
    }
    int Below(int n)
    {
        FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((FState >> 33) % static_cast<std::uint64_t>(n));
    }

private:
    std::uint64_t FState;
};

// d0, d200 and d300 of a basin in tenths of a µm, falling with the offset.
struct TBasin
{
    int d0, d200, d300;
};

TBasin NextBasin(TRandom &random)
{
    const int d0 = 1500 + random.Below(7500);
    const int d300 = d0 * (45 + random.Below(40)) / 100;
    return { d0, d300 + (d0 - d300) * (20 + random.Below(60)) / 100, d300 };
}

std::string Tenths(int v)
{
    return std::to_string(v / 10) + "." + std::to_string(v % 10);
}

// Our CSV: `stations` stations of two lanes and three drops each.
std::string CsvSurvey(int stations, std::uint64_t seed)
{
    TRandom random(seed);
    std::string text = "station,lane,drop,stress_kpa,d0,d200,d300,h_cm,e_mpa\n";
    for (int s = 0; s < stations; ++s) {
        // Chainage now and then, and stations past the sections' end.
        const std::string station = s % 7 == 3 ? std::to_string(s / 200) + "+" + std::to_string(s % 200 * 5)
                                               : std::to_string(s * 5);
        for (const char *lane : { "L", "R" }) {
            for (int drop = 1; drop <= 3; ++drop) {
                TBasin b = NextBasin(random);
                std::string d0 = Tenths(b.d0), d200 = Tenths(b.d200), d300 = Tenths(b.d300);
                std::string stress = std::to_string(690 + random.Below(20)), h, e, extra;
                switch (random.Below(120)) {
                case 0:
                    d0 = "x";
                    break; // unreadable
                case 1:
                    d300.clear();
                    break; // missing
                case 2:
                    d300 = Tenths(b.d0 + 100);
                    break; // no basin
                case 3:
                    d200 = Tenths(b.d300 / 2);
                    break; // not falling
                case 4:
                    extra = ",9";
                    break; // a field too many
                case 5:
                    stress.clear();
                    break; // not normalised
                case 6:
                    h = "12.5";
                    break; // its own layer
                case 7:
                    h = "0";
                    break; // a layer that cannot be
                case 8:
                    e = "4500";
                    break;
                case 9:
                    text += "# a remark\n";
                    break;
                case 10:
                    d0 = "\"51";
                    break; // a quote left open
                case 11:
                    stress = "7e400";
                    break; // out of a double's range
                default:
                    break;
                }
                text += station + "," + lane + "," + std::to_string(drop) + "," + stress + "," + d0 + ","
                    + d200 + "," + d300 + "," + h + "," + e + extra + "\n";
            }
        }
    }
    return text;
}

// A metric F25 file: sensors at 0, 300 and 200 mm, two drops a station.
std::string F25Survey(int stations, std::uint64_t seed)
{
    TRandom random(seed);
    std::string text = "5001,25.02,1,12,3,1,\"generated\"\n"
                       "5020, 150.0,    0.0,  300.0,  200.0,N0,N0,N0,N0,N0,N0,N0,N0,N0,N0,N0,N0,N0,N0\n";
    for (int s = 0; s < stations; ++s) {
        text += "5301,2,1,4,2,   " + std::to_string(s * 10) + ",1,1,\"R       \",2013,06,28,00,"
            + std::to_string(10 + s % 50) + "\n";
        text += "5303,0, " + std::to_string(15 + s % 9) + ".0, 22.0, 18.0\n";
        for (int drop = 1; drop <= 2; ++drop) {
            const TBasin b = NextBasin(random);
            text += std::to_string(drop) + ",  70" + std::to_string(drop) + ".0,  " + Tenths(b.d0) + ",  "
                + (random.Below(90) == 0 ? std::string("zz") : Tenths(b.d300)) + ",  " + Tenths(b.d200)
                + "\n";
        }
    }
    return text;
}

struct TFiles
{
    std::string csv = CsvSurvey(1500, 2004);
    std::string f25 = F25Survey(700, 25);
    std::string withoutPair = "station,d0,d250\n0,500,300\n5,510,310\n";
};

// The inputs as streams, in the order of the output; one cannot be read.
struct TInputs
{
    explicit TInputs(const TFiles &files)
        : csv(files.csv)
        , f25(files.f25)
        , withoutPair(files.withoutPair)
        , again(files.csv)
    {
        broken.setstate(std::ios::badbit);
        list = { { "road.csv", &csv }, { "road.f25", &f25 }, { "broken.csv", &broken },
            { "pairless.csv", &withoutPair }, { "again.csv", &again } };
    }
    std::istringstream csv, f25, withoutPair, again, broken;
    std::vector<SurveyInput> list;
};

std::string ProblemLine(const Problem &problem)
{
    return "problem " + ProblemText(problem) + "\n";
}

std::string RowLine(const SurveyRow &row, std::string_view line)
{
    return "row " + row.file + ":" + std::to_string(row.line) + " " + std::string(line);
}

// Everything a run hands on, in its order: rows with their lines, problems.
std::string OnOneThread(const TFiles &files, const SurveyOptions &options, long cancelAfter = -1)
{
    TInputs inputs(files);
    const std::shared_ptr<survey::NumberTextMemo> texts = MakeNumberTextMemo();
    SurveyRun run(options, texts);
    const RowWriter writer(options, run.NeedsExtraColumns(inputs.list), texts);
    std::string seen = writer.HeaderLine();
    std::atomic<bool> cancel { false };
    long rows = 0;
    const bool read = run.Run(
        inputs.list,
        [&](const SurveyRow &row) {
            seen += RowLine(row, writer.RowLine(row));
            cancel = ++rows == cancelAfter;
        },
        [&](const Problem &problem) { seen += ProblemLine(problem); }, {}, &cancel);
    return seen + (read ? "all read\n" : "not all read\n");
}

std::string OnPool(const TFiles &files, const SurveyOptions &options, int threads, long cancelAfter = -1)
{
    TInputs inputs(files);
    ChunkedSurveyRun run(options, threads);
    const bool withConditions = run.NeedsExtraColumns(inputs.list);
    std::string seen = RowWriter(options, withConditions).HeaderLine();
    std::atomic<bool> cancel { false };
    long rows = 0;
    const bool read = run.Run(
        inputs.list, withConditions,
        [&](const SurveyRow &row, std::string_view line) {
            seen += RowLine(row, line);
            cancel = ++rows == cancelAfter;
        },
        [&](const Problem &problem) { seen += ProblemLine(problem); }, {}, &cancel);
    return seen + (read ? "all read\n" : "not all read\n");
}

SurveyOptions Options(const char *name)
{
    SurveyOptions options;
    options.thicknessCm = 10;
    const std::string_view which = name;
    if (which == "averaged and normalised") {
        options.averageDrops = true;
        options.normaliseStressKpa = 700;
    } else if (which == "sections and fatigue") {
        // Gaps between the sections and past their end.
        options.sections = { { 0, 2000, 8, std::nullopt, 3000 }, { 2100, 4000, 12, 5.5, std::nullopt } };
        options.fatigue = FatigueModel::AsphaltInstitute;
        options.modulusMpa = 3500;
    } else if (which == "one drop, offset 200, decimal comma") {
        options.drop = 2;
        options.offsetMm = 200;
        options.decimalComma = true;
    } else if (which == "averaged, mepdg") {
        options.averageDrops = true;
        options.fatigue = FatigueModel::Mepdg;
        options.modulusMpa = 2800;
        options.neutralLineCm = 4;
    }
    return options;
}

TEST(ChunkedRun, SameRowsAndProblemsInTheSameOrderAsOneThread)
{
    const TFiles files;
    for (const char *name : { "plain", "averaged and normalised", "sections and fatigue",
             "one drop, offset 200, decimal comma", "averaged, mepdg" }) {
        SCOPED_TRACE(name);
        const SurveyOptions options = Options(name);
        const std::string expected = OnOneThread(files, options);
        // The survey is what it should be: many chunks, every kind of line.
        ASSERT_GT(std::count(expected.begin(), expected.end(), '\n'), 4000);
        for (const char *part :
            { "problem road.csv:", "problem road.f25:", "problem broken.csv: cannot be read",
                "problem pairless.csv:1:1:", "warning: ", "error: ", "not all read" })
            ASSERT_NE(expected.find(part), std::string::npos) << part;
        for (int threads : { 1, 2, 3 }) {
            SCOPED_TRACE(threads);
            const std::string seen = OnPool(files, options, threads);
            EXPECT_TRUE(seen == expected); // not printed: megabytes
            if (seen != expected) {
                const auto [at, _]
                    = std::mismatch(seen.begin(), seen.end(), expected.begin(), expected.end());
                const auto from = std::max<std::ptrdiff_t>(0, at - seen.begin() - 200);
                ADD_FAILURE() << "first difference after:\n"
                              << seen.substr(static_cast<std::size_t>(from), 400);
            }
        }
    }
}

TEST(ChunkedRun, NoRowIsHandedOnAfterTheCancel)
{
    const TFiles files;
    const SurveyOptions options = Options("plain");
    const std::string whole = OnOneThread(files, options);
    for (long after : { 1L, 700L, 5000L }) {
        SCOPED_TRACE(after);
        const std::string seen = OnPool(files, options, 2, after);
        std::string rows; // the rows seen, without the problems
        std::istringstream lines(seen);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("row "))
                rows += line + "\n";
        std::string expected;
        std::istringstream wholeLines(whole);
        for (std::string line; static_cast<long>(std::count(expected.begin(), expected.end(), '\n')) < after
             && std::getline(wholeLines, line);)
            if (line.starts_with("row "))
                expected += line + "\n";
        EXPECT_EQ(rows, expected);
    }
}

} // namespace
} // namespace vardel

/*
 * Tests the survey run from start to finish. Each test feeds CSV or F25 text from in-memory
 * streams into SurveyRun, collects the rows and the problem texts that its callbacks emit, and
 * checks the results. The checks cover statuses, the derived values R, L, N, b, strain and Nf,
 * drop selection and averaging, stress and load normalisation, sections, measuring conditions,
 * several inputs and cancellation. RunOn names its inputs "in1", "in2" and so on, so every
 * expected problem text starts with one of those names. Further tests cover the header readers
 * SensorOffsetsOf and SurveyHeaderOf, and check that a shared number-text memo leaves the written
 * rows unchanged.
 */
#include <cmath>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "model/basin.h"
#include "model/fatigue.h"
#include "model/number_text.h"
#include "model/strain.h"
#include "survey/survey.h"

namespace vardel {
namespace {

// Everything one run produced: Run's return value plus the rows and problem texts in the order the
// callbacks received them.
struct RunResult
{
    bool read = false;
    std::vector<SurveyRow> rows;
    std::vector<std::string> problems;
};

// Wraps each file text in a stream and hands them all to a single SurveyRun. The reserve is
// required because each input keeps a pointer to streams.back(): if emplace_back reallocated the
// vector, the streams would move and the earlier pointers would dangle.
RunResult RunOn(const SurveyOptions &options, const std::vector<std::string> &files)
{
    RunResult result;
    std::vector<std::istringstream> streams;
    streams.reserve(files.size());
    std::vector<SurveyInput> inputs;
    for (const std::string &file : files) {
        streams.emplace_back(file);
        // inputs.size() + 1 is taken before the push, so the first input is "in1", matching
        // problem texts such as "in1:1:1: ...".
        inputs.push_back(SurveyInput { "in" + std::to_string(inputs.size() + 1), &streams.back(), 0 });
    }
    SurveyRun run(options);
    // Run reports each row and each problem through the callbacks; ProblemText turns a problem
    // into the "name:line:column: message" form that the tests compare.
    result.read = run.Run(
        inputs, [&](const SurveyRow &row) { result.rows.push_back(row); },
        [&](const Problem &p) { result.problems.push_back(ProblemText(p)); });
    return result;
}

RunResult RunOn(const SurveyOptions &options, const std::string &file)
{
    return RunOn(options, std::vector<std::string> { file });
}

// Sets only the --thickness fallback; every other option keeps its default, so a test turns on
// just the feature it checks.
SurveyOptions WithThickness(double h)
{
    SurveyOptions options;
    options.thicknessCm = h;
    return options;
}

// An absent value becomes "", so a test can check "missing" and a rendered number with one string
// comparison.
std::string Text(const std::optional<long double> &v)
{
    return v ? ExtendedToText(*v, 15, 0) : "";
}

// Round-trips a value through the same text form the rows use, which gives the number a row's text
// reads back as. If parsing fails, the EXPECT records a failure and 0 is returned.
double ReadBack(long double v)
{
    long double back = 0;
    EXPECT_TRUE(TextToExtended(ExtendedToText(v, 15, 0), back));
    return static_cast<double>(back);
}

// The row's b and strain are the calculator's for the R, h, L and N that the
// row shows: the values their texts read back as.
TEST(SurveyRun, RowsCarryTheCalculatorsDigits)
{
    // For A, D = 500 − 300 = 200 µm at x = 300 mm, so R = (300000² + 200²) / 400 µm = 225.0001 m.
    // L is 60 cm, twice the 30 cm offset, and N is 6.15 cm, half of h = 12.3.
    const RunResult r = RunOn(WithThickness(12.3), "station,d0,d300\nA,500,300\nB,712.7,433.1\n");
    ASSERT_EQ(r.rows.size(), 2u);
    const SurveyRow &a = r.rows[0];
    EXPECT_EQ(a.statusText, "ok");
    EXPECT_EQ(Text(a.rM), "225.0001"); // (300000² + 200²) / 400 µm
    EXPECT_EQ(Text(a.lCm), "60");
    EXPECT_EQ(Text(a.nCm), "6.15");
    for (const SurveyRow &row : r.rows) {
        SCOPED_TRACE(row.station);
        // The exact R is rounded through text before it goes into ComputeStrain, so b and strain
        // come from exactly the digits the row shows.
        const long double exact = *BasinRadiusMetres(*row.d0Um, *row.dxUm, 300);
        EXPECT_EQ(*row.rM, ReadBack(exact));
        const StrainResult typed = ComputeStrain(12.3, ReadBack(exact), 60, 6.15);
        EXPECT_EQ(*row.bCm, typed.b);
        EXPECT_EQ(*row.strain, typed.strain);
    }
    // B's R has more than 15 digits: the row uses its text, not the exact value.
    const long double exactB = *BasinRadiusMetres(712.7, 433.1, 300);
    // Proves the row took the rounded text value: had it kept the exact R, the two would be equal.
    EXPECT_NE(static_cast<long double>(*r.rows[1].rM), exactB);
}

struct StatusCase
{
    const char *name;
    const char *row; // after the header station,lane,stress_kpa,d0,d200,d300,h_cm,n_cm,e_mpa
    const char *status;
    // Whether b and strain are expected; if false, the status must be Error.
    bool computed;
};

// Each row uses the run's default h of 10 unless it has its own h_cm. For "R below 1 m", D = 49700
// µm gives R ≈ 0.93 m. For "R above 10000 m", D = 0.004 µm gives R ≈ 1.1e7 m.
const StatusCase kStatusCases[] = {
    { "a regular basin", "A,1,700,500,400,300,,,", "ok", true },
    { "no dip at the centre", "A,1,700,300,300,300,,,", "error: no basin (d0 does not exceed d300)", false },
    { "a centre above its ring", "A,1,700,200,250,300,,,", "error: no basin (d0 does not exceed d300)",
        false },
    // D = x: R = 0.3 m, whose text reads back just below 0.3, so L > 2R.
    { "L beyond 2R", "A,1,700,300100,200000,100,,,", "error: Invalid floating point operation", false },
    { "unreadable centre deflection", "A,1,700,5x,400,300,,,", "error: unreadable d0", false },
    { "missing paired deflection", "A,1,700,500,400,,,,", "error: missing deflection d300", false },
    { "unreadable thickness of the row", "A,1,700,500,400,300,ten,,", "error: unreadable h_cm", false },
    { "a basin that rises again", "A,1,700,500,250,300,,,", "warning: basin does not fall with the offset",
        true },
    { "R below 1 m", "A,1,700,50000,400,300,,,", "warning: R outside 1 to 10000 m", true },
    { "R above 10000 m", "A,1,700,300.004,300.002,300,,,", "warning: R outside 1 to 10000 m", true },
    { "the row's h wins", "A,1,700,500,400,300,20,,", "ok", true },
    // What the calculator's boxes would not take is computed, and said.
    { "h of 0", "A,1,700,500,400,300,0,,", "error: thickness h not above 0 cm", false },
    { "a negative h", "A,1,700,500,400,300,-2,,", "error: thickness h not above 0 cm", false },
    { "h below the calculator's range", "A,1,700,500,400,300,0.05,,",
        "warning: outside the calculator's range (h 0.1 to 50 cm)", true },
    { "h above the calculator's range", "A,1,700,500,400,300,60,,",
        "warning: outside the calculator's range (h 0.1 to 50 cm)", true },
    { "h and N above the range", "A,1,700,500,400,300,60,55,",
        "warning: outside the calculator's range (h 0.1 to 50 cm, N -50 to 50 cm)", true },
    { "h at the top of the range", "A,1,700,500,400,300,50,-50,", "ok", true },
    { "N below the range", "A,1,700,500,400,300,,-50.5,",
        "warning: outside the calculator's range (N -50 to 50 cm)", true },
    { "an unused bad value does not matter", "A,1,x,500,400,300,,,", "ok", true },
};

// The header already carries every column, so a case only has to vary the values in its single
// row.
TEST(SurveyRun, Statuses)
{
    for (const StatusCase &c : kStatusCases) {
        SCOPED_TRACE(c.name);
        const RunResult r = RunOn(WithThickness(10),
            std::string("station,lane,stress_kpa,d0,d200,d300,h_cm,n_cm,e_mpa\n") + c.row + "\n");
        ASSERT_EQ(r.rows.size(), 1u);
        const SurveyRow &row = r.rows[0];
        EXPECT_EQ(row.statusText, c.status);
        // The enum has to agree with the text: a non-computed row is Error, and a computed row is
        // Ok only when its text is exactly "ok"; any other text makes it a Warning.
        EXPECT_EQ(row.status,
            c.computed ? (row.statusText == "ok" ? RowStatus::Ok : RowStatus::Warning) : RowStatus::Error);
        EXPECT_EQ(row.bCm.has_value(), c.computed);
        EXPECT_EQ(row.strain.has_value(), c.computed);
        EXPECT_EQ(row.station, "A"); // a rejected row still says where it is
        EXPECT_EQ(row.lane, "1");
    }
}

// With no h_cm column, no sections and no --thickness, the row has no h at all.
TEST(SurveyRun, NoThicknessAnywhere)
{
    const RunResult r = RunOn(SurveyOptions {}, "station,d0,d300\nA,500,300\n");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].statusText, "error: no thickness h (no h_cm, section or --thickness)");
}

// h from the options or a section is checked as the row's own is.
TEST(SurveyRun, ThicknessNotAboveZeroFromEverySource)
{
    EXPECT_EQ(RunOn(WithThickness(0), "station,d0,d300\nA,500,300\n").rows[0].statusText,
        "error: thickness h not above 0 cm");
    // Negative zero is rejected as well, because -0.0 > 0 is false.
    EXPECT_EQ(RunOn(WithThickness(-0.0), "station,d0,d300\nA,500,300\n").rows[0].statusText,
        "error: thickness h not above 0 cm");
    SurveyOptions options = WithThickness(10);
    // The station 50 falls inside the section 0 to 100, so the section's h of 0 replaces the
    // options' 10 and the row is rejected.
    options.sections = { { 0, 100, 0, std::nullopt, std::nullopt } };
    const RunResult r = RunOn(options, "station,d0,d300\n50,500,300\n");
    EXPECT_EQ(r.rows[0].statusText, "error: thickness h not above 0 cm");
    EXPECT_FALSE(r.rows[0].strain);
}

// L comes from the offset: beyond 1000 mm it leaves the calculator's range.
TEST(SurveyRun, BasinLengthOutsideTheCalculatorsRange)
{
    SurveyOptions options = WithThickness(10);
    // An offset of 1200 mm gives L = 2 × 120 cm = 240 cm, which is above the calculator's 200 cm
    // limit. The row is still computed, with a warning.
    options.offsetMm = 1200;
    const RunResult r = RunOn(options, "station,d0,d1200\nA,500,100\n");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(Text(r.rows[0].lCm), "240");
    EXPECT_EQ(r.rows[0].statusText, "warning: outside the calculator's range (L 1 to 200 cm)");
}

TEST(SurveyRun, MissingSensorRejectsEveryRowOnce)
{
    SurveyOptions options = WithThickness(10);
    options.offsetMm = 450;
    // The header lists only d0 and d300, so no sensor exists at the 450 mm offset that the options
    // ask for.
    const RunResult r = RunOn(options, "station,d0,d300\nA,500,300\nB,510,310\n");
    // A missing sensor rejects the rows, but the file itself was still read.
    EXPECT_TRUE(r.read);
    ASSERT_EQ(r.rows.size(), 2u);
    for (const SurveyRow &row : r.rows) {
        EXPECT_EQ(row.statusText, "error: no sensor at 450 mm");
        EXPECT_EQ(Text(row.d0Um), "");
    }
    // Where the sensors are listed: the header line.
    EXPECT_EQ(r.problems,
        std::vector<std::string> { "in1:1:1: no sensor at 450 mm; every row of the file is rejected" });
}

TEST(SurveyRun, DropSelection)
{
    SurveyOptions options = WithThickness(10);
    // Only drop 2 of each station is kept.
    options.drop = 2;
    // With drop numbers, the number counts; without, the drop's place in its station.
    const RunResult numbered
        = RunOn(options, "station,drop,d0,d300\nA,1,500,300\nA,2,510,300\nB,3,520,300\nB,2,530,300\n");
    ASSERT_EQ(numbered.rows.size(), 2u);
    EXPECT_EQ(Text(numbered.rows[0].d0Um), "510");
    EXPECT_EQ(Text(numbered.rows[1].d0Um), "530");
    EXPECT_EQ(numbered.rows[1].drop, 2);
    const RunResult placed
        = RunOn(options, "station,d0,d300\nA,500,300\nA,510,300\nB,520,300\nB,530,300\nB,540,300\n");
    ASSERT_EQ(placed.rows.size(), 2u);
    EXPECT_EQ(Text(placed.rows[0].d0Um), "510");
    EXPECT_EQ(Text(placed.rows[1].d0Um), "530");
}

TEST(SurveyRun, AverageDrops)
{
    SurveyOptions options = WithThickness(10);
    options.averageDrops = true;
    // Groups are formed by station and lane; A/1 has three drops, A/2 has one, B/1 has three with
    // two unusable, and C/1 has one that is missing.
    const RunResult r = RunOn(options,
        "station,lane,drop,stress_kpa,d0,d300\n"
        "A,1,1,600,500,300\nA,1,2,700,520,310\nA,1,3,800,540,320\n"
        "A,2,1,700,400,200\n"
        "B,1,1,700,x,300\nB,1,2,700,600,400\nB,1,3,700,,410\n"
        "C,1,1,700,,300\n");
    ASSERT_EQ(r.rows.size(), 4u);
    const SurveyRow &a = r.rows[0];
    EXPECT_EQ(a.station, "A");
    EXPECT_EQ(a.drop, 0);
    EXPECT_EQ(a.line, 2);
    // The means are d0 (500+520+540)/3 = 520, d300 310 and stress 700.
    EXPECT_EQ(Text(a.d0Um), "520");
    EXPECT_EQ(Text(a.dxUm), "310");
    EXPECT_EQ(Text(a.stressKpa), "700");
    EXPECT_EQ(a.statusText, "ok");
    EXPECT_EQ(r.rows[1].lane, "2");
    EXPECT_EQ(Text(r.rows[1].d0Um), "400");
    // Drops that cannot count are left out, and the row says so.
    EXPECT_EQ(Text(r.rows[2].d0Um), "600");
    EXPECT_EQ(r.rows[2].statusText, "warning: 2 of 3 drops left out (missing or unreadable deflection)");
    EXPECT_EQ(r.rows[3].statusText, "error: missing deflection d0");
}

TEST(SurveyRun, NormalisedStress)
{
    SurveyOptions options = WithThickness(10);
    // Deflections are scaled by 700 divided by the row's stress. A row with no stress or a stress
    // of 0 cannot be scaled and keeps its measured values, with a warning.
    options.normaliseStressKpa = 700;
    const RunResult r
        = RunOn(options, "station,stress_kpa,d0,d300\nA,350,250,150\nB,,500,300\nC,0,500,300\n");
    ASSERT_EQ(r.rows.size(), 3u);
    // 250 and 150 µm doubled give the same 500/300 basin as in the first test, so R is again
    // 225.0001.
    EXPECT_EQ(Text(r.rows[0].d0Um), "500"); // scaled by 700 / 350
    EXPECT_EQ(Text(r.rows[0].dxUm), "300");
    EXPECT_EQ(Text(r.rows[0].stressKpa), "350"); // as measured
    EXPECT_EQ(Text(r.rows[0].rM), "225.0001");
    for (std::size_t i : { 1u, 2u }) {
        EXPECT_EQ(r.rows[i].statusText, "warning: no stress to normalise, deflections as measured");
        EXPECT_EQ(Text(r.rows[i].d0Um), "500");
    }
}

TEST(SurveyRun, SectionsAndDefaults)
{
    SurveyOptions options = WithThickness(10);
    // Each section holds start, end, h, N and E. The second section begins at 100.5, which leaves
    // a gap where 100.2 matches neither section.
    options.sections = { { 0, 100, 12, 4, std::nullopt }, { 100.5, 200, 8, std::nullopt, std::nullopt } };
    const RunResult r = RunOn(options,
        "station,d0,d300,h_cm,n_cm\n"
        "50,500,300,,\n" // first section: h 12, N 4
        "100,500,300,,\n" // its end counts
        "150,500,300,,\n" // second section: h 8, N h/2
        "100.2,500,300,,\n" // between the sections: the options
        "km 1,500,300,,\n" // not a number: the options
        "50,500,300,7,1\n"); // the row's own values win
    // When no N is given it defaults to h/2: 8 gives 4, and the --thickness value of 10 gives 5.
    const char *expected[][3] = { { "12", "4", "ok" }, { "12", "4", "ok" }, { "8", "4", "ok" },
        { "10", "5", "warning: no section, --thickness used" },
        { "10", "5", "warning: no section, --thickness used" }, { "7", "1", "ok" } };
    ASSERT_EQ(r.rows.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(r.rows[i].hCm), expected[i][0]);
        EXPECT_EQ(Text(r.rows[i].nCm), expected[i][1]);
        EXPECT_EQ(r.rows[i].statusText, expected[i][2]);
    }
    // A row with its own h needs no section.
    const RunResult own = RunOn(options, "station,d0,d300,h_cm\nkm 1,500,300,9\n");
    EXPECT_EQ(own.rows[0].statusText, "ok");
}

TEST(SurveyRun, FatigueColumn)
{
    SurveyOptions options = WithThickness(10);
    options.fatigue = FatigueModel::AsphaltInstitute;
    options.modulusMpa = 3000;
    // The section 1000 to 2000 supplies only E = 5000; station 1 lies outside it.
    options.sections = { { 1000, 2000, 10, std::nullopt, 5000 } };
    const RunResult r = RunOn(options,
        "station,d0,d300,n_cm,e_mpa\n"
        "1,500,300,,\n" // E from the options
        "1500,500,300,,\n" // from the section
        "1500,500,300,,4000\n" // from the row
        "1,500,300,12,\n"); // N below the layer: compression at the bottom
    ASSERT_EQ(r.rows.size(), 4u);
    const double moduli[] = { 3000, 5000, 4000 };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(r.rows[i].nf);
        // Nf must equal FatigueLife applied to the row's strain, the E that applies to the row and
        // h = 10.
        EXPECT_EQ(
            *r.rows[i].nf, *FatigueLife(FatigueModel::AsphaltInstitute, *r.rows[i].strain, moduli[i], 10));
    }
    // With N = 12 below a 10 cm layer, the bottom is in compression, so the strain is negative and
    // no Nf is given. Station 1 also lies outside the section, so two warnings are joined with ";
    // ".
    EXPECT_LT(*r.rows[3].strain, 0);
    EXPECT_FALSE(r.rows[3].nf);
    EXPECT_EQ(r.rows[3].statusText,
        "warning: no section, --thickness used; no tension at the bottom of the layer, no Nf");
}

TEST(SurveyRun, F25ThroughTheRun)
{
    // The 5020 line gives plate radius 150 and then offsets 0, 200 and 300. The second 5301 line
    // replaces the first, so the rows take its station 0.5 (read as 500 m), its lane and its date
    // and time. 5280 gives the position and 5303 the temperatures.
    const std::string f25 = "5001,\"25SI\",1,3\r\n"
                            "5020,150,0,200,300\r\n"
                            "5301,0,1,1,2,0,1,1,\"x\",2026,05,14,23,59\r\n"
                            "5280,0,1,55.5,12.25,10\r\n"
                            "5301,0,1,1,3,0.5,1,1,\"NA      \",2026,05,14,09,10\r\n"
                            "5303,0,20,21,22\r\n"
                            "1,700,500,400,300\r\n"
                            "2,710,505,405,305\r\n";
    // Blank lines before the first are still an F25 file.
    for (const std::string lead : { "", "\r\n \t\r\n" }) {
        SCOPED_TRACE(lead.size());
        SurveyOptions options = WithThickness(10);
        std::istringstream in(lead + f25);
        std::vector<SurveyInput> inputs { SurveyInput { "road.f25", &in, 0 } };
        SurveyRun run(options);
        // F25 rows carry extra fields such as position and temperatures; the plain-CSV inputs in
        // SeveralInputs answer false.
        EXPECT_TRUE(run.NeedsExtraColumns(inputs));
        std::vector<SurveyRow> rows;
        // An empty problem callback is passed, so problems are ignored here.
        EXPECT_TRUE(run.Run(inputs, [&](const SurveyRow &row) { rows.push_back(row); }, {}));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].station, "500");
        EXPECT_EQ(rows[0].lane, "NA");
        EXPECT_EQ(rows[0].drop, 1);
        // The first drop is the file's seventh line; the two leading blank lines move it to the
        // ninth.
        EXPECT_EQ(rows[0].line, lead.empty() ? 7 : 9);
        EXPECT_EQ(Text(rows[0].rM), "225.0001");
        EXPECT_EQ(rows[0].latitude, 55.5);
        EXPECT_EQ(rows[0].longitude, 12.25);
        EXPECT_EQ(rows[1].airC, 22);
        // Of the 5303 items 20, 21 and 22, asphalt takes the first and air the third.
        EXPECT_EQ(rows[1].asphaltC, 20);
        EXPECT_EQ(rows[0].date, "2026-05-14");
        EXPECT_EQ(rows[0].time, "09:10");
        EXPECT_EQ(rows[0].stationM, 500);
        EXPECT_EQ(rows[0].plateRadiusMm, 150);
        // The whole basin travels with the row.
        ASSERT_TRUE(rows[1].basin.offsetsMm);
        EXPECT_EQ(*rows[1].basin.offsetsMm, (std::vector<int> { 0, 200, 300 }));
        EXPECT_EQ(rows[1].basin.deflectionsUm, (std::vector<double> { 505, 405, 305 }));
    }
}

// The plate that the load is spread on: the F25 file's own (5020's first
// item), else the options'. 25 kN on 75 mm is 1414.71 kPa, twice the drop's
// 707.355 kPa; on 150 mm it is half of it.
TEST(SurveyRun, LoadNormalisationTakesTheFilesPlate)
{
    // Builds a minimal F25 file whose 5020 line begins with the given radius text. The drop's
    // stress is 707.355… kPa and its d0 is 500 µm.
    const auto f25 = [](const char *radius) {
        return std::string("5001,\"25SI\",1,2\n5020,") + radius
            + ",0,300\n5301,0,1,1,2,0,1,1,\"1\",2026,05,14,10,00\n1,707.355302630646,500,300\n";
    };
    struct Case
    {
        std::string file;
        double optionRadiusMm;
        double plateRadiusMm, d0Um;
    };
    // A radius of 75 mm doubles d0 to 1000 and 150 mm halves it to 250. "N0" cannot be read and
    // "0" is not above 0, so both fall back to the options' radius. A CSV file always uses the
    // options' radius.
    const Case cases[] = {
        { f25("75"), 150, 75, 1000 },
        { f25("150"), 75, 150, 250 },
        { f25("N0"), 75, 75, 1000 }, // no radius in the file
        { f25("0"), 150, 150, 250 },
        { "station,stress_kpa,d0,d300\n0,707.355302630646,500,300\n", 75, 75, 1000 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        SurveyOptions options = WithThickness(10);
        options.normaliseLoadKn = 25;
        options.plateRadiusMm = c.optionRadiusMm;
        const RunResult r = RunOn(options, c.file);
        ASSERT_EQ(r.rows.size(), 1u);
        // The tolerance is relative: 1e-9 of the expected d0.
        EXPECT_NEAR(*r.rows[0].d0Um, c.d0Um, 1e-9 * c.d0Um);
        EXPECT_EQ(r.rows[0].statusText.rfind("error", 0), std::string::npos) << r.rows[0].statusText;
        // An F25 file without its plate is told which radius was taken.
        const bool told = c.file.starts_with("5001") && c.plateRadiusMm == c.optionRadiusMm;
        EXPECT_EQ(r.problems,
            told ? std::vector<std::string> { "in1:2:1: no plate radius above 0 in the 5020 line; taking "
                + ExtendedToText(c.optionRadiusMm, 15, 0) + " mm (--plate-radius)" }
                 : std::vector<std::string> {});
    }
}

// Our CSV may carry the conditions too: a position for the map, the asphalt
// temperature for the correction; --asphalt-temperature stands for every row.
TEST(SurveyRun, ConditionsFromCsvColumnsOrTheOptions)
{
    const std::string csv = "station,d0,d300,latitude,longitude,asphalt_c,date\n"
                            "0,500,300,55.5,12.25,30,2026-05-14\n"
                            "25,500,300,,,,\n";
    SurveyOptions options = WithThickness(10);
    options.correctTemperature = true;
    // Temperature correction is on, but --asphalt-temperature is not set, so each row's asphalt_c
    // column decides.
    RunResult r = RunOn(options, csv);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].latitude, 55.5);
    EXPECT_EQ(r.rows[0].longitude, 12.25);
    EXPECT_EQ(r.rows[0].asphaltC, 30);
    EXPECT_EQ(r.rows[0].date, "2026-05-14");
    // At 30 °C the test expects d0 to be divided by 1.16224.
    EXPECT_NEAR(*r.rows[0].d0At20Um, 500 / 1.16224, 1e-9);
    EXPECT_FALSE(r.rows[1].latitude);
    EXPECT_FALSE(r.rows[1].d0At20Um);
    EXPECT_EQ(r.rows[1].statusText, "warning: no asphalt temperature, no correction to 20 \u00B0C");
    // Checks that the output columns include asphalt_c whenever correction is on.
    EXPECT_EQ(ColumnIndex(SurveyColumns(options, false), "asphalt_c") >= 0, true)
        << "the correction's temperature is shown";

    // The option now overrides every row, including the one that read 30. At 20 °C the correction
    // leaves d0 at 500.
    options.asphaltC = 20;
    r = RunOn(options, csv);
    for (const SurveyRow &row : r.rows) {
        EXPECT_EQ(row.asphaltC, 20);
        EXPECT_EQ(row.d0At20Um, 500);
        EXPECT_EQ(row.statusText, "ok");
    }
}

TEST(SurveyRun, RowsCarryTheirBasinAndStation)
{
    SurveyOptions options = WithThickness(10);
    options.averageDrops = true;
    // The sensor columns are deliberately out of order. Station 12's first drop has no d900, so
    // that mean uses only its second drop.
    const RunResult r = RunOn(options,
        "station,d300,d0,d900\n"
        "12,300,500,\n12,310,520,100\n"
        "x,300,500,90\n");
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].stationM, 12);
    EXPECT_EQ(*r.rows[0].basin.offsetsMm, (std::vector<int> { 300, 0, 900 })); // as the file lists them
    // d300 (300+310)/2 = 305, d0 (500+520)/2 = 510 and d900 100 from the single drop that has it.
    EXPECT_EQ(r.rows[0].basin.deflectionsUm, (std::vector<double> { 305, 510, 100 })); // the mean basin
    // The station "x" is not a number, so the row has no station in metres.
    EXPECT_FALSE(r.rows[1].stationM);
    EXPECT_EQ(r.rows[1].basin.deflectionsUm[2], 90);
    const RunResult gap = RunOn(WithThickness(10), "station,d0,d300,d600\nA,500,300,\n");
    // A missing deflection stays in the basin as NaN, which keeps its place in the list of
    // offsets.
    EXPECT_TRUE(std::isnan(gap.rows[0].basin.deflectionsUm[2]));
}

TEST(SensorOffsetsOf, ReadsTheHeaderAsTheReadersDo)
{
    struct Case
    {
        const char *name;
        const char *text;
        std::vector<int> offsets;
    };
    // In every case that has them, the offsets come back sorted. In the F25 case they are the 5020
    // items after the radius, and the empty item is skipped.
    const Case cases[] = {
        { "CSV", "station,d0,d200,d300\nA,1,2,3\n", { 0, 200, 300 } },
        { "CSV out of order, semicolons, quotes", "\xEF\xBB\xBF# survey\n\"D300\";station;d0\n", { 0, 300 } },
        { "F25", "5001,\"25SI\",1,3\n5020,150,0,300,200,,450\n5301,0\n", { 0, 200, 300, 450 } },
        { "no station column", "lane,d0,d300\n", {} },
        { "empty", "", {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        SurveyInput input { "x", &in, 0 };
        EXPECT_EQ(SensorOffsetsOf(input), c.offsets);
    }
}

// The survey's description comes from the header only, as the reader reads
// its lines: quoted or not, Latin-1 made UTF-8, a drop's line never taken.
TEST(SurveyHeaderOf, ReadsTheDescriptionLinesOfTheHeader)
{
    struct Case
    {
        const char *name;
        const char *text;
        std::string road, subsection, crew;
    };
    // Shared by every case: a plate radius of 150 and offsets 0 and 300. The descriptions come
    // from the 5030, 5031 and 5032 lines that follow.
    const char *head = "5001,\"25SI\",1,5\n5020,150,0,300\n";
    // Quoted text is trimmed, so " Crew " becomes "Crew". Unquoted text keeps its comma. In the
    // last case the 5030 line comes after the drop records, so it is ignored.
    const Case cases[] = {
        { "quoted", "5030,\"Road 12\"\n5031,\"Km 0 to 0.55, both lanes\"\n5032,\" Crew \"\n", "Road 12",
            "Km 0 to 0.55, both lanes", "Crew" },
        { "unquoted with a comma",
            "5030,A 7, north\n5031,\n5032,\"Stra\xDF"
            "e\"\n",
            "A 7, north", "",
            "Stra\xC3\x9F"
            "e" },
        { "none in the header", "5301,0\n5302,0\n5303,1\n5030,\"late\"\n", "", "", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(std::string(head) + c.text);
        SurveyInput input { "x.f25", &in, 0 };
        const SurveyHeader header = SurveyHeaderOf(input);
        EXPECT_EQ(header.offsetsMm, (std::vector<int> { 0, 300 }));
        EXPECT_EQ(header.plateRadiusMm, 150);
        EXPECT_EQ(header.road, c.road);
        EXPECT_EQ(header.subsection, c.subsection);
        EXPECT_EQ(header.crew, c.crew);
    }
}

// What a run leaves in a shared memo is the text the writer would make.
TEST(SurveyRun, SharedNumberTextsWriteTheSameRows)
{
    // A and C have the same basin, so the second time it is seen it can be served from the memo.
    const std::string csv = "station,d0,d300\nA,712.7,433.1\nB,500,300\nC,712.7,433.1\n";
    const auto written = [&](bool shared) {
        // One shared memo goes to both the run and the writer, or neither gets one, so the
        // comparison shows that the memo changes no output.
        const std::shared_ptr<survey::NumberTextMemo> texts = shared ? MakeNumberTextMemo() : nullptr;
        std::istringstream in(csv);
        std::vector<SurveyInput> inputs { { "a", &in, 0 } };
        const SurveyOptions options = WithThickness(12.3);
        SurveyRun run(options, texts);
        const RowWriter writer(options, false, texts);
        std::string out;
        run.Run(inputs, [&](const SurveyRow &row) { writer.AppendRowLine(row, out); }, {});
        return out;
    };
    EXPECT_EQ(written(true), written(false));
}

TEST(SurveyRun, SeveralInputs)
{
    // Mixes one good input with inputs that have no station column, a null stream, an empty stream
    // and a file that failed to open.
    std::istringstream csv("station,d0,d300\nA,500,300\n");
    std::istringstream noStation("lane,d0,d300\n1,500,300\n");
    std::istringstream empty("");
    std::ifstream missing("/nonexistent/survey.csv");
    std::vector<SurveyInput> inputs { { "bad.csv", &noStation, 23 }, { "none", nullptr, 0 },
        { "empty", &empty, 0 }, { "missing.csv", &missing, 0 }, { "good.csv", &csv, 0 } };
    SurveyRun run(WithThickness(10));
    EXPECT_FALSE(run.NeedsExtraColumns(inputs));
    std::vector<SurveyRow> rows;
    std::vector<std::string> problems;
    std::vector<std::uint64_t> progress;
    // Run returns false because some inputs failed, yet it keeps going through the rest.
    EXPECT_FALSE(run.Run(
        inputs, [&](const SurveyRow &row) { rows.push_back(row); },
        [&](const Problem &p) { problems.push_back(ProblemText(p)); },
        [&](std::uint64_t bytes) { progress.push_back(bytes); }));
    ASSERT_EQ(rows.size(), 1u); // the readable input is still computed
    EXPECT_EQ(rows[0].file, "good.csv");
    const std::vector<std::string> expected { "bad.csv:1:1: expected a column named station in the header",
        "none: cannot be read", "empty: expected a header row with a station column, found no line",
        "missing.csv: cannot be read" };
    EXPECT_EQ(problems, expected);
    ASSERT_FALSE(progress.empty());
    // 23 is the count given for bad.csv (its text length) and 26 is the length of good.csv's text.
    // Both are counted even though bad.csv was rejected.
    EXPECT_EQ(progress.back(), 23u + 26u); // every byte, the rejected input's too
}

TEST(SurveyRun, CancelStopsAtTheNextRow)
{
    std::istringstream csv("station,d0,d300\nA,500,300\nB,500,300\nC,500,300\n");
    std::vector<SurveyInput> inputs { { "a", &csv, 0 } };
    std::atomic<bool> cancel = false;
    int rows = 0;
    SurveyRun(WithThickness(10))
        .Run(
            inputs,
            [&](const SurveyRow &) {
                ++rows;
                // The flag is set during the first row's callback, and Run checks it before
                // emitting the next row, so only one row arrives.
                cancel = true;
            },
            {}, {}, &cancel);
    EXPECT_EQ(rows, 1);
}

} // namespace
} // namespace vardel

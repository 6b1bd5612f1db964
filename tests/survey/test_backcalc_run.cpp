// The back-calculation within a survey run: basins that the layered model
// computed for known moduli come back as those moduli; the status tells a
// doubtful fit; the fit of a row does not depend on the thread or on what
// the run did before.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "elastic/layered.h"
#include "model/fatigue.h"
#include "survey/backcalc_columns.h"
#include "survey/survey.h"

namespace vardel {
namespace {

const std::vector<int> kOffsets { 0, 200, 300, 450, 600, 900, 1200, 1500, 1800 };

struct RoadCase
{
    const char *name;
    double hCm;
    std::vector<double> layersCm;
    std::vector<double> moduliMpa; // asphalt first
    double plateRadiusMm = 150;
};

std::vector<double> DefaultPoisson(std::size_t layers)
{
    std::vector<double> poisson(layers, 0.35);
    poisson.back() = 0.45;
    return poisson;
}

// The surface basin (µm) of the road under stressKpa on the plate, at the
// offsets: the full model, not the back-calculation's own basin.
std::vector<double> ModelBasin(const RoadCase &road, double stressKpa, const std::vector<int> &offsets)
{
    elastic::Structure structure;
    const std::vector<double> poisson = DefaultPoisson(road.moduliMpa.size());
    for (std::size_t i = 0; i < road.moduliMpa.size(); ++i) {
        const double h = i == 0 ? road.hCm * 10 : i <= road.layersCm.size() ? road.layersCm[i - 1] * 10 : 0;
        structure.layers.push_back({ h, road.moduliMpa[i], poisson[i] });
    }
    std::vector<elastic::Point> points;
    for (int offset : offsets)
        points.push_back({ static_cast<double>(offset), 0, 0 });
    const std::vector<elastic::Response> responses
        = elastic::ComputeResponses(structure, { { 0, 0, stressKpa / 1000, road.plateRadiusMm } }, points);
    std::vector<double> basin;
    for (const elastic::Response &response : responses)
        basin.push_back(response.uz * 1000);
    return basin;
}

std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// A survey CSV: station,drop,stress_kpa,d0,... with one row per basin.
std::string Csv(const std::vector<std::vector<double>> &basins, const std::vector<double> &stresses,
    const std::vector<int> &offsets = kOffsets, const std::vector<std::string> &stations = {})
{
    std::string text = "station,drop,stress_kpa";
    for (int offset : offsets)
        text += ",d" + std::to_string(offset);
    text += '\n';
    for (std::size_t i = 0; i < basins.size(); ++i) {
        text += i < stations.size() ? stations[i] : std::to_string(i * 25);
        text += ",1,";
        if (!std::isnan(stresses[i]))
            text += Number(stresses[i]);
        for (double d : basins[i])
            text += ',' + (std::isnan(d) ? std::string() : Number(d));
        text += '\n';
    }
    return text;
}

std::vector<SurveyRow> RunSurvey(const SurveyOptions &options, const std::string &file)
{
    std::istringstream stream(file);
    std::vector<SurveyInput> inputs { { "in", &stream, 0 } };
    std::vector<SurveyRow> rows;
    SurveyRun run(options);
    run.Run(inputs, [&](const SurveyRow &row) { rows.push_back(row); }, {});
    return rows;
}

SurveyOptions Backcalc(double hCm, std::vector<double> layersCm)
{
    SurveyOptions options;
    options.thicknessCm = hCm;
    options.backcalc.emplace();
    options.backcalc->layersCm = std::move(layersCm);
    return options;
}

void ExpectModuli(const SurveyRow &row, const std::vector<double> &moduli, double tolerance)
{
    ASSERT_EQ(row.modulusMpa.size(), moduli.size()) << row.statusText;
    for (std::size_t i = 0; i < moduli.size(); ++i)
        EXPECT_NEAR(row.modulusMpa[i] / moduli[i], 1, tolerance) << "E" << i + 1 << " " << row.statusText;
}

const RoadCase kRoads[] = {
    { "asphalt on the subgrade", 15, {}, { 4000, 80 } },
    { "three layers", 12, { 25 }, { 6000, 300, 100 } },
    { "three layers, stiff asphalt on a soft base", 20, { 30 }, { 12000, 120, 60 } },
    { "four layers", 10, { 20, 30 }, { 8000, 600, 200, 70 } },
};

TEST(SurveyBackcalc, ModelBasinsComeBackAsTheirModuli)
{
    for (const RoadCase &road : kRoads) {
        SCOPED_TRACE(road.name);
        const std::vector<double> stresses { 550, 700, 850 };
        std::vector<std::vector<double>> basins;
        for (double stress : stresses)
            basins.push_back(ModelBasin(road, stress, kOffsets));
        const std::vector<SurveyRow> rows
            = RunSurvey(Backcalc(road.hCm, road.layersCm), Csv(basins, stresses));
        ASSERT_EQ(rows.size(), 3u);
        for (const SurveyRow &row : rows) {
            ExpectModuli(row, road.moduliMpa, 0.01);
            ASSERT_TRUE(row.fitRmsPct);
            EXPECT_LT(*row.fitRmsPct, 0.1);
            EXPECT_EQ(row.statusText.find("fit RMS"), std::string::npos) << row.statusText;
            // The fitted basin is the measured one where the fit is exact.
            ASSERT_EQ(row.fittedUm.size(), kOffsets.size());
            EXPECT_NEAR(row.fittedUm[0] / row.basin.deflectionsUm[0], 1, 0.002);
        }
        // The strains of the known structure, under the plate's centre.
        elastic::Structure structure;
        double depth = 0;
        const std::vector<double> poisson = DefaultPoisson(road.moduliMpa.size());
        for (std::size_t i = 0; i < road.moduliMpa.size(); ++i) {
            const double h = i == 0         ? road.hCm * 10
                : i <= road.layersCm.size() ? road.layersCm[i - 1] * 10
                                            : 0;
            structure.layers.push_back({ h, road.moduliMpa[i], poisson[i] });
            depth += h;
        }
        const auto strains = elastic::ComputeResponses(structure, { { 0, 0, 0.7, 150 } },
            { { 0, 0, road.hCm * 10 }, { 0, 0, depth, static_cast<int>(road.moduliMpa.size()) - 1 } });
        EXPECT_NEAR(*rows[1].strainLet / strains[0].exx, 1, 0.01);
        EXPECT_NEAR(*rows[1].strainSubgrade / strains[1].ezz, 1, 0.01);
        EXPECT_GT(*rows[1].strainLet, 0);
        EXPECT_LT(*rows[1].strainSubgrade, 0);
    }
}

TEST(SurveyBackcalc, AMicrometreOfNoiseMovesTheModuliAFewPercent)
{
    const RoadCase &road = kRoads[1];
    std::vector<double> basin = ModelBasin(road, 700, kOffsets);
    // ±1 µm, alternating: the worst a rounded reading can be off.
    for (std::size_t j = 0; j < basin.size(); ++j)
        basin[j] += j % 2 == 0 ? 1 : -1;
    const std::vector<SurveyRow> rows = RunSurvey(Backcalc(road.hCm, road.layersCm), Csv({ basin }, { 700 }));
    ASSERT_EQ(rows.size(), 1u);
    ExpectModuli(rows[0], road.moduliMpa, 0.06);
}

// F25 files give the plate's radius on their 5020 line: a basin of a
// 100 mm plate is only fitted back when that radius is the one used.
TEST(SurveyBackcalc, TheF25FilesPlateRadiusIsTheLoads)
{
    RoadCase road = kRoads[1];
    road.plateRadiusMm = 100;
    const std::vector<double> basin = ModelBasin(road, 700, kOffsets);
    std::string f25 = "5001,25.02,1,5,3,1,\"plate\"\n"
                      "5020, 100.0";
    for (int offset : kOffsets)
        f25 += ", " + std::to_string(offset) + ".0";
    f25 += "\n5023,1,0,0\n5030,\"Test\"\n5031,\"Test\"\n"
           "5301,0,0,1,2,   0.100,1,1,\"L1      \",2026,05,14,10,02\n"
           "1, 700.0";
    for (double d : basin)
        f25 += ", " + Number(d);
    f25 += "\n";
    const std::vector<SurveyRow> rows = RunSurvey(Backcalc(road.hCm, road.layersCm), f25);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].plateRadiusMm, 100);
    ExpectModuli(rows[0], road.moduliMpa, 0.01);

    // The CSV has no radius: --plate-radius gives it.
    SurveyOptions options = Backcalc(road.hCm, road.layersCm);
    options.plateRadiusMm = 100;
    const std::vector<SurveyRow> csv = RunSurvey(options, Csv({ basin }, { 700 }));
    ASSERT_EQ(csv.size(), 1u);
    ExpectModuli(csv[0], road.moduliMpa, 0.01);
}

TEST(SurveyBackcalc, TheStatusTellsADoubtfulFit)
{
    const RoadCase &road = kRoads[1];
    const std::vector<double> basin = ModelBasin(road, 700, kOffsets);
    const double nan = std::nan("");
    struct Case
    {
        const char *name;
        std::vector<double> basin;
        double stress;
        std::vector<std::pair<double, double>> bounds;
        const char *status; // a part of the status text
        bool fitted;
    };
    std::vector<double> bumped = basin; // a sensor 40 % high: no structure fits it
    bumped[4] *= 1.4;
    std::vector<double> three = basin; // d0, d300 and one more: 3 sensors for 3 layers
    for (std::size_t j = 0; j < three.size(); ++j)
        if (j != 0 && j != 2 && j != 8)
            three[j] = nan;
    std::vector<double> dropped = basin; // a reading of 0 is left out of the fit
    dropped[6] = 0;
    const Case cases[] = {
        { "a basin of the model", basin, 700, {}, "ok", true },
        { "a sensor far off", bumped, 700, {}, "fit RMS above 3 %", true },
        { "a subgrade stiffer than its range", basin, 700, { { 500, 30000 }, { 50, 5000 }, { 10, 50 } },
            "E3 on its upper bound 50 MPa", true },
        { "an asphalt softer than its range", basin, 700, { { 8000, 30000 }, { 50, 5000 }, { 10, 1000 } },
            "E1 on its lower bound 8000 MPa", true },
        { "three sensors for three layers", three, 700, {},
            "3 sensors for 3 layers, the moduli are not determined", true },
        { "a reading of 0", dropped, 700, {}, "warning: basin does not fall with the offset", true },
        { "no stress", basin, nan, {}, "warning: no stress on the plate, no back-calculation", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SurveyOptions options = Backcalc(road.hCm, road.layersCm);
        options.backcalc->boundsMpa = c.bounds;
        const std::vector<SurveyRow> rows = RunSurvey(options, Csv({ c.basin }, { c.stress }));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_NE(rows[0].statusText.find(c.status), std::string::npos) << rows[0].statusText;
        EXPECT_EQ(rows[0].fitRmsPct.has_value(), c.fitted);
        EXPECT_NE(rows[0].status, RowStatus::Error);
        if (c.fitted && c.bounds.empty() && (c.basin == basin || c.basin == dropped))
            ExpectModuli(rows[0], road.moduliMpa, 0.01);
    }
    // The reading of 0 is no point of the fitted basin.
    const std::vector<SurveyRow> rows
        = RunSurvey(Backcalc(road.hCm, road.layersCm), Csv({ dropped }, { 700 }));
    EXPECT_TRUE(std::isnan(rows[0].fittedUm[6]));
}

// A row with nothing to fit is an error, and still a row.
TEST(SurveyBackcalc, NoBasinIsAnErrorRow)
{
    survey::BackcalcFitter fitter(
        Backcalc(12, { 25 }), std::make_shared<const std::vector<int>>(std::vector<int> { 0, 300 }), 150);
    SurveyRow row;
    row.hCm = 12;
    row.basin.deflectionsUm = { -5, std::nan("") };
    std::vector<std::string> warnings;
    EXPECT_EQ(fitter.Fit(row, 700, warnings), "no basin to fit (no deflection above 0)");
    EXPECT_TRUE(row.modulusMpa.empty());

    // Through a run: d0 and d300 read, every other sensor empty, d0 below
    // d300 would be the curvature's error; here the basin is the ok one but
    // every reading is negative past the two.
    const std::vector<SurveyRow> rows
        = RunSurvey(Backcalc(12, { 25 }), "station,stress_kpa,d0,d300,d900\n0,700,-500,-300,-100\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, RowStatus::Error);
}

TEST(SurveyBackcalc, AveragedDropsAreFittedOnceAsTheirMeanBasin)
{
    const RoadCase &road = kRoads[1];
    std::vector<std::vector<double>> basins;
    std::vector<double> mean(kOffsets.size());
    const std::vector<double> stresses { 690, 700, 710 };
    for (std::size_t k = 0; k < 3; ++k) {
        basins.push_back(ModelBasin(road, stresses[k], kOffsets));
        for (std::size_t j = 0; j < mean.size(); ++j)
            mean[j] += basins.back()[j] / 3;
    }
    SurveyOptions options = Backcalc(road.hCm, road.layersCm);
    options.averageDrops = true;
    const std::vector<SurveyRow> averaged
        = RunSurvey(options, Csv(basins, stresses, kOffsets, { "0", "0", "0" }));
    ASSERT_EQ(averaged.size(), 1u);
    const std::vector<SurveyRow> single
        = RunSurvey(Backcalc(road.hCm, road.layersCm), Csv({ averaged[0].basin.deflectionsUm }, { 700 }));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(averaged[0].modulusMpa, single[0].modulusMpa);
    ExpectModuli(averaged[0], road.moduliMpa, 0.01);
}

// With a fatigue model the layered strain gets its own Nf; without a
// modulus of the row, its section or --modulus, E1 serves the curvature's
// Nf too.
TEST(SurveyBackcalc, TheFittedAsphaltModulusServesTheFatigueModel)
{
    const RoadCase &road = kRoads[1];
    SurveyOptions options = Backcalc(road.hCm, road.layersCm);
    options.fatigue = FatigueModel::AsphaltInstitute;
    const std::vector<SurveyRow> rows = RunSurvey(options, Csv({ ModelBasin(road, 700, kOffsets) }, { 700 }));
    ASSERT_EQ(rows.size(), 1u);
    const SurveyRow &row = rows[0];
    ASSERT_TRUE(row.nf && row.nfLet) << row.statusText;
    EXPECT_EQ(*row.nf, *FatigueLife(*options.fatigue, *row.strain, row.modulusMpa[0], *row.hCm));
    EXPECT_EQ(*row.nfLet, *FatigueLife(*options.fatigue, *row.strainLet, row.modulusMpa[0], *row.hCm));

    options.modulusMpa = 3000;
    const std::vector<SurveyRow> given
        = RunSurvey(options, Csv({ ModelBasin(road, 700, kOffsets) }, { 700 }));
    EXPECT_EQ(*given[0].nf, *FatigueLife(*options.fatigue, *given[0].strain, 3000, *given[0].hCm));
    EXPECT_EQ(*given[0].nfLet, *row.nfLet);
}

// One fitter on two threads gives every row the moduli it gets alone.
TEST(SurveyBackcalc, TheFitIsTheSameOnAnyThread)
{
    const RoadCase &road = kRoads[1];
    const SurveyOptions options = Backcalc(road.hCm, road.layersCm);
    const auto offsets = std::make_shared<const std::vector<int>>(kOffsets);
    std::vector<SurveyRow> rows(24);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].hCm = i % 3 == 0 ? 12 : 14; // two calculators, made on first use
        rows[i].basin.deflectionsUm = ModelBasin(road, 600 + 10 * static_cast<double>(i), kOffsets);
        rows[i].basin.deflectionsUm[i % kOffsets.size()] *= 1.01;
    }
    std::vector<std::vector<double>> alone;
    for (SurveyRow row : rows) {
        const survey::BackcalcFitter fitter(options, offsets, 150);
        std::vector<std::string> warnings;
        fitter.Fit(row, 700, warnings);
        alone.push_back(row.modulusMpa);
    }
    const survey::BackcalcFitter shared(options, offsets, 150);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t i = t; i < rows.size(); i += 2) {
                std::vector<std::string> warnings;
                shared.Fit(rows[i], 700, warnings);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].modulusMpa, alone[i]) << i;
}

TEST(SurveyBackcalc, ColumnsFollowTheLayersAndTheFatigueModel)
{
    SurveyOptions options = Backcalc(12, { 25, 30 });
    std::string names;
    for (const SurveyColumn &column : SurveyColumns(options, false))
        names += column.name + ",";
    EXPECT_NE(names.find("strain,E1_mpa,E2_mpa,E3_mpa,E4_mpa,fit_rms_pct,strain_let,strain_subgrade,status,"),
        std::string::npos)
        << names;
    options.fatigue = FatigueModel::Shell;
    names.clear();
    for (const SurveyColumn &column : SurveyColumns(options, false))
        names += column.name + ",";
    EXPECT_NE(names.find("Nf,E1_mpa,"), std::string::npos) << names;
    EXPECT_NE(names.find("strain_subgrade,Nf_let,status,"), std::string::npos) << names;
}

TEST(SurveyBackcalc, OptionsAreReadAndCheckedAgainstTheLayers)
{
    struct Case
    {
        const char *name;
        const char *value;
        const char *expected; // empty: read
    };
    const Case cases[] = {
        { "--layers", "", "" },
        { "--layers", "25, 30", "" },
        { "--layers", "25,,30",
            "thicknesses in cm above 0, separated by commas (none for a two-layer road)" },
        { "--layers", "0", "thicknesses in cm above 0, separated by commas (none for a two-layer road)" },
        { "--layers", "1,2,3,4,5,6,7,8,9", "at most 8 layers between asphalt and subgrade" },
        { "--poisson", "0.3,0.35,0.45", "" },
        { "--poisson", "0.5", "Poisson's ratios from 0 up to 0.5, one per layer, separated by commas" },
        { "--poisson", "", "Poisson's ratios, one per layer" },
        { "--modulus-bounds", "1000:20000, 50:2000,20:500", "" },
        { "--modulus-bounds", "1000-20000",
            "MIN:MAX in MPa per layer (0 < MIN <= MAX), separated by commas" },
        { "--modulus-bounds", "500:100", "MIN:MAX in MPa per layer (0 < MIN <= MAX), separated by commas" },
        { "--modulus-bounds", "0:100", "MIN:MAX in MPa per layer (0 < MIN <= MAX), separated by commas" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        BackcalcOptions options;
        std::string expected;
        EXPECT_EQ(survey::ReadBackcalcOption(c.name, c.value, options, expected), *c.expected == '\0');
        EXPECT_EQ(expected, c.expected);
    }
    BackcalcOptions options;
    std::string expected;
    ASSERT_TRUE(survey::ReadBackcalcOption("--layers", "25", options, expected));
    EXPECT_EQ(survey::CheckBackcalcOptions(options), "");
    EXPECT_EQ(survey::BackcalcPoisson(options), (std::vector<double> { 0.35, 0.35, 0.45 }));
    EXPECT_EQ(survey::BackcalcBounds(options).back(), survey::kSubgradeBounds);
    ASSERT_TRUE(survey::ReadBackcalcOption("--poisson", "0.3,0.4", options, expected));
    EXPECT_EQ(survey::CheckBackcalcOptions(options),
        "--poisson: 2 values for 3 layers (asphalt, 1 between, subgrade)");
    options.poisson.clear();
    ASSERT_TRUE(survey::ReadBackcalcOption("--modulus-bounds", "1:2,1:2,1:2,1:2", options, expected));
    EXPECT_EQ(survey::CheckBackcalcOptions(options),
        "--modulus-bounds: 4 values for 3 layers (asphalt, 1 between, subgrade)");
}

// The moduli's summary: their percentiles between the order statistics;
// the layered strain over the curvature's.
TEST(SurveyBackcalc, TheSummaryGivesTheModuliPercentilesAndTheStrainsSideBySide)
{
    const SurveyOptions options = Backcalc(12, {});
    SurveySummary summary(SurveyColumns(options, false));
    const double e1[] = { 4000, 1000, 3000, 2000 };
    for (double e : e1) {
        SurveyRow row;
        row.modulusMpa = { e, 100 };
        row.strain = 1e-4L;
        row.strainLet = e * 1e-7;
        summary.Add(row);
    }
    const SurveySummary::Statistics s = summary.Of("E1_mpa");
    EXPECT_EQ(s.count, 4);
    ASSERT_TRUE(s.p15 && s.p85);
    EXPECT_NEAR(static_cast<double>(*s.p15), 1450, 1e-9);
    EXPECT_NEAR(static_cast<double>(*s.p85), 3550, 1e-9);
    EXPECT_NEAR(static_cast<double>(summary.StrainRatio().mean), 2.5, 1e-12);
    const std::string text = summary.Text();
    EXPECT_NE(text.find("E1 (MPa): mean 2500, "), std::string::npos) << text;
    EXPECT_NE(text.find(", 15th percentile 1450, 85th 3550\n"), std::string::npos) << text;
    EXPECT_NE(text.find("strain (layered) / strain: mean 2.5, "), std::string::npos) << text;
    // The curvature's strain keeps its line without percentiles.
    const std::size_t strain = text.find("strain: mean");
    ASSERT_NE(strain, std::string::npos) << text;
    EXPECT_EQ(text.substr(strain, text.find('\n', strain) - strain).find("percentile"), std::string::npos);
}

} // namespace
} // namespace vardel

// Back-calculation: basins computed by the model for known moduli come back
// to those moduli; noise moves them a little; a measured-looking basin fits
// well; bounds and a short basin are flagged; bad input is refused.
#include "elastic/backcalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>

using namespace vardel::elastic;

namespace {

const std::vector<double> NineSensors { 0, 200, 300, 450, 600, 900, 1200, 1500, 1800 };

struct Road
{
    const char *name;
    std::vector<double> thicknessMm;
    std::vector<double> poisson;
    std::vector<double> modulusMpa;
};

const Road Roads[] = {
    { "three layers", { 150, 600 }, { 0.30, 0.35, 0.40 }, { 3000, 200, 40 } },
    { "two layers", { 200 }, { 0.35, 0.45 }, { 6000, 80 } },
    { "thin asphalt, four layers", { 60, 250, 400 }, { 0.35, 0.35, 0.35, 0.45 }, { 4500, 600, 150, 60 } },
    { "cemented base", { 100, 250 }, { 0.35, 0.25, 0.45 }, { 5000, 12000, 100 } },
};

BackcalcSetup SetupFor(const Road &road)
{
    BackcalcSetup setup;
    setup.thicknessMm = road.thicknessMm;
    setup.poisson = road.poisson;
    for (std::size_t i = 0; i < road.poisson.size(); ++i) {
        const bool last = i + 1 == road.poisson.size();
        setup.bounds.push_back(last ? ModulusRange { 10, 1000 } : ModulusRange { 50, 50000 });
    }
    setup.plateRadiusMm = 150;
    setup.offsetsMm = NineSensors;
    return setup;
}

std::vector<double> BasinUm(const Road &road, double pressure)
{
    const SurfaceBasin basin(
        { road.thicknessMm, road.poisson, 150, NineSensors }, road.modulusMpa, road.modulusMpa.back());
    std::vector<double> d(NineSensors.size());
    basin.Deflections(road.modulusMpa.data(), pressure, d.data());
    for (double &v : d) {
        v *= 1000;
    }
    return d;
}

Structure StructureOf(const Road &road)
{
    Structure s;
    for (std::size_t i = 0; i < road.poisson.size(); ++i) {
        s.layers.push_back(
            { i < road.thicknessMm.size() ? road.thicknessMm[i] : 0.0, road.modulusMpa[i], road.poisson[i] });
    }
    return s;
}

} // namespace

TEST(SurfaceBasin, AgreesWithTheFullModel)
{
    for (const Road &road : Roads) {
        const std::vector<double> basin = BasinUm(road, 0.7);
        std::vector<Point> points;
        for (const double r : NineSensors) {
            points.push_back({ r, 0, 0 });
        }
        const std::vector<Response> full
            = ComputeResponses(StructureOf(road), { { 0, 0, 0.7, 150 } }, points);
        for (std::size_t j = 0; j < points.size(); ++j) {
            EXPECT_NEAR(basin[j] / 1000, full[j].uz, 1e-9) << road.name << ", sensor " << j + 1;
        }
    }
}

TEST(Backcalc, ModelBasinsComeBackToTheirModuli)
{
    for (const Road &road : Roads) {
        const BackcalcResult fit = BackCalculator(SetupFor(road)).Fit(0.7, BasinUm(road, 0.7));
        for (std::size_t i = 0; i < road.modulusMpa.size(); ++i) {
            EXPECT_NEAR(fit.modulusMpa[i], road.modulusMpa[i], 0.01 * road.modulusMpa[i])
                << road.name << ", layer " << i + 1;
            EXPECT_FALSE(fit.onBound[i]);
        }
        EXPECT_LT(fit.rmsPct, 0.01) << road.name;
        EXPECT_FALSE(fit.fewSensors);
        // The strains are those of the true structure.
        const Structure truth = StructureOf(road);
        double depth = 0;
        for (const double h : road.thicknessMm) {
            depth += h;
        }
        const std::vector<Response> strains = ComputeResponses(truth, { { 0, 0, 0.7, 150 } },
            { { 0, 0, road.thicknessMm[0], 0 }, { 0, 0, depth, static_cast<int>(road.poisson.size()) - 1 } });
        EXPECT_NEAR(fit.strainTop, strains[0].exx, 0.01 * std::fabs(strains[0].exx)) << road.name;
        EXPECT_NEAR(fit.strainSubgrade, strains[1].ezz, 0.01 * std::fabs(strains[1].ezz)) << road.name;
        EXPECT_LT(fit.strainSubgrade, 0) << road.name;
    }
}

// A deflectometer's sensors are good to about ±1 µm: uniform noise of that
// size (a fixed seed, so the test is the same every run).
TEST(Backcalc, OneMicrometreOfNoiseMovesTheModuliByAFewPercent)
{
    std::mt19937 generator(20041);
    for (const Road &road : Roads) {
        std::vector<double> basin = BasinUm(road, 0.7);
        for (double &d : basin) {
            d += 2.0 * (generator() / 4294967296.0) - 1.0;
        }
        const BackcalcResult fit = BackCalculator(SetupFor(road)).Fit(0.7, basin);
        for (std::size_t i = 0; i < road.modulusMpa.size(); ++i) {
            EXPECT_NEAR(fit.modulusMpa[i], road.modulusMpa[i], 0.05 * road.modulusMpa[i])
                << road.name << ", layer " << i + 1;
        }
        EXPECT_LT(fit.rmsPct, 1.0) << road.name;
    }
}

// A measured-looking basin, ours: a three-layer road read to 0.1 µm, the
// sensors carrying the small, uneven errors of a real survey (a sensor off by
// 2 %, a bump at 900 mm). It must fit to well under the 3 % that a survey
// flags, with moduli off their bounds and the strains' signs right.
TEST(Backcalc, MeasuredLookingBasin)
{
    const std::vector<double> measured { 412.6, 331.8, 289.9, 238.4, 196.1, 141.3, 103.2, 80.9, 64.7 };
    BackcalcSetup setup;
    setup.thicknessMm = { 180, 300 };
    setup.poisson = { 0.35, 0.35, 0.45 };
    setup.bounds = { { 500, 20000 }, { 50, 3000 }, { 10, 1000 } };
    setup.offsetsMm = NineSensors;
    const BackCalculator calculator(setup);
    const BackcalcResult fit = calculator.Fit(0.707, measured);
    EXPECT_LT(fit.rmsPct, 3.0);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(fit.onBound[i]) << "layer " << i + 1 << ": " << fit.modulusMpa[i];
    }
    EXPECT_GT(fit.modulusMpa[0], fit.modulusMpa[2]);
    EXPECT_GT(fit.strainTop, 0);
    EXPECT_LT(fit.strainSubgrade, 0);
    ASSERT_EQ(fit.fittedUm.size(), measured.size());
    double sum = 0;
    for (std::size_t j = 0; j < measured.size(); ++j) {
        const double relative = (fit.fittedUm[j] - measured[j]) / measured[j];
        sum += relative * relative;
    }
    EXPECT_NEAR(fit.rmsPct, 100 * std::sqrt(sum / measured.size()), 1e-9);

    // Deterministic, also when two threads fit at once with one calculator.
    BackcalcResult other, third;
    std::thread a([&] { other = calculator.Fit(0.707, measured); });
    std::thread b([&] { third = calculator.Fit(0.707, measured); });
    a.join();
    b.join();
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(other.modulusMpa[i], fit.modulusMpa[i]);
        EXPECT_EQ(third.modulusMpa[i], fit.modulusMpa[i]);
    }
    EXPECT_EQ(other.rmsPct, fit.rmsPct);
}

TEST(Backcalc, FlagsABoundAndAShortBasin)
{
    const Road &road = Roads[0];
    BackcalcSetup narrow = SetupFor(road);
    narrow.bounds[1] = { 400, 2000 }; // the true 200 MPa is below it
    const BackcalcResult bounded = BackCalculator(narrow).Fit(0.7, BasinUm(road, 0.7));
    EXPECT_TRUE(bounded.onBound[1]);
    EXPECT_EQ(bounded.modulusMpa[1], 400);
    EXPECT_GT(bounded.rmsPct, 0.01);

    BackcalcSetup short3 = SetupFor(road);
    short3.offsetsMm = { 0, 300, 900 };
    const std::vector<double> full = BasinUm(road, 0.7);
    const BackcalcResult fit = BackCalculator(short3).Fit(0.7, { full[0], full[2], full[5] });
    EXPECT_TRUE(fit.fewSensors);
    EXPECT_LT(fit.rmsPct, 0.5);
}

TEST(Backcalc, RefusesBadInput)
{
    const Road &road = Roads[0];
    struct SetupCase
    {
        BackcalcSetup setup;
        const char *message;
    };
    BackcalcSetup one = SetupFor(road);
    one.thicknessMm = {};
    one.poisson = { 0.35 };
    one.bounds = { { 10, 100 } };
    BackcalcSetup counts = SetupFor(road);
    counts.poisson.pop_back();
    BackcalcSetup range = SetupFor(road);
    range.bounds[2] = { 100, 50 };
    BackcalcSetup ratio = SetupFor(road);
    ratio.poisson[1] = 0.5;
    for (const SetupCase &c : { SetupCase { one, "a back-calculation needs at least two layers" },
             SetupCase { counts,
                 "a back-calculation needs a thickness for every layer but the last, and a Poisson's ratio "
                 "and a "
                 "modulus range for every layer" },
             SetupCase { range, "layer 3: the modulus range must have 0 < min <= max" },
             SetupCase { ratio, "layer 2: Poisson's ratio must be at least 0 and below 0.5" } }) {
        try {
            BackCalculator calculator(c.setup);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    const BackCalculator calculator(SetupFor(road));
    std::vector<double> basin = BasinUm(road, 0.7);
    EXPECT_THROW(calculator.Fit(0.7, { 300, 200 }), std::invalid_argument);
    basin[4] = 0;
    try {
        calculator.Fit(0.7, basin);
        ADD_FAILURE();
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "sensor 5: the deflection must be positive and finite");
    }
    EXPECT_THROW(calculator.Fit(0, BasinUm(road, 0.7)), std::invalid_argument);
}

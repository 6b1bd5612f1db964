// The layered model against what is known exactly: the homogeneous
// half-space under a uniform circular load (Boussinesq's problem; on the axis
// and on the surface in closed form, e.g. Timoshenko & Goodier, Theory of
// Elasticity, 1970, §138, and Huang, Pavement Analysis and Design, 2004,
// §2.1), identical layers, continuity at interfaces, equilibrium at the
// surface, superposition; and against an independent program (ALVA).
#include "elastic/kernel.h"
#include "elastic/layered.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

using namespace vardel::elastic;

namespace {

Structure Road()
{
    return { { { 150, 3000, 0.30 }, { 600, 200, 0.35 }, { 0, 40, 0.40 } }, {} };
}

// A concrete slab on a very weak base: 1000 between neighbours.
Structure StiffOverWeak()
{
    return { { { 250, 30000, 0.20 }, { 150, 30, 0.35 }, { 0, 100, 0.45 } }, {} };
}

Response At(const Structure &structure, const std::vector<Load> &loads, Point point)
{
    return ComputeResponses(structure, loads, { point })[0];
}

// All fifteen components, each within its tolerance.
void ExpectSame(const Response &a, const Response &b, double mm, double mpa, const std::string &where)
{
    EXPECT_NEAR(a.ux, b.ux, mm) << where;
    EXPECT_NEAR(a.uy, b.uy, mm) << where;
    EXPECT_NEAR(a.uz, b.uz, mm) << where;
    EXPECT_NEAR(a.sxx, b.sxx, mpa) << where;
    EXPECT_NEAR(a.syy, b.syy, mpa) << where;
    EXPECT_NEAR(a.szz, b.szz, mpa) << where;
    EXPECT_NEAR(a.syz, b.syz, mpa) << where;
    EXPECT_NEAR(a.sxz, b.sxz, mpa) << where;
    EXPECT_NEAR(a.sxy, b.sxy, mpa) << where;
    const double strain = 1e-9;
    EXPECT_NEAR(a.exx, b.exx, strain) << where;
    EXPECT_NEAR(a.eyy, b.eyy, strain) << where;
    EXPECT_NEAR(a.ezz, b.ezz, strain) << where;
    EXPECT_NEAR(a.eyz, b.eyz, strain) << where;
    EXPECT_NEAR(a.exz, b.exz, strain) << where;
    EXPECT_NEAR(a.exy, b.exy, strain) << where;
}

std::string Where(const Point &p)
{
    return "at (" + std::to_string(p.xMm) + ", " + std::to_string(p.yMm) + ", " + std::to_string(p.zMm) + ")";
}

} // namespace

TEST(HalfSpace, OnTheAxisAtEveryDepth)
{
    struct Case
    {
        double modulus, poisson, pressure, radius;
    };
    for (const Case c :
        { Case { 100, 0.35, 0.7, 150 }, Case { 3000, 0.0, 1.1, 150 }, Case { 40, 0.49, 0.5, 300 } }) {
        const Structure halfSpace { { { 0, c.modulus, c.poisson } }, {} };
        const double q = c.pressure, a = c.radius, nu = c.poisson;
        for (const double z : { 0.0, 0.005, 0.5, 5.0, 75.0, 150.0, 1000.0, 3000.0 }) {
            const Response r = At(halfSpace, { { 0, 0, q, a } }, { 0, 0, z });
            const double big = std::sqrt(a * a + z * z);
            const double cube = std::pow(z / big, 3);
            const double uz = (1 + nu) * q * a / c.modulus * (a / big + (1 - 2 * nu) * (big - z) / a);
            const double szz = -q * (1 - cube);
            const double srr = -q / 2 * ((1 + 2 * nu) - 2 * (1 + nu) * z / big + cube);
            const std::string where = "E " + std::to_string(c.modulus) + ", z " + std::to_string(z);
            EXPECT_NEAR(r.uz, uz, 1e-6 * uz + 1e-9) << where;
            EXPECT_NEAR(r.szz, szz, 1e-7) << where;
            EXPECT_NEAR(r.sxx, srr, 1e-7) << where;
            EXPECT_NEAR(r.syy, srr, 1e-7) << where;
            EXPECT_NEAR(r.ezz, (szz - 2 * nu * srr) / c.modulus, 1e-10) << where;
            EXPECT_EQ(r.ux, 0.0);
            EXPECT_EQ(r.sxz, 0.0);
        }
    }
}

TEST(HalfSpace, SurfaceDeflectionAtTheCentreTheEdgeAndFarAway)
{
    const double q = 0.7, a = 150, e = 100, nu = 0.35;
    const Structure halfSpace { { { 0, e, nu } }, {} };
    const double scale = (1 - nu * nu) * q * a / e;
    struct Case
    {
        double r, uz;
    };
    // Far out, uz = (1 − ν²) q a² / (E r) (1 + k²/8 + 3k⁴/64 + O(k⁶)), k = a/r.
    auto far = [&](double r) {
        const double k2 = a * a / (r * r);
        return scale * a / r * (1 + k2 / 8 + 3 * k2 * k2 / 64);
    };
    for (const Case c : { Case { 0, 2 * scale }, Case { a, 4 * scale / std::numbers::pi },
             Case { 1500, far(1500) }, Case { 3000, far(3000) } }) {
        EXPECT_NEAR(At(halfSpace, { { 0, 0, q, a } }, { c.r, 0, 0 }).uz, c.uz, 2e-6 * c.uz) << "r = " << c.r;
    }
}

TEST(IdenticalLayers, EqualTheHalfSpace)
{
    const Layer soil { 0, 150, 0.4 };
    const Structure halfSpace { { soil }, {} };
    Structure three { { { 120, 150, 0.4 }, { 300, 150, 0.4 }, soil }, {} };
    Structure ten;
    for (int i = 0; i < 9; ++i) {
        ten.layers.push_back({ 40.0 + 25 * i, 150, 0.4 });
    }
    ten.layers.push_back(soil);
    const std::vector<Load> loads { { 0, 0, 0.8, 150 } };
    for (const Structure &layered : { three, ten }) {
        for (const Point p : { Point { 0, 0, 0 }, Point { 150, 0, 0 }, Point { 3000, 0, 0 },
                 Point { 0, 0, 120 }, Point { 150, 80, 120 }, Point { 600, 0, 420 }, Point { 90, 50, 700 },
                 Point { 0, 0, 3000 } }) {
            ExpectSame(At(layered, loads, p), At(halfSpace, loads, p), 1e-7, 1e-7,
                std::to_string(layered.layers.size()) + " layers " + Where(p));
        }
    }
}

TEST(Interfaces, BondedCarryDisplacementsAndTractionsAcross)
{
    const std::vector<Load> loads { { 0, 0, 0.7, 150 } };
    for (const Structure &structure : { Road(), StiffOverWeak() }) {
        double depth = 0;
        for (int i = 0; i + 1 < static_cast<int>(structure.layers.size()); ++i) {
            depth += structure.layers[i].thicknessMm;
            for (const double x : { 0.0, 100.0, 150.0, 600.0, 3000.0 }) {
                const Response above = At(structure, loads, { x, 0, depth, i });
                const Response below = At(structure, loads, { x, 0, depth, i + 1 });
                const std::string where = "interface " + std::to_string(i + 1) + ", x " + std::to_string(x);
                EXPECT_NEAR(above.ux, below.ux, 1e-8) << where;
                EXPECT_NEAR(above.uz, below.uz, 1e-8) << where;
                EXPECT_NEAR(above.szz, below.szz, 1e-7) << where;
                EXPECT_NEAR(above.sxz, below.sxz, 1e-7) << where;
            }
            // The horizontal stress jumps with the modulus, and an interface
            // point belongs to the layer above.
            const Response plain = At(structure, loads, { 0, 0, depth });
            const Response above = At(structure, loads, { 0, 0, depth, i });
            const Response below = At(structure, loads, { 0, 0, depth, i + 1 });
            EXPECT_EQ(plain.sxx, above.sxx);
            EXPECT_GT(std::fabs(above.sxx - below.sxx), 1e-4);
        }
    }
}

TEST(Interfaces, FrictionlessCarryOnlyTheNormalStress)
{
    Structure structure = Road();
    structure.interfaces = { Interface::Frictionless, Interface::Bonded };
    const std::vector<Load> loads { { 0, 0, 0.7, 150 } };
    for (const double x : { 0.0, 100.0, 300.0, 900.0 }) {
        const Response above = At(structure, loads, { x, 0, 150, 0 });
        const Response below = At(structure, loads, { x, 0, 150, 1 });
        EXPECT_NEAR(above.uz, below.uz, 1e-8) << x;
        EXPECT_NEAR(above.szz, below.szz, 1e-7) << x;
        EXPECT_NEAR(above.sxz, 0.0, 1e-7) << x;
        EXPECT_NEAR(below.sxz, 0.0, 1e-7) << x;
        if (x > 0) {
            EXPECT_GT(std::fabs(above.ux - below.ux), 1e-3) << "the layers slip at x " << x;
        }
    }
    // Without the bond the asphalt bends on its own: more tension at its bottom.
    EXPECT_GT(At(structure, loads, { 0, 0, 150 }).exx, 1.2 * At(Road(), loads, { 0, 0, 150 }).exx);
}

TEST(Surface, CarriesTheLoadAndNothingElse)
{
    const double q = 0.9, a = 150;
    for (const Structure &structure : { Road(), StiffOverWeak() }) {
        for (const double r : { 0.0, 75.0, 149.0, 150.0, 151.0, 300.0, 3000.0 }) {
            // Along a diagonal, so that both shear components are exercised.
            const Response s = At(structure, { { 0, 0, q, a } }, { r * 0.6, r * 0.8, 0 });
            const double expected = r < a ? -q : (r == a ? -q / 2 : 0.0);
            EXPECT_NEAR(s.szz, expected, 1e-9) << "r = " << r;
            EXPECT_NEAR(s.sxz, 0.0, 1e-9) << "r = " << r;
            EXPECT_NEAR(s.syz, 0.0, 1e-9) << "r = " << r;
        }
    }
}

TEST(Loads, AddUp)
{
    const Structure structure = Road();
    const Load left { 0, 0, 0.7, 150 };
    const Load right { 340, 0, 0.5, 120 };
    for (const Point p : { Point { 170, 0, 0 }, Point { 170, 200, 150 }, Point { -50, 30, 150 },
             Point { 400, -90, 500 }, Point { 170, 0, 750, 2 } }) {
        const Response both = At(structure, { left, right }, p);
        const Response one = At(structure, { left }, p);
        const Response other = At(structure, { right }, p);
        Response sum;
        sum.ux = one.ux + other.ux, sum.uy = one.uy + other.uy, sum.uz = one.uz + other.uz;
        sum.sxx = one.sxx + other.sxx, sum.syy = one.syy + other.syy, sum.szz = one.szz + other.szz;
        sum.syz = one.syz + other.syz, sum.sxz = one.sxz + other.sxz, sum.sxy = one.sxy + other.sxy;
        sum.exx = one.exx + other.exx, sum.eyy = one.eyy + other.eyy, sum.ezz = one.ezz + other.ezz;
        sum.eyz = one.eyz + other.eyz, sum.exz = one.exz + other.exz, sum.exy = one.exy + other.exy;
        ExpectSame(both, sum, 1e-12, 1e-12, Where(p));
    }
    // A dual wheel's responses are symmetric about the plane between its loads.
    const Load mirrored { 340, 0, 0.7, 150 };
    const Response a = At(structure, { left, mirrored }, { 100, 40, 150 });
    const Response b = At(structure, { left, mirrored }, { 240, 40, 150 });
    EXPECT_NEAR(a.ux, -b.ux, 1e-9);
    EXPECT_NEAR(a.uz, b.uz, 1e-9);
    EXPECT_NEAR(a.sxx, b.sxx, 1e-8);
    EXPECT_NEAR(a.sxy, -b.sxy, 1e-8);
}

// ALVA (Skar & Andersen, Road Materials and Pavement Design 21(sup1), 2020;
// the open-source program, commit 258c6ad, run under GNU Octave 7 with its
// default integration, N = 300, n = 30): a three-layer road, q 0.7 MPa,
// a 150 mm. ALVA writes stresses with compression positive; the signs here
// are turned to ours. ALVA's integration is itself off by up to 2e-4 mm in uz
// (its results do not move with N, while ours move by less than 1e-8 when
// every integration control is tightened, see Integration below), hence the
// tolerances.
TEST(IndependentProgram, ThreeLayerRoadAsAlvaComputesIt)
{
    struct Case
    {
        double x, z, ux, uz, sxx, syy, szz;
    };
    const Case cases[] = {
        { 0, 0, 0, 0.668753344, -1.49569615, -1.49569615, -0.700020331 },
        { 200, 0, -0.0386054938, 0.572963434, -0.298579845, -0.668570449, 0.000286368915 },
        { 300, 0, -0.0392117496, 0.515163709, -0.0772511371, -0.415319939, -9.03378796e-05 },
        { 900, 0, -0.0228107287, 0.314987934, 0.0294269635, -0.0671608317, 0.000156138283 },
        { 1800, 0, -0.0140060528, 0.192235722, 0.0147144195, -0.0189159771, 4.37279346e-05 },
        { 3000, 0, -0.00808301126, 0.116499756, 0.00862072466, -0.0054919051, 1.6295878e-05 },
        { 0, 100, 0, 0.661618016, 0.216126071, 0.216126071, -0.344026099 },
        { 300, 100, 0.00798183949, 0.517398687, -0.0699541403, 0.0485957955, -0.0341211912 },
        { 0, 400, 0, 0.519837783, 0.00946966408, 0.00946966408, -0.0579719845 },
        { 300, 400, 0.0289323267, 0.469004722, 0.000525349542, 0.0084036771, -0.0316240373 },
        { 0, 1000, 0, 0.367713921, 0.000300000715, 0.000300000715, -0.00931997794 },
        { 600, 1000, 0.0443094696, 0.320389876, -0.000888130957, 0.000160223141, -0.00609622279 },
    };
    for (const Case &c : cases) {
        const Response r = At(Road(), { { 0, 0, 0.7, 150 } }, { c.x, 0, c.z });
        const std::string where = "x " + std::to_string(c.x) + ", z " + std::to_string(c.z);
        EXPECT_NEAR(r.ux, c.ux, 5e-5) << where;
        EXPECT_NEAR(r.uz, c.uz, 2.5e-4) << where;
        // On the surface ALVA's stresses are off by up to 1e-3 (its szz is
        // not 0 outside the load); below it they agree closely.
        const double mpa = c.z == 0 ? 1e-3 : 1e-4;
        EXPECT_NEAR(r.sxx, c.sxx, mpa) << where;
        EXPECT_NEAR(r.syy, c.syy, mpa) << where;
        EXPECT_NEAR(r.szz, c.szz, mpa) << where;
    }
    // The two strains a pavement engineer reads, as ALVA has them.
    const std::vector<Response> strains
        = ComputeResponses(Road(), { { 0, 0, 0.7, 150 } }, { { 0, 0, 150 }, { 0, 0, 750, 2 } });
    EXPECT_NEAR(strains[0].exx, 0.000266310354, 2e-7);
    EXPECT_NEAR(strains[1].ezz, -0.000361841373, 2e-7);
}

// Tightening every control of the integration (longer truncation, panels a
// third as wide, the finest panel a quarter) moves no answer: the rules
// scale with the structure instead of being tuned for it.
TEST(Integration, ConvergesWithoutTuning)
{
    Structure thinLayers { { { 30, 5000, 0.35 }, { 60, 1500, 0.35 }, { 250, 300, 0.35 }, { 0, 50, 0.45 } },
        {} };
    Structure thickStiff { { { 400, 30000, 0.2 }, { 0, 30, 0.45 } }, {} };
    Structure tenLayers;
    for (int i = 0; i < 9; ++i) {
        tenLayers.layers.push_back({ 60.0 + 10 * i, i % 2 ? 50.0 : 5000.0, 0.3 });
    }
    tenLayers.layers.push_back({ 0, 80, 0.45 });
    const detail::IntegrationControls tight { 54, 1.0 / 3, 0.25 };
    const std::vector<Load> loads { { 0, 0, 0.7, 150 }, { 350, 0, 0.7, 150 } };
    for (const Structure &structure : { Road(), StiffOverWeak(), thinLayers, thickStiff, tenLayers }) {
        const double h1 = structure.layers[0].thicknessMm;
        const std::vector<Point> points { { 0, 0, 0 }, { 150, 0, 0 }, { 1800, 0, 0 }, { 3000, 0, 0 },
            { 0, 0, 0.2 }, { 150, 0, 3 }, { 0, 0, 30 }, { 175, 20, h1 }, { 0, 0, h1, 1 }, { 0, 0, 400 },
            { 900, 0, 1000 } };
        const std::vector<Response> normal = ComputeResponses(structure, loads, points);
        const std::vector<Response> tighter = detail::ComputeResponses(structure, loads, points, tight);
        for (std::size_t i = 0; i < points.size(); ++i) {
            ExpectSame(normal[i], tighter[i], 1e-7, 1e-6,
                std::to_string(structure.layers.size()) + " layers " + Where(points[i]));
        }
    }
}

TEST(Input, IsCheckedWithItsPlaceNamed)
{
    struct Case
    {
        Structure structure;
        std::vector<Load> loads;
        std::vector<Point> points;
        const char *message;
    };
    const std::vector<Load> load { { 0, 0, 0.7, 150 } };
    const std::vector<Point> point { { 0, 0, 0 } };
    const Case cases[] = {
        { { {}, {} }, load, point, "no layer" },
        { { std::vector<Layer>(11, { 100, 100, 0.3 }), {} }, load, point, "11 layers; at most 10" },
        { { { { 100, 100, 0.3 }, { 0, 100, 0.3 }, { 0, 50, 0.3 } }, {} }, load, point,
            "layer 2: thickness must be positive and finite" },
        { { { { 100, 100, 0.3 }, { 0, -5, 0.3 } }, {} }, load, point,
            "layer 2: modulus must be positive and finite" },
        { { { { 100, 100, 0.5 }, { 0, 50, 0.3 } }, {} }, load, point,
            "layer 1: Poisson's ratio must be at least 0 and below 0.5" },
        { { { { 100, 100, -0.1 }, { 0, 50, 0.3 } }, {} }, load, point,
            "layer 1: Poisson's ratio must be at least 0 and below 0.5" },
        { { { { 100, 100, 0.3 }, { 0, 50, 0.3 } }, { Interface::Bonded, Interface::Bonded } }, load, point,
            "2 interfaces for 2 layers; expected 1" },
        { Road(), {}, point, "no load" },
        { Road(), { { 0, 0, 0, 150 } }, point, "load 1: pressure must be positive and finite" },
        { Road(), { { 0, 0, 0.7, 150 }, { 0, 0, 0.7, -1 } }, point,
            "load 2: radius must be positive and finite" },
        { Road(), load, { { 0, 0, 0 }, { 0, 0, -1 } }, "point 2: above the surface (z < 0)" },
        { Road(), load, { { 0, 0, 800, 1 } }, "point 1: not in layer 2" },
        { Road(), load, { { 0, 0, 100, 3 } }, "point 1: no layer 4" },
        { Road(), load, { { NAN, 0, 100 } }, "point 1: coordinates must be finite" },
    };
    for (const Case &c : cases) {
        try {
            ComputeResponses(c.structure, c.loads, c.points);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

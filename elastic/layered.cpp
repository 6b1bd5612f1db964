#include "elastic/layered.h"

#include "elastic/bessel.h"
#include "elastic/kernel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace vardel::elastic {

namespace {

// Just below the surface the top half-space's integrals run long (their
// length grows as (r + a)/z), so above z₁ = (r + a)/NearSurfaceRatio they are
// interpolated linearly between the surface (closed forms) and z₁
// (quadrature, some 10^5 wavenumbers). The fields are smooth in z there
// except within about z₁ of the load's edge, where the surface stresses jump.
constexpr double NearSurfaceRatio = 2000.0;

std::string Numbered(const char *what, std::size_t index, const std::string &message)
{
    return std::string(what) + " " + std::to_string(index + 1) + ": " + message;
}

bool Finite(double value)
{
    return std::isfinite(value);
}

double DeepestInterface(const Structure &structure)
{
    double depth = 0;
    for (std::size_t i = 0; i + 1 < structure.layers.size(); ++i) {
        depth += structure.layers[i].thicknessMm;
    }
    return depth;
}

// The six Hankel integrals of one load at one point, per unit q a:
//   W0 = ∫ Y₁/m J1(ma) J0(mr), U1 = ∫ Y₀/m J1(ma) J1(mr), S0 = ∫ Y₃ J1(ma) J0(mr),
//   T1 = ∫ Y₂ J1(ma) J1(mr), P0 = ∫ Y₀/g J1(ma) J0(mr), P1 = ∫ Y₀/g J1(ma) J1(mr)/(mr).
struct Integrals
{
    double w0 = 0, u1 = 0, s0 = 0, t1 = 0, p0 = 0, p1 = 0;
};

struct Pair
{
    std::size_t point = 0;
    std::size_t load = 0;
    double r = 0;
    Integrals sum;
};

// Adds ∫ state(m) · Bessel factors over a rule to every pair. J0(m r) and
// J1(m r) on the rule's equal panels come from BesselPanels, a table per
// pair, unless the tables would be large (the long rules just below the
// surface), where they are computed node by node.
template <typename StateAt>
void Integrate(
    const detail::QuadratureRule &rule, double a, double g, std::vector<Pair> &pairs, StateAt stateAt)
{
    const std::size_t uniform = rule.wave.size() - rule.uniformFrom;
    const bool tables = uniform * pairs.size() <= 2000000;
    std::vector<double> j0Table, j1Table;
    if (tables) {
        j0Table.resize(uniform * pairs.size());
        j1Table.resize(uniform * pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const double step = rule.step * pairs[i].r;
            BesselPanels(0, step, detail::PanelNodes(), detail::PanelOrder, 1, rule.uniformPanels,
                &j0Table[i * uniform]);
            BesselPanels(1, step, detail::PanelNodes(), detail::PanelOrder, 1, rule.uniformPanels,
                &j1Table[i * uniform]);
        }
    }
    std::vector<double> loadTable(uniform);
    BesselPanels(
        1, rule.step * a, detail::PanelNodes(), detail::PanelOrder, 1, rule.uniformPanels, loadTable.data());
    for (std::size_t k = 0; k < rule.wave.size(); ++k) {
        const double m = rule.wave[k];
        const detail::Vector4 y = stateAt(m);
        const double f
            = rule.weight[k] * (k < rule.uniformFrom ? BesselJ1(m * a) : loadTable[k - rule.uniformFrom]);
        const double perM = f / m;
        const double p = y[0] / g;
        const bool fromTable = tables && k >= rule.uniformFrom;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            Pair &pair = pairs[i];
            // On the load's axis J0 = 1, J1 = 0 and J1(mr)/(mr) = 1/2.
            const double mr = m * pair.r;
            const bool axis = mr <= 1e-12;
            double j0 = 1.0;
            double j1 = 0.0;
            if (!axis && fromTable) {
                j0 = j0Table[i * uniform + (k - rule.uniformFrom)];
                j1 = j1Table[i * uniform + (k - rule.uniformFrom)];
            } else if (!axis) {
                j0 = BesselJ0(mr);
                j1 = BesselJ1(mr);
            }
            const double j1OverMr = axis ? 0.5 : j1 / mr;
            pair.sum.w0 += perM * y[1] * j0;
            pair.sum.u1 += perM * y[0] * j1;
            pair.sum.s0 += f * y[3] * j0;
            pair.sum.t1 += f * y[2] * j1;
            pair.sum.p0 += f * p * j0;
            pair.sum.p1 += f * p * j1OverMr;
        }
    }
}

} // namespace

std::string CheckStructure(const Structure &structure)
{
    const std::size_t count = structure.layers.size();
    if (count == 0) {
        return "no layer";
    }
    if (count > static_cast<std::size_t>(MaxLayers)) {
        return std::to_string(count) + " layers; at most " + std::to_string(MaxLayers);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Layer &layer = structure.layers[i];
        if (i + 1 < count && !(Finite(layer.thicknessMm) && layer.thicknessMm > 0)) {
            return Numbered("layer", i, "thickness must be positive and finite");
        }
        if (!(Finite(layer.modulusMpa) && layer.modulusMpa > 0)) {
            return Numbered("layer", i, "modulus must be positive and finite");
        }
        if (!(layer.poisson >= 0 && layer.poisson < 0.5)) {
            return Numbered("layer", i, "Poisson's ratio must be at least 0 and below 0.5");
        }
    }
    if (!structure.interfaces.empty() && structure.interfaces.size() != count - 1) {
        return std::to_string(structure.interfaces.size()) + " interfaces for " + std::to_string(count)
            + " layers; expected " + std::to_string(count - 1);
    }
    return {};
}

std::string CheckLoads(const std::vector<Load> &loads)
{
    if (loads.empty()) {
        return "no load";
    }
    for (std::size_t i = 0; i < loads.size(); ++i) {
        const Load &load = loads[i];
        if (!Finite(load.xMm) || !Finite(load.yMm)) {
            return Numbered("load", i, "position must be finite");
        }
        if (!(Finite(load.pressureMpa) && load.pressureMpa > 0)) {
            return Numbered("load", i, "pressure must be positive and finite");
        }
        if (!(Finite(load.radiusMm) && load.radiusMm > 0)) {
            return Numbered("load", i, "radius must be positive and finite");
        }
    }
    return {};
}

std::string CheckPoints(const Structure &structure, const std::vector<Point> &points)
{
    const int count = static_cast<int>(structure.layers.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point &point = points[i];
        if (!Finite(point.xMm) || !Finite(point.yMm) || !Finite(point.zMm)) {
            return Numbered("point", i, "coordinates must be finite");
        }
        if (point.zMm < 0) {
            return Numbered("point", i, "above the surface (z < 0)");
        }
        if (point.layer < -1 || point.layer >= count) {
            return Numbered("point", i, "no layer " + std::to_string(point.layer + 1));
        }
        if (point.layer >= 0) {
            double top = 0;
            for (int j = 0; j < point.layer; ++j) {
                top += structure.layers[j].thicknessMm;
            }
            const bool last = point.layer + 1 == count;
            if (point.zMm < top || (!last && point.zMm > top + structure.layers[point.layer].thicknessMm)) {
                return Numbered("point", i, "not in layer " + std::to_string(point.layer + 1));
            }
        }
    }
    return {};
}

int LayerAtDepth(const Structure &structure, double zMm)
{
    double bottom = 0;
    const int count = static_cast<int>(structure.layers.size());
    for (int i = 0; i + 1 < count; ++i) {
        bottom += structure.layers[i].thicknessMm;
        if (zMm <= bottom) {
            return i;
        }
    }
    return count - 1;
}

std::vector<Response> ComputeResponses(
    const Structure &structure, const std::vector<Load> &loads, const std::vector<Point> &points)
{
    return detail::ComputeResponses(structure, loads, points, detail::IntegrationControls {});
}

std::vector<Response> detail::ComputeResponses(const Structure &structure, const std::vector<Load> &loads,
    const std::vector<Point> &points, const IntegrationControls &controls)
{
    for (const std::string &problem :
        { CheckStructure(structure), CheckLoads(loads), CheckPoints(structure, points) }) {
        if (!problem.empty()) {
            throw std::invalid_argument(problem);
        }
    }
    detail::WaveSolver solver(structure);
    const int count = solver.LayerCount();
    const double deepest = DeepestInterface(structure);
    const double twoTopShear = 2.0 * solver.TopShearModulus();
    const double fine = controls.fineScale * detail::FinestPanel(structure);

    // Points at one depth in one layer share the wavenumber work; so do
    // loads of one radius.
    std::map<std::pair<int, double>, std::vector<std::size_t>> depths;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int layer = points[i].layer >= 0 ? points[i].layer : LayerAtDepth(structure, points[i].zMm);
        depths[{ layer, points[i].zMm }].push_back(i);
    }
    std::map<double, std::vector<std::size_t>> radii;
    for (std::size_t j = 0; j < loads.size(); ++j) {
        radii[loads[j].radiusMm].push_back(j);
    }

    std::vector<Response> responses(points.size());
    for (const auto &[key, members] : depths) {
        // Plain locals, not bindings: lambdas below capture them (clang 14
        // cannot capture structured bindings).
        const int layer = key.first;
        const double depth = key.second;
        const detail::LayerConstants &constants = solver.Constants(layer);
        const double s = depth - constants.top;
        const bool top = layer == 0;
        const double z = depth;
        // Near the surface of the top layer, the top layer's half-space is
        // taken out of the integrand and added back in closed form (on the
        // surface) or by its own quadrature (below it), so that what is
        // integrated over the layering decays as e^{−m(2h₁−z)}.
        const bool split = top && (count == 1 || z < 0.5 * constants.thickness);
        for (const auto &radius : radii) {
            const double a = radius.first;
            const std::vector<std::size_t> &loadIndices = radius.second;
            std::vector<Pair> pairs;
            double farthest = 0;
            for (const std::size_t i : members) {
                for (const std::size_t j : loadIndices) {
                    const double r = std::hypot(points[i].xMm - loads[j].xMm, points[i].yMm - loads[j].yMm);
                    pairs.push_back({ i, j, r, {} });
                    farthest = std::max(farthest, r);
                }
            }
            const double width = controls.panelScale * detail::PanelWidth(farthest + a, deepest);
            if (!split) {
                const auto rule = detail::MakeRule(controls.truncation / z, width, fine);
                Integrate(rule, a, constants.g, pairs, [&](double m) {
                    solver.Solve(m, layer);
                    return solver.State(layer, s);
                });
            } else {
                if (count > 1) {
                    const auto rule = detail::MakeRule(
                        controls.truncation / (2.0 * constants.thickness - z), width, fine);
                    Integrate(rule, a, constants.g, pairs, [&](double m) {
                        solver.Solve(m, 0);
                        detail::Vector4 y = solver.StateLessTop(z);
                        if (z == 0) {
                            // The surface's tractions are those of the load
                            // alone, which the half-space carries: what is
                            // left here is rounding.
                            y[2] = 0;
                            y[3] = 0;
                        }
                        return y;
                    });
                }
                // The top half-space at depth zq, added with weight w.
                auto addHalfSpace = [&](double zq, double w) {
                    std::vector<Pair> part = pairs;
                    for (Pair &pair : part) {
                        pair.sum = {};
                    }
                    const auto rule = detail::MakeRule(controls.truncation / zq,
                        controls.panelScale * detail::PanelWidth(farthest + a, 0), 1e300);
                    Integrate(rule, a, 1.0, part, [&](double m) { return solver.TopHalfSpaceState(m, zq); });
                    for (std::size_t k = 0; k < pairs.size(); ++k) {
                        Integrals &sum = pairs[k].sum;
                        const Integrals &add = part[k].sum;
                        sum.w0 += w * add.w0, sum.u1 += w * add.u1, sum.s0 += w * add.s0;
                        sum.t1 += w * add.t1, sum.p0 += w * add.p0, sum.p1 += w * add.p1;
                    }
                };
                const double nearSurface = (farthest + a) / NearSurfaceRatio;
                if (z >= nearSurface) {
                    addHalfSpace(z, 1.0);
                } else {
                    if (z > 0) {
                        addHalfSpace(nearSurface, z / nearSurface);
                    }
                    // The half-space's surface state is (−(1−2ν), 2(1−ν), 0, −1).
                    const double nu = constants.nu;
                    const double w = 1.0 - z / nearSurface;
                    for (Pair &pair : pairs) {
                        const double iw = detail::SurfaceIntegralW(pair.r, a);
                        const double iu = detail::SurfaceIntegralU(pair.r, a);
                        const double is = detail::SurfaceIntegralS(pair.r, a);
                        pair.sum.w0 += w * 2.0 * (1.0 - nu) * iw;
                        pair.sum.u1 -= w * (1.0 - 2.0 * nu) * iu;
                        pair.sum.s0 -= w * is;
                        pair.sum.p0 -= w * (1.0 - 2.0 * nu) * is;
                        pair.sum.p1 -= w * (1.0 - 2.0 * nu) * (pair.r > 0 ? iu / pair.r : 0.5 / a);
                    }
                }
            }
            // From the integrals to stresses about the load's centre, then
            // to x, y, z.
            const double nu = constants.nu;
            for (const Pair &pair : pairs) {
                const Load &load = loads[pair.load];
                const Point &point = points[pair.point];
                const double qa = load.pressureMpa * a;
                const Integrals &in = pair.sum;
                const double uz = qa * in.w0 / twoTopShear;
                const double ur = qa * in.u1 / twoTopShear;
                const double szz = qa * in.s0;
                const double srz = qa * in.t1;
                const double srr = qa * ((nu * in.s0 + in.p0) / (1.0 - nu) - in.p1);
                const double stt = qa * (nu * (in.s0 + in.p0) / (1.0 - nu) + in.p1);
                double c = 1.0;
                double sn = 0.0;
                if (pair.r > 0) {
                    c = (point.xMm - load.xMm) / pair.r;
                    sn = (point.yMm - load.yMm) / pair.r;
                }
                Response &out = responses[pair.point];
                out.ux += ur * c;
                out.uy += ur * sn;
                out.uz += uz;
                out.sxx += srr * c * c + stt * sn * sn;
                out.syy += srr * sn * sn + stt * c * c;
                out.szz += szz;
                out.sxy += (srr - stt) * c * sn;
                out.sxz += srz * c;
                out.syz += srz * sn;
            }
        }
        // Hooke's law in the point's layer.
        const double e = constants.modulus;
        const double nu = constants.nu;
        for (const std::size_t i : members) {
            Response &out = responses[i];
            const double trace = out.sxx + out.syy + out.szz;
            out.exx = ((1.0 + nu) * out.sxx - nu * trace) / e;
            out.eyy = ((1.0 + nu) * out.syy - nu * trace) / e;
            out.ezz = ((1.0 + nu) * out.szz - nu * trace) / e;
            out.eyz = (1.0 + nu) * out.syz / e;
            out.exz = (1.0 + nu) * out.sxz / e;
            out.exy = (1.0 + nu) * out.sxy / e;
        }
    }
    return responses;
}

} // namespace vardel::elastic

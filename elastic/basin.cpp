#include "elastic/basin.h"

#include "elastic/bessel.h"
#include "elastic/kernel.h"

#include <algorithm>
#include <stdexcept>

namespace vardel::elastic {

SurfaceBasin::SurfaceBasin(
    const BasinGeometry &geometry, const std::vector<double> &stiffest, double softestLast)
    : FGeometry(geometry)
{
    const std::size_t count = geometry.poisson.size();
    if (count == 0 || geometry.thicknessMm.size() + 1 != count || stiffest.size() != count) {
        throw std::invalid_argument(
            "a basin needs one Poisson's ratio and one modulus per layer and a thickness "
            "for every layer but the last");
    }
    for (std::size_t i = 0; i < count; ++i) {
        FStructure.layers.push_back({ i + 1 < count ? geometry.thicknessMm[i] : 0.0,
            i + 1 < count ? stiffest[i] : softestLast, geometry.poisson[i] });
    }
    for (const std::string &problem :
        { CheckStructure(FStructure), CheckLoads({ { 0, 0, 1.0, geometry.plateRadiusMm } }) }) {
        if (!problem.empty()) {
            throw std::invalid_argument(problem);
        }
    }
    double farthest = 0;
    for (const double r : geometry.offsetsMm) {
        if (!(r >= 0 && r < 1e7)) {
            throw std::invalid_argument("a sensor offset must be at least 0");
        }
        farthest = std::max(farthest, r);
    }
    const double a = geometry.plateRadiusMm;
    const std::size_t sensors = geometry.offsetsMm.size();
    FSurfaceW.resize(sensors);
    for (std::size_t j = 0; j < sensors; ++j) {
        FSurfaceW[j] = detail::SurfaceIntegralW(geometry.offsetsMm[j], a);
    }
    if (count == 1) {
        return;
    }
    double deepest = 0;
    for (const double h : geometry.thicknessMm) {
        deepest += h;
    }
    // The rule of ComputeResponses for the surface, where what is integrated
    // over the layering decays as e^{−2 m h₁}.
    const detail::QuadratureRule rule = detail::MakeRule(detail::Truncation / (2.0 * geometry.thicknessMm[0]),
        detail::PanelWidth(farthest + a, deepest), detail::FinestPanel(FStructure));
    FWave = rule.wave;
    FFactor.resize(FWave.size() * sensors);
    // J0(m r) of each sensor: on the equal panels by BesselJ0Panels, on the
    // few graded ones near m = 0 one by one.
    std::vector<double> j0(FWave.size() - rule.uniformFrom);
    for (std::size_t j = 0; j < sensors; ++j) {
        const double r = geometry.offsetsMm[j];
        for (std::size_t k = 0; k < rule.uniformFrom; ++k) {
            FFactor[k * sensors + j] = BesselJ0(FWave[k] * r);
        }
        BesselPanels(
            0, rule.step * r, detail::PanelNodes(), detail::PanelOrder, 1, rule.uniformPanels, j0.data());
        for (std::size_t k = rule.uniformFrom; k < FWave.size(); ++k) {
            FFactor[k * sensors + j] = j0[k - rule.uniformFrom];
        }
    }
    std::vector<double> j1(FWave.size() - rule.uniformFrom);
    BesselPanels(
        1, rule.step * a, detail::PanelNodes(), detail::PanelOrder, 1, rule.uniformPanels, j1.data());
    for (std::size_t k = 0; k < FWave.size(); ++k) {
        const double m = FWave[k];
        const double f
            = rule.weight[k] * (k < rule.uniformFrom ? BesselJ1(m * a) : j1[k - rule.uniformFrom]) / m;
        for (std::size_t j = 0; j < sensors; ++j) {
            FFactor[k * sensors + j] *= f;
        }
    }
}

void SurfaceBasin::Deflections(const double *modulusMpa, double pressureMpa, double *deflectionMm) const
{
    detail::WaveSolver solver(FStructure);
    solver.SetModuli(modulusMpa);
    const std::size_t sensors = FGeometry.offsetsMm.size();
    const double nu = FGeometry.poisson[0];
    std::fill(deflectionMm, deflectionMm + sensors, 0.0);
    for (std::size_t k = 0; k < FWave.size(); ++k) {
        solver.Solve(FWave[k], 0);
        const double w = solver.SurfaceDeflectionLessTop();
        const double *factor = &FFactor[k * sensors];
        for (std::size_t j = 0; j < sensors; ++j) {
            deflectionMm[j] += w * factor[j];
        }
    }
    const double scale = pressureMpa * FGeometry.plateRadiusMm / (2.0 * solver.TopShearModulus());
    for (std::size_t j = 0; j < sensors; ++j) {
        deflectionMm[j] = scale * (deflectionMm[j] + 2.0 * (1.0 - nu) * FSurfaceW[j]);
    }
}

} // namespace vardel::elastic

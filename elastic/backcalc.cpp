#include "elastic/backcalc.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace vardel::elastic {

namespace {

std::vector<double> LargestModuli(const BackcalcSetup &setup)
{
    std::vector<double> largest;
    for (const ModulusRange &range : setup.bounds) {
        largest.push_back(range.maxMpa);
    }
    return largest;
}

const BackcalcSetup &Checked(const BackcalcSetup &setup)
{
    const std::size_t layers = setup.poisson.size();
    if (layers < 2) {
        throw std::invalid_argument("a back-calculation needs at least two layers");
    }
    if (setup.thicknessMm.size() + 1 != layers || setup.bounds.size() != layers) {
        throw std::invalid_argument("a back-calculation needs a thickness for every layer but the last, and "
                                    "a Poisson's ratio and a modulus range for every layer");
    }
    for (std::size_t i = 0; i < layers; ++i) {
        const ModulusRange &range = setup.bounds[i];
        if (!(range.minMpa > 0 && range.minMpa <= range.maxMpa && std::isfinite(range.maxMpa))) {
            throw std::invalid_argument(
                "layer " + std::to_string(i + 1) + ": the modulus range must have 0 < min <= max");
        }
    }
    if (setup.offsetsMm.empty()) {
        throw std::invalid_argument("a back-calculation needs at least one sensor");
    }
    return setup;
}

} // namespace

BackCalculator::BackCalculator(const BackcalcSetup &setup)
    : FSetup(Checked(setup))
    , FBasin({ setup.thicknessMm, setup.poisson, setup.plateRadiusMm, setup.offsetsMm }, LargestModuli(setup),
          setup.bounds.back().minMpa)
{
}

BackcalcResult BackCalculator::Fit(double pressureMpa, const std::vector<double> &deflectionsUm) const
{
    const int layers = static_cast<int>(FSetup.poisson.size());
    const int sensors = static_cast<int>(FSetup.offsetsMm.size());
    if (static_cast<int>(deflectionsUm.size()) != sensors) {
        throw std::invalid_argument(std::to_string(deflectionsUm.size()) + " deflections for "
            + std::to_string(sensors) + " sensors");
    }
    for (int j = 0; j < sensors; ++j) {
        if (!(deflectionsUm[j] > 0 && std::isfinite(deflectionsUm[j]))) {
            throw std::invalid_argument(
                "sensor " + std::to_string(j + 1) + ": the deflection must be positive and finite");
        }
    }
    if (!(pressureMpa > 0 && std::isfinite(pressureMpa))) {
        throw std::invalid_argument("the plate's pressure must be positive and finite");
    }
    const Eigen::Map<const Eigen::VectorXd> measured(deflectionsUm.data(), sensors);
    const Eigen::VectorXd measuredMm = measured / 1000.0;

    BackcalcResult result;
    Eigen::VectorXd lower(layers), upper(layers);
    for (int i = 0; i < layers; ++i) {
        lower[i] = std::log(FSetup.bounds[i].minMpa);
        upper[i] = std::log(FSetup.bounds[i].maxMpa);
    }
    auto clamp = [&](Eigen::VectorXd p) {
        for (int i = 0; i < layers; ++i) {
            p[i] = std::clamp(p[i], lower[i], upper[i]);
        }
        return p;
    };
    // The basin (mm) and the relative residuals for ln E.
    auto basin = [&](const Eigen::VectorXd &p) {
        Eigen::VectorXd moduli = p.array().exp();
        Eigen::VectorXd d(sensors);
        FBasin.Deflections(moduli.data(), pressureMpa, d.data());
        ++result.basins;
        return d;
    };
    auto residuals = [&](const Eigen::VectorXd &d) {
        return Eigen::VectorXd((d.array() - measuredMm.array()) / measuredMm.array());
    };

    // The start.
    Eigen::VectorXd p = 0.5 * (lower + upper);
    {
        int outer = 0;
        for (int j = 1; j < sensors; ++j) {
            if (FSetup.offsetsMm[j] > FSetup.offsetsMm[outer]) {
                outer = j;
            }
        }
        const double r = FSetup.offsetsMm[outer];
        const double nu = FSetup.poisson.back();
        const double a = FSetup.plateRadiusMm;
        if (r > a) {
            p[layers - 1] = std::log((1 - nu * nu) * pressureMpa * a * a / (r * measuredMm[outer]));
        }
        p = clamp(p);
        // The common factor c that fits best: with u = computed / measured,
        // Σ (u / c − 1)² is least at 1 / c = Σ u / Σ u².
        const Eigen::VectorXd u = basin(p).array() / measuredMm.array();
        p = clamp((p.array() - std::log(u.sum() / u.squaredNorm())).matrix());
    }

    Eigen::VectorXd d = basin(p);
    Eigen::VectorXd r = residuals(d);
    double cost = r.squaredNorm();
    double lambda = 1e-3;
    const double step = 1e-4; // forward difference in ln E
    const int maxIterations = 100;
    // Done when an iteration gains less than this share of the cost (the RMS
    // then moves in its ninth digit) or moves no modulus by 0.001 %.
    constexpr double Settled = 1e-8;
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        result.iterations = iteration + 1;
        // ∂r/∂ln E; the last column from Σ columns = −d / measured.
        Eigen::MatrixXd jacobian(sensors, layers);
        Eigen::VectorXd sum = Eigen::VectorXd::Zero(sensors);
        for (int i = 0; i + 1 < layers; ++i) {
            Eigen::VectorXd q = p;
            q[i] += step;
            const Eigen::VectorXd column = (basin(q) - d).array() / (step * measuredMm.array());
            jacobian.col(i) = column;
            sum += column;
        }
        jacobian.col(layers - 1) = -(d.array() / measuredMm.array()).matrix() - sum;
        const Eigen::VectorXd gradient = jacobian.transpose() * r;
        // Free: not on a bound that the gradient pushes against.
        std::vector<int> free;
        for (int i = 0; i < layers; ++i) {
            const bool atLower = p[i] <= lower[i] && gradient[i] > 0;
            const bool atUpper = p[i] >= upper[i] && gradient[i] < 0;
            if (!atLower && !atUpper) {
                free.push_back(i);
            }
        }
        if (free.empty()) {
            break;
        }
        const int n = static_cast<int>(free.size());
        Eigen::MatrixXd normal(n, n);
        Eigen::VectorXd g(n);
        for (int a = 0; a < n; ++a) {
            g[a] = gradient[free[a]];
            for (int b = 0; b < n; ++b) {
                normal(a, b) = jacobian.col(free[a]).dot(jacobian.col(free[b]));
            }
        }
        bool improved = false;
        double newCost = cost;
        for (int attempt = 0; attempt < 12; ++attempt) {
            Eigen::MatrixXd damped = normal;
            for (int a = 0; a < n; ++a) {
                damped(a, a) += lambda * std::max(normal(a, a), 1e-12);
            }
            const Eigen::VectorXd delta = damped.ldlt().solve(-g);
            // What the linear model promises: ‖r + J δ‖² is smaller by
            // −(2 gᵀδ + δᵀ N δ). When that is nothing, the search is done.
            const double promised = -(2.0 * g.dot(delta) + delta.dot(normal * delta));
            if (promised <= Settled * cost) {
                break;
            }
            Eigen::VectorXd trial = p;
            for (int a = 0; a < n; ++a) {
                trial[free[a]] += delta[a];
            }
            trial = clamp(trial);
            const Eigen::VectorXd trialD = basin(trial);
            const Eigen::VectorXd trialR = residuals(trialD);
            newCost = trialR.squaredNorm();
            if (newCost < cost) {
                const double moved = (trial - p).cwiseAbs().maxCoeff();
                p = trial;
                d = trialD;
                r = trialR;
                lambda = std::max(lambda / 3.0, 1e-9);
                improved = true;
                const bool settled = cost - newCost <= Settled * cost || moved < 1e-5;
                cost = newCost;
                if (settled) {
                    iteration = maxIterations;
                }
                break;
            }
            lambda *= 4.0;
        }
        if (!improved) {
            break;
        }
    }

    result.modulusMpa.resize(layers);
    result.onBound.resize(layers);
    for (int i = 0; i < layers; ++i) {
        // On a bound, the bound itself (exp(ln E) need not give E back).
        const bool atLower = p[i] <= lower[i] + 1e-9;
        const bool atUpper = p[i] >= upper[i] - 1e-9;
        result.modulusMpa[i]
            = atLower ? FSetup.bounds[i].minMpa : (atUpper ? FSetup.bounds[i].maxMpa : std::exp(p[i]));
        result.onBound[i] = atLower || atUpper;
    }
    result.fittedUm.assign(d.data(), d.data() + sensors);
    for (double &value : result.fittedUm) {
        value *= 1000.0;
    }
    result.rmsPct = 100.0 * std::sqrt(cost / sensors);
    result.fewSensors = sensors < layers + 1;

    // The strains of the fitted structure under the plate's centre.
    Structure structure;
    double depth = 0;
    for (int i = 0; i < layers; ++i) {
        const double h = i + 1 < layers ? FSetup.thicknessMm[i] : 0.0;
        structure.layers.push_back({ h, result.modulusMpa[i], FSetup.poisson[i] });
        depth += h;
    }
    const std::vector<Response> strains
        = ComputeResponses(structure, { { 0, 0, pressureMpa, FSetup.plateRadiusMm } },
            { { 0, 0, FSetup.thicknessMm[0], 0 }, { 0, 0, depth, layers - 1 } });
    result.strainTop = strains[0].exx;
    result.strainSubgrade = strains[1].ezz;
    return result;
}

} // namespace vardel::elastic

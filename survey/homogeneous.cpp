#include "survey/homogeneous.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vardel {

namespace {

// The continued fraction of the regularised incomplete beta function,
// evaluated by the modified Lentz method (converges fast for
// x < (a + 1) / (a + b + 2); the caller swaps a and b otherwise).
double BetaContinuedFraction(double a, double b, double x)
{
    constexpr double tiny = 1e-300;
    const double qab = a + b, qap = a + 1, qam = a - 1;
    double c = 1;
    double d = 1 - qab * x / qap;
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m <= 500; ++m) {
        const int m2 = 2 * m;
        // The even and the odd step of the fraction.
        for (const double aa : { m * (b - m) * x / ((qam + m2) * (a + m2)),
                 -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2)) }) {
            d = 1 + aa * d;
            if (std::fabs(d) < tiny)
                d = tiny;
            c = 1 + aa / c;
            if (std::fabs(c) < tiny)
                c = tiny;
            d = 1 / d;
            h *= d * c;
        }
        if (std::fabs(d * c - 1) < 1e-15)
            break;
    }
    return h;
}

// I_x(a, b), the regularised incomplete beta function.
double RegularisedBeta(double a, double b, double x)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    const double front = std::exp(
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    if (x < (a + 1) / (a + b + 2))
        return front * BetaContinuedFraction(a, b, x) / a;
    return 1 - front * BetaContinuedFraction(b, a, 1 - x) / b;
}

// The quantile of the standard normal distribution, for infinite degrees of
// freedom: bisection on erfc.
double NormalQuantile(double probability)
{
    double lo = -40, hi = 40;
    for (int i = 0; i < 200 && hi - lo > 1e-15 * std::max(1.0, std::fabs(lo)); ++i) {
        const double mid = (lo + hi) / 2;
        if (0.5 * std::erfc(-mid / std::sqrt(2.0)) < probability)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

struct Piece
{
    std::size_t begin = 0, end = 0; // stations [begin, end) of the sorted lane
};

class Lane
{
public:
    Lane(std::vector<StationValue> values, const HomogeneousOptions &options)
        : FValues(std::move(values))
        , FOptions(options)
    {
        const std::size_t n = FValues.size();
        FSum.assign(n + 1, 0);
        FSquares.assign(n + 1, 0);
        // Sums of the values less the first one, so that a large common level
        // does not eat the digits of the variance.
        FShift = n ? FValues[0].value : 0;
        for (std::size_t i = 1; i < n; ++i)
            FPlaces += FValues[i].stationM != FValues[i - 1].stationM;
        for (std::size_t i = 0; i < n; ++i) {
            const long double v = static_cast<long double>(FValues[i].value) - FShift;
            FSum[i + 1] = FSum[i] + v;
            FSquares[i + 1] = FSquares[i] + v * v;
        }
    }

    std::vector<Piece> Sections() const
    {
        std::vector<Piece> done;
        std::vector<Piece> todo { { 0, FValues.size() } };
        while (!todo.empty()) {
            const Piece piece = todo.back();
            todo.pop_back();
            std::vector<Piece> parts = Split(piece);
            if (parts.size() == 1)
                done.push_back(piece);
            else
                for (auto p = parts.rbegin(); p != parts.rend(); ++p)
                    todo.push_back(*p);
        }
        std::sort(done.begin(), done.end(), [](const Piece &a, const Piece &b) { return a.begin < b.begin; });
        Refine(done);
        MergeAlike(done);
        return done;
    }

    HomogeneousSection Describe(const Piece &p) const
    {
        HomogeneousSection s;
        s.fromM = From(p);
        s.toM = To(p);
        s.stations = static_cast<long>(p.end - p.begin);
        s.mean = static_cast<double>(Mean(Of(p)));
        s.sd = std::sqrt(static_cast<double>(Variance(Of(p))));
        s.characteristic = s.mean + 1.645 * s.sd;
        return s;
    }

private:
    double Station(std::size_t i) const { return FValues[i].stationM; }

    // The midpoint before the piece's first station (the lane's first station
    // at its start), and after its last.
    double From(const Piece &p) const
    {
        return p.begin == 0 ? Station(0) : (Station(p.begin - 1) + Station(p.begin)) / 2;
    }
    double To(const Piece &p) const
    {
        return p.end == FValues.size() ? Station(p.end - 1) : (Station(p.end - 1) + Station(p.end)) / 2;
    }
    double Length(const Piece &p) const { return To(p) - From(p); }

    // Count, sum and sum of squares of (value − FShift) of some stations.
    struct Sample
    {
        long n = 0;
        long double sum = 0, squares = 0;
        Sample operator-(const Sample &o) const { return { n - o.n, sum - o.sum, squares - o.squares }; }
    };
    Sample Of(const Piece &p) const
    {
        return { static_cast<long>(p.end - p.begin), FSum[p.end] - FSum[p.begin],
            FSquares[p.end] - FSquares[p.begin] };
    }
    long double Mean(const Sample &s) const { return FShift + s.sum / s.n; }
    static long double Variance(const Sample &s)
    {
        if (s.n < 2)
            return 0;
        return std::max(0.0L, (s.squares - s.sum * s.sum / s.n) / (s.n - 1));
    }
    long double Mean(const Piece &p) const { return Mean(Of(p)); }

    // The stretch of road a station stands for within the piece.
    double Weight(const Piece &p, std::size_t i) const
    {
        const double left = i == p.begin ? Station(i) : (Station(i - 1) + Station(i)) / 2;
        const double right = i + 1 == p.end ? Station(i) : (Station(i) + Station(i + 1)) / 2;
        return right - left;
    }

    // The piece in two at the turn of its own cumulative difference where
    // that difference is largest, among the places that leave both sides at
    // least the minimum length. When the two sides do not differ
    // significantly, the piece in three at the highest and the lowest turn,
    // when the middle differs from the rest (a stretch unlike the road on
    // both sides of it hardly moves the mean of either side). Else whole.
    std::vector<Piece> Split(const Piece &p) const
    {
        long double weighted = 0, length = 0;
        for (std::size_t i = p.begin; i < p.end; ++i) {
            weighted += static_cast<long double>(FValues[i].value) * Weight(p, i);
            length += Weight(p, i);
        }
        if (!(length > 0))
            return { p };
        const long double mean = weighted / length;
        const double minimum = std::max(FOptions.minLengthM, 0.0);
        long double z = 0, highest = 0, lowest = 0;
        std::size_t high = p.end, low = p.end;
        for (std::size_t i = p.begin + 1; i < p.end; ++i) {
            z += (FValues[i - 1].value - mean) * Weight(p, i - 1);
            if (Station(i) == Station(i - 1))
                continue; // never between drops at one station
            if (Length({ p.begin, i }) < minimum || Length({ i, p.end }) < minimum)
                continue;
            if (high == p.end || z > highest) {
                highest = z;
                high = i;
            }
            if (low == p.end || z < lowest) {
                lowest = z;
                low = i;
            }
        }
        if (high == p.end)
            return { p };
        const long double places = FPlaces;
        for (const std::size_t turn :
            { std::fabs(highest) >= std::fabs(lowest) ? high : low, MostDifferent(p) }) {
            const Piece left { p.begin, turn }, right { turn, p.end };
            if (turn != p.end && Difference(Of(left), Of(right), places) >= 1)
                return { left, right };
        }
        const Piece middle { std::min(high, low), std::max(high, low) };
        if (middle.begin == middle.end || Length(middle) < minimum)
            return { p };
        // Two boundaries are chosen here, among about places² / 2 pairs.
        if (Difference(Of(middle), Of(p) - Of(middle), places) >= 1)
            return { { p.begin, middle.begin }, middle, { middle.end, p.end } };
        return { p };
    }

    // The cut of the piece whose sides differ most by Welch's t, among the
    // places that leave both sides the minimum length (p.end: none). Where
    // the road alternates, the sides of the largest turn of Z hold a mix of
    // stretches each and hardly differ, while a cut with one plain stretch
    // on a side shows it.
    std::size_t MostDifferent(const Piece &p) const
    {
        const double minimum = std::max(FOptions.minLengthM, 0.0);
        std::size_t best = p.end;
        long double largest = 0;
        for (std::size_t i = p.begin + 2; i + 1 < p.end; ++i) {
            if (Station(i) == Station(i - 1) || Length({ p.begin, i }) < minimum
                || Length({ i, p.end }) < minimum)
                continue;
            const Sample a = Of({ p.begin, i }), b = Of({ i, p.end });
            const long double se = Variance(a) / a.n + Variance(b) / b.n;
            if (!(se > 0))
                continue;
            const long double d = Mean(a) - Mean(b);
            const long double t2 = d * d / se;
            if (t2 > largest) {
                largest = t2;
                best = i;
            }
        }
        return best;
    }

    // The sum of squared deviations from the mean of some stations.
    static long double Squares(const Sample &s) { return s.n ? s.squares - s.sum * s.sum / s.n : 0; }

    // A turn of Z places a boundary only to within the noise of the stations
    // next to it, and a stretch's first or last station may lie on the far
    // side. Each boundary is moved, within its two neighbours, to where the
    // two sides fit their own means best (least squares), until none moves.
    void Refine(std::vector<Piece> &pieces) const
    {
        const double minimum = std::max(FOptions.minLengthM, 0.0);
        for (int pass = 0; pass < 20; ++pass) {
            bool moved = false;
            for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
                const std::size_t begin = pieces[k].begin, end = pieces[k + 1].end;
                std::size_t best = pieces[k].end;
                long double least = Squares(Of(pieces[k])) + Squares(Of(pieces[k + 1]));
                for (std::size_t i = begin + 1; i < end; ++i) {
                    if (Station(i) == Station(i - 1) || Length({ begin, i }) < minimum
                        || Length({ i, end }) < minimum)
                        continue;
                    const long double squares = Squares(Of({ begin, i })) + Squares(Of({ i, end }));
                    if (squares < least) {
                        least = squares;
                        best = i;
                    }
                }
                if (best != pieces[k].end) {
                    pieces[k].end = best;
                    pieces[k + 1].begin = best;
                    moved = true;
                }
            }
            if (!moved)
                return;
        }
    }

    static void Join(std::vector<Piece> &pieces, std::size_t left)
    {
        pieces[left].end = pieces[left + 1].end;
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(left) + 1);
    }

    // How clearly two samples differ: Welch's |t| over the t quantile at
    // the confidence shared among the places the boundary could have taken,
    // so that 1 or more is a significant difference. Below 0 when the test
    // cannot be made (a sample of one station), which merges first.
    double Difference(const Sample &a, const Sample &b, long double places) const
    {
        if (a.n < 2 || b.n < 2)
            return -1;
        const long double ma = Mean(a), mb = Mean(b);
        const long double va = Variance(a), vb = Variance(b);
        if (va == 0 && vb == 0)
            return ma == mb ? 0 : std::numeric_limits<double>::infinity();
        const std::optional<WelchT> w = WelchTest(a.n, static_cast<double>(ma), static_cast<double>(va), b.n,
            static_cast<double>(mb), static_cast<double>(vb));
        if (!w)
            return -1;
        const long double tail = (1 - FOptions.confidence) / (2 * std::max(places, 1.0L));
        const std::optional<double> q = StudentTQuantile(static_cast<double>(1 - tail), w->degreesOfFreedom);
        if (!q)
            return -1;
        return std::fabs(w->t) / *q;
    }
    double Difference(const Piece &a, const Piece &b) const { return Difference(Of(a), Of(b), FPlaces); }

    void MergeAlike(std::vector<Piece> &pieces) const
    {
        if (pieces.size() < 2)
            return;
        std::vector<double> difference(pieces.size() - 1);
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
            difference[i] = Difference(pieces[i], pieces[i + 1]);
        while (!difference.empty()) {
            const auto least = std::min_element(difference.begin(), difference.end());
            if (*least >= 1)
                return;
            const std::size_t i = static_cast<std::size_t>(least - difference.begin());
            Join(pieces, i);
            difference.erase(difference.begin() + static_cast<std::ptrdiff_t>(i));
            if (i > 0)
                difference[i - 1] = Difference(pieces[i - 1], pieces[i]);
            if (i < difference.size())
                difference[i] = Difference(pieces[i], pieces[i + 1]);
        }
    }

    std::vector<StationValue> FValues;
    HomogeneousOptions FOptions;
    long double FShift = 0;
    long FPlaces = 0; // places between two distinct stations, where a boundary could go
    std::vector<long double> FSum, FSquares; // prefix sums of (value − FShift) and its square
};

} // namespace

std::optional<double> StudentTQuantile(double probability, double degreesOfFreedom)
{
    if (!(probability > 0 && probability < 1) || !(degreesOfFreedom > 0))
        return std::nullopt;
    if (std::isinf(degreesOfFreedom))
        return NormalQuantile(probability);
    if (probability == 0.5)
        return 0.0;
    // P(|T| > t) = I_x(ν/2, 1/2) with x = ν / (ν + t²): find x for the tail
    // probability by bisection (I_x grows with x), then t = √(ν (1 − x) / x).
    const double tail = 2 * std::min(probability, 1 - probability);
    double lo = 0, hi = 1;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        if (mid == lo || mid == hi)
            break;
        if (RegularisedBeta(degreesOfFreedom / 2, 0.5, mid) < tail)
            lo = mid;
        else
            hi = mid;
    }
    const double x = (lo + hi) / 2;
    const double t = std::sqrt(degreesOfFreedom * (1 - x) / x);
    return probability > 0.5 ? t : -t;
}

std::optional<WelchT> WelchTest(
    long nA, double meanA, double varianceA, long nB, double meanB, double varianceB)
{
    if (nA < 2 || nB < 2 || !(varianceA >= 0) || !(varianceB >= 0) || (varianceA == 0 && varianceB == 0))
        return std::nullopt;
    const double a = varianceA / nA, b = varianceB / nB;
    WelchT w;
    w.t = (meanA - meanB) / std::sqrt(a + b);
    w.degreesOfFreedom = (a + b) * (a + b) / (a * a / (nA - 1) + b * b / (nB - 1));
    return w;
}

HomogeneousResult HomogeneousSections(std::vector<StationValue> values, const HomogeneousOptions &options)
{
    HomogeneousResult result;
    const auto bad = std::remove_if(values.begin(), values.end(),
        [](const StationValue &v) { return !std::isfinite(v.stationM) || !std::isfinite(v.value); });
    result.ignored = static_cast<long>(values.end() - bad);
    values.erase(bad, values.end());
    if (values.empty())
        return result;
    std::stable_sort(values.begin(), values.end(),
        [](const StationValue &a, const StationValue &b) { return a.stationM < b.stationM; });
    const Lane lane(std::move(values), options);
    for (const Piece &p : lane.Sections())
        result.sections.push_back(lane.Describe(p));
    return result;
}

} // namespace vardel

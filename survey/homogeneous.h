// Homogeneous sections of one lane by the cumulative difference method
// (AASHTO Guide for Design of Pavement Structures 1993, Appendix J), with a
// two-sample t-test that keeps noise from creating sections. Standard library
// only.
//
// The method. Each station stands for the stretch of road halfway to its
// neighbours (the first and last station for the half towards the inside),
// so unequal spacing weighs each value by the length it represents. With
// r̄ the length-weighted mean of a stretch, the cumulative difference
//   Z(x) = Σ (r_i − r̄) · w_i over the stations before x
// falls along parts below the mean and rises along parts above it; a
// boundary lies where Z turns, between two stations. Then:
//   - the lane is cut at the turn where |Z| is largest, among the places
//     that leave both sides at least the minimum length, when the two sides
//     differ significantly; else at the place where the two sides differ
//     most by t (where the road alternates, both sides of the largest turn
//     hold a mix of stretches and hardly differ); else in three at the
//     highest and the lowest turn when the middle differs significantly
//     from the rest (a short stretch unlike the road on both sides of it
//     hardly moves the mean of either side of a single cut);
//   - the same is done inside every piece, until no piece splits (a
//     boundary between two stretches on the same side of the lane's mean is
//     a turn of the piece's Z, not of the lane's);
//   - each boundary is moved, between its two neighbours, to where both
//     sides fit their own means best (least squares), since a turn of Z is
//     only as sharp as the noise of the stations beside it;
//   - neighbours whose means do not differ significantly are merged, the
//     least different pair first.
// The test is Welch's two-sample t-test at the chosen confidence (95 %).
// A boundary found this way sits where the two sides differ most, so the
// plain t quantile splits pure noise: 250 of the test's 300 noise profiles
// of 200 stations. The confidence is therefore held for the lane, shared
// among the m places between distinct stations where a boundary could go
// (Bonferroni): the quantile is taken at p = 1 − (1 − confidence) / (2 m).
// Then 3 of those 300 profiles are split, and 5 of the 340 constant pieces
// of the test's stepped profiles get a boundary made by noise; steps of
// three noise standard deviations between pieces of 16 or more stations are
// found, within two stations of where they lie. A lane of 200 000 stations
// takes about 2 s.
#pragma once

#include <optional>
#include <vector>

namespace vardel {

// The value t with P(T <= t) = probability for Student's t distribution
// with the given degrees of freedom (any real number > 0), to 1e-9
// relative or better (checked against the closed forms for 1 and 2 degrees
// far into the tails). No value when the probability is not inside (0, 1)
// or the degrees of freedom are not > 0 (infinite degrees give the normal
// quantile). Published tables (NIST/SEMATECH e-Handbook, 1.3.6.7.2):
//   (0.975, 1)  -> 12.706
//   (0.975, 10) -> 2.228
//   (0.995, 5)  -> 4.032
std::optional<double> StudentTQuantile(double probability, double degreesOfFreedom);

// Welch's t statistic and its degrees of freedom for two samples given by
// their size, mean and sample variance (n − 1 in the denominator):
//   t = (mA − mB) / √(vA/nA + vB/nB)
//   ν = (vA/nA + vB/nB)² / ((vA/nA)² / (nA − 1) + (vB/nB)² / (nB − 1))
//   (n 10, mean 5, var 1; n 12, mean 6, var 4) -> t −1.51911, ν 16.7477
// No value when a sample has fewer than two values or both variances are 0.
struct WelchT
{
    double t = 0;
    double degreesOfFreedom = 0;
};
std::optional<WelchT> WelchTest(
    long nA, double meanA, double varianceA, long nB, double meanB, double varianceB);

// One measured value at a station (m) along the lane.
struct StationValue
{
    double stationM = 0;
    double value = 0;
};

struct HomogeneousOptions
{
    double minLengthM = 100; // pieces shorter than this are merged; <= 0: none are
    double confidence = 0.95; // of the t-test between neighbours; outside (0, 1) nothing splits
};

// A section: from the first station's stretch to the last one's (the
// midpoints between sections; the lane's first and last station at its
// ends), the number of stations, the mean and sample standard deviation of
// their values (each station counts once) and the characteristic value
// mean + 1.645 sd, the value that 95 % of the section stays below for a
// normal distribution. A section of one station has sd 0 and its value as
// characteristic (as in the survey summary); the caller may flag it.
struct HomogeneousSection
{
    double fromM = 0;
    double toM = 0;
    long stations = 0;
    double mean = 0;
    double sd = 0;
    double characteristic = 0;
};

// The sections of one lane, in station order. The values may come in any
// order (they are sorted by station, equal stations keeping their order,
// and a boundary never separates equal stations); values or stations that
// are not finite are left out and counted in ignored. No values: no
// sections. Examples (stations every 25 m):
//   0..975 at 500, 1000..2000 at 650, with noise of sd 20 -> two sections,
//     987.5 m the boundary (between the stations 975 and 1000)
//   200 stations of 500 with noise of sd 50 -> one section
//   one station -> one section from = to = its station, sd 0
struct HomogeneousResult
{
    std::vector<HomogeneousSection> sections;
    long ignored = 0;
};
HomogeneousResult HomogeneousSections(
    std::vector<StationValue> values, const HomogeneousOptions &options = {});

} // namespace vardel

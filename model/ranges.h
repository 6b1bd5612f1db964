// The ranges of the calculator's inputs, as its boxes accept them. The main
// window's boxes take their limits from here, and the survey marks a row
// whose values lie outside, so a survey row can always be typed into the
// calculator as it stands. Standard library only.
//   kThicknessCm.Contains(12.5) -> true;  kThicknessCm.Contains(0.05) -> false
#pragma once

namespace vardel {

struct ValueRange
{
    double min;
    double max;
    // min <= value <= max; false for NaN.
    constexpr bool Contains(double value) const { return value >= min && value <= max; }
};

inline constexpr ValueRange kThicknessCm { 0.1, 50 }; // h, the asphalt layer
inline constexpr ValueRange kRadiusM { 1, 10000 }; // R, the basin's radius
inline constexpr ValueRange kBasinLengthCm { 1, 200 }; // L, the arc's length
// N, the neutral line: from the surface down to h, or -50 to 50 cm when the
// neutral line may lie outside the layer.
inline constexpr ValueRange kNeutralLineCm { -50, 50 };

} // namespace vardel

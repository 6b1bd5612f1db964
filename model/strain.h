// The strain at the bottom fibre of the asphalt layer from h, R, L and N.
//
// ComputeStrain(h cm, R m, L cm, N cm), in 80-bit extended precision:
//   R' = R · 100                    (centimetres)
//   x  = L / (2 · R')
//   b  = atan2(x, √(1 − x²)) · ((h − N + R') · 2)
//   ε  = b / L − 1
//   (5, 100, 50, 0) -> b 50.0250521095216, ε 0.000501042190431163
//   (5, 1, 200, 0)  -> x = 1, b = π · 105 = 329.867228626928
// The first step that raises an invalid operation, a division by zero or an
// overflow throws FloatingPointError with "Invalid floating point
// operation", "Floating point division by zero" or "Floating point
// overflow": R = 0 divides by zero, L = 0 is 0 / 0, L > 2R takes the root of
// a negative number. The caller's floating-point flags are left as found.
//
// SectionStateOf(N, h): Traction when N < 0, else Compression when h < N,
// else Normal (N = 0 and N = h are both Normal).
#pragma once

#include <stdexcept>

namespace vardel {

struct StrainResult
{
    long double b;
    long double strain;
};

StrainResult ComputeStrain(long double h, long double rMetres, long double l, long double n);

enum class SectionState { Normal, Traction, Compression };
SectionState SectionStateOf(long double n, long double h);

class FloatingPointError : public std::runtime_error
{
    using std::runtime_error::runtime_error;
};

} // namespace vardel

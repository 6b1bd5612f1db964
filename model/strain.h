// The strain at the bottom fibre of the asphalt layer from h, R, L and N.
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

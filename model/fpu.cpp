#include "model/fpu.h"

namespace vardel {

namespace {

void SetExtendedPrecision()
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    const std::uint16_t word = fpu::ControlWord();
    fpu::SetControlWord(static_cast<std::uint16_t>((word & ~fpu::kPrecisionControl) | fpu::kPrecision64));
#endif
}

} // namespace

void InitFloatingPoint()
{
    std::fesetround(FE_TONEAREST);
    SetExtendedPrecision();
    std::feclearexcept(FE_ALL_EXCEPT);
}

namespace fpu {

TNearestScope::TNearestScope()
{
    std::feholdexcept(&FSaved); // saves, clears the flags, masks everything
    std::fesetround(FE_TONEAREST);
    SetExtendedPrecision();
}

TNearestScope::~TNearestScope()
{
    std::fesetenv(&FSaved);
}

} // namespace fpu
} // namespace vardel

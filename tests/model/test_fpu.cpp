#include <cfenv>

#include <gtest/gtest.h>

#include "model/fpu.h"
#include "model/strain.h"

namespace vardel {
namespace {

// Start-up puts a process in any state back to nearest with the full
// extended significand, which the strain texts depend on.
TEST(InitFloatingPoint, SetsNearestAndFullPrecision)
{
    std::fesetround(FE_TOWARDZERO);
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    fpu::SetControlWord(static_cast<std::uint16_t>(fpu::ControlWord() & ~fpu::kPrecisionControl));
#endif
    std::feraiseexcept(FE_INVALID);

    InitFloatingPoint();

    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    EXPECT_EQ(fpu::ControlWord() & fpu::kPrecisionControl, fpu::kPrecision64);
    EXPECT_EQ(fpu::ControlWord() & 0x3F, 0x3F) << "exceptions stay masked";
#endif
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
    // 1 + 2^-63 survives only with the 64-bit significand.
    volatile long double tiny = 0x1p-63L;
    EXPECT_NE(1.0L + tiny, 1.0L);
}

} // namespace
} // namespace vardel

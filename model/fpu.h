// The floating-point environment of the calculation.
//
// Every operation runs in round-to-nearest (ties to even) with a 64-bit
// significand. Exceptions stay masked: the C library and Qt are not written
// for trapping arithmetic. Instead the calculation reads the sticky flags
// after each step and turns invalid operation, division by zero and overflow
// into errors (ComputeStrain).
#pragma once

#include <cfenv>
#include <cstdint>

namespace vardel {

// Start-up: round to nearest, 64-bit significand, flags cleared. Call first
// thing in main, before any calculation.
void InitFloatingPoint();

namespace fpu {

// The flags the calculation reports as errors.
inline constexpr int kReported = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

// x87 status word and control word share the exception bit layout with
// <cfenv>: invalid 0x01, zero divide 0x04, overflow 0x08.
static_assert(FE_INVALID == 0x01 && FE_DIVBYZERO == 0x04 && FE_OVERFLOW == 0x08);

inline constexpr std::uint16_t kPrecisionControl = 0x0300; // bits 8-9
inline constexpr std::uint16_t kPrecision64 = 0x0300; // 64-bit significand

inline std::uint16_t ControlWord()
{
    std::uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

inline void SetControlWord(std::uint16_t word)
{
    asm volatile("fldcw %0" : : "m"(word));
}

// SSE status (MXCSR) keeps the same bit layout. Extended arithmetic runs on
// the x87 unit, but the C library reports some errors through SSE (sqrtl of
// a negative number, for one), so both count.
inline int SseFlags()
{
#if defined(__SSE__)
    std::uint32_t mxcsr;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    return static_cast<int>(mxcsr);
#else
    return 0;
#endif
}

// The reported flags now raised.
inline int RaisedFlags()
{
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=a"(status));
    return (status | SseFlags()) & kReported;
}

// The reported flags raised once value has been computed. value passes
// through the asm, so the compiler can neither compute it after the check
// nor start work that depends on it before. Reads the x87 unit only: meant
// for steps that are plain extended arithmetic or x87 instructions.
inline int RaisedFlagsAfter(long double &value)
{
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=a"(status), "+t"(value));
    return status & kReported;
}

// Pins value in place: it counts as produced here, so no operation on it
// moves above this point.
inline void Pin(long double &value)
{
    asm volatile("" : "+t"(value));
}

#else

inline int RaisedFlags()
{
    return std::fetestexcept(kReported);
}

inline int RaisedFlagsAfter(long double &value)
{
    volatile long double stored = value;
    const int raised = std::fetestexcept(kReported);
    value = stored;
    return raised;
}

inline void Pin(long double &value)
{
    volatile long double stored = value;
    value = stored;
}

#endif

// For its lifetime: flags cleared, every exception masked, round to nearest,
// 64-bit significand. Restores the whole previous environment, flags
// included, when it ends.
class TNearestScope
{
public:
    TNearestScope();
    ~TNearestScope();
    TNearestScope(const TNearestScope &) = delete;
    TNearestScope &operator=(const TNearestScope &) = delete;

private:
    std::fenv_t FSaved;
};

} // namespace fpu
} // namespace vardel

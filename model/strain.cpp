#include "model/strain.h"

#include <cmath>

#include "model/extended.h" // the 80-bit type is required
#include "model/fpu.h"

namespace vardel {

namespace {

// The message of the first reported flag, in the x87's priority order.
const char *FlagMessage(int raised)
{
    if (raised & FE_INVALID)
        return "Invalid floating point operation";
    if (raised & FE_DIVBYZERO)
        return "Floating point division by zero";
    return "Floating point overflow";
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

// The x87 instructions themselves: the same results as the C library's
// extended sqrt and atan2, which use them, without the call and its errno
// handling, and with every flag raised on the x87 unit where the checks
// read it.
long double SquareRoot(long double x)
{
    asm("fsqrt" : "+t"(x));
    return x;
}

long double ArcTangent2(long double y, long double x)
{
    long double result;
    asm("fpatan" : "=t"(result) : "0"(x), "u"(y) : "st(1)");
    return result;
}

#else

long double SquareRoot(long double x)
{
    return std::sqrt(x);
}
long double ArcTangent2(long double y, long double x)
{
    return std::atan2(y, x);
}

#endif

// Keeps the caller's reported flags out of the calculation's checks and
// hands them back afterwards, whichever way the calculation ends.
class TFlagGuard
{
public:
    TFlagGuard()
        : FCallerFlags(fpu::RaisedFlags())
    {
        if (FCallerFlags != 0) { // rare: the caller left a flag standing
            std::fegetexceptflag(&FSaved, fpu::kReported);
            std::feclearexcept(fpu::kReported);
        }
    }

    ~TFlagGuard()
    {
        if (FCallerFlags != 0)
            std::fesetexceptflag(&FSaved, fpu::kReported);
        else if (FFailed)
            std::feclearexcept(fpu::kReported);
    }

    TFlagGuard(const TFlagGuard &) = delete;
    TFlagGuard &operator=(const TFlagGuard &) = delete;

    // Throws for the flags raised by the step that produced value.
    void Check(long double &value)
    {
        if (const int raised = fpu::RaisedFlagsAfter(value)) {
            FFailed = true;
            throw FloatingPointError(FlagMessage(raised));
        }
    }

private:
    int FCallerFlags;
    bool FFailed = false;
    std::fexcept_t FSaved {};
};

} // namespace

StrainResult ComputeStrain(long double h, long double rMetres, long double l, long double n)
{
    TFlagGuard flags;
    // The inputs count as read after the guard, so no step starts earlier.
    fpu::Pin(h);
    fpu::Pin(rMetres);
    fpu::Pin(l);
    fpu::Pin(n);

    // The radius in centimetres.
    long double r = rMetres * 100.0L;
    flags.Check(r);
    // Half the chord over the radius.
    long double x = l / (2.0L * r);
    flags.Check(x);
    // arcsin x without a division, so x = 1 gives pi/2 exactly.
    long double arcsin = ArcTangent2(x, SquareRoot(1.0L - x * x));
    flags.Check(arcsin);
    // The arc at the bottom fibre, h - N beyond the neutral line.
    // h - N must not run ahead of the earlier checks and take their blame.
    fpu::Pin(h);
    fpu::Pin(n);
    long double b = arcsin * ((h - n + r) * 2.0L);
    flags.Check(b);
    // The strain: the arc's stretch over the basin length L.
    long double strain = b / l - 1.0L;
    flags.Check(strain);
    return { b, strain };
}

SectionState SectionStateOf(long double n, long double h)
{
    if (n < 0)
        return SectionState::Traction;
    if (h < n)
        return SectionState::Compression;
    return SectionState::Normal;
}

} // namespace vardel

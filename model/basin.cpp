#include "model/basin.h"

#include <cmath>

#include "model/extended.h" // the 80-bit type is required
#include "model/fpu.h"

namespace vardel {

std::optional<long double> BasinRadiusMetres(long double d0Um, long double dxUm, long double xMm)
{
    if (!std::isfinite(d0Um) || !std::isfinite(dxUm) || !std::isfinite(xMm) || xMm <= 0)
        return std::nullopt;
    const int before = fpu::RaisedFlags();
    const long double dip = d0Um - dxUm;
    if (!(dip > 0))
        return std::nullopt;

    const long double x = xMm * 1000.0L; // micrometres, like the deflections
    const long double radiusUm = (x * x + dip * dip) / (2.0L * dip);
    const long double radius = radiusUm / 1e6L;
    if (!std::isfinite(radius) || radius == 0) {
        // Only reachable with inputs near the ends of the extended range; the
        // overflow is this routine's answer, not a standing error for the caller.
        std::feclearexcept(fpu::kReported & ~before);
        return std::nullopt;
    }
    return radius;
}

long double BasinLengthCm(long double xMm)
{
    return xMm / 5.0L; // 2x mm = 2x / 10 cm
}

} // namespace vardel

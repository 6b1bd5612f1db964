// From a measured deflection basin to the calculator's inputs R and L.
// Standard library only.
#pragma once

#include <optional>

namespace vardel {

// The radius, in metres, of the circle through the basin's lowest point
// (offset 0, deflection d0) and the two points at offsets -x and +x
// (deflection dx): R = (x² + D²) / (2 D), D = d0 − dx, in extended precision.
// Deflections in micrometres, x in millimetres. No value when D <= 0 (the
// basin does not dip at the centre), when x <= 0, or when an input is not
// finite.
//   (d0 500, dx 300, x 300) -> D = 200 µm, R = (300000² + 200²) / 400 µm = 225.0001 m
//   (d0 300, dx 300, x 300) -> no value
std::optional<long double> BasinRadiusMetres(long double d0Um, long double dxUm, long double xMm);

// The arc that the strain uses spans the two sensors: L = 2x, in centimetres.
//   x 300 mm -> 60 cm
long double BasinLengthCm(long double xMm);

} // namespace vardel

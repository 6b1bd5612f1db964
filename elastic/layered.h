// The multilayer linear-elastic half-space under uniform circular loads: the
// classic model of a flexible pavement (Burmister 1945).
//
// Model. 1 to 10 horizontal layers, top down, each homogeneous, isotropic and
// linear elastic: thickness h (mm; the last layer is infinitely deep, its
// thickness is ignored), Young's modulus E (MPa, > 0) and Poisson's ratio ν
// with 0 <= ν < 0.5 (0.5, the incompressible limit, is rejected: the model is
// for compressible pavement materials). Interfaces are fully bonded (equal
// displacements and tractions on both sides), or frictionless (equal vertical
// displacement and normal stress, no shear stress on either side). Each load
// is a uniform vertical pressure q (MPa, > 0 presses down) on a circle of
// radius a (mm, > 0) centred at (x, y) on the surface; the responses of several
// loads add up.
//
// Units and signs. x, y horizontal and z down from the surface, in mm;
// displacements ux, uy, uz in mm (uz > 0 downward); stresses in MPa and strains
// dimensionless, tension positive for both; strains are tensor components
// (exy is half the engineering shear strain). A point exactly on an interface
// belongs to the layer above it (the bottom fibre of the asphalt), unless the
// point names its layer (Point::layer). On the surface at exactly r = a the
// load's pressure jumps from q to 0 and szz there is the mean, −q/2.
//
// Formulation. Per load, in cylindrical coordinates about its centre, every
// response is a Hankel integral over the wavenumber m, for example
//   uz(r, z) = q a ∫ W(m, z) J1(m a) J0(m r) dm,
// where W(m, z) answers a surface traction −J0(m r) (Sneddon, Fourier
// Transforms, 1951; Huang, Pavement Analysis and Design, 2004, ch. 2). In
// each layer the solution of Navier's equations is a sum of an exponential
// decaying from the layer's top, e^{−m(z−z_top)}, and one decaying from its
// bottom, e^{−m(z_bot−z)}, each times (A + B m z); only these two appear, so
// nothing can overflow however thick or stiff a layer is (the stable form
// of Kausel & Roësset, BSSA 71(6), 1981, and Maina & Matsui, TRR 1896,
// 2004). From the bottom up, each interface relates the bottom-decaying
// coefficients of its upper layer to the top-decaying ones by a 2×2 matrix,
// and the surface's two traction conditions close the system: a 4×4 solve
// per interface and wavenumber.
//
// Accuracy. Displacements within 1e-6 mm and stresses within 1e-6 MPa of the
// exact values for pavement-like structures (E ratios up to 1000 between
// neighbours, q around 1 MPa, a around 150 mm), on the surface, at r = a,
// and far out (r up to 3 m): measured against the closed forms of the
// homogeneous half-space and against an independent program (ALVA) in
// tests/elastic/test_layered.cpp. Just below the surface (less than
// (r + a)/2000 deep) the top layer's own part is interpolated between the
// surface and that depth; within about that distance of the load's edge,
// where the surface stresses jump, stresses there are only good to 1e-3.
#pragma once

#include <string>
#include <vector>

namespace vardel::elastic {

constexpr int MaxLayers = 10;

struct Layer
{
    double thicknessMm = 0; // ignored for the last layer
    double modulusMpa = 0;
    double poisson = 0;
};

enum class Interface { Bonded, Frictionless };

struct Structure
{
    std::vector<Layer> layers; // top down
    // Between layer i and i + 1; empty means every interface bonded.
    std::vector<Interface> interfaces;
};

struct Load
{
    double xMm = 0;
    double yMm = 0;
    double pressureMpa = 0;
    double radiusMm = 0;
};

struct Point
{
    double xMm = 0;
    double yMm = 0;
    double zMm = 0;
    // -1: the layer holding z (the upper one on an interface); otherwise this
    // layer, whose top and bottom both count as inside (the top of the
    // subgrade is {0, 0, depth, last layer}).
    int layer = -1;
};

struct Response
{
    double ux = 0, uy = 0, uz = 0; // mm
    double sxx = 0, syy = 0, szz = 0, syz = 0, sxz = 0, sxy = 0; // MPa
    double exx = 0, eyy = 0, ezz = 0, eyz = 0, exz = 0, exy = 0;
};

// Empty when the input is valid, otherwise what is wrong, naming the layer,
// load or point by its number from 1:
//   3 layers, the second 0 mm thick -> "layer 2: thickness must be positive"
std::string CheckStructure(const Structure &structure);
std::string CheckLoads(const std::vector<Load> &loads);
std::string CheckPoints(const Structure &structure, const std::vector<Point> &points);

// The response at each point, in order. Throws std::invalid_argument with
// the message of the Check functions when an input is invalid. Pure: no state
// outside the call, so calls may run in parallel.
std::vector<Response> ComputeResponses(
    const Structure &structure, const std::vector<Load> &loads, const std::vector<Point> &points);

namespace detail {
struct IntegrationControls;
// ComputeResponses with the integration's controls given.
std::vector<Response> ComputeResponses(const Structure &structure, const std::vector<Load> &loads,
    const std::vector<Point> &points, const IntegrationControls &controls);
} // namespace detail

// The layer that holds depth z (mm): the upper one on an interface.
int LayerAtDepth(const Structure &structure, double zMm);

} // namespace vardel::elastic

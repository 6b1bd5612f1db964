#include "app/layers/layers_cli.h"

#include "app/survey/atomic_file.h"
#include "app/survey/option_text.h"
#include "model/number_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

#ifndef VARDEL_VERSION
#define VARDEL_VERSION "unknown"
#endif

namespace vardel::cli {

namespace {

constexpr const char *kProgram = "vardel-layers";
constexpr int kExitOk = 0;
constexpr int kExitFailure = 2;

// "a,b,c" -> {"a", "b", "c"}; an empty text gives one empty field.
std::vector<std::string_view> fields(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return parts;
        start = comma + 1;
    }
}

// Exactly `count` numbers separated by commas; the first may be "inf" when
// `firstMayBeInf`.
bool readTuple(std::string_view text, std::size_t count, double *values, bool firstMayBeInf = false)
{
    const std::vector<std::string_view> parts = fields(text);
    if (parts.size() != count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == 0 && firstMayBeInf && parts[i] == "inf") {
            values[i] = std::numeric_limits<double>::infinity();
            continue;
        }
        if (!ReadOptionNumber(parts[i], values[i]))
            return false;
    }
    return true;
}

void message(const std::string &text)
{
    const std::string line = std::string(kProgram) + ": " + text + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // Nowhere left to say it.
    }
}

bool writeAll(int fd, const std::string &text)
{
    return WriteAll(fd, text.data(), text.size());
}

} // namespace

bool ParseLayersCommandLine(const std::vector<std::string> &args, LayersCommandLine &line, std::string &error)
{
    line = LayersCommandLine {};
    std::vector<int> frictionless;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        if (name == "--help" || name == "--version") {
            (name == "--help" ? line.help : line.version) = true;
            continue;
        }
        if (name.rfind("--", 0) == 0 && name.find('=') != std::string::npos) {
            value = name.substr(name.find('=') + 1);
            name = name.substr(0, name.find('='));
            hasValue = true;
        } else if (name.rfind("-o", 0) == 0 && name.size() > 2) {
            value = name.substr(2);
            name = "-o";
            hasValue = true;
        }
        static const char *const known[]
            = { "--layer", "--load", "--point", "--points", "--frictionless", "-o" };
        if (std::find(std::begin(known), std::end(known), name) == std::end(known)) {
            error = name.rfind("-", 0) == 0
                ? "unknown option " + Quoted(name)
                : "unexpected argument " + Quoted(name) + " (every value follows its option)";
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = name + ": missing value";
                return false;
            }
            value = args[++i];
        }
        if (name == "--layer") {
            double v[3];
            if (!readTuple(value, 3, v, true)) {
                error
                    = "--layer: expected H_MM,E_MPA,NU (H_MM inf for the last layer), found " + Quoted(value);
                return false;
            }
            line.structure.layers.push_back({ v[0], v[1], v[2] });
        } else if (name == "--load") {
            double v[4];
            if (!readTuple(value, 4, v)) {
                error = "--load: expected X_MM,Y_MM,Q_MPA,A_MM, found " + Quoted(value);
                return false;
            }
            line.loads.push_back({ v[0], v[1], v[2], v[3] });
        } else if (name == "--point") {
            double v[3];
            if (!readTuple(value, 3, v)) {
                error = "--point: expected X_MM,Y_MM,Z_MM, found " + Quoted(value);
                return false;
            }
            line.points.push_back({ v[0], v[1], v[2] });
        } else if (name == "--points") {
            if (!line.pointsFile.empty()) {
                error = "--points: given twice";
                return false;
            }
            if (value.empty()) {
                error = "--points: expected a file name or -";
                return false;
            }
            line.pointsFile = value;
        } else if (name == "--frictionless") {
            double v = 0;
            if (!ReadOptionNumber(value, v) || v != std::floor(v) || v < 1) {
                error = "--frictionless: expected an interface number from 1, found " + Quoted(value);
                return false;
            }
            frictionless.push_back(static_cast<int>(v));
        } else {
            line.output = value;
        }
    }
    if (line.help || line.version)
        return true;

    // The structure: finite thicknesses above, "inf" for the last only.
    std::vector<elastic::Layer> &layers = line.structure.layers;
    if (layers.empty()) {
        error = "no layer: give --layer H_MM,E_MPA,NU for each, top down, the last with H_MM inf";
        return false;
    }
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const bool last = i + 1 == layers.size();
        if (last != std::isinf(layers[i].thicknessMm)) {
            error = "--layer " + std::to_string(i + 1)
                + (last ? ": the last layer is the subgrade, give it thickness inf"
                        : ": only the last layer may have thickness inf");
            return false;
        }
    }
    if (!frictionless.empty()) {
        line.structure.interfaces.assign(layers.size() - 1, elastic::Interface::Bonded);
        for (const int n : frictionless) {
            if (n >= static_cast<int>(layers.size())) {
                error = "--frictionless: no interface " + std::to_string(n) + " under "
                    + std::to_string(layers.size()) + (layers.size() == 1 ? " layer" : " layers");
                return false;
            }
            line.structure.interfaces[n - 1] = elastic::Interface::Frictionless;
        }
    }
    elastic::Structure checked = line.structure;
    checked.layers.back().thicknessMm = 0;
    if (std::string problem = elastic::CheckStructure(checked); !problem.empty()) {
        error = "--" + problem;
        return false;
    }
    if (std::string problem = elastic::CheckLoads(line.loads); !problem.empty()) {
        error = problem == "no load" ? "no load: give --load X_MM,Y_MM,Q_MPA,A_MM" : "--" + problem;
        return false;
    }
    if (std::string problem = elastic::CheckPoints(checked, line.points); !problem.empty()) {
        error = "--" + problem;
        return false;
    }
    if (line.points.empty() && line.pointsFile.empty()) {
        error = "no point: give --point X_MM,Y_MM,Z_MM or --points FILE";
        return false;
    }
    return true;
}

bool ReadPointsCsv(
    std::istream &in, const std::string &name, std::vector<elastic::Point> &points, std::string &error)
{
    std::string text;
    long number = 0;
    bool header = false;
    while (std::getline(in, text)) {
        ++number;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        const std::string where = name + ":" + std::to_string(number) + ":";
        if (!header) {
            if (text != "x_mm,y_mm,z_mm") {
                error = where + "1: expected the header x_mm,y_mm,z_mm, found " + Quoted(text);
                return false;
            }
            header = true;
            continue;
        }
        if (text.find_first_not_of(" \t") == std::string::npos)
            continue;
        const std::vector<std::string_view> parts = fields(text);
        double v[3] = {};
        std::size_t column = 1;
        for (std::size_t i = 0; i < 3; ++i) {
            if (i >= parts.size()) {
                error = where + std::to_string(text.size() + 1) + ": expected 3 values, found "
                    + std::to_string(parts.size());
                return false;
            }
            if (!ReadOptionNumber(parts[i], v[i])) {
                error = where + std::to_string(column) + ": expected a number, found " + Quoted(parts[i]);
                return false;
            }
            column += parts[i].size() + 1;
        }
        if (parts.size() > 3) {
            error = where + std::to_string(column) + ": expected 3 values, found "
                + std::to_string(parts.size());
            return false;
        }
        if (v[2] < 0) {
            const std::size_t zColumn = parts[0].size() + parts[1].size() + 3;
            error = where + std::to_string(zColumn) + ": point above the surface (z < 0)";
            return false;
        }
        points.push_back({ v[0], v[1], v[2] });
    }
    if (in.bad()) {
        error = name + ": cannot read: " + std::strerror(errno);
        return false;
    }
    if (!header) {
        error = name + ":1:1: expected the header x_mm,y_mm,z_mm, found an empty file";
        return false;
    }
    return true;
}

std::string ResponsesCsv(
    const std::vector<elastic::Point> &points, const std::vector<elastic::Response> &responses)
{
    std::string out = "x_mm,y_mm,z_mm,ux_mm,uy_mm,uz_mm,sxx_mpa,syy_mpa,szz_mpa,syz_mpa,sxz_mpa,sxy_mpa,"
                      "exx,eyy,ezz,eyz,exz,exy\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const elastic::Point &p = points[i];
        const elastic::Response &r = responses[i];
        const double values[] = { p.xMm, p.yMm, p.zMm, r.ux, r.uy, r.uz, r.sxx, r.syy, r.szz, r.syz, r.sxz,
            r.sxy, r.exx, r.eyy, r.ezz, r.eyz, r.exz, r.exy };
        for (std::size_t k = 0; k < std::size(values); ++k) {
            if (k > 0)
                out += ',';
            // A negative zero (from a sign flip of 0) is written as 0.
            out += ExtendedToText(values[k] == 0 ? 0.0L : static_cast<long double>(values[k]), 15, 0);
        }
        out += '\n';
    }
    return out;
}

std::string LayersUsageText()
{
    return "Usage: vardel-layers --layer H_MM,E_MPA,NU... --load X_MM,Y_MM,Q_MPA,A_MM... POINTS [-o FILE]\n"
           "Displacements, stresses and strains of a layered elastic road under circular loads.\n"
           "\n"
           "  --layer H_MM,E_MPA,NU     a layer, top down; the last (the subgrade) with H_MM inf\n"
           "  --load X_MM,Y_MM,Q_MPA,A_MM  a uniform pressure Q on a circle of radius A at (X, Y)\n"
           "  --point X_MM,Y_MM,Z_MM    a point, z down from the surface\n"
           "  --points FILE             points from CSV (header x_mm,y_mm,z_mm); - reads standard input\n"
           "  --frictionless N          interface N (under layer N) slips freely (default: bonded)\n"
           "  -o FILE                   write to FILE (made whole at the end), else standard output\n"
           "  --help, --version\n"
           "\n"
           "Output: CSV, one row per point: position, displacements (mm, uz down), stresses (MPa)\n"
           "and strains, tension positive. A point on an interface belongs to the layer above.\n"
           "Exit status: 0 written, 2 usage error or unreadable input (no output file left).\n"
           "See man vardel-layers.\n";
}

int RunLayersCommand(int argc, char **argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    LayersCommandLine line;
    std::string error;
    if (!ParseLayersCommandLine(args, line, error)) {
        message(error);
        message(std::string("try '") + kProgram + " --help' for more information");
        return kExitFailure;
    }
    if (line.help)
        return writeAll(STDOUT_FILENO, LayersUsageText()) ? kExitOk : kExitFailure;
    if (line.version)
        return writeAll(STDOUT_FILENO, std::string(kProgram) + " " + VARDEL_VERSION + "\n") ? kExitOk
                                                                                            : kExitFailure;

    std::vector<elastic::Point> points = line.points;
    if (!line.pointsFile.empty()) {
        bool read = false;
        if (line.pointsFile == "-") {
            read = ReadPointsCsv(std::cin, "standard input", points, error);
        } else {
            std::ifstream file(line.pointsFile, std::ios::binary);
            if (!file) {
                message(line.pointsFile + ": cannot read: " + std::strerror(errno));
                return kExitFailure;
            }
            read = ReadPointsCsv(file, line.pointsFile, points, error);
        }
        if (!read) {
            message(error);
            return kExitFailure;
        }
    }
    line.structure.layers.back().thicknessMm = 0; // the model ignores it
    std::vector<elastic::Response> responses;
    try {
        responses = elastic::ComputeResponses(line.structure, line.loads, points);
    } catch (const std::invalid_argument &problem) {
        message(problem.what());
        return kExitFailure;
    }
    const std::string csv = ResponsesCsv(points, responses);

    if (line.output.empty() || line.output == "-")
        return writeAll(STDOUT_FILENO, csv) ? kExitOk
                                            : (message("standard output: cannot write"), kExitFailure);
    AtomicFile file;
    if (!file.Open(line.output, error) || !file.Write(csv.data(), csv.size(), error)) {
        message(error);
        return kExitFailure;
    }
    AtomicFile *files[] = { &file };
    if (!AtomicFile::CommitAll(files, 1, error)) {
        message(error);
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace vardel::cli

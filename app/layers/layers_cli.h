// The command-line program vardel-layers: the layered-elastic model's full
// response (displacements, stresses, strains) at given points under given
// circular loads. Standard library, POSIX and the elastic library only.
//
//   vardel-layers --layer 150,3000,0.30 --layer 600,200,0.35 --layer inf,40,0.40
//                 --load 0,0,1.1,150 --point 0,0,150 --point 300,0,0
//
// Exit codes: 0 written, 2 a usage error, an input that cannot be read or an
// output that cannot be written (no output file is left).
#pragma once

#include "elastic/layered.h"

#include <istream>
#include <string>
#include <vector>

namespace vardel::cli {

struct LayersCommandLine
{
    elastic::Structure structure;
    std::vector<elastic::Load> loads;
    std::vector<elastic::Point> points; // from --point, in order
    std::string pointsFile; // --points; "-" is standard input; empty: none
    std::string output; // empty or "-": standard output
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program's name. false with a one-line message
// naming the option and the value when they make no sense:
//   {"--layer", "150,3000,0.3", "--layer", "inf,40,0.4"}  -> two layers
//   {"--layer", "150,3000"} -> "--layer: expected H_MM,E_MPA,NU, found \"150,3000\""
//   {"--layer", "inf,40,0.6"} -> "--layer 1: Poisson's ratio must be at least 0 and below 0.5"
// Numbers are read with the decimal point '.'. The structure, loads and points
// are checked as the model checks them (points from --points are checked
// when read). --help and --version need nothing else.
bool ParseLayersCommandLine(
    const std::vector<std::string> &args, LayersCommandLine &line, std::string &error);

// Points from CSV: a header line "x_mm,y_mm,z_mm", then one point per line;
// blank lines are skipped, a CR before the line end is ignored. false with
// "NAME:LINE:COLUMN: message" at the first line that cannot be read.
bool ReadPointsCsv(
    std::istream &in, const std::string &name, std::vector<elastic::Point> &points, std::string &error);

// The CSV: the header, then one row per point with 15 significant digits.
std::string ResponsesCsv(
    const std::vector<elastic::Point> &points, const std::vector<elastic::Response> &responses);

std::string LayersUsageText(); // what --help prints

// The whole program: parses, computes, writes; returns the exit code.
int RunLayersCommand(int argc, char **argv);

} // namespace vardel::cli

// The command-line program vardel-survey: a deflectometer survey in, one CSV
// row per drop out. Standard library, POSIX and the survey library only, so
// the program starts on a machine without a display.
//
//   vardel-survey [OPTIONS] FILE...
//
// Exit codes: 0 every row computed, 1 some rows rejected (still written) or
// a problem in an input reported, 2 a usage error, an input that cannot be
// read at all or an output that cannot be written (no output file is left);
// a signal ends the program as it would any other (128+n in the shell), the
// output file untouched. Messages on standard error take one of three forms:
// "file:line:column: ...", "file: ..." and "vardel-survey: ...".
#pragma once

#include "survey/survey.h"

#include <string>
#include <vector>

namespace vardel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRowsRejected = 1; // or lines not read
inline constexpr int kExitFailure = 2;

struct CommandLine
{
    SurveyOptions options;
    std::vector<std::string> inputs; // "-" is standard input
    std::string sectionsFile; // empty: none
    std::string output; // empty: standard output
    bool geojson = false; // --output-format geojson: a map layer instead of the CSV
    std::string sectionsOut; // the homogeneous sections' CSV (with --homogeneous-sections)
    bool summary = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program's name. false with a one-line message
// naming the option and the value when they make no sense:
//   {"--thickness", "12.5", "a.csv"}  -> thickness 12.5, inputs {"a.csv"}
//   {"--thickness=abc", "a.csv"}      -> "--thickness: expected a thickness in cm above 0, found \"abc\""
//   {"--drop", "2", "--average-drops", "a.csv"} -> "--drop and --average-drops exclude each other"
// Numbers are read with the decimal point '.', whatever the output uses.
// --help and --version need no input.
bool ParseCommandLine(const std::vector<std::string> &args, CommandLine &line, std::string &error);

std::string UsageText(); // what --help prints

// The whole program: parses, reads, computes, writes; returns the exit code.
// Messages go to standard error, rows to standard output or -o.
int RunSurveyCommand(int argc, char **argv);

} // namespace vardel::cli

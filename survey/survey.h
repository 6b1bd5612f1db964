// A deflectometer survey, one drop at a time. Readers turn survey files (our
// CSV, the metric F25 file) into drop records, SurveyRun computes a row for
// every drop with exactly the calculator's arithmetic and digits, and
// RowWriter lays rows out as the output CSV. The command-line program and the
// survey window share all of it: the window's table columns, its clipboard
// text and its CSV export come from RowWriter, so they cannot drift apart.
// Standard library and vardel_model only.
#pragma once

#include "model/fatigue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vardel {

// Something wrong in an input: where it is and what was expected. line and
// column count from 1; column 0 means the whole line, line 0 the whole file.
struct Problem
{
    std::string file;
    long line = 0;
    int column = 0;
    std::string message;
};
// "road.f25:41:3: expected a number, found \"x\""; a whole line (column 0)
// shows column 1, a whole file (line 0) neither: "road.f25: cannot be read".
std::string ProblemText(const Problem &problem);

enum class SurveyFormat { Auto, Csv, F25 };

// One stretch of road with its own layer, from a sections file
// (from,to,h_cm[,n_cm][,e_mpa]); it applies to stations from <= s <= to.
struct Section
{
    double from = 0;
    double to = 0;
    double hCm = 0;
    std::optional<double> nCm;
    std::optional<double> eMpa;
};
// Reads a sections file; false when a line could not be read (each such line
// is reported; the sections that could be read are kept).
bool ReadSections(std::istream &in, const std::string &fileName, std::vector<Section> &sections,
    const std::function<void(const Problem &)> &onProblem);

struct SurveyOptions
{
    SurveyFormat format = SurveyFormat::Auto;
    std::optional<double> thicknessCm; // h; a row's h_cm or a section wins
    std::optional<double> neutralLineCm; // N; none: half of h
    int offsetMm = 300; // x: the sensor paired with the centre one
    std::vector<Section> sections;
    std::optional<double> normaliseStressKpa;
    int drop = 0; // only this drop of each station; 0: every drop
    bool averageDrops = false; // one row per station and lane: the mean basin
    std::optional<FatigueModel> fatigue;
    std::optional<double> modulusMpa; // required with a fatigue model; a row's e_mpa or a section wins
    MixVolumetrics mix;
    bool decimalComma = false; // output: ';' between fields and ',' as the decimal symbol
};

enum class RowStatus { Ok, Warning, Error };

// One output row. Numbers are held as the calculation used them: R is the
// double that its 15-digit text reads back as, h and N likewise; b, the
// strain and Nf as computed (written with 15 significant digits).
struct SurveyRow
{
    std::string file;
    long line = 0; // where the drop (or the station's first drop) stands in the file
    std::string station;
    std::string lane;
    int drop = 0; // 0: none (an averaged row, or a file without drop numbers)
    std::optional<double> stressKpa;
    std::optional<double> d0Um;
    std::optional<double> dxUm;
    int xMm = 0;
    std::optional<double> rM;
    std::optional<double> lCm;
    std::optional<double> hCm;
    std::optional<double> nCm;
    std::optional<long double> bCm;
    std::optional<long double> strain;
    std::optional<long double> nf;
    RowStatus status = RowStatus::Ok;
    std::string statusText; // "ok", "warning: ...", "error: ..."
    std::vector<std::string> extra; // aligned with RowWriter's extra columns
};

// The output CSV: file,station,lane,drop,stress_kpa,d0_um,dx_um,x_mm,R_m,L_cm,
// h_cm,N_cm,b_cm,strain[,Nf],status[,extra columns]. Numbers are
// ExtendedToText(v, 15, 0) with '.' (or ',' with decimalComma); text fields
// are quoted when they hold the separator, a quote or a line break (RFC 4180).
// The extra columns, filled from F25 files, are
// latitude,longitude (degrees, from the 5280 line), asphalt_c,surface_c,air_c
// (temperatures in °C) and date,time (as the 5301 line writes them).
//   row of station "1+200", d0 512, R 225.0001 ... ->
//   "road.csv,1+200,,1,707,512,301,300,225.0001,60,...,ok\n"
class RowWriter
{
public:
    RowWriter(const SurveyOptions &options, bool withExtraColumns);
    std::vector<std::string> HeaderFields() const;
    std::vector<std::string> Fields(const SurveyRow &row) const; // unquoted texts, one per header field
    std::string HeaderLine() const; // with the line end "\n"
    std::string RowLine(const SurveyRow &row) const; // with the line end "\n"
    // RowLine appended to out: many rows through one buffer, without a
    // string per field.
    void AppendRowLine(const SurveyRow &row, std::string &out) const;

private:
    bool FFatigue;
    bool FExtra;
    char FSeparator;
    char FDecimal;
};

// Rows read, computed, with warnings, rejected; mean, standard deviation,
// minimum, maximum and characteristic value (mean + 1.645 sd) of the strain
// and of R over the computed rows; the smallest Nf.
class SurveySummary
{
public:
    void Add(const SurveyRow &row);
    long Rows() const;
    long Computed() const; // ok and warning rows
    long Warnings() const;
    long Rejected() const;
    struct Statistics
    {
        long count = 0;
        long double mean = 0, sd = 0, min = 0, max = 0, characteristic = 0;
    };
    Statistics Strain() const;
    Statistics Radius() const;
    std::optional<long double> SmallestNf() const;
    std::string Text() const; // the lines --summary prints

private:
    struct Accumulator
    {
        long count = 0;
        long double mean = 0, m2 = 0, min = 0, max = 0; // running mean and squared deviations
        void Add(long double v);
        Statistics Get() const;
    };
    long FRows = 0, FComputed = 0, FWarnings = 0, FRejected = 0;
    Accumulator FStrain, FRadius;
    std::optional<long double> FSmallestNf;
};

struct SurveyInput
{
    std::string name; // as given: a path, or "-" for standard input
    std::istream *stream = nullptr;
    std::uint64_t size = 0; // bytes, when known (0: unknown), for progress
};

// Reads the inputs in order, streaming, and calls onRow for every output row
// and onProblem for every problem, in file order. A reader never stops at a
// bad line: it reports it and goes on; a rejected row is still a row.
// progress gets the bytes read so far over all inputs; cancel, when set,
// ends the run at the next row. Returns false when an input could not be read
// at all (its problem was reported; no row of it was sent).
class SurveyRun
{
public:
    explicit SurveyRun(SurveyOptions options);
    // Whether the output needs the extra columns (any input in F25): looks at
    // the inputs' first bytes without consuming them.
    bool NeedsExtraColumns(std::vector<SurveyInput> &inputs) const;
    bool Run(std::vector<SurveyInput> &inputs, const std::function<void(const SurveyRow &)> &onRow,
        const std::function<void(const Problem &)> &onProblem,
        const std::function<void(std::uint64_t bytesRead)> &progress = {},
        const std::atomic<bool> *cancel = nullptr);

private:
    SurveyOptions FOptions;
    // The first bytes of each stream, once taken from it to find its format;
    // Run reads them before the rest of the stream.
    mutable std::vector<std::pair<std::istream *, std::string>> FHeads;
};

} // namespace vardel

// A deflectometer survey, one drop at a time. Readers turn survey files (our
// CSV, the metric F25 file) into drop records, SurveyRun computes a row for
// every drop with exactly the calculator's arithmetic and digits, and
// RowWriter lays rows out as the output CSV. One table of columns
// (SurveyColumns) says what the output holds; the command-line program and
// the survey window share all of it: the window's table columns, its
// clipboard text and its CSV export come from RowWriter, so they cannot
// drift apart. Standard library and vardel_model only.
#pragma once

#include "model/fatigue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// The back-calculation of layer moduli from every basin (--backcalc). The
// structure, top down: the asphalt (h, as the strain takes it), the layers of
// layersCm, then the subgrade, infinitely deep.
struct BackcalcOptions
{
    std::vector<double> layersCm; // between the asphalt and the subgrade; may be empty
    std::vector<double> poisson; // one per layer; empty: 0.35, the subgrade 0.45
    std::vector<std::pair<double, double>> boundsMpa; // min, max per layer; empty: the defaults
};

struct SurveyOptions
{
    SurveyFormat format = SurveyFormat::Auto;
    std::optional<double> thicknessCm; // h; a row's h_cm or a section wins
    std::optional<double> neutralLineCm; // N; none: half of h
    int offsetMm = 300; // x: the sensor paired with the centre one
    std::vector<Section> sections;
    std::optional<double> normaliseStressKpa;
    // Deflections brought to this load on the plate (excludes
    // normaliseStressKpa): the stress loadKn / (π a²) with the plate radius
    // a of the file (F25: the 5020 line), else plateRadiusMm.
    std::optional<double> normaliseLoadKn;
    double plateRadiusMm = 150;
    int seatingDrops = 0; // the first drops of each test point: out of the mean, flagged one by one
    bool indices = false; // sci300, bdi, bci, area, the subgrade modulus
    std::optional<double> subgradeOffsetMm; // the sensor of mr_mpa; none: the outermost with a reading
    bool correctTemperature = false; // d0 and sci300 at 20 °C
    std::optional<double> asphaltC; // for every row, instead of the file's
    std::string homogeneousColumn; // empty: no homogeneous sections
    double minSectionLengthM = 100;
    std::optional<BackcalcOptions> backcalc;
    int drop = 0; // only this drop of each station; 0: every drop
    bool averageDrops = false; // one row per station and lane: the mean basin
    std::optional<FatigueModel> fatigue;
    std::optional<double> modulusMpa; // required with a fatigue model; a row's e_mpa or a section wins
    MixVolumetrics mix;
    bool decimalComma = false; // output: ';' between fields and ',' as the decimal symbol
};

enum class RowStatus { Ok, Warning, Error };

// The measured basin of a row: every sensor's offset and deflection, as the
// file lists them (an averaged row: the mean of its drops; normalised when
// the stress is). The offsets are shared by the rows of a file.
struct MeasuredBasin
{
    std::shared_ptr<const std::vector<int>> offsetsMm; // one per sensor
    std::vector<double> deflectionsUm; // aligned with offsetsMm; NaN: no reading
};

// One output row. Numbers are held as the calculation used them: R is the
// double that its 15-digit text reads back as, h and N likewise; b, the
// strain and Nf as computed (written with 15 significant digits).
struct SurveyRow
{
    std::string file;
    long line = 0; // where the drop (or the station's first drop) stands in the file
    std::string station;
    std::optional<double> stationM; // the station in metres, when it is a number (12+400: 12400)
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

    MeasuredBasin basin;
    std::optional<double> plateRadiusMm;
    // The test point's conditions, from F25 files: position (degrees, 5280),
    // temperatures (°C, 5303), date and time (5301, as written).
    std::optional<double> latitude, longitude;
    std::optional<double> asphaltC, surfaceC, airC;
    std::string date, time;

    // The evaluation (--indices, --correct-temperature), from the deflections
    // used: µm, area in mm, the subgrade modulus in MPa.
    std::optional<double> sci300Um, bdiUm, bciUm, areaMm, mrMpa;
    std::optional<double> d0At20Um, sci300At20Um;
    // The back-calculation (--backcalc): the moduli, top layer first, and
    // the fitted structure's basin at the row's sensors (µm; NaN where a
    // sensor had no reading to fit); strains tension positive.
    std::vector<double> modulusMpa;
    std::vector<double> fittedUm;
    std::optional<double> fitRmsPct, strainLet, strainSubgrade;
    std::optional<long double> nfLet;
};

// A cell of the output before it is written: nothing, a number (a double,
// or an extended value written with 15 digits), or a text.
// A double stays a double (no trip through the x87 registers, whose 80-bit
// stores and loads cost the writer more than the rest of a column).
struct Cell
{
    enum Kind : unsigned char { Empty, Double, Extended, Text };
    Kind kind = Empty;
    double value = 0; // Double
    long double extended = 0; // Extended
    std::string_view text; // Text

    static Cell Of(const std::optional<double> &v) { return v ? Cell { Double, *v, 0, {} } : Cell {}; }
    static Cell Of(const std::optional<long double> &v) { return v ? Cell { Extended, 0, *v, {} } : Cell {}; }
    static Cell Of(std::string_view text) { return Cell { Text, 0, 0, text }; }
    bool HasNumber() const { return kind == Double || kind == Extended; }
    long double Number() const { return kind == Double ? value : extended; }
};

// What brings a column into the output.
enum class ColumnSource : unsigned char {
    Always,
    Fatigue, // --fatigue
    Conditions, // an F25 input (or --correct-temperature): position, temperatures, date and time
    Indices, // --indices
    Temperature, // --correct-temperature
    Backcalc, // --backcalc
};

// One column of the output, the window's table, the report and the summary.
// SurveyColumns() lists them for a set of options, in order; a column is
// added by adding a line there (and, for a new kind of value, an accessor
// in row_writer.cpp). A family of columns (E1_mpa ... En_mpa) shares one
// accessor and tells its members apart by index.
struct SurveyColumn
{
    std::string name; // the header's text: "d0_um", "R_m"
    std::string title; // for people, with the unit: "R (m)"
    bool numeric = false; // right-aligned, sorted by value, written with the output's decimal symbol
    ColumnSource source = ColumnSource::Always;
    Cell (*value)(const SurveyRow &row, int index) = nullptr;
    int index = 0; // the member of a family
    bool repeats = false; // mostly the same from row to row (x, L, h, N): the writer keeps its last text
    bool summarised = false; // SurveySummary gives its statistics
    bool percentiles = false; // and its 15th and 85th percentiles (the moduli)
};

// The output's columns for these options; withConditions: any input is F25.
//   default options, no F25 -> file,station,lane,drop,stress_kpa,d0_um,dx_um,
//                              x_mm,R_m,L_cm,h_cm,N_cm,b_cm,strain,status
// --indices adds sci300,bdi,bci (µm),area_mm,mr_mpa and
// --correct-temperature d0_20c,sci300_20c before the status (all summarised);
// --correct-temperature also brings the conditions columns, asphalt_c among
// them.
std::vector<SurveyColumn> SurveyColumns(const SurveyOptions &options, bool withConditions);
// The column of that name among columns, or -1.
int ColumnIndex(const std::vector<SurveyColumn> &columns, std::string_view name);

namespace survey {
class NumberTextMemo;
}
// The 15-digit texts of numbers already made: a run leaves the texts of the
// values it rounds (R, h, N) there for a writer on the same thread to find.
// Not to be shared between threads.
std::shared_ptr<survey::NumberTextMemo> MakeNumberTextMemo();

// The output CSV: one field per column of SurveyColumns(). Numbers are
// ExtendedToText(v, 15, 0) with '.' (or ',' with decimalComma); text fields
// are quoted when they hold the separator, a quote or a line break (RFC 4180).
// The conditions columns, filled from F25 files, are latitude,longitude
// (degrees, from the 5280 line), asphalt_c,surface_c,air_c (temperatures in
// °C) and date,time (as the 5301 line writes them).
//   row of station "1+200", d0 512, R 225.0001 ... ->
//   "road.csv,1+200,,1,707,512,301,300,225.0001,60,...,ok\n"
// A writer keeps the last texts of repeating columns: one writer per thread.
class RowWriter
{
public:
    // texts: shared with the run that makes the rows (MakeNumberTextMemo);
    // none: the writer keeps its own.
    RowWriter(const SurveyOptions &options, bool withConditions,
        std::shared_ptr<survey::NumberTextMemo> texts = nullptr);
    ~RowWriter();
    RowWriter(RowWriter &&) noexcept;
    RowWriter &operator=(RowWriter &&) noexcept;

    const std::vector<SurveyColumn> &Columns() const { return FColumns; }
    std::vector<std::string> HeaderFields() const;
    // Unquoted texts, one per column: the same texts as RowLine's fields.
    std::vector<std::string> Fields(const SurveyRow &row) const;
    std::string HeaderLine() const; // with the line end "\n"
    std::string RowLine(const SurveyRow &row) const; // with the line end "\n"
    // RowLine appended to out: many rows through one buffer, without a
    // string per field.
    void AppendRowLine(const SurveyRow &row, std::string &out) const;

private:
    struct Repeated;
    // The row's fields appended to out, quoted and separated when `quoted`,
    // else each field alone, its end recorded in ends.
    template <bool quoted>
    void Lay(const SurveyRow &row, std::string &out, std::vector<std::size_t> *ends) const;
    // The same line as Lay<true> for the columns of today's options, without
    // the table's indirection: the command line's hot path.
    void LayStandard(const SurveyRow &row, std::string &out) const;

    std::vector<SurveyColumn> FColumns;
    // What Lay needs of each column, packed: a row's layout walks it alone.
    struct Step
    {
        Cell (*value)(const SurveyRow &row, int index);
        int index;
        bool repeats;
    };
    std::vector<Step> FSteps;
    bool FStandard = false; // the columns are those LayStandard knows
    bool FFatigue = false, FConditions = false;
    char FSeparator;
    char FDecimal;
    std::shared_ptr<survey::NumberTextMemo> FTexts;
    std::unique_ptr<Repeated[]> FRepeated; // one per column
};

// Rows read, computed, with warnings, rejected; mean, standard deviation,
// minimum, maximum and characteristic value (mean + 1.645 sd) of the
// summarised columns (the strain, R, and the indices and values at 20 °C when
// asked) over the computed rows; the smallest Nf.
class SurveySummary
{
public:
    SurveySummary(); // the columns of default options
    explicit SurveySummary(const std::vector<SurveyColumn> &columns);
    void Add(const SurveyRow &row);
    long Rows() const;
    long Computed() const; // ok and warning rows
    long Warnings() const;
    long Rejected() const;
    struct Statistics
    {
        long count = 0;
        long double mean = 0, sd = 0, min = 0, max = 0, characteristic = 0;
        // Columns with percentiles: between the order statistics, linearly
        // ({1, 2, 3, 4}: 15th 1.45, 85th 3.55).
        std::optional<long double> p15, p85;
    };
    // The statistics of a summarised column by its name (none: count 0).
    Statistics Of(std::string_view column) const;
    Statistics Strain() const;
    Statistics Radius() const;
    std::optional<long double> SmallestNf() const;
    // With --backcalc: the layered strain over the curvature's, rows with
    // both above 0.
    Statistics StrainRatio() const;
    std::string Text() const; // the lines --summary prints

private:
    struct Accumulator
    {
        long count = 0;
        long double mean = 0, m2 = 0, min = 0, max = 0; // running mean and squared deviations
        void Add(long double v);
        Statistics Get() const;
    };
    struct Summarised
    {
        SurveyColumn column;
        Accumulator values;
        std::vector<double> all {}; // percentiles: every value (8 bytes a row)
    };
    long FRows = 0, FComputed = 0, FWarnings = 0, FRejected = 0;
    std::vector<Summarised> FColumns;
    std::optional<long double> FSmallestNf;
    std::optional<long double> FSmallestNfLet;
    Accumulator FStrainRatio; // strain_let / strain, rows with both
};

struct SurveyInput
{
    std::string name; // as given: a path, or "-" for standard input
    std::istream *stream = nullptr;
    std::uint64_t size = 0; // bytes, when known (0: unknown), for progress
    // The bytes taken from stream to find its format (up to its first line
    // that is not blank), and that format; a reader reads them before the
    // rest of the stream. Filled once, by SniffInput.
    std::optional<std::string> head {};
    SurveyFormat sniffed = SurveyFormat::Auto;
};

// Takes input's head from its stream, once, and finds its format. A stream
// that failed before it was read (a file that did not open) is left alone,
// so that a run still sees it failed.
void SniffInput(SurveyInput &input);

// The layer a row is computed with: the row's own value, else its
// section's, else the options' (N: none means half of h).
struct Layer
{
    std::optional<double> hCm, nCm, eMpa;
};
Layer LayerOf(const Layer &row, const Section *section, const SurveyOptions &options);
// The first section that holds the station (from <= s <= to), or none.
const Section *SectionAt(const std::vector<Section> &sections, const std::optional<double> &stationM);

// The sensor offsets (mm) an input has, ascending, from its header as the
// readers read it (the d<mm> columns of our CSV, the 5020 line of an F25
// file); empty when the header cannot be read. Reads the input's stream.
//   "station,d0,d200,d300\n..."           -> {0, 200, 300}
//   "5001,...\n5020,150,0,200,300,...\n"  -> {0, 200, 300}
std::vector<int> SensorOffsetsOf(SurveyInput &input, SurveyFormat format = SurveyFormat::Auto);

// What an input's header says of the survey as a whole, as the readers read
// it. Reads the input's stream.
struct SurveyHeader
{
    std::vector<int> offsetsMm; // ascending, as SensorOffsetsOf gives them
    std::optional<double> plateRadiusMm; // F25: the 5020 line's
    // F25: the 5030 (road), 5031 (subsection) and 5032 (operator) lines'
    // texts, UTF-8; empty where the file has none, and for CSV.
    std::string road, subsection, crew;
};
//   "5001,...\n5020,150,0,300\n5030,\"Road 12\"\n..." -> road "Road 12"
// Default (empty) when the header cannot be read.
SurveyHeader SurveyHeaderOf(SurveyInput &input, SurveyFormat format = SurveyFormat::Auto);

// Reads the inputs in order, streaming, and calls onRow for every output row
// and onProblem for every problem, in file order. A reader never stops at a
// bad line: it reports it and goes on; a rejected row is still a row.
// progress gets the bytes read so far over all inputs; cancel, when set,
// ends the run at the next row. Returns false when an input could not be read
// at all (its problem was reported; no row of it was sent).
class SurveyRun
{
public:
    // texts: where the run leaves the texts of the values it rounds, for the
    // writer of its rows on the same thread (see MakeNumberTextMemo).
    explicit SurveyRun(SurveyOptions options, std::shared_ptr<survey::NumberTextMemo> texts = nullptr);
    // Whether the output needs the extra columns (any input in F25): sniffs
    // the inputs (SniffInput), which Run then reads on from.
    bool NeedsExtraColumns(std::vector<SurveyInput> &inputs) const;
    bool Run(std::vector<SurveyInput> &inputs, const std::function<void(const SurveyRow &)> &onRow,
        const std::function<void(const Problem &)> &onProblem,
        const std::function<void(std::uint64_t bytesRead)> &progress = {},
        const std::atomic<bool> *cancel = nullptr);

private:
    SurveyOptions FOptions;
    std::shared_ptr<survey::NumberTextMemo> FTexts;
};

} // namespace vardel

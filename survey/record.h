// What a reader hands to the computation: one drop as read, with every value
// in the unit the output uses (deflections in µm, stress in kPa, lengths in
// cm, the station of an F25 file in metres). Private to vardel_survey.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "survey/line_source.h"
#include "survey/survey.h"

namespace vardel::survey {

// A value as read: absent (empty field, "N0"), a number, or unreadable (the
// reader has reported it).
struct Reading
{
    enum State : unsigned char { Empty, Number, Unreadable };
    State state = Empty;
    double value = 0;

    static Reading Of(double v) { return { Number, v }; }
    bool Has() const { return state == Number; }
};

struct DropRecord
{
    long line = 0;
    std::string station;
    std::optional<double> stationMetres; // a numeric station, for the sections
    std::string lane;
    Reading drop; // the drop number
    Reading stressKpa;
    std::vector<Reading> deflections; // µm, aligned with the reader's offsets
    Reading hCm, nCm, eMpa;
    long group = 0; // drops of one test point (station and lane) share it
    std::vector<std::string> extra; // aligned with ExtraColumnNames(); empty: none
};

// The extra columns that F25 files fill (after status, in this order).
const std::vector<std::string> &ExtraColumnNames();

using ProblemSink = std::function<void(const Problem &)>;

// A reader of one file. Offsets() is known once Start() has returned true.
// The formats share the file's lines and the way problems are reported.
class DropReader
{
public:
    // head: bytes already taken from in (see LineSource). Public so that the
    // formats can inherit it as it is.
    DropReader(std::istream &in, std::string head, std::string fileName, ProblemSink onProblem);
    virtual ~DropReader() = default;
    // Reads the file's header; false when the file cannot be read at all
    // (reported).
    virtual bool Start() = 0;
    // The next drop, or false at the end of the file.
    virtual bool Next(DropRecord &record) = 0;
    std::uint64_t BytesRead() const { return FLines.BytesRead(); }
    const std::vector<int> &Offsets() const { return FOffsets; } // mm, one per sensor
    // The line that lists the sensors (the CSV header, the F25 5020 line).
    long OffsetsLine() const { return FOffsetsLine; }
    // The loading plate's radius in mm, when the file gives it (F25: 5020).
    const std::optional<double> &PlateRadiusMm() const { return FPlateRadiusMm; }

protected:
    // The next line, without the byte order mark at the start of the file;
    // a line cut at LineSource::kMaxLineBytes is reported. false at the end.
    bool NextFileLine(std::string_view &line);
    // A problem at `column` of the current line (0: the line as a whole).
    void Report(int column, std::string message);
    // A problem of the file as a whole (no line).
    void ReportFile(std::string message);

    LineSource FLines;
    std::vector<int> FOffsets;
    long FOffsetsLine = 0;
    std::optional<double> FPlateRadiusMm;

private:
    std::string FFile;
    ProblemSink FOnProblem;
};

// The fields of one line split at separator; quoted fields ("...", with ""
// for a quote) lose their quotes. Each field remembers its 1-based column
// (the byte where it starts). Fields that are not quoted keep their blanks.
struct Field
{
    std::string_view text;
    int column = 0;
    bool quoted = false;
};
// false when a quote was left open (column of the opening quote in
// openQuoteColumn); the fields read so far are still given. scratch holds
// unquoted texts that needed a copy.
bool SplitFields(std::string_view line, char separator, std::vector<Field> &fields, std::string &scratch,
    int &openQuoteColumn);

std::string_view Trim(std::string_view text); // spaces and tabs at both ends

// A plain decimal of at most 15 digits ("-512.3", "7", ".5"), read as the
// calculator's reader reads it, when that is possible without switching the
// floating-point environment; false leaves the text to ReadNumber's general
// reader.
bool ReadShortDecimal(std::string_view text, bool decimalComma, double &value);

// A number field: decimal point '.', or also ',' when decimalComma; spaces
// around it; at least one digit; an exponent as the calculator's number text
// takes it. Empty (after trimming) gives Empty; otherwise Number or
// Unreadable (also for values beyond the range of a double).
Reading ReadNumber(std::string_view text, bool decimalComma);

// text as UTF-8: unchanged when it is valid UTF-8, else read as Latin-1.
//   "Stra\xDF" "e" -> "Straße"
std::string ToUtf8(std::string_view text);
// Sets out to text as UTF-8; plain ASCII, the usual case, is copied as it is.
void AssignUtf8(std::string &out, std::string_view text);

// "expected a number, found \"x\"" with the text cut to 40 bytes.
std::string Found(std::string_view text);

} // namespace vardel::survey

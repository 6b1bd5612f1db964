// What a reader hands to the computation: one drop as read, with every value
// in the unit the output uses (deflections in µm, stress in kPa, lengths in
// cm, the station of an F25 file in metres). Private to vardel_survey.
//
// A number field of a survey file:
//   field    = blank* [number] blank*            blank: space or tab
//   number   = [sign] mantissa [exponent]
//   mantissa = digit+ [point digit*] | point digit+
//   exponent = ("E" | "e") [sign] digit+         digits required
//   sign     = "+" | "-";   point = "." (also "," when decimalComma)
// read as the calculator's reader reads the same text, sign of zero included:
//   "512" -> 512     " -3.5 " -> -3.5   ".5" -> 0.5     "5." -> 5
//   "5E2" -> 500     "2.5e-3" -> 0.0025 "-0" -> -0      "" or "  " -> Empty
//   "5E", "1e+", ".", "-", "1.2.3", "0x10", "1,5" (no decimalComma) -> Unreadable
//   "1e400", "1e-400" -> Unreadable, outOfRange (no double holds them; a
//   nonzero text that would read as 0 is not taken for 0)
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "survey/line_source.h"
#include "survey/survey.h"

namespace vardel::survey {

// A value as read: absent (empty field, "N0"), a number, or unreadable (the
// reader has reported it). outOfRange: unreadable because the text is a
// number a double cannot hold ("1e400", or "1e-400" that would become 0).
struct Reading
{
    enum State : unsigned char { Empty, Number, Unreadable };
    State state = Empty;
    double value = 0;
    bool outOfRange = false;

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
    // Not empty: the line as a whole could not be read as written (a field
    // count other than the header's, text after a closing quote); the row
    // is an error of this text. The reader has reported the place.
    std::string error;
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
    // The survey's own description (F25: 5030 road, 5031 subsection, 5032
    // operator), UTF-8, empty where the file has none.
    const std::array<std::string, 3> &Description() const { return FDescription; }

protected:
    // The next line, without the byte order mark at the start of the file;
    // a line cut at LineSource::kMaxLineBytes is reported. false at the end.
    bool NextFileLine(std::string_view &line);
    // A problem at `column` of the current line (1, or anything below it,
    // for the line as a whole).
    void Report(int column, std::string message);
    // A problem of the file as a whole (no line).
    void ReportFile(std::string message);

    LineSource FLines;
    std::vector<int> FOffsets;
    long FOffsetsLine = 0;
    std::optional<double> FPlateRadiusMm;
    std::array<std::string, 3> FDescription;

private:
    std::string FFile;
    ProblemSink FOnProblem;
};

// The fields of one line split at separator; quoted fields ("...", with ""
// for a quote) lose their quotes. Each field remembers its 1-based column
// (the byte where it starts). Fields that are not quoted keep their blanks.
// Blanks around a quoted field are allowed; anything else between its
// closing quote and the separator is kept out of the text and flagged by
// strayColumn, for the reader to report:
//   A,"x""y" ,B   -> "A", x"y (quoted), "B"
//   B,"500"x,300  -> "B", "500" (quoted, strayColumn 8), "300"
struct Field
{
    std::string_view text;
    int column = 0;
    bool quoted = false;
    int strayColumn = 0; // column of text after the closing quote; 0: none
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

// A number field, by the grammar at the top of this file.
Reading ReadNumber(std::string_view text, bool decimalComma);
// "expected a number" or, for a value out of range, "expected a number
// within the range of a double"; what names the field, "" for none.
std::string ExpectedNumber(const Reading &reading, std::string_view what);

// A station in metres: a number, or chainage km+m (whole kilometres, then
// metres below 1000, the digits put together so that the text reads exactly
// as the plain number does); spaces around it. nullopt otherwise.
//   "12400" -> 12400   "12+400" -> 12400   "0+050.5" -> 50.5   "3+5" -> 3005
//   "12+1500", "A12", "1+2+3", "12+" -> nullopt
std::optional<double> StationMetres(std::string_view text, bool decimalComma);

// Sniffing a survey input's format: its first bytes, taken from the stream
// once and kept, so that the reader made for it reads them before the rest.
// F25 when its first line that is not blank starts (after a byte order mark
// and blanks) with the line number 5001 followed by ',' or the line end;
// our CSV otherwise.
class SniffedInput
{
public:
    // Reads up to the first content line from in (at most kMaxHeadBytes).
    // A stream that has already failed is left alone (Failed() is then
    // true).
    explicit SniffedInput(std::istream &in);
    static constexpr std::size_t kMaxHeadBytes = 1 << 16;
    SurveyFormat Format() const { return FFormat; }
    bool Failed() const { return FFailed; }
    // The bytes taken from the stream, to hand to a reader (once).
    std::string TakeHead() { return std::move(FHead); }
    const std::string &Head() const { return FHead; }

private:
    std::string FHead;
    SurveyFormat FFormat = SurveyFormat::Csv;
    bool FFailed = false;
};
// The format of a file whose first bytes are head (see SniffedInput).
SurveyFormat DetectFormat(std::string_view head);

// The small text rules every survey file shares, in one place each.
std::string_view StripByteOrderMark(std::string_view line); // a UTF-8 BOM at the start
std::string Lower(std::string_view text); // ASCII letters only
// The separator of a CSV line: the one of ',' ';' TAB that occurs most often
// outside quotes (TAB wins ties with ';', both win nothing against ',');
// ',' when none occurs.
//   "a;b;c,d" -> ';'   "a,b" -> ','   "x" -> ','
char FindSeparator(std::string_view line);

// text as UTF-8: unchanged when it is valid UTF-8, else read as Latin-1.
//   "Stra\xDF" "e" -> "Straße"
std::string ToUtf8(std::string_view text);
// Sets out to text as UTF-8; plain ASCII, the usual case, is copied as it is.
void AssignUtf8(std::string &out, std::string_view text);

// "found \"x\"" with the text cut to 40 bytes.
std::string Found(std::string_view text);

} // namespace vardel::survey

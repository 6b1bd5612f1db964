#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "model/number_text.h"
#include "survey/backcalc_columns.h"
#include "survey/memo.h"
#include "survey/record.h"
#include "survey/survey.h"
#include "survey/text_escape.h"

namespace vardel {

namespace {

// The extra columns that hold numbers (their decimal symbol follows the
// output's); the rest are text.
constexpr std::size_t kNumericExtras = 5;

// Room for one number: the longest general text at 15 digits has 23
// characters; writers copy fixed blocks of kNumberRoom - 1 bytes, which
// compile to a few moves where a variable-size copy would not.
constexpr std::size_t kNumberRoom = 32;
constexpr int kPrecision = 15; // significant digits, as the result boxes show them

using TText = survey::TNumberText;
static_assert(sizeof(TText) == kNumberRoom);

using survey::NumberTextMemo;

// value's text at p (kNumberRoom bytes of room); returns its end.
char *WriteNumber(char *p, long double value, NumberTextMemo &memo)
{
    if (const TText *known = memo.Find(value)) {
        std::memcpy(p, known->text, sizeof known->text);
        return p + known->length;
    }
    // Written with '.', as the memo serves outputs of either decimal symbol.
    char room[kExtendedTextRoom];
    TText text;
    text.length = static_cast<unsigned char>(WriteExtendedText(room, value, kPrecision, 0, '.') - room);
    std::memcpy(text.text, room, sizeof text.text);
    memo.Put(value, text);
    std::memcpy(p, text.text, sizeof text.text);
    return p + text.length;
}

// whole's digits at p, with a '.' before the last `decimals` of them;
// returns the end.
char *WriteScaled(char *p, long long whole, int decimals)
{
    char digits[24];
    char *end = digits + sizeof digits;
    char *q = end;
    unsigned long long magnitude
        = whole < 0 ? 0ULL - static_cast<unsigned long long>(whole) : static_cast<unsigned long long>(whole);
    for (int i = 0; i < decimals; ++i) {
        *--q = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (decimals > 0)
        *--q = '.';
    do {
        *--q = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (whole < 0)
        *--q = '-';
    std::memcpy(p, q, static_cast<std::size_t>(end - q));
    return p + (end - q);
}

// Whole numbers below 10^15 (deflections, offsets, most h and N) are written
// directly: the general format shows them as their plain digits. So are
// values read from a text with one or two decimals (512.3): a double that
// is the nearest to k / 10^p, k of at most 15 digits, is within 2^-53 of it
// relatively, while its 15-digit rounding would need a shift of at least
// 5 * 10^-16: its 15-digit text is k's digits. Values of 1 and more only, so
// the general format's exponent form never comes in. The tests on doubles
// run on SSE, without the x87 rounding-mode switches an extended one needs.
char *WriteNumber(char *p, double value, NumberTextMemo &memo)
{
    const double magnitude = std::fabs(value);
    if (magnitude < 1e15) {
        const auto whole = static_cast<long long>(value);
        if (static_cast<double>(whole) == value)
            return WriteScaled(p, whole, 0);
        if (magnitude >= 1 && magnitude < 1e12) {
            constexpr double kScales[] = { 10, 100 };
            for (int decimals = 1; decimals <= 2; ++decimals) {
                const double scale = kScales[decimals - 1];
                // Any rounding will do: the test below keeps only the exact.
                const double product = value * scale;
                const auto scaled = static_cast<long long>(product + (product < 0 ? -0.5 : 0.5));
                if (static_cast<double>(scaled) / scale == value)
                    return WriteScaled(p, scaled, decimals);
            }
        }
    }
    return WriteNumber(p, static_cast<long double>(value), memo);
}

// The decimal point of the numbers in [from, to) made decimal.
void SetDecimal(char *from, char *to, char decimal)
{
    if (decimal != '.')
        std::replace(from, to, '.', decimal);
}

// text as one field; the quoting rule, control characters included, is
// AppendCsvField's.
void AppendText(std::string &out, std::string_view text, char separator)
{
    AppendCsvField(out, text, separator);
}

// The last value of a column and its text: the file, the offset, L, h and N
// mostly stay the same for a whole file.
struct TLastNumber
{
    std::uint64_t bits = 0;
    bool known = false;
    TText text;
};

char *WriteRepeated(char *p, double value, TLastNumber &last, NumberTextMemo &memo)
{
    const auto bits = std::bit_cast<std::uint64_t>(value); // tells -0 from 0
    if (!last.known || bits != last.bits) {
        char room[kNumberRoom];
        last.text.length = static_cast<unsigned char>(WriteNumber(room, value, memo) - room);
        std::memcpy(last.text.text, room, sizeof last.text.text);
        last.bits = bits;
        last.known = true;
    }
    std::memcpy(p, last.text.text, sizeof last.text.text);
    return p + last.text.length;
}

Cell OfDrop(const SurveyRow &row)
{
    return row.drop > 0 ? Cell { Cell::Double, static_cast<double>(row.drop), 0, {} } : Cell {};
}

} // namespace

std::vector<SurveyColumn> SurveyColumns(const SurveyOptions &options, bool withConditions)
{
    using enum ColumnSource;
    using R = const SurveyRow &;
    // name, title, numeric, source, value[, index, repeats, summarised]
    std::vector<SurveyColumn> columns {
        { "file", "file", false, Always, [](R r, int) { return Cell::Of(r.file); }, 0, true },
        { "station", "station", false, Always, [](R r, int) { return Cell::Of(r.station); } },
        { "lane", "lane", false, Always, [](R r, int) { return Cell::Of(r.lane); } },
        { "drop", "drop", true, Always, [](R r, int) { return OfDrop(r); } },
        { "stress_kpa", "stress (kPa)", true, Always, [](R r, int) { return Cell::Of(r.stressKpa); } },
        { "d0_um", "d0 (\u00B5m)", true, Always, [](R r, int) { return Cell::Of(r.d0Um); } },
        { "dx_um", "dx (\u00B5m)", true, Always, [](R r, int) { return Cell::Of(r.dxUm); } },
        { "x_mm", "x (mm)", true, Always, [](R r, int) { return Cell::Of(std::optional<double>(r.xMm)); }, 0,
            true },
        { "R_m", "R (m)", true, Always, [](R r, int) { return Cell::Of(r.rM); }, 0, false, true },
        { "L_cm", "L (cm)", true, Always, [](R r, int) { return Cell::Of(r.lCm); }, 0, true },
        { "h_cm", "h (cm)", true, Always, [](R r, int) { return Cell::Of(r.hCm); }, 0, true },
        { "N_cm", "N (cm)", true, Always, [](R r, int) { return Cell::Of(r.nCm); }, 0, true },
        { "b_cm", "b (cm)", true, Always, [](R r, int) { return Cell::Of(r.bCm); } },
        { "strain", "strain", true, Always, [](R r, int) { return Cell::Of(r.strain); }, 0, false, true },
    };
    if (options.fatigue)
        columns.push_back({ "Nf", "Nf", true, Fatigue, [](R r, int) { return Cell::Of(r.nf); } });
    if (options.indices) {
        columns.insert(columns.end(),
            {
                { "sci300", "SCI300 (\u00B5m)", true, Indices, [](R r, int) { return Cell::Of(r.sci300Um); },
                    0, false, true },
                { "bdi", "BDI (\u00B5m)", true, Indices, [](R r, int) { return Cell::Of(r.bdiUm); }, 0, false,
                    true },
                { "bci", "BCI (\u00B5m)", true, Indices, [](R r, int) { return Cell::Of(r.bciUm); }, 0, false,
                    true },
                { "area_mm", "area (mm)", true, Indices, [](R r, int) { return Cell::Of(r.areaMm); }, 0,
                    false, true },
                { "mr_mpa", "subgrade Mr (MPa)", true, Indices, [](R r, int) { return Cell::Of(r.mrMpa); }, 0,
                    false, true },
            });
    }
    if (options.correctTemperature) {
        columns.insert(columns.end(),
            {
                { "d0_20c", "d0 at 20 \u00B0C (\u00B5m)", true, Temperature,
                    [](R r, int) { return Cell::Of(r.d0At20Um); }, 0, false, true },
                { "sci300_20c", "SCI300 at 20 \u00B0C (\u00B5m)", true, Temperature,
                    [](R r, int) { return Cell::Of(r.sci300At20Um); }, 0, false, true },
            });
    }
    survey::AddBackcalcColumns(options, columns);
    columns.push_back({ "status", "status", false, Always, [](R r, int) { return Cell::Of(r.statusText); } });
    // The correction's temperature is shown beside its result.
    if (withConditions || options.correctTemperature) {
        columns.insert(columns.end(),
            {
                { "latitude", "latitude (\u00B0)", true, Conditions,
                    [](R r, int) { return Cell::Of(r.latitude); } },
                { "longitude", "longitude (\u00B0)", true, Conditions,
                    [](R r, int) { return Cell::Of(r.longitude); } },
                { "asphalt_c", "asphalt (\u00B0C)", true, Conditions,
                    [](R r, int) { return Cell::Of(r.asphaltC); } },
                { "surface_c", "surface (\u00B0C)", true, Conditions,
                    [](R r, int) { return Cell::Of(r.surfaceC); } },
                { "air_c", "air (\u00B0C)", true, Conditions, [](R r, int) { return Cell::Of(r.airC); } },
                { "date", "date", false, Conditions, [](R r, int) { return Cell::Of(r.date); } },
                { "time", "time", false, Conditions, [](R r, int) { return Cell::Of(r.time); } },
            });
    }
    return columns;
}

int ColumnIndex(const std::vector<SurveyColumn> &columns, std::string_view name)
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == name)
            return static_cast<int>(i);
    return -1;
}

std::shared_ptr<survey::NumberTextMemo> MakeNumberTextMemo()
{
    return std::make_shared<survey::NumberTextMemo>();
}

// What a writer keeps of a column from the last row.
struct RowWriter::Repeated
{
    TLastNumber number;
    std::string text; // as given
    std::string written; // as written, quoted when it needs quotes
    bool knownText = false;
};

RowWriter::RowWriter(
    const SurveyOptions &options, bool withConditions, std::shared_ptr<survey::NumberTextMemo> texts)
    : FColumns(SurveyColumns(options, withConditions))
    , FSeparator(options.decimalComma ? ';' : ',')
    , FDecimal(options.decimalComma ? ',' : '.')
    , FTexts(texts ? std::move(texts) : MakeNumberTextMemo())
    , FRepeated(std::make_unique<Repeated[]>(FColumns.size()))
{
    for (const SurveyColumn &column : FColumns)
        FSteps.push_back({ column.value, column.index, column.repeats });
    FFatigue = options.fatigue.has_value();
    FConditions = withConditions;
    std::vector<std::string> standard { "file", "station", "lane", "drop", "stress_kpa", "d0_um", "dx_um",
        "x_mm", "R_m", "L_cm", "h_cm", "N_cm", "b_cm", "strain" };
    if (FFatigue)
        standard.push_back("Nf");
    standard.push_back("status");
    if (FConditions)
        standard.insert(
            standard.end(), { "latitude", "longitude", "asphalt_c", "surface_c", "air_c", "date", "time" });
    FStandard = HeaderFields() == standard;
}

RowWriter::~RowWriter() = default;
RowWriter::RowWriter(RowWriter &&) noexcept = default;
RowWriter &RowWriter::operator=(RowWriter &&) noexcept = default;

std::vector<std::string> RowWriter::HeaderFields() const
{
    std::vector<std::string> fields;
    fields.reserve(FColumns.size());
    for (const SurveyColumn &column : FColumns)
        fields.push_back(column.name);
    return fields;
}

std::string RowWriter::HeaderLine() const
{
    std::string line;
    for (const SurveyColumn &column : FColumns) {
        if (!line.empty())
            line += FSeparator;
        line += column.name;
    }
    line += '\n';
    return line;
}

template <bool quoted>
void RowWriter::Lay(const SurveyRow &row, std::string &out, std::vector<std::size_t> *ends) const
{
    // Numbers and separators gather in a local block, made decimal and
    // appended at once; a text goes straight to out.
    constexpr std::size_t kBlock = 16 * (kNumberRoom + 1);
    char block[kBlock];
    char *p = block;
    const auto flush = [&] {
        if (p == block)
            return;
        SetDecimal(block, p, FDecimal);
        out.append(block, p);
        p = block;
    };
    NumberTextMemo &memo = *FTexts;
    const char s = FSeparator;
    for (std::size_t i = 0; i < FSteps.size(); ++i) {
        const Step &column = FSteps[i];
        if constexpr (quoted) {
            if (i > 0 && p == block)
                out += s;
            else if (i > 0)
                *p++ = s;
        }
        const Cell cell = column.value(row, column.index);
        switch (cell.kind) {
        case Cell::Empty:
            break;
        case Cell::Double:
            p = column.repeats ? WriteRepeated(p, cell.value, FRepeated[i].number, memo)
                               : WriteNumber(p, cell.value, memo);
            break;
        case Cell::Extended:
            p = WriteNumber(p, cell.extended, memo);
            break;
        case Cell::Text:
            flush();
            if constexpr (!quoted) {
                out.append(cell.text);
            } else if (column.repeats) {
                Repeated &last = FRepeated[i];
                if (!last.knownText || cell.text != last.text) {
                    last.text.assign(cell.text);
                    last.written.clear();
                    AppendText(last.written, cell.text, s);
                    last.knownText = true;
                }
                out += last.written;
            } else {
                AppendText(out, cell.text, s);
            }
            break;
        }
        if constexpr (!quoted) {
            flush();
            ends->push_back(out.size());
        } else if (p > block + kBlock - (kNumberRoom + 2)) {
            flush();
        }
    }
    flush();
    if constexpr (quoted)
        out += '\n';
}

std::vector<std::string> RowWriter::Fields(const SurveyRow &row) const
{
    std::string line;
    std::vector<std::size_t> ends;
    ends.reserve(FColumns.size());
    Lay<false>(row, line, &ends);
    std::vector<std::string> fields;
    fields.reserve(FColumns.size());
    std::size_t from = 0;
    for (std::size_t end : ends) {
        fields.emplace_back(line, from, end - from);
        from = end;
    }
    return fields;
}

std::string RowWriter::RowLine(const SurveyRow &row) const
{
    std::string line;
    AppendRowLine(row, line);
    return line;
}

void RowWriter::AppendRowLine(const SurveyRow &row, std::string &out) const
{
    if (FStandard)
        LayStandard(row, out);
    else
        Lay<true>(row, out, nullptr);
}

// Column by column what Lay<true> does for the standard columns (the test
// RowWriter.RowLineReadBackIsFields holds the two together, as Fields walks
// the table): the walk costs the command line a sixth of its time.
void RowWriter::LayStandard(const SurveyRow &row, std::string &out) const
{
    NumberTextMemo &memo = *FTexts;
    const char s = FSeparator;
    const auto optional
        = [&](char *p, const auto &value) { return value ? WriteNumber(p, *value, memo) : p; };
    const auto repeated = [&](char *p, const std::optional<double> &value, std::size_t column) {
        return value ? WriteRepeated(p, *value, FRepeated[column].number, memo) : p;
    };
    Repeated &file = FRepeated[0];
    if (!file.knownText || row.file != file.text) {
        file.text = row.file;
        file.written.clear();
        AppendText(file.written, row.file, s);
        file.knownText = true;
    }
    out += file.written;
    out += s;
    AppendText(out, row.station, s);
    out += s;
    AppendText(out, row.lane, s);
    out += s;

    char numbers[13 * (kNumberRoom + 1)];
    char *p = numbers;
    if (row.drop > 0)
        p = WriteNumber(p, static_cast<double>(row.drop), memo);
    *p++ = s;
    p = optional(p, row.stressKpa);
    *p++ = s;
    p = optional(p, row.d0Um);
    *p++ = s;
    p = optional(p, row.dxUm);
    *p++ = s;
    p = repeated(p, static_cast<double>(row.xMm), 7);
    *p++ = s;
    p = optional(p, row.rM);
    *p++ = s;
    p = repeated(p, row.lCm, 9);
    *p++ = s;
    p = repeated(p, row.hCm, 10);
    *p++ = s;
    p = repeated(p, row.nCm, 11);
    *p++ = s;
    p = optional(p, row.bCm);
    *p++ = s;
    p = optional(p, row.strain);
    *p++ = s;
    if (FFatigue) {
        p = optional(p, row.nf);
        *p++ = s;
    }
    SetDecimal(numbers, p, FDecimal);
    out.append(numbers, p);
    AppendText(out, row.statusText, s);
    if (FConditions) {
        p = numbers;
        for (const std::optional<double> *value :
            { &row.latitude, &row.longitude, &row.asphaltC, &row.surfaceC, &row.airC }) {
            *p++ = s;
            p = optional(p, *value);
        }
        *p++ = s;
        SetDecimal(numbers, p, FDecimal);
        out.append(numbers, p);
        AppendText(out, row.date, s);
        out += s;
        AppendText(out, row.time, s);
    }
    out += '\n';
}

} // namespace vardel

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "model/number_text.h"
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

// value's text at p (kNumberRoom bytes of room); returns its end.
char *WriteNumber(char *p, long double value)
{
    survey::TNumberTextMemo &memo = survey::NumberTextMemo();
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
char *WriteNumber(char *p, double value)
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
    return WriteNumber(p, static_cast<long double>(value));
}

// The last value of a column and its text: the offset, L, h and N mostly
// stay the same for a whole file.
struct TLastNumber
{
    std::uint64_t bits = 0;
    bool known = false;
    TText text;
};

char *WriteRepeated(char *p, double value, TLastNumber &last)
{
    const auto bits = std::bit_cast<std::uint64_t>(value); // tells -0 from 0
    if (!last.known || bits != last.bits) {
        char room[kNumberRoom];
        last.text.length = static_cast<unsigned char>(WriteNumber(room, value) - room);
        std::memcpy(last.text.text, room, sizeof last.text.text);
        last.bits = bits;
        last.known = true;
    }
    std::memcpy(p, last.text.text, sizeof last.text.text);
    return p + last.text.length;
}

char *WriteRepeated(char *p, const std::optional<double> &value, TLastNumber &last)
{
    return value ? WriteRepeated(p, *value, last) : p;
}

template <typename T> char *WriteOptional(char *p, const std::optional<T> &value)
{
    return value ? WriteNumber(p, *value) : p;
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

// A numeric extra (written with '.') in the output's decimal symbol.
void AppendExtraNumber(std::string &out, std::string_view text, char decimal, char separator)
{
    const std::size_t at = out.size();
    AppendText(out, text, separator);
    SetDecimal(out.data() + at, out.data() + out.size(), decimal);
}

} // namespace

namespace survey {

TNumberTextMemo &NumberTextMemo()
{
    // Per thread, so that writers on several threads never share it.
    thread_local const std::unique_ptr<TNumberTextMemo> memo = std::make_unique<TNumberTextMemo>();
    return *memo;
}

} // namespace survey

RowWriter::RowWriter(const SurveyOptions &options, bool withExtraColumns)
    : FFatigue(options.fatigue.has_value())
    , FExtra(withExtraColumns)
    , FSeparator(options.decimalComma ? ';' : ',')
    , FDecimal(options.decimalComma ? ',' : '.')
{
}

std::vector<std::string> RowWriter::HeaderFields() const
{
    std::vector<std::string> fields { "file", "station", "lane", "drop", "stress_kpa", "d0_um", "dx_um",
        "x_mm", "R_m", "L_cm", "h_cm", "N_cm", "b_cm", "strain" };
    if (FFatigue)
        fields.push_back("Nf");
    fields.push_back("status");
    if (FExtra)
        for (const std::string &name : survey::ExtraColumnNames())
            fields.push_back(name);
    return fields;
}

std::vector<std::string> RowWriter::Fields(const SurveyRow &row) const
{
    std::vector<std::string> fields;
    fields.reserve(HeaderFields().size());
    char buffer[kNumberRoom];
    const auto number = [&](const auto &value) {
        char *end = WriteOptional(buffer, value);
        SetDecimal(buffer, end, FDecimal);
        fields.emplace_back(buffer, end);
    };
    fields.push_back(row.file);
    fields.push_back(row.station);
    fields.push_back(row.lane);
    number(row.drop > 0 ? std::optional<double>(row.drop) : std::nullopt);
    number(row.stressKpa);
    number(row.d0Um);
    number(row.dxUm);
    number(std::optional<double>(row.xMm));
    number(row.rM);
    number(row.lCm);
    number(row.hCm);
    number(row.nCm);
    number(row.bCm);
    number(row.strain);
    if (FFatigue)
        number(row.nf);
    fields.push_back(row.statusText);
    if (FExtra) {
        const std::size_t count = survey::ExtraColumnNames().size();
        for (std::size_t i = 0; i < count; ++i) {
            std::string extra = i < row.extra.size() ? row.extra[i] : std::string();
            if (i < kNumericExtras)
                SetDecimal(extra.data(), extra.data() + extra.size(), FDecimal);
            fields.push_back(std::move(extra));
        }
    }
    return fields;
}

std::string RowWriter::HeaderLine() const
{
    std::string line;
    for (const std::string &field : HeaderFields()) {
        if (!line.empty())
            line += FSeparator;
        line += field;
    }
    line += '\n';
    return line;
}

std::string RowWriter::RowLine(const SurveyRow &row) const
{
    std::string line;
    AppendRowLine(row, line);
    return line;
}

void RowWriter::AppendRowLine(const SurveyRow &row, std::string &out) const
{
    // Per thread, like the number memo: what stays the same from row to
    // row is laid out once.
    struct TRepeated
    {
        std::string file; // as given
        char separator = 0;
        std::string fileText; // as written, with the separator after it
        TLastNumber x, l, h, n;
    };
    thread_local TRepeated repeated;
    const char s = FSeparator;
    if (row.file != repeated.file || s != repeated.separator || repeated.fileText.empty()) {
        repeated.file = row.file;
        repeated.separator = s;
        repeated.fileText.clear();
        AppendText(repeated.fileText, row.file, s);
        repeated.fileText += s;
    }
    out += repeated.fileText;
    AppendText(out, row.station, s);
    out += s;
    AppendText(out, row.lane, s);
    out += s;

    // The numbers, drop to Nf, go through one local block.
    char numbers[13 * (kNumberRoom + 1)];
    char *p = numbers;
    if (row.drop > 0)
        p = WriteNumber(p, static_cast<double>(row.drop));
    *p++ = s;
    p = WriteOptional(p, row.stressKpa);
    *p++ = s;
    p = WriteOptional(p, row.d0Um);
    *p++ = s;
    p = WriteOptional(p, row.dxUm);
    *p++ = s;
    p = WriteRepeated(p, static_cast<double>(row.xMm), repeated.x);
    *p++ = s;
    p = WriteOptional(p, row.rM);
    *p++ = s;
    p = WriteRepeated(p, row.lCm, repeated.l);
    *p++ = s;
    p = WriteRepeated(p, row.hCm, repeated.h);
    *p++ = s;
    p = WriteRepeated(p, row.nCm, repeated.n);
    *p++ = s;
    p = WriteOptional(p, row.bCm);
    *p++ = s;
    p = WriteOptional(p, row.strain);
    *p++ = s;
    if (FFatigue) {
        p = WriteOptional(p, row.nf);
        *p++ = s;
    }
    SetDecimal(numbers, p, FDecimal);
    out.append(numbers, p);

    AppendText(out, row.statusText, s);
    if (FExtra) {
        const std::size_t count = survey::ExtraColumnNames().size();
        for (std::size_t i = 0; i < count; ++i) {
            out += s;
            if (i >= row.extra.size())
                continue;
            if (i < kNumericExtras)
                AppendExtraNumber(out, row.extra[i], FDecimal, s);
            else
                AppendText(out, row.extra[i], s);
        }
    }
    out += '\n';
}

} // namespace vardel

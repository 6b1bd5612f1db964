#include "survey/record.h"

#include <algorithm>
#include <cmath>

#include "model/fpu.h"
#include "model/number_text.h"
#include "model/pow10.h"

namespace vardel::survey {

DropReader::DropReader(std::istream &in, std::string head, std::string fileName, ProblemSink onProblem)
    : FLines(in, std::move(head))
    , FFile(std::move(fileName))
    , FOnProblem(std::move(onProblem))
{
}

bool DropReader::NextFileLine(std::string_view &line)
{
    if (!FLines.Next(line))
        return false;
    if (FLines.LineNumber() == 1)
        line = StripByteOrderMark(line);
    if (FLines.Cut())
        Report(1, "line longer than 1 MiB; the rest of it was skipped");
    return true;
}

void DropReader::Report(int column, std::string message)
{
    FOnProblem(Problem { FFile, FLines.LineNumber(), column < 1 ? 1 : column, std::move(message) });
}

void DropReader::ReportFile(std::string message)
{
    FOnProblem(Problem { FFile, 0, 0, std::move(message) });
}

const std::vector<std::string> &ExtraColumnNames()
{
    static const std::vector<std::string> names { "latitude", "longitude", "asphalt_c", "surface_c", "air_c",
        "date", "time" };
    return names;
}

bool SplitFields(std::string_view line, char separator, std::vector<Field> &fields, std::string &scratch,
    int &openQuoteColumn)
{
    fields.clear();
    scratch.clear();
    // Quoted fields with "" need their own text; reserve so that views into
    // scratch stay valid while it grows.
    scratch.reserve(line.size());
    std::size_t i = 0;
    for (;;) {
        Field field;
        field.column = static_cast<int>(i) + 1;
        // Blanks before an opening quote do not count.
        std::size_t j = i;
        while (j < line.size() && line[j] == ' ')
            ++j;
        if (j < line.size() && line[j] == '"') {
            field.quoted = true;
            const std::size_t from = scratch.size();
            std::size_t k = j + 1;
            bool closed = false;
            while (k < line.size()) {
                if (line[k] == '"') {
                    if (k + 1 < line.size() && line[k + 1] == '"') {
                        scratch.push_back('"');
                        k += 2;
                        continue;
                    }
                    closed = true;
                    ++k;
                    break;
                }
                scratch.push_back(line[k++]);
            }
            field.text = std::string_view(scratch).substr(from);
            if (!closed) {
                fields.push_back(field);
                openQuoteColumn = static_cast<int>(j) + 1;
                return false;
            }
            // Blanks may pad the field; anything else up to the separator
            // is flagged.
            while (k < line.size() && line[k] != separator && (line[k] == ' ' || line[k] == '\t'))
                ++k;
            if (k < line.size() && line[k] != separator)
                field.strayColumn = static_cast<int>(k) + 1;
            fields.push_back(field);
            while (k < line.size() && line[k] != separator)
                ++k;
            if (k >= line.size())
                return true;
            i = k + 1;
            continue;
        }
        const std::size_t end = line.find(separator, i);
        if (end == std::string_view::npos) {
            field.text = line.substr(i);
            fields.push_back(field);
            return true;
        }
        field.text = line.substr(i, end - i);
        fields.push_back(field);
        i = end + 1;
    }
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

namespace {

// Round to nearest with a 64-bit significand, as the calculator reader sets
// up for itself.
bool CalculatorRounding()
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    constexpr std::uint16_t kRoundingControl = 0x0C00; // 00: to nearest
    return (fpu::ControlWord() & (kRoundingControl | fpu::kPrecisionControl)) == fpu::kPrecision64;
#else
    return std::fegetround() == FE_TONEAREST;
#endif
}

} // namespace

bool ReadShortDecimal(std::string_view text, bool decimalComma, double &value)
{
    // Plain integers, the usual deflection, are exact below 2^53 in any
    // rounding. Decimals take the calculator reader's own arithmetic, their
    // digits as an integer divided by a power of ten in extended precision,
    // without its per-call switch of the floating-point environment: so
    // only while that environment is already in force.
    const std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i >= text.size() || text.size() - i > 16)
        return false;
    const bool negative = text[0] == '-';
    long long v = 0;
    std::size_t k = i;
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k)
        v = v * 10 + (text[k] - '0');
    if (k == text.size()) {
        if (k - i > 15)
            return false;
        // Negated as a double, so that "-0" keeps its sign.
        value = negative ? -static_cast<double>(v) : static_cast<double>(v);
        return true;
    }
    if (!(text[k] == '.' || (decimalComma && text[k] == ',')) || !CalculatorRounding())
        return false;
    const std::size_t point = k++;
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k)
        v = v * 10 + (text[k] - '0');
    const std::size_t digits = k - i - 1;
    if (k != text.size() || digits < 1 || digits > 15)
        return false;
    const long double magnitude = static_cast<long double>(v) / pow10::kUnits[k - point - 1];
    value = static_cast<double>(negative ? -magnitude : magnitude);
    return true;
}

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether text (trimmed, not empty) is a number of the grammar in record.h.
bool IsNumberText(std::string_view text, bool decimalComma)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (text[i] == '+' || text[i] == '-')
        ++i;
    std::size_t digits = 0;
    for (; i < n && IsDigit(text[i]); ++i)
        ++digits;
    if (i < n && (text[i] == '.' || (decimalComma && text[i] == ',')))
        for (++i; i < n && IsDigit(text[i]); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        for (; i < n && IsDigit(text[i]); ++i)
            ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    return i == n;
}

} // namespace

Reading ReadNumber(std::string_view text, bool decimalComma)
{
    text = Trim(text);
    if (text.empty())
        return {};
    if (double value = 0; ReadShortDecimal(text, decimalComma, value))
        return Reading::Of(value);
    if (!IsNumberText(text, decimalComma))
        return { Reading::Unreadable, 0 };
    // The calculator's reader, with the text's decimal symbol put into the
    // process-wide one, so that the process-wide symbol is never touched.
    std::string buffer(text);
    const char symbol = DecimalSymbol();
    for (char &c : buffer)
        if (c == '.' || c == ',')
            c = symbol;
    // A number of the grammar that the reader refuses lies beyond the
    // extended range; one that leaves a double's range is no better, nor
    // one whose nonzero digits would read as 0.
    long double value = 0;
    if (!TextToExtended(buffer, value))
        return { Reading::Unreadable, 0, true };
    const double rounded = static_cast<double>(value);
    const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
    const bool zeroDigits = mantissa.find_first_of("123456789") == std::string_view::npos;
    if (!std::isfinite(rounded) || (rounded == 0 && !zeroDigits))
        return { Reading::Unreadable, 0, true };
    return Reading::Of(rounded);
}

std::string ExpectedNumber(const Reading &reading, std::string_view what)
{
    std::string text
        = reading.outOfRange ? "expected a number within the range of a double" : "expected a number";
    if (!what.empty()) {
        text += " in ";
        text += what;
    }
    return text;
}

std::optional<double> StationMetres(std::string_view text, bool decimalComma)
{
    text = Trim(text);
    if (const Reading number = ReadNumber(text, decimalComma); number.Has())
        return number.value;
    const std::size_t plus = text.find('+');
    if (plus == 0 || plus == std::string_view::npos || plus > 15)
        return std::nullopt;
    const std::string_view km = text.substr(0, plus);
    const std::string_view m = text.substr(plus + 1);
    if (!std::all_of(km.begin(), km.end(), IsDigit))
        return std::nullopt;
    std::size_t whole = 0;
    while (whole < m.size() && IsDigit(m[whole]))
        ++whole;
    if (whole == 0 || whole > 3)
        return std::nullopt;
    const std::string_view fraction = m.substr(whole);
    if (!fraction.empty()
        && (!(fraction[0] == '.' || (decimalComma && fraction[0] == ','))
            || !std::all_of(fraction.begin() + 1, fraction.end(), IsDigit)))
        return std::nullopt;
    // "12" "400" -> "12400", "3" "5" -> "3005": the plain number's text.
    std::string joined(km);
    joined.append(3 - whole, '0');
    joined.append(m);
    const Reading number = ReadNumber(joined, decimalComma);
    if (!number.Has())
        return std::nullopt;
    return number.value;
}

SurveyFormat DetectFormat(std::string_view head)
{
    head = StripByteOrderMark(head);
    while (!head.empty()
        && (head.front() == ' ' || head.front() == '\t' || head.front() == '\r' || head.front() == '\n'))
        head.remove_prefix(1);
    if (!head.starts_with("5001"))
        return SurveyFormat::Csv;
    head.remove_prefix(4);
    while (!head.empty() && head.front() == ' ')
        head.remove_prefix(1);
    return head.empty() || head.front() == ',' || head.front() == '\r' || head.front() == '\n'
        ? SurveyFormat::F25
        : SurveyFormat::Csv;
}

SniffedInput::SniffedInput(std::istream &in)
{
    if (in.fail()) {
        FFailed = true;
        return;
    }
    // Small reads, so that a pipe is not waited on for more than the head;
    // enough once the first content byte has the rest of its line number
    // (or its line end) after it.
    constexpr std::size_t kStep = 256;
    for (;;) {
        std::string_view content = StripByteOrderMark(FHead);
        const std::size_t first = content.find_first_not_of(" \t\r\n");
        if (first != std::string_view::npos
            && (content.size() - first > 8 || content.find('\n', first) != std::string_view::npos))
            break;
        if (FHead.size() >= kMaxHeadBytes || !in.good())
            break;
        const std::size_t size = FHead.size();
        FHead.resize(size + kStep);
        in.read(FHead.data() + size, static_cast<std::streamsize>(kStep));
        FHead.resize(size + static_cast<std::size_t>(in.gcount()));
    }
    FFormat = DetectFormat(FHead);
}

std::string_view StripByteOrderMark(std::string_view line)
{
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (line.starts_with(kBom))
        line.remove_prefix(kBom.size());
    return line;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

char FindSeparator(std::string_view line)
{
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted)
            comma += c == ',', semicolon += c == ';', tab += c == '\t';
    }
    if (tab > comma && tab >= semicolon)
        return '\t';
    if (semicolon > comma)
        return ';';
    return ',';
}

std::string ToUtf8(std::string_view text)
{
    // Valid UTF-8 (well-formed sequences, no overlongs or surrogates)?
    bool valid = true;
    for (std::size_t i = 0; i < text.size() && valid;) {
        const auto c = static_cast<unsigned char>(text[i]);
        int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size() || (length == 2 && c < 0xC2)
            || (length == 4 && c > 0xF4)) {
            valid = false;
            break;
        }
        for (int k = 1; k < length; ++k)
            valid
                = valid && (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xC0) == 0x80;
        if (valid && length == 3) {
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            valid = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
        }
        if (valid && length == 4) {
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            valid = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
        }
        i += static_cast<std::size_t>(length);
    }
    if (valid)
        return std::string(text);
    std::string utf8;
    utf8.reserve(text.size() * 2);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            utf8.push_back(ch);
        } else {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return utf8;
}

void AssignUtf8(std::string &out, std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            out = ToUtf8(text);
            return;
        }
    out.assign(text);
}

std::string Found(std::string_view text)
{
    std::string found = "found \"";
    if (text.size() > 40) {
        found.append(text.substr(0, 40));
        found += "...";
    } else {
        found.append(text);
    }
    found += '"';
    return found;
}

} // namespace vardel::survey

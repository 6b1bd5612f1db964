#include "survey/record.h"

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
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (!FLines.Next(line))
        return false;
    if (FLines.LineNumber() == 1 && line.starts_with(kBom))
        line.remove_prefix(kBom.size());
    if (FLines.Cut())
        Report(0, "line longer than 1 MiB; the rest of it was skipped");
    return true;
}

void DropReader::Report(int column, std::string message)
{
    FOnProblem(Problem { FFile, FLines.LineNumber(), column, std::move(message) });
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
            fields.push_back(field);
            if (!closed) {
                openQuoteColumn = static_cast<int>(j) + 1;
                return false;
            }
            // Anything between the closing quote and the separator is dropped.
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
        value = static_cast<double>(negative ? -v : v);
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

Reading ReadNumber(std::string_view text, bool decimalComma)
{
    text = Trim(text);
    if (text.empty())
        return {};
    if (double value = 0; ReadShortDecimal(text, decimalComma, value))
        return Reading::Of(value);
    // The calculator's reader, with the text's decimal symbol put into the
    // process-wide one, so that the process-wide symbol is never touched.
    if (text.size() > 64)
        return { Reading::Unreadable, 0 };
    char buffer[64];
    const char symbol = DecimalSymbol();
    bool digit = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        char c = text[k];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' || (decimalComma && c == ','))
            c = symbol;
        else if (c == symbol) // the process-wide symbol is not the text's
            return { Reading::Unreadable, 0 };
        buffer[k] = c;
    }
    long double value = 0;
    if (!digit || !TextToExtended(std::string_view(buffer, text.size()), value))
        return { Reading::Unreadable, 0 };
    const double rounded = static_cast<double>(value);
    if (!std::isfinite(rounded))
        return { Reading::Unreadable, 0 };
    return Reading::Of(rounded);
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

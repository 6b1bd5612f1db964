#include <cmath>
#include <cstring>

#include "model/number_text.h"
#include "survey/record.h"
#include "survey/survey.h"

namespace vardel {

namespace {

// The extra columns that hold numbers (their decimal symbol follows the
// output's); the rest are text.
constexpr std::size_t kNumericExtras = 5;

// value as ExtendedToText(value, 15, 0) with decimal as the decimal symbol.
// Whole numbers below 10^15 (deflections, offsets, most h and N) are written
// directly: the general format shows them as their plain digits.
void AppendNumber(std::string &out, long double value, char decimal)
{
    if (value == std::floor(value) && std::fabs(value) < 1e15L) {
        char digits[24];
        char *end = digits + sizeof digits;
        char *p = end;
        auto magnitude = static_cast<unsigned long long>(std::fabs(value));
        do {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0)
            *--p = '-';
        out.append(p, end);
        return;
    }
    const std::size_t at = out.size();
    out += ExtendedToText(value, 15, 0);
    const char symbol = DecimalSymbol();
    if (symbol != decimal)
        for (std::size_t i = at; i < out.size(); ++i)
            if (out[i] == symbol)
                out[i] = decimal;
}

template <typename T> void AppendOptional(std::string &out, const std::optional<T> &value, char decimal)
{
    if (value)
        AppendNumber(out, static_cast<long double>(*value), decimal);
}

// text, in quotes when it holds the separator, a quote or a line break.
void AppendText(std::string &out, std::string_view text, char separator)
{
    bool quote = false;
    for (char c : text)
        quote = quote || c == separator || c == '"' || c == '\n' || c == '\r';
    if (!quote) {
        out.append(text);
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// A numeric extra (written with '.') in the output's decimal symbol.
void AppendExtraNumber(std::string &out, std::string_view text, char decimal, char separator)
{
    const std::size_t at = out.size();
    AppendText(out, text, separator);
    if (decimal != '.')
        for (std::size_t i = at; i < out.size(); ++i)
            if (out[i] == '.')
                out[i] = decimal;
}

} // namespace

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
    std::string text;
    const auto number = [&](auto value) {
        text.clear();
        AppendOptional(text, value, FDecimal);
        fields.push_back(text);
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
            if (i < kNumericExtras && FDecimal != '.')
                for (char &c : extra)
                    if (c == '.')
                        c = FDecimal;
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
    const char s = FSeparator;
    AppendText(out, row.file, s);
    out += s;
    AppendText(out, row.station, s);
    out += s;
    AppendText(out, row.lane, s);
    out += s;
    if (row.drop > 0)
        AppendNumber(out, row.drop, FDecimal);
    out += s;
    AppendOptional(out, row.stressKpa, FDecimal);
    out += s;
    AppendOptional(out, row.d0Um, FDecimal);
    out += s;
    AppendOptional(out, row.dxUm, FDecimal);
    out += s;
    AppendNumber(out, row.xMm, FDecimal);
    out += s;
    AppendOptional(out, row.rM, FDecimal);
    out += s;
    AppendOptional(out, row.lCm, FDecimal);
    out += s;
    AppendOptional(out, row.hCm, FDecimal);
    out += s;
    AppendOptional(out, row.nCm, FDecimal);
    out += s;
    AppendOptional(out, row.bCm, FDecimal);
    out += s;
    AppendOptional(out, row.strain, FDecimal);
    out += s;
    if (FFatigue) {
        AppendOptional(out, row.nf, FDecimal);
        out += s;
    }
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

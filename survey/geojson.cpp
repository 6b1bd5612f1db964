#include "survey/geojson.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vardel {

namespace {

// The number grammar of RFC 8259:
//   -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool IsJsonNumber(std::string_view s)
{
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i > start;
    };
    if (i < s.size() && s[i] == '-')
        ++i;
    if (i < s.size() && s[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == s.size();
}

// The length of the valid UTF-8 sequence at s[i] (no overlong forms, no
// surrogates, at most U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0)
            lo = 0xA0;
        if (b == 0xED)
            hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            lo = 0x90;
        if (b == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    if (i + n > s.size())
        return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return n;
}

} // namespace

void AppendJsonString(std::string &out, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        if (const std::size_t n = Utf8Length(text, i)) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        // Not UTF-8: the byte as a Latin-1 character.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
        ++i;
    }
    out += '"';
}

void AppendJsonNumber(std::string &out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

void GeoJsonWriter::Begin(std::string &out)
{
    FFeatures = 0;
    out += "{\"type\":\"FeatureCollection\",\"features\":[\n";
}

bool GeoJsonWriter::Feature(
    std::string &out, double longitude, double latitude, const std::vector<GeoJsonProperty> &properties)
{
    if (!std::isfinite(longitude) || !std::isfinite(latitude) || std::fabs(latitude) > 90
        || std::fabs(longitude) > 180)
        return false;
    if (FFeatures > 0)
        out += ",\n";
    ++FFeatures;
    out += "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[";
    AppendJsonNumber(out, longitude);
    out += ',';
    AppendJsonNumber(out, latitude);
    out += "]},\"properties\":{";
    bool first = true;
    for (const GeoJsonProperty &p : properties) {
        if (!first)
            out += ',';
        first = false;
        AppendJsonString(out, p.name);
        out += ':';
        if (!p.numeric) {
            AppendJsonString(out, p.text);
            continue;
        }
        if (p.text.empty()) {
            out += "null";
            continue;
        }
        // A number in a looser spelling (".5", "+7", "5.") is read and
        // written anew; one that a double cannot hold (1e999, 1e-400) or
        // that is no number stays the text it is.
        std::string_view digits = p.text;
        if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-')
            digits.remove_prefix(1);
        double value = 0;
        const std::from_chars_result r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || !std::isfinite(value))
            AppendJsonString(out, p.text);
        else if (IsJsonNumber(p.text))
            out.append(p.text);
        else
            AppendJsonNumber(out, value);
    }
    out += "}}";
    return true;
}

void GeoJsonWriter::End(std::string &out)
{
    out += FFeatures > 0 ? "\n]}\n" : "]}\n";
}

} // namespace vardel

#include "survey/text_escape.h"

namespace vardel {

namespace {

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence at text[at], or 0 when the bytes there are
// not one (a stray continuation byte, an overlong form, a surrogate, past
// U+10FFFF, or cut short).
std::size_t sequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return at + i < text.size() ? (unsigned char)text[at + i] : 0; };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    // The second byte's range narrows for the leads that could start an
    // overlong form or a surrogate.
    unsigned char low = 0x80, high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(byte(i)))
            return 0;
    return length;
}

bool isC1(std::string_view text, std::size_t at)
{
    return (unsigned char)text[at] == 0xC2 && at + 1 < text.size() && (unsigned char)text[at + 1] >= 0x80
        && (unsigned char)text[at + 1] <= 0x9F;
}

bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

void appendHex(std::string &out, const char *prefix, unsigned value, int digits)
{
    static const char hex[] = "0123456789abcdef";
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 0xF];
}

} // namespace

std::string EscapeControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = (unsigned char)text[at];
        if (isControl(c)) {
            switch (c) {
            case '\0':
                out += "\\0";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                appendHex(out, "\\x", c, 2);
            }
            ++at;
            continue;
        }
        if (isC1(text, at)) {
            appendHex(out, "\\u", (unsigned char)text[at + 1], 4);
            at += 2;
            continue;
        }
        const std::size_t length = sequenceLength(text, at);
        if (length == 0) {
            appendHex(out, "\\x", c, 2);
            ++at;
            continue;
        }
        out.append(text, at, length);
        at += length;
    }
    return out;
}

void AppendCsvField(std::string &out, std::string_view text, char separator)
{
    bool quote = false;
    for (std::size_t at = 0; at < text.size() && !quote; ++at) {
        const char c = text[at];
        quote = c == separator || c == '"' || isControl((unsigned char)c) || isC1(text, at);
    }
    if (!quote) {
        out.append(text);
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    out += '"';
}

} // namespace vardel

// libFuzzer target for the number text and the strain calculation. It checks
// results against references, not only their shape:
//   - the 18-digit intermediate ExtendedToDecimal(v, 18, 9999) lies within one
//     unit of its last digit from the C library's correctly rounded "%.17Le";
//   - every shorter form, and the general and fixed texts written from it, are
//     exactly the half-up rounding of those 18 digits laid out by the text
//     rules (plain from 0.0001 up to 10^precision, exponent form outside, no
//     sign on a zero), rebuilt here with integer arithmetic;
//   - the p-digit form agrees with the correctly rounded "%.*Le" unless the
//     18 digits sit within one unit of the halfway point;
//   - a double written with 17 or 18 digits reads back to the same double;
//   - the reader accepts exactly the texts of its grammar (blanks are spaces,
//     exponent digits stop at 500), equals strtold for up to 19 significant
//     digits and a decimal scale within 10^±27 (where one exact power of ten
//     and one rounding make it correctly rounded), stays within a few units
//     in the last place beyond, and leaves rounding mode and flags alone;
//   - the strain of in-range inputs (h 1..100 cm, R 1..10000 m, L 1..200 cm,
//     N -50..50 cm, so that L <= 2R) is finite and raises no error, and the
//     caller's flags come back as they were.
// A mismatch prints what was checked and aborts.
//
// Input: a header of five bytes, then the payload of the mode.
//   byte 0   bits 0-2 mode (below), bit 7 decimal symbol "," instead of "."
//   byte 1   precision, -2..21 (the writers clamp; references use 2..18)
//   byte 2   decimals, -2..21
//   byte 3   exponent digits of the general text, -1..6
//   byte 4   the environment the reader is called in: bits 0-1 rounding
//            mode, bits 2-4 flags already raised
// modes: 0 an 80-bit pattern (10 bytes: every encoding, subnormals, unnormals,
// NaNs); 1 a normal value within 2^±128 (9 bytes: significand, binary
// exponent); 2 a double (8 bytes); 3 a number text built from the bytes
// (flags, digit counts, then digits); 4 the bytes as a text; 5 strain inputs
// (4 x 8 bytes plus one byte choosing a 0.1 grid); 6 as 3; 7 as 1, negated.
#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "model/fpu.h"
#include "model/number_text.h"
#include "model/strain.h"

namespace {

using Int = __int128;

struct TCase
{
    int precision = 15;
    int decimals = 2;
    int exponentDigits = 0;
    int rounding = FE_TONEAREST;
    int flags = 0;
    char symbol = '.';
};

std::string Hex(long double value)
{
    unsigned char raw[10];
    std::memcpy(raw, &value, 10);
    char text[64];
    std::snprintf(text, sizeof text, "%02x%02x:%02x%02x%02x%02x%02x%02x%02x%02x", raw[9], raw[8], raw[7],
        raw[6], raw[5], raw[4], raw[3], raw[2], raw[1], raw[0]);
    return text;
}

[[noreturn]] void Fail(
    const char *what, long double value, const TCase &c, const std::string &expected, const std::string &got)
{
    std::fprintf(stderr,
        "fuzz_number_text: %s\n  value %.21Le (bits %s)\n  precision %d (%d after clamping), decimals %d, "
        "exponent digits %d, symbol '%c'\n  expected \"%s\"\n  got      \"%s\"\n",
        what, value, Hex(value).c_str(), c.precision, std::clamp(c.precision, 2, 18), c.decimals,
        c.exponentDigits, c.symbol, expected.c_str(), got.c_str());
    std::abort();
}

// subject: the text read, or the strain's inputs.
[[noreturn]] void FailText(
    const char *what, const std::string &subject, const std::string &expected, const std::string &got)
{
    std::fprintf(stderr, "fuzz_number_text: %s\n  input \"%s\"\n  expected %s\n  got      %s\n", what,
        subject.c_str(), expected.c_str(), got.c_str());
    std::abort();
}

std::string Show(long double value)
{
    char text[80];
    std::snprintf(text, sizeof text, "%.21Le (bits %s)", value, Hex(value).c_str());
    return text;
}

Int Pow10(int n)
{
    Int p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

std::string Digits(Int q)
{
    std::string s;
    for (; q > 0; q /= 10)
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(q % 10)));
    return s;
}

// A decimal value as this file computes it: 0.digits x 10^exponent, digits
// without trailing zeros (empty for zero).
struct TForm
{
    enum Kind { Number, Infinity, NaN } kind = Number;
    bool negative = false;
    int exponent = 0;
    std::string digits;
};

std::string Describe(const TForm &f)
{
    if (f.kind != TForm::Number)
        return f.kind == TForm::NaN ? "NaN" : f.negative ? "-inf" : "inf";
    const std::string sign = f.negative ? "-" : "";
    if (f.digits.empty()) // a zero keeps the exponent it was rounded at
        return sign + "0 (exponent " + std::to_string(f.exponent) + ")";
    return sign + "0." + f.digits + "E" + std::to_string(f.exponent);
}

bool operator==(const TForm &a, const TForm &b)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind == TForm::NaN)
        return true;
    return a.negative == b.negative && a.digits == b.digits
        && (a.kind == TForm::Infinity || a.exponent == b.exponent);
}

TForm FromDecimalForm(const vardel::DecimalForm &d)
{
    TForm f;
    if (d.exponent == 32767)
        f.kind = TForm::Infinity;
    else if (d.exponent == -32768)
        f.kind = TForm::NaN;
    f.negative = d.negative;
    f.exponent = d.exponent;
    f.digits.assign(d.digits, strnlen(d.digits, sizeof d.digits));
    return f;
}

// The classes of the 80-bit encoding, from its bits.
enum class Class { Zero, Normal, Infinity, NaN };

Class Classify(long double value, bool &negative)
{
    unsigned char raw[10];
    std::memcpy(raw, &value, 10);
    std::uint64_t significand;
    std::memcpy(&significand, raw, 8);
    const int field = (raw[9] & 0x7F) << 8 | raw[8];
    negative = (raw[9] & 0x80) != 0;
    const bool integerBit = significand >> 63;
    if (field == 0)
        return Class::Zero; // subnormals and pseudo-denormals print as zero
    if (field == 0x7FFF)
        return !integerBit || significand == std::uint64_t { 1 } << 63 ? Class::Infinity : Class::NaN;
    return integerBit ? Class::Normal : Class::NaN; // an unnormal is no number
}

// The 18-digit intermediate as an integer below 10^18 with its exponent.
struct TEighteen
{
    Int m;
    int exponent;
};

TEighteen EighteenOf(const TForm &f)
{
    std::string padded = f.digits;
    padded.resize(18, '0');
    Int m = 0;
    for (char c : padded)
        m = m * 10 + (c - '0');
    return { m, f.exponent };
}

// The half-up rounding of the 18 digits to at most `precision` significant
// digits and `decimals` digits after the point.
TForm RoundHalfUp(const TForm &f18, int precision, int decimals)
{
    if (f18.kind != TForm::Number || f18.digits.empty())
        return f18;
    const TEighteen e = EighteenOf(f18);
    TForm f;
    long long kept = static_cast<long long>(e.exponent) + decimals;
    if (kept < 0)
        return f; // nothing left: an unsigned zero with exponent 0
    kept = std::min<long long>(kept, precision);
    const int n = static_cast<int>(kept);
    const Int unit = Pow10(18 - n);
    Int q = e.m / unit;
    const Int rest = e.m % unit;
    f.exponent = e.exponent;
    if (n < 18 && rest >= unit / 2)
        ++q;
    if (q == Pow10(n)) { // the carry ran past the first digit
        q = 1;
        ++f.exponent;
    }
    f.digits = Digits(q);
    while (!f.digits.empty() && f.digits.back() == '0')
        f.digits.pop_back();
    f.negative = f18.negative && !f.digits.empty();
    return f;
}

// Parses the C library's "[-]d.ddde[+-]x": the digits as an integer and the
// exponent of 0.ddd.
TEighteen ParseScientific(const char *text)
{
    Int m = 0;
    const char *p = text;
    if (*p == '-')
        ++p;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            m = m * 10 + (*p - '0');
    return { m, std::atoi(p + 1) + 1 };
}

// m has exactly its printed digits, the first non-zero: value 0.m x 10^exponent.
TForm Strip(Int m, int exponent, bool negative)
{
    TForm f;
    f.exponent = exponent;
    f.negative = negative;
    f.digits = Digits(m);
    while (!f.digits.empty() && f.digits.back() == '0')
        f.digits.pop_back();
    return f;
}

std::string Padded(int x, int width)
{
    std::string s = std::to_string(x);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width - static_cast<int>(s.size())), '0');
    return s;
}

// The general text of a form.
std::string GeneralText(const TForm &f, int precision, int exponentDigits, char symbol)
{
    if (f.kind == TForm::NaN)
        return "NAN";
    if (f.kind == TForm::Infinity)
        return f.negative ? "-INF" : "INF";
    if (f.digits.empty())
        return "0";
    const std::string &d = f.digits;
    const int n = static_cast<int>(d.size());
    std::string s = f.negative ? "-" : "";
    if (f.exponent > precision || f.exponent < -3) {
        s += d[0];
        if (n > 1)
            s += symbol + d.substr(1);
        const int x = f.exponent - 1;
        s += 'E';
        if (x < 0)
            s += '-';
        s += Padded(std::abs(x), exponentDigits);
    } else if (f.exponent <= 0) {
        s += "0";
        s += symbol;
        s += std::string(static_cast<std::size_t>(-f.exponent), '0') + d;
    } else {
        std::string whole = d.substr(0, std::min(n, f.exponent));
        whole.resize(static_cast<std::size_t>(f.exponent), '0');
        s += whole;
        if (n > f.exponent)
            s += symbol + d.substr(static_cast<std::size_t>(f.exponent));
    }
    return s;
}

// The fixed text: `decimals` digits after the symbol (0..18 here).
std::string FixedText(const TForm &f, const TForm &general, int precision, int decimals, char symbol)
{
    if (f.kind != TForm::Number)
        return GeneralText(f, precision, 0, symbol);
    if (f.exponent > precision)
        return GeneralText(general, precision, decimals <= 4 ? decimals : 0, symbol);
    std::string s = f.negative ? "-" : "";
    // The digits of the value as 10^exponent-aligned positions.
    const auto digitAt = [&](int position) { // position 1 is the first digit after the point
        const int index = f.exponent + position - 1;
        return index >= 0 && index < static_cast<int>(f.digits.size())
            ? f.digits[static_cast<std::size_t>(index)]
            : '0';
    };
    if (f.exponent <= 0)
        s += '0';
    for (int position = 1 - f.exponent; position <= 0; ++position)
        s += digitAt(position);
    if (decimals > 0) {
        s += symbol;
        for (int position = 1; position <= decimals; ++position)
            s += digitAt(position);
    }
    return s;
}

bool Read(const std::string &text, long double &value, const TCase &c)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(c.rounding);
    if (c.flags)
        std::feraiseexcept(c.flags);
    const int flags = std::fetestexcept(FE_ALL_EXCEPT);
    const bool accepted = vardel::TextToExtended(text, value);
    const int rounding = std::fegetround();
    const int after = std::fetestexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
    if (rounding != c.rounding || after != flags)
        FailText("the reader changed the floating-point environment", text,
            "rounding " + std::to_string(c.rounding) + " flags " + std::to_string(flags),
            "rounding " + std::to_string(rounding) + " flags " + std::to_string(after));
    return accepted;
}

// Every writer against the references, for one value.
void CheckValue(long double value, const TCase &c)
{
    const vardel::DecimalForm raw18 = vardel::ExtendedToDecimal(value, 18, 9999);
    const TForm f18 = FromDecimalForm(raw18);
    bool negative = false;
    const Class kind = Classify(value, negative);
    TForm expected18;
    expected18.kind = kind == Class::Infinity ? TForm::Infinity
        : kind == Class::NaN                  ? TForm::NaN
                                              : TForm::Number;
    expected18.negative = kind == Class::Infinity && negative;

    if (kind == Class::Normal) {
        // The intermediate against the correctly rounded 18 digits.
        if (f18.kind != TForm::Number || f18.digits.size() > 18 || f18.digits.empty() || f18.digits[0] == '0'
            || f18.negative != negative)
            Fail("18-digit form malformed", value, c, "18 digits", Describe(f18));
        char text[64];
        std::snprintf(text, sizeof text, "%.17Le", value);
        const TEighteen reference = ParseScientific(text);
        const TEighteen ours = EighteenOf(f18);
        Int difference;
        if (ours.exponent == reference.exponent)
            difference = ours.m - reference.m;
        else if (ours.exponent == reference.exponent + 1)
            difference = ours.m * 10 - reference.m;
        else if (ours.exponent + 1 == reference.exponent)
            difference = reference.m * 10 - ours.m;
        else
            difference = 1000;
        if (difference > 1 || difference < -1)
            Fail("18-digit intermediate more than one unit from %.17Le", value, c, text, Describe(f18));

        // Correct rounding at p digits, except where the 18 digits are a
        // unit or less from the halfway point and the half-up rule decides.
        const int p = std::clamp(c.precision, 2, 18);
        if (p < 18) {
            const Int unit = Pow10(18 - p);
            const Int tail = ours.m % unit;
            const bool nearTie = tail - unit / 2 <= 1 && unit / 2 - tail <= 1;
            if (!nearTie) {
                std::snprintf(text, sizeof text, "%.*Le", p - 1, value);
                const TEighteen correct = ParseScientific(text);
                const TForm expected = Strip(correct.m, correct.exponent, negative);
                const TForm got = FromDecimalForm(vardel::ExtendedToDecimal(value, p, 9999));
                if (!(got == expected))
                    Fail("p-digit form differs from correct rounding away from a tie", value, c,
                        Describe(expected), Describe(got));
            }
        }
    } else if (!(f18 == expected18)) {
        Fail("18-digit form of a zero, subnormal or special", value, c, Describe(expected18), Describe(f18));
    }

    // The forms and texts as the half-up rounding of those 18 digits.
    const int p = std::clamp(c.precision, 2, 18);
    const TForm general = RoundHalfUp(f18, p, 9999);
    const TForm generalGot = FromDecimalForm(vardel::ExtendedToDecimal(value, p, 9999));
    if (!(generalGot == general))
        Fail("p-digit form is not the half-up rounding of the 18 digits", value, c, Describe(general),
            Describe(generalGot));
    const std::string text = vardel::ExtendedToText(value, c.precision, c.exponentDigits);
    const int exponentDigits = c.exponentDigits >= 0 && c.exponentDigits <= 4 ? c.exponentDigits : 0;
    const std::string textExpected = GeneralText(general, p, exponentDigits, c.symbol);
    if (text != textExpected)
        Fail("general text", value, c, textExpected, text);

    const std::string text15 = vardel::ExtendedToText(value, 15, 0);
    if (text15.size() > 23)
        Fail("general text at 15 digits longer than 23 characters", value, c, "", text15);
    const std::string text15Expected = GeneralText(RoundHalfUp(f18, 15, 9999), 15, 0, c.symbol);
    if (text15 != text15Expected)
        Fail("general text at 15 digits", value, c, text15Expected, text15);

    if (c.decimals >= 0) {
        const TForm fixed = RoundHalfUp(f18, p, c.decimals);
        const TForm fixedGot = FromDecimalForm(vardel::ExtendedToDecimal(value, p, c.decimals));
        if (!(fixedGot == fixed))
            Fail("form with decimals is not the half-up rounding of the 18 digits", value, c, Describe(fixed),
                Describe(fixedGot));
        const std::string fixedText = vardel::ExtendedToFixedText(value, c.precision, c.decimals);
        const std::string fixedExpected = FixedText(fixed, general, p, std::min(c.decimals, 18), c.symbol);
        if (fixedText != fixedExpected)
            Fail("fixed text", value, c, fixedExpected, fixedText);
    } else {
        // Negative decimals round before the point; only robustness counts.
        const std::string fixedText = vardel::ExtendedToFixedText(value, c.precision, c.decimals);
        if (fixedText.size() >= 64)
            Fail("fixed text overran its buffer", value, c, "", fixedText);
    }
}

// A double written with 17 and 18 digits reads back to the same double.
void CheckRoundTrip(double d, const TCase &c)
{
    if (!std::isfinite(d))
        return;
    for (int digits : { 17, 18 }) {
        const std::string text = vardel::ExtendedToText(d, digits, c.exponentDigits);
        long double back = 0;
        if (!Read(text, back, c))
            Fail("written text rejected", d, c, "accepted", text);
        if (static_cast<double>(back) != d)
            Fail(digits == 17 ? "17-digit text reads back to another double"
                              : "18-digit text reads back to another double",
                d, c, Show(static_cast<long double>(d)), Show(back) + " from \"" + text + "\"");
    }
}

// The reader's grammar, recognised independently: the digits of the
// mantissa, the decimal scale, whether it is accepted.
struct TNumberText
{
    bool accepted = false;
    bool negative = false;
    std::string digits; // integer and fraction digits, leading zeros kept
    long long scale = 0; // value = digits x 10^scale
};

TNumberText Recognise(std::string_view t, char symbol)
{
    TNumberText r;
    std::size_t i = 0;
    const auto isDigit = [&](std::size_t at) { return at < t.size() && t[at] >= '0' && t[at] <= '9'; };
    while (i < t.size() && t[i] == ' ')
        ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        r.negative = t[i++] == '-';
    bool any = false;
    while (isDigit(i)) {
        r.digits += t[i++];
        any = true;
    }
    if (i < t.size() && t[i] == symbol) {
        ++i;
        any = true;
        while (isDigit(i)) {
            r.digits += t[i++];
            --r.scale;
        }
    }
    if (!any)
        return r;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            negativeExponent = t[i++] == '-';
        long long e = 0;
        while (isDigit(i) && e < 500)
            e = e * 10 + (t[i++] - '0');
        r.scale += negativeExponent ? -e : e;
    }
    while (i < t.size() && t[i] == ' ')
        ++i;
    r.accepted = i == t.size();
    return r;
}

void CheckReader(const std::string &text, const TCase &c, long double &value, bool &accepted)
{
    value = -7;
    accepted = Read(text, value, c);
    if (!accepted && value != -7)
        FailText("a rejected text changed the value", text, "-7", Show(value));
    const TNumberText r = Recognise(text, c.symbol);
    if (!r.accepted) {
        if (accepted)
            FailText("the reader accepted a text outside its grammar", text, "rejected", Show(value));
        return;
    }
    // Where the first significant digit stands: value in [10^(magnitude-1), 10^magnitude).
    const std::size_t first = r.digits.find_first_not_of('0');
    const long long significant
        = first == std::string::npos ? 0 : static_cast<long long>(r.digits.size() - first);
    const long long magnitude = significant + r.scale;
    if (significant == 0 || magnitude <= 4931) { // within the range, or zero
        if (!accepted)
            FailText("the reader rejected a number of its grammar", text, "accepted", "rejected");
    } else if (magnitude >= 4934) {
        if (accepted)
            FailText("the reader accepted a number beyond the range", text, "rejected", Show(value));
        return;
    }
    if (!accepted)
        return;

    std::string canonical = r.negative ? "-" : "";
    canonical += r.digits.empty() ? "0" : r.digits;
    canonical += "e" + std::to_string(r.scale);
    const long double reference = std::strtold(canonical.c_str(), nullptr);
    std::feclearexcept(FE_ALL_EXCEPT);
    if (significant <= 19 && r.scale >= -27 && r.scale <= 27) {
        // An exact integer and one exact power of ten: one rounding.
        if (!(value == reference) || std::signbit(value) != std::signbit(reference))
            FailText("the reader differs from strtold", text, Show(reference), Show(value));
    } else if (std::isnormal(reference) && std::fabs(reference) > LDBL_MIN * 0x1p70L) {
        // A rounding per digit once the integer outgrows 64 bits, and at
        // most three rounded powers of ten with a rounding each.
        const long double bound = static_cast<long double>(significant + 8) * 0x1p-63L;
        if (!std::isfinite(value) || std::fabs(value / reference - 1) > bound)
            FailText("the reader is more than a few units in the last place from strtold", text,
                Show(reference), Show(value));
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

// A number text assembled from the bytes so that most inputs are in the
// grammar: blanks, sign, digits, symbol, digits, exponent.
std::string BuildText(const std::uint8_t *data, std::size_t size, char symbol)
{
    if (size < 4)
        return {};
    const std::uint8_t flags = data[0];
    const int integerDigits = data[1] % 32;
    const int fractionDigits = data[2] % 32;
    const int exponentDigits = data[3] % 8;
    const int exponentSign = data[3] >> 3 & 3;
    data += 4;
    size -= 4;
    std::size_t next = 0;
    const auto digit = [&] {
        const char d = next < size ? static_cast<char>('0' + data[next] % 10) : '0';
        ++next;
        return d;
    };
    std::string s;
    if (flags & 1)
        s += flags & 0x40 ? "  " : " ";
    const int sign = flags >> 2 & 3;
    if (sign == 1)
        s += '+';
    else if (sign == 2)
        s += '-';
    for (int i = 0; i < integerDigits; ++i)
        s += digit();
    if (flags & 0x10) {
        s += symbol;
        for (int i = 0; i < fractionDigits; ++i)
            s += digit();
    }
    if (flags & 0x20) {
        s += flags & 0x80 ? 'e' : 'E';
        if (exponentSign == 1)
            s += '+';
        else if (exponentSign == 2)
            s += '-';
        for (int i = 0; i < exponentDigits; ++i)
            s += digit();
    }
    if (flags & 2)
        s += ' ';
    return s;
}

std::uint64_t Load64(const std::uint8_t *data)
{
    std::uint64_t u;
    std::memcpy(&u, data, 8);
    return u;
}

// An input of the strain window's range from 8 bytes: anywhere in [low, high],
// or on the 0.1 grid that the arrows step along.
double InRange(std::uint64_t u, double low, double high, bool grid)
{
    if (grid) {
        const auto steps = static_cast<std::uint64_t>(std::llround((high - low) * 10));
        return low + static_cast<double>(u % (steps + 1)) / 10;
    }
    const double t = static_cast<double>(u % ((std::uint64_t { 1 } << 53) + 1)) * 0x1p-53;
    return std::min(high, low + t * (high - low));
}

void CheckStrain(const std::uint8_t *data, std::size_t size, const TCase &c)
{
    if (size < 33)
        return;
    const bool grid = data[32] & 1;
    const double h = InRange(Load64(data), 1, 100, grid);
    const double r = InRange(Load64(data + 8), 1, 10000, grid);
    const double l = InRange(Load64(data + 16), 1, 200, grid);
    const double n = InRange(Load64(data + 24), -50, 50, grid);
    char inputs[160];
    std::snprintf(inputs, sizeof inputs, "h %.17g, R %.17g m, L %.17g, N %.17g", h, r, l, n);
    // The caller's flags must come back as they were.
    const int reported = c.flags & vardel::fpu::kReported;
    std::feclearexcept(FE_ALL_EXCEPT);
    if (reported)
        std::feraiseexcept(reported);
    vardel::StrainResult result {};
    try {
        result = vardel::ComputeStrain(h, r, l, n);
    } catch (const vardel::FloatingPointError &error) {
        FailText("strain raised an error for in-range inputs", inputs, "no error", error.what());
    }
    const int after = std::fetestexcept(vardel::fpu::kReported);
    std::feclearexcept(FE_ALL_EXCEPT);
    if (after != reported)
        FailText(
            "strain changed the caller's flags", inputs, std::to_string(reported), std::to_string(after));
    if (!std::isfinite(result.b) || !std::isfinite(result.strain) || !(result.b > 0) || !(result.strain > -1))
        FailText("strain not finite or out of sense", inputs, "finite, b > 0, strain > -1",
            "b " + Show(result.b) + ", strain " + Show(result.strain));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool initialised = (vardel::InitFloatingPoint(), true);
    (void)initialised;
    if (size < 5)
        return 0;
    static constexpr int kRoundings[4] = { FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO };
    static constexpr int kFlags[8] = { 0, FE_INEXACT, FE_INVALID, FE_DIVBYZERO, FE_OVERFLOW, FE_UNDERFLOW,
        FE_INVALID | FE_OVERFLOW, FE_ALL_EXCEPT };
    TCase c;
    const int mode = data[0] & 7;
    c.symbol = data[0] & 0x80 ? ',' : '.';
    c.precision = data[1] % 24 - 2;
    c.decimals = data[2] % 24 - 2;
    c.exponentDigits = data[3] % 8 - 1;
    c.rounding = kRoundings[data[4] & 3];
    c.flags = kFlags[data[4] >> 2 & 7];
    data += 5;
    size -= 5;
    vardel::SetDecimalSymbol(c.symbol);
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);

    switch (mode) {
    case 0:
        if (size >= 10) {
            long double value = 0;
            std::memcpy(&value, data, 10);
            CheckValue(value, c);
        }
        break;
    case 1:
    case 7:
        if (size >= 9) {
            const std::uint64_t significand = Load64(data) | std::uint64_t { 1 } << 63;
            const int exponent = static_cast<std::int8_t>(data[8]);
            long double value = std::ldexp(static_cast<long double>(significand), exponent - 63);
            CheckValue(mode == 7 ? -value : value, c);
        }
        break;
    case 2:
        if (size >= 8) {
            double d;
            std::memcpy(&d, data, 8);
            CheckValue(d, c);
            CheckRoundTrip(d, c);
        }
        break;
    case 3:
    case 6:
    case 4: {
        const std::string text = mode == 4 ? std::string(reinterpret_cast<const char *>(data), size)
                                           : BuildText(data, size, c.symbol);
        long double value;
        bool accepted;
        CheckReader(text, c, value, accepted);
        if (accepted) {
            CheckValue(value, c);
            // What the program writes, it reads again.
            for (const std::string &written :
                { vardel::ExtendedToText(value, 15, 0), vardel::ExtendedToFixedText(value, 15, 1) }) {
                long double back;
                if (!written.ends_with("INF") && written != "NAN" && !Read(written, back, c))
                    FailText("a written text was rejected", written, "accepted", "rejected");
            }
        }
        break;
    }
    case 5:
        CheckStrain(data, size, c);
        break;
    }
    vardel::SetDecimalSymbol('.');
    return 0;
}

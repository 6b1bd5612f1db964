#include "model/number_text.h"

#include <algorithm>
#include <cstring>

#include "model/extended.h"
#include "model/fpu.h"
#include "model/pow10.h"

#if defined(__GNUC__) && !defined(__clang__)
#define VARDEL_OPAQUE __attribute__((noipa))
#elif defined(__GNUC__)
#define VARDEL_OPAQUE __attribute__((noinline))
#else
#define VARDEL_OPAQUE
#endif

namespace vardel {

namespace {

char gDecimalSymbol = '.';

constexpr std::int16_t kInfinityExponent = 32767;
constexpr std::int16_t kNanExponent = -32768;
constexpr int kIntermediateDigits = 18;
constexpr int kGeneralDecimals = 9999; // never limits the digits
constexpr std::int64_t kTen17 = 100'000'000'000'000'000;
constexpr std::int64_t kTen18 = 1'000'000'000'000'000'000;
constexpr long double kTen17L = 1e17L;
constexpr long double kTen18L = 1e18L;
constexpr int kBufferSize = kExtendedTextRoom;

// "00" "01" ... "99": two digits per division.
struct TDigitPairs
{
    char text[200];
    constexpr TDigitPairs()
        : text {}
    {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr TDigitPairs kDigitPairs;

// v < 10^9 as exactly nine digits.
void WriteNineDigits(std::uint32_t v, char *out)
{
    out[0] = static_cast<char>('0' + v / 100'000'000);
    v %= 100'000'000;
    std::memcpy(out + 1, kDigitPairs.text + 2 * (v / 1'000'000), 2);
    std::memcpy(out + 3, kDigitPairs.text + 2 * (v / 10'000 % 100), 2);
    std::memcpy(out + 5, kDigitPairs.text + 2 * (v / 100 % 100), 2);
    std::memcpy(out + 7, kDigitPairs.text + 2 * (v % 100), 2);
}

// 0 <= q < 10^18 as exactly eighteen digits.
void WriteEighteenDigits(std::int64_t q, char *out)
{
    const auto u = static_cast<std::uint64_t>(q);
    WriteNineDigits(static_cast<std::uint32_t>(u / 1'000'000'000), out);
    WriteNineDigits(static_cast<std::uint32_t>(u % 1'000'000'000), out + 9);
}

// Every layout writes whole blocks of 18 bytes and then advances by the
// count it means: fixed-size copies compile to a few moves where a
// variable-size one would call the C library. kBufferSize leaves room for
// a block wherever a layout starts one (none ends past byte 38).
constexpr int kBlock = kIntermediateDigits;
// A block may start at any digit of the form.
static_assert(sizeof DecimalForm::digits >= 2 * kBlock);

// digits must have kBlock readable bytes.
char *WriteDigits(const char *digits, int count, char *p)
{
    std::memcpy(p, digits, kBlock);
    return p + count;
}

char *WriteZeros(int count, char *p)
{
    std::memset(p, '0', kBlock);
    return p + count;
}

// Writes "INF", "-INF" or "NAN" for the special forms; false for numbers.
bool WriteSpecial(const DecimalForm &d, char *&p)
{
    if (d.exponent == kInfinityExponent) {
        if (d.negative)
            *p++ = '-';
        std::memcpy(p, "INF", 3);
        p += 3;
        return true;
    }
    if (d.exponent == kNanExponent) {
        std::memcpy(p, "NAN", 3);
        p += 3;
        return true;
    }
    return false;
}

// The general layout of a finite form.
//   digits "5",      exponent 3,  precision 15 -> "500"
//   digits "501042", exponent -3               -> "0.000501042"
//   digits "99999",  exponent -4               -> "9.9999E-5"
char *WriteGeneral(const DecimalForm &d, int precision, int exponentDigits, char symbol, char *p)
{
    if (d.negative)
        *p++ = '-';
    if (d.exponent > precision || d.exponent < -3) {
        *p++ = d.length > 0 ? d.digits[0] : '0';
        if (d.length > 1) {
            *p++ = symbol;
            p = WriteDigits(d.digits + 1, d.length - 1, p);
        }
        *p++ = 'E';
        int x = d.length > 0 ? d.exponent - 1 : 0;
        if (x < 0) {
            *p++ = '-';
            x = -x;
        }
        char reversed[8];
        int count = 0;
        do {
            reversed[count++] = static_cast<char>('0' + x % 10);
            x /= 10;
        } while (x != 0);
        while (count < exponentDigits)
            reversed[count++] = '0';
        while (count > 0)
            *p++ = reversed[--count];
    } else if (d.exponent <= 0) {
        *p++ = '0';
        if (d.length > 0) {
            *p++ = symbol;
            p = WriteZeros(-d.exponent, p);
            p = WriteDigits(d.digits, d.length, p);
        }
    } else {
        const int integerDigits = d.exponent;
        if (d.length >= integerDigits) {
            p = WriteDigits(d.digits, integerDigits, p);
        } else {
            p = WriteDigits(d.digits, d.length, p);
            p = WriteZeros(integerDigits - d.length, p);
        }
        if (d.length > integerDigits) {
            *p++ = symbol;
            p = WriteDigits(d.digits + integerDigits, d.length - integerDigits, p);
        }
    }
    return p;
}

// ExtendedToDecimal, leaving the digits past d.length unspecified.
void GenerateDigits(long double value, int precision, int decimals, DecimalForm &d)
{
    // Classify by the exponent field.
    const extended::Bits bits = extended::BitsOf(value);
    const int field = bits.ExponentField();
    if (field == 0) // zero of either sign, subnormals
        return;
    if (field == extended::kMaxExponentField) {
        if ((bits.significand & extended::kIntegerBit) == 0 || bits.significand == extended::kIntegerBit) {
            d.exponent = kInfinityExponent;
            d.negative = bits.Negative();
        } else {
            d.exponent = kNanExponent;
        }
        return;
    }
    if ((bits.significand & extended::kIntegerBit) == 0) {
        // An unnormal: the x87 refuses it as an operand, so it is no number.
        d.exponent = kNanExponent;
        return;
    }

    // Digits before the decimal point, estimated from the binary exponent:
    // 19728 = round(log10(2) · 2^16); the shift floors. Above 1 the estimate
    // is right or one too small; far below 1 it may be one too large.
    const int binaryExponent = field - extended::kExponentBias;
    int exponent = ((binaryExponent * 19728) >> 16) + 1;

    // Scale to 18 digits before the point, round to an integer.
    const long double magnitude = bits.Negative() ? -value : value;
    long double scaled = pow10::Scale(magnitude, kIntermediateDigits - exponent);
    std::int64_t integer;
    if (scaled >= kTen17L && scaled < kTen18L - 1) {
        integer = extended::StoreInteger(scaled); // one rounding is all it takes here
    } else {
        if (scaled < kTen17L) {
            // The estimate was one too large: a leading zero would cost a
            // digit and print as "0.5E-300", and so would a rounding up to
            // 10^17, so scale once more before rounding.
            --exponent;
            scaled = pow10::Scale(magnitude, kIntermediateDigits - exponent);
        }
        scaled = extended::RoundToInteger(scaled);
        if (scaled >= kTen18L) { // the estimate was one too small
            scaled = scaled / 10;
            ++exponent;
        }
        integer = extended::StoreInteger(scaled);
        if (integer >= kTen18) {
            integer = kTen17;
            ++exponent;
        }
    }
    char *const digits = d.digits;
    WriteEighteenDigits(integer, digits);

    // Keep at most `precision` significant digits and `decimals` digits
    // after the point, rounding half up on the 18-digit string.
    long long keep = static_cast<long long>(exponent) + decimals;
    if (keep < 0)
        return;
    keep = std::min<long long>(keep, std::clamp(precision, 0, kIntermediateDigits));
    int length = static_cast<int>(keep);
    if (length < kIntermediateDigits && digits[length] >= '5') {
        int last = length - 1;
        while (last >= 0 && digits[last] == '9')
            --last;
        if (last < 0) { // 0.99999999999999995 -> digits "1", one more before the point
            digits[0] = '1';
            length = 1;
            ++exponent;
        } else {
            ++digits[last];
            length = last + 1;
        }
    }

    // Drop trailing zeros; nothing left is an unsigned zero.
    while (length > 0 && digits[length - 1] == '0')
        --length;
    d.length = length; // digits past length are left over and count for nothing
    d.exponent = exponent;
    d.negative = length > 0 && bits.Negative();
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The grammar of TextToExtended (see the header); the environment is set
// by the caller. Kept out of line so that none of its arithmetic can move
// across the caller's switch of the floating-point environment.
VARDEL_OPAQUE bool ParseNumber(std::string_view text, char symbol, long double &result)
{
    constexpr long long kScaleLimit = pow10::kLimit; // beyond it the scale saturates
    const std::size_t size = text.size();
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < size && text[i] == ' ')
            ++i;
    };

    skipBlanks();
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long double accumulator = 0;
    long long scale = 0;
    bool consumed = false;
    for (; i < size && IsDigit(text[i]); ++i) {
        accumulator = accumulator * 10 + (text[i] - '0');
        consumed = true;
    }
    if (i < size && text[i] == symbol) {
        ++i;
        consumed = true;
        for (; i < size && IsDigit(text[i]); ++i) {
            accumulator = accumulator * 10 + (text[i] - '0');
            scale = std::max(scale - 1, -2 * kScaleLimit);
        }
    }
    if (!consumed)
        return false;
    if (i < size && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < size && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        int exponent = 0;
        for (; i < size && IsDigit(text[i]) && exponent < 500; ++i)
            exponent = exponent * 10 + (text[i] - '0');
        scale += negativeExponent ? -exponent : exponent;
    }
    skipBlanks();
    if (i != size)
        return false;

    accumulator = pow10::Scale(accumulator, static_cast<int>(std::clamp(scale, -kScaleLimit, kScaleLimit)));
    result = negative ? -accumulator : accumulator;
    return true;
}

} // namespace

char DecimalSymbol()
{
    return gDecimalSymbol;
}
void SetDecimalSymbol(char symbol)
{
    gDecimalSymbol = symbol;
}

DecimalForm ExtendedToDecimal(long double value, int precision, int decimals)
{
    DecimalForm form;
    GenerateDigits(value, precision, decimals, form);
    form.digits[form.length] = '\0';
    return form;
}

char *WriteExtendedText(char *out, long double value, int precision, int exponentDigits, char decimalSymbol)
{
    precision = std::clamp(precision, 2, kIntermediateDigits);
    if (exponentDigits < 0 || exponentDigits > 4)
        exponentDigits = 0;
    DecimalForm d;
    GenerateDigits(value, precision, kGeneralDecimals, d);
    char *p = out;
    if (!WriteSpecial(d, p))
        p = WriteGeneral(d, precision, exponentDigits, decimalSymbol, p);
    return p;
}

std::string ExtendedToText(long double value, int precision, int exponentDigits)
{
    char buffer[kBufferSize];
    return std::string(buffer, WriteExtendedText(buffer, value, precision, exponentDigits, gDecimalSymbol));
}

std::string ExtendedToFixedText(long double value, int precision, int decimals)
{
    precision = std::clamp(precision, 2, kIntermediateDigits);
    DecimalForm d;
    GenerateDigits(value, precision, decimals, d);
    char buffer[kBufferSize];
    char *p = buffer;
    if (WriteSpecial(d, p))
        return std::string(buffer, p);
    if (d.exponent > precision) // more integer digits than may be shown
        return ExtendedToText(value, precision, decimals);

    const int fractionDigits = std::min(decimals, kIntermediateDigits);
    if (d.negative)
        *p++ = '-';
    int next = 0; // index of the next digit to write
    if (d.exponent <= 0) {
        *p++ = '0';
    } else {
        for (; next < d.exponent; ++next)
            *p++ = next < d.length ? d.digits[next] : '0';
    }
    if (fractionDigits > 0) {
        *p++ = gDecimalSymbol;
        int written = 0;
        if (d.exponent < 0) {
            written = std::min(-d.exponent, fractionDigits);
            p = WriteZeros(written, p);
        }
        for (; written < fractionDigits; ++written, ++next)
            *p++ = next < d.length ? d.digits[next] : '0';
    }
    return std::string(buffer, p);
}

bool TextToExtended(std::string_view text, long double &value)
{
    long double result = 0;
    bool accepted;
    {
        fpu::TNearestScope nearest;
        accepted = ParseNumber(text, gDecimalSymbol, result) && !std::fetestexcept(FE_INVALID | FE_OVERFLOW);
    }
    if (accepted)
        value = result;
    return accepted;
}

} // namespace vardel

#include "model/number_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr long double kTwoTo62L = 0x1p62L;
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

// Two numbers below 10^8 as sixteen digit characters, the first of `high`
// in the lowest byte, and the count of digits up to the last nonzero one.
// `high` must not be zero.
//   (12345678, 90000000) -> "1234567890000000", 9
struct TSixteenDigits
{
    unsigned __int128 text;
    int length;
};

#if defined(__SSE2__)
// Both numbers at once, in the lanes of one register: each splits into two
// of four digits (109951163 / 2^40 is 1/10^4 closely enough below 10^8),
// each of those into two pairs (5243 / 2^19 is 1/100 below 10^4), each
// pair into two digits (6554 / 2^16 is 1/10 below 100). About half the
// instructions of two words of eight done one after the other.
inline TSixteenDigits SixteenDigits(std::uint32_t high, std::uint32_t low)
{
    const __m128i numbers = _mm_set_epi64x(low, high);
    const __m128i tenThousands = _mm_srli_epi64(_mm_mul_epu32(numbers, _mm_set1_epi32(109951163)), 40);
    const __m128i units = _mm_sub_epi64(numbers, _mm_mul_epu32(tenThousands, _mm_set1_epi32(10'000)));
    // 32-bit lanes: the four groups of four in reading order.
    const __m128i groups = _mm_or_si128(tenThousands, _mm_slli_epi64(units, 32));
    const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(groups, _mm_set1_epi16(5243)), 3);
    // One multiplication each: left to itself the compiler spells these as
    // four shifts and adds.
    __m128i hundred = _mm_set1_epi16(100), ten = _mm_set1_epi16(10);
    asm("" : "+x"(hundred), "+x"(ten));
    const __m128i rest = _mm_sub_epi16(groups, _mm_mullo_epi16(hundreds, hundred));
    // 16-bit lanes: the eight pairs in reading order.
    const __m128i pairs = _mm_or_si128(hundreds, _mm_slli_epi32(rest, 16));
    const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
    const __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, ten));
    const __m128i digits = _mm_or_si128(tens, _mm_slli_epi16(ones, 8));
    const unsigned zeros
        = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128())));
    const __m128i characters = _mm_add_epi8(digits, _mm_set1_epi8('0'));
    const auto first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(characters));
    const auto second
        = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(characters, characters)));
    return { (static_cast<unsigned __int128>(second) << 64) | first, 32 - __builtin_clz(~zeros & 0xFFFFu) };
}
#else
constexpr std::uint64_t kAsciiZeros = 0x3030'3030'3030'3030u;

// v < 10^8 as eight digit values 0..9, the first in the lowest byte, all
// eight at once: two halves of four digits, each split into two pairs
// (10486 / 2^20 is 1/100 to within the error that 9999 can show), each pair
// into two digits (103 / 2^10 the same for 99).
//   12345678 -> bytes 1 2 3 4 5 6 7 8
std::uint64_t EightDigitValues(std::uint32_t v)
{
    const std::uint64_t merged = (v / 10'000) | (static_cast<std::uint64_t>(v % 10'000) << 32);
    const std::uint64_t pairsHigh = ((merged * 10486) >> 20) & 0x0000'007F'0000'007Fu;
    const std::uint64_t pairsLow = merged - 100 * pairsHigh;
    const std::uint64_t pairs = (pairsLow << 16) + pairsHigh;
    std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F'000F'000F'000Fu;
    tens += (pairs - 10 * tens) << 8;
    return tens;
}

inline TSixteenDigits SixteenDigits(std::uint32_t high, std::uint32_t low)
{
    const std::uint64_t first = EightDigitValues(high);
    const std::uint64_t second = EightDigitValues(low);
    // Trailing zero digits are the zero bytes at the top of the last word.
    const int length = 16 - (second != 0 ? __builtin_clzll(second) / 8 : 8 + __builtin_clzll(first) / 8);
    return { (static_cast<unsigned __int128>(second + kAsciiZeros) << 64) | (first + kAsciiZeros), length };
}
#endif

// Words of digits are stored with their lowest byte first.
static_assert(std::endian::native == std::endian::little);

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

// "E", the exponent's sign when negative, and at least `exponentDigits`
// digits:  (-5, 0) -> "E-5"   (4, 4) -> "E0004"
char *WriteExponent(int x, int exponentDigits, char *p)
{
    *p++ = 'E';
    if (x < 0) {
        *p++ = '-';
        x = -x;
    }
    if (x < 10 && exponentDigits <= 1) { // the usual case, without the loops
        *p = static_cast<char>('0' + x);
        return p + 1;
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
    return p;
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
        p = WriteExponent(d.length > 0 ? d.exponent - 1 : 0, exponentDigits, p);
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

// EighteenDigits past its usual case: `scaled` is the magnitude scaled by
// the first estimate of `exponent`. Out of line and given the bits rather
// than the magnitude, so that the usual path keeps no copy of it (an 80-bit
// spill to the stack) for the few values that come here.
[[gnu::noinline]] std::int64_t EighteenDigitsRest(
    const extended::Bits &bits, long double scaled, int &exponent)
{
    if (scaled < kTen17L) {
        // The estimate was one too large: a leading zero would cost a
        // digit and print as "0.5E-300", and so would a rounding up to
        // 10^17, so scale once more before rounding.
        --exponent;
        const long double magnitude = extended::FromBits(false, bits.ExponentField(), bits.significand);
        scaled = pow10::Scale(magnitude, kIntermediateDigits - exponent);
    }
    scaled = extended::RoundToInteger(scaled);
    if (scaled >= kTen18L) { // the estimate was one too small
        scaled = scaled / 10;
        ++exponent;
    }
    std::int64_t integer = extended::StoreInteger(scaled);
    if (integer >= kTen18) {
        integer = kTen17;
        ++exponent;
    }
    return integer;
}

// The 18 significant digits of a normal value as an integer in
// [10^17, 10^18), and the count of digits before its decimal point.
//   (50.02) -> 500200000000000000, exponent 2
[[gnu::always_inline]] inline std::int64_t EighteenDigits(
    const extended::Bits &bits, long double value, int &exponent)
{
    // Digits before the decimal point, estimated from the binary exponent:
    // 19728 = round(log10(2) · 2^16); the shift floors. Above 1 the estimate
    // is right or one too small; far below 1 it may be one too large.
    const int binaryExponent = bits.ExponentField() - extended::kExponentBias;
    exponent = ((binaryExponent * 19728) >> 16) + 1;

    // Scale to 18 digits before the point, round to an integer.
    const long double magnitude = std::fabs(value); // not a NaN here
    long double scaled = pow10::Scale(magnitude, kIntermediateDigits - exponent);
    // Rounded by the integer store, which rounds as RoundToInteger would:
    // the tests on the integer replace two on the extended value. Below
    // 2^62 the store cannot overflow; the estimate keeps scaled under
    // 2.4 x 10^18.
    if (scaled < kTwoTo62L) {
        std::int64_t integer = extended::StoreInteger(scaled);
        if (integer > kTen17 && integer < kTen18)
            return integer; // one rounding is all it takes here
        if (integer >= kTen18) { // the estimate was one too small
            ++exponent;
            // The same second rounding as below: the integer is the rounded
            // extended value exactly.
            integer = extended::StoreInteger(static_cast<long double>(integer) / 10);
            if (integer >= kTen18) {
                integer = kTen17;
                ++exponent;
            }
            return integer;
        }
    }
    return EighteenDigitsRest(bits, scaled, exponent);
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

    int exponent;
    const std::int64_t integer = EighteenDigits(bits, value, exponent);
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

constexpr std::uint64_t kPowersOfTen[19]
    = { 1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000, 10'000'000'000,
          100'000'000'000, 1'000'000'000'000, 10'000'000'000'000, 100'000'000'000'000, 1'000'000'000'000'000,
          10'000'000'000'000'000, 100'000'000'000'000'000, 1'000'000'000'000'000'000 };

// Stores the 16 characters of `text` (the first in the lowest byte) at p.
void StoreSixteen(unsigned __int128 text, char *p)
{
    std::memcpy(p, &text, 16);
}

// The general text of a normal value shown with at most 15 digits, in one
// pass without a DecimalForm. The digits are those GenerateDigits keeps:
// the same 18-digit integer, rounded half up by integer arithmetic instead
// of on its text, and written eight at a time. The text is laid out from
// registers: stores of whole blocks that later stores overwrite in part,
// never a load of bytes just stored in smaller pieces (which stalls).
// Returns nullptr, having written nothing, for zeros, subnormals,
// infinities, NaNs and more than 15 digits. Inlined, so that a constant
// precision divides by a constant.
//   (123.456789012345678, 15) -> 18 digits 123456789012345678, 15 digits 123456789012346,
//                                text "1234567890123460" with 15 counting -> "123.456789012346"
[[gnu::always_inline]] inline char *WriteGeneralDirect(
    char *out, long double value, int precision, int exponentDigits, char symbol)
{
    const extended::Bits bits = extended::BitsOf(value);
    const int field = bits.ExponentField();
    if (precision > 15 || field == 0 || field == extended::kMaxExponentField
        || (bits.significand & extended::kIntegerBit) == 0)
        return nullptr;
    int exponent;
    const auto integer = static_cast<std::uint64_t>(EighteenDigits(bits, value, exponent));

    // Half up is a floor after adding half the divisor; the first eight of
    // the kept digits come straight from the same sum, not after q.
    const std::uint64_t divisor = kPowersOfTen[kIntermediateDigits - precision];
    const std::uint64_t rounded = integer + divisor / 2;
    const std::uint64_t q = rounded / divisor;
    // The kept digits padded to 16 with zeros (at least one), in two words
    // of eight.
    std::uint64_t high8, low8;
    if (q == kPowersOfTen[precision]) { // 99...95 -> 1, one more digit before the point
        high8 = 10'000'000;
        low8 = 0;
        ++exponent;
    } else if (precision >= 8) {
        high8 = rounded / 10'000'000'000;
        low8 = (q - high8 * kPowersOfTen[precision - 8]) * kPowersOfTen[16 - precision];
    } else {
        high8 = q * kPowersOfTen[8 - precision];
        low8 = 0;
    }
    const auto [text, length]
        = SixteenDigits(static_cast<std::uint32_t>(high8), static_cast<std::uint32_t>(low8));

    char *p = out;
    *p = '-';
    p += bits.Negative();
    const bool scientific = exponent > precision || exponent < -3;
    if (!scientific && exponent <= 0) { // "0.000ddd"
        const std::uint64_t lead
            = 0x3030'3030'3030'0030u | (static_cast<std::uint64_t>(std::uint8_t(symbol)) << 8);
        std::memcpy(p, &lead, 8);
        p += 2 - exponent;
        StoreSixteen(text, p);
        return p + length;
    }
    // "ddd.ddd", or the mantissa "d.ddd" of "d.dddE-5".
    const int integerDigits = scientific ? 1 : exponent;
    StoreSixteen(text, p);
    p[integerDigits] = symbol;
    StoreSixteen(text >> (8 * integerDigits), p + integerDigits + 1);
    p += length > integerDigits ? length + 1 : integerDigits;
    return scientific ? WriteExponent(exponent - 1, exponentDigits, p) : p;
}

// The texts WriteGeneralDirect leaves: zeros, subnormals, infinities, NaNs
// and more than 15 digits. Out of line, so that the usual path stays small.
[[gnu::noinline]] char *WriteOtherText(
    char *out, long double value, int precision, int exponentDigits, char symbol)
{
    DecimalForm d;
    GenerateDigits(value, precision, kGeneralDecimals, d);
    char *p = out;
    if (!WriteSpecial(d, p))
        p = WriteGeneral(d, precision, exponentDigits, symbol, p);
    return p;
}

// WriteText at a precision other than 15.
[[gnu::noinline]] char *WriteOtherPrecision(
    char *out, long double value, int precision, int exponentDigits, char symbol)
{
    if (char *end = WriteGeneralDirect(out, value, precision, exponentDigits, symbol))
        return end;
    return WriteOtherText(out, value, precision, exponentDigits, symbol);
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

namespace {

// WriteExtendedText's body, inlined into ExtendedToText too: a call would
// copy the 80-bit value onto the stack once more and save and restore the
// registers of both frames: about 5 % of ExtendedToText's time.
[[gnu::always_inline]] inline char *WriteText(
    char *out, long double value, int precision, int exponentDigits, char decimalSymbol)
{
    precision = std::clamp(precision, 2, kIntermediateDigits);
    if (exponentDigits < 0 || exponentDigits > 4)
        exponentDigits = 0;
    // The result boxes' precision gets a copy of its own, dividing by a
    // constant; any other goes out of line, so that this one keeps few
    // registers to save.
    if (precision != 15)
        return WriteOtherPrecision(out, value, precision, exponentDigits, decimalSymbol);
    if (char *end = WriteGeneralDirect(out, value, 15, exponentDigits, decimalSymbol))
        return end;
    return WriteOtherText(out, value, precision, exponentDigits, decimalSymbol);
}

} // namespace

char *WriteExtendedText(char *out, long double value, int precision, int exponentDigits, char decimalSymbol)
{
    return WriteText(out, value, precision, exponentDigits, decimalSymbol);
}

std::string ExtendedToText(long double value, int precision, int exponentDigits)
{
    // Written in place: copying a text just written in pieces would wait for
    // those stores to land.
    std::string text(kBufferSize, '\0');
    char *const begin = text.data();
    text.resize(WriteText(begin, value, precision, exponentDigits, gDecimalSymbol) - begin);
    return text;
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

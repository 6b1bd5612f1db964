// Number text: 80-bit extended values to text and back, exactly as the
// calculator shows them. Standard library only.
//
// One digit generator, ExtendedToDecimal, scales the value once to an
// 18-digit integer and rounds that digit string half up to the digits asked
// for. The rounding is therefore double: the extended value nearest
// 0.12345678901234549999 has the 18 digits 123456789012345500 and prints
// "0.123456789012346" at 15 digits. No writer touches the heap before it
// builds its final string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vardel {

// A decimal expansion: value = 0.d1d2d3... x 10^exponent. exponent 32767 marks
// an infinity, -32768 a NaN; no digits is zero. digits holds `length` (at
// most 18) digits and a terminating NUL; the room beyond lets the text
// writers copy the digits in whole blocks.
struct DecimalForm
{
    std::int16_t exponent = 0;
    bool negative = false;
    std::uint8_t length = 0;
    char digits[40] = {};
};

// At most `precision` (2..18) significant digits and at most `decimals`
// digits after the point, trailing zeros dropped; zero, -0 and subnormals
// give the empty form.
//   (50.02, 15, 9999)               -> digits "5002", exponent 2
//   (0.000501, 15, 9999)            -> digits "501", exponent -3
//   (0.99999999999999995, 15, 9999) -> digits "1", exponent 1
DecimalForm ExtendedToDecimal(long double value, int precision, int decimals);

// General format: fixed notation from 0.0001 up to 10^precision, exponent
// form outside it with no "+" and at least `exponentDigits` (0..4, else 0)
// exponent digits; "INF", "-INF", "NAN".
//   (0.000501042190431163, 15, 0) -> "0.000501042190431163"
//   (0.000099999, 15, 0)          -> "9.9999E-5"
//   (1e15, 15, 0)                 -> "1E15"
//   (12345, 4, 4)                 -> "1.235E0004"
std::string ExtendedToText(long double value, int precision, int exponentDigits);

// Bytes WriteExtendedText needs at `out`. The text itself is at most 26
// characters, but the digits are copied in fixed blocks that may reach
// further; the bytes past the text's end are left unspecified.
inline constexpr int kExtendedTextRoom = 64;

// ExtendedToText without the heap: writes the same text into `out`
// (kExtendedTextRoom bytes, no terminating NUL), with `decimalSymbol` in place
// of DecimalSymbol(), and returns the end of the text.
//   (0.000501042190431163, 15, 0, '.') -> "0.000501042190431163"
//   (0.000099999, 15, 0, ',')          -> "9,9999E-5"
//   (-INFINITY, 15, 0, ',')            -> "-INF"
char *WriteExtendedText(char *out, long double value, int precision, int exponentDigits, char decimalSymbol);

// Fixed format: exactly `decimals` (at most 18) digits after the decimal
// symbol, at most `precision` significant digits, half-up; values with more
// integer digits than `precision` fall back to
// ExtendedToText(value, precision, decimals), so `decimals` then counts the
// exponent digits (and a value outside 0..4 means none):
//   (2.675, 15, 2) -> "2.68"     (-0.04, 15, 1) -> "0.0"
//   (-0.06, 15, 1) -> "-0.1"     (100, 15, 1)   -> "100.0"
//   (123456, 4, 2) -> "1.235E05" (123456, 4, 9) -> "1.235E5"
std::string ExtendedToFixedText(long double value, int precision, int decimals);

// Strict conversion of
//     blank* [sign] digit* [symbol digit*] [("E"|"e") [sign] digit*] blank*
// where blank is the space character only, symbol is DecimalSymbol(), and at
// least one digit or the symbol comes after the sign. Exponent digits are
// read only while the exponent is below 500 ("1e5000" leaves its last digit
// unread and fails). A result beyond the extended range fails; one below it
// becomes a subnormal or zero. Accumulates digit by digit in extended
// precision, round to nearest, and leaves the caller's floating-point
// environment (rounding, precision, flags) as it found it.
//   "-.5" -> -0.5   "." -> 0   "1E" -> 1   "1,5" -> rejected (symbol ".")
bool TextToExtended(std::string_view text, long double &value); // false: rejected, value untouched

char DecimalSymbol(); // process-wide, default '.'
void SetDecimalSymbol(char symbol);

} // namespace vardel

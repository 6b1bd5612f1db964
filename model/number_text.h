// Number text: 80-bit extended values to text and back, exactly as the
// calculator shows them. Standard library only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vardel {

// A decimal expansion: value = 0.d1d2d3... x 10^exponent. exponent 32767 marks
// an infinity, -32768 a NaN; an empty digit string is zero.
struct DecimalForm
{
    std::int16_t exponent;
    bool negative;
    char digits[21];
};

DecimalForm ExtendedToDecimal(long double value, int precision, int decimals);
std::string ExtendedToText(long double value, int precision, int exponentDigits);
std::string ExtendedToFixedText(long double value, int precision, int decimals);
bool TextToExtended(std::string_view text, long double &value); // false: rejected, value untouched

char DecimalSymbol(); // process-wide, default '.'
void SetDecimalSymbol(char symbol);

} // namespace vardel

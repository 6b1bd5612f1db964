#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/extended.h"
#include "model/fpu.h"
#include "model/number_text.h"

namespace vardel {
namespace {

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();
constexpr long double kNan = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kSmallestNormal = std::numeric_limits<long double>::min();
const long double kSubnormal = extended::FromBits(false, 0, 0x0000'0000'0000'1234);

struct TextCase
{
    long double value;
    const char *text;
};

// General format as the result boxes use it: 15 digits, no exponent minimum.
const TextCase kGeneralCases[] = {
    { 0, "0" },
    { -0.0L, "0" },
    { kSubnormal, "0" },
    { -kSubnormal, "0" },
    { 100, "100" },
    { -2.5L, "-2.5" },
    { 0.1L, "0.1" },
    { 1.0L / 3, "0.333333333333333" },
    { 2.0L / 3, "0.666666666666667" },
    { 12345.678L, "12345.678" },
    { 0.0001L, "0.0001" },
    { -0.000123L, "-0.000123" },
    { 0.000099999L, "9.9999E-5" },
    { 0.00001L, "1E-5" },
    { 1E-10L, "1E-10" },
    { 0.000099999999999999996L, "0.0001" }, // rounds up into fixed notation
    { 999999999999999.0L, "999999999999999" },
    { 999999999999999.4L, "999999999999999" },
    { 999999999999999.6L, "1E15" },
    { 1E15L, "1E15" },
    { 123456789012345678.0L, "1.23456789012346E17" },
    { -1E20L, "-1E20" },
    { 1E-4000L, "1E-4000" },
    { std::numeric_limits<long double>::max(), "1.18973149535723E4932" },
    { std::numeric_limits<long double>::min(), "3.36210314311209E-4932" },
    { kInfinity, "INF" },
    { -kInfinity, "-INF" },
    { kNan, "NAN" },
    { -kNan, "NAN" },
};

TEST(ExtendedToText, GeneralFormat)
{
    for (const TextCase &c : kGeneralCases)
        EXPECT_EQ(ExtendedToText(c.value, 15, 0), c.text);
}

// The digit string is rounded half up after a first rounding to 18 digits.
const TextCase kDoubleRoundingCases[] = {
    { 0.12345678901234549999L, "0.123456789012346" }, // below the halfway point, 18 digits say ...500
    { 0.1234567890123454L, "0.123456789012345" },
    { 0.99999999999999995L, "1" },
    { 9.9999999999999995L, "10" },
    { 2.675L, "2.675" },
};

TEST(ExtendedToText, DoubleRounding)
{
    for (const TextCase &c : kDoubleRoundingCases)
        EXPECT_EQ(ExtendedToText(c.value, 15, 0), c.text);
}

struct PrecisionCase
{
    long double value;
    int precision, exponentDigits;
    const char *text;
};
const PrecisionCase kPrecisionCases[] = {
    { 12345, 4, 4, "1.235E0004" }, // the spin edit's general mode
    { 0.00001234L, 4, 4, "1.234E-0005" },
    { 1234, 4, 4, "1234" },
    { 0.5L, 4, 4, "0.5" },
    { 1E20L, 15, 2, "1E20" },
    { 1E20L, 15, 3, "1E020" },
    { 1E20L, 15, 5, "1E20" }, // more than 4 counts as none
    { 1E20L, 15, -1, "1E20" },
    { 1.0L / 3, 1, 0, "0.33" }, // precision clamped into 2..18
    { 1.0L / 3, 30, 0, "0.333333333333333333" },
    { -kSmallestNormal, 18, 4, "-3.36210314311209351E-4932" }, // the longest text
    { 0.000501042190431163L, 18, 0, "0.000501042190431163" },
};

TEST(ExtendedToText, PrecisionAndExponentDigits)
{
    for (const PrecisionCase &c : kPrecisionCases)
        EXPECT_EQ(ExtendedToText(c.value, c.precision, c.exponentDigits), c.text)
            << c.precision << " " << c.exponentDigits;
}

// The allocation-free writer gives the same texts within exactly the room it
// asks for (a heap block of that size, so that a sanitizer build sees a byte
// written past it), in the decimal symbol it is given.
TEST(WriteExtendedText, SameTextsAsExtendedToText)
{
    const auto room = std::make_unique<char[]>(kExtendedTextRoom);
    const auto write = [&room](long double value, int precision, int exponentDigits, char symbol) {
        return std::string(
            room.get(), WriteExtendedText(room.get(), value, precision, exponentDigits, symbol));
    };
    const auto withComma = [](std::string text) {
        std::replace(text.begin(), text.end(), '.', ',');
        return text;
    };
    const auto check = [&](const TextCase &c) {
        EXPECT_EQ(write(c.value, 15, 0, '.'), c.text);
        EXPECT_EQ(write(c.value, 15, 0, ','), withComma(c.text));
    };
    std::for_each(std::begin(kGeneralCases), std::end(kGeneralCases), check);
    std::for_each(std::begin(kDoubleRoundingCases), std::end(kDoubleRoundingCases), check);
    for (const PrecisionCase &c : kPrecisionCases) {
        EXPECT_EQ(write(c.value, c.precision, c.exponentDigits, '.'), c.text)
            << c.precision << " " << c.exponentDigits;
        EXPECT_EQ(write(c.value, c.precision, c.exponentDigits, ','), withComma(c.text))
            << c.precision << " " << c.exponentDigits;
    }
}

// The general layout rebuilt here from the decimal form of a finite value
// that is not zero: the writer lays out the usual numbers on its own.
std::string GeneralLayout(const DecimalForm &d, int precision, int exponentDigits)
{
    const std::string digits = d.digits;
    const int length = static_cast<int>(digits.size());
    std::string text = d.negative ? "-" : "";
    if (d.exponent > precision || d.exponent < -3) {
        text.append(1, digits[0]);
        if (length > 1)
            text.append(1, '.').append(digits, 1);
        const int x = d.exponent - 1;
        const std::string shown = std::to_string(std::abs(x));
        text.append(1, 'E').append(x < 0 ? "-" : "");
        text.append(std::max(0, exponentDigits - static_cast<int>(shown.size())), '0').append(shown);
    } else if (d.exponent <= 0) {
        text.append("0.").append(-d.exponent, '0').append(digits);
    } else {
        text.append(digits, 0, d.exponent).append(std::max(0, d.exponent - length), '0');
        if (length > d.exponent)
            text.append(1, '.').append(digits, d.exponent);
    }
    return text;
}

TEST(ExtendedToText, EveryLayoutIsTheDecimalFormLaidOut)
{
    std::mt19937_64 random(18);
    std::uniform_real_distribution<double> decades(-9, 22);
    std::vector<long double> values;
    for (int i = 0; i < 1500; ++i)
        values.push_back((i % 3 ? 1 : -1) * std::pow(10.0L, decades(random)));
    for (int k = -6; k <= 20; ++k) { // the digits that carry into one more before the point
        values.push_back(0.99999999999999995L * std::pow(10.0L, k));
        values.push_back(-0.999999999999999949L * std::pow(10.0L, k));
        values.push_back(std::pow(10.0L, k));
    }
    for (const long double value : values)
        for (int precision = 2; precision <= 18; ++precision)
            for (int exponentDigits : { 0, 3 }) {
                const std::string expected
                    = GeneralLayout(ExtendedToDecimal(value, precision, 9999), precision, exponentDigits);
                ASSERT_EQ(ExtendedToText(value, precision, exponentDigits), expected)
                    << std::setprecision(21) << value << " " << precision << " " << exponentDigits;
            }
}

TEST(ExtendedToFixedText, FixedFormat)
{
    struct Case
    {
        long double value;
        int decimals;
        const char *text;
    };
    const Case cases[] = {
        { 5, 1, "5.0" },
        { 100, 1, "100.0" },
        { 0, 2, "0.00" },
        { 0.25L, 1, "0.3" }, // half up on the decimal digits
        { 2.675L, 2, "2.68" }, // although its extended value lies below 2.675
        { -0.04L, 1, "0.0" }, // all kept digits zero: the sign goes too
        { -0.06L, 1, "-0.1" },
        { -1.5L, 1, "-1.5" },
        { 0.0005L, 5, "0.00050" },
        { 0.0005L, 2, "0.00" },
        { 0.995L, 2, "1.00" },
        { 7, 0, "7" },
        { 1, 20, "1.000000000000000000" }, // at most 18 decimals
        { 123456789.123456789L, 9, "123456789.123457000" },
        { 1E20L, 4, "1E0020" }, // more integer digits than precision: general form
        { 1E20L, 6, "1E20" },
        { kInfinity, 2, "INF" },
        { -kInfinity, 2, "-INF" },
        { kNan, 2, "NAN" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExtendedToFixedText(c.value, 15, c.decimals), c.text) << c.decimals;
    // The fallback's exponent digits come from `decimals`, 0..4 only.
    EXPECT_EQ(ExtendedToFixedText(123456, 4, 2), "1.235E05");
    EXPECT_EQ(ExtendedToFixedText(123456, 4, 9), "1.235E5");
}

TEST(ExtendedToDecimal, Forms)
{
    struct Case
    {
        long double value;
        int precision, decimals;
        int exponent;
        bool negative;
        const char *digits;
    };
    const Case cases[] = {
        { 50.02L, 15, 9999, 2, false, "5002" },
        { 0.000501L, 15, 9999, -3, false, "501" },
        { 0.99999999999999995L, 15, 9999, 1, false, "1" },
        { -1.0L / 3, 18, 9999, 0, true, "333333333333333333" },
        { -0.04L, 15, 1, -1, false, "" }, // nothing kept: unsigned, exponent stays
        { -0.004L, 15, 1, 0, false, "" }, // n < 0
        { 0, 15, 9999, 0, false, "" },
        { -0.0L, 15, 9999, 0, false, "" },
        { kSubnormal, 15, 9999, 0, false, "" },
        { kInfinity, 15, 9999, 32767, false, "" },
        { -kInfinity, 15, 9999, 32767, true, "" },
        { -kNan, 15, 9999, -32768, false, "" },
        // Encodings no arithmetic produces: a clear integer bit under the
        // top exponent is an infinity, under any other exponent no number.
        { extended::FromBits(true, 0x7FFF, 0), 15, 9999, 32767, true, "" },
        { extended::FromBits(false, 0x7FFF, 0x4000'0000'0000'0000), 15, 9999, 32767, false, "" },
        { extended::FromBits(false, 0x3FFF, 0x4000'0000'0000'0000), 15, 9999, -32768, false, "" },
    };
    for (const Case &c : cases) {
        const DecimalForm form = ExtendedToDecimal(c.value, c.precision, c.decimals);
        EXPECT_EQ(form.exponent, c.exponent) << c.digits;
        EXPECT_EQ(form.negative, c.negative) << c.digits;
        EXPECT_STREQ(form.digits, c.digits);
    }
}

// Far below 1 the 19728 estimate of the decimal exponent can be one too
// large. Every binade's ends must still give a leading digit that is not
// zero, and the 18 digits must read back to the value within their rounding.
TEST(ExtendedToDecimal, EveryBinadeNormalisedAndAccurate)
{
    for (int e2 = -16382; e2 <= 16383; ++e2) {
        const int field = e2 + extended::kExponentBias;
        for (std::uint64_t significand :
            { extended::kIntegerBit, ~std::uint64_t { 0 }, 0xC90F'DAA2'2168'C235u }) {
            const long double value = extended::FromBits(false, field, significand);
            const DecimalForm form = ExtendedToDecimal(value, 18, 9999);
            ASSERT_NE(form.digits[0], '0') << e2;
            const std::string text = ExtendedToText(value, 18, 0);
            const long double back = std::strtold(text.c_str(), nullptr);
            ASSERT_LE(std::fabs(back - value) / value, 6e-18L) << text;
        }
    }
}

TEST(ExtendedToDecimal, EstimateOneTooLargeStillGivesFullDigits)
{
    struct Case
    {
        long double value;
        int precision;
        const char *text;
    };
    const Case cases[] = {
        // 2^-681 lies just below 10^-205, where the estimate says -204.
        { std::ldexp(1.0L, -681), 15, "9.96719495109757E-206" },
        // Scaled for the estimate -993 it rounds up to 10^17, which would
        // leave 17 digits and print "1E-994".
        { extended::FromBits(false, 0x3319, 0x804E'FE32'B7EE'6187), 18, "9.99999999999999996E-995" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExtendedToText(c.value, c.precision, 0), c.text);
}

struct ParseCase
{
    const char *text;
    long double value;
};

TEST(TextToExtended, AcceptedTexts)
{
    const ParseCase cases[] = {
        { "5", 5 }, { " 5 ", 5 }, { "+5", 5 }, { "-.5", -0.5L }, { "5.", 5 }, { ".", 0 }, { "1e3", 1000 },
        { "1E", 1 }, { "1.5E-3", 0.0015L }, { "1e+2", 100 }, { "1e-", 1 }, { "0.1", 0.1L },
        { "   12.5e1   ", 125 }, { "1e499", 1E499L },
        { "1e0000000000001", 10 }, // leading zeros keep the exponent below 500
        { "1e-4999", 0 }, // underflow is accepted
        { "0e4999", 0 }, { "1e500", 1E500L }, // the third digit reaches 500 and ends the text
    };
    for (const ParseCase &c : cases) {
        long double value = -7;
        EXPECT_TRUE(TextToExtended(c.text, value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(TextToExtended, RejectedTextsLeaveTheValue)
{
    const char *const cases[] = {
        "",
        " ",
        "-",
        "+",
        "1.2.3",
        "1,5",
        "5-",
        "1e5000",
        "1e4999",
        "-1e4999",
        "e5",
        "1 2",
        "--1",
        "0x10",
        "1e5.",
        "5\t",
        "inf",
        "nan",
    };
    for (const char *text : cases) {
        long double value = -7;
        EXPECT_FALSE(TextToExtended(text, value)) << '"' << text << '"';
        EXPECT_EQ(value, -7) << text;
    }
    long double value = -7;
    EXPECT_FALSE(TextToExtended(std::string(5000, '9'), value)); // accumulator overflows
    EXPECT_FALSE(TextToExtended(std::string_view("5\0", 2), value));
    EXPECT_EQ(value, -7);
}

// The caller may run in another rounding mode, at 53-bit precision, or with
// flags raised: the conversion neither sees nor changes any of it.
TEST(TextToExtended, KeepsTheCallersEnvironment)
{
    std::fenv_t saved;
    std::fegetenv(&saved);
    std::fesetround(FE_UPWARD);
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    const std::uint16_t callerWord
        = static_cast<std::uint16_t>((fpu::ControlWord() & ~fpu::kPrecisionControl) | 0x0200);
    fpu::SetControlWord(callerWord);
#endif
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_DIVBYZERO);

    long double value = 0;
    EXPECT_TRUE(TextToExtended("0.1", value));
    long double huge = 0;
    EXPECT_FALSE(TextToExtended("1e4999", huge));
    const int flags = std::fetestexcept(FE_ALL_EXCEPT);
    const int rounding = std::fegetround();
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    EXPECT_EQ(fpu::ControlWord(), callerWord);
#endif
    std::fesetenv(&saved);

    EXPECT_EQ(value, 0.1L); // read to nearest with the full significand
    EXPECT_EQ(flags, FE_DIVBYZERO);
    EXPECT_EQ(rounding, FE_UPWARD);
}

class DecimalComma : public ::testing::Test
{
protected:
    void SetUp() override { SetDecimalSymbol(','); }
    void TearDown() override { SetDecimalSymbol('.'); }
};

TEST_F(DecimalComma, WritersAndReaderUseTheSymbol)
{
    EXPECT_EQ(ExtendedToText(0.000501042190431163L, 15, 0), "0,000501042190431163");
    EXPECT_EQ(ExtendedToText(0.000099999L, 15, 0), "9,9999E-5");
    EXPECT_EQ(ExtendedToFixedText(2.675L, 15, 2), "2,68");
    // The allocation-free writer takes its symbol from the caller instead.
    char room[kExtendedTextRoom];
    EXPECT_EQ(std::string(room, WriteExtendedText(room, 2.5L, 15, 0, '.')), "2.5");

    long double value = -7;
    EXPECT_TRUE(TextToExtended("1,5", value));
    EXPECT_EQ(value, 1.5L);
    EXPECT_FALSE(TextToExtended("1.5", value));
    EXPECT_EQ(value, 1.5L);
}

TEST(DecimalSymbol, DefaultsToPoint)
{
    EXPECT_EQ(DecimalSymbol(), '.');
}

// What one writer prints, the reader takes back to the same text.
TEST(NumberText, RoundTripOfTheSpinEditTexts)
{
    const long double values[] = { 0.5L, 5, 100, 2.5L, -10, 0.1L, 1234.5678L, 1E-7L, 3.25E12L };
    for (long double value : values) {
        for (const std::string &text : { ExtendedToFixedText(value, 15, 4), ExtendedToText(value, 15, 0),
                 ExtendedToText(value, 4, 4) }) {
            long double back = 0;
            ASSERT_TRUE(TextToExtended(text, back)) << text;
            EXPECT_EQ(ExtendedToText(back, 15, 0), ExtendedToText(std::stold(text), 15, 0)) << text;
        }
    }
}

} // namespace
} // namespace vardel

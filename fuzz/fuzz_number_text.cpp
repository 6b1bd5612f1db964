// libFuzzer target for the number text. Input layout:
//   byte 0   bit 0: decimal symbol "," instead of "."; bit 1: the rest is the
//            10 bytes of an extended value rather than a text
//   byte 1   decimals for the fixed writer
//   byte 2   precision, byte 3 exponent digits (for a second general text)
//   rest     the text (or the value's bytes)
// Checks: nothing crashes or trips a sanitizer; a general text at precision
// 15 has at most 23 characters; every text the reader accepted reads back
// after a write at precision 15, general or fixed; the reader leaves the
// rounding mode and the flags as it found them.
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "model/fpu.h"
#include "model/number_text.h"

namespace {

[[noreturn]] void Fail(const char *what, const std::string &text)
{
    std::fprintf(stderr, "fuzz_number_text: %s: \"%s\"\n", what, text.c_str());
    std::abort();
}

bool Read(const std::string &text, long double &value)
{
    const int rounding = std::fegetround();
    const int flags = std::fetestexcept(FE_ALL_EXCEPT);
    const bool accepted = vardel::TextToExtended(text, value);
    if (std::fegetround() != rounding || std::fetestexcept(FE_ALL_EXCEPT) != flags)
        Fail("reader changed the floating-point environment", text);
    return accepted;
}

bool IsSpecial(const std::string &text)
{
    return text.ends_with("INF") || text == "NAN";
}

// Writes value every way; reread tells whether the precision-15 texts must
// be accepted again.
void WriteAll(long double value, int decimals, int precision, int exponentDigits, bool reread)
{
    const std::string general = vardel::ExtendedToText(value, 15, 0);
    if (general.size() > 23)
        Fail("general text longer than 23 characters", general);
    const std::string fixed = vardel::ExtendedToFixedText(value, 15, decimals);
    const std::string other = vardel::ExtendedToText(value, precision, exponentDigits);
    const std::string otherFixed = vardel::ExtendedToFixedText(value, precision, decimals);
    if (other.size() >= 64 || otherFixed.size() >= 64 || fixed.size() >= 64)
        Fail("text overran its buffer", other + " " + otherFixed + " " + fixed);
    const vardel::DecimalForm form = vardel::ExtendedToDecimal(value, precision, decimals);
    const std::size_t length = strnlen(form.digits, sizeof form.digits);
    if (length > 18 || (length > 0 && (form.digits[0] == '0' || form.digits[length - 1] == '0')))
        Fail("digit string not normalised", form.digits);
    if (!reread)
        return;
    for (const std::string &text : { general, fixed }) {
        long double back = 0;
        if (!IsSpecial(text) && !Read(text, back))
            Fail("written text rejected", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool initialised = (vardel::InitFloatingPoint(), true);
    (void)initialised;
    if (size < 4)
        return 0;
    const std::uint8_t mode = data[0];
    const int decimals = data[1] % 24 - 2; // -2..21: past both ends of 0..18
    const int precision = data[2] % 24 - 2; // clamped by the writers
    const int exponentDigits = data[3] % 8 - 1;
    data += 4;
    size -= 4;
    vardel::SetDecimalSymbol(mode & 1 ? ',' : '.');

    if (mode & 2) {
        if (size < 10)
            return 0;
        long double value = 0;
        std::memcpy(&value, data, 10); // any encoding, unnormals and pseudo-NaNs too
        WriteAll(value, decimals, precision, exponentDigits, false);
    } else {
        const std::string text(reinterpret_cast<const char *>(data), size);
        long double value = -7;
        if (Read(text, value))
            WriteAll(value, decimals, precision, exponentDigits, true);
        else if (value != -7)
            Fail("rejected text changed the value", text);
    }
    vardel::SetDecimalSymbol('.');
    return 0;
}

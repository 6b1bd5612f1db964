// Number texts of the survey window, its chart and its report: the model's
// digits with the process's decimal symbol, through the one conversion to
// widgets (NumberTextToQString), so a symbol beyond ASCII shows as itself.
//   FixedText(12.345, 1)     -> u"12.3"   (u"12·3" with a middle dot)
//   GeneralText(1.5e10, 4)   -> u"1.5E10"
#pragma once

#include "controls/NumberText.h"
#include "model/number_text.h"

#include <QString>

namespace vardel {

// `decimals` digits after the decimal symbol.
inline QString FixedText(long double value, int decimals)
{
    return NumberTextToQString(ExtendedToFixedText(value, 15, decimals));
}

// The shortest text of at most `digits` significant digits.
inline QString GeneralText(long double value, int digits)
{
    return NumberTextToQString(ExtendedToText(value, digits, 0));
}

} // namespace vardel

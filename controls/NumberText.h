// Number texts on their way from the model to a widget. The model writes one
// byte per character, and its decimal symbol is the locale's symbol as its
// Latin-1 code (U+00B7 MIDDLE DOT -> '\xB7'), so the bytes are Latin-1, not
// UTF-8. Every widget that shows a number takes it through this conversion:
//   "0.5"         -> u"0.5"
//   "0" "\xB7" "5" -> u"0·5"   (read as UTF-8: "0\uFFFD5")
#pragma once

#include <QString>
#include <string_view>

namespace vardel {

inline QString NumberTextToQString(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace vardel

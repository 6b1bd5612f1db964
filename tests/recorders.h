// Stand-ins for the desktop that the widget tests share. While a recorder
// lives, the error box and the shell's "open" are recorded instead of shown,
// so no real message box or viewer appears under test; PinDecimalSymbol fixes
// the number texts' decimal symbol whatever the machine's locale says.
#pragma once

#include "model/number_text.h"
#include "platform/Platform.h"

#include <QScopeGuard>
#include <QStringList>

namespace vardel::test {

// Every error box shown while it lives: its caption and its text.
class TErrorBoxRecorder
{
public:
    TErrorBoxRecorder()
    {
        platform::SetErrorBoxHook([this](const QString &caption, const QString &text) {
            Captions << caption;
            Texts << text;
        });
    }
    ~TErrorBoxRecorder() { platform::SetErrorBoxHook({}); }
    TErrorBoxRecorder(const TErrorBoxRecorder &) = delete;
    TErrorBoxRecorder &operator=(const TErrorBoxRecorder &) = delete;

    QStringList Captions;
    QStringList Texts;
};

// Every target handed to the shell's "open" while it lives.
class TShellOpenRecorder
{
public:
    TShellOpenRecorder()
    {
        platform::SetShellOpenHook([this](const QString &target) { Targets << target; });
    }
    ~TShellOpenRecorder() { platform::SetShellOpenHook({}); }
    TShellOpenRecorder(const TShellOpenRecorder &) = delete;
    TShellOpenRecorder &operator=(const TShellOpenRecorder &) = delete;

    QStringList Targets;
};

// Sets the decimal symbol until the returned guard goes out of scope.
//   const auto comma = PinDecimalSymbol(',');
[[nodiscard]] inline auto PinDecimalSymbol(char symbol)
{
    const char old = DecimalSymbol();
    SetDecimalSymbol(symbol);
    return qScopeGuard([old] { SetDecimalSymbol(old); });
}
// The guard's type, for a fixture member.
using TDecimalSymbolPin = decltype(PinDecimalSymbol('.'));

} // namespace vardel::test

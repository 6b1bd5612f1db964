#include "controls/Color.h"

namespace vardel {

QColor TColor::ToQColor(const QPalette &palette) const
{
    if (!IsSystem())
        return QColor(int(FValue & 0xFF), int(FValue >> 8 & 0xFF), int(FValue >> 16 & 0xFF));

    // The system colours the windows use, by their index, mapped onto the
    // palette roles that play the same part on this desktop.
    switch (SystemIndex()) {
    case 2:
        return palette.color(QPalette::Active, QPalette::Highlight); // active caption
    case 5:
        return palette.color(QPalette::Base); // window background
    case 6:
        return palette.color(QPalette::WindowText); // window frame
    case 8:
        return palette.color(QPalette::Text); // window text
    case 13:
        return palette.color(QPalette::Highlight);
    case 14:
        return palette.color(QPalette::HighlightedText);
    case 15:
        return palette.color(QPalette::Button); // button face
    case 16:
        return palette.color(QPalette::Dark); // button shadow
    case 18:
        return palette.color(QPalette::ButtonText);
    case 20:
        return palette.color(QPalette::Light); // button highlight
    case 23:
        return palette.color(QPalette::ToolTipText);
    case 24:
        return palette.color(QPalette::ToolTipBase); // info background
    default:
        return palette.color(QPalette::Window);
    }
}

} // namespace vardel

// A colour as the windows store it: a 32-bit value that is either an RGB colour
// laid out as 0x00BBGGRR, or a system colour (high byte 0xFF, low byte the
// index of the system colour) that is looked up in the palette when drawn, so
// that it follows the desktop's theme.
//
//   TColor(0x0000FFFF).ToQColor(palette)   -> yellow (255, 255, 0)
//   clWindow.ToQColor(palette)             -> palette.color(QPalette::Base)
#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

namespace vardel {

class TColor
{
public:
    constexpr TColor() = default;
    constexpr explicit TColor(std::uint32_t value)
        : FValue(value)
    {
    }

    static constexpr TColor FromRgb(int r, int g, int b)
    {
        return TColor(std::uint32_t(r & 0xFF) | std::uint32_t(g & 0xFF) << 8 | std::uint32_t(b & 0xFF) << 16);
    }

    constexpr std::uint32_t Value() const { return FValue; }
    constexpr bool IsSystem() const { return (FValue >> 24) == 0xFF; }
    constexpr int SystemIndex() const { return int(FValue & 0xFF); }

    // RGB colours map directly; system colours come from the palette's
    // nearest role (see Color.cpp).
    QColor ToQColor(const QPalette &palette = QPalette()) const;

    friend constexpr bool operator==(TColor, TColor) = default;

private:
    std::uint32_t FValue = 0;
};

inline constexpr TColor clBlack { 0x00000000 };
inline constexpr TColor clWhite { 0x00FFFFFF };
inline constexpr TColor clRed { 0x000000FF };
inline constexpr TColor clBlue { 0x00FF0000 };
inline constexpr TColor clNavy { 0x00800000 };
inline constexpr TColor clYellow { 0x0000FFFF };
inline constexpr TColor clAqua { 0x00FFFF00 };
inline constexpr TColor clSilver { 0x00C0C0C0 };
inline constexpr TColor clMedGray { 0x00A4A0A0 };
inline constexpr TColor clOlive { 0x00008080 };

inline constexpr TColor clActiveCaption { 0xFF000002 };
inline constexpr TColor clWindow { 0xFF000005 };
inline constexpr TColor clWindowFrame { 0xFF000006 };
inline constexpr TColor clHighlight { 0xFF00000D };
inline constexpr TColor clBtnFace { 0xFF00000F };
inline constexpr TColor clInfoBk { 0xFF000018 };

} // namespace vardel

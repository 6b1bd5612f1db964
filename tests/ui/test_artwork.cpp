// The embedded pictures and fonts: sizes, the pixels the main window's
// controls rely on, transparency, and the window font's metrics.
#include "ui/Artwork.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

namespace vardel {
namespace {

QImage Load(const QString &name, bool twice = false)
{
    return QImage(QStringLiteral(":/pictures/%1%2.png").arg(name, twice ? QStringLiteral("@2x") : QString()))
        .convertToFormat(QImage::Format_ARGB32);
}

TEST(Artwork, EveryPictureIsEmbeddedAtItsSizeAndTwice)
{
    const std::map<QString, QSize> sizes = {
        {"Image1", {812, 428}}, {"Image2", {256, 284}}, {"Image3", {256, 284}},
        {"Image4", {256, 284}}, {"PaperGlyph", {50, 50}}, {"MAINICON", {32, 32}}};
    for (const QString &name : PictureNames()) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(Load(name).size(), sizes.at(name));
        EXPECT_EQ(Load(name, true).size(), sizes.at(name) * 2);
        EXPECT_EQ(Picture(name).deviceIndependentSize().toSize(), sizes.at(name));
    }
    EXPECT_TRUE(Picture("Image5").isNull());
}

// The text cells of the design fonts at 96 dpi, which the controls' sizes
// depend on (the spin edit's minimum height is 13 + 3 + 4 + 5 + 3 = 28), and
// the widths of labels whose stored sizes were measured with that font.
TEST(Artwork, DesignFontsHaveTheDesignTextCell)
{
    InstallEmbeddedFonts();
    struct Case { const char *family; int height; bool bold; int cell; };
    const Case cases[] = {
        {"MS Sans Serif", 12, true, 13},  // the main window, the spin edits, the link label
        {"MS Sans Serif", 11, false, 13}, // the About window
        {"MS Sans Serif", 11, true, 13},
        {"Verdana", 16, true, 19},        // the main window's panel caption
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.height));
        EXPECT_EQ(QFontMetrics(DesignFont(c.family, c.height, c.bold)).height(), c.cell);
    }
    EXPECT_EQ(QFontInfo(DesignFont("MS Sans Serif", 12, true)).family(), "Vardel Window Sans");
    EXPECT_EQ(QFontInfo(DesignFont("Verdana", 16, true)).family(), "DejaVu Sans");
    // A widget that names the design family itself gets the same font.
    QFont named("MS Sans Serif");
    named.setPixelSize(12);
    named.setBold(true);
    EXPECT_EQ(QFontMetrics(named).height(), 13);
}

// The main window's labels have stored widths that fit their texts exactly.
TEST(Artwork, WindowFontFitsTheStoredLabelWidths)
{
    struct Case { const char *text; int width; };
    const Case cases[] = {
        {"Unloaded asphalt layer", 131}, {"Loaded asphalt layer", 119},
        {"Asphalt concrete layer ", 132}, {"(Deflection basin)", 101},
    };
    const QFontMetrics metrics(DesignFont("MS Sans Serif", 12, true));
    for (const Case &c : cases)
        EXPECT_EQ(metrics.horizontalAdvance(QString::fromLatin1(c.text)), c.width) << c.text;
}

} // namespace
} // namespace vardel

// The embedded pictures and fonts: sizes, the pixels the main window's
// controls rely on, transparency, and the window font's metrics.
#include "ui/Artwork.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMargins>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

namespace vardel {
namespace {

QImage Load(const QString &name, bool twice = false)
{
    return QImage(QStringLiteral(":/pictures/%1%2.png").arg(name, twice ? QStringLiteral("@2x") : QString()))
        .convertToFormat(QImage::Format_ARGB32);
}

// The colours the drawings are made of.
const QColor kBlack(0, 0, 0), kWhite(255, 255, 255), kDimBlue(16, 16, 255), kDimRed(255, 33, 33),
    kLightGrey(198, 198, 198), kMidGrey(128, 128, 128), kYellow(255, 255, 0), kBlue(0, 0, 255),
    kOrange(255, 83, 12), kRed(255, 0, 0), kGreen(0, 244, 21), kStrainsYellow(255, 253, 21),
    kNeutralGrey(175, 175, 175), kNeutralText(149, 149, 149);

// A pixel counts as the colour only if it is fully opaque and each channel is within the
// tolerance. For example, (20, 20, 250) against kDimBlue (16, 16, 255) at tolerance 24 differs by
// 4, 4 and 5, so it matches. A pixel with alpha 254 never matches, whatever its channels.
bool Near(QColor a, QColor b, int tolerance)
{
    return a.alpha() == 255 && std::abs(a.red() - b.red()) <= tolerance
        && std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The smallest rectangle holding every pixel of a colour inside a search area.
QRect BoundingBox(const QImage &image, QColor colour, int tolerance, QRect area)
{
    // Starts as a null QRect, and uniting a null rect with a pixel rect gives the pixel rect, so
    // the first match sets the box. If no pixel matches, the result stays null and fails any box
    // comparison.
    QRect box;
    // QRect's right() and bottom() are inclusive, hence the <= bounds. The area must lie inside
    // the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Near(image.pixelColor(x, y), colour, tolerance))
                box |= QRect(x, y, 1, 1);
    return box;
}

// One expected colour at one pixel of a 1x picture; `what` is used only in the failure message.
struct PixelCase
{
    const char *picture;
    const char *what;
    int x, y;
    QColor colour;
};
// A search area and the bounding box the colour's pixels are expected to fill inside it, with a
// tolerance per case, since text and symbols are matched more loosely than plain lines.
struct BoxCase
{
    const char *picture;
    const char *what;
    QColor colour;
    int tolerance;
    QRect area, expected;
};

// Takes the x range first, then the y range, both inclusive, because QRect(QPoint, QPoint)
// includes both corners. For example, Span(593, 675, 295, 312) is 83 pixels wide and 18 tall.
QRect Span(int x0, int x1, int y0, int y1)
{
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

TEST(Artwork, EveryPictureIsEmbeddedAtItsSizeAndTwice)
{
    // Sizes in logical pixels, keyed by resource name.
    const std::map<QString, QSize> sizes
        = { { "Image1", { 812, 428 } }, { "Image2", { 256, 284 } }, { "Image3", { 256, 284 } },
              { "Image4", { 256, 284 } }, { "PaperGlyph", { 50, 50 } }, { "MAINICON", { 32, 32 } } };
    // sizes.at throws std::out_of_range for a name missing from the map, so a picture added to
    // PictureNames without an entry here fails the test.
    for (const QString &name : PictureNames()) {
        SCOPED_TRACE(name.toStdString());
        // ASSERT ends the test on a wrong base size, so the scaled checks below don't run against
        // a wrong reference.
        ASSERT_EQ(Load(name).size(), sizes.at(name));
        // QSize * 2 doubles both sides: 812x428 becomes 1624x856 for the @2x file.
        EXPECT_EQ(Load(name, true).size(), sizes.at(name) * 2);
        // deviceIndependentSize divides by the pixmap's device pixel ratio, so the picture lays
        // out at its 1x size whichever file backs it.
        EXPECT_EQ(Picture(name).deviceIndependentSize().toSize(), sizes.at(name));
    }
    // A name outside PictureNames gives a null pixmap instead of an error.
    EXPECT_TRUE(Picture("Image5").isNull());

    // On a screen with a device pixel ratio of 2 (or 1.5) the 2x rendering is used.
    for (qreal ratio : { 1.5, 2.0 }) {
        // Both 1.5 and 2.0 choose the @2x file and report a ratio of 2, not the requested 1.5.
        const QPixmap sharp = Picture("Image1", ratio);
        EXPECT_EQ(sharp.size(), QSize(1624, 856));
        EXPECT_EQ(sharp.devicePixelRatio(), 2);
        EXPECT_EQ(sharp.deviceIndependentSize().toSize(), QSize(812, 428));
    }
    // Ratio 1 gives the 1x file unchanged.
    EXPECT_EQ(Picture("Image1", 1).size(), QSize(812, 428));
    EXPECT_EQ(Picture("Image1", 1).devicePixelRatio(), 1);
}

// A prefetched picture is the picture: the same pixels and ratio as one
// decoded when asked for, taken once, and only at the ratio it was decoded
// for.
TEST(Artwork, PrefetchedPictureIsThePicture)
{
    // Decoded without any prefetch, as the reference the prefetched pixels must equal.
    const QImage decoded = Picture("Image1", 1).toImage();
    PrefetchPicture("Image1"); // at the offscreen screen's ratio, 1
    PrefetchPicture("Image2"); // one at a time: ignored
    const QPixmap sharp = Picture("Image1", 2); // another ratio leaves the prefetch alone
    EXPECT_EQ(sharp.size(), QSize(1624, 856));
    // This request, at the prefetch's own ratio of 1, is the one that takes the prefetched Image1.
    const QPixmap taken = Picture("Image1", 1);
    EXPECT_EQ(taken.devicePixelRatio(), 1);
    EXPECT_EQ(taken.toImage(), decoded);
    EXPECT_EQ(Picture("Image1", 1).toImage(), decoded); // decoded again once taken

    PrefetchPicture("Image5"); // unknown: nothing starts
    PrefetchPicture("Image2");
    DropPrefetchedPicture(); // waits for the decoding nobody took
}

// Pixels the main window's controls are placed against, and the main lines
// of the section diagrams.
TEST(Artwork, ElementsLieWhereTheWindowsExpectThem)
{
    // Coordinates are in 1x pixels. Several cases check both rows of a two-pixel line, or the
    // pixel just beside it, so that a line shifted by one pixel fails.
    const PixelCase cases[] = {
        { "Image1", "surface line, upper row", 300, 147, kBlack },
        { "Image1", "surface line, lower row", 300, 148, kBlack },
        { "Image1", "above the surface line", 300, 146, kWhite },
        { "Image1", "surface line at the right edge", 811, 147, kBlack },
        { "Image1", "surface line starts at 48", 47, 147, kWhite },
        { "Image1", "Line2's tip on the surface line", 296, 147, kBlack },
        { "Image1", "loaded layer's top edge under Line3's tip", 351, 176, kBlack },
        { "Image1", "loaded layer's top edge under Line3's tip", 351, 177, kBlack },
        { "Image1", "Line3's tip, one pixel above the layer", 351, 175, kWhite },
        { "Image1", "layer fill at its left end", 100, 166, kLightGrey },
        { "Image1", "layer bottom edge at its left end", 48, 183, kBlack },
        { "Image1", "h arrow shaft", 21, 100, kDimBlue },
        { "Image1", "h arrow shaft", 22, 230, kDimBlue },
        { "Image1", "h tick on the surface", 12, 147, kDimBlue },
        { "Image1", "h tick on the layer's bottom", 31, 183, kDimBlue },
        { "Image1", "z reference line", 49, 120, kLightGrey },
        { "Image1", "z arrow", 300, 134, kDimRed },
        { "Image1", "z arrow", 300, 135, kDimRed },
        { "Image1", "basin's lowest point on the circle", 636, 266, kDimBlue },
        { "Image1", "circle's left extreme", 466, 97, kDimBlue },
        { "Image1", "circle's right extreme", 805, 97, kDimBlue },
        { "Image1", "inside the circle", 700, 40, kWhite },
        { "Image1", "L arrow", 630, 82, kDimBlue },
        { "Image1", "L extension line", 545, 100, kLightGrey },
        { "Image1", "L extension line", 724, 100, kLightGrey },
        { "Image1", "d1 arrow", 545, 193, kDimRed },
        { "Image1", "d2 arrow", 636, 208, kDimRed },
        { "Image1", "N arrow", 636, 277, kDimBlue },
        { "Image1", "neutral line", 636, 287, kMidGrey },
        { "Image1", "N leader", 450, 333, kDimBlue },
        { "Image1", "N leader", 600, 277, kDimBlue },
        { "Image1", "strain arrow", 634, 305, kYellow },
        { "Image1", "b extension line", 527, 360, kLightGrey },
        { "Image1", "b extension line", 743, 360, kLightGrey },
        { "Image1", "b arc's lowest point", 636, 372, kDimBlue },
        { "Image1", "empty lower-left area", 100, 400, kWhite },

        { "Image2", "layer top line", 200, 83, kBlack },
        { "Image2", "layer bottom line", 200, 232, kBlack },
        { "Image2", "axis", 134, 120, kBlack },
        { "Image2", "thickness arrow", 36, 150, kBlack },
        { "Image2", "neutral line", 45, 158, kNeutralGrey },
        { "Image2", "compression arrow", 120, 92, kBlue },
        { "Image2", "traction arrow", 140, 177, kOrange },
        { "Image2", "load bar", 100, 35, kGreen },
        { "Image2", "strains arrow", 125, 233, kStrainsYellow },

        { "Image3", "layer top line", 200, 90, kBlack },
        { "Image3", "layer bottom line", 200, 239, kBlack },
        { "Image3", "axis", 76, 150, kBlack },
        { "Image3", "neutral line above the layer", 60, 67, kNeutralGrey },
        { "Image3", "traction arrow", 150, 229, kOrange },
        { "Image3", "strains arrow", 68, 240, kStrainsYellow },

        { "Image4", "layer top line", 100, 69, kBlack },
        { "Image4", "layer bottom line", 100, 218, kBlack },
        { "Image4", "axis", 202, 150, kBlack },
        { "Image4", "thickness arrow", 18, 150, kBlack },
        { "Image4", "neutral line below the layer", 14, 255, kNeutralGrey },
        { "Image4", "compression arrow", 190, 75, kBlue },
        { "Image4", "strains arrow", 190, 219, kStrainsYellow },
    };
    // Caches each picture so that it is decoded once for all its cases. operator[] inserts a null
    // image on first use, hence the isNull check.
    std::map<QString, QImage> images;
    for (const PixelCase &c : cases) {
        QImage &image = images[c.picture];
        if (image.isNull())
            image = Load(c.picture);
        // A tolerance of 24 absorbs small colour drift in the drawings. On failure the message
        // gives the colour actually found, as its #rrggbb name.
        EXPECT_TRUE(Near(image.pixelColor(c.x, c.y), c.colour, 24))
            << c.picture << ", " << c.what << " at (" << c.x << ", " << c.y << "): got "
            << image.pixelColor(c.x, c.y).name().toStdString();
    }
}

// Labels and symbols occupy the areas given for them, within 2 pixels.
TEST(Artwork, LabelsAndSymbolsFillTheirAreas)
{
    // A larger tolerance admits lighter, mixed edge pixels and so widens the box found; each
    // expected box was taken at the tolerance beside it.
    const BoxCase cases[] = {
        { "Image1", "strain arrow fill", kYellow, 10, Span(570, 700, 285, 325), Span(593, 675, 295, 312) },
        { "Image1", "b arc", kDimBlue, 60, Span(515, 760, 338, 385), Span(530, 740, 345, 373) },
        { "Image1", "strain symbol", kBlack, 90, Span(540, 591, 308, 345), Span(555, 590, 310, 331) },
        { "Image1", "R pointer", kDimBlue, 60, Span(495, 540, 9, 50), Span(496, 528, 10, 38) },

        { "Image2", "ASPHALT LAYER", kBlack, 90, Span(5, 27, 90, 226), Span(13, 22, 108, 216) },
        { "Image2", "COMPRESSION", kBlue, 80, Span(138, 160, 80, 160), Span(140, 146, 89, 153) },
        { "Image2", "TRACTION", kRed, 60, Span(115, 131, 165, 230), Span(122, 128, 174, 220) },
        { "Image2", "NEUTRAL LINE", kNeutralText, 20, Span(165, 255, 161, 180), Span(175, 243, 164, 170) },
        { "Image2", "load symbol", kGreen, 60, Span(0, 255, 0, 82), Span(83, 184, 28, 80) },
        { "Image2", "strains arrow and box", kStrainsYellow, 60, Span(90, 180, 222, 270),
            Span(109, 158, 226, 256) },

        { "Image3", "ASPHALT LAYER", kBlack, 90, Span(5, 27, 97, 233), Span(13, 22, 115, 217) },
        { "Image3", "TRACTION", kRed, 60, Span(58, 73, 130, 200), Span(65, 71, 142, 188) },
        { "Image3", "NEUTRAL LINE", kNeutralText, 20, Span(160, 255, 50, 64), Span(172, 240, 55, 61) },
        { "Image3", "load symbol", kGreen, 60, Span(0, 255, 0, 60), Span(26, 127, 6, 56) },
        { "Image3", "strains arrow and box", kStrainsYellow, 60, Span(30, 130, 228, 275),
            Span(52, 101, 233, 262) },

        { "Image4", "ASPHALT LAYER", kBlack, 90, Span(28, 46, 80, 212), Span(32, 41, 96, 199) },
        { "Image4", "COMPRESSION", kBlue, 80, Span(205, 225, 100, 190), Span(208, 214, 109, 173) },
        { "Image4", "NEUTRAL LINE", kNeutralText, 20, Span(0, 100, 240, 253), Span(10, 78, 246, 252) },
        { "Image4", "load symbol", kGreen, 60, Span(0, 255, 0, 66), Span(150, 251, 14, 64) },
        { "Image4", "strains arrow and box", kStrainsYellow, 60, Span(160, 255, 208, 245),
            Span(178, 254, 212, 238) },
    };
    for (const BoxCase &c : cases) {
        // Loads the picture again for each case; BoundingBox scans only the case's area.
        const QRect box = BoundingBox(Load(c.picture), c.colour, c.tolerance, c.area);
        // QMargins serves only as a holder for the four signed edge differences between the found
        // box and the expected one.
        const QMargins difference(box.left() - c.expected.left(), box.top() - c.expected.top(),
            box.right() - c.expected.right(), box.bottom() - c.expected.bottom());
        // The largest absolute edge error decides the case. For example, a found box of x 591..676
        // against an expected 593..675 gives -2 and +1, so the worst is 2 and it passes; a left
        // edge of 590 would give 3 and fail.
        const int worst = std::max({ std::abs(difference.left()), std::abs(difference.top()),
            std::abs(difference.right()), std::abs(difference.bottom()) });
        // The message prints the box actually found, so that an expected rectangle can be updated
        // from it.
        EXPECT_LE(worst, 2) << c.picture << ", " << c.what << ": x " << box.left() << ".." << box.right()
                            << ", y " << box.top() << ".." << box.bottom();
    }
}

// The glyph's background and the icon's outside are transparent, so the
// button face and the title bar show through; the drawings are opaque.
TEST(Artwork, TransparencyOfGlyphAndIcon)
{
    // k maps 1x coordinates into the @2x image. For example, the corner (49, 49) becomes (98, 98),
    // the top-left pixel of its 2x2 block in the 100x100 image.
    for (bool twice : { false, true }) {
        const int k = twice ? 2 : 1;
        const QImage glyph = Load("PaperGlyph", twice);
        for (QPoint corner : { QPoint(0, 0), QPoint(49, 0), QPoint(0, 49), QPoint(49, 49) })
            EXPECT_EQ(glyph.pixelColor(corner * k).alpha(), 0) << corner.x() << "," << corner.y();
        EXPECT_EQ(glyph.pixelColor(QPoint(25, 40) * k).alpha(), 255) << "the sheet";
        EXPECT_TRUE(Near(glyph.pixelColor(QPoint(8, 10) * k), QColor(200, 30, 25), 60)) << "the red banner";
        // The bounding box of all near-white pixels must not reach into the leftmost strip, 3k
        // wide and full height. Since the box covers every white pixel, this means no white pixel
        // at all lies in that strip.
        EXPECT_EQ(
            BoundingBox(glyph, kWhite, 40, QRect(QPoint(0, 0), glyph.size())) & QRect(0, 0, 3 * k, 50 * k),
            QRect());

        const QImage icon = Load("MAINICON", twice);
        // (3, 3) is one of the transparent points named `outside`, inward from the top-left
        // corner.
        for (QPoint outside : { QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31), QPoint(3, 3) })
            EXPECT_EQ(icon.pixelColor(outside * k).alpha(), 0) << outside.x() << "," << outside.y();
        EXPECT_TRUE(Near(icon.pixelColor(QPoint(16, 1) * k), kBlack, 40)) << "the ring";
        EXPECT_TRUE(Near(icon.pixelColor(QPoint(16, 6) * k), kWhite, 40)) << "the disc";
        EXPECT_TRUE(Near(icon.pixelColor(QPoint(16, 16) * k), kBlack, 40)) << "the cross";
        EXPECT_TRUE(Near(icon.pixelColor(QPoint(10, 10) * k), kBlack, 40)) << "the cross";
        EXPECT_TRUE(Near(icon.pixelColor(QPoint(16, 10) * k), kWhite, 40)) << "between the strokes";

        // Read raw, without Load: converting to ARGB32 would always give an alpha channel, so only
        // the stored format shows whether the drawing is opaque.
        for (const char *drawing : { "Image1", "Image2", "Image3", "Image4" })
            EXPECT_FALSE(QImage(QStringLiteral(":/pictures/%1%2.png").arg(drawing, twice ? "@2x" : ""))
                             .hasAlphaChannel())
                << drawing;
    }
    // The application icon offers 32 and 64, which are the 1x and @2x sizes of the 32x32 MAINICON.
    EXPECT_FALSE(ApplicationIcon().pixmap(32, 32).isNull());
    EXPECT_EQ(ApplicationIcon().availableSizes(), QList<QSize>({ QSize(32, 32), QSize(64, 64) }));
}

// The 2x rendering is the same drawing: a 2x2 block of it matches the 1x pixel
// on the crisp lines.
TEST(Artwork, TwiceRenderingMatchesTheDrawing)
{
    // Both renderings of the same drawing; each sample point is chosen on a crisp line or flat
    // fill, where scaling leaves the colour unchanged.
    const QImage once = Load("Image1"), twice = Load("Image1", true);
    for (QPoint p : { QPoint(300, 147), QPoint(300, 148), QPoint(21, 100), QPoint(300, 134), QPoint(100, 166),
             QPoint(300, 146), QPoint(636, 266) }) {
        // Checks the two diagonal pixels of the 2x2 block at p * 2. For example, (300, 147) maps
        // to (600, 294) and (601, 295).
        for (QPoint d : { QPoint(0, 0), QPoint(1, 1) })
            EXPECT_TRUE(Near(twice.pixelColor(p * 2 + d), once.pixelColor(p), 40)) << p.x() << "," << p.y();
    }
}

// The text cells of the design fonts at 96 dpi, which the controls' sizes
// depend on (the spin edit's minimum height is 13 + 3 + 4 + 5 + 3 = 28), and
// the widths of labels whose stored sizes were measured with that font.
TEST(Artwork, DesignFontsHaveTheDesignTextCell)
{
    // Installs the embedded fonts before any metrics are taken, so that the design family names
    // resolve to them.
    InstallEmbeddedFonts();
    struct Case
    {
        const char *family;
        int height;
        bool bold;
        int cell;
    };
    // Each case gives a requested pixel height and boldness, and the line height the font must
    // report for it.
    const Case cases[] = {
        { "MS Sans Serif", 12, true, 13 }, // the main window, the spin edits, the link label
        { "MS Sans Serif", 11, false, 13 }, // the About window
        { "MS Sans Serif", 11, true, 13 }, { "Verdana", 16, true, 19 }, // the main window's panel caption
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.height));
        EXPECT_EQ(QFontMetrics(DesignFont(c.family, c.height, c.bold)).height(), c.cell);
    }
    // The design family name is served by the embedded window font.
    EXPECT_EQ(QFontInfo(DesignFont("MS Sans Serif", 12, true)).family(), "Vardel Window Sans");
    // Verdana is served by DejaVu Sans.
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
    struct Case
    {
        const char *text;
        int width;
    };
    const Case cases[] = {
        { "Unloaded asphalt layer", 131 },
        { "Loaded asphalt layer", 119 },
        { "Asphalt concrete layer ", 132 },
        { "(Deflection basin)", 101 },
    };
    // The main window's font: 12-pixel bold in the design family.
    const QFontMetrics metrics(DesignFont("MS Sans Serif", 12, true));
    // horizontalAdvance includes trailing spaces, so "Asphalt concrete layer " is measured with
    // its final space.
    for (const Case &c : cases)
        EXPECT_EQ(metrics.horizontalAdvance(QString::fromLatin1(c.text)), c.width) << c.text;
}

} // namespace
} // namespace vardel

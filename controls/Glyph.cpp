/*
 * Converts the glyph to ARGB32 first, so each scan line can be read as QRgb, then turns every
 * pixel that matches the bottom-left one into transparent black.
 */
#include "controls/Glyph.h"

namespace vardel {

QImage TransparentGlyph(const QImage &glyph)
{
    if (glyph.isNull())
        return {};
    QImage image = glyph.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return image;
}

} // namespace vardel

// Glyphs drawn on an opaque background whose colour the bottom-left pixel
// carries, the way button pictures are stored.
#pragma once

#include <QImage>

namespace vardel {

// The glyph as ARGB32 with every pixel of the bottom-left pixel's colour
// made fully transparent; a null image stays null:
//   black arrow on olive          ->  the black arrow on nothing
//   1 x 2, red above blue         ->  red above a transparent pixel
//   a key colour inside the shape ->  holes there too (every such pixel goes)
QImage TransparentGlyph(const QImage &glyph);

} // namespace vardel

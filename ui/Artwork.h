// The pictures and fonts that the program carries inside itself.
//
// The pictures are drawn as SVG under ui/resources/, rasterised at build time
// to their exact pixel sizes (and at twice that size for screens with a device
// pixel ratio of 2) and embedded as ":/pictures/<name>.png" and
// ":/pictures/<name>@2x.png". The windows were designed for "MS Sans Serif"
// and "Verdana"; free look-alikes are embedded under ":/fonts/" and those two
// family names are mapped onto them, so every machine lays the windows out
// the same way. Nothing is read from disk at run time.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace vardel {

// Registers the embedded fonts with the application's font database and maps
// "MS Sans Serif" and "Verdana" onto them. Idempotent; call it after the
// application object exists and before any window is created.
void InstallEmbeddedFonts();

// The embedded family that stands in for a design family:
//   "MS Sans Serif" -> "Vardel Window Sans" (Liberation Sans with the design
//   font's vertical metrics, made at build time), "Verdana" -> "DejaVu Sans";
// any other family is returned unchanged.
QString EmbeddedFamily(const QString &designFamily);

// The font a window definition means by a family, a character height in
// pixels (the height without internal leading) and boldness, e.g.
// ("MS Sans Serif", 12, true): its QFontMetrics::height(), the text cell,
// is 13 pixels at 96 dpi, as it was on the design machine.
QFont DesignFont(const QString &family, int characterHeightPx, bool bold);

// The names Picture() knows: "Image1", "Image2", "Image3", "Image4",
// "PaperGlyph", "MAINICON".
QStringList PictureNames();

// An embedded picture at its design size in device-independent pixels. When
// a screen has a device pixel ratio above 1 the 2x rendering is returned with
// devicePixelRatio 2. An unknown name gives a null pixmap.
QPixmap Picture(const QString &name);
// The same for a given device pixel ratio: above 1 gives the 2x rendering.
QPixmap Picture(const QString &name, qreal devicePixelRatio);

// Starts decoding Picture(name) (at the screens' device pixel ratio) on a
// thread of its own; the first Picture(name) at that ratio afterwards takes
// the result, waiting for what is left of the decoding. The main window's
// drawing thus decodes on a second core while the application loads its
// fonts. Call after the application object exists; one picture at a time
// (a second call before the first is taken does nothing); an unknown name
// does nothing.
void PrefetchPicture(const QString &name);
// Waits for a prefetched picture nobody took and drops it: call before the
// application object goes.
void DropPrefetchedPicture();

// The application icon MAINICON, round with a transparent outside, at 1x and 2x.
QIcon ApplicationIcon();

} // namespace vardel

#include "ui/Artwork.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <future>
#include <system_error>

namespace vardel {

namespace {

// The family the build gives the adjusted Liberation Sans (ui/resources/artwork.cmake).
const QString kWindowSans = QStringLiteral("Vardel Window Sans");
const QString kDejaVuSans = QStringLiteral("DejaVu Sans");

qreal HighestDevicePixelRatio()
{
    qreal ratio = 1;
    for (const QScreen *screen : QGuiApplication::screens())
        ratio = qMax(ratio, screen->devicePixelRatio());
    return ratio;
}

QString PicturePath(const QString &name, bool twice)
{
    return QStringLiteral(":/pictures/%1%2.png").arg(name, twice ? QStringLiteral("@2x") : QString());
}

// The picture PrefetchPicture is decoding, until Picture takes it.
struct TPrefetched
{
    QString path;
    std::future<QImage> image;
};

TPrefetched &prefetched()
{
    static TPrefetched picture;
    return picture;
}

} // namespace

void InstallEmbeddedFonts()
{
    // The font database needs the application object; without one, try again later.
    static bool installed = false;
    if (installed || !qGuiApp)
        return;
    installed = true;
    for (const char *file : { ":/fonts/VardelWindowSans-Regular.ttf", ":/fonts/VardelWindowSans-Bold.ttf",
             ":/fonts/DejaVuSans-Bold.ttf" })
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), kWindowSans);
    QFont::insertSubstitution(QStringLiteral("Verdana"), kDejaVuSans);
}

QString EmbeddedFamily(const QString &designFamily)
{
    if (designFamily.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0)
        return kWindowSans;
    if (designFamily.compare(QLatin1String("Verdana"), Qt::CaseInsensitive) == 0)
        return kDejaVuSans;
    return designFamily;
}

QFont DesignFont(const QString &family, int characterHeightPx, bool bold)
{
    InstallEmbeddedFonts();
    // The embedded fonts' em is the design's character height, so the pixel
    // size is that height; their metrics give the design's text cell.
    QFont font(EmbeddedFamily(family));
    font.setPixelSize(qMax(1, characterHeightPx));
    font.setBold(bold);
    return font;
}

QStringList PictureNames()
{
    return { QStringLiteral("Image1"), QStringLiteral("Image2"), QStringLiteral("Image3"),
        QStringLiteral("Image4"), QStringLiteral("PaperGlyph"), QStringLiteral("MAINICON") };
}

QPixmap Picture(const QString &name)
{
    return Picture(name, HighestDevicePixelRatio());
}

QPixmap Picture(const QString &name, qreal devicePixelRatio)
{
    if (!PictureNames().contains(name))
        return {};
    const bool twice = devicePixelRatio > 1;
    const QString path = PicturePath(name, twice);
    QPixmap pixmap;
    TPrefetched &ahead = prefetched();
    if (ahead.image.valid() && ahead.path == path)
        pixmap = QPixmap::fromImage(ahead.image.get()); // as QPixmap(path) converts what it reads
    else
        pixmap = QPixmap(path);
    pixmap.setDevicePixelRatio(twice ? 2 : 1);
    return pixmap;
}

void PrefetchPicture(const QString &name)
{
    TPrefetched &ahead = prefetched();
    if (ahead.image.valid() || !PictureNames().contains(name))
        return;
    ahead.path = PicturePath(name, HighestDevicePixelRatio() > 1);
    try {
        ahead.image
            = std::async(std::launch::async, [path = ahead.path] { return QImageReader(path).read(); });
    } catch (const std::system_error &) {
        // No thread to be had: Picture decodes it when asked, as without a prefetch.
    }
}

void DropPrefetchedPicture()
{
    TPrefetched &ahead = prefetched();
    if (ahead.image.valid())
        ahead.image.get();
}

QIcon ApplicationIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/pictures/MAINICON.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/pictures/MAINICON@2x.png"), QSize(64, 64));
    return icon;
}

} // namespace vardel

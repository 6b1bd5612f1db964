// Build-time helper for the embedded artwork and fonts. Two commands:
//
//   artwork_tool font <in.ttf> <out.ttf> <family> <ascender> <descender>
//       Copies a TrueType font under a new family name with new vertical
//       metrics (font units), so its text cell matches the design font's at the
//       sizes the windows use. The font's licence requires a new name for a
//       modified font; the new name also keeps it apart from an installed copy.
//
//   artwork_tool render <in.svg> <out.png> <width> <height> <scale> <font.ttf>...
//       Rasterises an SVG drawing to width*scale x height*scale pixels with the
//       given fonts only, so the result does not depend on the machine. Areas
//       the drawing leaves unpainted stay transparent.
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>
#include <map>
#include <vector>

namespace {

int Fail(const QString &message)
{
    std::fprintf(stderr, "artwork_tool: %s\n", qPrintable(message));
    return 1;
}

// Big-endian reads and writes; a read past the end gives 0 and a write past it
// is dropped, so a damaged font cannot make the tool touch foreign memory.
quint32 GetBytes(const QByteArray &data, qsizetype at, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | (at + i >= 0 && at + i < data.size() ? quint8(data.at(at + i)) : 0u);
    return value;
}

void PutBytes(QByteArray &data, qsizetype at, int count, quint32 value)
{
    for (int i = count - 1; i >= 0; --i, value >>= 8)
        if (at + i >= 0 && at + i < data.size())
            data[at + i] = char(value & 0xFF);
}

quint16 Get16(const QByteArray &data, qsizetype at)
{
    return quint16(GetBytes(data, at, 2));
}
quint32 Get32(const QByteArray &data, qsizetype at)
{
    return GetBytes(data, at, 4);
}
void Put16(QByteArray &data, qsizetype at, quint16 value)
{
    PutBytes(data, at, 2, value);
}
void Put32(QByteArray &data, qsizetype at, quint32 value)
{
    PutBytes(data, at, 4, value);
}

quint32 TableChecksum(const QByteArray &table)
{
    QByteArray padded = table;
    padded.append(QByteArray((4 - padded.size() % 4) % 4, '\0'));
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += Get32(padded, i);
    return sum;
}

// A name table holding the Windows-platform (3, 1) records of the original,
// with every "Liberation Sans"/"LiberationSans" replaced by the new family.
QByteArray RenamedNameTable(const QByteArray &name, const QString &family)
{
    const int count = Get16(name, 2);
    const int storage = Get16(name, 4);
    QString postScriptFamily = family;
    postScriptFamily.remove(QLatin1Char(' '));

    struct Record
    {
        quint16 platform, encoding, language, nameId;
        QByteArray text;
    };
    std::vector<Record> records;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 6 + 12 * i;
        Record r { Get16(name, at), Get16(name, at + 2), Get16(name, at + 4), Get16(name, at + 6), {} };
        if (r.platform != 3 || r.encoding != 1)
            continue;
        const QByteArray raw = name.mid(storage + Get16(name, at + 10), Get16(name, at + 8));
        QString text;
        for (qsizetype k = 0; k + 1 < raw.size(); k += 2)
            text.append(QChar(Get16(raw, k)));
        text.replace(QStringLiteral("Liberation Sans"), family);
        text.replace(QStringLiteral("LiberationSans"), postScriptFamily);
        for (QChar c : text) {
            r.text.append(char(c.unicode() >> 8));
            r.text.append(char(c.unicode() & 0xFF));
        }
        records.push_back(r);
    }

    QByteArray table(6 + 12 * qsizetype(records.size()), '\0');
    Put16(table, 2, quint16(records.size()));
    Put16(table, 4, quint16(table.size()));
    QByteArray strings;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const qsizetype at = 6 + 12 * qsizetype(i);
        Put16(table, at, records[i].platform);
        Put16(table, at + 2, records[i].encoding);
        Put16(table, at + 4, records[i].language);
        Put16(table, at + 6, records[i].nameId);
        Put16(table, at + 8, quint16(records[i].text.size()));
        Put16(table, at + 10, quint16(strings.size()));
        strings.append(records[i].text);
    }
    return table + strings;
}

int PatchFont(const QString &in, const QString &out, const QString &family, int ascender, int descender)
{
    QFile source(in);
    if (!source.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1").arg(in));
    QByteArray font = source.readAll();
    if (font.size() < 12)
        return Fail(QStringLiteral("%1 is not a TrueType font").arg(in));

    std::map<QByteArray, qsizetype> directory; // tag -> offset of its record
    const int tables = Get16(font, 4);
    for (int i = 0; i < tables; ++i) {
        const qsizetype record = 12 + 16 * i;
        directory[font.mid(record, 4)] = record;
    }
    for (const char *tag : { "hhea", "OS/2", "name", "head" })
        if (!directory.count(tag))
            return Fail(QStringLiteral("%1 has no %2 table").arg(in, QLatin1String(tag)));
    auto offsetOf = [&](const char *tag) { return qsizetype(Get32(font, directory[tag] + 8)); };

    // hhea: ascender, descender, lineGap. OS/2: typo ascender, descender and
    // line gap, then the Windows ascent and descent (both positive).
    const qsizetype hhea = offsetOf("hhea");
    Put16(font, hhea + 4, quint16(ascender));
    Put16(font, hhea + 6, quint16(-descender));
    const qsizetype os2 = offsetOf("OS/2");
    Put16(font, os2 + 68, quint16(ascender));
    Put16(font, os2 + 70, quint16(-descender));
    Put16(font, os2 + 74, quint16(ascender));
    Put16(font, os2 + 76, quint16(descender));

    // The renamed name table goes to the end of the file; the directory only
    // needs its new place and length.
    const qsizetype nameRecord = directory["name"];
    const QByteArray oldName = font.mid(offsetOf("name"), Get32(font, nameRecord + 12));
    const QByteArray newName = RenamedNameTable(oldName, family);
    font.append(QByteArray((4 - font.size() % 4) % 4, '\0'));
    Put32(font, nameRecord + 8, quint32(font.size()));
    Put32(font, nameRecord + 12, quint32(newName.size()));
    font.append(newName);
    font.append(QByteArray((4 - font.size() % 4) % 4, '\0'));

    // Table checksums, then the whole-file adjustment in head.
    const qsizetype head = offsetOf("head");
    Put32(font, head + 8, 0);
    for (const auto &[tag, record] : directory) {
        const QByteArray table = font.mid(Get32(font, record + 8), Get32(font, record + 12));
        Put32(font, record + 4, TableChecksum(table));
    }
    Put32(font, head + 8, 0xB1B0AFBAu - TableChecksum(font));

    QFile target(out);
    if (!target.open(QIODevice::WriteOnly) || target.write(font) != font.size())
        return Fail(QStringLiteral("cannot write %1").arg(out));
    return 0;
}

int Render(const QString &in, const QString &out, int width, int height, int scale, const QStringList &fonts)
{
    for (const QString &file : fonts)
        if (QFontDatabase::addApplicationFont(file) < 0)
            return Fail(QStringLiteral("cannot load font %1").arg(file));
    QSvgRenderer svg(in);
    if (!svg.isValid())
        return Fail(QStringLiteral("cannot read %1").arg(in));

    QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(
            QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        svg.render(&painter, QRectF(0, 0, image.width(), image.height()));
    }
    // Opaque drawings are stored without alpha, as the windows expect.
    bool opaque = true;
    for (int y = 0; y < image.height() && opaque; ++y)
        for (int x = 0; x < image.width() && opaque; ++x)
            opaque = qAlpha(image.pixel(x, y)) == 255;
    if (opaque)
        image = image.convertToFormat(QImage::Format_RGB32);
    if (!image.save(out, "PNG"))
        return Fail(QStringLiteral("cannot write %1").arg(out));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 7 && args[1] == QLatin1String("font"))
        return PatchFont(args[2], args[3], args[4], args[5].toInt(), args[6].toInt());
    if (args.size() >= 7 && args[1] == QLatin1String("render"))
        return Render(args[2], args[3], args[4].toInt(), args[5].toInt(), args[6].toInt(), args.mid(7));
    return Fail(QStringLiteral("usage: artwork_tool font <in> <out> <family> <ascender> <descender> | "
                               "render <in.svg> <out.png> <width> <height> <scale> <font>..."));
}

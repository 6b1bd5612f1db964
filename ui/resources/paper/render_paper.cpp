// Build-time tool: lays out the method's paper (paper.html and its SVG
// figures) on A4 pages and writes it as a PDF.
//
//   render_paper <source folder> <font folder> <output.pdf>
//
// The output is deterministic: the fonts come from files named here (not from
// whatever the machine's font configuration prefers), the figures stay vector
// drawings, and the creation date Qt's PDF writer stamps is replaced by a
// fixed one of the same length, so two builds give the same bytes.
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextObjectInterface>
#include <QTextTable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

constexpr int kResolution = 96; // layout units per inch
constexpr double kPointsPerInch = 72.0;
const char kFixedDate[] = "D:20040905000000"; // the congress's first day

// Draws an <img src="figure.svg" width="points"> as vector graphics; the
// height follows the drawing's own proportions.
class TSvgFigures : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit TSvgFigures(QString folder)
        : FFolder(std::move(folder))
    {
    }

    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        QSvgRenderer &svg = Renderer(image.name());
        const double width = image.width() * kResolution / kPointsPerInch;
        const QSizeF drawing = svg.viewBoxF().size();
        return QSizeF(width, width * drawing.height() / drawing.width());
    }

    void drawObject(
        QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) override
    {
        Renderer(format.toImageFormat().name()).render(painter, rect);
    }

private:
    QSvgRenderer &Renderer(const QString &name)
    {
        auto &svg = FRenderers[name];
        if (!svg) {
            svg = std::make_unique<QSvgRenderer>(FFolder + QLatin1Char('/') + name);
            if (!svg->isValid()) {
                std::fprintf(stderr, "render_paper: cannot read figure %s\n", qPrintable(name));
                std::exit(1);
            }
        }
        return *svg;
    }

    QString FFolder;
    std::map<QString, std::unique_ptr<QSvgRenderer>> FRenderers;
};

const char kStyle[] = R"(
p { margin-top: 0px; margin-bottom: 9px; }
li { margin-bottom: 5px; }
p.head { font-family: 'DejaVu Sans'; font-size: 12.5pt; font-weight: bold;
         margin-top: 16px; margin-bottom: 8px; }
p.title { font-family: 'DejaVu Sans'; font-size: 20pt; font-weight: bold;
          margin-top: 24px; margin-bottom: 10px; }
p.subtitle { font-size: 13pt; font-style: italic; margin-bottom: 18px; }
p.authors { font-size: 11pt; margin-bottom: 4px; }
p.note { font-size: 9pt; margin-bottom: 28px; }
p.abstract { font-size: 9.5pt; margin-left: 36px; margin-right: 36px; margin-bottom: 18px; }
p.eq { margin-top: 4px; margin-bottom: 12px; }
p.figure { margin-top: 8px; margin-bottom: 4px; }
p.caption { font-size: 9pt; margin-top: 4px; margin-bottom: 16px; }
p.refs { font-size: 9.5pt; }
table.grid { border-style: solid; border-color: #666666; font-size: 9pt; margin-top: 4px; }
th { background-color: #e8e4dc; }
)";

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "render_paper: cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return file.readAll();
}

void LoadFonts(const QString &folder)
{
    for (const char *name : { "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf",
             "DejaVuSerif-BoldItalic.ttf", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf" }) {
        if (QFontDatabase::addApplicationFontFromData(
                ReadFile(folder + QLatin1Char('/') + QLatin1String(name)))
            < 0) {
            std::fprintf(stderr, "render_paper: cannot load font %s\n", name);
            std::exit(1);
        }
    }
}

// Qt's rich text takes no alignment from a style sheet: centred paragraphs
// say so with align="center", and the running text outside tables is justified.
void JustifyRunningText(QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        if (cursor.currentTable() || (block.blockFormat().alignment() & Qt::AlignHCenter))
            continue;
        QTextBlockFormat format;
        format.setAlignment(Qt::AlignJustify);
        cursor.mergeBlockFormat(format);
    }
}

// Qt writes "/CreationDate (D:YYYYMMDDhhmmss" followed by the zone; the
// digits are overwritten in place so that no offset in the file moves.
bool FixCreationDate(QByteArray &pdf)
{
    static const QRegularExpression date(QStringLiteral(R"(/CreationDate \((D:\d{14}))"));
    const QString text = QString::fromLatin1(pdf);
    const QRegularExpressionMatch match = date.match(text);
    if (!match.hasMatch())
        return false;
    pdf.replace(match.capturedStart(1), match.capturedLength(1), kFixedDate);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: render_paper <source folder> <font folder> <output.pdf>\n");
        return 2;
    }
    const QString sourceFolder = QString::fromLocal8Bit(argv[1]);
    LoadFonts(QString::fromLocal8Bit(argv[2]));

    QBuffer output;
    output.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&output);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_4);
        writer.setTitle(QStringLiteral("Vardel Davuzi 2004: strain at the bottom of the asphalt layer"));
        writer.setCreator(QStringLiteral("Vardel Davuzi 2004"));
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
            QMarginsF(22, 20, 22, 18), QPageLayout::Millimeter));

        QTextDocument document;
        document.setUseDesignMetrics(true);
        document.documentLayout()->setPaintDevice(&writer);
        TSvgFigures figures(sourceFolder);
        document.documentLayout()->registerHandler(QTextFormat::ImageObject, &figures);
        QFont body(QStringLiteral("DejaVu Serif"));
        body.setPointSizeF(10.5);
        document.setDefaultFont(body);
        document.setDefaultStyleSheet(QString::fromLatin1(kStyle));
        document.setHtml(QString::fromUtf8(ReadFile(sourceFolder + QStringLiteral("/paper.html"))));
        JustifyRunningText(document);

        const QRectF paper = writer.pageLayout().paintRectPixels(kResolution);
        const double footer = 0.4 * kResolution;
        const QSizeF page(paper.width(), paper.height() - footer);
        document.setPageSize(page);
        const int pages = document.pageCount();

        QFont small(QStringLiteral("DejaVu Serif"));
        small.setPointSizeF(8.5);
        QPainter painter(&writer);
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                writer.newPage();
            painter.save();
            painter.translate(0, -i * page.height());
            const QRectF shown(0, i * page.height(), page.width(), page.height());
            painter.setClipRect(shown);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = shown;
            document.documentLayout()->draw(&painter, context);
            painter.restore();
            painter.setFont(small);
            painter.setPen(QColor(0x55, 0x55, 0x55));
            const QRectF foot(0, paper.height() - footer * 0.6, paper.width(), footer * 0.6);
            painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Vardel Davuzi 2004"));
            painter.drawText(
                foot, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("%1 / %2").arg(i + 1).arg(pages));
        }
    }

    QByteArray pdf = output.data();
    if (!FixCreationDate(pdf)) {
        std::fprintf(stderr, "render_paper: no creation date found to fix\n");
        return 1;
    }
    QSaveFile file(QString::fromLocal8Bit(argv[3]));
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        std::fprintf(stderr, "render_paper: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

#include "render_paper.moc"

#include "ui/SurveyReport.h"

#include "model/number_text.h"
#include "ui/SurveyNumberText.h"
#include "ui/SurveyTable.h"

#include <QFontMetricsF>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace vardel {

int TableRowsPerPage(double height, double rowHeight, double headerHeight)
{
    if (!(rowHeight > 0))
        return 1;
    return std::max(1, int(std::floor((height - headerHeight) / rowHeight)));
}

namespace {

constexpr double kMicro = 1e6;
const char *kTitle = "Deflection survey report";

QString MethodText(const TSurveyResult &result)
{
    QString text = QStringLiteral(
        "Method. For every drop, R is the radius of the circle through the lowest point of the deflection "
        "basin "
        "(offset 0, deflection d0) and the two points at offsets -x and +x (deflection dx): R = (x\u00B2 + "
        "D\u00B2) "
        "/ (2 D), D = d0 - dx; the arc spans the two sensors, L = 2x. From the asphalt layer thickness h, R, "
        "L and "
        "the position N of the neutral line, the length b that L takes on at the bottom fibre of the layer "
        "and the "
        "strain \u03B5 = b / L - 1 follow from the closed form of the Vardel Davuzi 2004 method, in extended "
        "precision and with the very digits the calculator's main window shows for the same h, R, L and N. "
        "The "
        "method and its derivation are set out in the full paper, which the calculator opens from its About "
        "window. Rows with a warning were computed but are suspect (the basin does not fall with the offset, "
        "R "
        "lies outside 1 to 10 000 m, or the bottom fibre is not in tension); rejected rows could not be "
        "computed "
        "and are listed with the reason. Statistics are taken over the computed rows; the characteristic "
        "value is "
        "the mean plus 1.645 standard deviations.");
    if (result.options.fatigue)
        text += QStringLiteral(
            " Nf is the number of load repetitions to fatigue cracking from the tensile strain at "
            "the bottom of the asphalt layer and the layer modulus E, by the \"%1\" model.")
                    .arg(QString::fromUtf8(FatigueModelName(*result.options.fatigue).data(),
                        qsizetype(FatigueModelName(*result.options.fatigue).size())));
    return text;
}

class TReportPainter
{
public:
    TReportPainter(QPdfWriter &writer, QPainter &painter)
        : FWriter(writer)
        , FPainter(painter)
    {
    }

    // Device units per millimetre and per point.
    double Mm() const { return FWriter.resolution() / 25.4; }
    double Pt() const { return FWriter.resolution() / 72.0; }
    QRectF Page() const { return QRectF(0, 0, FWriter.width(), FWriter.height()); }

    void Footer(int page)
    {
        QFont font(QStringLiteral("DejaVu Sans"), 7);
        FPainter.setFont(font);
        FPainter.setPen(Qt::darkGray);
        const QRectF page_ = Page();
        const double y = page_.bottom() - QFontMetricsF(font, &FWriter).height();
        FPainter.drawText(QRectF(0, y, page_.width(), page_.bottom() - y), Qt::AlignLeft,
            QString::fromLatin1(kTitle) + QStringLiteral(" \u00B7 Vardel Davuzi 2004"));
        FPainter.drawText(QRectF(0, y, page_.width(), page_.bottom() - y), Qt::AlignRight,
            QStringLiteral("Page %1").arg(page));
        FPainter.setPen(Qt::black);
    }

    double FooterHeight() const
    {
        return QFontMetricsF(QFont(QStringLiteral("DejaVu Sans"), 7), &FWriter).height() * 2;
    }

    // A paragraph at y, wrapped to the page width; returns the y below it.
    double Paragraph(double y, const QString &text, const QFont &font, double indent = 0)
    {
        FPainter.setFont(font);
        const QRectF area(indent, y, Page().width() - indent, Page().height() - y);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        const QRectF used = FPainter.boundingRect(area, text, option);
        FPainter.drawText(area, text, option);
        return y + used.height();
    }

    QPdfWriter &FWriter;
    QPainter &FPainter;
};

struct Column
{
    int field;
    QString name;
    double width;
    bool numeric;
};

} // namespace

bool WriteSurveyReport(QIODevice *device, const TSurveyReport &report, QString &error,
    const std::function<bool(double)> &pageDone)
{
    QPdfWriter writer(device);
    writer.setResolution(300);
    writer.setTitle(QString::fromLatin1(kTitle));
    writer.setCreator(QStringLiteral("Vardel Davuzi 2004"));
    writer.setPageLayout(QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&writer)) {
        error = QStringLiteral("The PDF could not be started.");
        return false;
    }
    TReportPainter page(writer, painter);
    const TSurveyResult &result = *report.result;
    const double mm = page.Mm();

    const QString family = QStringLiteral("DejaVu Sans");
    QFont title(family, 17, QFont::Bold);
    QFont heading(family, 10.5, QFont::Bold);
    QFont body(family, 8.5);
    QFont bold(family, 8.5, QFont::Bold);

    // The first page: what was computed, how, and what came out.
    double y = page.Paragraph(0, QString::fromLatin1(kTitle), title);
    y = page.Paragraph(y + 1 * mm,
        QStringLiteral("Vardel Davuzi 2004 \u00B7 %1")
            .arg(report.created.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
        body);
    painter.setPen(QPen(QColor(0x1F, 0x5F, 0xA8), 0.6 * mm));
    painter.drawLine(QPointF(0, y + 2 * mm), QPointF(page.Page().width(), y + 2 * mm));
    painter.setPen(Qt::black);
    y += 5 * mm;

    y = page.Paragraph(
        y, report.files.size() == 1 ? QStringLiteral("File") : QStringLiteral("Files"), heading);
    for (const QString &file : report.files)
        y = page.Paragraph(y, file, body, 4 * mm);
    y += 3 * mm;

    const auto pairs = [&](const QList<QPair<QString, QString>> &rows) {
        const double nameWidth = 42 * mm;
        for (const auto &[name, value] : rows) {
            painter.setFont(bold);
            painter.drawText(QRectF(4 * mm, y, nameWidth, 20 * mm), Qt::AlignLeft | Qt::AlignTop, name);
            y = page.Paragraph(y, value, body, 4 * mm + nameWidth);
        }
    };
    y = page.Paragraph(y, QStringLiteral("Parameters"), heading);
    pairs(report.parameters);
    y += 3 * mm;

    y = page.Paragraph(y, QStringLiteral("Summary"), heading);
    const SurveySummary &summary = result.summary;
    pairs({ { QStringLiteral("Rows"), QString::number(summary.Rows()) },
        { QStringLiteral("Computed"), QString::number(summary.Computed()) },
        { QStringLiteral("Warnings"), QString::number(summary.Warnings()) },
        { QStringLiteral("Rejected"), QString::number(summary.Rejected()) } });
    {
        const QStringList names { QString(), QStringLiteral("mean"), QStringLiteral("sd"),
            QStringLiteral("min"), QStringLiteral("max"), QStringLiteral("characteristic") };
        const double first = 46 * mm;
        const double cell = 26 * mm;
        const double lineHeight = QFontMetricsF(body, &writer).height() * 1.25;
        painter.setFont(bold);
        for (int c = 1; c < names.size(); ++c)
            painter.drawText(QRectF(first + (c - 1) * cell, y, cell, lineHeight), Qt::AlignRight, names[c]);
        y += lineHeight;
        const auto row = [&](const QString &name, const SurveySummary::Statistics &s, long double scale) {
            painter.setFont(bold);
            painter.drawText(QRectF(4 * mm, y, first, lineHeight), Qt::AlignLeft, name);
            painter.setFont(body);
            int c = 0;
            for (long double v : { s.mean, s.sd, s.min, s.max, s.characteristic })
                painter.drawText(QRectF(first + (c++) * cell, y, cell, lineHeight), Qt::AlignRight,
                    s.count > 0 ? FixedText(v * scale, 1) : QStringLiteral("-"));
            y += lineHeight;
        };
        row(QStringLiteral("Strain (\u00B5\u03B5)"), summary.Strain(), kMicro);
        row(QStringLiteral("R (m)"), summary.Radius(), 1);
        if (result.options.fatigue) {
            const auto nf = summary.SmallestNf();
            pairs({ { QStringLiteral("Smallest Nf"),
                nf ? NumberTextToQString(ExtendedToText(*nf, 4, 0)) : QStringLiteral("-") } });
        }
    }
    y += 4 * mm;

    const double chartHeight = std::clamp(page.Page().width() * report.chartAspect, 50 * mm, 95 * mm);
    const double reserve = page.FooterHeight() + 45 * mm; // the method paragraph below the chart
    int pageNumber = 1;
    if (y + chartHeight + reserve > page.Page().height()) {
        page.Footer(pageNumber++);
        writer.newPage();
        y = 0;
    }
    if (report.paintChart) {
        painter.save();
        report.paintChart(painter, QRectF(0, y, page.Page().width(), chartHeight));
        painter.restore();
    }
    y += chartHeight + 4 * mm;
    y = page.Paragraph(y, MethodText(result), body);
    page.Footer(pageNumber++);

    // The table, landscape, its header on every page.
    writer.setPageOrientation(QPageLayout::Landscape);
    const RowWriter rowWriter(result.options, result.withExtraColumns);
    std::vector<Column> columns;
    for (std::size_t f = 0; f < rowWriter.Columns().size(); ++f) {
        const SurveyColumn &column = rowWriter.Columns()[f];
        if (column.source == ColumnSource::Conditions)
            continue; // the test points' conditions stay in the CSV
        columns.push_back({ int(f), QString::fromStdString(column.name), 0, column.numeric });
    }
    const bool oneFile = report.files.size() <= 1;
    if (oneFile && !columns.empty() && columns.front().name == QLatin1String("file"))
        columns.erase(columns.begin()); // named on the first page

    const double pageWidth = writer.width();
    double fontSize = 6.5;
    QFont cellFont(family, fontSize);
    QFont headFont(family, fontSize, QFont::Bold);
    // Every row's texts decide the widths: a number cut short in a report is
    // a wrong number. Digits are about equally wide at any size, so the
    // widest text of each column at the first size stays the widest when the
    // font shrinks, and only those are measured again.
    std::vector<QString> widest(columns.size());
    {
        const QFontMetricsF cells(cellFont, &writer);
        std::vector<double> widestAdvance(columns.size(), 0);
        for (const SurveyRow &row : result.rows) {
            const std::vector<std::string> fields = rowWriter.Fields(row);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                if (columns[i].name == QLatin1String("status"))
                    continue;
                QString text = QString::fromStdString(fields[std::size_t(columns[i].field)]);
                if (columns[i].name == QLatin1String("file"))
                    text = text.section(QLatin1Char('/'), -1);
                const double advance = cells.horizontalAdvance(text);
                if (advance > widestAdvance[i]) {
                    widestAdvance[i] = advance;
                    widest[i] = text;
                }
            }
        }
    }
    const auto measure = [&] {
        const QFontMetricsF cells(cellFont, &writer);
        const QFontMetricsF heads(headFont, &writer);
        double total = 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            Column &c = columns[i];
            // The slack keeps the widest text clear of eliding on rounding.
            c.width
                = std::max(heads.horizontalAdvance(c.name), cells.horizontalAdvance(widest[i])) + 3.4 * mm;
            if (c.name != QLatin1String("status"))
                total += c.width;
        }
        return total;
    };
    double fixedWidth = measure();
    while (fixedWidth > pageWidth * 0.8 && fontSize > 4.5) {
        fontSize -= 0.5;
        cellFont.setPointSizeF(fontSize);
        headFont.setPointSizeF(fontSize);
        fixedWidth = measure();
    }
    for (Column &c : columns)
        if (c.name == QLatin1String("status"))
            c.width = std::max(20 * mm, pageWidth - fixedWidth);

    const double rowHeight = QFontMetricsF(cellFont, &writer).height() * 1.3;
    const double headerHeight = rowHeight * 1.5;
    std::size_t next = 0;
    do {
        writer.newPage();
        const double usable = writer.height() - page.FooterHeight();
        const int perPage = TableRowsPerPage(usable, rowHeight, headerHeight);
        double x = 0;
        painter.fillRect(QRectF(0, 0, pageWidth, headerHeight), QColor(0xE4, 0xEA, 0xF2));
        painter.setFont(headFont);
        for (const Column &c : columns) {
            painter.drawText(QRectF(x + 1.2 * mm, 0, c.width - 2.4 * mm, headerHeight),
                (c.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, c.name);
            x += c.width;
        }
        painter.setFont(cellFont);
        double ry = headerHeight;
        const QFontMetricsF cells(cellFont, &writer);
        for (int i = 0; i < perPage && next < result.rows.size(); ++i, ++next) {
            const SurveyRow &row = result.rows[next];
            if (row.status != RowStatus::Ok)
                painter.fillRect(QRectF(0, ry, pageWidth, rowHeight), SurveyRowColour(row.status));
            else if (i % 2 == 1)
                painter.fillRect(QRectF(0, ry, pageWidth, rowHeight), QColor(0xF4, 0xF6, 0xF8));
            const std::vector<std::string> fields = rowWriter.Fields(row);
            x = 0;
            for (const Column &c : columns) {
                QString text = QString::fromStdString(fields[std::size_t(c.field)]);
                if (c.name == QLatin1String("file"))
                    text = text.section(QLatin1Char('/'), -1);
                text = cells.elidedText(text, Qt::ElideRight, c.width - 2.4 * mm);
                painter.drawText(QRectF(x + 1.2 * mm, ry, c.width - 2.4 * mm, rowHeight),
                    (c.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
                x += c.width;
            }
            ry += rowHeight;
        }
        page.Footer(pageNumber++);
        if (pageDone && !pageDone(result.rows.empty() ? 1.0 : double(next) / double(result.rows.size()))) {
            painter.end();
            error.clear();
            return false;
        }
    } while (next < result.rows.size());

    if (!painter.end()) {
        error = QStringLiteral("The PDF could not be finished.");
        return false;
    }
    return true;
}

} // namespace vardel

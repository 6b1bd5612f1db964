/*
 * Writes the survey report as an A4 PDF. The first page is portrait and holds the title block, the
 * files, the parameters, the summary statistics, the fatigue text and the method text. Landscape
 * pages follow with the chart, the evaluation pages, the back-calculation pages and the row table,
 * which is split into column groups, and then the status codes and the problems. WriteSurveyReport
 * runs Render twice: once into a scratch buffer to count the pages, then into the device with that
 * total, so the footers can read "Page x of y". TReportPainter keeps the page count and draws the
 * footers, and the helper renderers reach it through callbacks so that one count runs through all
 * the pages.
 */
#include "ui/survey/SurveyReport.h"

#include "model/number_text.h"
#include "ui/survey/SurveyNumberText.h"
#include "ui/survey/SurveyReportBackcalc.h"
#include "ui/survey/SurveyReportEvaluation.h"
#include "ui/survey/SurveyTable.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QIODevice>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vardel {

// Counts the table rows that fit below a header. For example, height 100, header 16 and row 10
// give floor(84 / 10) = 8. A zero or NaN row height gives 1, and a header taller than the page
// still gives 1.
int TableRowsPerPage(double height, double rowHeight, double headerHeight)
{
    if (!(rowHeight > 0))
        return 1;
    return std::max(1, int(std::floor((height - headerHeight) / rowHeight)));
}

namespace {

// Strains are held as fractions and are multiplied by this factor to show µε, so 0.000085 is shown
// as 85.0.
constexpr double kMicro = 1e6;
// Used for the first heading, the footer and the PDF title.
const char *kTitle = "Deflection survey report";

// A fixed paragraph. A sentence naming the fatigue model is added only when a model is chosen.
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
    // FatigueModelName gives a string_view, so it is turned into a QString through its data and
    // its explicit length.
    if (result.options.fatigue)
        text += QStringLiteral(
            " Nf is the number of load repetitions to fatigue cracking from the tensile strain at "
            "the bottom of the asphalt layer and the layer modulus E, by the \"%1\" model.")
                    .arg(QString::fromUtf8(FatigueModelName(*result.options.fatigue).data(),
                        qsizetype(FatigueModelName(*result.options.fatigue).size())));
    return text;
}

// The text of a cell as the report shows it: rounded to what the
// measurement supports, with the process's decimal symbol.
QString CellText(const SurveyColumn &column, const SurveyRow &row)
{
    // Empty cells give an empty text and text cells give their UTF-8 as stored. Only numbers go
    // through the rounding rules below.
    const Cell cell = column.value(row, column.index);
    if (cell.kind == Cell::Empty)
        return QString();
    if (cell.kind == Cell::Text)
        return QString::fromUtf8(cell.text.data(), qsizetype(cell.text.size()));
    const long double v = cell.Number();
    const std::string &name = column.name;
    // The back-calculation columns are tried first, so any name BackcalcCellText handles never
    // reaches the rules below.
    if (QString text; BackcalcCellText(column, v, text))
        return text;
    if (name == "d0_um" || name == "dx_um" || name == "R_m" || name == "stress_kpa")
        return FixedText(v, 1);
    // The evaluation's deflections and indices to 0.1 µm (area to 0.1 mm) as
    // the deflections, the subgrade modulus to 1 MPa as the moduli.
    if (name == "sci300" || name == "bdi" || name == "bci" || name == "d0_20c" || name == "sci300_20c"
        || name == "area_mm")
        return FixedText(v, 1);
    if (name == "mr_mpa")
        return FixedText(v, 0);
    // The strain is scaled to µε before rounding, so 0.0001234 is shown as 123.4.
    if (name == "strain")
        return FixedText(v * kMicro, 1);
    if (name == "b_cm")
        return FixedText(v, 4);
    // Three significant digits in the general form, so 1234567 would read about 1.23E6.
    if (name == "Nf")
        return GeneralText(v, 3);
    // Every other number gets up to six significant digits.
    return GeneralText(v, 6);
}

QString ColumnTitle(const SurveyColumn &column)
{
    // The strain title is settled before the back-calculation titles, so its unit matches the µε
    // scaling in CellText.
    if (column.name == "strain")
        return QStringLiteral("strain (\u00B5\u03B5)");
    if (QString title; BackcalcColumnTitle(column, title))
        return title;
    return QString::fromStdString(column.title);
}

// Numbers the pages, draws their footers and lays out wrapped paragraphs that move to a new page
// when they don't fit. FTotal is 0 in the counting pass, and there the footer shows only "Page n".
class TReportPainter
{
public:
    TReportPainter(QPdfWriter &writer, QPainter &painter, int totalPages)
        : FWriter(writer)
        , FPainter(painter)
        , FTotal(totalPages)
    {
    }

    // Device units per millimetre and per point.
    double Mm() const { return FWriter.resolution() / 25.4; }
    double Pt() const { return FWriter.resolution() / 72.0; }
    // The drawable area in the writer's device units, with its origin at the top left. Its size
    // follows the current page orientation.
    QRectF Page() const { return QRectF(0, 0, FWriter.width(), FWriter.height()); }
    // Content must stay above this line, which leaves room for two footer lines.
    double Bottom() const { return Page().height() - FooterHeight(); }

    // Ends the page with its footer; the next one begins in `orientation`.
    void EndPage(QPageLayout::Orientation orientation, bool last = false)
    {
        // The footer is drawn before the page changes, so it lands on the page being ended.
        Footer();
        // On the last page no new page is opened, so no blank page trails the document.
        if (last)
            return;
        // The orientation is set before newPage so the page that newPage opens takes it.
        if (FWriter.pageLayout().orientation() != orientation)
            FWriter.setPageOrientation(orientation);
        FWriter.newPage();
    }

    void Footer()
    {
        // FPage counts the footers drawn, so Pages() is the number of pages closed with a footer.
        ++FPage;
        QFont font(QStringLiteral("DejaVu Sans"), 7);
        FPainter.setFont(font);
        FPainter.setPen(Qt::darkGray);
        const QRectF page_ = Page();
        // The footer text sits one line above the page bottom. FooterHeight reserves two lines,
        // which leaves a one-line gap above it.
        const double y = page_.bottom() - QFontMetricsF(font, &FWriter).height();
        FPainter.drawText(QRectF(0, y, page_.width(), page_.bottom() - y), Qt::AlignLeft,
            QString::fromLatin1(kTitle) + QStringLiteral(" \u00B7 Vardel Davuzi 2004"));
        FPainter.drawText(QRectF(0, y, page_.width(), page_.bottom() - y), Qt::AlignRight,
            FTotal > 0 ? QStringLiteral("Page %1 of %2").arg(FPage).arg(FTotal)
                       : QStringLiteral("Page %1").arg(FPage));
        FPainter.setPen(Qt::black);
    }

    double FooterHeight() const
    {
        return QFontMetricsF(QFont(QStringLiteral("DejaVu Sans"), 7), &FWriter).height() * 2;
    }

    // A paragraph at y, wrapped between words to the page width; returns the
    // y below it. A paragraph that does not fit below y starts a new page.
    double Paragraph(double y, const QString &text, const QFont &font, double indent = 0)
    {
        FPainter.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        // The area reaches down to Bottom, and boundingRect measures the wrapped height of the
        // text inside it.
        QRectF area(indent, y, Page().width() - indent, Bottom() - y);
        QRectF used = FPainter.boundingRect(area, text, option);
        // A paragraph already at the top of a page (y 0) is drawn even when it overflows, so a
        // tall paragraph can't cause endless page breaks.
        if (y > 0 && y + used.height() > Bottom()) {
            EndPage(FWriter.pageLayout().orientation());
            y = 0;
            // EndPage's footer changed the painter's font, so the font is set again before
            // measuring on the new page.
            FPainter.setFont(font);
            area = QRectF(indent, y, Page().width() - indent, Bottom() - y);
            used = FPainter.boundingRect(area, text, option);
        }
        FPainter.drawText(area, text, option);
        // The measured height, not the area's bottom, sets where the next paragraph starts.
        return y + used.height();
    }

    // A command line in lines that break only between its arguments (spaces
    // outside shell quotes), so that no option is cut at its hyphens and
    // what is copied from the page still runs; an argument longer than a
    // line has a line of its own.
    QString BetweenArguments(const QString &command, const QFont &font, double indent)
    {
        FPainter.setFont(font);
        const QFontMetricsF metrics(FPainter.font(), FPainter.device());
        const double width = Page().width() - indent;
        QStringList arguments;
        QString argument;
        bool quoted = false;
        for (qsizetype i = 0; i < command.size(); ++i) {
            const QChar c = command[i];
            // A space outside single quotes ends an argument. Runs of spaces give no empty
            // arguments.
            if (c == QLatin1Char(' ') && !quoted) {
                if (!argument.isEmpty())
                    arguments << argument;
                argument.clear();
                continue;
            }
            argument += c;
            // Outside quotes, a backslash carries the next character into the argument, so an
            // escaped space doesn't split it and an escaped quote doesn't toggle quoting. Inside
            // quotes the backslash is kept as a plain character.
            if (c == QLatin1Char('\\') && !quoted && i + 1 < command.size())
                argument += command[++i];
            else if (c == QLatin1Char('\''))
                quoted = !quoted;
        }
        if (!argument.isEmpty())
            arguments << argument;
        QStringList lines;
        for (const QString &next : arguments) {
            // Greedy filling: an argument joins the last line if the joined text still fits the
            // width, and otherwise it starts a line. For example, if "a b" fits but "a b c" does
            // not, the lines are "a b" and "c".
            const QString longer = lines.isEmpty() ? next : lines.back() + QLatin1Char(' ') + next;
            if (!lines.isEmpty() && metrics.horizontalAdvance(longer) <= width)
                lines.back() = longer;
            else
                lines << next;
        }
        // The breaks are newlines, which Paragraph then draws as they are.
        return lines.join(QLatin1Char('\n'));
    }

    int Pages() const { return FPage; }

    // References only: the painter must already be begun on this writer, and both must outlive the
    // object.
    QPdfWriter &FWriter;
    QPainter &FPainter;
    int FTotal = 0;
    int FPage = 0;
};

// A table column: its source column, its header text, its width in device units, and whether it is
// right-aligned as a number.
struct Column
{
    const SurveyColumn *column;
    QString name;
    double width;
    bool numeric;
};

// The survey dates and the temperature ranges the rows hold, for the title block.
QList<QPair<QString, QString>> ConditionTexts(const TSurveyResult &result)
{
    // The earliest and latest dates are taken by string comparison of the rows' date texts. Rows
    // without a date are skipped.
    QList<QPair<QString, QString>> texts;
    std::string firstDate, lastDate;
    for (const SurveyRow &row : result.rows) {
        if (row.date.empty())
            continue;
        if (firstDate.empty() || row.date < firstDate)
            firstDate = row.date;
        if (lastDate.empty() || row.date > lastDate)
            lastDate = row.date;
    }
    // A single date is shown when the first and last agree, and no line at all when no row has a
    // date.
    if (!firstDate.empty())
        texts << qMakePair(QStringLiteral("Survey dates"),
            firstDate == lastDate
                ? QString::fromStdString(firstDate)
                : QStringLiteral("%1 to %2")
                      .arg(QString::fromStdString(firstDate), QString::fromStdString(lastDate)));
    // Finds the range of one optional temperature across the rows, through a member pointer. If no
    // row has it, low stays infinite and no line is added. For example, values 12.3 and 18.0 give
    // "12.3 to 18.0 °C".
    const auto range = [&](const char *name, std::optional<double> SurveyRow::*member) {
        double low = std::numeric_limits<double>::infinity(), high = -low;
        for (const SurveyRow &row : result.rows)
            if (row.*member)
                low = std::min(low, *(row.*member)), high = std::max(high, *(row.*member));
        if (std::isfinite(low))
            texts << qMakePair(QString::fromLatin1(name),
                low == high ? QStringLiteral("%1 \u00B0C").arg(FixedText(low, 1))
                            : QStringLiteral("%1 to %2 \u00B0C").arg(FixedText(low, 1), FixedText(high, 1)));
    };
    range("Asphalt temperature", &SurveyRow::asphaltC);
    range("Surface temperature", &SurveyRow::surfaceC);
    range("Air temperature", &SurveyRow::airC);
    return texts;
}

QString FatigueText(const SurveyOptions &options)
{
    // Empty when no fatigue model is chosen. An unset modulus is shown as 0.
    if (!options.fatigue)
        return QString();
    const std::string_view name = FatigueModelName(*options.fatigue);
    QString text = QStringLiteral("Fatigue model \"%1\", asphalt layer modulus E = %2 MPa")
                       .arg(QString::fromUtf8(name.data(), qsizetype(name.size())),
                           GeneralText(options.modulusMpa.value_or(0), 15));
    // Only the MEPDG model adds the mix's air voids and binder content, both with up to 15
    // significant digits.
    if (*options.fatigue == FatigueModel::Mepdg)
        text += QStringLiteral("; the mix is taken with air voids Va = %1 % and effective binder content "
                               "Vb = %2 % by volume (MEPDG bottom-up cracking, calibration factors 1)")
                    .arg(GeneralText(options.mix.airVoidsPct, 15), GeneralText(options.mix.binderPct, 15));
    return text + QStringLiteral(".");
}

// One pass over the report; returns the number of pages, or -1 when stopped.
int Render(QPdfWriter &writer, const TSurveyReport &report, int totalPages,
    const std::function<bool(double)> &pageDone, QString &error)
{
    // The painter is begun on the writer here. If that fails, error is set and -1 tells the caller
    // nothing was written.
    QPainter painter;
    if (!painter.begin(&writer)) {
        error = QStringLiteral("The PDF could not be started.");
        return -1;
    }
    TReportPainter page(writer, painter, totalPages);
    const TSurveyResult &result = *report.result;
    // Device units per millimetre: at the 300 dpi set by WriteSurveyReport, 300 / 25.4 ≈ 11.8.
    const double mm = page.Mm();

    const QString family = QStringLiteral("DejaVu Sans");
    QFont title(family, 17, QFont::Bold);
    QFont heading(family, 10.5, QFont::Bold);
    QFont body(family, 8.5);
    QFont bold(family, 8.5, QFont::Bold);
    QFont mono(QStringLiteral("DejaVu Sans Mono"), 7.5);

    // The first page: what was surveyed, how it was computed, what came out.
    double y = page.Paragraph(0, QString::fromLatin1(kTitle), title);
    // The project line is left out when it is blank after trimming.
    if (!report.project.trimmed().isEmpty())
        y = page.Paragraph(y + 1 * mm, report.project.trimmed(), heading);
    y = page.Paragraph(y + 1 * mm,
        QStringLiteral("Vardel Davuzi 2004 \u00B7 %1")
            .arg(report.created.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
        body);
    // A blue rule 0.6 mm thick, 2 mm below the subtitle.
    painter.setPen(QPen(QColor(0x1F, 0x5F, 0xA8), 0.6 * mm));
    painter.drawLine(QPointF(0, y + 2 * mm), QPointF(page.Page().width(), y + 2 * mm));
    painter.setPen(Qt::black);
    y += 5 * mm;

    // Draws each name in bold in a 42 mm column at a 4 mm indent, with its value wrapped to the
    // right of it, starting at 46 mm. y is captured by reference and moves down by each value's
    // wrapped height.
    const auto pairs = [&](const QList<QPair<QString, QString>> &rows, const QFont &valueFont) {
        const double nameWidth = 42 * mm;
        for (const auto &[name, value] : rows) {
            painter.setFont(bold);
            painter.drawText(QRectF(4 * mm, y, nameWidth, 20 * mm), Qt::AlignLeft | Qt::AlignTop, name);
            y = page.Paragraph(y, value, valueFont, 4 * mm + nameWidth);
        }
    };
    // The caller's title block comes first, then the dates and temperatures taken from the rows.
    QList<QPair<QString, QString>> survey = report.titleBlock;
    survey << ConditionTexts(result);
    if (!survey.isEmpty()) {
        y = page.Paragraph(y, QStringLiteral("Survey"), heading);
        pairs(survey, body);
        y += 3 * mm;
    }

    y = page.Paragraph(
        y, report.files.size() == 1 ? QStringLiteral("File") : QStringLiteral("Files"), heading);
    for (const QString &file : report.files)
        y = page.Paragraph(y, file, body, 4 * mm);
    y += 3 * mm;

    y = page.Paragraph(y, QStringLiteral("Parameters"), heading);
    QList<QPair<QString, QString>> parameters = report.parameters;
    QString command;
    // A "Command line" entry is taken out of the parameters only when it is the last one. It is
    // then set in a monospaced font, broken between arguments at an 8 mm indent.
    if (!parameters.isEmpty() && parameters.back().first == QLatin1String("Command line"))
        command = parameters.takeLast().second;
    pairs(parameters, body);
    if (!command.isEmpty()) {
        y = page.Paragraph(y + 1 * mm, QStringLiteral("The same rows from the command line:"), body, 4 * mm);
        y = page.Paragraph(y, page.BetweenArguments(command, mono, 8 * mm), mono, 8 * mm);
    }
    y += 3 * mm;

    y = page.Paragraph(y, QStringLiteral("Summary"), heading);
    const SurveySummary &summary = result.summary;
    // Counts are formatted in the C locale, so they don't follow the user's locale.
    const auto count = [](long n) { return QLocale::c().toString(qlonglong(n)); };
    pairs({ { QStringLiteral("Rows"), count(summary.Rows()) },
              { QStringLiteral("Computed"), count(summary.Computed()) },
              { QStringLiteral("Warnings"), count(summary.Warnings()) },
              { QStringLiteral("Rejected"), count(summary.Rejected()) } },
        body);
    {
        // The first entry is blank because the first column holds the row labels, so headers are
        // drawn from index 1.
        const QStringList names { QString(), QStringLiteral("mean"), QStringLiteral("sd"),
            QStringLiteral("min"), QStringLiteral("max"), QStringLiteral("characteristic") };
        // A 46 mm label column plus five 26 mm statistic columns come to 176 mm, which fits the
        // 180 mm between the portrait A4 margins.
        const double first = 46 * mm;
        const double cell = 26 * mm;
        const double lineHeight = QFontMetricsF(body, &writer).height() * 1.25;
        painter.setFont(bold);
        for (int c = 1; c < names.size(); ++c)
            painter.drawText(QRectF(first + (c - 1) * cell, y, cell, lineHeight), Qt::AlignRight, names[c]);
        y += lineHeight;
        // Rows are drawn directly, not through Paragraph, so they never break the page. A
        // statistic with no computed rows shows "-" in every cell.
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
            // SmallestNf may hold no value, and then "-" is shown.
            const auto nf = summary.SmallestNf();
            pairs(
                { { QStringLiteral("Smallest Nf"), nf ? GeneralText(*nf, 3) : QStringLiteral("-") } }, body);
        }
    }
    y += 4 * mm;
    if (result.options.fatigue) {
        y = page.Paragraph(y, QStringLiteral("Fatigue"), heading);
        y = page.Paragraph(y, FatigueText(result.options), body) + 3 * mm;
    }
    y = page.Paragraph(y, MethodText(result), body);

    // The chart, as large as a landscape page allows.
    page.EndPage(QPageLayout::Landscape);
    // The chart painter is optional. save and restore keep its pen, font and transform changes
    // from leaking into the pages that follow. Its area stops 2 mm above the footer room.
    if (report.paintChart) {
        painter.save();
        const QRectF area(0, 0, page.Page().width(), page.Bottom() - 2 * mm);
        report.paintChart(painter, area);
        painter.restore();
    }
    // Closes the chart page. All pages after it are landscape.
    page.EndPage(QPageLayout::Landscape);
    // The evaluation pages close their pages through this TReportPainter, so their footers
    // continue the same numbering.
    if (HasEvaluationPages(result))
        PaintEvaluationPages(
            writer, painter, report.result, page.Bottom(), [&page] { page.EndPage(QPageLayout::Landscape); });
    // The back-calculation pages get Paragraph, EndPage, Page and Bottom as callbacks, so their
    // page breaks and footers share the one count.
    if (result.options.backcalc) {
        TReportPages backcalcPages { painter, writer,
            [&](double at, const QString &text, const QFont &font, double indent) {
                return page.Paragraph(at, text, font, indent);
            },
            [&](QPageLayout::Orientation next) { page.EndPage(next); }, [&] { return page.Page(); },
            [&] { return page.Bottom(); }, mm };
        RenderBackcalcPages(backcalcPages, report);
    }

    // The table.
    const RowWriter rowWriter(result.options, result.withExtraColumns);
    std::vector<Column> all;
    for (const SurveyColumn &column : rowWriter.Columns()) {
        if (column.source == ColumnSource::Conditions)
            continue; // the test points' conditions stay in the CSV
        all.push_back({ &column, ColumnTitle(column), 0, column.numeric });
    }
    // With a single file, the file column is dropped.
    if (report.files.size() <= 1 && !all.empty() && all.front().column->name == "file")
        all.erase(all.begin()); // named on the first page

    const double pageWidth = writer.width();
    const QFont cellFont(family, 7);
    const QFont headFont(family, 7, QFont::Bold);
    const QFontMetricsF cells(cellFont, &writer);
    const QFontMetricsF heads(headFont, &writer);
    // Every row's texts decide the widths: a number cut short is a wrong number.
    std::vector<double> widest(all.size(), 0);
    // The distinct status texts of rows that are not Ok, in the order first met. Position + 1
    // becomes the number in a status code.
    std::vector<std::string> statuses; // in the order first met
    for (const SurveyRow &row : result.rows) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            QString text = CellText(*all[i].column, row);
            // Only the last path component of a file name is shown, and it is measured the same
            // way.
            if (all[i].column->name == "file")
                text = text.section(QLatin1Char('/'), -1);
            widest[i] = std::max(widest[i], cells.horizontalAdvance(text));
        }
        if (row.status != RowStatus::Ok
            && std::find(statuses.begin(), statuses.end(), row.statusText) == statuses.end())
            statuses.push_back(row.statusText);
    }
    // The width is the wider of the header and the widest cell, plus 3.4 mm. Drawing insets the
    // text by 1.2 mm on each side (2.4 mm), which leaves 1 mm to spare.
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i].width = std::max(heads.horizontalAdvance(all[i].name), widest[i]) + 3.4 * mm;
    // The station (lane, drop) on every page; the other columns in groups
    // that fit beside them. The status goes last, in the room left.
    std::vector<std::size_t> keys, rest;
    // all.size() stands for "no status column".
    std::size_t statusIndex = all.size();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string &name = all[i].column->name;
        // The key columns are repeated on every table page, ahead of each group.
        if (name == "file" || name == "station" || name == "lane" || name == "drop")
            keys.push_back(i);
        else if (name == "status")
            statusIndex = i;
        else
            rest.push_back(i);
    }
    double keyWidth = 0;
    for (std::size_t i : keys)
        keyWidth += all[i].width;
    const double minStatus = 45 * mm;
    // pageWidth was read after the pages turned landscape. A column starts a new group only when
    // the current group is non-empty and adding it would pass the page width, so a column wider
    // than the page still gets a group of its own. For example, with a 267 mm page, 40 mm of keys
    // and 60 mm columns: three columns reach 220 mm, and a fourth would reach 280 mm, so it starts
    // a second group.
    std::vector<std::vector<std::size_t>> groups(1);
    double used = keyWidth;
    for (std::size_t i : rest) {
        if (!groups.back().empty() && used + all[i].width > pageWidth) {
            groups.emplace_back();
            used = keyWidth;
        }
        groups.back().push_back(i);
        used += all[i].width;
    }
    bool codes = false;
    if (statusIndex < all.size()) {
        // The status needs at least 45 mm. If the last group leaves less room than that, the
        // status starts a group of its own.
        if (used + minStatus > pageWidth) {
            groups.emplace_back();
            used = keyWidth;
        }
        Column &status = all[statusIndex];
        // The status column takes all the width that is left.
        status.width = pageWidth - used;
        // If the widest status text doesn't fit, every non-Ok row shows a short code instead, and
        // a legend follows the table.
        codes = widest[statusIndex] + 3.4 * mm > status.width;
        groups.back().push_back(statusIndex);
    }
    // The code is W for a warning and E otherwise, numbered by the first-met order. For example, a
    // second distinct text on a rejected row reads E2. Ok rows, and every row when codes are off,
    // show the full text.
    const auto statusText = [&](const SurveyRow &row) {
        if (!codes || row.status == RowStatus::Ok)
            return QString::fromStdString(row.statusText);
        const std::size_t at
            = std::size_t(std::find(statuses.begin(), statuses.end(), row.statusText) - statuses.begin());
        return QStringLiteral("%1%2")
            .arg(row.status == RowStatus::Warning ? QLatin1Char('W') : QLatin1Char('E'))
            .arg(at + 1);
    };

    // Rows are 1.35 font heights tall and the header is 1.6 rows tall.
    const double rowHeight = cells.height() * 1.35;
    const double headerHeight = rowHeight * 1.6;
    // Each table page starts at y 0, so the rows per page come from the whole height down to
    // Bottom.
    const int perPage = TableRowsPerPage(page.Bottom(), rowHeight, headerHeight);
    // Rounded up, and at least 1, so an empty survey still gets a page with the header. For
    // example, 95 rows at 40 per page give 3 row pages, and with 2 groups that makes 6 table
    // pages.
    const std::size_t rowPages
        = std::max<std::size_t>(1, (result.rows.size() + std::size_t(perPage) - 1) / std::size_t(perPage));
    const std::size_t tablePages = rowPages * groups.size();
    std::size_t done = 0;
    // For each band of rows, every column group is printed before the next band, so a row's
    // columns are on consecutive pages.
    for (std::size_t rp = 0; rp < rowPages; ++rp) {
        const std::size_t first = rp * std::size_t(perPage);
        const std::size_t last = std::min(result.rows.size(), first + std::size_t(perPage));
        for (std::size_t g = 0; g < groups.size(); ++g) {
            std::vector<std::size_t> shown = keys;
            shown.insert(shown.end(), groups[g].begin(), groups[g].end());
            double x = 0;
            painter.fillRect(QRectF(0, 0, pageWidth, headerHeight), QColor(0xE4, 0xEA, 0xF2));
            painter.setFont(headFont);
            for (std::size_t i : shown) {
                const Column &c = all[i];
                painter.drawText(QRectF(x + 1.2 * mm, 0, c.width - 2.4 * mm, headerHeight),
                    (c.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, c.name);
                x += c.width;
            }
            painter.setFont(cellFont);
            double ry = headerHeight;
            for (std::size_t r = first; r < last; ++r) {
                const SurveyRow &row = result.rows[r];
                // Rows that are not Ok are tinted by their status colour. Ok rows are striped,
                // counted from the first row on the page.
                if (row.status != RowStatus::Ok)
                    painter.fillRect(QRectF(0, ry, pageWidth, rowHeight), SurveyRowColour(row.status));
                else if ((r - first) % 2 == 1)
                    painter.fillRect(QRectF(0, ry, pageWidth, rowHeight), QColor(0xF4, 0xF6, 0xF8));
                x = 0;
                for (std::size_t i : shown) {
                    const Column &c = all[i];
                    QString text = i == statusIndex ? statusText(row) : CellText(*c.column, row);
                    if (c.column->name == "file")
                        text = text.section(QLatin1Char('/'), -1);
                    painter.drawText(QRectF(x + 1.2 * mm, ry, c.width - 2.4 * mm, rowHeight),
                        (c.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
                    x += c.width;
                }
                ry += rowHeight;
            }
            // The final table page is ended without opening another only when nothing follows it:
            // no code legend and no problems.
            const bool lastPage
                = rp + 1 == rowPages && g + 1 == groups.size() && !codes && result.problems.empty();
            page.EndPage(QPageLayout::Landscape, lastPage);
            ++done;
            // Progress is the fraction of table pages done. If pageDone returns false, the painter
            // is ended and error is cleared, so an empty error with -1 means the run was stopped
            // rather than failed.
            if (pageDone && !pageDone(double(done) / double(tablePages))) {
                painter.end();
                error.clear();
                return -1;
            }
        }
    }

    // Whatever follows the table starts at the top of the page that EndPage opened.
    y = 0;
    if (codes) {
        y = page.Paragraph(y, QStringLiteral("Status codes in the table"), heading);
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            // The legend's letter comes from whether the status text begins with "warning".
            const bool warning = statuses[i].rfind("warning", 0) == 0;
            y = page.Paragraph(y,
                QStringLiteral("%1%2  %3")
                    .arg(warning ? QLatin1Char('W') : QLatin1Char('E'))
                    .arg(i + 1)
                    .arg(QString::fromStdString(statuses[i])),
                body, 4 * mm);
        }
        y += 4 * mm;
    }
    if (!result.problems.empty()) {
        y = page.Paragraph(y, QStringLiteral("Problems in the files"), heading);
        // At most 500 problems are listed. A closing line counts the rest.
        constexpr std::size_t kListed = 500;
        for (std::size_t i = 0; i < std::min(kListed, result.problems.size()); ++i)
            y = page.Paragraph(y, QString::fromStdString(ProblemText(result.problems[i])), body, 4 * mm);
        if (result.problems.size() > kListed)
            y = page.Paragraph(y,
                QStringLiteral("... and %1 more (all of them in the window and from the command line)")
                    .arg(result.problems.size() - kListed),
                body, 4 * mm);
    }
    // The page that follows the table is closed here, because no EndPage comes after it.
    if (codes || !result.problems.empty())
        page.Footer();

    // The count is read before end, and a failure to finish the PDF still returns -1 with an
    // error.
    const int pages = page.Pages();
    if (!painter.end()) {
        error = QStringLiteral("The PDF could not be finished.");
        return -1;
    }
    return pages;
}

} // namespace

// Leaves an argument bare when it is non-empty and made only of ASCII letters, digits and the
// listed marks. Anything else goes in single quotes, with each ' written as '\''. For example,
// it's becomes 'it'\''s', and an empty argument becomes ''. BetweenArguments reads that form back
// as one argument.
QString ShellQuoted(const QString &argument)
{
    static const QString kSafe = QStringLiteral("_-./:=+,@%");
    bool safe = !argument.isEmpty();
    for (QChar c : argument)
        safe = safe && ((c.unicode() < 128 && c.isLetterOrNumber()) || kSafe.contains(c));
    if (safe)
        return argument;
    QString quoted = argument;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool WriteSurveyReport(QIODevice *device, const TSurveyReport &report, QString &error,
    const std::function<bool(double)> &pageDone)
{
    const auto setUp = [](QPdfWriter &writer) {
        // Both passes need the same resolution, page size and 15 mm margins, or their page counts
        // could differ.
        writer.setResolution(300);
        writer.setTitle(QString::fromLatin1(kTitle));
        writer.setCreator(QStringLiteral("Vardel Davuzi 2004"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
            QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    };
    // A first pass counts the pages, for "page x of y".
    int total = 0;
    {
        // The counting pass writes into a buffer that is thrown away. Its progress fills the first
        // half of the range, and a stop there returns false.
        QBuffer scratch;
        scratch.open(QIODevice::WriteOnly);
        QPdfWriter counter(&scratch);
        setUp(counter);
        total = Render(
            counter, report, 0, [&pageDone](double done) { return !pageDone || pageDone(done / 2); }, error);
        if (total < 0)
            return false;
    }
    // The real pass knows the total, so its footers read "Page x of y". Its progress fills the
    // second half of the range, from 0.5 to 1.
    QPdfWriter writer(device);
    setUp(writer);
    return Render(
               writer, report, total,
               [&pageDone](double done) { return !pageDone || pageDone(0.5 + done / 2); }, error)
        >= 0;
}

} // namespace vardel

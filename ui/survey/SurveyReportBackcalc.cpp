/*
 * Formats the back-calculation columns for the report table and paints the back-calculation pages
 * through a TReportPages bundle, which supplies paragraph wrapping, page ending, the printable
 * area and the footer's top. RenderBackcalcPages does nothing unless the result's options hold
 * back-calculation settings. When they do, it writes four pages in order, each ended with the next
 * one landscape: the structure and moduli statistics, the moduli chart, the two strains with a
 * table and chart, and one row's basin against its fit. Chart widgets are laid out off screen and
 * rendered by PaintChart, tables are drawn by Table, and ReportBasinRow picks the row for the
 * basin page.
 */
#include "ui/survey/SurveyReportBackcalc.h"

#include "survey/backcalc_columns.h"
#include "ui/survey/SurveyBasinChart.h"
#include "ui/survey/SurveyModuliChart.h"
#include "ui/survey/SurveyNumberText.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

namespace vardel {

namespace {

// Scales strains, which are ratios, to microstrain: 0.00014125 becomes 141.25 before FixedText
// rounds it to one decimal.
constexpr double kMicro = 1e6;
const QString kFamily = QStringLiteral("DejaVu Sans");

// A chart widget drawn onto the page: laid out at a screen-like size of the
// target's shape, never shown, and scaled onto the target so its fonts keep
// their proportions.
void PaintChart(QPainter &painter, QChartView &chart, const QRectF &target, const std::function<void()> &fill,
    int screenWidth = 1100)
{
    // Lets show() run the widget's layout without a window ever appearing.
    chart.setAttribute(Qt::WA_DontShowOnScreen);
    // The height keeps the target's shape at the screen-like width: a 270 × 150 target at 1100
    // wide gives 611.
    chart.resize(QSize(screenWidth, int(screenWidth * target.height() / target.width())));
    chart.show();
    // Flushes the chart's pending layout before the data goes in, so fill works on a laid-out
    // widget.
    QCoreApplication::sendPostedEvents(&chart, QEvent::LayoutRequest);
    fill();
    // The null receiver flushes every pending layout request, including those that fill raised in
    // the chart's children, so axes and series are placed before rendering.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Save and restore around render, so whatever state rendering leaves on the painter does not
    // carry into the page's later drawing.
    painter.save();
    chart.render(&painter, target, QRect(QPoint(0, 0), chart.size()), Qt::KeepAspectRatio);
    painter.restore();
}

// A table of texts at y: a bold heading line and the rows, the first column
// left-aligned and the others right-aligned, each `widths` wide; returns the
// y below it.
double Table(TReportPages &pages, double y, double x, const QStringList &heads,
    const QList<QStringList> &rows, const std::vector<double> &widths)
{
    QPainter &painter = pages.painter;
    const QFont body(kFamily, 8.5);
    const QFont bold(kFamily, 8.5, QFont::Bold);
    // Measured against the PDF writer, so the line height is in the page's device units; Table
    // never checks the page's bottom, so callers keep the rows within the page.
    const double line = QFontMetricsF(body, &pages.writer).height() * 1.3;
    const auto draw = [&](const QStringList &texts, const QFont &font) {
        painter.setFont(font);
        double at = x;
        // Stops at the shorter of texts and widths, so a row with more texts than columns loses
        // the extra ones.
        for (int c = 0; c < texts.size() && std::size_t(c) < widths.size(); ++c) {
            const double w = widths[std::size_t(c)];
            // Each cell is 2 mm narrower than its column, and the first is shifted 1 mm in, so
            // right-aligned numbers end 2 mm short of the next column.
            painter.drawText(QRectF(at + (c ? 0 : 1 * pages.mm), y, w - 2 * pages.mm, line),
                (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, texts[c]);
            at += w;
        }
        // Every row advances by one line, even when its texts are fewer than the columns.
        y += line;
    };
    // The summed width bounds the heading band and the shaded stripes.
    double total = 0;
    for (double w : widths)
        total += w;
    painter.fillRect(QRectF(x, y, total, line), QColor(0xE4, 0xEA, 0xF2));
    draw(heads, bold);
    for (int r = 0; r < rows.size(); ++r) {
        // Shades the second, fourth and later data rows, so stripes alternate starting below the
        // first row.
        if (r % 2 == 1)
            painter.fillRect(QRectF(x, y, total, line), QColor(0xF4, 0xF6, 0xF8));
        draw(rows[r], body);
    }
    return y;
}

QString Statistic(const SurveySummary::Statistics &s, long double value, long double scale, int decimals)
{
    // A statistic over no rows prints "-" rather than the empty set's mean or sd; with scale 1e6
    // and 1 decimal, a mean of 0.000141 reads "141.0".
    return s.count > 0 ? FixedText(value * scale, decimals) : QStringLiteral("-");
}

} // namespace

bool BackcalcCellText(const SurveyColumn &column, long double value, QString &text)
{
    // Any column not from the back-calculation returns false and leaves text untouched, so the
    // caller formats it its own way.
    if (column.source != ColumnSource::Backcalc)
        return false;
    const std::string &name = column.name;
    if (name == "fit_rms_pct")
        text = FixedText(value, 2);
    else if (name == "strain_let" || name == "strain_subgrade")
        text = FixedText(value * kMicro, 1);
    else if (name == "Nf_let")
        text = GeneralText(value, 3);
    else
        text = FixedText(value, 0); // the moduli, MPa
    return true;
}

bool BackcalcColumnTitle(const SurveyColumn &column, QString &title)
{
    // Only the two strain columns get their own heading, naming µε because BackcalcCellText scales
    // their cells to microstrain; false leaves the caller's heading.
    if (column.name == "strain_let")
        title = QStringLiteral("strain (layered, \u00B5\u03B5)");
    else if (column.name == "strain_subgrade")
        title = QStringLiteral("subgrade strain (\u00B5\u03B5)");
    else
        return false;
    return true;
}

long ReportBasinRow(const TSurveyResult &result, long selectedRow, bool &chosen)
{
    // The window's row counts only when it is in range and has moduli, that is, it was fitted. The
    // default -1 never qualifies.
    chosen = selectedRow >= 0 && std::size_t(selectedRow) < result.rows.size()
        && !result.rows[std::size_t(selectedRow)].modulusMpa.empty();
    if (chosen)
        return selectedRow;
    // Otherwise the first fitted row is used: selectedRow 5 unfitted with rows 0 and 1 unfitted
    // and row 2 fitted gives 2, chosen false.
    for (std::size_t i = 0; i < result.rows.size(); ++i)
        if (!result.rows[i].modulusMpa.empty())
            return long(i);
    // No row has moduli.
    return -1;
}

void RenderBackcalcPages(TReportPages &pages, const TSurveyReport &report)
{
    const TSurveyResult &result = *report.result;
    // No back-calculation settings means no pages, and the caller's current page is left as it
    // was.
    if (!result.options.backcalc)
        return;
    const SurveyOptions &options = result.options;
    const BackcalcOptions &backcalc = *options.backcalc;
    const SurveySummary &summary = result.summary;
    QPainter &painter = pages.painter;
    const double mm = pages.mm;
    const QFont heading(kFamily, 10.5, QFont::Bold);
    const QFont body(kFamily, 8.5);
    // Layer labels; names.value(i) yields an empty string for a layer past the list's end.
    const QStringList names = QuantityNames(options, TRoadQuantities::Moduli);
    const int layers = survey::BackcalcLayerCount(backcalc);
    // The Poisson ratios and bounds are indexed by layer below, from 0 to layers - 1, so each must
    // hold at least `layers` entries.
    const std::vector<double> poisson = survey::BackcalcPoisson(backcalc);
    const std::vector<std::pair<double, double>> bounds = survey::BackcalcBounds(backcalc);

    // The structure and the moduli's statistics.
    double y = pages.paragraph(0, QStringLiteral("Layer moduli by back-calculation"), heading, 0);
    // %1 is the fallback plate radius, %2 a clause added only when stress or load normalisation is
    // set, %3 the fit RMS warning threshold.
    y = pages.paragraph(y + 1 * mm,
        QStringLiteral(
            "Every basin (all sensors with a reading) is fitted with the multilayer linear-elastic model of "
            "the "
            "road under the loading plate: fully bonded layers, the drop's stress on a plate of the file's "
            "radius "
            "(F25: its 5020 line; otherwise %1 mm)%2. The fit finds the moduli, each within its range, that "
            "minimise the root mean square of the relative differences between measured and computed "
            "deflections (fit RMS). From the fitted structure follow the horizontal strain at the bottom of "
            "the "
            "asphalt and the vertical strain on top of the subgrade, under the plate's centre (tension "
            "positive). "
            "A row is flagged when its fit RMS exceeds %3 %, a modulus ends on its bound, or the basin has "
            "fewer "
            "sensors than layers + 1.")
            .arg(GeneralText(options.plateRadiusMm, 15),
                options.normaliseStressKpa || options.normaliseLoadKn
                    ? QStringLiteral("; the deflections and the load normalised as the table's")
                    : QString(),
                GeneralText(survey::kFitRmsWarningPct, 15)),
        body, 0);
    y += 3 * mm;
    y = pages.paragraph(y, QStringLiteral("Structure"), heading, 0);
    QList<QStringList> structure;
    for (int i = 0; i < layers; ++i) {
        const auto at = std::size_t(i);
        // The first layer's thickness is given as h and the last as semi-infinite, so layersCm
        // holds only the middle layers: with 4 layers, layer 2 reads layersCm[0] and layer 3 reads
        // layersCm[1].
        QString thickness = i == 0 ? QStringLiteral("h, as for the strain")
            : i == layers - 1      ? QStringLiteral("semi-infinite")
                                   : GeneralText(backcalc.layersCm[at - 1], 15);
        structure << QStringList { names.value(i), thickness, GeneralText(poisson[at], 15),
            GeneralText(bounds[at].first, 15), GeneralText(bounds[at].second, 15) };
    }
    // The columns add up to 178 mm.
    y = Table(pages, y, 4 * mm,
        { QStringLiteral("Layer"), QStringLiteral("thickness (cm)"), QStringLiteral("\u03BD"),
            QStringLiteral("E min (MPa)"), QStringLiteral("E max (MPa)") },
        structure, { 60 * mm, 38 * mm, 20 * mm, 30 * mm, 30 * mm });
    y += 5 * mm;

    y = pages.paragraph(y, QStringLiteral("Moduli over the computed rows"), heading, 0);
    QList<QStringList> moduli;
    for (int i = 0; i < layers; ++i) {
        // Layer i's statistics are kept under the column name E(i+1)_mpa: layer 0 is E1_mpa.
        const SurveySummary::Statistics s = summary.Of(QStringLiteral("E%1_mpa").arg(i + 1).toStdString());
        // Counts are written in the C locale, which omits group separators; percentiles that were
        // not computed read "-".
        moduli << QStringList { names.value(i), QLocale::c().toString(qlonglong(s.count)),
            Statistic(s, s.mean, 1, 0), Statistic(s, s.sd, 1, 0), Statistic(s, s.min, 1, 0),
            Statistic(s, s.max, 1, 0), s.p15 ? FixedText(*s.p15, 0) : QStringLiteral("-"),
            s.p85 ? FixedText(*s.p85, 0) : QStringLiteral("-") };
    }
    // Fit RMS closes the table to 0.01 %, with no percentile cells.
    const SurveySummary::Statistics rms = summary.Of("fit_rms_pct");
    moduli << QStringList { QStringLiteral("fit RMS (%)"), QLocale::c().toString(qlonglong(rms.count)),
        Statistic(rms, rms.mean, 1, 2), Statistic(rms, rms.sd, 1, 2), Statistic(rms, rms.min, 1, 2),
        Statistic(rms, rms.max, 1, 2), QStringLiteral(""), QStringLiteral("") };
    y = Table(pages, y, 4 * mm,
        { QStringLiteral("E (MPa)"), QStringLiteral("rows"), QStringLiteral("mean"), QStringLiteral("sd"),
            QStringLiteral("min"), QStringLiteral("max"), QStringLiteral("15th pct."),
            QStringLiteral("85th pct.") },
        moduli, { 60 * mm, 18 * mm, 24 * mm, 24 * mm, 24 * mm, 24 * mm, 24 * mm, 24 * mm });
    long above = 0;
    for (const SurveyRow &row : result.rows)
        above += row.fitRmsPct && *row.fitRmsPct > survey::kFitRmsWarningPct;
    y = pages.paragraph(y + 2 * mm,
        QStringLiteral(
            "%1 of %2 fitted rows have a fit RMS above %3 %. The 15th and 85th percentiles lie between "
            "the order statistics, linearly.")
            .arg(above)
            .arg(rms.count)
            .arg(GeneralText(survey::kFitRmsWarningPct, 15)),
        body, 4 * mm);
    // Ends the statistics page; every page these functions end asks for landscape next.
    pages.endPage(QPageLayout::Landscape);

    // The moduli along the road.
    {
        TSurveyModuliChart chart(TRoadQuantities::Moduli);
        // The moduli chart fills the whole printable width, from the page's top to 2 mm above the
        // footer.
        const QRectF area(0, 0, pages.page().width(), pages.bottom() - 2 * mm);
        PaintChart(painter, chart, area, [&] { chart.SetResult(report.result); });
    }
    pages.endPage(QPageLayout::Landscape);

    // The two strains side by side.
    y = pages.paragraph(0, QStringLiteral("The strain at the bottom of the asphalt, two ways"), heading, 0);
    y = pages.paragraph(y + 1 * mm,
        QStringLiteral(
            "The curvature method's strain comes in closed form from d0 and one sensor; the layered "
            "strain from the structure fitted to the whole basin. Their ratio (layered over curvature) "
            "is taken over the rows where both are above 0. The characteristic value is the mean plus 1.645 "
            "standard deviations; for the subgrade's compression (negative) the mean minus 1.645."),
        body, 0);
    y += 2 * mm;
    QList<QStringList> strains;
    // The characteristic value on the critical side: tension is positive,
    // the subgrade's compression negative (mean - 1.645 sd there).
    const auto strainRow = [&](const QString &name, const SurveySummary::Statistics &s, long double scale,
                               bool compression = false) {
        // Tension uses the summary's characteristic. For compression, mean -0.0002 and sd 0.00004
        // give -0.0002658, printed as -265.8 µε.
        const long double characteristic = compression ? s.mean - 1.645L * s.sd : s.characteristic;
        strains << QStringList { name, QLocale::c().toString(qlonglong(s.count)),
            Statistic(s, s.mean, scale, 1), Statistic(s, s.sd, scale, 1), Statistic(s, s.min, scale, 1),
            Statistic(s, s.max, scale, 1), Statistic(s, characteristic, scale, 1) };
    };
    strainRow(QStringLiteral("strain, curvature (\u00B5\u03B5)"), summary.Strain(), kMicro);
    strainRow(QStringLiteral("strain, layered (\u00B5\u03B5)"), summary.Of("strain_let"), kMicro);
    strainRow(QStringLiteral("subgrade strain, layered (\u00B5\u03B5)"), summary.Of("strain_subgrade"),
        kMicro, true);
    // The ratio is unitless and shown to 0.01, with no characteristic value.
    const SurveySummary::Statistics ratio = summary.StrainRatio();
    strains << QStringList { QStringLiteral("layered / curvature"),
        QLocale::c().toString(qlonglong(ratio.count)), Statistic(ratio, ratio.mean, 1, 2),
        Statistic(ratio, ratio.sd, 1, 2), Statistic(ratio, ratio.min, 1, 2),
        Statistic(ratio, ratio.max, 1, 2), QStringLiteral("") };
    y = Table(pages, y, 4 * mm,
        { QString(), QStringLiteral("rows"), QStringLiteral("mean"), QStringLiteral("sd"),
            QStringLiteral("min"), QStringLiteral("max"), QStringLiteral("characteristic") },
        strains, { 66 * mm, 18 * mm, 24 * mm, 24 * mm, 24 * mm, 24 * mm, 30 * mm });
    y += 3 * mm;
    {
        TSurveyModuliChart chart(TRoadQuantities::Strains);
        const QRectF area(0, y, pages.page().width(), pages.bottom() - 2 * mm - y);
        // The strain chart is drawn under the table only when more than 30 mm remain above the
        // footer; otherwise the page carries the table alone.
        if (area.height() > 30 * mm)
            PaintChart(painter, chart, area, [&] { chart.SetResult(report.result); });
    }
    pages.endPage(QPageLayout::Landscape);

    // The basin of one row, measured against fitted.
    bool chosen = false;
    const long row = ReportBasinRow(result, report.selectedRow, chosen);
    y = pages.paragraph(0, QStringLiteral("A basin and its fit"), heading, 0);
    // With no fitted row, the page still gets its heading and a note and is ended, so whatever
    // follows starts on a fresh page.
    if (row < 0) {
        y = pages.paragraph(y + 1 * mm, QStringLiteral("No row was fitted."), body, 0);
        pages.endPage(QPageLayout::Landscape);
        return;
    }
    const SurveyRow &r = result.rows[std::size_t(row)];
    y = pages.paragraph(y + 1 * mm,
        chosen ? QStringLiteral("The row selected in the window.")
               : QStringLiteral("No fitted row was selected in the window: the first fitted row is shown."),
        body, 0);
    y += 2 * mm;
    // The basin chart takes 55 % of the width; its height is three quarters of that, or less if
    // the footer comes first.
    const double chartWidth = pages.page().width() * 0.55;
    {
        TSurveyBasinChart chart;
        const QRectF area(0, y, chartWidth, std::min(chartWidth * 0.75, pages.bottom() - 2 * mm - y));
        // Laid out at 640 rather than 1100 units wide, so its fonts come out larger relative to
        // the smaller chart.
        PaintChart(
            painter, chart, area, [&] { chart.SetRow(report.result, row); }, 640);
    }
    QList<QStringList> sensors;
    // Rows run over the shorter of offsets and deflections; a missing fitted value becomes NaN and
    // prints "-".
    if (r.basin.offsetsMm)
        for (std::size_t j = 0; j < r.basin.offsetsMm->size() && j < r.basin.deflectionsUm.size(); ++j) {
            const double measured = r.basin.deflectionsUm[j];
            const double fitted = j < r.fittedUm.size() ? r.fittedUm[j] : std::nan("");
            sensors << QStringList { QString::number((*r.basin.offsetsMm)[j]),
                std::isfinite(measured) ? FixedText(measured, 1) : QStringLiteral("-"),
                std::isfinite(fitted) ? FixedText(fitted, 1) : QStringLiteral("-"),
                std::isfinite(measured) && std::isfinite(fitted) && measured > 0
                    ? FixedText((fitted - measured) / measured * 100, 2)
                    : QStringLiteral("-") };
        }
    // The sensor table sits 6 mm right of the chart; its columns add up to 98 mm.
    const double x = chartWidth + 6 * mm;
    double ty = Table(pages, y, x,
        { QStringLiteral("offset (mm)"), QStringLiteral("measured (\u00B5m)"),
            QStringLiteral("fitted (\u00B5m)"), QStringLiteral("difference (%)") },
        sensors, { 22 * mm, 26 * mm, 24 * mm, 26 * mm });
    // Facts are written as paragraphs below the sensor table at the same indent: the moduli in
    // layer order, then each optional value only when present, and the status text always.
    QStringList facts;
    for (std::size_t i = 0; i < r.modulusMpa.size(); ++i)
        facts << QStringLiteral("%1: %2 MPa").arg(names.value(int(i)), FixedText(r.modulusMpa[i], 0));
    if (r.fitRmsPct)
        facts << QStringLiteral("fit RMS %1 %").arg(FixedText(*r.fitRmsPct, 2));
    if (r.strain)
        facts << QStringLiteral("strain, curvature %1 \u00B5\u03B5").arg(FixedText(*r.strain * kMicro, 1));
    if (r.strainLet)
        facts << QStringLiteral("strain, layered %1 \u00B5\u03B5").arg(FixedText(*r.strainLet * kMicro, 1));
    if (r.strainSubgrade)
        facts << QStringLiteral("subgrade strain %1 \u00B5\u03B5")
                     .arg(FixedText(*r.strainSubgrade * kMicro, 1));
    facts << QString::fromStdString(r.statusText);
    for (const QString &fact : facts)
        ty = pages.paragraph(ty + 1 * mm, fact, body, x);
    pages.endPage(QPageLayout::Landscape);
}

} // namespace vardel

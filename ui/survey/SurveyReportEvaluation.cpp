// The survey report's evaluation pages: the evaluation's parameters as the
// result shown was computed with them, the statistics of the basin indices
// and the values at 20 °C, the chart of the sectioned column with its
// boundaries and characteristic steps, and the homogeneous sections' table.
#include "ui/survey/SurveyReportEvaluation.h"

#include "ui/survey/SurveyChart.h"
#include "ui/survey/SurveyEvaluation.h"
#include "ui/survey/SurveyNumberText.h"
#include "ui/survey/SurveyWindow.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>
#include <algorithm>

namespace vardel {

bool HasEvaluationPages(const TSurveyResult &result)
{
    // True when indices, the temperature correction or a sectioning was asked for, any one of
    // them.
    return result.options.indices || result.options.correctTemperature || result.evaluation;
}

void PaintEvaluationPages(QPdfWriter &writer, QPainter &painter,
    const std::shared_ptr<const TSurveyResult> &shown, double bottom, const std::function<void()> &endPage)
{
    const TSurveyResult &result = *shown;
    // Device units per millimetre from the writer's resolution: 300 dpi gives about 11.81.
    const double mm = writer.resolution() / 25.4;
    const double width = writer.width();
    const QString family = QStringLiteral("DejaVu Sans");
    const QFont heading(family, 10.5, QFont::Bold);
    const QFont body(family, 8.5);
    const QFont bold(family, 8.5, QFont::Bold);
    const QFont cellFont(family, 7.5);
    const QFont headFont(family, 7.5, QFont::Bold);
    // One body line is 1.25 times the body font's height.
    const double line = QFontMetricsF(body, &writer).height() * 1.25;
    const TSurveyEvaluation *evaluation = result.evaluation.get();

    const auto text = [&](const QRectF &area, const QString &value, const QFont &font, int flags) {
        painter.setFont(font);
        painter.drawText(area, flags, value);
    };
    // Drawing starts at the top of the page the caller has open; endPage is called after every
    // page, the last one included.
    double y = 0;
    text(QRectF(0, y, width, 2 * line), QStringLiteral("Evaluation"), QFont(family, 13, QFont::Bold),
        Qt::AlignLeft | Qt::AlignTop);
    // The title takes its own font's height plus 2 mm.
    y += QFontMetricsF(QFont(family, 13, QFont::Bold), &writer).height() + 2 * mm;

    // Left: the parameters; right: the statistics.
    const double half = width / 2;
    // The parameters on the left and the statistics on the right each keep their own y; the taller
    // column decides where the next part begins.
    double left = y;
    text(QRectF(0, left, half, line), QStringLiteral("Parameters"), heading, Qt::AlignLeft);
    left += line * 1.2;
    for (const auto &[name, value] : TSurveyForm::EvaluationParameterTexts(result.options, true)) {
        text(QRectF(2 * mm, left, 44 * mm, line), name, bold, Qt::AlignLeft);
        painter.setFont(body);
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WordWrap);
        const QRectF area(48 * mm, left, half - 52 * mm, 4 * line);
        // The value is measured wrapped, so the next parameter starts below all of its lines: the
        // wrapped height plus 0.3 line, never less than one line.
        const QRectF used = painter.boundingRect(area, value, wrap);
        painter.drawText(area, value, wrap);
        left += std::max(line, used.height() + 0.3 * line);
    }

    double right = y;
    const QList<QPair<QString, QString>> statistics = TSurveyForm::EvaluationStatistics(result);
    // With no statistics the right column stays empty and only the parameters set the height.
    if (!statistics.isEmpty()) {
        text(QRectF(half, right, half, line), QStringLiteral("Statistics over the computed rows"), heading,
            Qt::AlignLeft);
        right += line * 1.2;
        const double first = half + 46 * mm;
        // Six equal cells hold count and the five values after a 46 mm label: a 190 mm width gives
        // half 95, first 141 and cells of about 8.17 mm.
        const double cell = (width - first) / 6;
        const QStringList names { QStringLiteral("count"), QStringLiteral("mean"), QStringLiteral("sd"),
            QStringLiteral("min"), QStringLiteral("max"), QStringLiteral("char.") };
        for (int c = 0; c < names.size(); ++c)
            text(QRectF(first + c * cell, right, cell, line), names[c], bold, Qt::AlignRight);
        right += line;
        for (const auto &[title, name] : statistics) {
            // Each pair carries a display title and the column name the summary is keyed by.
            const SurveySummary::Statistics s = result.summary.Of(name.toStdString());
            text(QRectF(half + 2 * mm, right, 44 * mm, line), title, bold, Qt::AlignLeft);
            QStringList values { QString::number(s.count) };
            for (long double v : { s.mean, s.sd, s.min, s.max, s.characteristic })
                values << (s.count > 0 ? FixedText(v, 1) : QStringLiteral("-"));
            for (int c = 0; c < values.size(); ++c)
                text(QRectF(first + c * cell, right, cell, line), values[c], body, Qt::AlignRight);
            right += line;
        }
        right += 0.5 * line;
        painter.setFont(QFont(family, 7.5));
        painter.setPen(Qt::darkGray);
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WordWrap);
        const QString note = QStringLiteral(
            "char. = mean + 1.645 sd. SCI300 = d0 \u2212 d300, BDI = d300 \u2212 d600, BCI = d600 \u2212 "
            "d900 "
            "(\u00B5m); area = 150 (d0 + 2 d300 + 2 d600 + d900) / d0 (mm); Mr = 0.24 P / (dr r), AASHTO "
            "1993. "
            "At 20 \u00B0C: d0 / (1 + 0.013926 t + 0.0002298 t\u00B2), SCI300 / (1 + 0.043535 t + "
            "0.00098467 t\u00B2), t = T \u2212 20 \u00B0C, a rule calibrated for asphalt roads around 20 "
            "\u00B0C.");
        const QRectF area(half + 2 * mm, right, half - 2 * mm, 6 * line);
        const QRectF used = painter.boundingRect(area, note, wrap);
        painter.drawText(area, note, wrap);
        // The pen goes back to black so later text is not grey.
        painter.setPen(Qt::black);
        right += used.height();
    }
    y = std::max(left, right) + 3 * mm;
    // Without a sectioning, the evaluation ends on this single page.
    if (!evaluation) {
        endPage();
        return;
    }

    // The chart of the sectioned column, as large as the page leaves.
    if (bottom - y < 70 * mm) {
        endPage();
        y = 0;
    }
    const QString title = QString::fromStdString(evaluation->title);
    text(QRectF(0, y, width, line),
        QStringLiteral("Homogeneous sections on %1, at least %2 m long: %3 in %4 %5")
            .arg(title.startsWith(QString::fromStdString(evaluation->column))
                    ? title
                    : QStringLiteral("%1 (%2)").arg(title, QString::fromStdString(evaluation->column)),
                GeneralText(result.options.minSectionLengthM, 15))
            .arg(evaluation->Sections())
            .arg(evaluation->lanes.size())
            .arg(evaluation->lanes.size() == 1 ? QStringLiteral("lane") : QStringLiteral("lanes")),
        heading, Qt::AlignLeft);
    y += line * 1.3;
    {
        // The chart fills from below its heading to 2 mm above the footer. It is laid out off
        // screen at 1100 wide in the target's shape, with the chart's layout flushed before and
        // after the result goes in.
        const QRectF target(0, y, width, bottom - y - 2 * mm);
        TSurveyChart chart;
        chart.setAttribute(Qt::WA_DontShowOnScreen);
        // Set before SetResult.
        chart.SetSectionsOnly(true);
        chart.resize(QSize(1100, int(1100 * target.height() / target.width())));
        chart.show();
        QCoreApplication::sendPostedEvents(chart.chart(), QEvent::LayoutRequest);
        chart.SetResult(shown);
        QCoreApplication::sendPostedEvents(chart.chart(), QEvent::LayoutRequest);
        painter.save();
        chart.render(&painter, target, QRect(QPoint(0, 0), chart.size()), Qt::KeepAspectRatio);
        painter.restore();
    }
    // The table below always starts on a new page.
    endPage();

    // The sections' table, continued on further pages as long as it runs.
    const QString unit = SectionUnit(*evaluation);
    // The unit suffix is added to the value headings only when the sectioning has a unit, as in
    // "mean (µm)".
    const QString inUnit = unit.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(unit);
    const QStringList heads { QStringLiteral("lane"), QStringLiteral("from (m)"), QStringLiteral("to (m)"),
        QStringLiteral("length (m)"), QStringLiteral("stations"), QStringLiteral("mean") + inUnit,
        QStringLiteral("sd") + inUnit, QStringLiteral("characteristic") + inUnit };
    const double rowHeight = QFontMetricsF(cellFont, &writer).height() * 1.45;
    // Eight columns share the width but none exceeds 32 mm: 190 mm gives 23.75 mm. The heading row
    // is 1.4 rows high.
    const double column = std::min(width / heads.size(), 32 * mm);
    // Paints the heading band and moves y below it, both at the table's start and after each page
    // break.
    const auto header = [&] {
        painter.fillRect(QRectF(0, y, column * heads.size(), rowHeight * 1.4), QColor(0xE4, 0xEA, 0xF2));
        for (int c = 0; c < heads.size(); ++c)
            text(QRectF(c * column + 1.2 * mm, y, column - 2.4 * mm, rowHeight * 1.4), heads[c], headFont,
                (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        y += rowHeight * 1.4;
    };
    y = 0;
    text(QRectF(0, y, width, line), QStringLiteral("Homogeneous sections of %1").arg(title), heading,
        Qt::AlignLeft);
    y += line * 1.3;
    header();
    long painted = 0;
    for (const LaneSections &lane : evaluation->lanes) {
        for (const HomogeneousSection &section : lane.sections) {
            // A row that would cross the footer moves to a new page, which repeats the heading.
            if (y + rowHeight > bottom) {
                endPage();
                y = 0;
                header();
            }
            // The row counter runs across lanes and pages, so the stripes alternate without
            // restarting at a new lane or page.
            if (painted++ % 2 == 1)
                painter.fillRect(QRectF(0, y, column * heads.size(), rowHeight), QColor(0xF4, 0xF6, 0xF8));
            const QStringList cells { QString::fromStdString(lane.lane), FixedText(section.fromM, 1),
                FixedText(section.toM, 1), FixedText(section.toM - section.fromM, 1),
                QString::number(section.stations), SectionValueText(*evaluation, section.mean),
                SectionValueText(*evaluation, section.sd),
                SectionValueText(*evaluation, section.characteristic) };
            for (int c = 0; c < cells.size(); ++c)
                text(QRectF(c * column + 1.2 * mm, y, column - 2.4 * mm, rowHeight), cells[c], cellFont,
                    (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            y += rowHeight;
        }
    }
    y += 2 * mm;
    QString note = QStringLiteral(
        "Sections by the cumulative difference method (AASHTO 1993, Appendix J) per lane along the station, "
        "pieces shorter than the shortest section merged into their more similar neighbour and neighbours "
        "whose means do not differ significantly (Welch's t-test, 95 %) merged. Each station counts once; a "
        "section ends halfway between its last station and the next section's first. The characteristic "
        "value is mean + 1.645 sd; a section of one station has sd 0 and its value as characteristic.");
    // The sentence on skipped rows is added only when some rows were left out.
    if (evaluation->leftOut > 0)
        note += QStringLiteral(" %1 computed rows without a station number or a value of %2 are left out.")
                    .arg(evaluation->leftOut)
                    .arg(QString::fromStdString(evaluation->column));
    painter.setFont(QFont(family, 7.5));
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WordWrap);
    const QRectF area(0, y, width, bottom - y);
    // The note is measured wrapped against the space left; if it does not fit, it goes to the top
    // of a new page.
    if (painter.boundingRect(area, note, wrap).height() > bottom - y) {
        endPage();
        y = 0;
    }
    painter.setFont(QFont(family, 7.5));
    painter.drawText(QRectF(0, y, width, bottom - y), note, wrap);
    // Ends the last page, the one holding the table's end and the note.
    endPage();
}

} // namespace vardel

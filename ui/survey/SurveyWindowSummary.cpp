// The survey window's summary panel, its problems list and the status bar.
#include "ui/survey/SurveyWindow.h"

#include "ui/survey/SurveyNumberText.h"
#include "ui/survey/SurveyTable.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <algorithm>

namespace vardel {

namespace {

// kMicro turns a strain ratio into microstrain, so a mean strain of 0.000512 is shown as 512.0 in
// the strain row.
constexpr int kShownProblems = 5000; // beyond this the list says how many more
constexpr double kMicro = 1e6;

// Picks the singular word only when the count is exactly 1, so 0 gives "0 rows" and 2 gives "2
// rows"; the number is written with the C locale so it does not change with the user's locale.
QString Plural(long count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(QLocale::c().toString(qlonglong(count)), count == 1 ? one : many);
}

} // namespace

// Stores both the group box and the label in members before filling them, then shows a
// default-constructed result so the label has content before any survey has run.
QWidget *TSurveyForm::CreateSummary()
{
    auto *box = new QGroupBox(tr("Summary"));
    summary = box;
    summary->setObjectName(QStringLiteral("summary"));
    auto *layout = new QVBoxLayout(box);
    FSummaryLabel = new QLabel;
    FSummaryLabel->setObjectName(QStringLiteral("summaryText"));
    FSummaryLabel->setTextFormat(Qt::RichText);
    FSummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FSummaryLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(FSummaryLabel);
    ShowSummary(TSurveyResult());
    return box;
}

// Builds two forms of the same summary at once: rich HTML for the label, and a list of plain lines
// that SummaryText later returns.
void TSurveyForm::ShowSummary(const TSurveyResult &result)
{
    const SurveySummary &s = result.summary;
    const SurveySummary::Statistics strain = s.Strain();
    const SurveySummary::Statistics radius = s.Radius();
    QString html = QStringLiteral("<table cellspacing='0' cellpadding='2'>");
    QStringList text;
    // A count row gets a background colour only when both a colour is given and the value is above
    // zero; Warnings 3 is highlighted yellow, while Warnings 0 and the Rows and Computed rows
    // never are.
    const auto count = [&](const QString &name, long value, const char *colour) {
        html += QStringLiteral("<tr><td>%1</td><td align='right'><b%3>%2</b></td></tr>")
                    .arg(name, QLocale::c().toString(qlonglong(value)),
                        value > 0 && colour ? QStringLiteral(" style='background:%1'").arg(colour)
                                            : QString());
        text << QStringLiteral("%1: %2").arg(name).arg(value);
    };
    count(tr("Rows"), s.Rows(), nullptr);
    count(tr("Computed"), s.Computed(), nullptr);
    count(tr("Warnings"), s.Warnings(), "#ffeb99");
    count(tr("Rejected"), s.Rejected(), "#f6b8b3");
    // Closes the counts table and opens the statistics table; its five header columns must stay in
    // the same order as the values that the statistics lambda writes.
    html += QStringLiteral(
        "</table><br><table cellspacing='0' cellpadding='2'>"
        "<tr><th></th><th align='right'>%1</th><th align='right'>%2</th><th align='right'>%3</th>"
        "<th align='right'>%4</th><th align='right'>%5</th></tr>")
                .arg(tr("mean"), tr("sd"), tr("min"), tr("max"), tr("char."));
    // Every value is multiplied by scale before FixedText formats it with 1. When the statistic
    // has no samples, five dashes are written instead, so the row still fills every column.
    const auto statistics = [&](const QString &name, const SurveySummary::Statistics &st, long double scale) {
        QStringList values;
        if (st.count > 0)
            for (long double v : { st.mean, st.sd, st.min, st.max, st.characteristic })
                values << FixedText(v * scale, 1);
        else
            values = QStringList(5, QStringLiteral("-"));
        html += QStringLiteral("<tr><td>%1</td>").arg(name);
        for (const QString &v : values)
            html += QStringLiteral("<td align='right'>%1</td>").arg(v);
        html += QStringLiteral("</tr>");
        // The plain text puts the five values on one line, separated by single spaces, after the
        // row name.
        text << QStringLiteral("%1: %2").arg(name, values.join(QLatin1Char(' ')));
    };
    statistics(tr("Strain (µε)"), strain, kMicro);
    statistics(tr("R (m)"), radius, 1);
    // Adds one more row for each pair that EvaluationStatistics returns; each row is looked up in
    // the summary by its column name and is not scaled.
    for (const auto &[title, column] : EvaluationStatistics(result))
        statistics(title, s.Of(column.toStdString()), 1);
    html += QStringLiteral("</table><p style='color:gray'>%1</p>").arg(tr("char. = mean + 1.645 sd"));
    // The Nf line appears only for fatigue runs; when SmallestNf holds no value, a dash is shown.
    if (result.options.fatigue) {
        const auto nf = s.SmallestNf();
        const QString value = nf ? GeneralText(*nf, 4) : QStringLiteral("-");
        html += QStringLiteral("<p>%1: <b>%2</b></p>").arg(tr("Smallest Nf"), value);
        text << QStringLiteral("%1: %2").arg(tr("Smallest Nf"), value);
    }
    FSummaryLabel->setText(html);
    // Keeps the plain text as a dynamic property on the label, so SummaryText can return it
    // without parsing the HTML.
    FSummaryLabel->setProperty("plainText", text.join(QLatin1Char('\n')));
}

QString TSurveyForm::SummaryText() const
{
    return FSummaryLabel->property("plainText").toString();
}

// Turns updates off while the list is rebuilt and adds every item in one call, then turns updates
// back on.
void TSurveyForm::ShowProblems(const TSurveyResult &result)
{
    problems->setUpdatesEnabled(false);
    problems->clear();
    FProblemText->clear();
    QList<QTreeWidgetItem *> items;
    // At most kShownProblems problems are listed; with 7200 problems, 5000 rows appear, followed
    // by "... and 2200 more".
    const int shown = std::min<int>(kShownProblems, int(result.problems.size()));
    for (int i = 0; i < shown; ++i) {
        const Problem &p = result.problems[std::size_t(i)];
        auto *item = new QTreeWidgetItem;
        item->setText(0, QFileInfo(QString::fromStdString(p.file)).fileName());
        item->setToolTip(0, QString::fromStdString(p.file));
        // The location column shows "12:4" when both line and column are positive, "12" when only
        // the line is, and nothing when the line is 0 or less.
        item->setText(1,
            p.line > 0
                ? (p.column > 0 ? QStringLiteral("%1:%2").arg(p.line).arg(p.column) : QString::number(p.line))
                : QString());
        item->setText(2, QString::fromStdString(p.message));
        const QString whole = QString::fromStdString(ProblemText(p));
        // Each of the three columns gets the full ProblemText of the problem as its tooltip.
        for (int column = 0; column < 3; ++column)
            item->setToolTip(column, whole);
        // Stores the problem's index in result.problems so that ProblemActivated can find it
        // again.
        item->setData(0, Qt::UserRole, i);
        items << item;
    }
    if (std::size_t(shown) < result.problems.size()) {
        auto *more = new QTreeWidgetItem;
        more->setText(2, tr("... and %1 more").arg(result.problems.size() - std::size_t(shown)));
        // The "more" row stores -1, which ProblemActivated rejects, so activating it does nothing.
        more->setData(0, Qt::UserRole, qlonglong(-1));
        items << more;
    }
    problems->addTopLevelItems(items);
    problems->resizeColumnToContents(0);
    problems->resizeColumnToContents(1);
    problems->setUpdatesEnabled(true);
}

// With no result, shows either the computing notice or how to open a survey. Otherwise it shows
// the four counts, such as "3 rows · 2 computed · 1 warning · 0 rejected", followed by any notes.
void TSurveyForm::UpdateStatus()
{
    if (!FResult) {
        FStatusCounts->setText(FRunning
                ? tr("Computing...")
                : tr("Open a survey (F25 or CSV) with Ctrl+O, or drop its files here."));
    } else {
        const SurveySummary &s = FResult->summary;
        QString text = QStringLiteral("%1 · %2 · %3 · %4")
                           .arg(Plural(s.Rows(), "row", "rows"), Plural(s.Computed(), "computed", "computed"),
                               Plural(s.Warnings(), "warning", "warnings"),
                               Plural(s.Rejected(), "rejected", "rejected"));
        if (!FResult->readable)
            text += tr(" · a file could not be read with these parameters (see Problems)");
        if (FRunning)
            text += tr(" · computing...");
        FStatusCounts->setText(text);
    }
    QStringList names;
    // The second status label lists the names of the loaded files, without their directories.
    for (const TSurveyFile &file : FFiles)
        names << QFileInfo(file.path).fileName();
    FStatusFiles->setText(names.join(QStringLiteral(", ")));
    // While a run goes the exports wait: what they write must be what shows.
    const bool haveRows = FResult && !FResult->rows.empty() && !FRunning;
    // All three exports use the same condition, so a result with no rows also leaves them
    // disabled.
    FExportCsvAction->setEnabled(haveRows);
    FExportReportAction->setEnabled(haveRows);
    FExportGeoJsonAction->setEnabled(haveRows);
}

// ViewRow maps a source row to its row in the view; a negative value means the row has no place in
// the view, and nothing changes.
void TSurveyForm::JumpToRow(long sourceRow)
{
    const int view = FModel->ViewRow(sourceRow);
    if (view < 0)
        return;
    const QModelIndex index = FModel->index(view, 0);
    table->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

// Treats the range as half-open: first 10 and last 13 selects source rows 10, 11 and 12. Each row
// is mapped on its own, since view order may differ, and rows missing from the view are skipped.
void TSurveyForm::SelectRows(long first, long last)
{
    QItemSelection selection;
    for (long row = first; row < last; ++row) {
        const int view = FModel->ViewRow(row);
        if (view >= 0)
            selection.select(FModel->index(view, 0), FModel->index(view, FModel->columnCount() - 1));
    }
    // If the first row has no view row, the method returns before anything is selected.
    const int view = FModel->ViewRow(first);
    if (view < 0)
        return;
    const QModelIndex index = FModel->index(view, 0);
    // NoUpdate moves the current index without touching the selection; the selection built above
    // then replaces the old one.
    table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    table->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TSurveyForm::ProblemActivated(QTreeWidgetItem *item)
{
    if (!item || !FResult)
        return;
    // Rejects the -1 of the "more" row and any index beyond the current result's problems.
    const int index = item->data(0, Qt::UserRole).toInt();
    if (index < 0 || std::size_t(index) >= FResult->problems.size())
        return;
    const Problem &problem = FResult->problems[std::size_t(index)];
    // TestPointRows gives the rows that belong to the problem's file and line; SelectRows treats
    // last as one past the final row. A negative first shows a note for three seconds.
    const auto [first, last] = FResult->TestPointRows(problem.file, problem.line);
    if (first >= 0)
        SelectRows(first, last);
    else
        statusBar()->showMessage(tr("No row belongs to that line."), 3000);
}

} // namespace vardel

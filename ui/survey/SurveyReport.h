// The survey report: an A4 PDF to hand over and sign. The first page holds
// the title block (project, road, subsection, operator from the F25 header,
// survey dates and temperatures), the files, the parameters with the
// equivalent command line (shell-quoted, the paths as the CSV's file column
// holds them), the summary, the fatigue model's assumptions and the method.
// The chart has a landscape page of its own, then the evaluation's pages
// when it was asked (SurveyReportEvaluation.h). The table follows, landscape,
// numbers rounded to what the measurement supports (the CSV keeps every
// digit), units in the headings, at 7 pt or more: columns that do not fit
// go on further pages with the station (and lane, drop) repeated, and a
// status too long for its column is written as a code explained below the
// table. Then the problems in the files. Every page says "page x of y".
#pragma once

#include "ui/survey/SurveyJob.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QIODevice;
class QPainter;

namespace vardel {

struct TSurveyReport
{
    QString project; // the project's name, as the engineer typed it
    // The survey's own description: road, subsection, operator (F25 5030 to
    // 5032), name and text; empty texts are left out.
    QList<QPair<QString, QString>> titleBlock;
    QStringList files;
    QDateTime created;
    QList<QPair<QString, QString>> parameters; // name, value
    std::shared_ptr<const TSurveyResult> result;
    std::function<void(QPainter &painter, const QRectF &target)> paintChart;
    double chartAspect = 0.5; // height / width the chart is drawn at
    long selectedRow = -1; // the window's current row (file order): its basin, with a back-calculation
};

// Rows of the table per landscape page, for a page of `height` device units
// whose rows are `rowHeight` high under a header of `headerHeight`: at least 1.
//   (1000, 20, 40) -> 48
int TableRowsPerPage(double height, double rowHeight, double headerHeight);

// An argument as a POSIX shell reads it back: as it is when it holds only
// safe characters, else in single quotes.
//   "survey.f25" -> survey.f25;  "survey b (copy).f25" -> 'survey b (copy).f25'
//   "it's" -> 'it'\''s'
QString ShellQuoted(const QString &argument);

// Writes the report as PDF into `device` (open for writing). False, with the
// reason in `error`, when painting could not start or finish. `pageDone`, when
// set, hears the share of rows written (0..1) after each page and may return
// false to stop: the result is then false with an empty error.
bool WriteSurveyReport(QIODevice *device, const TSurveyReport &report, QString &error,
    const std::function<bool(double done)> &pageDone = {});

} // namespace vardel

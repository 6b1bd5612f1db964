// The survey report: an A4 PDF to hand over. The first page holds the title,
// the files, the date, the parameters (with the equivalent command line),
// the summary, the chart and a paragraph on the method; then the table,
// landscape, over as many pages as it needs, its header repeated on each,
// rejected rows red and rows with warnings yellow as in the window.
#pragma once

#include "ui/SurveyJob.h"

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
    QStringList files;
    QDateTime created;
    QList<QPair<QString, QString>> parameters; // name, value
    std::shared_ptr<const TSurveyResult> result;
    std::function<void(QPainter &painter, const QRectF &target)> paintChart;
    double chartAspect = 0.5; // height / width the chart is drawn at
};

// Rows of the table per landscape page, for a page of `height` device units
// whose rows are `rowHeight` high under a header of `headerHeight`: at least 1.
//   (1000, 20, 40) -> 48
int TableRowsPerPage(double height, double rowHeight, double headerHeight);

// Writes the report as PDF into `device` (open for writing). False, with the
// reason in `error`, when painting could not start or finish. `pageDone`, when
// set, hears the share of rows written (0..1) after each page and may return
// false to stop: the result is then false with an empty error.
bool WriteSurveyReport(QIODevice *device, const TSurveyReport &report, QString &error,
    const std::function<bool(double done)> &pageDone = {});

} // namespace vardel

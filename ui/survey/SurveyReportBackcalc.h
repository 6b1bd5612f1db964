// The survey report's share of the back-calculation: how its columns read
// in the table (moduli to 1 MPa, the fit's RMS to 0.01 %, strains in µε to
// 0.1), and its pages, between the chart and the table: the structure and
// the moduli's statistics, the moduli along the road, the two strains at the
// bottom of the asphalt side by side with their statistics and a chart of
// both, and the basin of the row current in the window, measured against
// fitted. Everything from the result reported, nothing from the widgets.
#pragma once

#include "ui/survey/SurveyReport.h"

#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <functional>

class QFont;
class QPainter;
class QPdfWriter;

namespace vardel {

// The report table's text and heading of a back-calculation column; false
// for any other column.
//   E1_mpa 7236.93 -> "7237";  fit_rms_pct 2.388 -> "2.39";  strain_let 0.00014125 -> "141.3"
bool BackcalcCellText(const SurveyColumn &column, long double value, QString &text);
bool BackcalcColumnTitle(const SurveyColumn &column, QString &title);

// What the pages are written with: the report's painter and its page
// machinery (a paragraph wrapped to the page, starting a new page when it
// does not fit; the end of a page with its footer).
struct TReportPages
{
    QPainter &painter;
    QPdfWriter &writer;
    std::function<double(double y, const QString &text, const QFont &font, double indent)> paragraph;
    std::function<void(QPageLayout::Orientation next)> endPage;
    std::function<QRectF()> page; // the page's printable area
    std::function<double()> bottom; // where the footer begins
    double mm = 1; // device units per millimetre
};

// The back-calculation's pages, each ended, the next one landscape; none
// when the result has no back-calculation.
void RenderBackcalcPages(TReportPages &pages, const TSurveyReport &report);

// The row whose basin the report shows: the window's current row when it
// was fitted, else the first fitted row (`chosen` false then); -1 for none.
long ReportBasinRow(const TSurveyResult &result, long selectedRow, bool &chosen);

} // namespace vardel

// The survey report's evaluation pages (landscape), between the chart and
// the table: the evaluation's parameters as the result was computed with
// them, the statistics of the basin indices and the values at 20 °C, and,
// with homogeneous sections, a chart of the sectioned column with the
// sections' boundaries and characteristic steps, then the sections' table.
#pragma once

#include "ui/survey/SurveyJob.h"

#include <functional>
#include <memory>

class QPainter;
class QPdfWriter;

namespace vardel {

// Whether the result asks for the evaluation pages: indices, the
// temperature correction or homogeneous sections.
bool HasEvaluationPages(const TSurveyResult &result);

// Paints the pages onto a landscape page just begun, down to `bottom`
// (device units, above the footer); endPage ends a page with its footer and
// begins the next one. The last page is ended too.
void PaintEvaluationPages(QPdfWriter &writer, QPainter &painter,
    const std::shared_ptr<const TSurveyResult> &result, double bottom, const std::function<void()> &endPage);

} // namespace vardel

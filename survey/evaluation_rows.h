// Survey rows gathered for the evaluation's two outputs beside the rows'
// CSV: the homogeneous sections of a column per lane, and the rows as
// GeoJSON point features. The command line and the survey window both take
// them from here, so the two write the same sections and the same bytes.
// Standard library only.
#pragma once

#include "survey/geojson.h"
#include "survey/homogeneous.h"
#include "survey/survey.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vardel {

// The sections of one lane (HomogeneousSections), in station order.
struct LaneSections
{
    std::string lane;
    std::vector<HomogeneousSection> sections;
};

// The values of one column along each lane, for the homogeneous sections:
// only (station, value) pairs are kept, not the rows, so that a long survey
// stays small (16 bytes a row). Rows that were rejected are skipped; rows
// without a numeric station or without a value of the column are counted
// (LeftOut) and skipped.
//   column d0_um; rows (lane 1, 0 m, 500), (lane 2, 0 m, 400),
//   (lane 1, 25 m, 510), (lane 1, "km?", 480) -> lanes 1: {0, 25}, 2: {0};
//   LeftOut 1
class SectionValues
{
public:
    // A column that is not among columns gathers nothing (HasColumn false).
    SectionValues(const std::vector<SurveyColumn> &columns, const std::string &name);

    bool HasColumn() const { return FColumn.value != nullptr; }
    void Add(const SurveyRow &row);
    long LeftOut() const { return FLeftOut; }

    // The sections of every lane, lanes in the order they first came. The
    // values gathered are used up.
    std::vector<LaneSections> Sections(double minSectionLengthM);

private:
    SurveyColumn FColumn;
    std::unordered_map<std::string, std::size_t> FLaneIndex;
    std::vector<std::pair<std::string, std::vector<StationValue>>> FLanes;
    long FLeftOut = 0;
};

// The sections CSV, numbers with 15 significant digits (',' and ';' with
// decimalComma):
//   lane,from_m,to_m,stations,mean,sd,characteristic
//   1,0,487.5,20,512.3,31.2,563.624
std::string SectionsCsv(const std::vector<LaneSections> &lanes, bool decimalComma);

// Rows as GeoJSON point features: every column of the writer a property,
// numbers as numbers. Rows without a position are counted and left out.
class GeoJsonRows
{
public:
    explicit GeoJsonRows(const RowWriter &writer);

    void Begin(std::string &out) { FJson.Begin(out); }
    void Add(const SurveyRow &row, std::string &out);
    void End(std::string &out) { FJson.End(out); }
    long Features() const { return FJson.Features(); }
    long LeftOut() const { return FLeftOut; }

private:
    const RowWriter &FWriter;
    GeoJsonWriter FJson;
    std::vector<GeoJsonProperty> FProperties;
    std::vector<std::string> FFields;
    long FLeftOut = 0;
};

} // namespace vardel

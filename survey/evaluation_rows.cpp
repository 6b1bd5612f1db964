#include "survey/evaluation_rows.h"

#include "model/number_text.h"
#include "survey/text_escape.h"

#include <algorithm>
#include <cmath>

namespace vardel {

SectionValues::SectionValues(const std::vector<SurveyColumn> &columns, const std::string &name)
{
    const int index = ColumnIndex(columns, name);
    if (index >= 0)
        FColumn = columns[static_cast<std::size_t>(index)];
}

void SectionValues::Add(const SurveyRow &row)
{
    if (!FColumn.value || row.status == RowStatus::Error)
        return;
    const Cell cell = FColumn.value(row, FColumn.index);
    if (!row.stationM || !cell.HasNumber() || !std::isfinite(cell.Number())) {
        ++FLeftOut;
        return;
    }
    auto [place, added] = FLaneIndex.try_emplace(row.lane, FLanes.size());
    if (added)
        FLanes.push_back({ row.lane, {} });
    FLanes[place->second].second.push_back({ *row.stationM, static_cast<double>(cell.Number()) });
}

std::vector<LaneSections> SectionValues::Sections(double minSectionLengthM)
{
    HomogeneousOptions homogeneous;
    homogeneous.minLengthM = minSectionLengthM;
    std::vector<LaneSections> lanes;
    for (auto &[lane, values] : FLanes)
        lanes.push_back({ lane, HomogeneousSections(std::move(values), homogeneous).sections });
    return lanes;
}

std::string SectionsCsv(const std::vector<LaneSections> &lanes, bool decimalComma)
{
    const char separator = decimalComma ? ';' : ',';
    const auto number = [&](double v) {
        std::string text = ExtendedToText(v, 15, 0);
        if (decimalComma)
            std::replace(text.begin(), text.end(), '.', ',');
        return text;
    };
    std::string text = "lane";
    for (const char *name : { "from_m", "to_m", "stations", "mean", "sd", "characteristic" })
        (text += separator) += name;
    text += '\n';
    for (const LaneSections &lane : lanes) {
        for (const HomogeneousSection &section : lane.sections) {
            AppendCsvField(text, lane.lane, separator);
            for (const double v : { section.fromM, section.toM, static_cast<double>(section.stations),
                     section.mean, section.sd, section.characteristic })
                (text += separator) += number(v);
            text += '\n';
        }
    }
    return text;
}

GeoJsonRows::GeoJsonRows(const RowWriter &writer)
    : FWriter(writer)
{
    for (const SurveyColumn &column : writer.Columns())
        FProperties.push_back({ column.name, column.numeric, {} });
}

void GeoJsonRows::Add(const SurveyRow &row, std::string &out)
{
    if (!row.latitude || !row.longitude) {
        ++FLeftOut;
        return;
    }
    FFields = FWriter.Fields(row);
    for (std::size_t i = 0; i < FProperties.size(); ++i)
        FProperties[i].text = FFields[i];
    if (!FJson.Feature(out, *row.longitude, *row.latitude, FProperties))
        ++FLeftOut;
}

} // namespace vardel

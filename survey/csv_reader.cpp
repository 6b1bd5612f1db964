#include "survey/csv_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vardel::survey {

namespace {

bool IsBlank(std::string_view line)
{
    return Trim(line).empty();
}

bool IsComment(std::string_view line)
{
    const std::string_view t = Trim(line);
    return !t.empty() && t.front() == '#';
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The separator that occurs most often outside quotes; ',' when none does.
char FindSeparator(std::string_view header)
{
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (char c : header) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted)
            comma += c == ',', semicolon += c == ';', tab += c == '\t';
    }
    if (tab > comma && tab >= semicolon)
        return '\t';
    if (semicolon > comma)
        return ';';
    return ',';
}

class CsvReader : public DropReader
{
public:
    using DropReader::DropReader;

    bool Start() override;
    bool Next(DropRecord &record) override;

private:
    enum Kind { Ignored, Station, Lane, Drop, Stress, Deflection, H, N, E };
    struct Column
    {
        Kind kind = Ignored;
        int sensor = 0; // index into FOffsets for a deflection
    };

    // Reads a number field into reading, reporting it when unreadable.
    void ReadInto(const Field &field, std::string_view name, Reading &reading);
    // Skips blank and comment lines; false at the end.
    bool NextContentLine(std::string_view &line);

    char FSeparator = ',';
    bool FDecimalComma = false;
    std::vector<Column> FColumns;
    std::vector<std::string> FNames; // as written in the header, for messages
    std::vector<Field> FFields;
    std::string FScratch;
    std::string FLastStation, FLastLane;
    long FGroup = 0;
};

bool CsvReader::NextContentLine(std::string_view &line)
{
    while (NextFileLine(line))
        if (!IsBlank(line) && !IsComment(line))
            return true;
    return false;
}

bool CsvReader::Start()
{
    std::string_view header;
    if (!NextContentLine(header)) {
        Report(0, "expected a header row with a station column, found no line");
        return false;
    }
    FOffsetsLine = FLines.LineNumber();
    FSeparator = FindSeparator(header);
    FDecimalComma = FSeparator != ',';
    int openQuote = 0;
    if (!SplitFields(header, FSeparator, FFields, FScratch, openQuote))
        Report(openQuote, "expected a closing quote in the header");
    bool haveStation = false;
    std::vector<bool> seen(E + 1, false);
    for (const Field &field : FFields) {
        const std::string name = Lower(Trim(field.text));
        Column column;
        if (name == "station")
            column.kind = Station;
        else if (name == "lane")
            column.kind = Lane;
        else if (name == "drop")
            column.kind = Drop;
        else if (name == "stress_kpa")
            column.kind = Stress;
        else if (name == "h_cm")
            column.kind = H;
        else if (name == "n_cm")
            column.kind = N;
        else if (name == "e_mpa")
            column.kind = E;
        else if (name.size() >= 2 && name.size() <= 7 && name[0] == 'd'
            && std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            int offset = 0;
            std::from_chars(name.data() + 1, name.data() + name.size(), offset);
            if (std::find(FOffsets.begin(), FOffsets.end(), offset) != FOffsets.end()) {
                Report(field.column, "column " + name + " appears twice; the first one is used");
                column.kind = Ignored;
            } else {
                column.kind = Deflection;
                column.sensor = static_cast<int>(FOffsets.size());
                FOffsets.push_back(offset);
            }
        }
        if (column.kind != Ignored && column.kind != Deflection) {
            if (seen[column.kind]) {
                Report(field.column, "column " + name + " appears twice; the first one is used");
                column.kind = Ignored;
            }
            seen[column.kind] = true;
        }
        haveStation = haveStation || column.kind == Station;
        FColumns.push_back(column);
        FNames.push_back(name);
    }
    if (!haveStation) {
        Report(0, "expected a column named station in the header");
        return false;
    }
    return true;
}

void CsvReader::ReadInto(const Field &field, std::string_view name, Reading &reading)
{
    reading = ReadNumber(field.text, FDecimalComma);
    if (reading.state == Reading::Unreadable)
        Report(field.column, "expected a number in " + std::string(name) + ", " + Found(Trim(field.text)));
}

bool CsvReader::Next(DropRecord &record)
{
    std::string_view line;
    if (!NextContentLine(line))
        return false;
    int openQuote = 0;
    if (!SplitFields(line, FSeparator, FFields, FScratch, openQuote))
        Report(openQuote, "expected a closing quote");

    record.line = FLines.LineNumber();
    record.station.clear();
    record.stationMetres.reset();
    record.lane.clear();
    record.drop = {};
    record.stressKpa = {};
    record.deflections.assign(FOffsets.size(), Reading {});
    record.hCm = record.nCm = record.eMpa = {};
    record.extra.clear();

    if (FFields.size() < FColumns.size())
        Report(0,
            "expected " + std::to_string(FColumns.size()) + " fields, found "
                + std::to_string(FFields.size()));
    const std::size_t count = std::min(FFields.size(), FColumns.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Field &field = FFields[i];
        const Column &column = FColumns[i];
        switch (column.kind) {
        case Ignored:
            break;
        case Station: {
            AssignUtf8(record.station, field.quoted ? field.text : Trim(field.text));
            const Reading number = ReadNumber(record.station, FDecimalComma);
            if (number.Has())
                record.stationMetres = number.value;
            break;
        }
        case Lane:
            AssignUtf8(record.lane, field.quoted ? field.text : Trim(field.text));
            break;
        case Drop:
            ReadInto(field, FNames[i], record.drop);
            if (record.drop.Has()
                && (record.drop.value < 1 || record.drop.value > 1e9
                    || record.drop.value != static_cast<double>(static_cast<long>(record.drop.value)))) {
                Report(field.column, "expected a drop number from 1 up, " + Found(Trim(field.text)));
                record.drop.state = Reading::Unreadable;
            }
            break;
        case Stress:
            ReadInto(field, FNames[i], record.stressKpa);
            break;
        case Deflection:
            ReadInto(field, FNames[i], record.deflections[static_cast<std::size_t>(column.sensor)]);
            break;
        case H:
            ReadInto(field, FNames[i], record.hCm);
            break;
        case N:
            ReadInto(field, FNames[i], record.nCm);
            break;
        case E:
            ReadInto(field, FNames[i], record.eMpa);
            break;
        }
    }
    if (record.station != FLastStation || record.lane != FLastLane || FGroup == 0) {
        ++FGroup;
        FLastStation = record.station;
        FLastLane = record.lane;
    }
    record.group = FGroup;
    return true;
}

} // namespace

std::unique_ptr<DropReader> MakeCsvReader(
    std::istream &in, std::string head, std::string fileName, ProblemSink onProblem)
{
    return std::make_unique<CsvReader>(in, std::move(head), std::move(fileName), std::move(onProblem));
}

} // namespace vardel::survey

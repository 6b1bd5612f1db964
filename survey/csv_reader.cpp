#include "survey/csv_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "model/number_text.h"

namespace vardel::survey {

namespace {

// The conditions columns that hold numbers (latitude ... air_c), before the
// date and the time.
constexpr std::size_t kNumericExtraColumns = 5;

bool IsBlank(std::string_view line)
{
    return Trim(line).empty();
}

bool IsComment(std::string_view line)
{
    const std::string_view t = Trim(line);
    return !t.empty() && t.front() == '#';
}

class CsvReader : public DropReader
{
public:
    using DropReader::DropReader;

    bool Start() override;
    bool Next(DropRecord &record) override;

private:
    enum Kind { Ignored, Station, Lane, Drop, Stress, Deflection, H, N, E, Extra };
    struct Column
    {
        Kind kind = Ignored;
        int sensor = 0; // index into FOffsets for a deflection, into ExtraColumnNames() for an extra
    };

    // Reads a number field into reading, reporting it when unreadable.
    void ReadInto(const Field &field, std::string_view name, Reading &reading);
    // Resets the deflections that the last row set, so that a short row
    // under a wide header costs its own width, not the header's.
    void ClearDeflections(DropRecord &record);
    // Skips blank and comment lines; false at the end.
    bool NextContentLine(std::string_view &line);

    char FSeparator = ',';
    bool FDecimalComma = false;
    bool FHasExtra = false; // the header names a conditions column (latitude, asphalt_c, ...)
    std::vector<Column> FColumns;
    std::vector<std::string> FNames; // as written in the header, for messages
    std::vector<Field> FFields;
    std::string FScratch;
    std::string FLastStation, FLastLane;
    long FGroup = 0;
    std::vector<std::size_t> FSetSensors; // deflections the last row set
    const Reading *FSetIn = nullptr; // in this vector's buffer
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
        ReportFile("expected a header row with a station column, found no line");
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
    // Offsets seen, for repeated columns: a wide header stays linear.
    std::vector<bool> seenOffset(1000000, false); // d0 to d999999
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
        else if (const auto &extras = ExtraColumnNames();
                 std::find(extras.begin(), extras.end(), name) != extras.end()) {
            column.kind = Extra;
            column.sensor = static_cast<int>(std::find(extras.begin(), extras.end(), name) - extras.begin());
            if (std::count_if(FColumns.begin(), FColumns.end(),
                    [&](const Column &c) { return c.kind == Extra && c.sensor == column.sensor; })
                > 0) {
                Report(field.column, "column " + name + " appears twice; the first one is used");
                column.kind = Ignored;
            }
            FHasExtra = FHasExtra || column.kind == Extra;
        } else if (name.size() >= 2 && name.size() <= 7 && name[0] == 'd'
            && std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            int offset = 0;
            std::from_chars(name.data() + 1, name.data() + name.size(), offset);
            if (seenOffset[static_cast<std::size_t>(offset)]) {
                Report(field.column, "column " + name + " appears twice; the first one is used");
                column.kind = Ignored;
            } else {
                seenOffset[static_cast<std::size_t>(offset)] = true;
                column.kind = Deflection;
                column.sensor = static_cast<int>(FOffsets.size());
                FOffsets.push_back(offset);
            }
        }
        if (column.kind != Ignored && column.kind != Deflection && column.kind != Extra) {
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
        Report(1, "expected a column named station in the header");
        return false;
    }
    return true;
}

void CsvReader::ReadInto(const Field &field, std::string_view name, Reading &reading)
{
    reading = ReadNumber(field.text, FDecimalComma);
    if (reading.state == Reading::Unreadable)
        Report(field.column, ExpectedNumber(reading, name) + ", " + Found(Trim(field.text)));
}

void CsvReader::ClearDeflections(DropRecord &record)
{
    // Only the vector this reader filled last (not one swapped in by the
    // caller) is known to hold nothing but the last row's values.
    if (record.deflections.size() != FOffsets.size() || record.deflections.data() != FSetIn) {
        record.deflections.assign(FOffsets.size(), Reading {});
    } else {
        for (std::size_t sensor : FSetSensors)
            record.deflections[sensor] = Reading {};
    }
    FSetSensors.clear();
    FSetIn = record.deflections.data();
}

bool CsvReader::Next(DropRecord &record)
{
    std::string_view line;
    if (!NextContentLine(line))
        return false;
    int openQuote = 0;
    const bool closed = SplitFields(line, FSeparator, FFields, FScratch, openQuote);

    record.line = FLines.LineNumber();
    record.error.clear();
    record.station.clear();
    record.stationMetres.reset();
    record.lane.clear();
    record.drop = {};
    record.stressKpa = {};
    ClearDeflections(record);
    record.hCm = record.nCm = record.eMpa = {};
    record.extra.clear();
    if (FHasExtra)
        record.extra.resize(ExtraColumnNames().size());

    // Shifted values (a decimal comma in a comma-separated file) must not
    // pass as a row: any other field count than the header's is an error.
    if (!closed) {
        Report(openQuote, "expected a closing quote");
        record.error = "a quote left open";
    } else if (FFields.size() != FColumns.size()) {
        const std::string text = "expected " + std::to_string(FColumns.size()) + " fields, found "
            + std::to_string(FFields.size());
        Report(1, text);
        record.error = text;
    }
    const std::size_t count = std::min(FFields.size(), FColumns.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Field &field = FFields[i];
        const Column &column = FColumns[i];
        if (field.strayColumn > 0) {
            Report(field.strayColumn,
                "expected a separator after the closing quote, "
                    + Found(line.substr(static_cast<std::size_t>(field.strayColumn - 1),
                        line.find(FSeparator, static_cast<std::size_t>(field.strayColumn - 1))
                            - static_cast<std::size_t>(field.strayColumn - 1))));
            if (record.error.empty())
                record.error = "text after a closing quote in " + FNames[i];
        }
        switch (column.kind) {
        case Ignored:
            break;
        case Station: {
            AssignUtf8(record.station, field.quoted ? field.text : Trim(field.text));
            record.stationMetres = StationMetres(record.station, FDecimalComma);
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
            FSetSensors.push_back(static_cast<std::size_t>(column.sensor));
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
        case Extra: {
            // Numbers as the F25 reader gives them: a 15-digit text (the
            // run reads it back); dates and times as written.
            const auto index = static_cast<std::size_t>(column.sensor);
            if (index < kNumericExtraColumns) {
                Reading value;
                ReadInto(field, FNames[i], value);
                if (value.Has()) {
                    char room[kExtendedTextRoom];
                    record.extra[index].assign(room, WriteExtendedText(room, value.value, 15, 0, '.'));
                }
            } else {
                AssignUtf8(record.extra[index], field.quoted ? field.text : Trim(field.text));
            }
            break;
        }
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

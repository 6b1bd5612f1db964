#include "survey/f25_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "model/number_text.h"

namespace vardel::survey {

namespace {

constexpr int kSensors = 18;

enum Extra { Latitude, Longitude, Asphalt, Surface, Air, Date, Time, ExtraCount };

// A number written as the output writes numbers ('.' as the decimal symbol,
// whatever the process uses).
std::string NumberText(double value)
{
    char room[kExtendedTextRoom];
    return std::string(room, WriteExtendedText(room, value, 15, 0, '.'));
}

// Metres per station unit; 0 for an unknown code. Code 9 (miles.feet) is
// read from its text (MilesFeet).
long double MetresPerUnit(double code)
{
    if (code == 2)
        return 1;
    if (code == 3 || code == 4)
        return 1000;
    if (code == 5)
        return 0.3048L;
    if (code == 6)
        return 0.9144L;
    if (code == 7 || code == 8)
        return 1609.344L;
    return 0;
}

// A miles.feet station: whole miles, a point, then the feet (below 5280) as
// digits.
//   "12.0345" -> 12 mi 345 ft   "3" -> 3 mi   "1.5280", "1.2e3" -> nullopt
std::optional<long double> MilesFeet(std::string_view text)
{
    const std::size_t point = text.find('.');
    const std::string_view miles = text.substr(0, point);
    const std::string_view feet
        = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view t) {
        return t.size() <= 15 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (miles.empty() || !digits(miles) || !digits(feet))
        return std::nullopt;
    long double m = 0, f = 0;
    for (char c : miles)
        m = m * 10 + (c - '0');
    for (char c : feet)
        f = f * 10 + (c - '0');
    if (f >= 5280)
        return std::nullopt;
    return m * 1609.344L + f * 0.3048L;
}

class F25Reader : public DropReader
{
public:
    using DropReader::DropReader;

    bool Start() override;
    bool Next(DropRecord &record) override;

private:
    // A test point's identity as its 5301 line gives it.
    struct StationLine
    {
        std::string station;
        std::optional<double> metres;
        std::string lane;
        std::string date, time; // "2013-06-28", "00:20"; empty when unreadable
        bool readable = true; // station and lane read as written
    };

    // Splits the next line that is not blank; false at the end. number: the
    // line's number, or -1 when it could not be read (reported).
    bool NextLine(long &number);
    // Item i as a number, reporting it when unreadable; Empty when missing.
    Reading Item(std::size_t i, std::string_view what);
    std::string TextItem(std::size_t i) const
    {
        if (i >= FFields.size() || IsEmpty(i))
            return std::string();
        return ToUtf8(Trim(FFields[i].text));
    }
    // A header line's text: its item, or its items as written when the text
    // was not quoted and holds commas.
    std::string DescriptionText() const
    {
        if (FFields.size() > 1 && FFields[1].quoted)
            return TextItem(1);
        std::string text;
        for (std::size_t i = 1; i < FFields.size(); ++i) {
            if (i > 1)
                text += ',';
            text += FFields[i].text;
        }
        return ToUtf8(Trim(text));
    }
    bool IsEmpty(std::size_t i) const
    {
        if (i >= FFields.size())
            return true;
        const std::string_view t = Trim(FFields[i].text);
        return t.empty() || (!FFields[i].quoted && t == "N0");
    }
    // An item that must be a whole number within [low, high]; nullopt
    // (reported) otherwise.
    std::optional<long> WholeItem(std::size_t i, std::string_view what, long low, long high);
    int ColumnOf(std::size_t i) const { return i < FFields.size() ? FFields[i].column : 1; }
    void ReadSensors();
    StationLine ReadStationLine();
    void ReadStation();
    void ReadTemperatures();
    void ReadGps();
    void ReadDrop(DropRecord &record, long number);

    std::vector<Field> FFields;
    std::string FScratch;
    bool FStray = false; // the current line has text after a closing quote
    std::vector<std::size_t> FSensorItems; // item of each of FOffsets on a drop line
    bool FHaveSensors = false;
    bool FAlphanumeric = false; // stations are text (5023 first item 0)
    long FHeaderLines = 40;
    bool FDropInHeader = false; // the current line, a drop, waits for Next

    // The current test point.
    long FGroup = 0;
    bool FHaveStation = false;
    StationLine FStation;
    std::vector<std::string> FExtra = std::vector<std::string>(ExtraCount);
    std::vector<std::string> FPendingGps; // a 5280 line waits for its 5301
    bool FInHistory = false; // after a 5185 line, up to the next drop
    bool FWarnedNoStation = false;
};

bool F25Reader::NextLine(long &number)
{
    std::string_view line;
    for (;;) {
        if (!NextFileLine(line))
            return false;
        if (Trim(line).empty())
            continue;
        int openQuote = 0;
        FStray = false;
        if (!SplitFields(line, ',', FFields, FScratch, openQuote)) {
            Report(openQuote, "expected a closing quote");
            FStray = true;
        }
        for (const Field &field : FFields)
            if (field.strayColumn > 0) {
                Report(field.strayColumn, "expected a comma after the closing quote");
                FStray = true;
            }
        const Reading n = ReadNumber(FFields[0].text, false);
        if (!n.Has() || n.value < 0 || n.value > 1e9 || n.value != std::floor(n.value)) {
            Report(1, "expected a line number, " + Found(Trim(FFields[0].text)));
            number = -1;
        } else {
            number = static_cast<long>(n.value);
        }
        return true;
    }
}

Reading F25Reader::Item(std::size_t i, std::string_view what)
{
    if (IsEmpty(i))
        return {};
    Reading r = ReadNumber(FFields[i].text, false);
    if (r.state == Reading::Unreadable)
        Report(FFields[i].column,
            ExpectedNumber(r, "") + " (" + std::string(what) + "), " + Found(Trim(FFields[i].text)));
    return r;
}

std::optional<long> F25Reader::WholeItem(std::size_t i, std::string_view what, long low, long high)
{
    const Reading r = Item(i, what);
    if (r.state == Reading::Unreadable)
        return std::nullopt;
    if (!r.Has() || r.value < low || r.value > high || r.value != std::floor(r.value)) {
        Report(ColumnOf(i),
            "expected " + std::string(what) + " from " + std::to_string(low) + " to " + std::to_string(high)
                + ", " + Found(i < FFields.size() ? Trim(FFields[i].text) : std::string_view()));
        return std::nullopt;
    }
    return static_cast<long>(r.value);
}

void F25Reader::ReadSensors()
{
    FOffsets.clear();
    FOffsetsLine = FLines.LineNumber();
    FPlateRadiusMm.reset();
    if (const Reading radius = Item(1, "plate radius in mm"); radius.Has() && radius.value > 0)
        FPlateRadiusMm = radius.value;
    FSensorItems.clear();
    FHaveSensors = true;
    for (std::size_t item = 2; item < FFields.size() && item < 2 + kSensors; ++item) {
        const Reading offset = Item(item, "sensor offset in mm");
        if (!offset.Has())
            continue;
        if (std::fabs(offset.value) > 1e6) {
            Report(FFields[item].column, "expected a sensor offset within 1000 m");
            continue;
        }
        const int mm = static_cast<int>(std::lround(offset.value));
        bool twice = false;
        for (int known : FOffsets)
            twice = twice || known == mm;
        if (twice) {
            Report(FFields[item].column,
                "sensor offset " + std::to_string(mm) + " mm appears twice; the first is used");
            continue;
        }
        FOffsets.push_back(mm);
        FSensorItems.push_back(item);
    }
}

void F25Reader::ReadGps()
{
    FPendingGps.assign(2, std::string());
    const Reading latitude = Item(3, "latitude");
    const Reading longitude = Item(4, "longitude");
    if (latitude.Has())
        FPendingGps[0] = NumberText(latitude.value);
    if (longitude.Has())
        FPendingGps[1] = NumberText(longitude.value);
}

// 5301, side, numeric station flag, station type, unit, station, numeric
// lane flag, lane type, lane, year, month, day, hour, minute.
F25Reader::StationLine F25Reader::ReadStationLine()
{
    enum { Unit = 4, Station = 5, Lane = 8, Year = 9, Month, Day, Hour, Minute, Items };
    StationLine line;
    if (FFields.size() < Items) {
        Report(1,
            "expected 13 items after the line number of a station line, found "
                + std::to_string(FFields.size() - 1));
        line.readable = false;
    }
    line.station = TextItem(Station);
    if (FAlphanumeric || (Station < FFields.size() && FFields[Station].quoted)) {
        line.metres = StationMetres(line.station, false);
    } else if (IsEmpty(Station)) {
        Report(ColumnOf(Station), "expected a station");
        line.readable = false;
    } else {
        const std::optional<long> unit = WholeItem(Unit, "a station unit code", 2, 9);
        const Reading number = Item(Station, "station");
        std::optional<long double> metres;
        if (unit && number.Has()) {
            if (*unit == 9) {
                metres = MilesFeet(Trim(FFields[Station].text));
                if (!metres)
                    Report(ColumnOf(Station),
                        "expected a station in miles.feet (feet below 5280), " + Found(line.station));
            } else {
                metres = number.value * MetresPerUnit(static_cast<double>(*unit));
            }
        }
        if (metres && !std::isfinite(static_cast<double>(*metres))) {
            Report(
                ColumnOf(Station), "expected a station within the range of a double, " + Found(line.station));
            metres.reset();
        }
        if (metres) {
            // The station as its 15-digit text says it, so sections compare
            // what the output shows.
            line.station = NumberText(static_cast<double>(*metres));
            long double back = 0;
            if (TextToExtended(ExtendedToText(*metres, 15, 0), back))
                line.metres = static_cast<double>(back);
        } else {
            line.readable = false;
        }
    }
    line.lane = TextItem(Lane);
    if (FFields.size() < Items)
        return line; // a date of a short line would be some other item
    const std::optional<long> year = WholeItem(Year, "a year", 1, 9999);
    const std::optional<long> month = WholeItem(Month, "a month", 1, 12);
    const std::optional<long> day = WholeItem(Day, "a day", 1, 31);
    const std::optional<long> hour = WholeItem(Hour, "an hour", 0, 23);
    const std::optional<long> minute = WholeItem(Minute, "a minute", 0, 59);
    char text[16];
    if (year && month && day) {
        std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld", *year, *month, *day);
        line.date = text;
    }
    if (hour && minute) {
        std::snprintf(text, sizeof text, "%02ld:%02ld", *hour, *minute);
        line.time = text;
    }
    return line;
}

void F25Reader::ReadStation()
{
    StationLine line = ReadStationLine();
    // After a history block the test point's line comes again: the same
    // identity is the same test point.
    if (FInHistory && FHaveStation && line.station == FStation.station && line.lane == FStation.lane)
        return;
    ++FGroup;
    FHaveStation = true;
    FStation = std::move(line);
    FExtra.assign(ExtraCount, std::string());
    if (!FPendingGps.empty()) {
        FExtra[Latitude] = FPendingGps[0];
        FExtra[Longitude] = FPendingGps[1];
        FPendingGps.clear();
    }
    FExtra[Date] = FStation.date;
    FExtra[Time] = FStation.time;
}

void F25Reader::ReadTemperatures()
{
    const Reading unit = Item(1, "temperature unit");
    const bool fahrenheit = unit.Has() && unit.value == 1;
    if (unit.Has() && unit.value != 0 && unit.value != 1)
        Report(FFields[1].column, "expected temperature unit 0 (C) or 1 (F)");
    const char *names[] = { "asphalt temperature", "surface temperature", "air temperature" };
    for (int k = 0; k < 3; ++k) {
        const Reading t = Item(static_cast<std::size_t>(2 + k), names[k]);
        if (!t.Has() || (unit.Has() && unit.value != 0 && unit.value != 1))
            continue;
        const long double celsius = fahrenheit ? (t.value - 32.0L) * 5.0L / 9.0L : t.value;
        FExtra[static_cast<std::size_t>(Asphalt + k)] = NumberText(static_cast<double>(celsius));
    }
}

bool F25Reader::Start()
{
    long number = 0;
    if (!NextLine(number)) {
        ReportFile("expected an F25 file starting with a 5001 line, found no line");
        return false;
    }
    if (number != 5001) {
        Report(1, "expected an F25 file starting with a 5001 line");
        return false;
    }
    // The header counts from the 5001 line (blank lines before it aside).
    const long first = FLines.LineNumber();
    const Reading count = Item(3, "number of header lines");
    if (count.Has() && count.value >= 1 && count.value <= 1e9 && count.value == std::floor(count.value))
        FHeaderLines = static_cast<long>(count.value);
    else
        Report(ColumnOf(3), "expected the number of header lines as the fourth item; taking 40");
    // The header's own lines are read as the body's are, so that a header
    // count too large still gives its drops their test point.
    while (FLines.LineNumber() < first + FHeaderLines - 1) {
        if (!NextLine(number)) {
            ReportFile("the file ends inside its header of " + std::to_string(FHeaderLines) + " lines");
            break;
        }
        if (number == 5020) {
            ReadSensors();
        } else if (number >= 5030 && number <= 5032) {
            FDescription[static_cast<std::size_t>(number - 5030)] = DescriptionText();
        } else if (number == 5023) {
            const Reading kind = Item(1, "station kind");
            FAlphanumeric = kind.Has() && kind.value == 0;
        } else if (number == 5280) {
            ReadGps();
        } else if (number == 5301) {
            ReadStation();
        } else if (number == 5303) {
            ReadTemperatures();
        } else if (number >= 1 && number <= 999) {
            Report(1,
                "a drop inside the header of " + std::to_string(FHeaderLines) + " lines; header count "
                    + std::to_string(FHeaderLines) + " too large?");
            FDropInHeader = true;
            break;
        }
    }
    if (!FHaveSensors) {
        ReportFile("expected a 5020 line (sensor offsets) in the header");
        return false;
    }
    if (!FDropInHeader) {
        // The header's station lines are the file's closing state, not a
        // test point.
        FHaveStation = false;
        FStation = {};
        FExtra.assign(ExtraCount, std::string());
        FPendingGps.clear();
    }
    FInHistory = false;
    return true;
}

void F25Reader::ReadDrop(DropRecord &record, long number)
{
    FInHistory = false;
    if (!FHaveStation && !FWarnedNoStation) {
        Report(1, "expected a 5301 station line before the first drop");
        FWarnedNoStation = true;
    }
    record.line = FLines.LineNumber();
    record.station = FStation.station;
    record.stationMetres = FStation.metres;
    record.lane = FStation.lane;
    record.error.clear();
    if (FHaveStation && !FStation.readable)
        record.error = "station line not readable";
    if (FStray)
        record.error = "text after a closing quote";
    record.drop = Reading::Of(static_cast<double>(number));
    record.stressKpa = Item(1, "peak stress in kPa");
    record.deflections.assign(FOffsets.size(), Reading {});
    std::size_t missing = 0;
    for (std::size_t k = 0; k < FOffsets.size(); ++k) {
        const std::size_t item = FSensorItems[k];
        if (item >= FFields.size()) {
            ++missing;
            continue;
        }
        record.deflections[k] = Item(item, "deflection in µm");
    }
    if (missing > 0)
        Report(1,
            "expected " + std::to_string(FOffsets.size()) + " deflections, found "
                + std::to_string(FOffsets.size() - missing));
    record.hCm = record.nCm = record.eMpa = {};
    record.group = FGroup;
    record.extra = FExtra;
}

bool F25Reader::Next(DropRecord &record)
{
    if (FDropInHeader) {
        FDropInHeader = false;
        ReadDrop(record, std::lround(ReadNumber(FFields[0].text, false).value));
        return true;
    }
    long number = 0;
    while (NextLine(number)) {
        if (number == 5280) {
            ReadGps();
        } else if (number == 5301) {
            ReadStation();
        } else if (number == 5303) {
            ReadTemperatures();
        } else if (number == 5185) {
            FInHistory = true;
        } else if (number == 5020) {
            Report(1, "sensor offsets after the header are ignored");
        } else if (number >= 1 && number <= 999) {
            ReadDrop(record, number);
            return true;
        }
        // Anything else is not a drop: the samples of a history block
        // (lines 1001 and up), conditions, comments.
    }
    return false;
}

} // namespace

std::unique_ptr<DropReader> MakeF25Reader(
    std::istream &in, std::string head, std::string fileName, ProblemSink onProblem)
{
    return std::make_unique<F25Reader>(in, std::move(head), std::move(fileName), std::move(onProblem));
}

} // namespace vardel::survey

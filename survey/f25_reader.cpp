#include "survey/f25_reader.h"

#include <cmath>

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

// Metres per station unit; 0 for an unknown code.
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
    if (code == 7)
        return 1609.344L;
    return 0;
}

class F25Reader : public DropReader
{
public:
    using DropReader::DropReader;

    bool Start() override;
    bool Next(DropRecord &record) override;

private:
    // Splits the next line; false at the end. number: the line's number, or
    // -1 when it could not be read (reported).
    bool NextLine(long &number);
    // Item i as a number, reporting it when unreadable; Empty when missing.
    Reading Item(std::size_t i, std::string_view what);
    std::string TextItem(std::size_t i) const
    {
        return i < FFields.size() ? ToUtf8(FFields[i].quoted ? FFields[i].text : Trim(FFields[i].text))
                                  : std::string();
    }
    bool IsEmpty(std::size_t i) const
    {
        if (i >= FFields.size())
            return true;
        const std::string_view t = Trim(FFields[i].text);
        return t.empty() || t == "N0";
    }
    void ReadSensors();
    void ReadStation();
    void ReadTemperatures();
    void ReadGps();

    std::vector<Field> FFields;
    std::string FScratch;
    std::vector<std::size_t> FSensorItems; // item of each of FOffsets on a drop line
    bool FHaveSensors = false;

    // The current test point.
    long FGroup = 0;
    std::string FStation;
    std::optional<double> FStationMetres;
    std::string FLane;
    std::vector<std::string> FExtra = std::vector<std::string>(ExtraCount);
    std::vector<std::string> FPendingGps; // a 5280 line waits for its 5301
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
        if (!SplitFields(line, ',', FFields, FScratch, openQuote))
            Report(openQuote, "expected a closing quote");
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
            "expected a number (" + std::string(what) + "), " + Found(Trim(FFields[i].text)));
    return r;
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

void F25Reader::ReadStation()
{
    ++FGroup;
    FExtra.assign(ExtraCount, std::string());
    if (!FPendingGps.empty()) {
        FExtra[Latitude] = FPendingGps[0];
        FExtra[Longitude] = FPendingGps[1];
        FPendingGps.clear();
    }
    FStationMetres.reset();
    FStation = TextItem(5);
    const Reading unit = Item(4, "station unit code");
    const Reading station = Item(5, "station");
    if (station.Has()) {
        const long double perUnit = unit.Has() ? MetresPerUnit(unit.value) : 0;
        if (perUnit == 0) {
            Report(FFields.size() > 4 ? FFields[4].column : 0,
                "expected a station unit code from 2 to 7; the station is kept as written");
        } else {
            const long double metres = station.value * perUnit;
            // The station as its 15-digit text says it, so sections compare
            // what the output shows.
            FStation = NumberText(static_cast<double>(metres));
            long double back = 0;
            if (TextToExtended(ExtendedToText(metres, 15, 0), back))
                FStationMetres = static_cast<double>(back);
        }
    }
    FLane = TextItem(7);
    FExtra[Date] = TextItem(8);
    FExtra[Time] = TextItem(9);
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
    if (!NextLine(number) || number != 5001) {
        Report(1, "expected an F25 file starting with a 5001 line");
        return false;
    }
    long headerLines = 40;
    const Reading count = Item(3, "number of header lines");
    if (count.Has() && count.value >= 1 && count.value <= 1e9 && count.value == std::floor(count.value))
        headerLines = static_cast<long>(count.value);
    else
        Report(FFields.size() > 3 ? FFields[3].column : 0,
            "expected the number of header lines as the fourth item; taking 40");
    while (FLines.LineNumber() < headerLines) {
        if (!NextLine(number)) {
            Report(0, "the file ends inside its header of " + std::to_string(headerLines) + " lines");
            break;
        }
        if (number == 5020)
            ReadSensors();
    }
    if (!FHaveSensors) {
        ReportFile("expected a 5020 line (sensor offsets) in the header");
        return false;
    }
    return true;
}

bool F25Reader::Next(DropRecord &record)
{
    long number = 0;
    while (NextLine(number)) {
        if (number == 5280) {
            ReadGps();
        } else if (number == 5301) {
            ReadStation();
        } else if (number == 5303) {
            ReadTemperatures();
        } else if (number == 5020) {
            Report(1, "sensor offsets after the header are ignored");
        } else if (number >= 1 && number <= 999) {
            if (FGroup == 0 && !FWarnedNoStation) {
                Report(1, "expected a 5301 station line before the first drop");
                FWarnedNoStation = true;
            }
            record.line = FLines.LineNumber();
            record.station = FStation;
            record.stationMetres = FStationMetres;
            record.lane = FLane;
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
                Report(0,
                    "expected " + std::to_string(FOffsets.size()) + " deflections, found "
                        + std::to_string(FOffsets.size() - missing));
            record.hCm = record.nCm = record.eMpa = {};
            record.group = FGroup;
            record.extra = FExtra;
            return true;
        }
        // Anything else is not a drop: the samples of a history block (5185,
        // then lines 1001 and up), conditions, comments.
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

// The readers' round trip, for fuzz_survey_readers: a survey built from the
// fuzz bytes, written the ways the field writes it, read back through a
// stream that hands out a few bytes at a time, compared value by value.
//
// The expected values come from the generator's own knowledge: numbers by
// the calculator's reader on the text written with '.', stations in metres by
// this file's own table of unit factors, texts as generated. A reader that
// misplaces a quote, a decimal symbol or a unit factor differs somewhere.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "model/number_text.h"
#include "survey/csv_reader.h"
#include "survey/f25_reader.h"
#include "survey/record.h"

namespace vardel_fuzz {

// The fuzz bytes, one at a time; zeros once they run out.
class TBytes
{
public:
    TBytes(const std::uint8_t *data, std::size_t size)
        : FData(data)
        , FSize(size)
    {
    }
    unsigned Next() { return FPos < FSize ? FData[FPos++] : 0u; }
    unsigned Below(unsigned n) { return n == 0 ? 0 : Next() % n; }
    bool Flip() { return (Next() & 1) != 0; }

private:
    const std::uint8_t *FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

// Hands out the text `step` bytes at a time (1 to N, from the fuzz bytes),
// as a pipe does, so that every refill boundary is met somewhere.
class TDribble : public std::streambuf
{
public:
    TDribble(const std::string &text, std::vector<unsigned> steps)
        : FText(text)
        , FSteps(std::move(steps))
    {
    }

protected:
    int_type underflow() override
    {
        if (FPos >= FText.size())
            return traits_type::eof();
        const std::size_t step = std::max<std::size_t>(1, FSteps[FCall++ % FSteps.size()]);
        const std::size_t n = std::min(step, FText.size() - FPos);
        char *begin = const_cast<char *>(FText.data()) + FPos;
        setg(begin, begin, begin + n);
        FPos += n;
        return traits_type::to_int_type(*begin);
    }

private:
    const std::string &FText;
    std::vector<unsigned> FSteps;
    std::size_t FPos = 0;
    std::size_t FCall = 0;
};

[[noreturn]] inline void RoundTripFail(const std::string &what, const std::string &text)
{
    std::fprintf(stderr, "fuzz_survey_readers round trip: %s\n--- file (first 2000 bytes) ---\n%s\n",
        what.c_str(), text.substr(0, 2000).c_str());
    std::abort();
}

struct TExpectedDrop
{
    std::string station; // as the reader gives it
    std::optional<double> metres;
    std::string lane;
    int drop = 0;
    std::optional<double> stress;
    std::vector<std::optional<double>> deflections; // by sensor, in the file's order
    std::string date, time; // F25 only
};

// A decimal text from the bytes, written with '.': "-12.5", "300", "7.25E2".
inline std::string NumberFromBytes(TBytes &bytes, bool allowExponent)
{
    std::string text;
    if (bytes.Below(4) == 0)
        text += '-';
    const unsigned whole = bytes.Below(7);
    for (unsigned i = 0; i < whole; ++i)
        text += static_cast<char>('0' + bytes.Below(10));
    const unsigned decimals = bytes.Below(5);
    if (decimals > 0 || whole == 0) {
        text += '.';
        for (unsigned i = 0; i < std::max(decimals, whole == 0 ? 1u : 0u); ++i)
            text += static_cast<char>('0' + bytes.Below(10));
    }
    if (allowExponent && bytes.Below(8) == 0) {
        text += bytes.Flip() ? 'E' : 'e';
        if (bytes.Flip())
            text += '-';
        text += static_cast<char>('0' + bytes.Below(3));
    }
    return text;
}

// The calculator's reading of a '.' text, as a double.
inline double Oracle(const std::string &text)
{
    long double value = 0;
    if (!vardel::TextToExtended(text, value))
        RoundTripFail("the oracle cannot read " + text, "");
    return static_cast<double>(value);
}

inline std::string WithSymbol(std::string text, char symbol)
{
    std::replace(text.begin(), text.end(), '.', symbol);
    return text;
}

inline std::string Padded(TBytes &bytes, const std::string &text, bool wide)
{
    std::string left(bytes.Below(3), ' '), right(bytes.Below(3), ' ');
    if (wide)
        left.append(70000, ' '); // past the reader's 64 KiB refill
    return left + text + right;
}

// A lane or station text: letters, digits, inner blanks, and (CSV only) the
// characters that need quoting.
inline std::string TextFromBytes(TBytes &bytes, bool csv)
{
    static const char kPlain[] = "ABMNRSabz0129-_/";
    static const char kQuoting[] = "\",;\t#";
    std::string text;
    const unsigned length = bytes.Below(7);
    for (unsigned i = 0; i < length; ++i) {
        const unsigned pick = bytes.Below(csv ? 25 : 20);
        if (pick < 16)
            text += kPlain[pick];
        else if (pick < 20)
            text += (i == 0 || i + 1 == length) ? 'Q' : ' ';
        else
            text += kQuoting[pick - 20];
    }
    return text;
}

inline void CompareRecord(const vardel::survey::DropRecord &record, const TExpectedDrop &expected,
    const std::vector<int> &offsets, const std::vector<int> &expectedOffsets, bool f25,
    const std::string &file)
{
    using vardel::survey::Reading;
    const auto fail = [&](const std::string &what) {
        RoundTripFail("line " + std::to_string(record.line) + ": " + what, file);
    };
    if (record.station != expected.station)
        fail("station \"" + record.station + "\", expected \"" + expected.station + "\"");
    if (record.stationMetres != expected.metres)
        fail("station in metres differs for \"" + expected.station + "\"");
    if (record.lane != expected.lane)
        fail("lane \"" + record.lane + "\", expected \"" + expected.lane + "\"");
    if (!record.drop.Has() || record.drop.value != expected.drop)
        fail("drop number differs");
    const auto same = [](const Reading &r, const std::optional<double> &e) {
        if (!e)
            return r.state == Reading::Empty;
        return r.Has() && r.value == *e && std::signbit(r.value) == std::signbit(*e);
    };
    if (!same(record.stressKpa, expected.stress))
        fail("stress differs");
    if (offsets != expectedOffsets)
        fail("sensor offsets differ");
    for (std::size_t k = 0; k < offsets.size(); ++k)
        if (!same(record.deflections[k], expected.deflections[k]))
            fail("deflection at " + std::to_string(offsets[k]) + " mm differs");
    if (!record.error.empty())
        fail("row error " + record.error);
    if (f25
        && (record.extra.size() < 7 || record.extra[5] != expected.date || record.extra[6] != expected.time))
        fail("date or time differs");
}

// Metres per unit code, this file's own table: 2 m, 3 and 4 km, 5 ft,
// 6 yd, 7 and 8 mi.
inline long double Factor(unsigned code)
{
    switch (code) {
    case 3:
    case 4:
        return 1000;
    case 5:
        return 0.3048L;
    case 6:
        return 0.9144L;
    case 7:
    case 8:
        return 1609.344L;
    default:
        return 1;
    }
}

inline std::string Text15(long double v)
{
    char room[vardel::kExtendedTextRoom];
    return std::string(room, vardel::WriteExtendedText(room, v, 15, 0, '.'));
}

inline void RoundTrip(const std::uint8_t *data, std::size_t size)
{
    TBytes bytes(data, size);
    const unsigned mode = bytes.Next();
    const bool f25 = (mode & 1) != 0;
    // Lines past the refill and the cut, now and then: a byte of its own
    // (the fuzzer finds the constant), so that the bytes running out (zeros)
    // never ask for them, and larger steps, so that a megabyte is not handed
    // out a byte at a time.
    const bool huge = (mode & 0xF0) == 0xF0 && bytes.Next() == 0x5A;
    int cutLines = 0; // at most one line past the cut: a run stays quick
    const auto cut = [&] { return huge && cutLines < 1 && bytes.Below(3) == 0 && ++cutLines > 0; };
    std::vector<unsigned> steps;
    const unsigned stepCount = 1 + bytes.Below(4);
    for (unsigned i = 0; i < stepCount; ++i)
        steps.push_back((1 + bytes.Below(bytes.Flip() ? 8 : 300)) * (huge ? 4096 : 1));

    // Sensors: distinct offsets.
    std::vector<int> offsets;
    const unsigned sensors = 1 + bytes.Below(f25 ? 18 : 9);
    for (unsigned i = 0; i < sensors; ++i) {
        int offset = static_cast<int>(bytes.Below(40)) * 50 - (bytes.Below(8) == 0 ? 600 : 0);
        if (!f25 && offset < 0)
            offset = -offset;
        if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end())
            offsets.push_back(offset);
    }

    std::string file;
    std::vector<TExpectedDrop> expected;
    const std::string eol = bytes.Flip() ? "\r\n" : "\n";
    const bool bom = bytes.Below(4) == 0;
    if (bom)
        file += "\xEF\xBB\xBF";
    const unsigned points = 1 + bytes.Below(8);

    if (!f25) {
        const unsigned sepPick = bytes.Below(3);
        const char separator = sepPick == 0 ? ',' : sepPick == 1 ? ';' : '\t';
        const bool decimalComma = separator != ',' && bytes.Flip();
        const char symbol = decimalComma ? ',' : '.';
        // Columns: 0 station, 1 lane, 2 drop, 3 stress, 4.. deflections.
        std::vector<unsigned> columns;
        for (unsigned c = 0; c < 4 + offsets.size(); ++c)
            columns.push_back(c);
        for (std::size_t i = columns.size(); i > 1; --i)
            std::swap(columns[i - 1], columns[bytes.Below(static_cast<unsigned>(i))]);
        const auto name = [&](unsigned c) {
            std::string n = c == 0 ? "station"
                : c == 1           ? "lane"
                : c == 2           ? "drop"
                : c == 3           ? "stress_kpa"
                                   : "d" + std::to_string(offsets[c - 4]);
            if (bytes.Flip())
                for (char &ch : n)
                    ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
            return n;
        };
        const auto field = [&](const std::string &text, bool mustQuote) {
            const bool quote = mustQuote || text.find_first_of("\",;\t#") != std::string::npos || text.empty()
                || bytes.Below(4) == 0;
            if (!quote)
                return text;
            std::string q = "\"";
            for (char c : text) {
                q += c;
                if (c == '"')
                    q += '"';
            }
            return q + '"';
        };
        if (bytes.Flip())
            file += eol + "# written by the round trip" + eol;
        for (std::size_t i = 0; i < columns.size(); ++i)
            file += (i ? std::string(1, separator) : std::string()) + name(columns[i]);
        file += eol;
        // The header's sensor order is the reader's offset order.
        std::vector<int> readerOffsets;
        for (unsigned c : columns)
            if (c >= 4)
                readerOffsets.push_back(offsets[c - 4]);
        offsets = readerOffsets;
        for (unsigned p = 0; p < points; ++p) {
            TExpectedDrop point;
            if (bytes.Flip()) {
                const std::string number = NumberFromBytes(bytes, false);
                point.station = WithSymbol(number, symbol);
                point.metres = Oracle(number);
            } else {
                // A text station: metres only when it happens to read as a
                // number, which StationMetres's own test covers.
                point.station = TextFromBytes(bytes, true);
                point.metres = vardel::survey::StationMetres(point.station, separator != ',');
            }
            point.lane = TextFromBytes(bytes, true);
            const unsigned drops = 1 + bytes.Below(4);
            for (unsigned d = 1; d <= drops; ++d) {
                TExpectedDrop drop = point;
                drop.drop = static_cast<int>(d);
                std::vector<std::string> texts(columns.size());
                const auto number = [&](std::optional<double> &slot) {
                    if (bytes.Below(8) == 0)
                        return std::string();
                    const std::string n = NumberFromBytes(bytes, true);
                    slot = Oracle(n);
                    return WithSymbol(n, symbol);
                };
                std::string stressText = number(drop.stress);
                drop.deflections.assign(offsets.size(), std::nullopt);
                std::vector<std::string> deflectionTexts(offsets.size());
                for (std::size_t k = 0; k < offsets.size(); ++k)
                    deflectionTexts[k] = number(drop.deflections[k]);
                std::size_t sensor = 0;
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    const unsigned c = columns[i];
                    std::string text;
                    if (c == 0)
                        text = field(point.station, false);
                    else if (c == 1)
                        text = field(point.lane, false);
                    else if (c == 2)
                        text = Padded(bytes, std::to_string(d), false);
                    else if (c == 3)
                        text = Padded(bytes, stressText, huge && bytes.Below(4) == 0);
                    else
                        text = Padded(bytes, deflectionTexts[sensor++], false);
                    if (i == 0 && !text.empty() && text[0] == ' ')
                        text.erase(0, text.find_first_not_of(' ')); // a blank first field could hide a '#'
                    file += (i ? std::string(1, separator) : std::string()) + text;
                }
                file += eol;
                expected.push_back(std::move(drop));
                if (bytes.Below(6) == 0)
                    file += (bytes.Flip() ? std::string("  ") : std::string("# note")) + eol;
                if (cut())
                    file += "#" + std::string((1 << 20) + 100, 'x') + eol; // cut, reported, skipped
            }
        }
    } else {
        const unsigned headerLines = 6 + bytes.Below(4);
        if (bytes.Flip())
            file += eol + "  " + eol; // blank lines before the 5001 line
        file += "5001,25.02,1," + std::to_string(headerLines) + ",3,1,\"round trip\"" + eol;
        file += "5020, 150.0";
        for (int offset : offsets)
            file += ", " + std::to_string(offset) + ".0";
        file += eol;
        file += "5023,1,0,0" + eol;
        for (unsigned line = 4; line <= headerLines - 3; ++line)
            file += "5030,\"filler\"" + eol;
        file += "5301,0,1,1,2,       0,1,1,\"CLOSE   \",2000,01,01,00,00" + eol;
        file += "5302,\"\",\"\"" + eol;
        file += "5303,0, 0.0, 0.0, 0.0" + eol;
        for (unsigned p = 0; p < points; ++p) {
            TExpectedDrop point;
            unsigned unit = 2 + bytes.Below(8);
            std::string stationText;
            long double metres = 0;
            if (unit == 9) {
                const unsigned miles = bytes.Below(100), feet = bytes.Below(5280);
                char text[32];
                std::snprintf(text, sizeof text, "%u.%04u", miles, feet);
                stationText = text;
                metres = miles * 1609.344L + feet * 0.3048L;
            } else {
                std::string number = NumberFromBytes(bytes, false);
                if (number[0] == '-')
                    number.erase(0, 1);
                stationText = number;
                metres = static_cast<long double>(Oracle(number)) * Factor(unit);
            }
            point.station = Text15(static_cast<double>(metres));
            long double back = 0;
            vardel::TextToExtended(vardel::ExtendedToText(metres, 15, 0), back);
            point.metres = static_cast<double>(back);
            point.lane = TextFromBytes(bytes, false);
            const unsigned month = 1 + bytes.Below(12), day = 1 + bytes.Below(28), hour = bytes.Below(24),
                           minute = bytes.Below(60);
            char date[16], time[8];
            std::snprintf(date, sizeof date, "2026-%02u-%02u", month, day);
            std::snprintf(time, sizeof time, "%02u:%02u", hour, minute);
            point.date = date;
            point.time = time;
            if (bytes.Flip())
                file += "5280,0,38700, 55.66, 12.58, 212.4" + eol;
            std::string lane = point.lane;
            lane.resize(std::max<std::size_t>(lane.size(), 8), ' ');
            const bool quoteLane = point.lane.empty() || point.lane == "N0" || bytes.Flip();
            char tail[64];
            std::snprintf(tail, sizeof tail, ",2026,%02u,%02u,%02u,%02u", month, day, hour, minute);
            file += "5301,0,1,1," + std::to_string(unit) + "," + Padded(bytes, stationText, false) + ",1,1,"
                + (quoteLane ? "\"" + lane + "\"" : lane) + tail + eol;
            if (bytes.Flip())
                file += "5303,0, 20.0, 21.0, 19.0" + eol;
            const unsigned drops = 1 + bytes.Below(4);
            for (unsigned d = 1; d <= drops; ++d) {
                TExpectedDrop drop = point;
                drop.drop = static_cast<int>(d);
                std::string line = std::to_string(d) + ",";
                const auto number = [&](std::optional<double> &slot, bool wide) {
                    if (bytes.Below(8) == 0)
                        return Padded(bytes, "N0", false);
                    const std::string n = NumberFromBytes(bytes, true);
                    slot = Oracle(n);
                    return Padded(bytes, n, wide);
                };
                line += number(drop.stress, huge && bytes.Below(4) == 0);
                drop.deflections.assign(offsets.size(), std::nullopt);
                for (std::size_t k = 0; k < offsets.size(); ++k)
                    line += "," + number(drop.deflections[k], false);
                file += line + eol;
                expected.push_back(std::move(drop));
                if (bytes.Below(6) == 0)
                    file += (bytes.Flip() ? std::string("  ") : std::string("5302,\"note\"")) + eol;
                if (cut())
                    file += "7901," + std::string((1 << 20) + 100, 'x') + eol;
            }
        }
    }

    // Read it back.
    TDribble dribble(file, steps);
    std::istream in(&dribble);
    vardel::survey::SniffedInput sniffed(in);
    if (sniffed.Format() != (f25 ? vardel::SurveyFormat::F25 : vardel::SurveyFormat::Csv))
        RoundTripFail("sniffed the wrong format", file);
    const vardel::survey::ProblemSink sink = [&](const vardel::Problem &problem) {
        if (problem.message.rfind("line longer than 1 MiB", 0) == 0 && huge)
            return;
        RoundTripFail("problem " + vardel::ProblemText(problem), file);
    };
    auto reader = f25 ? vardel::survey::MakeF25Reader(in, sniffed.TakeHead(), "rt", sink)
                      : vardel::survey::MakeCsvReader(in, sniffed.TakeHead(), "rt", sink);
    if (!reader->Start())
        RoundTripFail("the file could not be started", file);
    vardel::survey::DropRecord record;
    std::size_t i = 0;
    while (reader->Next(record)) {
        if (i >= expected.size())
            RoundTripFail("more drops than written", file);
        CompareRecord(record, expected[i], reader->Offsets(), offsets, f25, file);
        ++i;
    }
    if (i != expected.size())
        RoundTripFail(
            "fewer drops than written: " + std::to_string(i) + " of " + std::to_string(expected.size()),
            file);
}

} // namespace vardel_fuzz

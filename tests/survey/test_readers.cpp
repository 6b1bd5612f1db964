#include <algorithm>
#include <cfenv>
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "model/fpu.h"
#include "model/number_text.h"
#include "survey/csv_reader.h"
#include "survey/f25_reader.h"
#include "survey/record.h"

namespace vardel::survey {
namespace {

struct ReadResult
{
    bool started = false;
    std::vector<int> offsets;
    std::vector<DropRecord> records;
    std::vector<std::string> problems; // "line:column: message"
};

ReadResult Read(bool f25, const std::string &text)
{
    ReadResult result;
    std::istringstream in(text);
    const ProblemSink sink = [&](const Problem &p) {
        result.problems.push_back(std::to_string(p.line) + ":" + std::to_string(p.column) + ": " + p.message);
    };
    auto reader = f25 ? MakeF25Reader(in, {}, "t", sink) : MakeCsvReader(in, {}, "t", sink);
    result.started = reader->Start();
    if (!result.started)
        return result;
    result.offsets = reader->Offsets();
    DropRecord record;
    while (reader->Next(record))
        result.records.push_back(record);
    return result;
}

// The deflection at offset mm of a record: its value, "empty" or "bad".
std::string At(const ReadResult &r, const DropRecord &record, int mm)
{
    for (std::size_t i = 0; i < r.offsets.size(); ++i)
        if (r.offsets[i] == mm) {
            const Reading &d = record.deflections[i];
            return d.state == Reading::Empty     ? "empty"
                : d.state == Reading::Unreadable ? "bad"
                                                 : std::to_string(d.value);
        }
    return "no sensor";
}

struct CsvCase
{
    const char *name;
    const char *text;
    const char *station;
    const char *lane;
    const char *d0; // std::to_string of the value, "empty" or "bad"
    const char *d300;
    const char *problem; // the first problem ("" for none)
};

const CsvCase kCsvCases[] = {
    { "BOM and CRLF", "\xEF\xBB\xBFstation,d0,d300\r\nA,500,300\r\n", "A", "", "500.000000", "300.000000",
        "" },
    { "semicolon, decimal comma, names in capitals", "Station;D0;D300\n1,5;512,5;301\n", "1,5", "",
        "512.500000", "301.000000", "" },
    { "tab, either decimal symbol", "station\td0\td300\n7\t1,5\t1.25\n", "7", "", "1.500000", "1.250000",
        "" },
    { "comma separator: no decimal comma", "station,d0,d300\nA,\"1,5\",300\n", "A", "", "bad", "300.000000",
        "2:3: expected a number in d0, found \"1,5\"" },
    { "quoting with doubled quotes", "station,lane,d0,d300\n\"A \"\"north\"\", km 1\",\"x,y\",500,300\n",
        "A \"north\", km 1", "x,y", "500.000000", "300.000000", "" },
    { "comments and blank lines are not rows", "# survey\n\nstation,d0,d300\n  \n # x\nB,400,200\n", "B", "",
        "400.000000", "200.000000", "" },
    { "columns in any order, others ignored", "D300,Other,LANE,station,d0\n300,zz,NA,K,500\n", "K", "NA",
        "500.000000", "300.000000", "" },
    { "unreadable value with line and column", "station,d0,d300\nA,5x0,300\n", "A", "", "bad", "300.000000",
        "2:3: expected a number in d0, found \"5x0\"" },
    { "truncated last line", "station,d0,d300\nA,40", "A", "", "40.000000", "empty",
        "2:0: expected 3 fields, found 2" },
    { "quote left open", "station,d0,d300\n\"A,500,300\n", "A,500,300", "", "empty", "empty",
        "2:1: expected a closing quote" },
    { "Latin-1 text read as such",
        "station,lane,d0,d300\nS\xFC"
        "d,\xC6,500,300\n",
        "S\xC3\xBC"
        "d",
        "\xC3\x86", "500.000000", "300.000000", "" },
    { "empty and blank values", "station,d0,d300\nA, ,\n", "A", "", "empty", "empty", "" },
    { "number text forms", "station,d0,d300\nA,5E2, -3.5 \n", "A", "", "500.000000", "-3.500000", "" },
    { "a dot alone is not a number", "station,d0,d300\nA,.,300\n", "A", "", "bad", "300.000000",
        "2:3: expected a number in d0, found \".\"" },
};

// A field reads as the calculator's reader reads its text, in whichever
// rounding the caller runs (short decimals have their own path under the
// calculator's). The '.' of the texts is the process-wide decimal symbol.
TEST(ReadNumber, AsTheCalculatorReadsIt)
{
    std::vector<std::string> texts { "512.3", "-0.0", "+7.25", ".5", "5.", "-.05", "0.1", "999999999999999",
        "99999999999999.9", "9999999999999999", "1234567890.12345", "123456789012345.6", "0.000000000000001",
        "1e2", "2.5E-3", " 7.5 ", "\t3.25", "1.7976931348623157e308" };
    for (int k = 1; k < 20000; k += 3) {
        texts.push_back(std::to_string(k / 10) + "." + std::to_string(k % 10));
        texts.push_back(std::to_string(k / 100) + "." + std::to_string(k / 10 % 10) + std::to_string(k % 10));
    }
    for (int rounding : { FE_TONEAREST, FE_UPWARD, FE_TOWARDZERO }) {
        fpu::TNearestScope calculator;
        std::fesetround(rounding);
        for (const std::string &text : texts) {
            long double expected = 0;
            ASSERT_TRUE(TextToExtended(std::string(Trim(text)), expected)) << text;
            for (bool decimalComma : { false, true }) {
                std::string field = text;
                if (decimalComma)
                    std::replace(field.begin(), field.end(), '.', ',');
                const Reading reading = ReadNumber(field, decimalComma);
                ASSERT_TRUE(reading.Has()) << field;
                EXPECT_EQ(reading.value, static_cast<double>(expected)) << field << " rounding " << rounding;
                EXPECT_EQ(std::signbit(reading.value), std::signbit(expected)) << field;
            }
        }
    }
    for (const char *bad : { ".", "-", "1.2.3", "1,5", "--1", "1.5x", "0x10" })
        EXPECT_FALSE(ReadNumber(bad, false).Has()) << bad;
}

TEST(CsvReader, Cases)
{
    for (const CsvCase &c : kCsvCases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = Read(false, c.text);
        ASSERT_TRUE(r.started);
        ASSERT_EQ(r.records.size(), 1u);
        const DropRecord &record = r.records[0];
        EXPECT_EQ(record.station, c.station);
        EXPECT_EQ(record.lane, c.lane);
        EXPECT_EQ(At(r, record, 0), c.d0);
        EXPECT_EQ(At(r, record, 300), c.d300);
        EXPECT_EQ(r.problems.empty() ? "" : r.problems[0], c.problem);
    }
}

TEST(CsvReader, RowsKeepTheirLineNumbersAndGroupByStationAndLane)
{
    const ReadResult r
        = Read(false, "# x\nstation,lane,drop,d0\nA,1,1,5\nA,1,2,6\n\nA,2,1,7\nB,2,1,8\nA,2,3,9\n");
    ASSERT_EQ(r.records.size(), 5u);
    const long lines[] = { 3, 4, 6, 7, 8 };
    const long groups[] = { 1, 1, 2, 3, 4 }; // a station seen again later is a new test point
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.records[i].line, lines[i]);
        EXPECT_EQ(r.records[i].group, groups[i]);
    }
    EXPECT_EQ(r.records[1].drop.value, 2);
}

TEST(CsvReader, NumericStationsAndPerRowLayer)
{
    const ReadResult r = Read(false, "station;h_cm;n_cm;e_mpa;stress_kpa\n12,5;10;4,5;3500;707\n0+400;;;;\n");
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[0].stationMetres, 12.5);
    EXPECT_EQ(r.records[0].hCm.value, 10);
    EXPECT_EQ(r.records[0].nCm.value, 4.5);
    EXPECT_EQ(r.records[0].eMpa.value, 3500);
    EXPECT_EQ(r.records[0].stressKpa.value, 707);
    EXPECT_FALSE(r.records[1].stationMetres);
    EXPECT_EQ(r.records[1].hCm.state, Reading::Empty);
}

TEST(CsvReader, FilesThatCannotBeRead)
{
    const struct
    {
        const char *text;
        const char *problem;
    } cases[] = {
        { "lane,d0\n1,2\n", "1:0: expected a column named station in the header" },
        { "", "0:0: expected a header row with a station column, found no line" },
        { "# only a comment\n\n", "2:0: expected a header row with a station column, found no line" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const ReadResult r = Read(false, c.text);
        EXPECT_FALSE(r.started);
        ASSERT_EQ(r.problems.size(), 1u);
        EXPECT_EQ(r.problems[0], c.problem);
    }
}

TEST(CsvReader, BadDropNumbersAndRepeatedColumns)
{
    const ReadResult r = Read(false, "station,drop,d0,D0\nA,0,5,6\nA,2.5,5,6\n");
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[0].drop.state, Reading::Unreadable);
    EXPECT_EQ(r.records[1].drop.state, Reading::Unreadable);
    EXPECT_EQ(At(r, r.records[0], 0), "5.000000"); // the first d0 column counts
    ASSERT_EQ(r.problems.size(), 3u);
    EXPECT_EQ(r.problems[0], "1:17: column d0 appears twice; the first one is used");
    EXPECT_EQ(r.problems[1], "2:3: expected a drop number from 1 up, found \"0\"");
}

// An F25 file of our own: a header of `header` lines with the sensor offsets
// 0, 300, 200 (not in order), its closing state, then `body`.
std::string F25(const std::string &body, int header = 8)
{
    std::string text = "5001,\"25SI\",  1, " + std::to_string(header) + ",\"test\"\r\n";
    text += "5002,\"Road\"\r\n";
    text += "5020, 150.0,    0.0,  300.0,  200.0,N0,N0\r\n";
    for (int line = 4; line <= header - 3; ++line)
        text += "5030,\"filler\",0\r\n";
    text += "5301,0,1,0,2, 999.0,0,\"CLOSE\",\"2026-01-01\",\"23:59\"\r\n";
    text += "5302,\"end\",\"\"\r\n";
    text += "5303,0, 1.0, 2.0, 3.0\r\n";
    return text + body;
}

TEST(F25Reader, TestPointsAndDrops)
{
    const ReadResult r = Read(true,
        F25("5280,0,38700, 55.660123, 12.580456, 212.4\r\n"
            "5301,0,1,0,3,  1.250,0,\"NA\",\"2026-05-14\",\"09:10\"\r\n"
            "5302,\"dry\",\"\"\r\n"
            "5303,1, 68.0, 50.0, 32.0\r\n"
            "1,  707.2,  512,  301,  430, 99, 98\r\n"
            "2,  710.0,  520,   N0,  433\r\n"
            "7901,\"comment\"\r\n"
            "5301,0,1,0,2,  1300,0,\"2\",\"2026-05-14\",\"09:12\"\r\n"
            "1,  600.0,  400,  250,  330\r\n"));
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.offsets, (std::vector<int> { 0, 300, 200 }));
    ASSERT_EQ(r.records.size(), 3u);
    EXPECT_TRUE(r.problems.empty()) << r.problems[0];

    const DropRecord &first = r.records[0];
    EXPECT_EQ(first.line, 13);
    EXPECT_EQ(first.station, "1250"); // km to metres
    EXPECT_EQ(first.stationMetres, 1250);
    EXPECT_EQ(first.lane, "NA");
    EXPECT_EQ(first.drop.value, 1);
    EXPECT_EQ(first.stressKpa.value, 707.2);
    EXPECT_EQ(At(r, first, 0), "512.000000");
    EXPECT_EQ(At(r, first, 300), "301.000000"); // the second sensor of 5020
    EXPECT_EQ(At(r, first, 200), "430.000000");
    EXPECT_EQ(first.extra,
        (std::vector<std::string> { "55.660123", "12.580456", "20", "10", "0", "2026-05-14", "09:10" }));
    EXPECT_EQ(At(r, r.records[1], 300), "empty"); // N0
    EXPECT_EQ(r.records[1].group, first.group);

    const DropRecord &next = r.records[2];
    EXPECT_EQ(next.station, "1300");
    EXPECT_EQ(next.lane, "2");
    EXPECT_NE(next.group, first.group);
    // GPS and temperatures belong to their own test point only.
    EXPECT_EQ(next.extra, (std::vector<std::string> { "", "", "", "", "", "2026-05-14", "09:12" }));
}

TEST(F25Reader, HistorySamplesAreNotDrops)
{
    const ReadResult r = Read(true,
        F25("5301,0,1,0,2, 10,0,\"1\",\"d\",\"t\"\r\n"
            "1, 700, 500, 300, 400\r\n"
            "5185,\"history\", 60, 0.2\r\n"
            "1001, 0.0, 0, 0, 0\r\n"
            "1002, 0.2, 100, 60, 80\r\n"
            "2, 705, 505, 305, 405\r\n"));
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[1].drop.value, 2);
}

// A byte order mark, as some editors save files, would hide the 5001 line.
TEST(F25Reader, ByteOrderMarkIsSkipped)
{
    const ReadResult r = Read(
        true, "\xEF\xBB\xBF" + F25("5301,0,1,0,2, 10,0,\"1\",\"d\",\"t\"\r\n1, 700, 500, 300, 400\r\n"));
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.records.size(), 1u);
    EXPECT_TRUE(r.problems.empty()) << r.problems[0];
}

// The survey window reads files in a process whose decimal symbol may be ','
// while the output columns keep '.'.
TEST(F25Reader, ExtrasKeepThePointWhateverTheProcessUses)
{
    SetDecimalSymbol(',');
    const ReadResult r = Read(true,
        F25("5280,0,38700, 55.660123, 12.580456, 212.4\r\n"
            "5301,0,1,0,2, 10,0,\"1\",\"d\",\"t\"\r\n"
            "5303,0, 21.5, 30.25, 18.0\r\n"
            "1, 700, 500, 300, 400\r\n"));
    SetDecimalSymbol('.');
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].extra,
        (std::vector<std::string> { "55.660123", "12.580456", "21.5", "30.25", "18", "d", "t" }));
}

TEST(F25Reader, StationUnits)
{
    const struct
    {
        const char *unit;
        const char *station;
        const char *metres;
    } cases[] = {
        { "2", "125.5", "125.5" }, { "3", "0.050", "50" }, { "4", "1.2", "1200" }, { "5", "100", "30.48" },
        { "6", "100", "91.44" }, { "7", "1", "1609.344" },
        { "9", "12", "12" }, // unknown unit: kept as written, reported
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unit);
        const ReadResult r = Read(true,
            F25(std::string("5301,0,1,0,") + c.unit + "," + c.station
                + ",0,\"1\",\"d\",\"t\"\r\n1, 700, 500, 300, 400\r\n"));
        ASSERT_EQ(r.records.size(), 1u);
        EXPECT_EQ(r.records[0].station, c.metres);
        EXPECT_EQ(r.records[0].stationMetres.has_value(), std::string(c.unit) != "9");
        EXPECT_EQ(r.problems.size(), std::string(c.unit) == "9" ? 1u : 0u);
    }
}

TEST(F25Reader, Latin1TextBecomesUtf8)
{
    const ReadResult r = Read(true,
        F25("5301,0,1,0,2, 10,0,\"S\xFC"
            "d\",\"d\",\"t\"\r\n1, 700, 500, 300, 400\r\n"));
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].lane,
        "S\xC3\xBC"
        "d");
    EXPECT_EQ(ToUtf8("S\xC3\xBC"
                     "d"),
        "S\xC3\xBC"
        "d"); // UTF-8 stays as it is
}

TEST(F25Reader, BadLinesAreReportedAndReadingGoesOn)
{
    const ReadResult r = Read(true,
        F25("1, 700, 500, 300, 400\r\n" // before any station
            "5301,0,1,0,2, 10,0,\"1\",\"d\",\"t\"\r\n"
            "x1, 700, 500, 300, 400\r\n"
            "2, 7o0, 500, 3OO, 400\r\n"
            "3, 700, 500")); // the last line cut short
    ASSERT_EQ(r.records.size(), 3u);
    const std::vector<std::string> expected {
        "9:1: expected a 5301 station line before the first drop",
        "11:1: expected a line number, found \"x1\"",
        "12:3: expected a number (peak stress in kPa), found \"7o0\"",
        "12:13: expected a number (deflection in µm), found \"3OO\"",
        "13:0: expected 3 deflections, found 1",
    };
    EXPECT_EQ(r.problems, expected);
    EXPECT_EQ(r.records[1].stressKpa.state, Reading::Unreadable);
    EXPECT_EQ(At(r, r.records[2], 0), "500.000000");
    EXPECT_EQ(At(r, r.records[2], 300), "empty");
}

TEST(F25Reader, FilesThatCannotBeRead)
{
    const struct
    {
        const char *name;
        std::string text;
        const char *problem;
    } cases[] = {
        { "no 5001 line", "5002,\"x\"\r\n", "1:1: expected an F25 file starting with a 5001 line" },
        { "no sensor offsets", "5001,\"25SI\",1,2\r\n5002,\"x\"\r\n",
            "0:0: expected a 5020 line (sensor offsets) in the header" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = Read(true, c.text);
        EXPECT_FALSE(r.started);
        ASSERT_FALSE(r.problems.empty());
        EXPECT_EQ(r.problems.back(), c.problem);
    }
    // A header longer than the file: reported, and no drop comes of it.
    const ReadResult shortFile = Read(true, "5001,\"25SI\",1,50\r\n5020,150,0,300\r\n1, 700, 500, 300\r\n");
    EXPECT_TRUE(shortFile.started);
    EXPECT_TRUE(shortFile.records.empty());
    EXPECT_EQ(
        shortFile.problems, std::vector<std::string> { "3:0: the file ends inside its header of 50 lines" });
}

} // namespace
} // namespace vardel::survey

namespace vardel::survey {
namespace {

// Rows that straddle the reader's buffer refills, CRLF split between two
// refills included, read like any other; a line beyond the length limit is
// cut and reported, and reading goes on after it.
TEST(CsvReader, LongInputsAndLines)
{
    std::string text = "station,d0,d300\r\n";
    for (int i = 0; i < 30000; ++i) {
        text += 'S';
        text += std::to_string(i);
        text += ",5";
        text += std::to_string(i % 10);
        text += "0,300\r\n";
    }
    const ReadResult many = Read(false, text);
    ASSERT_EQ(many.records.size(), 30000u);
    EXPECT_TRUE(many.problems.empty());
    for (std::size_t i : { 0u, 5000u, 29999u }) {
        EXPECT_EQ(many.records[i].station, 'S' + std::to_string(i));
        EXPECT_EQ(At(many, many.records[i], 0), std::to_string(500 + 10 * (i % 10)) + ".000000");
    }

    const std::string longLine = "B," + std::string(LineSource::kMaxLineBytes, '7') + ",300\n";
    const ReadResult cut = Read(false, "station,d0,d300\n" + longLine + "C,500,300\n");
    ASSERT_EQ(cut.records.size(), 2u);
    EXPECT_EQ(cut.records[0].station, "B");
    EXPECT_EQ(At(cut, cut.records[0], 0), "bad");
    EXPECT_EQ(cut.records[1].station, "C");
    EXPECT_EQ(cut.records[1].line, 3);
    ASSERT_FALSE(cut.problems.empty());
    EXPECT_EQ(cut.problems[0], "2:0: line longer than 1 MiB; the rest of it was skipped");
}

} // namespace
} // namespace vardel::survey

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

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

// tests/survey/data/, beside this file. A relative __FILE__ names it from
// the build tree's root, the parent of this program's folder.
std::string DataDir()
{
    std::string here = __FILE__;
    if (here.front() != '/') {
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string root = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string(".");
        root = root.substr(0, root.find_last_of('/'));
        root = root.substr(0, root.find_last_of('/'));
        here = root + "/" + here;
    }
    return here.substr(0, here.find_last_of('/') + 1) + "data/";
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
        "2:1: expected 3 fields, found 2" },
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
    { "exponent without digits", "station,d0,d300\nA,5E,300\n", "A", "", "bad", "300.000000",
        "2:3: expected a number in d0, found \"5E\"" },
    { "underflow", "station,d0,d300\nA,1e-400,300\n", "A", "", "bad", "300.000000",
        "2:3: expected a number within the range of a double in d0, found \"1e-400\"" },
};

// Rows that cannot be read as written are error rows, whatever their values.
TEST(CsvReader, RowsThatAreErrors)
{
    const struct
    {
        const char *name;
        const char *text;
        const char *error;
        const char *problem;
    } cases[] = {
        { "decimal commas in a comma file", "station,lane,d0,d300\n100,1,500,5,300,0\n",
            "expected 4 fields, found 6", "2:1: expected 4 fields, found 6" },
        { "a field short", "station,lane,d0,d300\n100,1,500\n", "expected 4 fields, found 3",
            "2:1: expected 4 fields, found 3" },
        { "text after a closing quote", "station,d0,d300\nB,\"500\"x,300\n",
            "text after a closing quote in d0",
            "2:8: expected a separator after the closing quote, found \"x\"" },
        { "digits after a closing quote", "station,d0,d300\nB,\"5\"00,300\n",
            "text after a closing quote in d0",
            "2:6: expected a separator after the closing quote, found \"00\"" },
        { "a quote left open", "station,d0,d300\nB,\"500,300\n", "a quote left open",
            "2:3: expected a closing quote" },
        { "blanks after a closing quote", "station,d0,d300\n\"B\"  ,500,300\n", "", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = Read(false, c.text);
        ASSERT_EQ(r.records.size(), 1u);
        EXPECT_EQ(r.records[0].error, c.error);
        EXPECT_EQ(r.problems.empty() ? "" : r.problems[0], c.problem);
    }
}

// A header far wider than its rows: each row costs its own width, and every
// short row is reported at column 1.
TEST(CsvReader, WideHeaderShortRows)
{
    constexpr int kColumns = 140000;
    constexpr int kRows = 20000;
    std::string text = "station";
    for (int i = 0; i < kColumns; ++i) {
        text += ",d";
        text += std::to_string(i);
    }
    text += '\n';
    for (int i = 0; i < kRows; ++i) {
        text += 'S';
        text += std::to_string(i);
        text += ',';
        text += std::to_string(i % 900);
        text += ",7\n";
    }
    std::istringstream in(text);
    long problems = 0;
    auto reader = MakeCsvReader(in, {}, "t", [&](const Problem &p) {
        ++problems;
        EXPECT_EQ(p.column, 1);
    });
    ASSERT_TRUE(reader->Start());
    ASSERT_EQ(reader->Offsets().size(), static_cast<std::size_t>(kColumns));
    DropRecord record;
    long rows = 0;
    while (reader->Next(record)) {
        // Only the row's own values: nothing left over from the row before.
        ASSERT_EQ(record.deflections[0].value, rows % 900);
        ASSERT_EQ(record.deflections[1].value, 7);
        ASSERT_EQ(record.deflections[2].state, Reading::Empty);
        ++rows;
    }
    EXPECT_EQ(rows, kRows);
    EXPECT_EQ(problems, kRows);
}

// A caller may swap the record's deflections for a vector of its own: the
// next row still starts from nothing.
TEST(CsvReader, SwappedDeflectionsStartEmpty)
{
    std::istringstream in("station,d0,d300\nA,500\nB,400\n");
    auto reader = MakeCsvReader(in, {}, "t", [](const Problem &) {});
    ASSERT_TRUE(reader->Start());
    DropRecord record;
    ASSERT_TRUE(reader->Next(record));
    std::vector<Reading> mine(2, Reading::Of(9));
    record.deflections.swap(mine);
    ASSERT_TRUE(reader->Next(record));
    EXPECT_EQ(record.deflections[0].value, 400);
    EXPECT_EQ(record.deflections[1].state, Reading::Empty);
}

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

// The grammar stated in record.h, its examples included.
TEST(ReadNumber, Grammar)
{
    const struct
    {
        const char *text;
        bool decimalComma;
        Reading::State state;
        double value;
        bool outOfRange;
    } cases[] = {
        { "512", false, Reading::Number, 512, false },
        { " -3.5 ", false, Reading::Number, -3.5, false },
        { ".5", false, Reading::Number, 0.5, false },
        { "5.", false, Reading::Number, 5, false },
        { "5E2", false, Reading::Number, 500, false },
        { "2.5e-3", false, Reading::Number, 0.0025, false },
        { "1,5e+1", true, Reading::Number, 15, false },
        { "1e-310", false, Reading::Number, 1e-310, false }, // subnormal, not 0
        { "0e5", false, Reading::Number, 0, false },
        { "", false, Reading::Empty, 0, false },
        { " \t", false, Reading::Empty, 0, false },
        { "5E", false, Reading::Unreadable, 0, false },
        { "5e+", false, Reading::Unreadable, 0, false },
        { "1.5E-", true, Reading::Unreadable, 0, false },
        { "E5", false, Reading::Unreadable, 0, false },
        { ".e1", false, Reading::Unreadable, 0, false },
        { "1e400", false, Reading::Unreadable, 0, true },
        { "-1e400", false, Reading::Unreadable, 0, true },
        { "1e-400", false, Reading::Unreadable, 0, true },
        { "1e5000", false, Reading::Unreadable, 0, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const Reading r = ReadNumber(c.text, c.decimalComma);
        EXPECT_EQ(r.state, c.state);
        if (r.Has()) {
            EXPECT_EQ(r.value, c.value);
        }
        EXPECT_EQ(r.outOfRange, c.outOfRange);
    }
    // -0 keeps its sign, as the calculator's reader keeps it, in every form.
    for (const char *text : { "-0", "-0.0", "-0e3", "-0,0" }) {
        const Reading r = ReadNumber(text, true);
        ASSERT_TRUE(r.Has()) << text;
        EXPECT_TRUE(std::signbit(r.value)) << text;
    }
}

TEST(StationMetres, NumbersAndChainage)
{
    const struct
    {
        const char *text;
        bool decimalComma;
        double metres; // -1: none
    } cases[] = {
        { "12400", false, 12400 },
        { " 12+400 ", false, 12400 },
        { "0+050.5", false, 50.5 },
        { "0+050,5", true, 50.5 },
        { "3+5", false, 3005 },
        { "12+400.", false, 12400 },
        { "1+234.567", false, 1234.567 },
        { "-25", false, -25 },
        { "12+1500", false, -1 },
        { "A12", false, -1 },
        { "1+2+3", false, -1 },
        { "12+", false, -1 },
        { "+400", false, 400 },
        { "12+4e2", false, -1 },
        { "0+050,5", false, -1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StationMetres(c.text, c.decimalComma).value_or(-1), c.metres);
    }
    // The digits put together read as the plain number does.
    EXPECT_EQ(StationMetres("7+123.456", false), ReadNumber("7123.456", false).value);
}

TEST(SplitFields, QuotesAndWhatFollowsThem)
{
    const struct
    {
        const char *line;
        std::vector<std::string> texts;
        std::vector<int> stray;
    } cases[] = {
        { "A,\"x\"\"y\" ,B", { "A", "x\"y", "B" }, { 0, 0, 0 } },
        { "B,\"500\"x,300", { "B", "500", "300" }, { 0, 8, 0 } },
        { "B,\"5\"00,300", { "B", "5", "300" }, { 0, 6, 0 } },
        { "\"\"\"\",\"\"", { "\"", "" }, { 0, 0 } },
        { " \"a\"\t,b", { "a", "b" }, { 0, 0 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<Field> fields;
        std::string scratch;
        int open = 0;
        ASSERT_TRUE(SplitFields(c.line, ',', fields, scratch, open));
        std::vector<std::string> texts;
        std::vector<int> stray;
        for (const Field &f : fields) {
            texts.emplace_back(f.text);
            stray.push_back(f.strayColumn);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(stray, c.stray);
    }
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
    EXPECT_EQ(r.records[1].stationMetres, 400); // km+m chainage
    EXPECT_EQ(r.records[1].hCm.state, Reading::Empty);
}

TEST(CsvReader, FilesThatCannotBeRead)
{
    const struct
    {
        const char *text;
        const char *problem;
    } cases[] = {
        { "lane,d0\n1,2\n", "1:1: expected a column named station in the header" },
        { "", "0:0: expected a header row with a station column, found no line" },
        { "# only a comment\n\n", "0:0: expected a header row with a station column, found no line" },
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

// An F25 file of our own in the format's layout: a header of `header` lines
// with the sensor offsets 0, 300, 200 (not in order), its closing state,
// then `body`. stationKind: the 5023 line's first item (0: text stations).
std::string F25(const std::string &body, int header = 9, int stationKind = 1)
{
    std::string text = "5001,25.02,1," + std::to_string(header) + ",3,1,\"test\"\r\n";
    text += "5002,\"Road\"\r\n";
    text += "5020, 150.0,    0.0,  300.0,  200.0,N0,N0\r\n";
    text += "5023," + std::to_string(stationKind) + ",0,0\r\n";
    for (int line = 5; line <= header - 3; ++line)
        text += "5030,\"filler\",0\r\n";
    text += "5301,0,1,1,2,     999,1,1,\"CLOSE   \",2026,01,01,23,59\r\n";
    text += "5302,\"end\",\"\"\r\n";
    text += "5303,0, 1.0, 2.0, 3.0\r\n";
    return text + body;
}

// A station line of test point `station` (metres) in lane `lane`.
std::string Point(const std::string &station, const std::string &lane = "\"M       \"")
{
    return "5301,2,1,1,2, " + station + ",1,1," + lane + ",2026,05,14,09,10\r\n";
}

const std::string kDrop = "1, 700, 500, 300, 400\r\n";

TEST(F25Reader, TestPointsAndDrops)
{
    const ReadResult r = Read(true,
        F25("5280,0,38700, 55.660123, 12.580456, 212.4\r\n"
            "5301,0,1,1,3,  1.250,1,1,\"NA      \",2026,05,14,09,10\r\n"
            "5302,\"dry\",\"\"\r\n"
            "5303,1, 68.0, 50.0, 32.0\r\n"
            "1,  707.2,  512,  301,  430, 99, 98\r\n"
            "2,  710.0,  520,   N0,  433\r\n"
            "7901,\"comment\"\r\n"
            "5301,0,1,1,2,  1300,1,1,  R     ,2026,05,14,09,12\r\n"
            "1,  600.0,  400,  250,  330\r\n"));
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.offsets, (std::vector<int> { 0, 300, 200 }));
    ASSERT_EQ(r.records.size(), 3u);
    EXPECT_TRUE(r.problems.empty()) << r.problems[0];

    const DropRecord &first = r.records[0];
    EXPECT_EQ(first.line, 14);
    EXPECT_EQ(first.station, "1250"); // km to metres
    EXPECT_EQ(first.stationMetres, 1250);
    EXPECT_EQ(first.lane, "NA"); // padding is not part of the text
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
    EXPECT_EQ(next.lane, "R"); // unquoted, padded
    EXPECT_NE(next.group, first.group);
    // GPS and temperatures belong to their own test point only.
    EXPECT_EQ(next.extra, (std::vector<std::string> { "", "", "", "", "", "2026-05-14", "09:12" }));
}

// The items of the station line, by position: the format's own example, a
// survey van's padded lane, each unit code, and the lines that cannot be
// read.
TEST(F25Reader, StationLineItems)
{
    const struct
    {
        const char *name;
        const char *line;
        const char *station;
        double metres; // -1: none
        const char *lane;
        const char *date;
        const char *time;
        const char *problem; // "" for none; its column counts on the station line (line 10)
        bool error; // the drops are error rows
    } cases[] = {
        { "the format's example", "5301,0,1,4,3, 31.500,1,1,     3,1991,06,05,20,07", "31500", 31500, "3",
            "1991-06-05", "20:07", "", false },
        { "a van's quoted lane", "5301,2,1,4,2,   38100,1,1,\"R       \",2013,06,28,00,20", "38100", 38100,
            "R", "2013-06-28", "00:20", "", false },
        { "m", "5301,0,1,1,2, 125.5,1,1,A,2013,6,28,0,20", "125.5", 125.5, "A", "2013-06-28", "00:20", "",
            false },
        { "km", "5301,0,1,2,3, 0.050,1,1,A,2013,6,28,0,20", "50", 50, "A", "2013-06-28", "00:20", "", false },
        { "ft", "5301,0,1,1,5, 100,1,1,A,2013,6,28,0,20", "30.48", 30.48, "A", "2013-06-28", "00:20", "",
            false },
        { "yd", "5301,0,1,1,6, 100,1,1,A,2013,6,28,0,20", "91.44", 91.44, "A", "2013-06-28", "00:20", "",
            false },
        { "mi", "5301,0,1,1,7, 1,1,1,A,2013,6,28,0,20", "1609.344", 1609.344, "A", "2013-06-28", "00:20", "",
            false },
        { "mi extended", "5301,0,1,1,8, 2,1,1,A,2013,6,28,0,20", "3218.688", 3218.688, "A", "2013-06-28",
            "00:20", "", false },
        { "miles.feet", "5301,0,1,1,9, 2.0100,1,1,A,2013,6,28,0,20", "3249.168", 3249.168, "A", "2013-06-28",
            "00:20", "", false },
        { "unknown unit", "5301,0,1,1,1, 12,1,1,A,2013,6,28,0,20", "12", -1, "A", "2013-06-28", "00:20",
            "10:12: expected a station unit code from 2 to 9, found \"1\"", true },
        { "feet beyond a mile", "5301,0,1,1,9, 2.6000,1,1,A,2013,6,28,0,20", "2.6000", -1, "A", "2013-06-28",
            "00:20", "10:14: expected a station in miles.feet (feet below 5280), found \"2.6000\"", true },
        { "station that overflows", "5301,0,1,1,7, 1e308,1,1,A,2013,6,28,0,20", "1e308", -1, "A",
            "2013-06-28", "00:20", "10:14: expected a station within the range of a double, found \"1e308\"",
            true },
        { "station that underflows", "5301,0,1,1,2, 1e-400,1,1,A,2013,6,28,0,20", "1e-400", -1, "A",
            "2013-06-28", "00:20",
            "10:14: expected a number within the range of a double (station), found \"1e-400\"", true },
        { "the old layout", "5301,0,1,0,3,  1.250,0,\"NA\",\"2026-05-14\",\"09:10\"", "1250", 1250,
            "2026-05-14", "", "", "10:1: expected 13 items after the line number of a station line, found 9",
            true },
        { "bad month", "5301,0,1,1,2, 10,1,1,A,2013,13,28,0,20", "10", 10, "A", "", "00:20",
            "10:29: expected a month from 1 to 12, found \"13\"", false },
        { "no station", "5301,0,1,1,2, N0,1,1,A,2013,6,28,0,20", "", -1, "A", "2013-06-28", "00:20",
            "10:14: expected a station", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = Read(true, F25(std::string(c.line) + "\r\n" + kDrop));
        ASSERT_EQ(r.records.size(), 1u);
        const DropRecord &record = r.records[0];
        EXPECT_EQ(record.station, c.station);
        EXPECT_EQ(record.stationMetres.value_or(-1), c.metres);
        EXPECT_EQ(record.lane, c.lane);
        EXPECT_EQ(record.extra[5], c.date);
        EXPECT_EQ(record.extra[6], c.time);
        EXPECT_EQ(r.problems.empty() ? "" : r.problems[0], c.problem);
        EXPECT_LE(r.problems.size(), 1u) << r.problems[1]; // one problem a fault
        EXPECT_EQ(!record.error.empty(), c.error) << record.error;
    }
}

// Fixtures of our own that pin the items' positions in whole files.
TEST(F25Reader, FixtureFiles)
{
    const struct
    {
        const char *file;
        std::vector<std::string> stations, lanes, dates, times;
    } cases[] = {
        { "padded_lanes.f25", { "38100", "38100", "38150" }, { "R", "M", "R" },
            { "2013-06-28", "2013-06-28", "2013-06-28" }, { "00:20", "00:21", "00:23" } },
        { "km_and_ft.f25", { "12400", "30.48" }, { "1", "NB 2" }, { "2019-09-03", "2019-09-03" },
            { "14:05", "14:09" } },
        { "text_stations.f25", { "12+400", "KM 12.5 EAST" }, { "L1", "L1" }, { "2021-04-30", "2021-04-30" },
            { "07:45", "07:48" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(DataDir() + c.file, std::ios::binary);
        ASSERT_TRUE(in) << c.file;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const ReadResult r = Read(true, text);
        ASSERT_TRUE(r.started);
        EXPECT_TRUE(r.problems.empty()) << r.problems[0];
        std::vector<std::string> stations, lanes, dates, times;
        long group = -1;
        for (const DropRecord &record : r.records)
            if (record.group != group) {
                group = record.group;
                stations.push_back(record.station);
                lanes.push_back(record.lane);
                dates.push_back(record.extra[5]);
                times.push_back(record.extra[6]);
            }
        EXPECT_EQ(stations, c.stations);
        EXPECT_EQ(lanes, c.lanes);
        EXPECT_EQ(dates, c.dates);
        EXPECT_EQ(times, c.times);
    }
}

// 5023 says the stations are text: the quoted item is the station as
// written, a number in metres when it reads as one (chainage too).
TEST(F25Reader, AlphanumericStations)
{
    const ReadResult r = Read(true,
        F25("5301,0,0,1,2,\"  12+400        \",1,1,\"R\",2021,04,30,07,45\r\n" + kDrop
                + "5301,0,0,1,2,\"KM 12.5 EAST\",1,1,\"R\",2021,04,30,07,46\r\n" + kDrop,
            9, 0));
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_TRUE(r.problems.empty()) << r.problems[0];
    EXPECT_EQ(r.records[0].station, "12+400");
    EXPECT_EQ(r.records[0].stationMetres, 12400);
    EXPECT_EQ(r.records[1].station, "KM 12.5 EAST");
    EXPECT_FALSE(r.records[1].stationMetres);
    EXPECT_EQ(r.records[1].lane, "R");
    EXPECT_EQ(r.records[1].extra[6], "07:46");
}

TEST(F25Reader, HistoryBlocks)
{
    const ReadResult r = Read(true,
        F25(Point("10") + kDrop
            + "5185,\"history\", 60, 0.2\r\n"
              "1001, 0.0, 0, 0, 0\r\n"
              "1002, 0.2, 100, 60, 80\r\n"
            + Point("10") // the same test point again, after its history
            + "2, 705, 505, 305, 405\r\n5185,\"history\", 60, 0.2\r\n" + Point("20") + kDrop));
    ASSERT_EQ(r.records.size(), 3u);
    EXPECT_TRUE(r.problems.empty()) << r.problems[0];
    EXPECT_EQ(r.records[1].drop.value, 2);
    EXPECT_EQ(r.records[1].group, r.records[0].group);
    EXPECT_EQ(r.records[2].station, "20");
    EXPECT_NE(r.records[2].group, r.records[1].group);
}

// A header count larger than the header would swallow the first drops.
TEST(F25Reader, DropInsideTheHeaderIsReportedAndKept)
{
    std::string text = F25(Point("10") + kDrop + "2, 705, 505, 305, 405\r\n" + Point("20") + kDrop);
    text.replace(text.find(",9,3,1"), 6, ",14,3,1");
    const ReadResult r = Read(true, text);
    ASSERT_EQ(r.records.size(), 3u);
    ASSERT_FALSE(r.problems.empty());
    EXPECT_EQ(r.problems[0], "11:1: a drop inside the header of 14 lines; header count 14 too large?");
    EXPECT_EQ(r.records[0].station, "10");
    EXPECT_EQ(r.records[0].line, 11);
    EXPECT_EQ(r.records[1].group, r.records[0].group);
    EXPECT_EQ(r.records[2].station, "20");
}

// A byte order mark, as some editors save files, or blank lines before the
// 5001 line would hide it.
TEST(F25Reader, ByteOrderMarkAndBlankLinesBeforeTheHeader)
{
    for (const std::string &before :
        { std::string("\xEF\xBB\xBF"), std::string("\r\n  \n"), std::string("\xEF\xBB\xBF\n\t\r\n") }) {
        const std::string text = before + F25(Point("10") + kDrop);
        std::istringstream in(text);
        SniffedInput sniffed(in);
        EXPECT_EQ(sniffed.Format(), SurveyFormat::F25);
        std::vector<std::string> problems;
        auto reader = MakeF25Reader(
            in, sniffed.TakeHead(), "t", [&](const Problem &p) { problems.push_back(p.message); });
        ASSERT_TRUE(reader->Start());
        DropRecord record;
        ASSERT_TRUE(reader->Next(record));
        EXPECT_EQ(record.station, "10");
        EXPECT_TRUE(problems.empty()) << problems[0];
    }
}

// The survey window reads files in a process whose decimal symbol may be ','
// while the output columns keep '.'.
TEST(F25Reader, ExtrasKeepThePointWhateverTheProcessUses)
{
    SetDecimalSymbol(',');
    const ReadResult r = Read(true,
        F25("5280,0,38700, 55.660123, 12.580456, 212.4\r\n" + Point("10.5") + "5303,0, 21.5, 30.25, 18.0\r\n"
            + kDrop));
    SetDecimalSymbol('.');
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].station, "10.5");
    EXPECT_EQ(r.records[0].extra,
        (std::vector<std::string> {
            "55.660123", "12.580456", "21.5", "30.25", "18", "2026-05-14", "09:10" }));
}

TEST(F25Reader, Latin1TextBecomesUtf8)
{
    const ReadResult r = Read(true,
        F25(Point("10",
                "\"S\xFC"
                "d\"")
            + kDrop));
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
        F25(kDrop // before any station
            + Point("10")
            + "x1, 700, 500, 300, 400\r\n"
              "2, 7o0, 500, 3OO, 400\r\n"
              "4, \"700\"x, 500, 300, 400\r\n"
              "3, 700, 500")); // the last line cut short
    ASSERT_EQ(r.records.size(), 4u);
    const std::vector<std::string> expected {
        "10:1: expected a 5301 station line before the first drop",
        "12:1: expected a line number, found \"x1\"",
        "13:3: expected a number (peak stress in kPa), found \"7o0\"",
        "13:13: expected a number (deflection in µm), found \"3OO\"",
        "14:9: expected a comma after the closing quote",
        "15:1: expected 3 deflections, found 1",
    };
    EXPECT_EQ(r.problems, expected);
    EXPECT_EQ(r.records[1].stressKpa.state, Reading::Unreadable);
    EXPECT_EQ(r.records[2].error, "text after a closing quote");
    EXPECT_EQ(At(r, r.records[3], 0), "500.000000");
    EXPECT_EQ(At(r, r.records[3], 300), "empty");
}

// An unreadable plate radius is told once, and the sensors are still read.
TEST(F25Reader, AnUnreadablePlateRadiusIsReportedOnce)
{
    std::string text = F25(Point("10") + kDrop);
    text.replace(text.find("5020, 150.0"), 11, "5020, l50.0");
    const ReadResult r = Read(true, text);
    EXPECT_EQ(r.problems,
        std::vector<std::string> { "3:6: expected a number (plate radius in mm), found \"l50.0\"" });
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(At(r, r.records[0], 300), "300.000000");
}

// The header's closing state is read with the same layout, its problems
// reported, and it is no test point.
TEST(F25Reader, ClosingStateInTheHeader)
{
    std::string text = F25(kDrop);
    text.replace(text.find("2026,01,01,23,59"), 16, "2026,01,01,24,59");
    const ReadResult r = Read(true, text);
    const std::vector<std::string> expected { "7:49: expected an hour from 0 to 23, found \"24\"",
        "10:1: expected a 5301 station line before the first drop" };
    EXPECT_EQ(r.problems, expected);
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].station, "");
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
        { "nothing but blanks", "\r\n \r\n",
            "0:0: expected an F25 file starting with a 5001 line, found no line" },
        { "no sensor offsets", "5001,25.02,1,2\r\n5002,\"x\"\r\n",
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
    const ReadResult shortFile = Read(true, "5001,25.02,1,50\r\n5020,150,0,300\r\n5002,\"x\"\r\n");
    EXPECT_TRUE(shortFile.started);
    EXPECT_TRUE(shortFile.records.empty());
    EXPECT_EQ(
        shortFile.problems, std::vector<std::string> { "0:0: the file ends inside its header of 50 lines" });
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
    EXPECT_EQ(cut.problems[0], "2:1: line longer than 1 MiB; the rest of it was skipped");
}

TEST(SniffedInput, FormatAndHead)
{
    const struct
    {
        std::string text;
        SurveyFormat format;
    } cases[] = {
        { "5001,25.02,1,40\r\n", SurveyFormat::F25 },
        { "\xEF\xBB\xBF 5001 ,25.02\n", SurveyFormat::F25 },
        { "\n\r\n  \t\n5001,25.02,1,40\n", SurveyFormat::F25 },
        { std::string(5000, '\n') + "5001\n", SurveyFormat::F25 },
        { "50011,x\n", SurveyFormat::Csv },
        { "station,d0\n5001,1\n", SurveyFormat::Csv },
        { "\n\nstation,d0\n", SurveyFormat::Csv },
        { "", SurveyFormat::Csv },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        std::istringstream in(c.text + "more bytes after the head");
        SniffedInput sniffed(in);
        EXPECT_FALSE(sniffed.Failed());
        EXPECT_EQ(sniffed.Format(), c.format);
        // The head and the rest of the stream are the input, in order.
        std::string all = sniffed.TakeHead();
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        EXPECT_EQ(all, c.text + "more bytes after the head");
    }
    std::ifstream missing("/nonexistent/survey.csv");
    EXPECT_TRUE(SniffedInput(missing).Failed());
}

TEST(SharedTextRules, SeparatorCaseAndByteOrderMark)
{
    EXPECT_EQ(FindSeparator("a;b;c,d"), ';');
    EXPECT_EQ(FindSeparator("a,b"), ',');
    EXPECT_EQ(FindSeparator("x"), ',');
    EXPECT_EQ(FindSeparator("a\tb\tc;d;e"), '\t');
    EXPECT_EQ(FindSeparator("\"a;b;c\",d"), ','); // not inside quotes
    EXPECT_EQ(Lower("D300_Ab"), "d300_ab");
    EXPECT_EQ(StripByteOrderMark("\xEF\xBB\xBFstation"), "station");
    EXPECT_EQ(StripByteOrderMark("\xEF\xBBstation"), "\xEF\xBBstation");
}

struct SectionsResult
{
    bool allRead = false;
    std::vector<Section> sections;
    std::vector<std::string> problems;
};

SectionsResult Sections(const std::string &text)
{
    SectionsResult result;
    std::istringstream in(text);
    result.allRead = ReadSections(
        in, "s.csv", result.sections, [&](const Problem &p) { result.problems.push_back(ProblemText(p)); });
    return result;
}

TEST(ReadSections, ChainageAndOverlaps)
{
    const SectionsResult chainage = Sections("from,to,h_cm\n0+000,1+200,12\n1+200,2+000,9\n");
    EXPECT_TRUE(chainage.problems.empty()) << chainage.problems[0];
    ASSERT_EQ(chainage.sections.size(), 2u);
    EXPECT_EQ(chainage.sections[0].to, 1200);
    EXPECT_EQ(chainage.sections[1].from, 1200); // sharing an end is no overlap

    const struct
    {
        const char *name;
        const char *text;
        std::size_t kept;
        std::vector<std::string> problems;
    } cases[] = {
        { "inside another", "0,500,12\n100,200,9\n", 1u,
            { "s.csv:2:1: the section overlaps the one of line 1; it is left out" } },
        { "across a start", "100,500,12\n0,200,9\n", 1u,
            { "s.csv:2:1: the section overlaps the one of line 1; it is left out" } },
        { "across an end", "0,500,12\n#\n400,900,9\n", 1u,
            { "s.csv:3:1: the section overlaps the one of line 1; it is left out" } },
        { "around others", "0,100,12\n200,300,9\n50,250,8\n", 2u,
            { "s.csv:3:1: the section overlaps the one of line 2; it is left out" } },
        { "in any order", "500,600,12\n0,100,9\n100,500,8\n", 3u, {} },
        { "whole-line problems at column 1", "from,to\n", 0u,
            { "s.csv:1:1: expected the columns from, to and h_cm in the header" } },
        { "from above to", "5,1,12\n", 0u, { "s.csv:1:1: expected from not above to" } },
        { "text after a quote", "0,\"5\"0,12\n", 0u,
            { "s.csv:1:6: expected a separator after the closing quote" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SectionsResult r = Sections(c.text);
        EXPECT_EQ(r.sections.size(), c.kept);
        EXPECT_EQ(r.problems, c.problems);
        EXPECT_EQ(r.allRead, c.problems.empty());
    }
}

} // namespace
} // namespace vardel::survey

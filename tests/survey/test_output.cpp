#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "model/number_text.h"
#include "survey/survey.h"

namespace vardel {
namespace {

SurveyRow SampleRow()
{
    SurveyRow row;
    row.file = "road.csv";
    row.station = "12+400";
    row.lane = "1";
    row.drop = 2;
    row.stressKpa = 707.5;
    row.d0Um = 512;
    row.dxUm = 301;
    row.xMm = 300;
    row.rM = 213.3;
    row.lCm = 60;
    row.hCm = 12.5;
    row.nCm = 6.25;
    row.bCm = 60.0123456789012345L;
    row.strain = 0.000205063785363997L;
    row.nf = 1182328.59250461L;
    row.statusText = "ok";
    return row;
}

TEST(RowWriter, HeaderAndColumns)
{
    SurveyOptions options;
    EXPECT_EQ(RowWriter(options, false).HeaderLine(),
        "file,station,lane,drop,stress_kpa,d0_um,dx_um,x_mm,R_m,L_cm,h_cm,N_cm,b_cm,strain,status\n");
    options.fatigue = FatigueModel::Shell;
    options.decimalComma = true;
    EXPECT_EQ(RowWriter(options, true).HeaderLine(),
        "file;station;lane;drop;stress_kpa;d0_um;dx_um;x_mm;R_m;L_cm;h_cm;N_cm;b_cm;strain;Nf;status;"
        "latitude;longitude;asphalt_c;surface_c;air_c;date;time\n");
}

TEST(RowWriter, NumbersAndEmptyValues)
{
    SurveyOptions options;
    options.fatigue = FatigueModel::AsphaltInstitute;
    const RowWriter writer(options, false);
    EXPECT_EQ(writer.RowLine(SampleRow()),
        "road.csv,12+400,1,2,707.5,512,301,300,213.3,60,12.5,6.25,60.0123456789012,0.000205063785363997,"
        "1182328.59250461,ok\n");
    SurveyRow rejected = SampleRow();
    rejected.drop = 0;
    rejected.rM.reset();
    rejected.bCm.reset();
    rejected.strain.reset();
    rejected.nf.reset();
    rejected.statusText = "error: no basin (d0 does not exceed d300)";
    EXPECT_EQ(writer.RowLine(rejected),
        "road.csv,12+400,1,,707.5,512,301,300,,60,12.5,6.25,,,,error: no basin (d0 does not exceed d300)\n");
}

// Every number is the 15-digit number text, whole numbers too.
TEST(RowWriter, NumberTexts)
{
    const long double values[] = { 0, -0.0L, -3, 999999999999999, 1e15L, 123456789012345678.0L, 0.5, 1e-5L,
        -2.5e-7L, 1e300L, std::nanl(""), INFINITY };
    const RowWriter writer(SurveyOptions {}, false);
    for (long double v : values) {
        SurveyRow row;
        row.strain = v;
        const std::vector<std::string> fields = writer.Fields(row);
        EXPECT_EQ(fields[13], ExtendedToText(v, 15, 0));
        std::string field = ",";
        field += ExtendedToText(v, 15, 0);
        field += ',';
        EXPECT_NE(writer.RowLine(row).find(field), std::string::npos) << field;
    }
}

// Values read from short decimal texts have a direct writer; whatever path
// a double takes, its text is the 15-digit number text. Around 1 and 10^12
// the direct writer starts and stops; 0.1 + 0.2 and a third are doubles no
// short decimal reads as.
TEST(RowWriter, ShortDecimalsAreTheNumberText)
{
    std::vector<double> values { 0.1, 0.05, 0.99, 1.005, 2.675, 999999999999.9, 999999999999.99, 1e12 + 0.5,
        99999999999999.9, 0.1 + 0.2, 1.0 / 3, 4503599627370495.5, 1e-300 };
    for (long long k = -30000; k <= 30000; k += 7)
        for (double scale : { 10.0, 100.0 })
            values.push_back(double(k) / scale);
    for (long long k = 999999999990; k <= 1000000000010; ++k)
        values.push_back(double(k) / 100);
    const RowWriter writer(SurveyOptions {}, false);
    for (double v : values) {
        SurveyRow row;
        row.d0Um = v;
        EXPECT_EQ(writer.Fields(row)[5], ExtendedToText(v, 15, 0)) << double(v);
    }
}

TEST(RowWriter, QuotingAndDecimalComma)
{
    SurveyRow row = SampleRow();
    row.file = "a \"b\".csv";
    row.station = "km 1,5";
    row.lane = "x;y";
    row.statusText = "warning: basin does not fall with the offset; R outside 1 to 10000 m";
    row.latitude = 55.5;
    row.longitude = 12.25;
    row.asphaltC = 20.5;
    row.date = "14.5.2026";
    row.time = "line\nbreak";

    SurveyOptions options;
    const std::string point = RowWriter(options, true).RowLine(row);
    EXPECT_EQ(point,
        "\"a \"\"b\"\".csv\",\"km 1,5\",x;y,2,707.5,512,301,300,213.3,60,12.5,6.25,60.0123456789012,"
        "0.000205063785363997,warning: basin does not fall with the offset; R outside 1 to 10000 m,"
        "55.5,12.25,20.5,,,14.5.2026,\"line\nbreak\"\n");

    options.decimalComma = true;
    const RowWriter comma(options, true);
    EXPECT_EQ(comma.RowLine(row),
        "\"a \"\"b\"\".csv\";km 1,5;\"x;y\";2;707,5;512;301;300;213,3;60;12,5;6,25;60,0123456789012;"
        "0,000205063785363997;\"warning: basin does not fall with the offset; R outside 1 to 10000 m\";"
        "55,5;12,25;20,5;;;14.5.2026;\"line\nbreak\"\n");
    EXPECT_EQ(DecimalSymbol(), '.'); // the process-wide symbol is left alone
    const std::vector<std::string> fields = comma.Fields(row);
    EXPECT_EQ(fields[1], "km 1,5"); // unquoted
    EXPECT_EQ(fields[8], "213,3");
    EXPECT_EQ(fields[15], "55,5");
    EXPECT_EQ(fields[20], "14.5.2026"); // text, not a number
}

// The file name and the offset, L, h and N columns are laid out once and
// reused while they repeat: each row must still show its own.
TEST(RowWriter, RepeatedColumnsFollowEveryChange)
{
    struct Case
    {
        const char *file;
        bool decimalComma;
        int x;
        double l, h, n;
        const char *fileText;
    };
    const Case cases[] = {
        { "a.csv", false, 300, 60, 10, 5, "a.csv," },
        { "a.csv", false, 300, 60, 10, 5, "a.csv," },
        { "a.csv", false, 200, 40, 10, -0.0, "a.csv," },
        { "a.csv", false, 200, 40, 10, 0.0, "a.csv," },
        { "b;c.csv", false, 200, 40, 12.5, 6.25, "b;c.csv," },
        { "b;c.csv", true, 200, 40, 12.5, 6.25, "\"b;c.csv\";" },
        { "a.csv", true, 300, 60.5, 1e300, 5, "a.csv;" },
        { "a.csv", false, 300, 60.5, 1e300, 5, "a.csv," },
    };
    // One writer for each decimal symbol, kept from row to row as the
    // command line keeps its one.
    SurveyOptions point, comma;
    comma.decimalComma = true;
    const RowWriter writers[] = { RowWriter(point, false), RowWriter(comma, false) };
    for (const Case &c : cases) {
        const RowWriter &writer = writers[c.decimalComma ? 1 : 0];
        SurveyRow row = SampleRow();
        row.file = c.file;
        row.xMm = c.x;
        row.lCm = c.l;
        row.hCm = c.h;
        row.nCm = c.n;
        const std::vector<std::string> fields = writer.Fields(row);
        const char s = c.decimalComma ? ';' : ',';
        std::string numbers;
        for (int i = 7; i <= 11; ++i)
            numbers += s + fields[i];
        const std::string line = writer.RowLine(row);
        EXPECT_EQ(line.rfind(c.fileText, 0), 0u) << line;
        EXPECT_NE(line.find(numbers + s), std::string::npos) << line << " lacks " << numbers;
    }
}

TEST(RowWriter, AppendsToABuffer)
{
    const RowWriter writer(SurveyOptions {}, false);
    std::string buffer = "before\n";
    writer.AppendRowLine(SampleRow(), buffer);
    EXPECT_EQ(buffer, "before\n" + writer.RowLine(SampleRow()));
}

SurveyRow Computed(
    long double strain, double r, std::optional<long double> nf = {}, RowStatus status = RowStatus::Ok)
{
    SurveyRow row;
    row.strain = strain;
    row.rM = r;
    row.nf = nf;
    row.status = status;
    return row;
}

TEST(SurveySummary, HandWorkedStatistics)
{
    SurveySummary summary;
    summary.Add(Computed(1e-4L, 100, 5e6L));
    summary.Add(Computed(2e-4L, 200, 2e6L, RowStatus::Warning));
    summary.Add(Computed(3e-4L, 300));
    summary.Add(Computed(6e-4L, 400, 7e5L));
    SurveyRow rejected;
    rejected.status = RowStatus::Error;
    summary.Add(rejected);

    EXPECT_EQ(summary.Rows(), 5);
    EXPECT_EQ(summary.Computed(), 4);
    EXPECT_EQ(summary.Warnings(), 1);
    EXPECT_EQ(summary.Rejected(), 1);
    // Strain: mean 3e-4; squared deviations 4, 1, 0, 9 (e-8) sum 14e-8; the
    // sample sd sqrt(14e-8 / 3) = 2.16024689946929e-4; characteristic
    // 3e-4 + 1.645 sd = 6.55360614962699e-4.
    const SurveySummary::Statistics strain = summary.Strain();
    EXPECT_EQ(strain.count, 4);
    EXPECT_NEAR(static_cast<double>(strain.mean), 3e-4, 1e-18);
    EXPECT_NEAR(static_cast<double>(strain.sd), 2.16024689946929e-4, 1e-17);
    EXPECT_NEAR(static_cast<double>(strain.characteristic), 6.55360614962699e-4, 1e-17);
    EXPECT_EQ(strain.min, 1e-4L);
    EXPECT_EQ(strain.max, 6e-4L);
    // R: 100..400, mean 250, sd sqrt(50000 / 3) = 129.099444873581.
    const SurveySummary::Statistics radius = summary.Radius();
    EXPECT_NEAR(static_cast<double>(radius.sd), 129.099444873581, 1e-11);
    EXPECT_NEAR(static_cast<double>(radius.characteristic), 462.368586817040, 1e-10);
    EXPECT_EQ(summary.SmallestNf(), 7e5L);

    const std::string text = summary.Text();
    EXPECT_NE(text.find("rows read: 5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rejected: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("smallest Nf: 700000\n"), std::string::npos) << text;
}

TEST(SurveySummary, OneOrNoComputedRow)
{
    SurveySummary summary;
    EXPECT_EQ(summary.Strain().count, 0);
    EXPECT_FALSE(summary.SmallestNf());
    EXPECT_NE(summary.Text().find("strain: no computed row"), std::string::npos);
    summary.Add(Computed(2e-4L, 200));
    EXPECT_EQ(summary.Strain().sd, 0);
    EXPECT_EQ(summary.Strain().characteristic, 2e-4L);
}

// The one table of columns: what the writer, the window's table, the report
// and the summary read.
TEST(SurveyColumns, TableFollowsTheOptions)
{
    SurveyOptions options;
    std::vector<SurveyColumn> columns = SurveyColumns(options, false);
    EXPECT_EQ(RowWriter(options, false).HeaderFields().size(), columns.size());
    std::string numeric;
    for (const SurveyColumn &column : columns)
        numeric += column.numeric ? 'n' : 't';
    EXPECT_EQ(numeric, "tttnnnnnnnnnnnt"); // file, station, lane text; drop to strain numbers; status text
    EXPECT_EQ(ColumnIndex(columns, "R_m"), 8);
    EXPECT_EQ(ColumnIndex(columns, "Nf"), -1);

    options.fatigue = FatigueModel::Shell;
    columns = SurveyColumns(options, true);
    EXPECT_EQ(ColumnIndex(columns, "Nf") + 1, ColumnIndex(columns, "status"));
    EXPECT_EQ(columns[std::size_t(ColumnIndex(columns, "Nf"))].source, ColumnSource::Fatigue);
    EXPECT_EQ(columns[std::size_t(ColumnIndex(columns, "latitude"))].source, ColumnSource::Conditions);
    EXPECT_EQ(columns.back().name, "time");

    // A numeric column gives a number or nothing, a text column a text.
    SurveyRow row = SampleRow();
    row.latitude = 55.5;
    row.date = "2013-06-28";
    for (const SurveyColumn &column : columns) {
        const Cell cell = column.value(row, column.index);
        if (column.numeric)
            EXPECT_TRUE(cell.kind == Cell::Empty || cell.HasNumber()) << column.name;
        else
            EXPECT_EQ(cell.kind, Cell::Text) << column.name;
        EXPECT_FALSE(column.title.empty()) << column.name;
    }
}

// The fields of an RFC 4180 line (no line end), as a reader would take them.
std::vector<std::string> SplitLine(const std::string &line, char separator)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += line[++i];
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// RowLine (the command line's own layout of today's columns) and Fields (a
// walk over the column table) agree: whatever the row, RowLine read back as
// CSV gives Fields, through writers kept from row to row.
TEST(RowWriter, RowLineReadBackIsFields)
{
    std::uint64_t state = 2004;
    const auto next = [&state](std::uint64_t n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state >> 33) % n;
    };
    const std::vector<std::string> texts
        = { "", "a.csv", "b;c", "x,y", "say \"hi\"", "line\nbreak", "km 1,5", "d\r",
              "Stra\xC3\x9F"
              "e" };
    const std::vector<double> doubles = { 0, -0.0, 1, 512, 512.3, 213.30000000000001, -7.25, 1e300, 5e-324,
        0.1, 123456789012345678.0, 99.99 };
    const std::vector<long double> extendeds
        = { 0.000205063785363997L, 60.0123456789012345L, 1e-4000L, -1.5L, 1182328.59250461L };
    const auto text = [&] { return texts[next(texts.size())]; };
    const auto number = [&]() -> std::optional<double> {
        return next(5) == 0 ? std::nullopt : std::optional<double>(doubles[next(doubles.size())]);
    };
    const auto extended = [&]() -> std::optional<long double> {
        return next(5) == 0 ? std::nullopt : std::optional<long double>(extendeds[next(extendeds.size())]);
    };
    for (int variant = 0; variant < 4; ++variant) {
        const bool comma = variant % 2 == 1;
        const bool everyColumn = variant >= 2; // Nf and the conditions too
        SurveyOptions options;
        options.decimalComma = comma;
        if (everyColumn)
            options.fatigue = FatigueModel::Shell;
        const RowWriter writer(options, everyColumn);
        for (int i = 0; i < 2000; ++i) {
            SurveyRow row;
            row.file = next(4) == 0 ? text() : "same.csv"; // mostly repeating, as in a run
            row.station = text();
            row.lane = text();
            row.drop = int(next(3));
            row.stressKpa = number();
            row.d0Um = number();
            row.dxUm = number();
            row.xMm = next(3) == 0 ? int(next(1500)) : 300;
            row.rM = number();
            row.lCm = next(3) == 0 ? number() : 60.0;
            row.hCm = number();
            row.nCm = number();
            row.bCm = extended();
            row.strain = extended();
            row.nf = extended();
            row.statusText = text();
            row.latitude = number();
            row.asphaltC = number();
            row.date = text();
            const std::string line = writer.RowLine(row);
            ASSERT_EQ(line.back(), '\n');
            EXPECT_EQ(SplitLine(line.substr(0, line.size() - 1), comma ? ';' : ','), writer.Fields(row))
                << line;
        }
    }
}

TEST(ProblemText, Layout)
{
    EXPECT_EQ(ProblemText({ "road.f25", 41, 3, "expected a number" }), "road.f25:41:3: expected a number");
    EXPECT_EQ(ProblemText({ "road.f25", 41, 0, "cut" }), "road.f25:41:1: cut");
    EXPECT_EQ(ProblemText({ "-", 0, 0, "cannot be read" }), "-: cannot be read");
}

TEST(ReadSections, Layouts)
{
    const struct
    {
        const char *name;
        const char *text;
        std::vector<Section> sections;
        std::vector<std::string> problems;
    } cases[] = {
        { "by position", "0,100,12\n100,250.5,9,4,3500\n",
            { { 0, 100, 12, {}, {} }, { 100, 250.5, 9, 4, 3500 } }, {} },
        { "by name, any order", "# cores\nH_cm,from,e_mpa,to\n10,0,4000,50\n", { { 0, 50, 10, {}, 4000 } },
            {} },
        { "decimal comma", "from;to;h_cm;n_cm\n0;12,5;9,5;\n", { { 0, 12.5, 9.5, {}, {} } }, {} },
        { "bad lines are left out", "from,to,h_cm\n0,10,x\n20,10,5\n10,20\n30,40,5\n",
            { { 30, 40, 5, {}, {} } },
            { "s.csv:2:6: expected a number, found \"x\"", "s.csv:3:1: expected from not above to",
                "s.csv:4:1: expected from, to and h_cm" } },
        { "a header without h_cm", "from,to\n0,10\n", {},
            { "s.csv:1:1: expected the columns from, to and h_cm in the header" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        std::vector<Section> sections;
        std::vector<std::string> problems;
        const bool read = ReadSections(
            in, "s.csv", sections, [&](const Problem &p) { problems.push_back(ProblemText(p)); });
        EXPECT_EQ(read, c.problems.empty());
        EXPECT_EQ(problems, c.problems);
        ASSERT_EQ(sections.size(), c.sections.size());
        for (std::size_t i = 0; i < sections.size(); ++i) {
            EXPECT_EQ(sections[i].from, c.sections[i].from);
            EXPECT_EQ(sections[i].to, c.sections[i].to);
            EXPECT_EQ(sections[i].hCm, c.sections[i].hCm);
            EXPECT_EQ(sections[i].nCm, c.sections[i].nCm);
            EXPECT_EQ(sections[i].eMpa, c.sections[i].eMpa);
        }
    }
}

} // namespace
} // namespace vardel

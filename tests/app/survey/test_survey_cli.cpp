// vardel-survey as its users meet it: option values, message escaping and the
// output file checked in-process, then the built program run on small surveys
// of our own, for its exit codes, standard input, drop selection, sections,
// decimal comma, summary file, message forms, closed standard descriptors, a
// progress line on a terminal, and an output file that is whole or untouched
// whatever goes wrong, signals included.
#include "app/survey/atomic_file.h"
#include "app/survey/progress.h"
#include "app/survey/survey_cli.h"
#include "survey/text_escape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vardel;
using namespace vardel::cli;

namespace {

// ------------------------------------------------------------ option parsing

TEST(SurveyOptions, ValuesAreReadIntoTheOptions)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(
        ParseCommandLine({ "--thickness", "12.5", "--neutral-line=4", "--offset", "450", "--drop", "2",
                             "--fatigue", "mepdg", "--modulus", "3500", "--air-voids", "4.5", "--binder",
                             "12", "--format", "F25", "-oout.csv", "--decimal-comma", "a.f25", "-" },
            line, error))
        << error;
    EXPECT_EQ(line.options.thicknessCm, 12.5);
    EXPECT_EQ(line.options.neutralLineCm, 4.0);
    EXPECT_EQ(line.options.offsetMm, 450);
    EXPECT_EQ(line.options.drop, 2);
    EXPECT_EQ(line.options.fatigue, FatigueModel::Mepdg);
    EXPECT_EQ(line.options.modulusMpa, 3500.0);
    EXPECT_EQ(line.options.mix.airVoidsPct, 4.5L);
    EXPECT_EQ(line.options.mix.binderPct, 12.0L);
    EXPECT_EQ(line.options.format, SurveyFormat::F25);
    EXPECT_TRUE(line.options.decimalComma);
    EXPECT_EQ(line.output, "out.csv");
    EXPECT_EQ(line.inputs, (std::vector<std::string> { "a.f25", "-" }));

    ASSERT_TRUE(ParseCommandLine(
        { "--neutral-line", "half", "--thickness", "8", "--", "--odd-name.csv" }, line, error));
    EXPECT_FALSE(line.options.neutralLineCm) << "half: h / 2 of each row";
    EXPECT_EQ(line.inputs, (std::vector<std::string> { "--odd-name.csv" }));
    ASSERT_TRUE(ParseCommandLine({ "-o", "-", "a.csv" }, line, error));
    EXPECT_EQ(line.output, "") << "standard output";
    ASSERT_TRUE(ParseCommandLine({ "--help" }, line, error)) << "needs no input";
}

TEST(SurveyOptions, EveryBadValueNamesTheOptionAndTheValue)
{
    struct Case
    {
        std::vector<std::string> args;
        const char *error;
    };
    const Case cases[] = {
        { { "--thickness", "abc", "a.csv" },
            "--thickness: expected a thickness in cm above 0, found \"abc\"" },
        { { "--thickness", "0", "a.csv" }, "--thickness: expected a thickness in cm above 0, found \"0\"" },
        { { "--thickness=-3", "a.csv" }, "--thickness: expected a thickness in cm above 0, found \"-3\"" },
        { { "--thickness", "1e999", "a.csv" },
            "--thickness: expected a thickness in cm above 0, found \"1e999\"" },
        { { "--thickness", "nan", "a.csv" },
            "--thickness: expected a thickness in cm above 0, found \"nan\"" },
        { { "--thickness", "12,5", "a.csv" },
            "--thickness: expected a thickness in cm above 0, found \"12,5\"" },
        { { "--neutral-line", "middle", "a.csv" },
            "--neutral-line: expected a position in cm or \"half\", found \"middle\"" },
        { { "--offset", "300.5", "a.csv" },
            "--offset: expected a whole number of mm above 0, found \"300.5\"" },
        { { "--offset", "0", "a.csv" }, "--offset: expected a whole number of mm above 0, found \"0\"" },
        { { "--drop", "1000", "a.csv" }, "--drop: expected a drop number from 1 to 999, found \"1000\"" },
        { { "--format", "xls", "a.csv" }, "--format: expected csv or f25, found \"xls\"" },
        { { "--fatigue", "aashto", "--modulus", "3000", "a.csv" },
            "--fatigue: expected ai, shell or mepdg, found \"aashto\"" },
        { { "--fatigue", "ai", "--modulus", "-1", "a.csv" },
            "--modulus: expected a modulus in MPa above 0, found \"-1\"" },
        { { "--normalise-stress", "x", "a.csv" },
            "--normalise-stress: expected a stress in kPa above 0, found \"x\"" },
        { { "--fatigue", "mepdg", "--modulus", "3000", "--binder", "100", "a.csv" },
            "--binder: expected a percentage above 0 and below 100, found \"100\"" },
        { { "--thickness" }, "--thickness: missing value" },
        { { "--quiet=yes", "a.csv" }, "--quiet: takes no value, found \"yes\"" },
        { { "--thikness", "5", "a.csv" }, "unknown option \"--thikness\"" },
        { { "-x", "a.csv" }, "unknown option \"-x\"" },
        { { "--drop", "2", "--average-drops", "a.csv" }, "--drop and --average-drops exclude each other" },
        { { "--fatigue", "ai", "a.csv" }, "--fatigue needs --modulus MPA (or --backcalc)" },
        { { "--modulus", "3000", "a.csv" }, "--modulus applies only with --fatigue" },
        { { "--fatigue", "shell", "--modulus", "3000", "--air-voids", "4", "a.csv" },
            "--air-voids applies only with --fatigue mepdg" },
        { { "--normalise-load", "-50", "a.csv" },
            "--normalise-load: expected a load in kN above 0, found \"-50\"" },
        { { "--normalise-load", "0", "a.csv" },
            "--normalise-load: expected a load in kN above 0, found \"0\"" },
        { { "--normalise-load", "50", "--plate-radius", "0", "a.csv" },
            "--plate-radius: expected a plate radius in mm above 0, found \"0\"" },
        { { "--normalise-load", "50", "--normalise-stress", "700", "a.csv" },
            "--normalise-load and --normalise-stress exclude each other" },
        { { "--plate-radius", "150", "a.csv" },
            "--plate-radius applies only with --normalise-load, --normalise-stress, --indices or "
            "--backcalc" },
        { { "--seating-drops", "-1", "a.csv" },
            "--seating-drops: expected a number of drops from 0 to 999, found \"-1\"" },
        { { "--subgrade-offset", "900", "a.csv" }, "--subgrade-offset applies only with --indices" },
        { { "--indices", "--subgrade-offset", "x", "a.csv" },
            "--subgrade-offset: expected a sensor offset in mm above 0, found \"x\"" },
        { { "--asphalt-temperature", "20", "a.csv" },
            "--asphalt-temperature applies only with --correct-temperature" },
        { { "--correct-temperature", "--asphalt-temperature", "warm", "a.csv" },
            "--asphalt-temperature: expected a temperature in \u00B0C, found \"warm\"" },
        { { "--homogeneous-sections", "d0_20c", "--sections-out", "s.csv", "a.csv" },
            "--homogeneous-sections: column d0_20c comes with --correct-temperature" },
        { { "--homogeneous-sections", "bdi", "--sections-out", "s.csv", "a.csv" },
            "--homogeneous-sections: column bdi comes with --indices" },
        { { "--homogeneous-sections", "D0_um", "--sections-out", "s.csv", "a.csv" },
            "--homogeneous-sections: unknown column \"D0_um\"; numeric columns with these options: drop "
            "stress_kpa d0_um dx_um x_mm R_m L_cm h_cm N_cm b_cm strain latitude longitude asphalt_c "
            "surface_c air_c" },
        { { "--homogeneous-sections", "status", "--sections-out", "s.csv", "a.csv" },
            "--homogeneous-sections: unknown column \"status\"; numeric columns with these options: drop "
            "stress_kpa d0_um dx_um x_mm R_m L_cm h_cm N_cm b_cm strain latitude longitude asphalt_c "
            "surface_c air_c" },
        { { "--homogeneous-sections", "d0_um", "a.csv" },
            "--homogeneous-sections needs --sections-out FILE" },
        { { "--sections-out", "s.csv", "a.csv" }, "--sections-out applies only with --homogeneous-sections" },
        { { "--homogeneous-sections", "d0_um", "--min-section-length", "-5", "--sections-out", "s.csv",
              "a.csv" },
            "--min-section-length: expected a length in m, 0 or more, found \"-5\"" },
        { { "--homogeneous-sections", "d0_um", "--sections-out", "o.csv", "-o", "o.csv", "a.csv" },
            "--sections-out and -o name the same file" },
        { { "--output-format", "kml", "a.csv" }, "--output-format: expected csv or geojson, found \"kml\"" },
        { { "--output-format", "geojson", "--decimal-comma", "a.csv" },
            "--decimal-comma applies only to the CSV output" },
        { { "--thickness", "5" }, "no input file (use - for standard input)" },
        { { "-", "a.csv", "-" }, "standard input (-) given more than once" },
    };
    for (const Case &c : cases) {
        CommandLine line;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.args, line, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(SurveyProgress, LineShowsShareRateAndTimeLeft)
{
    struct Case
    {
        std::uint64_t read, total;
        long rows;
        double seconds;
        const char *line;
    };
    const Case cases[] = {
        { 50, 100, 1000, 2, " 50% [##########..........]  500 rows/s  0:02 left" },
        { 1, 400, 10, 1.5, "  0% [....................]  6 rows/s  9:59 left" },
        { 100, 100, 900, 3, "100% [####################]  300 rows/s  0:00 left" },
        { 0, 100, 0, 0, "  0% [....................]  0 rows/s" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Progress::Line(c.read, c.total, c.rows, c.seconds), c.line);
}

// ------------------------------------------------------------ text from the inputs

TEST(SurveyText, ControlCharactersAreShownEscaped)
{
    using namespace std::string_literals;
    struct Case
    {
        std::string text, shown;
    };
    const Case cases[] = {
        { "a\x1b[31mred", "a\\x1b[31mred" }, { "b\rc", "b\\rc" }, { "n\0ul"s, "n\\0ul" },
        { "\t\n\x7f\x01", "\\t\\n\\x7f\\x01" },
        { "\xc2\x9b"
          "2J",
            "\\u009b2J" }, // U+009B, the one-byte CSI
        { "\xe9t\xe9", "\\xe9t\\xe9" }, // Latin-1, not UTF-8
        { "\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xe2\x82",
            "\\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80 \\xe2\\x82" },
        { "5 \xc2\xb5m, 20 \xc2\xb0"
          "C, \xe2\x82\xac, \xf0\x9f\x9a\xa7",
            "5 \xc2\xb5m, 20 \xc2\xb0"
            "C, \xe2\x82\xac, \xf0\x9f\x9a\xa7" },
        { "C:\\survey\\x1b.csv", "C:\\survey\\x1b.csv" }, // a backslash stays one
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(EscapeControls(c.text), c.shown);
        EXPECT_EQ(EscapeControls(c.shown), c.shown) << "escaping twice changes nothing";
    }
}

TEST(SurveyText, CsvFieldsQuoteControlCharactersAndShowNul)
{
    using namespace std::string_literals;
    struct Case
    {
        std::string text;
        char separator;
        std::string field;
    };
    const Case cases[] = {
        { "0+100", ',', "0+100" },
        { "a,b", ',', "\"a,b\"" },
        { "a,b", ';', "a,b" },
        { "5\"", ',', "\"5\"\"\"" },
        { "b\rc", ',', "\"b\rc\"" },
        { "b\nc", ';', "\"b\nc\"" },
        { "a\x1b[31m", ',', "\"a\x1b[31m\"" },
        { "tab\there", ',', "\"tab\there\"" },
        { "\x7f", ',', "\"\x7f\"" },
        { "\xc2\x9b", ',', "\"\xc2\x9b\"" },
        { "n\0ul"s, ',', "\"n\\0ul\"" },
        { "\xc2\xb5m", ',', "\xc2\xb5m" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(EscapeControls(c.text));
        std::string out = "x,";
        AppendCsvField(out, c.text, c.separator);
        EXPECT_EQ(out, "x," + c.field);
    }
}

// ------------------------------------------------------------ the program

struct Result
{
    int exitCode = -1; // -1: ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

Result decode(int status, const std::string &outFile, const std::string &errFile)
{
    Result result;
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    return result;
}

std::vector<char *> argvOf(std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// A fresh directory per test, removed with what is in it.
struct Program : ::testing::Test
{
    std::string dir; // the test's files
    std::string captures; // the runs' standard streams, kept apart from dir

    static std::string MakeDirectory()
    {
        std::string pattern = ::testing::TempDir() + "vardel_survey_cli.XXXXXX";
        return mkdtemp(pattern.data());
    }

    Program()
        : dir(MakeDirectory())
        , captures(MakeDirectory())
    {
    }
    ~Program() override
    {
        const std::string command = "rm -rf '" + dir + "' '" + captures + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string Path(const std::string &name) const { return dir + "/" + name; }

    std::string Write(const std::string &name, const std::string &text) const
    {
        writeFile(Path(name), text);
        return Path(name);
    }

    // The files in the test's directory, sorted: a stray temporary shows here.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        if (DIR *d = opendir(dir.c_str())) {
            while (dirent *e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs the program with these arguments and this standard input; setup,
    // when given, runs in the child just before the program starts.
    Result Run(std::vector<std::string> args, const std::string &input = "",
        const std::function<void()> &setup = {}) const
    {
        const std::string in = captures + "/in";
        const std::string out = captures + "/out";
        const std::string err = captures + "/err";
        writeFile(in, input);
        args.insert(args.begin(), VARDEL_SURVEY_PROGRAM);
        const pid_t child = fork();
        if (child == 0) {
            const int inFd = open(in.c_str(), O_RDONLY);
            const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(inFd, 0);
            dup2(outFd, 1);
            dup2(errFd, 2);
            if (setup)
                setup();
            std::vector<char *> argv = argvOf(args);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return decode(status, out, err);
    }
};

// station,drop,stress_kpa,d0,d300: two stations of two drops each. Drop 1 of
// station 0 is the worked basin: D = 200 µm over x = 300 mm gives
// R = (300000² + 200²) / 400 µm = 225.0001 m.
const char *const kSurvey = "station,drop,stress_kpa,d0,d300\n"
                            "0,1,700,500,300\n"
                            "0,2,700,520,310\n"
                            "25,1,700,480,290\n"
                            "25,2,700,490,300\n";

// One output CSV as rows of named fields.
struct Table
{
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    std::string At(std::size_t row, const std::string &column) const
    {
        for (std::size_t i = 0; i < header.size(); ++i)
            if (header[i] == column)
                return row < rows.size() && i < rows[row].size() ? rows[row][i] : "<missing>";
        return "<no column " + column + ">";
    }
    std::vector<std::string> Column(const std::string &column) const
    {
        std::vector<std::string> values;
        for (std::size_t r = 0; r < rows.size(); ++r)
            values.push_back(At(r, column));
        return values;
    }
};

// Our fixtures hold no quoted fields, so a plain split reads the output.
Table parse(const std::string &text, char separator = ',')
{
    Table table;
    std::istringstream lines(text);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream items(line);
        while (std::getline(items, field, separator))
            fields.push_back(field);
        if (!line.empty() && line.back() == separator)
            fields.push_back("");
        if (first)
            table.header = fields;
        else
            table.rows.push_back(fields);
        first = false;
    }
    return table;
}

TEST_F(Program, ExitCodeTellsWhetherEveryRowWasComputed)
{
    constexpr std::size_t kAnyRows = std::size_t(-1); // as many as the example has
    const std::string good = Write("good.csv", kSurvey);
    // d0 = d300: the basin does not dip, the row is rejected but written.
    const std::string flat = Write("flat.csv", "station,d0,d300\n0,500,300\n10,300,300\n20,400,200\n");
    // A line that is no row and cannot be read: it may have been a drop.
    const std::string stray = Write("stray.f25", readFile(VARDEL_EXAMPLES_DIR "/survey.f25") + "abc,def\n");
    struct Case
    {
        const char *name;
        std::vector<std::string> args;
        int exitCode;
        std::size_t rows;
    };
    const Case cases[] = {
        { "every row computed", { "--thickness", "10", good }, 0, 4 },
        { "one row rejected", { "--thickness", "10", flat }, 1, 3 },
        { "two files, one row rejected", { "--thickness", "10", good, flat }, 1, 7 },
        { "a line that is no row not read", { "--thickness", "10", stray }, 1, kAnyRows },
        { "a usage error", { "--thickness", "ten", good }, 2, 0 },
        { "an input that does not exist", { "--thickness", "10", good, Path("missing.csv") }, 2, 0 },
        { "no thickness at all: every row's own error", { good }, 1, 4 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = Run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        const Table table = parse(result.out);
        if (c.rows != kAnyRows) {
            EXPECT_EQ(table.rows.size(), c.rows);
        }
        if (c.exitCode == 2) {
            EXPECT_EQ(result.out, "") << "nothing written after a failure";
            EXPECT_NE(result.err, "");
        }
    }

    const Result noThickness = Run({ good });
    EXPECT_NE(noThickness.err.find("4 rows have no thickness h: give --thickness CM"), std::string::npos)
        << noThickness.err;

    const Table flatRows = parse(Run({ "--thickness", "10", flat }).out);
    EXPECT_EQ(flatRows.At(0, "R_m"), "225.0001");
    EXPECT_EQ(flatRows.At(1, "status").rfind("error: ", 0), 0u) << flatRows.At(1, "status");
    EXPECT_EQ(flatRows.At(1, "b_cm"), "");
    EXPECT_EQ(flatRows.At(1, "strain"), "");
    EXPECT_EQ(flatRows.At(2, "status"), "ok") << "a rejected row does not stop the next";
}

TEST_F(Program, MessagesNameTheOptionOrTheFile)
{
    const std::string good = Write("good.csv", kSurvey);
    mkdir(Path("folder").c_str(), 0755);
    struct Case
    {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        { { "--offset", "30cm", good },
            "vardel-survey: --offset: expected a whole number of mm above 0, found \"30cm\"\n" },
        { { "--thickness", "10", Path("missing.csv") },
            Path("missing.csv") + ": cannot read: No such file or directory" },
        { { "--thickness", "10", Path("folder") }, Path("folder") + ": cannot read: is a directory" },
        { { "--thickness", "10", "--sections", Path("none.csv"), good }, Path("none.csv") + ": cannot read" },
        { { "--thickness", "10", good, "-o", Path("folder") }, Path("folder") + ": is a directory" },
    };
    for (const Case &c : cases) {
        const Result result = Run(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

TEST_F(Program, HelpAndVersionGoToStandardOutput)
{
    const Result help = Run({ "--help" });
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: vardel-survey [OPTIONS] FILE...\n", 0), 0u) << help.out;
    const Result version = Run({ "--version" });
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("vardel-survey ", 0), 0u) << version.out;
}

TEST_F(Program, StandardInputReadsLikeAFile)
{
    const std::string file = Write("survey.csv", kSurvey);
    const Table fromFile = parse(Run({ "--thickness", "10", file }).out);
    const Result fromStdin = Run({ "--thickness", "10", "-" }, kSurvey);
    ASSERT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
    const Table piped = parse(fromStdin.out);
    EXPECT_EQ(piped.header, fromFile.header);
    ASSERT_EQ(piped.rows.size(), 4u);
    EXPECT_EQ(piped.Column("file"), std::vector<std::string>(4, "-"));
    for (const char *column : { "station", "drop", "R_m", "b_cm", "strain", "status" })
        EXPECT_EQ(piped.Column(column), fromFile.Column(column)) << column;
}

TEST_F(Program, DropSelectionAndAveraging)
{
    const std::string file = Write("survey.csv", kSurvey);
    struct Case
    {
        const char *option;
        std::vector<std::string> stations, drops, d0, dx;
    };
    const Case cases[] = {
        { "--drop=2", { "0", "25" }, { "2", "2" }, { "520", "490" }, { "310", "300" } },
        // The mean basin of each station's drops.
        { "--average-drops", { "0", "25" }, { "", "" }, { "510", "485" }, { "305", "295" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        const Result result = Run({ "--thickness", "10", c.option, file });
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const Table table = parse(result.out);
        EXPECT_EQ(table.Column("station"), c.stations);
        EXPECT_EQ(table.Column("drop"), c.drops);
        EXPECT_EQ(table.Column("d0_um"), c.d0);
        EXPECT_EQ(table.Column("dx_um"), c.dx);
    }
}

// The rows are computed on a pool of threads; with VARDEL_SURVEY_THREADS=1
// on the calling thread alone. Both give the same output file, summary,
// messages (a NUL repaired in a row among the reader's problems) and exit
// code, on a survey of many chunks.
TEST_F(Program, ThePoolWritesWhatOneThreadWrites)
{
    std::string text = "station,lane,drop,d0,d300,h_cm\n";
    std::uint64_t state = 18;
    for (int i = 0; i < 30000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const int d0 = 200 + static_cast<int>(state >> 54),
                  dx = d0 * (40 + static_cast<int>(state >> 58)) / 100;
        std::string station = std::to_string(i / 6 * 5), h;
        const int fault = static_cast<int>(state >> 33) % 300;
        if (fault == 0)
            station += std::string(1, '\0'); // written as \0 and reported
        text += station + (i % 6 < 3 ? ",L," : ",R,") + std::to_string(i % 3 + 1) + ","
            + (fault == 1 ? std::string("x") : std::to_string(d0)) + ","
            + std::to_string(fault == 2 ? d0 : dx) + ","
            + (fault == 3        ? "9,9"
                    : fault == 4 ? "0"
                                 : "")
            + "\n";
    }
    const std::string survey = Write("survey.csv", text);
    const std::string sections = Write("cores.csv", "0,9000,8,3,4000\n12000,20000,12\n");
    const std::vector<std::string> optionSets[] = {
        { "--thickness", "10", "--summary" },
        { "--average-drops", "--thickness", "11", "--sections", sections, "--fatigue", "ai", "--modulus",
            "3000", "--summary" },
    };
    for (const std::vector<std::string> &options : optionSets) {
        SCOPED_TRACE(options[0]);
        const auto run = [&](const char *threads, const std::string &out) {
            std::vector<std::string> args = options;
            args.insert(args.end(), { survey, "-o", out });
            return Run(args, "", [threads] { setenv("VARDEL_SURVEY_THREADS", threads, 1); });
        };
        const Result one = run("1", Path("one.csv"));
        const Result pool = run("3", Path("pool.csv"));
        EXPECT_EQ(one.exitCode, 1);
        EXPECT_NE(one.err.find("NUL byte in the station"), std::string::npos) << one.err;
        EXPECT_EQ(pool.exitCode, one.exitCode);
        EXPECT_EQ(pool.err, one.err);
        EXPECT_TRUE(readFile(Path("pool.csv")) == readFile(Path("one.csv"))); // not printed: megabytes
        EXPECT_EQ(readFile(Path("pool.csv.summary.txt")), readFile(Path("one.csv.summary.txt")));
    }
}

TEST_F(Program, SectionsGiveEachStationItsLayer)
{
    const std::string survey = Write("survey.csv", "station,d0,d300\n0,500,300\n40,500,300\n90,500,300\n");
    const std::string sections = Write("cores.csv", "0,50,8\n60,100,12,4\n");
    const Result result = Run({ "--thickness", "10", "--sections", sections, survey });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Table table = parse(result.out);
    EXPECT_EQ(table.Column("h_cm"), (std::vector<std::string> { "8", "8", "12" }));
    EXPECT_EQ(table.Column("N_cm"), (std::vector<std::string> { "4", "4", "4" }))
        << "half of 8, then the section's N";

    // A section line that cannot be read: nothing computed, rather than
    // stations silently falling back to the command line's h.
    const std::string broken = Write("broken.csv", "0,50,8\n60,100,twelve\n");
    const Result refused = Run({ "--thickness", "10", "--sections", broken, survey, "-o", Path("out.csv") });
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("broken.csv:2"), std::string::npos) << refused.err;
    EXPECT_EQ(Files(), (std::vector<std::string> { "broken.csv", "cores.csv", "survey.csv" }));
}

TEST_F(Program, DecimalCommaForSpreadsheets)
{
    const std::string file = Write("survey.csv", kSurvey);
    const Result result = Run({ "--thickness", "10.5", "--decimal-comma", file });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.rfind("file;station;lane;drop;", 0), 0u) << result.out;
    const Table table = parse(result.out, ';');
    EXPECT_EQ(table.At(0, "R_m"), "225,0001");
    EXPECT_EQ(table.At(0, "h_cm"), "10,5");
    EXPECT_EQ(table.At(0, "N_cm"), "5,25");
    EXPECT_EQ(table.At(0, "strain").find('.'), std::string::npos) << table.At(0, "strain");
}

TEST_F(Program, SummaryGoesToStandardErrorOrBesideTheOutput)
{
    const std::string file = Write("survey.csv", kSurvey);
    const Result toStderr = Run({ "--thickness", "10", "--summary", file });
    ASSERT_EQ(toStderr.exitCode, 0);
    EXPECT_FALSE(toStderr.err.empty());

    const Result toFile = Run({ "--thickness", "10", "--summary", file, "-o", Path("out.csv") });
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(toFile.err, "");
    EXPECT_EQ(readFile(Path("out.csv.summary.txt")), toStderr.err);
    EXPECT_EQ(readFile(Path("out.csv")), toStderr.out);
    EXPECT_EQ(Files(), (std::vector<std::string> { "out.csv", "out.csv.summary.txt", "survey.csv" }));
}

TEST_F(Program, OutputReplacesTheOldFileWholeKeepingItsPermissions)
{
    const std::string file = Write("survey.csv", kSurvey);
    const std::string out = Write("out.csv", "previous\n");
    chmod(out.c_str(), 0600);
    const mode_t saved = umask(022);
    const Result result = Run({ "--thickness", "10", file, "-o", out });
    const Result fresh = Run({ "--thickness", "10", file, "-o", Path("new.csv") });
    umask(saved);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(out), Run({ "--thickness", "10", file }).out);
    struct stat info;
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a private file stays private";
    ASSERT_EQ(stat(Path("new.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "a new file: 0666 less the umask";
    EXPECT_EQ(Files(), (std::vector<std::string> { "new.csv", "out.csv", "survey.csv" }));

    // Through a symbolic link: the file it points at is replaced, the link
    // stays, and the file keeps its permissions.
    mkdir(Path("data").c_str(), 0755);
    const std::string real = Write("data/strain.csv", "previous\n");
    chmod(real.c_str(), 0640);
    ASSERT_EQ(symlink("data/strain.csv", Path("link.csv").c_str()), 0);
    const Result linked = Run({ "--thickness", "10", file, "-o", Path("link.csv") });
    ASSERT_EQ(linked.exitCode, 0) << linked.err;
    ASSERT_EQ(lstat(Path("link.csv").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readFile(real), readFile(out));
    ASSERT_EQ(stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // A device is written, never replaced.
    const Result toNull = Run({ "--thickness", "10", file, "-o", "/dev/null" });
    EXPECT_EQ(toNull.exitCode, 0) << toNull.err;
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(Program, AFailedRunLeavesTheOldOutputAndNoTemporary)
{
    const std::string good = Write("good.csv", kSurvey);
    const std::string noStation = Write("nostation.csv", "chainage,d0,d300\n0,500,300\n");
    mkdir(Path("folder").c_str(), 0755);
    const std::string out = Write("out.csv", "previous\n");
    struct Case
    {
        const char *name;
        std::vector<std::string> inputs;
    };
    const Case cases[] = {
        { "second input missing", { good, Path("missing.csv") } },
        { "second input a directory", { good, Path("folder") } },
        // Read only once the first file's rows are in the temporary.
        { "second input not a survey", { good, noStation } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = { "--thickness", "10", "--summary", "-o", out };
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        const Result result = Run(args);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_EQ(readFile(out), "previous\n");
        EXPECT_EQ(Files(), (std::vector<std::string> { "folder", "good.csv", "nostation.csv", "out.csv" }));
    }
}

TEST_F(Program, AnOutputThatCannotBeWrittenIsAFailure)
{
    const std::string good = Write("good.csv", kSurvey);
    Write("plain", "a file, not a directory\n");
    // /dev/full: every write fails, as on a full disk.
    std::vector<std::string> unwritable = { Path("plain/out.csv"), Path("no/such/out.csv"), "/dev/full" };
    if (geteuid() != 0) { // root writes in any directory
        mkdir(Path("locked").c_str(), 0555);
        unwritable.push_back(Path("locked/out.csv"));
    }
    for (const std::string &out : unwritable) {
        const Result result = Run({ "--thickness", "10", good, "-o", out });
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(out + ": cannot write"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// Whether dir's file system makes unnamed files (O_TMPFILE): ext4, xfs,
// btrfs and tmpfs do.
bool UnnamedFilesIn(const std::string &dir)
{
    const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Whether the process has a file of dir open (the output's temporary, named
// or not: /proc shows an unnamed one as "dir/#123 (deleted)").
bool HoldsFileIn(pid_t process, const std::string &dir)
{
    const std::string fds = "/proc/" + std::to_string(process) + "/fd";
    bool holds = false;
    if (DIR *d = opendir(fds.c_str())) {
        while (dirent *e = readdir(d)) {
            char target[4096];
            const ssize_t length = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
            holds
                = holds || (length > 0 && std::string(target, std::size_t(length)).rfind(dir + "/", 0) == 0);
        }
        closedir(d);
    }
    return holds;
}

void noCoreFiles()
{
    const rlimit none { 0, 0 };
    setrlimit(RLIMIT_CORE, &none);
}

TEST_F(Program, NoSignalLeavesATemporaryBesideTheOutput)
{
    struct Case
    {
        int signal;
        bool ends; // else ignored, and the run goes on
    };
    std::vector<Case> cases = {
        { SIGINT, true },
        { SIGTERM, true },
        { SIGHUP, true },
        { SIGQUIT, true },
        { SIGPIPE, true },
        { SIGUSR1, true },
        { SIGUSR2, true },
        { SIGXCPU, true },
        { SIGALRM, true },
        { SIGRTMIN, true },
        // A file-size limit is a write error instead (see the next test).
        { SIGXFSZ, false },
    };
    if (UnnamedFilesIn(dir))
        cases.push_back({ SIGKILL, true }); // the temporary has no name to leave
    const std::string out = Path("out.csv");
    const std::string head = "station,d0,d300\n0,500,300\n";
    const std::string tail = "25,480,290\n";
    // A program ended early must not end the test with it as its reader.
    const auto savedPipe = std::signal(SIGPIPE, SIG_IGN);
    for (const Case &c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        Write("out.csv", "previous\n");
        int toChild[2];
        ASSERT_EQ(pipe(toChild), 0);
        std::vector<std::string> args = { VARDEL_SURVEY_PROGRAM, "--thickness", "10", "-", "-o", out };
        const pid_t child = fork();
        if (child == 0) {
            dup2(toChild[0], 0);
            close(toChild[0]);
            close(toChild[1]);
            std::signal(SIGPIPE, SIG_DFL);
            noCoreFiles();
            std::vector<char *> argv = argvOf(args);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(toChild[0]);
        // Half a survey, then the program waits for more with its output open.
        ASSERT_EQ(write(toChild[1], head.data(), head.size()), ssize_t(head.size()));
        for (int i = 0; i < 500 && !HoldsFileIn(child, dir); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(HoldsFileIn(child, dir)) << "the output open";
        kill(child, c.signal);
        if (!c.ends) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(write(toChild[1], tail.data(), tail.size()), ssize_t(tail.size()));
        }
        close(toChild[1]);
        int status = 0;
        waitpid(child, &status, 0);
        if (c.ends) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "ends as the signal would";
            EXPECT_EQ(readFile(out), "previous\n");
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(parse(readFile(out)).rows.size(), 2u);
        }
        EXPECT_EQ(Files(), std::vector<std::string> { "out.csv" });
    }
    std::signal(SIGPIPE, savedPipe);
}

TEST_F(Program, AFileSizeLimitIsAWriteError)
{
    std::string survey = "station,d0,d300\n";
    for (int i = 0; i < 200; ++i)
        survey += std::to_string(i * 25) + ",500,300\n";
    const std::string file = Write("survey.csv", survey);
    const std::string out = Write("out.csv", "previous\n");
    const auto limited = [] {
        const rlimit limit { 4096, 4096 }; // far less than the rows
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const Result toFile = Run({ "--thickness", "10", file, "-o", out }, "", limited);
    EXPECT_EQ(toFile.exitCode, 2) << "signal " << toFile.signal;
    EXPECT_NE(toFile.err.find(out + ": cannot write: File too large"), std::string::npos) << toFile.err;
    EXPECT_EQ(readFile(out), "previous\n");
    EXPECT_EQ(Files(), (std::vector<std::string> { "out.csv", "survey.csv" }));

    const Result toStdout = Run({ "--thickness", "10", file }, "", limited);
    EXPECT_EQ(toStdout.exitCode, 2) << "signal " << toStdout.signal;
    EXPECT_NE(
        toStdout.err.find("vardel-survey: standard output: cannot write: File too large"), std::string::npos)
        << toStdout.err;
}

// Where the file system refuses unnamed files, the temporary has a name; a
// handler removes it on every signal that would end the program.
TEST_F(Program, ANamedTemporaryIsRemovedOnEverySignalThatEndsTheProgram)
{
    std::vector<int> signals;
    for (int s = 1; s < 32; ++s)
        if (s != SIGKILL && s != SIGSTOP && s != SIGTSTP && s != SIGTTIN && s != SIGTTOU && s != SIGCONT
            && s != SIGCHLD && s != SIGURG && s != SIGWINCH)
            signals.push_back(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        signals.push_back(s);
    // A signal with a handler of someone else's (a sanitizer's, which takes
    // siginfo) keeps it, and the program ends as that handler decides.
    std::erase_if(signals, [](int s) {
        struct sigaction current;
        return sigaction(s, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0;
    });
    for (const int signal : signals) {
        SCOPED_TRACE(strsignal(signal));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            noCoreFiles();
            AtomicFile file;
            std::string error;
            const bool written = file.Open(Path("out.csv"), error, AtomicFile::Temporary::Named)
                && file.Write("row\n", 4, error);
            const char answer = written ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1)
                _exit(3);
            for (;;)
                pause();
        }
        close(ready[1]);
        char answer = 0;
        EXPECT_EQ(read(ready[0], &answer, 1), 1);
        close(ready[0]);
        EXPECT_EQ(answer, 'y');
        EXPECT_EQ(Files().size(), 1u) << "the temporary";
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(Files(), std::vector<std::string> {});
    }
}

// AtomicFile in-process, with either kind of temporary: the text "new\n"
// committed under a name.
std::string commitNew(const std::string &name, AtomicFile::Temporary kind)
{
    AtomicFile file;
    std::string error;
    AtomicFile *files[] = { &file };
    if (file.Open(name, error, kind) && file.Write("new\n", 4, error)
        && AtomicFile::CommitAll(files, 1, error))
        return "";
    return error;
}

TEST_F(Program, AnOutputFileTakesTheOldOnesPlaceThroughLinksWithItsPermissions)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<std::string, std::string>> links; // name, what it points at
        std::string existing; // a file there before, mode 0640; empty: none
        std::string open; // the name given
        std::string written; // where the text lands
    };
    const Case cases[] = {
        { "a plain file", {}, "out.csv", "out.csv", "out.csv" },
        { "a new file", {}, "", "out.csv", "out.csv" },
        { "a link", { { "link.csv", "data/real.csv" } }, "data/real.csv", "link.csv", "data/real.csv" },
        { "a chain of relative links", { { "first", "data/second" }, { "data/second", "../data/real.csv" } },
            "data/real.csv", "first", "data/real.csv" },
        { "a link to a file not there yet", { { "link.csv", "data/made.csv" } }, "", "link.csv",
            "data/made.csv" },
    };
    const mode_t saved = umask(027);
    for (const AtomicFile::Temporary kind :
        { AtomicFile::Temporary::Unnamed, AtomicFile::Temporary::Named }) {
        for (const Case &c : cases) {
            SCOPED_TRACE(
                std::string(c.name) + (kind == AtomicFile::Temporary::Named ? ", named" : ", unnamed"));
            ASSERT_EQ(std::system(("rm -rf '" + dir + "'/* && mkdir '" + dir + "/data'").c_str()), 0);
            for (const auto &[link, to] : c.links)
                ASSERT_EQ(symlink(to.c_str(), Path(link).c_str()), 0);
            if (!c.existing.empty()) {
                Write(c.existing, "old\n");
                chmod(Path(c.existing).c_str(), 0604);
            }
            EXPECT_EQ(commitNew(Path(c.open), kind), "");
            EXPECT_EQ(readFile(Path(c.written)), "new\n");
            struct stat info;
            ASSERT_EQ(stat(Path(c.written).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.existing.empty() ? 0640u : 0604u) << "new: 0666 less the umask";
            for (const auto &[link, to] : c.links) {
                ASSERT_EQ(lstat(Path(link).c_str(), &info), 0);
                EXPECT_TRUE(S_ISLNK(info.st_mode)) << link << " stays a link";
            }
            for (const std::string &folder : { dir, Path("data") }) {
                if (DIR *d = opendir(folder.c_str())) {
                    while (dirent *e = readdir(d))
                        EXPECT_FALSE(e->d_name[0] == '.' && std::string(e->d_name).size() > 2) << e->d_name;
                    closedir(d);
                }
            }
        }
    }
    umask(saved);

    // A loop of links is no file to write.
    ASSERT_EQ(symlink("b", Path("a").c_str()), 0);
    ASSERT_EQ(symlink("a", Path("b").c_str()), 0);
    EXPECT_EQ(commitNew(Path("a"), AtomicFile::Temporary::Unnamed),
        Path("a") + ": cannot write: Too many levels of symbolic links");

    // The owner and group too, where allowed: root may give any.
    if (geteuid() == 0) {
        const std::string out = Write("owned.csv", "old\n");
        ASSERT_EQ(chown(out.c_str(), 4321, 4322), 0);
        ASSERT_EQ(chmod(out.c_str(), 0640), 0);
        for (const AtomicFile::Temporary kind :
            { AtomicFile::Temporary::Unnamed, AtomicFile::Temporary::Named }) {
            EXPECT_EQ(commitNew(out, kind), "");
            struct stat info;
            ASSERT_EQ(stat(out.c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, 4321u);
            EXPECT_EQ(info.st_gid, 4322u);
            EXPECT_EQ(info.st_mode & 07777, 0640u);
        }
    }
}

TEST_F(Program, AnUnnamedTemporaryIsNeverSeenBesideTheOutput)
{
    if (!UnnamedFilesIn(dir))
        GTEST_SKIP() << "this file system makes no unnamed files";
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(file.Open(Path("out.csv"), error)) << error;
    EXPECT_TRUE(file.IsUnnamed());
    ASSERT_TRUE(file.Write("row\n", 4, error)) << error;
    EXPECT_EQ(Files(), std::vector<std::string> {}) << "nothing a SIGKILL or a power cut could leave";
    AtomicFile *files[] = { &file };
    ASSERT_TRUE(AtomicFile::CommitAll(files, 1, error)) << error;
    EXPECT_EQ(Files(), std::vector<std::string> { "out.csv" });
    EXPECT_EQ(readFile(Path("out.csv")), "row\n");
}

TEST_F(Program, ClosedStandardDescriptorsNeverBecomeTheOutput)
{
    // Row 2 is reported on standard error; it must not land in the output.
    const std::string survey = "station,d0,d300\n0,500,300\n10,x,300\n";
    const std::string file = Write("survey.csv", survey);
    const std::string out = Path("out.csv");
    const std::string rows = Run({ "--thickness", "10", file }).out;
    const std::string rowsOfStandardInput = Run({ "--thickness", "10", "-" }, survey).out;
    ASSERT_NE(rows, "");
    struct Case
    {
        const char *name;
        std::vector<int> closed;
        std::vector<std::string> args;
        int exitCode;
        const char *message; // nullptr: the output holds the rows
    };
    const Case cases[] = {
        { "standard error, reading standard input", { 2 }, { "--thickness", "10", "-", "-o", out }, 1,
            nullptr },
        { "standard error, reading a file", { 2 }, { "--thickness", "10", file, "-o", out }, 1, nullptr },
        { "all three", { 0, 1, 2 }, { "--thickness", "10", file, "-o", out }, 1, nullptr },
        { "standard output, rows to it", { 1 }, { "--thickness", "10", file }, 2,
            "vardel-survey: standard output is closed: give -o FILE\n" },
        { "standard input, read from it", { 0 }, { "--thickness", "10", "-" }, 2,
            "vardel-survey: standard input is closed\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(out.c_str());
        const std::vector<int> closed = c.closed;
        const Result result = Run(c.args, survey, [closed] {
            for (int fd : closed)
                close(fd);
        });
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        if (c.message) {
            EXPECT_EQ(result.err, c.message);
        } else {
            const bool standardInput = std::find(c.args.begin(), c.args.end(), "-") != c.args.end();
            EXPECT_EQ(readFile(out), standardInput ? rowsOfStandardInput : rows) << "the rows alone";
        }
    }
}

TEST_F(Program, ControlCharactersAreEscapedInMessagesAndQuotedInTheOutput)
{
    using namespace std::string_literals;
    const std::string file = Write("survey.csv",
        "station,d0,d300\n"
        "\"a\x1b[31mred\",500,300\n"
        "\"b\rc\",500,300\n"
        "n\0ul,500,300\n"s
        "\x1b]0;title\x07,1\x1b[2J,300\n");
    const Result result = Run({ "--thickness", "10", file, Path("gone\x1b[2J.csv") });
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(Path("gone\\x1b[2J.csv") + ": cannot read"), std::string::npos) << result.err;

    const Result rows = Run({ "--thickness", "10", file });
    EXPECT_EQ(rows.exitCode, 1) << rows.err;
    for (const std::string &shown : { file + ":4:1: NUL byte in the station, written as \\0\n",
             file + ":5:12: expected a number in d0, found \"1\\x1b[2J\"\n" })
        EXPECT_NE(rows.err.find(shown), std::string::npos) << EscapeControls(rows.err);
    for (const std::string &text : { result.err, rows.err })
        for (char c : text)
            EXPECT_TRUE(c == '\n' || ((unsigned char)c >= 0x20 && c != 0x7f))
                << "a raw control character " << int(c);

    EXPECT_EQ(rows.out.find('\0'), std::string::npos);
    for (const char *field : { ",\"a\x1b[31mred\",", ",\"b\rc\",", ",\"n\\0ul\",", ",\"\x1b]0;title\x07\"," })
        EXPECT_NE(rows.out.find(field), std::string::npos) << EscapeControls(field);
}

TEST_F(Program, MessagesNameThePlaceOrTheFileOrTheCommand)
{
    const std::string good = Write("good.csv", kSurvey);
    const std::string survey = Write("survey.csv",
        "station,d0,d300\n0,500,300\n10,x,300\n20,500,300\n" + std::string(2 << 20, 'y') + "\n30,500,300\n");
    const std::string sections = Write("cores.csv", "0,50,8\n60,100,twelve\n");
    const std::string noSensor = Write("nosensor.csv", "station,d0,d200\n0,500,300\n");
    // Each run and the lines its standard error must hold, as patterns.
    struct Case
    {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        { { "--thickness", "10", survey },
            { "survey.csv:3:[0-9]+: expected a number in d0, found \"x\"",
                "survey.csv:5:[0-9]+: line longer than 1 MiB.*" } },
        { { "--thickness", "10", "--sections", sections, good },
            { "cores.csv:2:[0-9]+: .*", "cores.csv: sections not read; nothing computed" } },
        { { "--thickness", "10", noSensor }, { "nosensor.csv:1:1: .*no sensor at 300 mm.*" } },
        { { "--thickness", "10", Path("missing.csv") },
            { "missing.csv: cannot read: No such file or directory" } },
        { { "--thickness", "10", "--sections", Path("none.csv"), good },
            { "none.csv: cannot read: No such file or directory" } },
        { { "--thickness", "10", good, "-o", Path("no/such/out.csv") },
            { "no/such/out.csv: cannot write.*" } },
        { { "--thickness", "ten", good }, { "vardel-survey: --thickness: .*", "vardel-survey: try .*" } },
        { { good }, { "vardel-survey: 4 rows have no thickness h.*" } },
    };
    // Every line is one of the three forms: a place, a whole file, the command.
    const std::string name = "(" + dir + "/[a-z/]+\\.csv)";
    const std::regex form("vardel-survey: .*|" + name + ":[0-9]+:[0-9]+: .*|" + name + ": .*");
    for (const Case &c : cases) {
        const Result result = Run(c.args);
        SCOPED_TRACE(result.err.substr(0, 1000));
        std::istringstream lines(result.err);
        std::vector<std::string> seen;
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(std::regex_match(line, form)) << line;
            seen.push_back(line);
        }
        for (const std::string &pattern : c.lines) {
            const std::regex expected("(" + dir + "/)?" + pattern);
            EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const std::string &line) {
                return std::regex_match(line, expected);
            })) << pattern;
        }
    }
}

// A pseudo-terminal as standard error (and, in some cases, standard output);
// what the program draws on it is read from the other end.
TEST_F(Program, TheProgressLineIsDrawnOnlyWhereNoRowsGo)
{
    // About 40 MB of one station's drops, each deflection a new number (the
    // number texts are not remembered): on the fastest machine still well
    // over the tenth of a second before the first progress line; one
    // averaged row out.
    std::string survey = "station,drop,d0,d300\n";
    for (long i = 0; survey.size() < 40'000'000; ++i)
        survey += "0,1," + std::to_string(500 + i) + ".25," + std::to_string(300 + i % 100) + ".5\n";
    const std::string file = Write("survey.csv", survey);
    struct Case
    {
        const char *name;
        bool rowsToTerminal;
        std::vector<std::string> output;
        bool progress;
    };
    const Case cases[] = {
        { "rows to a file, standard output", false, {}, true },
        { "rows to -o, standard output the terminal", true, { "-o", Path("out.csv") }, true },
        { "rows to the terminal", true, {}, false },
        { "rows to -o the terminal", false, { "-o", "TERMINAL" }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string terminal = ptsname(master);
        // Held open until everything drawn has been read: when the last
        // descriptor of the terminal closes, Linux may drop what the reader
        // has not taken yet.
        const int ours = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(ours, 0);
        std::string drawn;
        std::atomic<bool> ended = false;
        std::thread reader([&] {
            char buffer[4096];
            for (;;) {
                pollfd ready = { master, POLLIN, 0 };
                if (poll(&ready, 1, 50) > 0) {
                    const ssize_t count = read(master, buffer, sizeof buffer);
                    if (count <= 0)
                        break;
                    drawn.append(buffer, std::size_t(count));
                } else if (ended) {
                    break; // the program has ended and nothing more is waiting
                }
            }
        });
        std::vector<std::string> args = { "--thickness", "10", "--average-drops", file };
        for (const std::string &arg : c.output)
            args.push_back(arg == "TERMINAL" ? terminal : arg);
        const Result result = Run(args, "", [&] {
            const int fd = open(terminal.c_str(), O_RDWR);
            dup2(fd, 2);
            if (c.rowsToTerminal)
                dup2(fd, 1);
            close(fd);
        });
        ended = true;
        reader.join();
        close(ours);
        close(master);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(drawn.find("rows/s") != std::string::npos, c.progress)
            << EscapeControls(drawn.substr(0, 500));
    }
}

TEST(SurveyOptions, BackcalcOptionsAgreeWithTheLayers)
{
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(
        { "--backcalc", "--layers", "25,30", "--poisson", "0.3,0.35,0.35,0.45", "--modulus-bounds",
            "1000:20000,50:3000,50:2000,20:500", "--plate-radius", "100", "--fatigue", "ai", "a.csv" },
        line, error))
        << error;
    ASSERT_TRUE(line.options.backcalc);
    EXPECT_EQ(line.options.backcalc->layersCm, (std::vector<double> { 25, 30 }));
    EXPECT_EQ(line.options.backcalc->poisson, (std::vector<double> { 0.3, 0.35, 0.35, 0.45 }));
    EXPECT_EQ(line.options.backcalc->boundsMpa.back(), (std::pair<double, double> { 20, 500 }));
    EXPECT_EQ(line.options.plateRadiusMm, 100);
    ASSERT_TRUE(ParseCommandLine({ "--backcalc", "--layers=", "a.csv" }, line, error))
        << "asphalt on the subgrade";
    EXPECT_TRUE(line.options.backcalc->layersCm.empty());

    struct Case
    {
        std::vector<std::string> args;
        const char *error;
    };
    const Case cases[] = {
        { { "--backcalc", "a.csv" },
            "--backcalc needs --layers CM[,CM...] (--layers \"\" for asphalt on the subgrade)" },
        { { "--layers", "25", "a.csv" }, "--layers applies only with --backcalc" },
        { { "--poisson", "0.3,0.45", "a.csv" }, "--poisson applies only with --backcalc" },
        { { "--plate-radius", "150", "a.csv" },
            "--plate-radius applies only with --normalise-load, --normalise-stress, --indices or "
            "--backcalc" },
        { { "--backcalc", "--layers", "25cm", "a.csv" },
            "--layers: expected thicknesses in cm above 0, separated by commas (none for a two-layer road), "
            "found \"25cm\"" },
        { { "--backcalc", "--layers", "25", "--poisson", "0.3,0.5,0.45", "a.csv" },
            "--poisson: expected Poisson's ratios from 0 up to 0.5, one per layer, separated by commas, "
            "found "
            "\"0.3,0.5,0.45\"" },
        { { "--backcalc", "--layers", "25", "--poisson", "0.3,0.45", "a.csv" },
            "--poisson: 2 values for 3 layers (asphalt, 1 between, subgrade)" },
        { { "--backcalc", "--layers", "", "--modulus-bounds", "100:50,10:100", "a.csv" },
            "--modulus-bounds: expected MIN:MAX in MPa per layer (0 < MIN <= MAX), separated by commas, "
            "found "
            "\"100:50,10:100\"" },
        { { "--backcalc", "--layers", "", "--modulus-bounds", "500:30000", "a.csv" },
            "--modulus-bounds: 1 values for 2 layers (asphalt, subgrade)" },
        { { "--backcalc", "--layers", "25", "--plate-radius", "0", "a.csv" },
            "--plate-radius: expected a plate radius in mm above 0, found \"0\"" },
    };
    for (const Case &c : cases) {
        CommandLine bad;
        EXPECT_FALSE(ParseCommandLine(c.args, bad, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// The example survey (two lanes, three drops a station) with a three-layer
// road: every drop gets finite moduli within their ranges, and the summary
// their statistics and the two strains side by side.
TEST_F(Program, BackcalcOnTheExampleSurvey)
{
    const std::string example = VARDEL_EXAMPLES_DIR "/survey.f25";
    const Result result = Run({ "--backcalc", "--layers", "25", "--thickness", "12", "--summary", example });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Table table = parse(result.out);
    ASSERT_EQ(table.rows.size(), 72u);
    const double low[] = { 500, 50, 10 }, high[] = { 30000, 5000, 1000 };
    const char *const names[] = { "E1_mpa", "E2_mpa", "E3_mpa" };
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        for (int i = 0; i < 3; ++i) {
            const double e = std::stod(table.At(r, names[i]));
            EXPECT_TRUE(std::isfinite(e) && e >= low[i] && e <= high[i]) << r << ": " << e;
        }
        EXPECT_GT(std::stod(table.At(r, "strain_let")), 0);
        EXPECT_LT(std::stod(table.At(r, "strain_subgrade")), 0);
        EXPECT_LT(std::stod(table.At(r, "fit_rms_pct")), 10);
    }
    for (const char *line :
        { "\nE1 (MPa): mean ", "\nE3 (MPa): mean ", "\nfit RMS (%): mean ", "\nstrain (layered): mean ",
            "\nsubgrade strain (layered): mean ", "\nstrain (layered) / strain: mean " })
        EXPECT_NE(result.err.find(line), std::string::npos) << line << "\n" << result.err;
    EXPECT_NE(result.err.find(", 15th percentile "), std::string::npos) << result.err;

    // One fit per station and lane of the mean basin.
    const Result averaged
        = Run({ "--backcalc", "--layers", "25", "--thickness", "12", "--average-drops", example });
    ASSERT_EQ(averaged.exitCode, 0) << averaged.err;
    EXPECT_EQ(parse(averaged.out).rows.size(), 24u);
}

} // namespace

// A basin of our own, worked by hand from the definitions (and the AASHTO
// 1993 rule Mr = 0.24 P / (dr r)): d0 500, d300 300, d600 180, d900 120 µm
// under 707.355303 kPa, which is 50 kN on a plate of 150 mm radius:
//   sci300 = 200, bdi = 120, bci = 60,
//   area = 150 (500 + 600 + 360 + 120) / 500 = 474 mm,
//   Mr = 0.24 · 50000 N / (0.120 mm · 900 mm) = 111.111 MPa;
// at 30 °C, t = 10: d0 / (1 + 0.13926 + 0.02298) = 500 / 1.16224 = 430.204,
// sci300 / (1 + 0.43535 + 0.098467) = 200 / 1.533817 = 130.394.
// Each station's first drop is a seating drop, far off the basin.
const char *const kBasins = "station,lane,drop,stress_kpa,d0,d300,d600,d900,asphalt_c\n"
                            "0,1,1,707.355302630646,900,800,700,600,30\n"
                            "0,1,2,707.355302630646,500,300,180,120,30\n"
                            "50,1,1,707.355302630646,900,800,700,600,\n"
                            "50,1,2,707.355302630646,500,300,180,120,\n"
                            "100,1,1,707.355302630646,900,800,700,600,95\n"
                            "100,1,2,707.355302630646,500,300,180,120,95\n";

double numberIn(const std::string &text)
{
    return text.empty() ? std::nan("") : std::strtod(text.c_str(), nullptr);
}

TEST_F(Program, EvaluationOfABasinWorkedByHand)
{
    const std::string file = Write("basins.csv", kBasins);
    const Result result = Run({ "--thickness", "10", "--seating-drops", "1", "--average-drops", "--indices",
        "--correct-temperature", file });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Table table = parse(result.out);
    ASSERT_EQ(table.rows.size(), 3u) << result.out;
    struct Expected
    {
        const char *column;
        double value;
    };
    const Expected expected[]
        = { { "d0_um", 500 }, { "sci300", 200 }, { "bdi", 120 }, { "bci", 60 }, { "area_mm", 474 },
              { "mr_mpa", 111.111111 }, { "d0_20c", 430.2037445 }, { "sci300_20c", 130.3936519 } };
    for (const Expected &e : expected)
        EXPECT_NEAR(numberIn(table.At(0, e.column)), e.value, 1e-6 * e.value) << e.column;
    EXPECT_EQ(table.At(0, "status"), "ok") << "the seating drops are left out of the mean";
    // Without a temperature: no corrected value, a warning; outside the
    // calibrated range: the value, with a warning.
    std::istringstream lines(result.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(table.At(1, "d0_20c"), "");
    EXPECT_NE(
        rows[2].find("\"warning: no asphalt temperature, no correction to 20 \u00B0C\""), std::string::npos)
        << rows[2];
    EXPECT_NE(table.At(2, "d0_20c"), "");
    EXPECT_NE(
        rows[3].find("warning: asphalt temperature 95 \u00B0C outside -30..80 \u00B0C"), std::string::npos)
        << rows[3];

    // Without a layer the evaluation stands alone: no row is rejected.
    const Result noLayer = Run({ "--average-drops", "--indices", file });
    EXPECT_EQ(noLayer.exitCode, 0) << noLayer.err;
    EXPECT_NE(noLayer.out.find(",\"warning: no thickness h (no h_cm, section or --thickness), no strain\""),
        std::string::npos)
        << noLayer.out;
    EXPECT_EQ(parse(noLayer.out).At(0, "sci300"), "150")
        << "without --seating-drops both drops make the mean";
    EXPECT_EQ(parse(noLayer.out).At(0, "strain"), "");
    EXPECT_NE(parse(noLayer.out).At(0, "R_m"), "") << "R needs no layer";

    // Drops one by one: the seating drops stay, flagged. With a thickness
    // the strain comes too, and the rows keep the columns they always had.
    const Result byDrop = Run({ "--thickness", "10", "--seating-drops", "1", "--indices", file });
    ASSERT_EQ(byDrop.exitCode, 0) << byDrop.err;
    const Table drops = parse(byDrop.out);
    ASSERT_EQ(drops.rows.size(), 6u);
    EXPECT_EQ(drops.At(0, "status"), "warning: seating drop");
    EXPECT_EQ(drops.At(1, "status"), "ok");
    EXPECT_EQ(drops.At(1, "R_m"), "225.0001");

    // A missing sensor leaves its index empty with a reason, never a number.
    const std::string noFar = Write("nofar.csv", "station,stress_kpa,d0,d300,d600\n0,700,500,300,180\n");
    const Result missing = Run({ "--thickness", "10", "--indices", noFar });
    const Table partial = parse(missing.out);
    EXPECT_EQ(partial.At(0, "bci"), "");
    EXPECT_EQ(partial.At(0, "area_mm"), "");
    EXPECT_EQ(partial.At(0, "bdi"), "120");
    EXPECT_NE(partial.At(0, "status").find("no sensor at 900 mm for bci"), std::string::npos) << missing.out;
}

TEST_F(Program, LoadNormalisationScalesEveryDeflectionToTheReferenceLoad)
{
    const std::string file = Write("basins.csv", kBasins);
    struct Case
    {
        std::vector<std::string> options;
        double d0, mr; // the mean basin's d0 and Mr after normalising
    };
    // 25 kN on the 150 mm plate is half the measured stress: every
    // deflection halves; Mr stays, as load and deflection halve together.
    // On a plate of 75 mm the same 25 kN is twice the measured stress.
    const Case cases[] = {
        { { "--normalise-load", "25" }, 250, 111.111111 },
        { { "--normalise-load", "25", "--plate-radius", "75" }, 1000, 111.111111 / 4 },
        { { "--normalise-stress", "353.677651315323" }, 250, 111.111111 },
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), { "--average-drops", "--seating-drops", "1", "--indices", file });
        const Result result = Run(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Table table = parse(result.out);
        EXPECT_NEAR(numberIn(table.At(0, "d0_um")), c.d0, 1e-9 * c.d0) << c.options[1];
        EXPECT_NEAR(numberIn(table.At(0, "mr_mpa")), c.mr, 1e-6 * c.mr) << c.options[1];
    }
}

// Two stretches of road: d0 near 300 µm up to station 975, near 600 µm from
// 1000 on, stations every 25 m, and a lane of one station.
std::string twoStretches()
{
    std::string text = "station,lane,d0,d300\n";
    for (int station = 0; station <= 2000; station += 25) {
        const int wobble = (station / 25) % 3 * 10; // 0, 10, 20
        text += std::to_string(station) + ",1," + std::to_string((station < 1000 ? 300 : 600) + wobble)
            + ",100\n";
    }
    return text + "500,2,450,100\n";
}

TEST_F(Program, HomogeneousSectionsPerLaneIntoTheirOwnFile)
{
    const std::string file = Write("road.csv", twoStretches());
    const Result result = Run({ "--thickness", "10", "--homogeneous-sections", "d0_um", "--sections-out",
        Path("sections.csv"), file, "-o", Path("out.csv") });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Table sections = parse(readFile(Path("sections.csv")));
    EXPECT_EQ(sections.header,
        (std::vector<std::string> { "lane", "from_m", "to_m", "stations", "mean", "sd", "characteristic" }));
    EXPECT_EQ(sections.Column("lane"), (std::vector<std::string> { "1", "1", "2" }));
    EXPECT_EQ(sections.Column("from_m"), (std::vector<std::string> { "0", "987.5", "500" }));
    EXPECT_EQ(sections.Column("to_m"), (std::vector<std::string> { "987.5", "2000", "500" }));
    EXPECT_EQ(sections.Column("stations"), (std::vector<std::string> { "40", "41", "1" }));
    // One station: its value, sd 0, the value as characteristic.
    EXPECT_EQ(sections.At(2, "mean"), "450");
    EXPECT_EQ(sections.At(2, "sd"), "0");
    EXPECT_EQ(sections.At(2, "characteristic"), "450");
    const double mean = numberIn(sections.At(0, "mean")), sd = numberIn(sections.At(0, "sd"));
    EXPECT_NEAR(numberIn(sections.At(0, "characteristic")), mean + 1.645 * sd, 1e-9 * mean);

    // A column that only F25 inputs bring, for a CSV: a usage error, no file.
    const Result noColumn = Run({ "--thickness", "10", "--homogeneous-sections", "air_c", "--sections-out",
        Path("air.csv"), file, "-o", Path("air-rows.csv") });
    EXPECT_EQ(noColumn.exitCode, 2);
    EXPECT_NE(noColumn.err.find("--homogeneous-sections: no column air_c in this output"), std::string::npos)
        << noColumn.err;

    // A run that fails leaves neither file, and no temporary.
    const Result failed = Run({ "--thickness", "10", "--homogeneous-sections", "d0_um", "--sections-out",
        Path("new-sections.csv"), file, Path("absent.csv"), "-o", Path("new.csv") });
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_EQ(Files(), (std::vector<std::string> { "out.csv", "road.csv", "sections.csv" }));
}

TEST_F(Program, GeoJsonHoldsTheRowsWithAPosition)
{
    const std::string survey = readFile(VARDEL_EXAMPLES_DIR "/survey.f25");
    const std::string file = Write("survey.f25", survey);
    const Result result
        = Run({ "--indices", "--summary", "--output-format", "geojson", file, "-o", Path("out.geojson") });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string json = readFile(Path("out.geojson"));
    EXPECT_EQ(json.rfind("{\"type\":\"FeatureCollection\",\"features\":[", 0), 0u) << json.substr(0, 80);
    const Result csv = Run({ "--indices", file });
    const std::size_t rows = parse(csv.out).rows.size();
    std::size_t features = 0;
    for (std::size_t at = json.find("\"type\":\"Feature\""); at != std::string::npos;
         at = json.find("\"type\":\"Feature\"", at + 1))
        ++features;
    EXPECT_EQ(features, rows) << "every row of the example has a position";
    EXPECT_NE(json.find("\"coordinates\":[12.58,55.66]"), std::string::npos) << "longitude first";
    EXPECT_NE(readFile(Path("out.geojson.summary.txt")).find("left out of the GeoJSON (no position): 0"),
        std::string::npos);

    // Our CSV without positions: every row left out, and said.
    const std::string plain = Write("plain.csv", kSurvey);
    const Result none = Run({ "--thickness", "10", "--output-format", "geojson", plain });
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(none.out, "{\"type\":\"FeatureCollection\",\"features\":[\n]}\n");
    EXPECT_NE(none.err.find("4 rows have no position"), std::string::npos) << none.err;
}

// The evaluation as the manual shows it, on the example F25 file (two lanes,
// twelve test points each, three drops a point, 5303 temperatures, no layer).
TEST_F(Program, TheWholeEvaluationOfTheExampleSurvey)
{
    const Result result = Run({ "--normalise-load", "50", "--seating-drops", "1", "--average-drops",
        "--indices", "--correct-temperature", "--homogeneous-sections", "d0_20c", "--sections-out", Path("S"),
        VARDEL_EXAMPLES_DIR "/survey.f25" });
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Every row's status is quoted (it holds a comma): cut it off before
    // splitting the rest.
    std::istringstream lines(result.out);
    std::string line;
    std::getline(lines, line);
    const std::size_t statusAt = line.find(",status");
    ASSERT_NE(statusAt, std::string::npos);
    std::string text = line.substr(0, statusAt) + "\n";
    long rows = 0;
    while (std::getline(lines, line)) {
        EXPECT_NE(line.find(",\"warning: no thickness h (no h_cm, section or --thickness), no strain\","),
            std::string::npos)
            << line;
        text += line.substr(0, line.find(",\"warning")) + "\n";
        ++rows;
    }
    EXPECT_EQ(rows, 24);
    const Table table = parse(text);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(table.At(r, "drop"), "") << "one row per test point";
        // The deflections stand for 50 kN: Mr's load. Every index present:
        // the example has sensors at 0, 300, 600 and 900 mm.
        for (const char *column : { "sci300", "bdi", "bci", "area_mm", "mr_mpa", "d0_20c", "sci300_20c" })
            EXPECT_NE(table.At(r, column), "") << column;
        const double d0 = numberIn(table.At(r, "d0_um")), d300 = d0 - numberIn(table.At(r, "sci300"));
        EXPECT_NEAR(numberIn(table.At(r, "dx_um")), d300, 1e-9 * d0);
    }
    const Table sections = parse(readFile(Path("S")));
    EXPECT_EQ(sections.Column("lane"), (std::vector<std::string> { "M", "R" }))
        << "the example alternates around one level in each lane: noise, no boundary";
    EXPECT_EQ(sections.Column("from_m"), (std::vector<std::string> { "0", "0" }));
    EXPECT_EQ(sections.Column("to_m"), (std::vector<std::string> { "550", "550" }));
    EXPECT_EQ(sections.Column("stations"), (std::vector<std::string> { "12", "12" }));
}

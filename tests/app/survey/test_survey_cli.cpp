// vardel-survey as its users meet it: option values checked in-process, then
// the built program run on small surveys of our own, for its exit codes,
// standard input, drop selection, sections, decimal comma, summary file, and
// an output file that is whole or untouched whatever goes wrong.
#include "app/survey/progress.h"
#include "app/survey/survey_cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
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
        { { "--fatigue", "ai", "a.csv" }, "--fatigue needs --modulus MPA" },
        { { "--modulus", "3000", "a.csv" }, "--modulus applies only with --fatigue" },
        { { "--fatigue", "shell", "--modulus", "3000", "--air-voids", "4", "a.csv" },
            "--air-voids applies only with --fatigue mepdg" },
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

    // Runs the program with these arguments and this standard input.
    Result Run(std::vector<std::string> args, const std::string &input = "") const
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
            EXPECT_NE(result.err.find("vardel-survey: "), std::string::npos) << result.err;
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

TEST_F(Program, OutputReplacesTheOldFileWholeWithTheModeOfANewFile)
{
    const std::string file = Write("survey.csv", kSurvey);
    const std::string out = Write("out.csv", "previous\n");
    chmod(out.c_str(), 0600);
    const mode_t saved = umask(022);
    const Result result = Run({ "--thickness", "10", file, "-o", out });
    umask(saved);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(out), Run({ "--thickness", "10", file }).out);
    struct stat info;
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(Files(), (std::vector<std::string> { "out.csv", "survey.csv" }));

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

TEST_F(Program, AnInterruptLeavesNeitherOutputNorTemporary)
{
    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
        SCOPED_TRACE(signal);
        int toChild[2];
        ASSERT_EQ(pipe(toChild), 0);
        const std::string out = Path("out.csv");
        std::vector<std::string> args = { VARDEL_SURVEY_PROGRAM, "--thickness", "10", "-", "-o", out };
        const pid_t child = fork();
        if (child == 0) {
            dup2(toChild[0], 0);
            close(toChild[1]);
            std::vector<char *> argv = argvOf(args);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(toChild[0]);
        // Half a survey, then the program waits for more with its temporary open.
        const std::string head = "station,d0,d300\n0,500,300\n";
        ASSERT_EQ(write(toChild[1], head.data(), head.size()), ssize_t(head.size()));
        for (int i = 0; i < 500 && Files().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(Files().size(), 1u) << "the temporary, beside out.csv";
        EXPECT_EQ(Files()[0].rfind(".out.csv.", 0), 0u) << Files()[0];
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        close(toChild[1]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "ends as the signal would";
        EXPECT_EQ(Files(), std::vector<std::string> {});
    }
}

} // namespace

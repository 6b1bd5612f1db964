#include "app/survey/survey_cli.h"

#include "app/survey/atomic_file.h"
#include "app/survey/option_text.h"
#include "app/survey/progress.h"
#include "model/fpu.h"
#include "model/number_text.h"
#include "survey/backcalc_columns.h"
#include "survey/chunked_run.h"
#include "survey/evaluation_rows.h"
#include "survey/text_escape.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <streambuf>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VARDEL_VERSION
#define VARDEL_VERSION "unknown"
#endif

namespace vardel::cli {

namespace {

constexpr const char *kProgram = "vardel-survey";

// ---------------------------------------------------------------- options

bool readInteger(std::string_view text, int &value)
{
    if (text.empty())
        return false;
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

std::string lower(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return result;
}

enum class Takes { Nothing, Value };

struct OptionInfo
{
    const char *name;
    Takes takes;
};

const OptionInfo kOptions[] = {
    { "--format", Takes::Value },
    { "--thickness", Takes::Value },
    { "--neutral-line", Takes::Value },
    { "--offset", Takes::Value },
    { "--sections", Takes::Value },
    { "--normalise-stress", Takes::Value },
    { "--normalize-stress", Takes::Value },
    { "--normalise-load", Takes::Value },
    { "--normalize-load", Takes::Value },
    { "--plate-radius", Takes::Value },
    { "--drop", Takes::Value },
    { "--average-drops", Takes::Nothing },
    { "--backcalc", Takes::Nothing },
    { "--layers", Takes::Value },
    { "--poisson", Takes::Value },
    { "--modulus-bounds", Takes::Value },
    { "--seating-drops", Takes::Value },
    { "--indices", Takes::Nothing },
    { "--subgrade-offset", Takes::Value },
    { "--correct-temperature", Takes::Nothing },
    { "--asphalt-temperature", Takes::Value },
    { "--homogeneous-sections", Takes::Value },
    { "--min-section-length", Takes::Value },
    { "--sections-out", Takes::Value },
    { "--output-format", Takes::Value },
    { "--fatigue", Takes::Value },
    { "--modulus", Takes::Value },
    { "--air-voids", Takes::Value },
    { "--binder", Takes::Value },
    { "--output", Takes::Value },
    { "--decimal-comma", Takes::Nothing },
    { "--summary", Takes::Nothing },
    { "--quiet", Takes::Nothing },
    { "--help", Takes::Nothing },
    { "--version", Takes::Nothing },
};

const OptionInfo *findOption(std::string_view name)
{
    for (const OptionInfo &option : kOptions)
        if (name == option.name)
            return &option;
    return nullptr;
}

// Applies one option and its value; false with the message when the value
// does not fit.
bool applyOption(std::string_view name, std::string_view value, CommandLine &line, std::string &error)
{
    const auto bad = [&](const char *expected) {
        error = std::string(name) + ": expected " + expected + ", found " + Quoted(value);
        return false;
    };
    double number = 0;
    int integer = 0;
    SurveyOptions &options = line.options;

    if (name == "--format") {
        const std::string format = lower(value);
        if (format == "csv")
            options.format = SurveyFormat::Csv;
        else if (format == "f25")
            options.format = SurveyFormat::F25;
        else
            return bad("csv or f25");
    } else if (name == "--thickness") {
        if (!ReadOptionNumber(value, number) || number <= 0)
            return bad("a thickness in cm above 0");
        options.thicknessCm = number;
    } else if (name == "--neutral-line") {
        if (lower(value) == "half")
            options.neutralLineCm.reset();
        else if (ReadOptionNumber(value, number))
            options.neutralLineCm = number;
        else
            return bad("a position in cm or \"half\"");
    } else if (name == "--offset") {
        if (!readInteger(value, integer) || integer <= 0)
            return bad("a whole number of mm above 0");
        options.offsetMm = integer;
    } else if (name == "--sections") {
        if (value.empty())
            return bad("a file name");
        line.sectionsFile = value;
    } else if (name == "--normalise-stress" || name == "--normalize-stress") {
        if (!ReadOptionNumber(value, number) || number <= 0)
            return bad("a stress in kPa above 0");
        options.normaliseStressKpa = number;
    } else if (name == "--normalise-load" || name == "--normalize-load") {
        if (!ReadOptionNumber(value, number) || number <= 0)
            return bad("a load in kN above 0");
        options.normaliseLoadKn = number;
    } else if (name == "--plate-radius") {
        if (!ReadOptionNumber(value, number) || number <= 0 || number > 1e4)
            return bad("a plate radius in mm above 0");
        options.plateRadiusMm = number;
    } else if (name == "--backcalc" || name == "--layers" || name == "--poisson"
        || name == "--modulus-bounds") {
        if (!options.backcalc)
            options.backcalc.emplace();
        std::string expected;
        if (name != "--backcalc" && !survey::ReadBackcalcOption(name, value, *options.backcalc, expected))
            return bad(expected.c_str());
    } else if (name == "--seating-drops") {
        if (!readInteger(value, integer) || integer < 0 || integer > 999)
            return bad("a number of drops from 0 to 999");
        options.seatingDrops = integer;
    } else if (name == "--indices") {
        options.indices = true;
    } else if (name == "--subgrade-offset") {
        if (!ReadOptionNumber(value, number) || number <= 0)
            return bad("a sensor offset in mm above 0");
        options.subgradeOffsetMm = number;
    } else if (name == "--correct-temperature") {
        options.correctTemperature = true;
    } else if (name == "--asphalt-temperature") {
        // Any reading is taken; one outside -30..80 °C is flagged on every row.
        if (!ReadOptionNumber(value, number))
            return bad("a temperature in \u00B0C");
        options.asphaltC = number;
    } else if (name == "--homogeneous-sections") {
        if (value.empty())
            return bad("a column name");
        options.homogeneousColumn = value;
    } else if (name == "--min-section-length") {
        if (!ReadOptionNumber(value, number) || number < 0)
            return bad("a length in m, 0 or more");
        options.minSectionLengthM = number;
    } else if (name == "--sections-out") {
        if (value.empty())
            return bad("a file name");
        line.sectionsOut = value;
    } else if (name == "--output-format") {
        const std::string format = lower(value);
        if (format == "csv")
            line.geojson = false;
        else if (format == "geojson")
            line.geojson = true;
        else
            return bad("csv or geojson");
    } else if (name == "--drop") {
        if (!readInteger(value, integer) || integer < 1 || integer > 999)
            return bad("a drop number from 1 to 999");
        options.drop = integer;
    } else if (name == "--average-drops") {
        options.averageDrops = true;
    } else if (name == "--fatigue") {
        const std::optional<FatigueModel> model = FatigueModelFromName(lower(value));
        if (!model)
            return bad("ai, shell or mepdg");
        options.fatigue = model;
    } else if (name == "--modulus") {
        if (!ReadOptionNumber(value, number) || number <= 0)
            return bad("a modulus in MPa above 0");
        options.modulusMpa = number;
    } else if (name == "--air-voids") {
        if (!ReadOptionNumber(value, number) || number < 0 || number >= 100)
            return bad("a percentage from 0 up to 100");
        options.mix.airVoidsPct = number;
    } else if (name == "--binder") {
        if (!ReadOptionNumber(value, number) || number <= 0 || number >= 100)
            return bad("a percentage above 0 and below 100");
        options.mix.binderPct = number;
    } else if (name == "--output") {
        if (value.empty())
            return bad("a file name");
        line.output = value == "-" ? std::string() : std::string(value); // "-": standard output
    } else if (name == "--decimal-comma") {
        options.decimalComma = true;
    } else if (name == "--summary") {
        line.summary = true;
    } else if (name == "--quiet") {
        line.quiet = true;
    } else if (name == "--help") {
        line.help = true;
    } else if (name == "--version") {
        line.version = true;
    }
    return true;
}

// Rules between options, once all are read.
bool checkCombination(const CommandLine &line, const std::vector<std::string> &given, std::string &error)
{
    const auto was = [&](std::string_view name) {
        for (const std::string &g : given)
            if (g == name)
                return true;
        return false;
    };
    const SurveyOptions &options = line.options;
    if (options.drop != 0 && options.averageDrops) {
        error = "--drop and --average-drops exclude each other";
        return false;
    }
    if (options.normaliseLoadKn && options.normaliseStressKpa) {
        error = "--normalise-load and --normalise-stress exclude each other";
        return false;
    }
    const std::pair<const char *, const char *> needs[] = {
        { "--plate-radius", nullptr }, // checked below
        { "--subgrade-offset", "--indices" },
        { "--asphalt-temperature", "--correct-temperature" },
        { "--min-section-length", "--homogeneous-sections" },
        { "--sections-out", "--homogeneous-sections" },
    };
    for (const auto &[option, needed] : needs) {
        if (needed && was(option) && !was(needed)) {
            error = std::string(option) + " applies only with " + needed;
            return false;
        }
    }
    if (was("--plate-radius") && !options.normaliseLoadKn && !options.normaliseStressKpa && !options.indices
        && !options.backcalc) {
        error = "--plate-radius applies only with --normalise-load, --normalise-stress, --indices or "
                "--backcalc";
        return false;
    }
    if (!options.homogeneousColumn.empty()) {
        // Any numeric column the output can have; the conditions columns
        // too, as any input may be F25.
        const std::vector<SurveyColumn> columns = SurveyColumns(options, true);
        const int column = ColumnIndex(columns, options.homogeneousColumn);
        if (column < 0 || !columns[static_cast<std::size_t>(column)].numeric) {
            // A column of an option not given: name the option.
            SurveyOptions every = options;
            every.indices = every.correctTemperature = true;
            every.fatigue = FatigueModel::AsphaltInstitute;
            const std::vector<SurveyColumn> all = SurveyColumns(every, true);
            const int known = ColumnIndex(all, options.homogeneousColumn);
            if (column < 0 && known >= 0) {
                const ColumnSource source = all[static_cast<std::size_t>(known)].source;
                error = "--homogeneous-sections: column " + options.homogeneousColumn + " comes with "
                    + (source == ColumnSource::Indices        ? "--indices"
                            : source == ColumnSource::Fatigue ? "--fatigue"
                                                              : "--correct-temperature");
                return false;
            }
            error = "--homogeneous-sections: unknown column " + Quoted(options.homogeneousColumn)
                + "; numeric columns with these options:";
            for (const SurveyColumn &c : columns)
                if (c.numeric)
                    error += " " + c.name;
            return false;
        }
        if (line.sectionsOut.empty()) {
            error = "--homogeneous-sections needs --sections-out FILE";
            return false;
        }
    }
    if (!line.sectionsOut.empty() && line.sectionsOut == line.output) {
        error = "--sections-out and -o name the same file";
        return false;
    }
    if (line.geojson && options.decimalComma) {
        error = "--decimal-comma applies only to the CSV output";
        return false;
    }
    if (options.fatigue && !options.modulusMpa && !options.backcalc) {
        error = "--fatigue needs --modulus MPA (or --backcalc)";
        return false;
    }
    for (const char *name : { "--layers", "--poisson", "--modulus-bounds" }) {
        if (was(name) && !was("--backcalc")) {
            error = std::string(name) + " applies only with --backcalc";
            return false;
        }
    }
    if (was("--backcalc") && !was("--layers")) {
        error = "--backcalc needs --layers CM[,CM...] (--layers \"\" for asphalt on the subgrade)";
        return false;
    }
    if (options.backcalc) {
        if (error = survey::CheckBackcalcOptions(*options.backcalc); !error.empty())
            return false;
    }
    if (!options.fatigue) {
        for (const char *name : { "--modulus", "--air-voids", "--binder" }) {
            if (was(name)) {
                error = std::string(name) + " applies only with --fatigue";
                return false;
            }
        }
    } else if (*options.fatigue != FatigueModel::Mepdg) {
        for (const char *name : { "--air-voids", "--binder" }) {
            if (was(name)) {
                error = std::string(name) + " applies only with --fatigue mepdg";
                return false;
            }
        }
    }
    if (line.inputs.empty()) {
        error = "no input file (use - for standard input)";
        return false;
    }
    int standardInputs = 0;
    for (const std::string &input : line.inputs)
        standardInputs += input == "-";
    if (standardInputs > 1) {
        error = "standard input (-) given more than once";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- input

// A file descriptor as a stream, with a large buffer. Read errors are kept:
// a stream would only see the end of its input.
class FdInputBuffer : public std::streambuf
{
public:
    explicit FdInputBuffer(int fd)
        : FFd(fd)
        , FBuffer(std::make_unique<char[]>(kSize))
    {
        setg(FBuffer.get(), FBuffer.get(), FBuffer.get());
    }
    ~FdInputBuffer() override
    {
        if (FFd > 0)
            ::close(FFd);
    }
    FdInputBuffer(const FdInputBuffer &) = delete;
    FdInputBuffer &operator=(const FdInputBuffer &) = delete;

    int ReadError() const { return FError; } // errno of a failed read, 0 when none

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        ssize_t count;
        do
            count = ::read(FFd, FBuffer.get(), kSize);
        while (count < 0 && errno == EINTR);
        if (count <= 0) {
            if (count < 0)
                FError = errno;
            setg(FBuffer.get(), FBuffer.get(), FBuffer.get());
            return traits_type::eof();
        }
        setg(FBuffer.get(), FBuffer.get(), FBuffer.get() + count);
        return traits_type::to_int_type(*gptr());
    }

private:
    static constexpr std::size_t kSize = 256 * 1024;
    int FFd;
    std::unique_ptr<char[]> FBuffer;
    int FError = 0;
};

struct OpenInput
{
    std::string name;
    std::unique_ptr<FdInputBuffer> buffer;
    std::unique_ptr<std::istream> stream;
    std::uint64_t size = 0; // 0: unknown
};

bool openInput(const std::string &name, OpenInput &input, std::string &error)
{
    int fd = 0;
    if (name != "-") {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = name + ": cannot read: " + std::strerror(errno);
            return false;
        }
    }
    struct stat info;
    if (fstat(fd, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            if (fd > 0)
                ::close(fd);
            error = name + ": cannot read: is a directory";
            return false;
        }
        if (S_ISREG(info.st_mode))
            input.size = std::uint64_t(info.st_size);
    }
    input.name = name;
    input.buffer = std::make_unique<FdInputBuffer>(fd);
    input.stream = std::make_unique<std::istream>(input.buffer.get());
    return true;
}

// ---------------------------------------------------------------- output

// Rows gather in a large buffer and leave with one write per megabyte, to a
// file made whole at the end or to standard output.
class Output
{
public:
    explicit Output(AtomicFile *file)
        : FFile(file)
    {
        FBuffer.reserve(kSize + 4096);
    }

    // Rows are laid out straight into the buffer; FlushIfFull() after each.
    std::string &Buffer() { return FBuffer; }
    void FlushIfFull()
    {
        if (FBuffer.size() >= kSize)
            Flush();
    }

    bool Flush()
    {
        if (FFailed)
            return false;
        if (!FBuffer.empty() && !writeOut(FBuffer.data(), FBuffer.size()))
            FFailed = true;
        FBuffer.clear();
        return !FFailed;
    }

    bool Failed() const { return FFailed; }
    const std::string &Error() const { return FError; }

private:
    bool writeOut(const char *data, std::size_t size)
    {
        if (FFile)
            return FFile->Write(data, size, FError);
        if (WriteAll(STDOUT_FILENO, data, size))
            return true;
        FError = std::string(kProgram) + ": standard output: cannot write: " + std::strerror(errno);
        return false;
    }

    static constexpr std::size_t kSize = 1024 * 1024;
    AtomicFile *FFile; // null: standard output
    std::string FBuffer;
    bool FFailed = false;
    std::string FError;
};

// One line on standard error. Names and values from the inputs may hold
// any byte; they are shown escaped, so that no message can move the cursor,
// recolour the terminal or hide its own start.
void say(const std::string &text)
{
    const std::string line = EscapeControls(text) + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // Nowhere left to say it.
    }
}

// Messages come in three forms, by what they are about:
//   "FILE:LINE:COLUMN: message"  a place in an input or sections file (a
//                                problem with a whole line is at its column 1)
//   "FILE: message"              a whole file (cannot be read, no sensor at
//                                the offset, cannot be written)
//   "vardel-survey: message"     the command: its options, counts, stopping
void message(const std::string &text)
{
    say(std::string(kProgram) + ": " + text);
}

void fileMessage(const std::string &file, const std::string &text)
{
    say(file + ": " + text);
}

std::string problemText(Problem problem)
{
    if (problem.line > 0 && problem.column <= 0)
        problem.column = 1;
    return ProblemText(problem);
}

void usageError(const std::string &text)
{
    message(text);
    message(std::string("try '") + kProgram + " --help' for more information");
}

// Every problem is a line on standard error, up to a limit: a survey with a
// broken column would otherwise bury the terminal. The rows keep every detail.
class ProblemLog
{
public:
    explicit ProblemLog(Progress &progress)
        : FProgress(progress)
    {
    }

    void Report(const Problem &problem)
    {
        ++FCount;
        if (FCount > kShown)
            return;
        FProgress.Clear();
        say(problemText(problem));
    }

    long Count() const { return FCount; }

    void Close() const
    {
        if (FCount > kShown)
            message(std::to_string(FCount - kShown) + " more problems not shown (see the rows' status)");
    }

private:
    static constexpr long kShown = 100;
    Progress &FProgress;
    long FCount = 0;
};

void raiseOpenFileLimit()
{
    // Every input stays open for the whole run; the soft limit (often 1024)
    // would refuse a long list of files that the hard limit allows.
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Which of standard input, output and error the program was started without.
struct ClosedStreams
{
    bool input = false;
    bool output = false;
};

// A standard descriptor closed by the caller (prog 2>&-) would be the number
// the next open() returns: the output file would then take the messages meant
// for standard error. Each closed one is opened on /dev/null first. false when
// even that fails.
bool openClosedStandardDescriptors(ClosedStreams &closed)
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lower ones are open by now, so open() returns fd itself.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd)
            return false;
        closed.input = closed.input || fd == STDIN_FILENO;
        closed.output = closed.output || fd == STDOUT_FILENO;
    }
    return true;
}

// A NUL in a row's text is written as \0 (AppendCsvField): a repair, so it is
// reported as a problem of the row's line. The other control characters are
// written as they are, in quotes.
void reportNul(const SurveyRow &row, ProblemLog &problems)
{
    const auto holdsNul = [](const std::string &text) { return text.find('\0') != std::string::npos; };
    const char *where = holdsNul(row.station)      ? "the station"
        : holdsNul(row.lane)                       ? "the lane"
        : holdsNul(row.statusText)                 ? "the status"
        : holdsNul(row.date) || holdsNul(row.time) ? "a text field"
                                                   : nullptr;
    if (where)
        problems.Report(
            Problem { row.file, row.line, 1, std::string("NUL byte in ") + where + ", written as \\0" });
}

} // namespace

bool ParseCommandLine(const std::vector<std::string> &args, CommandLine &line, std::string &error)
{
    line = CommandLine {};
    std::vector<std::string> given;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            line.inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name;
        std::optional<std::string> value;
        if (arg == "-h") {
            name = "--help";
        } else if (arg.rfind("-o", 0) == 0) {
            name = "--output";
            if (arg.size() > 2)
                value = arg.substr(2);
        } else if (arg.rfind("--", 0) == 0) {
            const std::size_t equals = arg.find('=');
            name = arg.substr(0, equals);
            if (equals != std::string::npos)
                value = arg.substr(equals + 1);
        } else {
            error = "unknown option " + Quoted(arg);
            return false;
        }
        const OptionInfo *option = findOption(name);
        if (!option) {
            error = "unknown option " + Quoted(name);
            return false;
        }
        if (option->takes == Takes::Nothing && value) {
            error = name + ": takes no value, found " + Quoted(*value);
            return false;
        }
        if (option->takes == Takes::Value && !value) {
            if (i + 1 >= args.size()) {
                error = name + ": missing value";
                return false;
            }
            value = args[++i];
        }
        if (!applyOption(name, value.value_or(std::string()), line, error))
            return false;
        given.push_back(name);
    }
    if (line.help || line.version)
        return true;
    return checkCombination(line, given, error);
}

std::string UsageText()
{
    return "Usage: vardel-survey [OPTIONS] FILE...\n"
           "Strain at the bottom of the asphalt layer, and fatigue life, for every drop of a\n"
           "deflectometer survey (survey CSV or F25). FILE - reads standard input.\n"
           "\n"
           "  --format csv|f25         input format (default: found from the content)\n"
           "  --thickness CM           asphalt thickness h (needed unless rows have h_cm)\n"
           "  --neutral-line CM|half   neutral-line position N (default half: h / 2)\n"
           "  --offset MM              sensor paired with the centre one (default 300)\n"
           "  --sections FILE          from,to,h_cm[,n_cm][,e_mpa] by station\n"
           "  --normalise-stress KPA   scale deflections to this stress\n"
           "  --normalise-load KN      scale deflections to this load on the plate\n"
           "  --plate-radius MM        plate radius where the file gives none (default 150)\n"
           "  --drop N                 only drop N of each station\n"
           "  --average-drops          one row per station and lane: the mean basin\n"
           "  --seating-drops K        first K drops of a station: out of the mean, flagged\n"
           "  --indices                sci300, bdi, bci, area_mm, mr_mpa (subgrade modulus)\n"
           "  --subgrade-offset MM     sensor of mr_mpa (default the outermost)\n"
           "  --correct-temperature    d0_20c, sci300_20c brought to 20 \u00B0C (asphalt)\n"
           "  --asphalt-temperature C  asphalt temperature of every row (default the file's)\n"
           "  --homogeneous-sections COLUMN  sections per lane by this numeric column\n"
           "  --min-section-length M   shortest section (default 100)\n"
           "  --sections-out FILE      lane,from_m,to_m,stations,mean,sd,characteristic\n"
           "  --output-format csv|geojson  rows as CSV (default) or GeoJSON points\n"
           "  --fatigue ai|shell|mepdg fatigue life with this model (needs --modulus or --backcalc)\n"
           "  --modulus MPA            asphalt modulus E (default with --backcalc: the fitted E1)\n"
           "  --air-voids PCT          air voids Va for mepdg (default 5)\n"
           "  --binder PCT             effective binder Vb for mepdg (default 11)\n"
           "  --backcalc               layer moduli fitted to every basin with a layered-elastic model\n"
           "  --layers CM[,CM...]      layers between the asphalt (h) and the subgrade, top down\n"
           "                           (\"\" for asphalt on the subgrade)\n"
           "  --poisson V,...          Poisson's ratio per layer, asphalt first\n"
           "                           (default 0.35, the subgrade 0.45)\n"
           "  --modulus-bounds MIN:MAX,...\n"
           "                           modulus range in MPa per layer (default asphalt 500:30000,\n"
           "                           layers between 50:5000, subgrade 10:1000)\n"
           "  --plate-radius MM        loading plate's radius when the file gives none (default 150)\n"
           "  -o FILE                  write to FILE (made whole at the end), else standard output\n"
           "  --decimal-comma          ';' between fields and ',' as the decimal symbol\n"
           "  --summary                statistics to standard error, or to FILE.summary.txt with -o\n"
           "  --quiet                  no progress display\n"
           "  --help, --version\n"
           "\n"
           "Exit status: 0 all rows computed, 1 some rows rejected or input problems reported,\n"
           "2 usage error, unreadable input or unwritable output (no output file left),\n"
           "128+n ended by signal n (no output file or temporary left).\n"
           "See man vardel-survey.\n";
}

int RunSurveyCommand(int argc, char **argv)
{
    ClosedStreams closed;
    if (!openClosedStandardDescriptors(closed))
        return kExitFailure; // nowhere to say it: no /dev/null
    // Past a file-size limit (ulimit -f), a write fails with EFBIG and the
    // run ends with its message and exit status 2, instead of the signal
    // ending the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    InitFloatingPoint();

    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(args, line, error)) {
        usageError(error);
        return kExitFailure;
    }
    if (line.help) {
        const std::string text = UsageText();
        return ::write(STDOUT_FILENO, text.data(), text.size()) == ssize_t(text.size()) ? kExitOk
                                                                                        : kExitFailure;
    }
    if (line.version) {
        const std::string text = std::string(kProgram) + " " + VARDEL_VERSION + "\n";
        return ::write(STDOUT_FILENO, text.data(), text.size()) == ssize_t(text.size()) ? kExitOk
                                                                                        : kExitFailure;
    }

    if (!line.sectionsFile.empty()) {
        std::ifstream sections(line.sectionsFile, std::ios::binary);
        if (!sections) {
            fileMessage(line.sectionsFile, std::string("cannot read: ") + std::strerror(errno));
            return kExitFailure;
        }
        // A section that cannot be read would leave its stations to the
        // command line's h without a word: no rows then.
        const bool read = ReadSections(sections, line.sectionsFile, line.options.sections,
            [](const Problem &problem) { say(problemText(problem)); });
        if (!read) {
            fileMessage(line.sectionsFile, "sections not read; nothing computed");
            return kExitFailure;
        }
    }

    raiseOpenFileLimit();
    std::vector<OpenInput> opened(line.inputs.size());
    std::uint64_t totalBytes = 0;
    bool sizesKnown = true;
    for (std::size_t i = 0; i < line.inputs.size(); ++i) {
        if (line.inputs[i] == "-" && closed.input) {
            message("standard input is closed");
            return kExitFailure;
        }
        if (!openInput(line.inputs[i], opened[i], error)) {
            say(error);
            return kExitFailure;
        }
        totalBytes += opened[i].size;
        sizesKnown = sizesKnown && opened[i].size > 0;
    }
    std::vector<SurveyInput> inputs;
    inputs.reserve(opened.size());
    for (OpenInput &input : opened) {
        SurveyInput survey;
        survey.name = input.name;
        survey.stream = input.stream.get();
        survey.size = input.size;
        inputs.push_back(std::move(survey));
    }

    // Rows into a closed standard output would be lost without a word.
    if (line.output.empty() && closed.output) {
        message("standard output is closed: give -o FILE");
        return kExitFailure;
    }
    AtomicFile outputFile;
    AtomicFile summaryFile;
    AtomicFile sectionsFile;
    if (!line.output.empty() && !outputFile.Open(line.output, error)) {
        say(error);
        return kExitFailure;
    }
    if (!line.sectionsOut.empty() && !sectionsFile.Open(line.sectionsOut, error)) {
        say(error);
        return kExitFailure;
    }
    // Beside a device or a pipe there is no place for a summary file.
    const bool summaryToFile = line.summary && !line.output.empty() && !outputFile.IsDirect();
    if (summaryToFile && !summaryFile.Open(line.output + ".summary.txt", error)) {
        say(error);
        return kExitFailure;
    }

    // The progress line is drawn on standard error's terminal, and only when
    // no rows are written to that terminal: they would be torn by it.
    const bool rowsToTerminal = line.output.empty() ? IsTerminal(STDOUT_FILENO) : outputFile.IsTerminal();
    Progress progress(!line.quiet && sizesKnown && IsTerminal(STDERR_FILENO) && !rowsToTerminal
            && totalBytes > kProgressFromBytes,
        totalBytes);
    ProblemLog problems(progress);
    Output output(line.output.empty() ? nullptr : &outputFile);
    std::atomic<bool> cancel { false };

    // Rows are computed and laid out on a pool of threads, and come back
    // here in input order.
    ChunkedSurveyRun run(line.options, ChunkedSurveyRun::DefaultThreads());
    const bool withConditions = run.NeedsExtraColumns(inputs);
    const RowWriter writer(line.options, withConditions);
    // A conditions column chosen for the sections when no input has them.
    if (!line.options.homogeneousColumn.empty()
        && ColumnIndex(writer.Columns(), line.options.homogeneousColumn) < 0) {
        usageError("--homogeneous-sections: no column " + line.options.homogeneousColumn
            + " in this output (it comes with an F25 input)");
        return kExitFailure;
    }
    SurveySummary summary(writer.Columns());
    GeoJsonRows geojson(writer);
    SectionValues sectionValues(writer.Columns(), line.options.homogeneousColumn);
    if (line.geojson)
        geojson.Begin(output.Buffer());
    else
        output.Buffer() += writer.HeaderLine();
    long rows = 0;
    long rejected = 0;
    long withoutThickness = 0;
    const bool allRead = run.Run(
        inputs, withConditions,
        [&](const SurveyRow &row, std::string_view text) {
            if (line.geojson)
                geojson.Add(row, output.Buffer());
            else
                output.Buffer() += text;
            output.FlushIfFull();
            if (!line.sectionsOut.empty())
                sectionValues.Add(row);
            reportNul(row, problems);
            // The statistics only when asked for; the exit code needs the
            // rejected rows alone.
            if (line.summary)
                summary.Add(row);
            ++rows;
            rejected += row.status == RowStatus::Error;
            withoutThickness += !row.hCm && row.status == RowStatus::Error;
            if (output.Failed())
                cancel = true;
        },
        [&](const Problem &problem) { problems.Report(problem); },
        [&](std::uint64_t bytesRead) { progress.Update(bytesRead, rows); }, &cancel);
    progress.Clear();
    problems.Close();
    // Rows carry their own error, but a forgotten --thickness deserves one
    // line where the user looks.
    if (withoutThickness > 0 && !line.options.thicknessCm)
        message(std::to_string(withoutThickness) + (withoutThickness == 1 ? " row has" : " rows have")
            + " no thickness h: give --thickness CM, an h_cm column or --sections");

    for (const OpenInput &input : opened) {
        if (input.buffer->ReadError() != 0) {
            fileMessage(input.name, std::string("cannot read: ") + std::strerror(input.buffer->ReadError()));
            return kExitFailure;
        }
    }
    if (!allRead) {
        message(line.output.empty() ? "stopped: an input could not be read"
                                    : "stopped: an input could not be read; " + line.output + " not written");
        return kExitFailure;
    }
    if (line.geojson)
        geojson.End(output.Buffer());
    if (!output.Flush()) {
        say(output.Error());
        return kExitFailure;
    }
    if (line.geojson && geojson.LeftOut() > 0)
        message(std::to_string(geojson.LeftOut()) + (geojson.LeftOut() == 1 ? " row has" : " rows have")
            + " no position (latitude, longitude) and is left out of the GeoJSON");
    long sectionCount = 0;
    std::size_t laneCount = 0;
    if (!line.sectionsOut.empty()) {
        const std::vector<LaneSections> lanes = sectionValues.Sections(line.options.minSectionLengthM);
        for (const LaneSections &lane : lanes)
            sectionCount += long(lane.sections.size());
        laneCount = lanes.size();
        const std::string text = SectionsCsv(lanes, line.options.decimalComma);
        if (!sectionsFile.Write(text.data(), text.size(), error)) {
            say(error);
            return kExitFailure;
        }
        if (sectionValues.LeftOut() > 0)
            message(std::to_string(sectionValues.LeftOut())
                + " computed rows without a numeric station or a value of " + line.options.homogeneousColumn
                + " left out of the sections");
    }

    if (line.summary) {
        std::string text = summary.Text();
        if (line.geojson)
            text += "left out of the GeoJSON (no position): " + std::to_string(geojson.LeftOut()) + "\n";
        if (!line.sectionsOut.empty())
            text += "homogeneous sections of " + line.options.homogeneousColumn + ": "
                + std::to_string(sectionCount) + " in " + std::to_string(laneCount)
                + (laneCount == 1 ? " lane\n" : " lanes\n");
        if (summaryToFile) {
            if (!summaryFile.Write(text.data(), text.size(), error)) {
                say(error);
                return kExitFailure;
            }
        } else if (::write(STDERR_FILENO, text.data(), text.size()) < 0) {
            // Nowhere left to say it.
        }
    }
    AtomicFile *files[3];
    std::size_t fileCount = 0;
    if (!line.output.empty())
        files[fileCount++] = &outputFile;
    if (summaryToFile)
        files[fileCount++] = &summaryFile;
    if (!line.sectionsOut.empty())
        files[fileCount++] = &sectionsFile;
    if (fileCount > 0 && !AtomicFile::CommitAll(files, fileCount, error)) {
        say(error);
        return kExitFailure;
    }
    // A line that could not be read may have been a drop: as much a loss as
    // a rejected row, even when no row stands for it.
    return rejected > 0 || problems.Count() > 0 ? kExitRowsRejected : kExitOk;
}

} // namespace vardel::cli

// libFuzzer target for the survey readers and the row computation. Input
// layout:
//   byte 0   bit 0: F25 rather than CSV; bit 1: let the content decide;
//            bit 2: average drops; bit 3: only drop 1; bit 4: normalise to
//            700 kPa; bit 5: decimal comma; bit 6: fatigue (mepdg);
//            bit 7: no thickness option
//   byte 1   the paired offset: 0, 200, 300, 450 or 1 mm
//   rest     the file
// The same bytes are also read as a sections file. Checks: nothing crashes,
// hangs or trips a sanitizer; every row's status agrees with its values
// (rejected rows carry no b, strain or Nf, computed ones carry b and the
// strain); every row has one field per header field and one line; problems
// name a line and column, or are about the whole file; the run leaves the decimal symbol and the
// floating-point environment as it found them.
//
// Round trip: the same bytes also drive a generator (round_trip.h) that
// builds a survey, writes it as our CSV (random separator, column order,
// name case, quoting, padding, line ends, byte order mark, decimal comma,
// blank and comment lines) or as F25 (random station unit codes, padded
// lanes, blank lines), feeds it through a stream that hands out 1 to N bytes
// at a time, and reads it back: every value must come back as written.
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "model/fpu.h"
#include "model/number_text.h"
#include "round_trip.h"
#include "survey/survey.h"

namespace {

[[noreturn]] void Fail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "fuzz_survey_readers: %s: %s\n", what, detail.c_str());
    std::abort();
}

void CheckRow(const vardel::SurveyRow &row, const vardel::RowWriter &writer, std::size_t headerFields)
{
    using vardel::RowStatus;
    const std::string &status = row.statusText;
    const bool computed = row.bCm.has_value() && row.strain.has_value();
    switch (row.status) {
    case RowStatus::Ok:
        if (status != "ok" || !computed)
            Fail("ok row without its values", status);
        break;
    case RowStatus::Warning:
        if (status.rfind("warning: ", 0) != 0 || !computed)
            Fail("warning row without its values", status);
        break;
    case RowStatus::Error:
        if (status.rfind("error: ", 0) != 0 || row.bCm || row.strain || row.nf)
            Fail("rejected row with values", status);
        break;
    }
    if (row.rM && computed) {
        // R is held as its own 15-digit text reads back.
        long double back = 0;
        if (!vardel::TextToExtended(vardel::ExtendedToText(*row.rM, 15, 0), back)
            || static_cast<double>(back) != *row.rM)
            Fail("R not held as its text", vardel::ExtendedToText(*row.rM, 15, 0));
    }
    if (writer.Fields(row).size() != headerFields)
        Fail("field count differs from the header", status);
    const std::string line = writer.RowLine(row);
    if (line.empty() || line.back() != '\n')
        Fail("row line without its end", line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool initialised = (vardel::InitFloatingPoint(), true);
    (void)initialised;
    if (size < 2)
        return 0;
    const std::uint8_t mode = data[0];
    const int offsets[] = { 0, 200, 300, 450, 1 };
    const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);

    vardel::SurveyOptions options;
    options.format = mode & 2 ? vardel::SurveyFormat::Auto
        : mode & 1            ? vardel::SurveyFormat::F25
                              : vardel::SurveyFormat::Csv;
    options.averageDrops = (mode & 4) != 0;
    options.drop = mode & 8 ? 1 : 0;
    if (mode & 16)
        options.normaliseStressKpa = 700;
    options.decimalComma = (mode & 32) != 0;
    if (mode & 64) {
        options.fatigue = vardel::FatigueModel::Mepdg;
        options.modulusMpa = 3000;
    }
    if (!(mode & 128))
        options.thicknessCm = 10;
    options.offsetMm = offsets[data[1] % 5];

    const auto onProblem = [](const vardel::Problem &problem) {
        // A place in a file is a line and a column (1 for the whole line); a
        // whole-file problem has neither.
        if (problem.message.empty() || problem.line < 0 || (problem.line > 0 && problem.column < 1)
            || (problem.line == 0 && problem.column != 0))
            Fail("problem without a place or message", vardel::ProblemText(problem));
    };
    {
        std::istringstream sections(text);
        vardel::ReadSections(sections, "sections", options.sections, onProblem);
    }

    const int rounding = std::fegetround();
    const int flags = std::fetestexcept(vardel::fpu::kReported);
    std::istringstream in(text);
    std::vector<vardel::SurveyInput> inputs { { "fuzz", &in, text.size() } };
    vardel::SurveyRun run(options);
    const vardel::RowWriter writer(options, run.NeedsExtraColumns(inputs));
    const std::size_t headerFields = writer.HeaderFields().size();
    vardel::SurveySummary summary;
    run.Run(
        inputs,
        [&](const vardel::SurveyRow &row) {
            CheckRow(row, writer, headerFields);
            summary.Add(row);
        },
        onProblem);
    if (std::fegetround() != rounding || std::fetestexcept(vardel::fpu::kReported) != flags)
        Fail("run changed the floating-point environment", "");
    if (vardel::DecimalSymbol() != '.')
        Fail("run changed the decimal symbol", "");
    if (summary.Computed() + summary.Rejected() != summary.Rows())
        Fail("summary counts do not add up", summary.Text());
    (void)summary.Text();
    vardel_fuzz::RoundTrip(data, size);
    return 0;
}

// A survey run on a small pool of threads, for the command-line program.
// The calling thread reads the inputs (and averages a station's drops, so a
// group of drops is never split) into chunks of basins; workers compute the
// chunks' rows and lay them out as output lines, each with its own number
// texts and RowWriter; the calling thread hands the rows on in input order,
// with every problem where a single-threaded run reports it. Rows and lines
// are byte for byte those of SurveyRun and RowWriter on one thread. Memory
// stays flat: only a few chunks are in flight at a time.
//   threads 1 -> everything on the calling thread, no pool
//   threads 2 -> two workers; the calling thread reads and hands on
#pragma once

#include "survey/survey.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vardel {

class ChunkedSurveyRun
{
public:
    // threads: workers in the pool; 1 or less: none.
    ChunkedSurveyRun(SurveyOptions options, int threads);
    ~ChunkedSurveyRun();
    ChunkedSurveyRun(const ChunkedSurveyRun &) = delete;
    ChunkedSurveyRun &operator=(const ChunkedSurveyRun &) = delete;

    // As SurveyRun's: whether the output needs the conditions columns.
    bool NeedsExtraColumns(std::vector<SurveyInput> &inputs) const;
    // As SurveyRun::Run, with each row's output line (RowWriter's RowLine,
    // for these options and withConditions) beside it. Every callback runs
    // on the calling thread, in file order. cancel, once set, ends the run:
    // no row is handed on after it.
    bool Run(std::vector<SurveyInput> &inputs, bool withConditions,
        const std::function<void(const SurveyRow &row, std::string_view line)> &onRow,
        const std::function<void(const Problem &)> &onProblem,
        const std::function<void(std::uint64_t bytesRead)> &progress = {},
        const std::atomic<bool> *cancel = nullptr);

    // The workers to use by default: the machine's cores, at most 8; the
    // environment variable VARDEL_SURVEY_THREADS, when a whole number from
    // 1 to 64, wins.
    static int DefaultThreads();

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace vardel

/*
 * Turns the survey files' bytes into one TSurveyResult for the survey window. LoadSurveyFiles
 * reads each file whole once; ComputeSurvey then reads those bytes through in-memory stream
 * buffers with SurveyRun, or with the chunked run when back-calculation is on, and collects rows,
 * problems and the summary. After a run that was not cancelled it does four steps in this order:
 * it indexes the rows per file for RowAt and TestPointRows, lays them out for the chart, lists the
 * drop numbers, and calls EvaluateSurvey. The order matters because the index and the layout need
 * the finished rows, and the evaluation needs the layout's stretches.
 */
#include "ui/survey/SurveyJob.h"

#include "model/fpu.h"
#include "survey/chunked_run.h"
#include "ui/survey/SurveyEvaluation.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <istream>
#include <limits>
#include <map>
#include <streambuf>
#include <string_view>

namespace vardel {

// The files are gathered in a local list first, so any failure leaves `files` as it was, and
// `error` names only the first path that could not be read.
bool LoadSurveyFiles(const QStringList &paths, std::vector<TSurveyFile> &files, QString &error)
{
    std::vector<TSurveyFile> loaded;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("%1: %2").arg(path, file.errorString());
            return false;
        }
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            error = QStringLiteral("%1: %2").arg(path, file.errorString());
            return false;
        }
        loaded.push_back(
            { path, std::make_shared<const std::string>(data.constData(), std::size_t(data.size())) });
    }
    files = std::move(loaded);
    return true;
}

namespace {

// Reads a string in place: the survey is read again on every change of a
// parameter, and a copy of a large file per run costs time for nothing.
class TMemoryBuffer : public std::streambuf
{
public:
    // Points the get area straight at the string's bytes without copying them. The string must
    // outlive this buffer and any istream that reads through it.
    explicit TMemoryBuffer(const std::string &bytes)
    {
        char *begin = const_cast<char *>(bytes.data()); // only ever read
        setg(begin, begin, begin + bytes.size());
    }
};

} // namespace

std::vector<int> SensorOffsets(const std::string &bytes)
{
    TMemoryBuffer buffer(bytes);
    std::istream in(&buffer);
    SurveyInput input { {}, &in, bytes.size() };
    std::vector<int> offsets = SensorOffsetsOf(input);
    std::erase_if(offsets, [](int x) { return x < 0; }); // sensors behind the plate pair with none
    return offsets;
}

// For road, subsection and operator in that order, gathers the distinct non-empty texts in file
// order and joins them with "; ". A kind that no file fills is left out. For example, roads "A"
// and "A" with subsections "1" and "2" give {("Road", "A"), ("Subsection", "1; 2")}.
QList<QPair<QString, QString>> SurveyTitleTexts(const std::vector<TSurveyFile> &files)
{
    std::vector<SurveyHeader> headers;
    for (const TSurveyFile &file : files) {
        TMemoryBuffer buffer(*file.bytes);
        std::istream in(&buffer);
        SurveyInput input { file.path.toStdString(), &in, file.bytes->size() };
        headers.push_back(SurveyHeaderOf(input));
    }
    const std::pair<std::string SurveyHeader::*, const char *> kinds[] = { { &SurveyHeader::road, "Road" },
        { &SurveyHeader::subsection, "Subsection" }, { &SurveyHeader::crew, "Operator" } };
    QList<QPair<QString, QString>> texts;
    for (const auto &[member, name] : kinds) {
        QStringList seen;
        for (const SurveyHeader &header : headers) {
            const QString text = QString::fromStdString(header.*member);
            if (!text.isEmpty() && !seen.contains(text))
                seen << text;
        }
        if (!seen.isEmpty())
            texts << qMakePair(QString::fromLatin1(name), seen.join(QStringLiteral("; ")));
    }
    return texts;
}

// Binary search by line inside one range. This needs the range's lines to rise strictly, which
// IndexRows makes sure of.
std::vector<SurveyRow>::const_iterator TSurveyResult::AtOrAfter(const FileRows &range, long line) const
{
    return std::lower_bound(rows.begin() + range.begin, rows.begin() + range.end, line,
        [](const SurveyRow &row, long wanted) { return row.line < wanted; });
}

// Every range of the file is tried, because one file splits into several ranges wherever its lines
// stop rising. Only an exact line match counts, and before IndexRows has run there are no ranges,
// so the result is -1.
long TSurveyResult::RowAt(const std::string &file, long line) const
{
    for (const FileRows &range : FFileRows) {
        if (range.file != file)
            continue;
        // An averaged row keeps its first drop's line.
        const auto at = AtOrAfter(range, line);
        if (at != rows.begin() + range.end && at->line == line)
            return long(at - rows.begin());
    }
    return -1;
}

std::pair<long, long> TSurveyResult::TestPointRows(const std::string &file, long line) const
{
    for (const FileRows &range : FFileRows) {
        if (range.file != file)
            continue;
        const auto first = rows.begin() + range.begin;
        const auto last = rows.begin() + range.end;
        const auto at = AtOrAfter(range, line);
        if (at == last)
            continue; // past this range; a later range of the same file may hold it
        const auto samePoint = [&](const SurveyRow &row) {
            return row.station == at->station && row.lane == at->lane && row.date == at->date
                && row.time == at->time;
        };
        auto begin = at;
        while (begin != first && samePoint(*(begin - 1)))
            --begin;
        auto end = at;
        while (end != last && samePoint(*end))
            ++end;
        return { long(begin - rows.begin()), long(end - rows.begin()) };
    }
    return { -1, -1 };
}

void TSurveyResult::IndexRows()
{
    FFileRows.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A new range where the file changes or its lines stop rising, so a
        // search never meets an unsorted stretch.
        if (FFileRows.empty() || rows[i].file != FFileRows.back().file || rows[i].line <= rows[i - 1].line)
            FFileRows.push_back({ rows[i].file, long(i), long(i) });
        FFileRows.back().end = long(i) + 1;
    }
}

TChartLayout LayOutRows(const TSurveyResult &result)
{
    TChartLayout layout;
    const auto &rows = result.rows;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    layout.rowX.assign(rows.size(), nan);

    // Per file (rows come file by file): at its stations when most of them
    // are numbers, else at its row numbers.
    std::map<std::string, bool> byRow;
    for (std::size_t begin = 0; begin < rows.size();) {
        std::size_t end = begin;
        std::size_t numbers = 0;
        for (; end < rows.size() && rows[end].file == rows[begin].file; ++end)
            numbers += rows[end].stationM && std::isfinite(*rows[end].stationM);
        // The whole file goes to row numbers when fewer than half of its rows have a finite
        // station. With 10 rows, 4 such rows give row numbers and 5 give stations.
        const bool placedByRow = 2 * numbers < end - begin;
        byRow[rows[begin].file] = placedByRow;
        for (std::size_t i = begin; i < end; ++i) {
            // Row numbers count from 1 within the file's block. A row without a station in a
            // station-placed file keeps NaN, so it is not drawn but is counted.
            if (placedByRow)
                layout.rowX[i] = double(i - begin + 1);
            else if (rows[i].stationM && std::isfinite(*rows[i].stationM))
                layout.rowX[i] = *rows[i].stationM;
            else
                ++layout.unplaced;
        }
        (placedByRow ? layout.rowAxis : layout.stationAxis) = true;
        begin = end;
    }

    std::map<std::pair<std::string, std::string>, std::size_t> index;
    // The two most recently used series are tried before the map. The start value is an index no
    // series has, so `same` fails until a series exists.
    std::size_t recent[2] = { std::size_t(-1), std::size_t(-1) };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Only rows with a strain and a drawn x join a series. This is why the station means below
        // can read *row.strain without a check.
        if (!rows[i].strain || std::isnan(layout.rowX[i]))
            continue;
        // Lanes alternate along a file: the last two series found are
        // tried before the map, so most rows cost two comparisons.
        const auto same = [&](std::size_t s) {
            return s < layout.series.size() && layout.series[s].lane == rows[i].lane
                && layout.series[s].file == rows[i].file;
        };
        std::size_t found;
        if (same(recent[0])) {
            found = recent[0];
        } else if (same(recent[1])) {
            found = recent[1];
        } else {
            auto [at, added]
                = index.emplace(std::make_pair(rows[i].file, rows[i].lane), layout.series.size());
            if (added)
                layout.series.push_back({ rows[i].file, rows[i].lane, byRow[rows[i].file], {}, {}, {} });
            found = at->second;
        }
        // Most recent first; a hit on recent[1] swaps the two.
        if (found != recent[0]) {
            recent[1] = recent[0];
            recent[0] = found;
        }
        TChartSeries &series = layout.series[found];
        series.x.push_back(layout.rowX[i]);
        series.rows.push_back(long(i));
    }
    for (TChartSeries &series : layout.series) {
        // The usual step is the median of the forward steps. When there are none it stays
        // infinite, so only steps back break the line. For steps 25, 25, 25, 200 the median is 25,
        // and 200 exceeds 5 × 25 = 125, so a new stretch starts there. Equal x, meaning drops at
        // one station, never breaks a line.
        std::vector<double> steps;
        for (std::size_t i = 1; i < series.x.size(); ++i)
            if (series.x[i] > series.x[i - 1])
                steps.push_back(series.x[i] - series.x[i - 1]);
        double usual = std::numeric_limits<double>::infinity();
        if (!steps.empty()) {
            std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
            usual = steps[steps.size() / 2];
        }
        series.starts.push_back(0);
        for (std::size_t i = 1; i < series.x.size(); ++i) {
            const double step = series.x[i] - series.x[i - 1];
            if (step < 0 || step > kGapSteps * usual)
                series.starts.push_back(i);
        }
    }
    // Station means, stretch by stretch: runs of equal x.
    for (std::size_t l = 0; l < layout.series.size(); ++l) {
        const TChartSeries &road = layout.series[l];
        for (std::size_t k = 0; k < road.starts.size(); ++k) {
            const std::size_t begin = road.starts[k];
            const std::size_t end = k + 1 < road.starts.size() ? road.starts[k + 1] : road.x.size();
            TChartStretch stretch;
            stretch.series = l;
            // Each run of equal x gives one point with three values. Strain is the mean of all the
            // drops, in µε, and the count j - i is at least 1. R_m is the mean over the rows that
            // have one. Life is log10 of the mean Nf over the rows with a positive Nf. Radius and
            // life are NaN when no row gives a value.
            for (std::size_t i = begin; i < end;) {
                std::size_t j = i;
                long double strain = 0, radius = 0, life = 0;
                int radiusCount = 0, lifeCount = 0;
                for (; j < end && road.x[j] == road.x[i]; ++j) {
                    const SurveyRow &row = rows[std::size_t(road.rows[j])];
                    strain += *row.strain * 1e6L;
                    stretch.dropX.push_back(road.x[j]);
                    stretch.dropStrain.push_back(double(*row.strain * 1e6L));
                    if (row.rM)
                        radius += *row.rM, ++radiusCount;
                    if (row.nf && *row.nf > 0)
                        life += *row.nf, ++lifeCount;
                }
                stretch.x.push_back(road.x[i]);
                stretch.strain.push_back(double(strain / static_cast<long double>(j - i)));
                stretch.radius.push_back(radiusCount ? double(radius / radiusCount) : nan);
                stretch.life.push_back(lifeCount ? double(std::log10(life / lifeCount)) : nan);
                i = j;
            }
            layout.stretches.push_back(std::move(stretch));
        }
    }
    return layout;
}

// Quartiles interpolate linearly between sorted neighbours. For {1, 2, 3, 4, 1000}: Q1 = 2, Q3 = 4
// and the reach is 6, so the values inside [-4, 10] stay.
std::pair<double, double> RobustRange(std::vector<double> values)
{
    std::erase_if(values, [](double v) { return std::isnan(v); });
    if (values.empty())
        return { 0, 0 };
    std::sort(values.begin(), values.end());
    const auto quantile = [&](double q) {
        const double at = q * double(values.size() - 1);
        const std::size_t low = std::size_t(at);
        const std::size_t high = std::min(low + 1, values.size() - 1);
        return values[low] + (values[high] - values[low]) * (at - double(low));
    };
    const double q1 = quantile(0.25), q3 = quantile(0.75);
    const double reach = 3 * (q3 - q1);
    const auto first = std::lower_bound(values.begin(), values.end(), q1 - reach);
    const auto last = std::upper_bound(values.begin(), values.end(), q3 + reach);
    return { *first, *(last - 1) };
}

// A result comes back even when an input was unreadable or the run was cancelled. A cancelled
// result has no row index, layout, drop numbers or evaluation.
std::shared_ptr<TSurveyResult> ComputeSurvey(const std::vector<TSurveyFile> &files,
    const SurveyOptions &options, const std::function<void(double)> &progress,
    const std::atomic<bool> *cancel)
{
    // A pool thread does not inherit the start-up settings of the interface
    // thread for certain; the rows must carry the calculator's digits.
    InitFloatingPoint();

    auto result = std::make_shared<TSurveyResult>();
    result->options = options;
    for (const TSurveyFile &file : files)
        result->files << file.path;

    // unique_ptr keeps the addresses held by each stream and input valid while the vectors grow.
    // The bytes themselves stay owned by the caller's files.
    std::vector<std::unique_ptr<TMemoryBuffer>> buffers;
    std::vector<std::unique_ptr<std::istream>> streams;
    std::vector<SurveyInput> inputs;
    std::uint64_t total = 0;
    for (const TSurveyFile &file : files) {
        buffers.push_back(std::make_unique<TMemoryBuffer>(*file.bytes));
        streams.push_back(std::make_unique<std::istream>(buffers.back().get()));
        inputs.push_back({ file.path.toStdString(), streams.back().get(), file.bytes->size() });
        total += file.bytes->size();
    }

    SurveyRun run(options);
    result->withExtraColumns = run.NeedsExtraColumns(inputs);
    const std::vector<SurveyColumn> columns = SurveyColumns(options, result->withExtraColumns);
    for (const SurveyColumn &column : columns)
        result->header.push_back(column.name);
    result->summary = SurveySummary(columns);

    const auto onRow = [&](const SurveyRow &row) {
        result->summary.Add(row);
        result->rows.push_back(row);
    };
    const auto onProblem = [&](const Problem &problem) { result->problems.push_back(problem); };
    std::function<void(std::uint64_t)> onProgress;
    // Without a callback, or when the files are empty, nothing is reported; this also avoids
    // dividing by a total of zero. The fraction is capped at 1.
    if (progress && total > 0)
        onProgress = [&](std::uint64_t bytes) { progress(std::min(1.0, double(bytes) / double(total))); };

    if (options.backcalc) {
        // A fit costs milliseconds a row: on every core, as the command line
        // does, with the same rows in the same order.
        ChunkedSurveyRun chunked(options, ChunkedSurveyRun::DefaultThreads());
        result->readable = chunked.Run(
            inputs, result->withExtraColumns, [&](const SurveyRow &row, std::string_view) { onRow(row); },
            onProblem, onProgress, cancel);
    } else {
        result->readable = run.Run(inputs, onRow, onProblem, onProgress, cancel);
    }
    result->cancelled = cancel && cancel->load();
    if (!result->cancelled) {
        result->IndexRows();
        result->layout = std::make_shared<const TChartLayout>(LayOutRows(*result));
        // A bitmap of the positive drop numbers, listed ascending with no repeats. Drops 3, 1, 3,
        // 2 give {1, 2, 3}; drop 0 and negative drops are left out.
        std::vector<bool> seen;
        for (const SurveyRow &row : result->rows)
            if (row.drop > 0) {
                if (std::size_t(row.drop) >= seen.size())
                    seen.resize(std::size_t(row.drop) + 1);
                seen[std::size_t(row.drop)] = true;
            }
        for (std::size_t d = 0; d < seen.size(); ++d)
            if (seen[d])
                result->dropNumbers.push_back(int(d));
        EvaluateSurvey(*result);
    }
    return result;
}

} // namespace vardel

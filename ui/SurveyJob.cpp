#include "ui/SurveyJob.h"

#include "model/fpu.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <istream>
#include <streambuf>
#include <string_view>

namespace vardel {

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

QList<QPair<QString, QString>> SurveyTitleTexts(const std::vector<TSurveyFile> &files)
{
    const std::pair<const char *, const char *> kinds[]
        = { { "5030,", "Road" }, { "5031,", "Subsection" }, { "5032,", "Operator" } };
    QList<QPair<QString, QString>> texts;
    for (const auto &[prefix, name] : kinds) {
        QStringList seen;
        for (const TSurveyFile &file : files) {
            const std::string &bytes = *file.bytes;
            // Header lines only: they come before the first drop, well
            // within the file's first 64 KiB.
            const std::string_view head(bytes.data(), std::min<std::size_t>(bytes.size(), 65536));
            std::size_t at = head.rfind(prefix, 0) == 0 ? 0 : head.find(std::string("\n") + prefix);
            if (at == std::string_view::npos)
                continue;
            at += head[at] == '\n' ? 1 : 0;
            std::size_t end = head.find('\n', at);
            if (end == std::string_view::npos)
                end = head.size();
            QString text = QString::fromLatin1(head.data() + at + 5, qsizetype(end - at - 5)).trimmed();
            if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
                text = text.mid(1, text.size() - 2).trimmed();
            if (!text.isEmpty() && !seen.contains(text))
                seen << text;
        }
        if (!seen.isEmpty())
            texts << qMakePair(QString::fromLatin1(name), seen.join(QStringLiteral("; ")));
    }
    return texts;
}

namespace {

// Reads a string in place: the survey is read again on every change of a
// parameter, and a copy of a large file per run costs time for nothing.
class TMemoryBuffer : public std::streambuf
{
public:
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

long TSurveyResult::RowAt(const std::string &file, long line) const
{
    for (const FileRows &range : FFileRows) {
        if (range.file != file)
            continue;
        // An averaged row keeps its first drop's line.
        const auto first = rows.begin() + range.begin;
        const auto last = rows.begin() + range.end;
        const auto at = std::lower_bound(
            first, last, line, [](const SurveyRow &row, long wanted) { return row.line < wanted; });
        if (at != last && at->line == line)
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
        const auto at = std::lower_bound(
            first, last, line, [](const SurveyRow &row, long wanted) { return row.line < wanted; });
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
    if (progress && total > 0)
        onProgress = [&](std::uint64_t bytes) { progress(std::min(1.0, double(bytes) / double(total))); };

    result->readable = run.Run(inputs, onRow, onProblem, onProgress, cancel);
    result->cancelled = cancel && cancel->load();
    if (!result->cancelled)
        result->IndexRows();
    return result;
}

} // namespace vardel

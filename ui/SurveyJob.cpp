#include "ui/SurveyJob.h"

#include "model/fpu.h"

#include <QFile>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <istream>
#include <sstream>
#include <streambuf>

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

namespace {

std::string Trimmed(std::string text)
{
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '"'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && blank(text[first]))
        ++first;
    return text.substr(first);
}

std::vector<std::string> Split(const std::string &line, char separator)
{
    std::vector<std::string> items;
    std::string item;
    std::istringstream in(line);
    while (std::getline(in, item, separator))
        items.push_back(Trimmed(item));
    return items;
}

bool AllDigits(const std::string &text)
{
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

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
    std::vector<int> offsets;
    std::istringstream in(bytes);
    std::string line;
    bool first = true;
    int lines = 0;
    while (std::getline(in, line) && ++lines < 200) {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        first = false;
        const std::string trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        if (trimmed.rfind("5020", 0) == 0) {
            // F25: line number, plate radius, then one X offset per sensor.
            const std::vector<std::string> items = Split(trimmed, ',');
            for (std::size_t i = 2; i < items.size(); ++i) {
                double x = 0;
                const std::string &item = items[i];
                const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), x);
                if (error == std::errc() && end == item.data() + item.size() && x >= 0 && x < 100000)
                    offsets.push_back(int(std::lround(x)));
            }
            break;
        }
        if (std::isdigit(static_cast<unsigned char>(trimmed[0])))
            continue; // another F25 header line
        // Our CSV: the header row; the separator is the first one it holds.
        const std::size_t at = trimmed.find_first_of(",;\t");
        const char separator = at == std::string::npos ? ',' : trimmed[at];
        for (std::string name : Split(trimmed, separator)) {
            if (name.size() >= 2 && (name[0] == 'd' || name[0] == 'D') && AllDigits(name.substr(1))
                && name.size() < 8)
                offsets.push_back(std::stoi(name.substr(1)));
        }
        break;
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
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
    result->header = RowWriter(options, result->withExtraColumns).HeaderFields();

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

// The sections file: a CSV of stretches of road with their own layer.
//
//   file    = { blank | comment } [header] { line | blank | comment }
//   header  = names from, to, h_cm, n_cm, e_mpa in any order (case-insensitive;
//             from, to and h_cm required); without a header the columns are
//             from,to,h_cm[,n_cm][,e_mpa] in this order
//   line    = numbers separated like the survey CSV (',' or ';' or TAB, with
//             a decimal comma after ';' or TAB); from and to are stations
//             in metres, as a number or as km+m chainage
// A line whose numbers cannot be read, whose from exceeds its to, or whose
// stretch overlaps one read before it (sharing an end is not overlapping:
// the first section takes the shared station) is reported and left out.
//   "from,to,h_cm\n0,500,12\n"         -> { 0, 500, 12 }
//   "0;500;12,5;6\n"                   -> { 0, 500, 12.5, N 6 }
//   "0+000,1+200,12\n1+200,2+000,9\n" -> { 0, 1200, 12 }, { 1200, 2000, 9 }
#include <istream>
#include <map>

#include "survey/line_source.h"
#include "survey/record.h"
#include "survey/survey.h"
#include "survey/text_escape.h"

namespace vardel {

std::string ProblemText(const Problem &problem)
{
    std::string text = problem.file;
    if (problem.line > 0)
        text += ':' + std::to_string(problem.line) + ':'
            + std::to_string(problem.column > 0 ? problem.column : 1);
    text += ": ";
    text += problem.message;
    // Bytes from an input may hold control characters: shown escaped, so no
    // message can move a terminal's cursor or a table's lines.
    return EscapeControls(text);
}

bool ReadSections(std::istream &in, const std::string &fileName, std::vector<Section> &sections,
    const std::function<void(const Problem &)> &onProblem)
{
    using namespace survey;
    LineSource lines(in, std::string());
    bool allRead = true;
    const auto report = [&](int column, std::string message) {
        allRead = false;
        if (onProblem)
            onProblem(Problem { fileName, lines.LineNumber(), column < 1 ? 1 : column, std::move(message) });
    };
    // The sections read so far by their from, with the line each came from,
    // to find an overlap among neighbours only.
    std::map<double, std::pair<double, long>> stretches;
    enum Column { From, To, H, N, E, Ignored };
    std::vector<Column> columns { From, To, H, N, E };
    std::vector<Field> fields;
    std::string scratch;
    char separator = 0;
    std::string_view line;
    while (lines.Next(line)) {
        if (lines.LineNumber() == 1)
            line = StripByteOrderMark(line);
        if (lines.Cut())
            report(1, "line longer than 1 MiB; the rest of it was skipped");
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#')
            continue;
        const bool first = separator == 0;
        if (first)
            separator = FindSeparator(line);
        int openQuote = 0;
        if (!SplitFields(line, separator, fields, scratch, openQuote)) {
            report(openQuote, "expected a closing quote");
            continue;
        }
        const bool decimalComma = separator != ',';
        if (first && !StationMetres(fields[0].text, decimalComma)
            && ReadNumber(fields[0].text, decimalComma).state == Reading::Unreadable) {
            // A header: columns by name.
            columns.clear();
            bool from = false, to = false, h = false;
            for (const Field &field : fields) {
                const std::string name = Lower(Trim(field.text));
                const Column column = name == "from" ? From
                    : name == "to"                   ? To
                    : name == "h_cm"                 ? H
                    : name == "n_cm"                 ? N
                    : name == "e_mpa"                ? E
                                                     : Ignored;
                from = from || column == From;
                to = to || column == To;
                h = h || column == H;
                columns.push_back(column);
            }
            if (!from || !to || !h) {
                report(1, "expected the columns from, to and h_cm in the header");
                return false;
            }
            continue;
        }
        Section section;
        bool haveFrom = false, haveTo = false, haveH = false, bad = false;
        for (std::size_t i = 0; i < fields.size() && i < columns.size(); ++i) {
            if (columns[i] == Ignored)
                continue;
            if (fields[i].strayColumn > 0) {
                report(fields[i].strayColumn, "expected a separator after the closing quote");
                bad = true;
                continue;
            }
            Reading value = ReadNumber(fields[i].text, decimalComma);
            if (columns[i] == From || columns[i] == To) {
                // A station: chainage too.
                if (const std::optional<double> metres = StationMetres(fields[i].text, decimalComma))
                    value = Reading::Of(*metres);
            }
            if (value.state == Reading::Unreadable) {
                report(fields[i].column, ExpectedNumber(value, "") + ", " + Found(Trim(fields[i].text)));
                bad = true;
                continue;
            }
            if (!value.Has())
                continue;
            switch (columns[i]) {
            case From:
                section.from = value.value;
                haveFrom = true;
                break;
            case To:
                section.to = value.value;
                haveTo = true;
                break;
            case H:
                section.hCm = value.value;
                haveH = true;
                break;
            case N:
                section.nCm = value.value;
                break;
            case E:
                section.eMpa = value.value;
                break;
            case Ignored:
                break;
            }
        }
        if (bad)
            continue;
        if (!haveFrom || !haveTo || !haveH) {
            report(1, "expected from, to and h_cm");
            continue;
        }
        if (section.from > section.to) {
            report(1, "expected from not above to");
            continue;
        }
        // Overlap: a stretch read before starts inside this one, or this
        // one starts inside the stretch before it.
        auto next = stretches.lower_bound(section.from);
        const auto overlaps = [&](const auto &it) {
            return it != stretches.end() && it->first < section.to && section.from < it->second.first;
        };
        auto clash = overlaps(next) ? next : stretches.end();
        if (clash == stretches.end() && next != stretches.begin() && overlaps(std::prev(next)))
            clash = std::prev(next);
        if (clash != stretches.end()) {
            report(1,
                "the section overlaps the one of line " + std::to_string(clash->second.second)
                    + "; it is left out");
            continue;
        }
        stretches.emplace(section.from, std::make_pair(section.to, lines.LineNumber()));
        sections.push_back(section);
    }
    return allRead;
}

} // namespace vardel

// The sections file: a CSV of stretches of road with their own layer.
//
//   file    = { blank | comment } [header] { line | blank | comment }
//   header  = names from, to, h_cm, n_cm, e_mpa in any order (case-insensitive;
//             from, to and h_cm required); without a header the columns are
//             from,to,h_cm[,n_cm][,e_mpa] in this order
//   line    = numbers separated like the survey CSV (',' or ';' or TAB, with
//             a decimal comma after ';' or TAB)
// A line whose numbers cannot be read, or whose from exceeds its to, is
// reported and left out.
//   "from,to,h_cm\n0,500,12\n"     -> { 0, 500, 12 }
//   "0;500;12,5;6\n"               -> { 0, 500, 12.5, N 6 }
#include <istream>

#include "survey/line_source.h"
#include "survey/record.h"
#include "survey/survey.h"

namespace vardel {

std::string ProblemText(const Problem &problem)
{
    std::string text = problem.file;
    if (problem.line > 0) {
        text += ':' + std::to_string(problem.line);
        if (problem.column > 0)
            text += ':' + std::to_string(problem.column);
    }
    text += ": ";
    text += problem.message;
    return text;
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
            onProblem(Problem { fileName, lines.LineNumber(), column, std::move(message) });
    };
    enum Column { From, To, H, N, E, Ignored };
    std::vector<Column> columns { From, To, H, N, E };
    std::vector<Field> fields;
    std::string scratch;
    char separator = 0;
    std::string_view line;
    while (lines.Next(line)) {
        if (lines.LineNumber() == 1 && line.starts_with("\xEF\xBB\xBF"))
            line.remove_prefix(3);
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#')
            continue;
        const bool first = separator == 0;
        if (first) {
            int comma = 0, semicolon = 0, tab = 0;
            for (char c : line)
                comma += c == ',', semicolon += c == ';', tab += c == '\t';
            separator = tab > comma && tab >= semicolon ? '\t' : semicolon > comma ? ';' : ',';
        }
        int openQuote = 0;
        if (!SplitFields(line, separator, fields, scratch, openQuote)) {
            report(openQuote, "expected a closing quote");
            continue;
        }
        const bool decimalComma = separator != ',';
        if (first && ReadNumber(fields[0].text, decimalComma).state == Reading::Unreadable) {
            // A header: columns by name.
            columns.clear();
            bool from = false, to = false, h = false;
            for (const Field &field : fields) {
                std::string name(Trim(field.text));
                for (char &c : name)
                    if (c >= 'A' && c <= 'Z')
                        c = static_cast<char>(c - 'A' + 'a');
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
                report(0, "expected the columns from, to and h_cm in the header");
                return false;
            }
            continue;
        }
        Section section;
        bool haveFrom = false, haveTo = false, haveH = false, bad = false;
        for (std::size_t i = 0; i < fields.size() && i < columns.size(); ++i) {
            if (columns[i] == Ignored)
                continue;
            const Reading value = ReadNumber(fields[i].text, decimalComma);
            if (value.state == Reading::Unreadable) {
                report(fields[i].column, "expected a number, " + Found(Trim(fields[i].text)));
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
            report(0, "expected from, to and h_cm");
            continue;
        }
        if (section.from > section.to) {
            report(0, "expected from not above to");
            continue;
        }
        sections.push_back(section);
    }
    return allRead;
}

} // namespace vardel

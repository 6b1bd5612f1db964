// One computation of a survey for the survey window, off the interface
// thread: the files' bytes (read once when they are opened) run through
// SurveyRun with the window's options, and everything the window shows comes
// back in one TSurveyResult. Qt Core only, no widgets, so it runs on any
// thread.
#pragma once

#include "survey/survey.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vardel {

// A survey file held in memory: the window computes again on every change
// of a parameter, and must not depend on the file staying as it was.
struct TSurveyFile
{
    QString path; // as the user gave it; also the "file" column's text
    std::shared_ptr<const std::string> bytes;
};

// Reads whole files; false with the reason ("road.f25: No such file or
// directory") for the first file that cannot be read.
bool LoadSurveyFiles(const QStringList &paths, std::vector<TSurveyFile> &files, QString &error);

// The sensor offsets a survey file has, in mm, ascending, from its header
// as the survey's readers read it (SensorOffsetsOf), those behind the plate
// left out. Empty when the header cannot be read.
//   "station,d0,d200,d300\n..."                  -> {0, 200, 300}
//   "5001,...\n5020,150,0,200,300,450,-300,...\n" -> {0, 200, 300, 450}
std::vector<int> SensorOffsets(const std::string &bytes);

// The survey's own description from F25 headers (5030 road, 5031
// subsection, 5032 operator), as name and text, each text once; CSV files
// have none.
//   "5030,\"Road 12\"\n..." -> {{"Road", "Road 12"}}
QList<QPair<QString, QString>> SurveyTitleTexts(const std::vector<TSurveyFile> &files);

struct TSurveyResult
{
    SurveyOptions options;
    bool withExtraColumns = false;
    std::vector<std::string> header; // RowWriter::HeaderFields()
    std::vector<SurveyRow> rows; // in file order
    std::vector<Problem> problems;
    SurveySummary summary;
    bool readable = true; // false: an input could not be read at all
    bool cancelled = false;
    // What the rows were computed from, for the report and the command line:
    // the files as given and the sections file's path (empty: none).
    QStringList files;
    QString sectionsPath;

    // The row that stands at (file, line), or -1.
    long RowAt(const std::string &file, long line) const;
    // The rows [first, last) of the test point that a line of a file belongs
    // to: the drop at that line, or the first drop after it in the same file
    // (a station's own lines, its temperatures, come before its drops), and
    // every row beside it with the same station, lane, date and time.
    // {-1, -1} when no row follows the line in that file.
    std::pair<long, long> TestPointRows(const std::string &file, long line) const;
    void IndexRows();

private:
    // Rows come in file order, each file's by rising line: one range per
    // file, searched by line, costs far less than a map entry per row.
    struct FileRows
    {
        std::string file;
        long begin;
        long end;
    };
    std::vector<FileRows> FFileRows;
};

// Runs the survey; progress gets the fraction done (0..1) now and then,
// cancel ends the run early (the result is then marked cancelled).
std::shared_ptr<TSurveyResult> ComputeSurvey(const std::vector<TSurveyFile> &files,
    const SurveyOptions &options, const std::function<void(double fraction)> &progress = {},
    const std::atomic<bool> *cancel = nullptr);

} // namespace vardel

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

// The survey's own description from F25 headers as the readers read it
// (SurveyHeaderOf: 5030 road, 5031 subsection, 5032 operator), as name and
// text, each text once; CSV files have none.
//   "5030,\"Road 12\"\n..." -> {{"Road", "Road 12"}}
QList<QPair<QString, QString>> SurveyTitleTexts(const std::vector<TSurveyFile> &files);

struct TSurveyResult;
struct TSurveyEvaluation; // SurveyEvaluation.h

// Where the chart places the rows, laid out on the worker with the rows.
// One file and lane's computed rows, in file order (the order the road was
// driven): x, the row (file order), and where a new stretch of line starts.
struct TChartSeries
{
    std::string file;
    std::string lane;
    bool byRow = false; // the file's rows stand at their row numbers
    std::vector<double> x;
    std::vector<long> rows;
    // Indexes into x where a line starts afresh: 0, then wherever the
    // station steps back or jumps by more than kGapSteps usual steps.
    std::vector<std::size_t> starts;
};

// A stretch of a series' line: one point per station (the mean of its
// drops; log10 for Nf, NaN where a row has none) and one per drop.
struct TChartStretch
{
    std::size_t series = 0; // into TChartLayout::series
    std::vector<double> x, strain, radius, life; // strain in µε
    std::vector<double> dropX, dropStrain;
};

// Where each row sits along the chart's x axis and in which series.
struct TChartLayout
{
    std::vector<TChartStretch> stretches; // the lines to draw, series by series
    bool stationAxis = false; // some file stands at its stations
    bool rowAxis = false; // some file stands at its row numbers
    std::vector<TChartSeries> series;
    std::vector<double> rowX; // x of every row (file order); NaN: not drawn
    long unplaced = 0; // rows of station-placed files without a station number
};
// A step more than this many times a series' median step breaks its line.
inline constexpr double kGapSteps = 5;
TChartLayout LayOutRows(const TSurveyResult &result);

// An axis range holding the bulk of `values` (NaN ignored): from the least to
// the greatest value within three interquartile ranges of the quartiles, so
// one absurd value cannot squash the rest. {0, 0} for no values.
//   {1, 2, 3, 4, 1000}   -> {1, 4}
//   {1, 2, 3, 4, 5}      -> {1, 5}
std::pair<double, double> RobustRange(std::vector<double> values);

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
    // Laid out with the rows, off the interface thread: the chart's places
    // and the drop numbers the rows have, ascending.
    std::shared_ptr<const TChartLayout> layout;
    std::vector<int> dropNumbers;
    // The homogeneous sections the options ask for, computed with the rows
    // (SurveyEvaluation.h); null when none are asked.
    std::shared_ptr<const TSurveyEvaluation> evaluation;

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
    // The first row of `range` at or after `line`, or the range's end.
    std::vector<SurveyRow>::const_iterator AtOrAfter(const FileRows &range, long line) const;
};

// Runs the survey; progress gets the fraction done (0..1) now and then,
// cancel ends the run early (the result is then marked cancelled).
std::shared_ptr<TSurveyResult> ComputeSurvey(const std::vector<TSurveyFile> &files,
    const SurveyOptions &options, const std::function<void(double fraction)> &progress = {},
    const std::atomic<bool> *cancel = nullptr);

} // namespace vardel

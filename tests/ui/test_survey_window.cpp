// The survey window as an engineer meets it: a survey opened from a file,
// the table model's sort and colours, a parameter change reaching the table
// and the summary, the clipboard, the exports, a row double-clicked into the
// main window, and the files that cannot (or only partly) be read.
#include "controls/BMSpinEdit.h"
#include "model/number_text.h"
#include "model/ranges.h"
#include "platform/Platform.h"
#include "ui/StdCtrls.h"
#include "ui/SurveyOpener.h"
#include "ui/Unit1.h"
#include "ui/survey/SurveyChart.h"
#include "ui/survey/SurveyReport.h"
#include "ui/survey/SurveyTable.h"
#include "ui/survey/SurveyWindow.h"

#include "recorders.h"
#include "survey_window_test.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>
#include <QXYSeries>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace vardel;
using namespace vardel::test;

namespace {

// Four stations in two lanes; station 10 sorts after 9 only as a number.
// Line 6 has a basin that does not dip (rejected), line 8 a word for d0.
const char *kSurvey = "station,lane,drop,d0,d200,d300\n"
                      "9,1,1,420.5,300.1,231.2\n"
                      "9,1,2,433.0,310.0,240.0\n"
                      "10,1,1,380.0,270.0,205.0\n"
                      "10,2,1,300.0,310.0,320.0\n"
                      "11,2,1,515.0,360.0,280.5\n"
                      "12,2,1,abc,300.0,230.0\n"
                      "2,1,1,610.0,420.0,320.0\n";

// Fixture for the window tests: each test reads cells by header name and view row, so a test keeps
// working when columns move but fails loudly when a header it names is gone.
struct SurveyWindow : test::SurveyWindowTest
{
    // gtest builds a new fixture object for each test, so every test starts with a new window and
    // none inherits another's settings.
    TSurveyForm window;

    // Compares every header text with name, then returns that column's text from RowTexts of the
    // view row, so the row follows the table's current sort. A missing header records a non-fatal
    // failure and yields an empty string. The caller's own comparison then fails as well, instead
    // of reading another column.
    QString Column(int viewRow, const char *name) const
    {
        auto *model = window.TableModel();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String(name))
                return model->RowTexts(viewRow).value(c);
        ADD_FAILURE() << "no column " << name;
        return {};
    }

    // Returns the first view row whose station and lane texts both match, or -1. Order matters
    // where a station has several drops: kSurvey's station 9 lane 1 has drops 1 and 2, and in file
    // order the drop 1 row comes first.
    int RowOfStation(const QString &station, const QString &lane = "1") const
    {
        for (int r = 0; r < window.TableModel()->rowCount(); ++r)
            if (Column(r, "station") == station && Column(r, "lane") == lane)
                return r;
        return -1;
    }

    // Every row as RowWriter writes it, in file order.
    std::string ExpectedCsv() const
    {
        const auto result = window.Result();
        const RowWriter writer(result->options, result->withExtraColumns);
        // Built from Result()->rows rather than from the table, so the text keeps file order
        // whatever sort the view shows. Each RowLine is appended as it comes, so the line ends are
        // the writer's own.
        std::string csv = writer.HeaderLine();
        for (const SurveyRow &row : result->rows)
            csv += writer.RowLine(row);
        return csv;
    }
};

// Each case pairs raw file bytes with the sensor offsets expected from them. The list comes out
// ascending whatever the header's order ("D300;d0" gives 0, 300). A name that is not d followed by
// a number, such as d_x, adds nothing. A byte order mark, a comment line and a blank line before
// the header are passed over.
TEST(SurveyOffsets, FromTheHeaderAlone)
{
    struct Case
    {
        const char *bytes;
        std::vector<int> offsets;
    };
    // In the 5020 cases the number right after the code is never an offset: 150 is absent from
    // every list. The negative -300 is dropped and 299.6 counts as 300. The N0 fields add nothing,
    // and a broken line such as "5002,x" does not stop the reading.
    const Case cases[] = {
        { "station,d0,d200,d300\n1,2,3,4\n", { 0, 200, 300 } },
        { "\xEF\xBB\xBF# comment\n\nStation;D300;d0;lane;d_x\n", { 0, 300 } },
        { "\"station\"\t\"d450\"\t\"d0\"\n", { 0, 450 } },
        { "5001,\"25SI\",1,40\n5002,x\n5020,150,0,200,300,450,600,900,1200,1500,-300\n",
            { 0, 200, 300, 450, 600, 900, 1200, 1500 } },
        { "5001,\"25SI\",1,2\n5020, 150,   0, 300, N0\n", { 0, 300 } },
        { "5001,\"25SI\",1,2\n5020, 150.0,    0.0,  200.0,  299.6,N0,N0\n", { 0, 200, 300 } },
        // As the readers read it: a 5020 line alone is no F25 file, and the
        // CSV header's separator is the one it holds most often.
        { "5020, 150,   0, 300, N0\n", {} },
        { "lane,side;station;d0;d300\n", { 0, 300 } },
        { "no survey at all\n", {} },
        { "", {} },
    };
    // The bytes go into the failure message so a failing case names itself.
    for (const Case &c : cases)
        EXPECT_EQ(SensorOffsets(c.bytes), c.offsets) << c.bytes;
}

// Each case gives values, the index range [first, last), the bucket count and the indexes that
// must survive. Each bucket keeps its lowest and highest value, in index order. For 5 1 9 3 7 2 in
// two buckets, the bucket 5 1 9 keeps index 1 (value 1) and 2 (value 9), and 3 7 2 keeps 4 (value
// 7) and 5 (value 2). With one point per bucket, or two, everything stays. A last past the end is
// cut to the size, and a flat run keeps one point.
TEST(SurveyChartDecimation, KeepsEveryPeak)
{
    struct Case
    {
        std::vector<double> values;
        std::size_t first, last, buckets;
        std::vector<std::size_t> kept;
    };
    const Case cases[] = {
        { { 5, 1, 9, 3 }, 0, 4, 4, { 0, 1, 2, 3 } }, { { 5, 1, 9, 3, 7, 2 }, 0, 6, 1, { 1, 2 } },
        { { 5, 1, 9, 3, 7, 2 }, 0, 6, 3, { 0, 1, 2, 3, 4, 5 } },
        { { 5, 1, 9, 3, 7, 2 }, 0, 6, 2, { 1, 2, 4, 5 } },
        { { 1, 8, 0, 4, 4, 4, 9, 2, 3, 1 }, 0, 10, 2, { 1, 2, 6, 9 } },
        { { 5, 1, 9, 3 }, 2, 9, 4, { 2, 3 } }, // last past the end
        { { 5, 5, 5, 5, 5 }, 0, 5, 1, { 0 } }, // flat: one point
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecimatedIndexes(c.values, c.first, c.last, c.buckets), c.kept);
}

// QAbstractItemModelTester in Warning mode reports a broken model rule as a warning and lets the
// test go on. The model is driven through a sort on every column in both directions, starting at
// -1, which a later test shows brings back file order. Two resets follow, the second to no result
// at all.
TEST_F(SurveyWindow, TableModelPassesTheModelTesterThroughSortsAndResets)
{
    TSurveyTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    std::vector<TSurveyFile> files;
    QString error;
    ASSERT_TRUE(LoadSurveyFiles({ Write("s.csv", kSurvey) }, files, error));
    SurveyOptions options;
    options.thicknessCm = 10;
    model.SetResult(ComputeSurvey(files, options));
    // Every one of kSurvey's seven data lines becomes a row, the two rejected ones included.
    ASSERT_EQ(model.rowCount(), 7);
    // Before any sort the view is in file order, and column 1 holds the station.
    QPersistentModelIndex first = model.index(0, 1); // station 9, lane 1, drop 1
    for (int column = -1; column < model.columnCount(); ++column) {
        model.sort(column, Qt::AscendingOrder);
        model.sort(column, Qt::DescendingOrder);
    }
    // After all the sorts the persistent index must still read the same station. That holds only
    // if the model moves persistent indexes along with their rows.
    EXPECT_EQ(model.data(first).toString(), "9") << "persistent indexes follow their rows";
    model.SetResult(ComputeSurvey(files, options));
    // SetResult(nullptr) leaves the model with no rows.
    model.SetResult(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

// Numeric columns compare as numbers: a text sort would put "10" before "2", while the expected
// order is 2 9 9 10 10 11 12. The rows without a strain stay at the bottom in both directions: the
// non-dipping basin at station 10 lane 2 and the unreadable d0 at station 12. Then sort(-1)
// restores the order of the file.
TEST_F(SurveyWindow, NumericColumnsSortByValueWithEmptyCellsLast)
{
    TSurveyTableModel model;
    std::vector<TSurveyFile> files;
    QString error;
    ASSERT_TRUE(LoadSurveyFiles({ Write("s.csv", kSurvey) }, files, error));
    SurveyOptions options;
    options.thicknessCm = 10;
    model.SetResult(ComputeSurvey(files, options));
    // Looks a column up by its header text; gives -1 when no header matches.
    const auto column = [&](const char *name) {
        for (int c = 0; c < model.columnCount(); ++c)
            if (model.headerData(c, Qt::Horizontal).toString() == QLatin1String(name))
                return c;
        return -1;
    };
    const auto texts = [&](int c) {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.data(model.index(r, c)).toString();
        return out;
    };
    const int station = column("station");
    const int strain = column("strain");
    model.sort(station, Qt::AscendingOrder);
    EXPECT_EQ(texts(station).join(' '), "2 9 9 10 10 11 12");
    model.sort(station, Qt::DescendingOrder);
    EXPECT_EQ(texts(station).join(' '), "12 11 10 10 9 9 2");
    // Strain by value; the two rejected rows have none and come last both ways.
    for (Qt::SortOrder order : { Qt::AscendingOrder, Qt::DescendingOrder }) {
        model.sort(strain, order);
        const QStringList shown = texts(strain);
        QList<long double> values;
        // The first five strain texts are parsed back into numbers, so the order is checked by
        // value and not by how the texts compare.
        for (const QString &text : shown.mid(0, 5)) {
            long double value = 0;
            EXPECT_TRUE(TextToExtended(text.toStdString(), value)) << text.toStdString();
            values << value;
        }
        // A descending order is checked with is_sorted over the reversed range, which holds only
        // when the values never rise.
        EXPECT_TRUE(order == Qt::AscendingOrder ? std::is_sorted(values.begin(), values.end())
                                                : std::is_sorted(values.rbegin(), values.rend()))
            << shown.join(' ').toStdString();
        EXPECT_EQ(shown.mid(5), QStringList({ "", "" }));
    }
    model.sort(-1);
    EXPECT_EQ(texts(column("station")).join(' '), "9 9 10 10 11 12 2") << "file order again";
}

// The chart's view is the station range [ViewFrom, ViewTo]. A wheel notch at the centre narrows
// it, a double click restores the whole survey, a plain click changes nothing, and a drag across
// part of the plot zooms to the stations under it.
TEST_F(SurveyWindow, ChartZoomsByWheelAndDragAndShowsEverythingOnDoubleClick)
{
    // 101 stations at 0, 10, ..., 1000 m, so the full view is exactly 0 to 1000. d0 cycles through
    // seven values so the line is not flat.
    QByteArray many = "station,lane,drop,d0,d300\n";
    for (int i = 0; i <= 100; ++i)
        many += QByteArray::number(i * 10) + ",1,1," + QByteArray::number(400 + i % 7) + ",230\n";
    ASSERT_TRUE(OpenSurvey(window, { Write("many.csv", many) }));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TSurveyChart *chart = window.chart;
    QWidget *view = chart->viewport();
    EXPECT_EQ(chart->ViewFrom(), 0);
    EXPECT_EQ(chart->ViewTo(), 1000);
    const QRectF plot = chart->chart()->plotArea();
    const QPoint middle = plot.center().toPoint();

    // An angle delta of (0, 120) is one notch of a standard wheel turned away from the user; there
    // is no pixel delta and no modifier.
    QWheelEvent wheel(
        middle, view->mapToGlobal(middle), {}, { 0, 120 }, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_GT(chart->ViewFrom(), 0);
    EXPECT_LT(chart->ViewTo(), 1000);
    EXPECT_LT(chart->ViewFrom(), chart->ViewTo());

    QTest::mouseDClick(view, Qt::LeftButton, {}, middle);
    EXPECT_EQ(chart->ViewFrom(), 0);
    EXPECT_EQ(chart->ViewTo(), 1000);

    // A click is no drag: the view stays as it is.
    QTest::mouseClick(view, Qt::LeftButton, {}, middle);
    EXPECT_EQ(chart->ViewFrom(), 0);
    EXPECT_EQ(chart->ViewTo(), 1000);

    // A drag over the left quarter of the plot shows about that quarter.
    const int y = middle.y();
    const QPoint from(int(plot.left() + 1), y), to(int(plot.left() + plot.width() / 4), y);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    // The move is sent by hand with LeftButton among the held buttons, so the chart sees a drag
    // from the press point rather than a hover.
    QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    // A quarter of the plot width over 0 to 1000 m is about 250 m. The 10 m tolerance covers the
    // press one pixel inside the edge and the end point cut to whole pixels.
    EXPECT_NEAR(chart->ViewFrom(), 0, 10);
    EXPECT_NEAR(chart->ViewTo(), 250, 10);
}

// Each row's background is chosen by how its status text starts. "error" gives RejectedColor,
// "warning" gives WarningColor, and anything else gives no background at all. Where a colour is
// set, the text is pinned to black too, so it does not take the palette's colour over the tinted
// cell.
TEST_F(SurveyWindow, RowColoursFollowTheStatus)
{
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", kSurvey) }));
    auto *model = window.TableModel();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString status = Column(r, "status");
        const QVariant background = model->data(model->index(r, 0), Qt::BackgroundRole);
        SCOPED_TRACE(status.toStdString());
        if (status.startsWith("error"))
            EXPECT_EQ(background.value<QColor>(), TSurveyTableModel::RejectedColor());
        else if (status.startsWith("warning"))
            EXPECT_EQ(background.value<QColor>(), TSurveyTableModel::WarningColor());
        else
            EXPECT_FALSE(background.isValid());
        if (background.isValid()) {
            EXPECT_EQ(model->data(model->index(r, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        }
    }
}

// A parameter change starts a recompute whose result replaces both the table and the summary. The
// test then shows three more things: the current row survives a recompute, a drop filter outlives
// a reopen, and N follows h only while the half rule is checked.
TEST_F(SurveyWindow, ChangingTheThicknessRecomputesTableAndSummary)
{
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", kSurvey) }));
    EXPECT_EQ(window.thickness->value(), 5.0) << "starts at the main window's start value";
    const int row = RowOfStation("9");
    const QString strainBefore = Column(row, "strain");
    const QString summaryBefore = window.SummaryText();
    ASSERT_FALSE(strainBefore.isEmpty());

    // Several changes at once: only the last one's result may stay.
    window.thickness->setValue(8);
    window.thickness->setValue(12.5);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    // Values show without trailing zeros: "12.5" here, "10" further down.
    EXPECT_EQ(Column(RowOfStation("9"), "h_cm"), "12.5");
    EXPECT_EQ(Column(RowOfStation("9"), "N_cm"), "6.25") << "N = h / 2 follows h";
    EXPECT_NE(Column(RowOfStation("9"), "strain"), strainBefore);
    EXPECT_NE(window.SummaryText(), summaryBefore);

    // The row the engineer is on stays current through a recompute.
    window.table->selectRow(3);
    window.thickness->setValue(10);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    // Row 3 is a view row of the unsorted table, so it is the fourth data line, station 10 lane 2.
    EXPECT_EQ(window.table->currentIndex().row(), 3);
    EXPECT_EQ(Column(3, "h_cm"), "10");

    // The engineer's choice of drop stays for the files opened next.
    window.drops->setCurrentIndex(window.drops->findData(2));
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    // In kSurvey only station 9 has a second drop, hence a single row.
    EXPECT_EQ(window.TableModel()->rowCount(), 1) << "drop 2 only";
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", kSurvey) }));
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    EXPECT_EQ(window.TableModel()->rowCount(), 1);
    EXPECT_EQ(window.drops->currentData().toInt(), 2);

    // Unchecking the half rule hands N to the neutralLine box; its value 2 then shows as the row's
    // N_cm "2".
    window.neutralHalf->setChecked(false);
    window.neutralLine->setValue(2);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    EXPECT_EQ(Column(RowOfStation("9"), "N_cm"), "2");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Copy writes a header of the selected columns' names, then one line for each row holding a
// selected cell, with fields split by tabs. Here station and lane of row 0 are selected but only
// the station of row 2. Row 2 therefore ends in an empty lane field: "10\t".
TEST_F(SurveyWindow, CtrlCCopiesTheSelectionWithAHeaderRow)
{
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", kSurvey) }));
    window.show();
    // The window is made active and the table focused so the Copy key sequence reaches the table
    // as a user's key press would.
    QApplication::setActiveWindow(&window);
    auto *model = window.TableModel();
    auto *selection = window.table->selectionModel();
    selection->select(model->index(0, 1), QItemSelectionModel::Select);
    selection->select(model->index(0, 2), QItemSelectionModel::Select);
    selection->select(model->index(2, 1), QItemSelectionModel::Select);
    window.table->setFocus();
    // Clearing first means a text left by an earlier test cannot pass for the copy.
    QApplication::clipboard()->clear();
    QTest::keySequence(window.table, QKeySequence::Copy);
    // Cells of a row that are not selected stay empty, so columns line up.
    EXPECT_EQ(QApplication::clipboard()->text(), "station\tlane\n9\t1\n10\t\n");

    window.table->clearSelection();
    // A whole row is selected, and the expected header is built from every model column, including
    // the file column that is hidden for a single file.
    window.table->selectRow(1);
    QTest::keySequence(window.table, QKeySequence::Copy);
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    ASSERT_EQ(lines.size(), 3); // header, the row, the final line end
    QStringList names;
    for (int c = 0; c < model->columnCount(); ++c)
        names << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(lines[0], names.join('\t'));
    EXPECT_EQ(lines[1], model->RowTexts(1).join('\t'));
}

// The CSV export must equal what RowWriter makes of the result, in file order, whatever sort the
// table shows. It must leave no second file with out.csv in its name, hidden ones included. A
// write into a directory that does not exist must fail with exactly one error reported.
TEST_F(SurveyWindow, CsvExportIsTheCommandLinesText)
{
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", kSurvey) }));
    window.fatigueModel->setCurrentIndex(1);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    window.table->sortByColumn(3, Qt::DescendingOrder); // the export keeps file order
    const QString out = dir.filePath("out.csv");
    ASSERT_TRUE(window.ExportCsv(out));
    EXPECT_EQ(ReadAll(out).toStdString(), ExpectedCsv());
    // filter matches any entry whose name contains out.csv. A temporary named out.csv plus a
    // suffix, or one hidden behind a leading dot, would raise the count above one.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter("out.csv").size() == 1)
        << "nothing left beside the final name";

    EXPECT_FALSE(window.ExportCsv(dir.filePath("no/such/dir/out.csv")));
    EXPECT_EQ(errors.size(), 1);
}

// For each case a fresh window opens the two example files, takes the case's settings and exports.
// The survey program then runs on the same files with the case's arguments plus --quiet and -o,
// and the two outputs must match byte for byte. Exit codes 0 and 1 both pass, and an empty program
// output stops the case before the comparison.
TEST_F(SurveyWindow, CsvExportMatchesTheSurveyCommandByteForByte)
{
    const QString examples = QStringLiteral(VARDEL_EXAMPLES_DIR);
    const QStringList files = { examples + "/survey.f25", examples + "/survey.csv" };
    struct Case
    {
        const char *name;
        // set changes the window's controls; arguments are the command-line options meant to give
        // the same result.
        std::function<void(TSurveyForm &)> set;
        QStringList arguments;
    };
    // The defaults case leaves the window untouched but still passes --thickness 5, the window's
    // start value. "station means" picks -1 in the drops box, which the program receives as
    // --average-drops.
    const Case cases[] = {
        { "defaults", [](TSurveyForm &) {}, { "--thickness", "5" } },
        { "every parameter",
            [&](TSurveyForm &w) {
                w.thickness->setValue(7.5);
                w.neutralHalf->setChecked(false);
                w.neutralLine->setValue(3.25);
                w.offset->setCurrentIndex(w.offset->findData(200));
                w.drops->setCurrentIndex(w.drops->findData(2));
                w.normaliseStress->setValue(700);
                w.fatigueModel->setCurrentIndex(w.fatigueModel->findData("mepdg"));
                w.modulus->setValue(4200);
                EXPECT_TRUE(w.LoadSections(examples + "/sections.csv"));
            },
            { "--thickness", "7.5", "--neutral-line", "3.25", "--offset", "200", "--drop", "2",
                "--normalise-stress", "700", "--fatigue", "mepdg", "--modulus", "4200", "--sections",
                examples + "/sections.csv" } },
        { "station means",
            [](TSurveyForm &w) {
                w.drops->setCurrentIndex(w.drops->findData(-1));
                w.fatigueModel->setCurrentIndex(w.fatigueModel->findData("shell"));
            },
            { "--thickness", "5", "--average-drops", "--fatigue", "shell", "--modulus", "3000" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window per case: within one window parameters carry over from one open to the
        // next, so a case would otherwise inherit the last case's settings.
        TSurveyForm w;
        ASSERT_TRUE(OpenSurvey(w, files));
        c.set(w);
        ASSERT_TRUE(w.WaitUntilComputed(kPatienceMs));
        const QString exported = dir.filePath("window.csv");
        ASSERT_TRUE(w.ExportCsv(exported));

        const QString expected = dir.filePath("command.csv");
        QProcess command;
        command.start(QStringLiteral(VARDEL_SURVEY_PROGRAM),
            QStringList(c.arguments) << "--quiet"
                                     << "-o" << expected << files);
        // The ASSERT stops the case when the program has not ended within kPatienceMs, before any
        // half-written output is compared.
        ASSERT_TRUE(command.waitForFinished(kPatienceMs));
        EXPECT_LE(command.exitCode(), 1) << command.readAllStandardError().toStdString();
        const QByteArray want = ReadAll(expected);
        ASSERT_FALSE(want.isEmpty());
        EXPECT_EQ(ReadAll(exported).toStdString(), want.toStdString());
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// 300 rows at stations 0 to 2990 m. The report must be a whole PDF, with its header at the start
// and its end marker at the end, and have enough pages for the rows. Once written it must be
// handed on for opening: the opened list holds just this path.
TEST_F(SurveyWindow, ReportIsAPdfWithTheTablePagedAndIsOpened)
{
    QByteArray many = "station,lane,drop,d0,d300\n";
    for (int i = 0; i < 300; ++i)
        many += QByteArray::number(i * 10) + ",1,1," + QByteArray::number(400 + i % 50) + ",230\n";
    ASSERT_TRUE(OpenSurvey(window, { Write("many.csv", many) }));
    const QString pdf = dir.filePath("report.pdf");
    ASSERT_TRUE(window.ExportReport(pdf));
    const QByteArray bytes = ReadAll(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    // The first page and at least 300 rows at well under 60 a page.
    EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 1 + 300 / 60);
    EXPECT_EQ(opened, QStringList { pdf });
}

// Every row with a strain must appear in the PDF text with R and strain in their rounded report
// form, strain scaled by 1e6 into µε. The full text ExtendedToText gives for R must not appear. No
// ellipsis may show anywhere, and each heading carries its unit.
TEST_F(SurveyWindow, ReportTableCarriesEveryNumberWholeRoundedWithItsUnit)
{
    // Rounded to what the measurement supports (the CSV keeps every digit),
    // and never cut: the widest number of a column used to lose its end.
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", kSurvey) }));
    const QString pdf = dir.filePath("report.pdf");
    ASSERT_TRUE(window.ExportReport(pdf));
    const QString pages = PdfText(pdf);
    // U+2026 is the one-character ellipsis, the mark a shortened cell would end in.
    EXPECT_FALSE(pages.contains(QChar(0x2026)));
    for (const char *heading : { "d0 (µm)", "R (m)", "strain (µε)", "h (cm)" })
        EXPECT_TRUE(pages.contains(QString::fromUtf8(heading))) << heading;
    for (const SurveyRow &row : window.Result()->rows) {
        // Rejected rows have no strain and no numbers to look for.
        if (!row.strain)
            continue;
        const std::string r = ExtendedToFixedText(*row.rM, 15, 1);
        const std::string strain = ExtendedToFixedText(*row.strain * 1e6L, 15, 1);
        EXPECT_TRUE(pages.contains(QString::fromStdString(r))) << "R " << r;
        EXPECT_TRUE(pages.contains(QString::fromStdString(strain))) << "strain " << strain;
        EXPECT_FALSE(pages.contains(QString::fromStdString(ExtendedToText(*row.rM, 15, 0))));
    }
    // The footer numbers the pages as "Page 1 of N".
    EXPECT_TRUE(pages.contains(QRegularExpression("Page 1 of [0-9]+")));
}

// A file that fails to open must report exactly one error naming it. The shown result must stay
// the same object as before, and the list of files must stay unchanged.
TEST_F(SurveyWindow, AFileThatCannotBeReadLeavesTheWindowAsItWas)
{
    const QString good = Write("s.csv", kSurvey);
    ASSERT_TRUE(OpenSurvey(window, { good }));
    const auto before = window.Result();
    struct Case
    {
        QString path;
        const char *reason;
    };
    // A path with no file behind it, and a file whose text holds no survey.
    const Case cases[] = {
        { dir.filePath("missing.f25"), "missing.f25" },
        { Write("nothing.csv", "just some words\nand more\n"), "nothing.csv" },
    };
    for (const Case &c : cases) {
        // The error list is cleared per case, so the count of one belongs to this case alone.
        errors.clear();
        EXPECT_FALSE(OpenSurvey(window, { c.path }));
        ASSERT_EQ(errors.size(), 1) << c.reason;
        EXPECT_TRUE(errors[0].contains(c.reason)) << errors[0].toStdString();
        EXPECT_EQ(window.Result(), before);
        EXPECT_EQ(window.Files(), QStringList { good });
    }
}

TEST_F(SurveyWindow, APartlyBadFileOpensWithItsProblemsListedAndLinkedToRows)
{
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", kSurvey) }));
    EXPECT_TRUE(errors.isEmpty());
    ASSERT_GE(window.problems->topLevelItemCount(), 1);
    QTreeWidgetItem *item = nullptr;
    for (int i = 0; i < window.problems->topLevelItemCount(); ++i)
        if (window.problems->topLevelItem(i)->text(1).startsWith("7"))
            item = window.problems->topLevelItem(i);
    ASSERT_NE(item, nullptr) << "the word in d0 on line 7";
    // Sorting by station descending first moves the row away from its place in the file, so the
    // selection has to go through the sort.
    window.table->sortByColumn(1, Qt::DescendingOrder);
    window.problems->setCurrentItem(item);
    // setCurrentItem alone does not emit itemClicked, so the signal is emitted by hand, as a
    // user's click would emit it.
    emit window.problems->itemClicked(item, 0);
    const int current = window.table->currentIndex().row();
    EXPECT_EQ(Column(current, "station"), "12");
}

// A double click on a row fills the main window's boxes with the row's h, R, L and N texts, and
// the main window's own arithmetic must then give the row's b and strain. It is done for a lane 2
// row and a lane 1 row. A rejected row must return false and leave the boxes alone.
TEST_F(SurveyWindow, DoubleClickTypesTheRowIntoTheMainWindow)
{
    TForm1 form;
    window.SetMainWindow(&form);
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", kSurvey) }));
    window.thickness->setValue(7.3);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const char *station : { "11", "9" }) {
        // In kSurvey station 11 appears only in lane 2 and station 9 only in lane 1.
        const int row = RowOfStation(station, station == QLatin1String("11") ? "2" : "1");
        ASSERT_GE(row, 0);
        // The mouse goes to the centre of the row's station cell in column 1.
        const QRect cell = window.table->visualRect(window.TableModel()->index(row, 1));
        QSignalSpy spy(window.table, &QAbstractItemView::doubleClicked);
        // The single click makes the cell current before the double click lands on the same point.
        QTest::mouseClick(window.table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(window.table->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_EQ(spy.size(), 1) << cell.x() << "," << cell.y();
        SCOPED_TRACE(station);
        EXPECT_EQ(form.hspin->text(), Column(row, "h_cm"));
        EXPECT_EQ(form.rspin->text(), Column(row, "R_m"));
        EXPECT_EQ(form.lspin->text(), Column(row, "L_cm"));
        EXPECT_EQ(form.nspin->text(), Column(row, "N_cm"));
        // The main window's own arithmetic gives the row's digits.
        EXPECT_EQ(form.Edit2->text(), Column(row, "b_cm"));
        EXPECT_EQ(form.Edit1->text(), Column(row, "strain"));
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // A rejected row has nothing to show; the boxes stay.
    const QString h = form.hspin->text();
    // Station 10 lane 2 is the non-dipping basin, a rejected row with no numbers.
    EXPECT_FALSE(window.ShowRowInMainWindow(RowOfStation("10", "2")));
    EXPECT_EQ(form.hspin->text(), h);
}

// With the decimal symbol pinned to a middle dot, R must reach the main window as the model's
// Latin-1 text, unchanged. The command line the window builds must still write a point.
TEST_F(SurveyWindow, DoubleClickKeepsALocaleDecimalSymbolBeyondAscii)
{
    // The row's texts reach the boxes as the model writes them, Latin-1: a
    // middle dot read as UTF-8 would become U+FFFD and make R unreadable.
    const auto dot = test::PinDecimalSymbol('\xB7');
    // PinDecimalSymbol's result is kept in the local dot until the test ends.
    TForm1 form;
    window.SetMainWindow(&form);
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", kSurvey) }));
    const long row = RowOfStation("9", "1");
    ASSERT_GE(row, 0);
    ASSERT_TRUE(window.ShowRowInMainWindow(row));
    // SourceRow maps the view row to its index in Result()->rows, which keep file order.
    const SurveyRow &shown = window.Result()->rows[std::size_t(window.TableModel()->SourceRow(row))];
    EXPECT_EQ(form.rspin->text(), QString::fromLatin1(ExtendedToText(*shown.rM, 15, 0).c_str()));
    EXPECT_TRUE(form.rspin->text().contains(QChar(0xB7)));
    // The equivalent command line keeps the point the program reads.
    window.thickness->setValue(7.5);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    const QStringList arguments = window.CommandLineArguments();
    // value() yields an empty string rather than failing when the option is missing from the list
    // or is the last argument.
    EXPECT_EQ(arguments.value(arguments.indexOf("--thickness") + 1), "7.5");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A local file dropped on a box of the main window goes to the survey opener. The enter and the
// drop are accepted, a survey window opens with that file and is shown, and the box keeps its
// text. A drag of plain text onto the form is refused.
TEST_F(SurveyWindow, FilesDroppedOnTheMainWindowOpenTheSurveyWindow)
{
    TForm1 form;
    TSurveyOpener opener(&form);
    const QString path = Write("s.csv", kSurvey);
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(path) });
    // Onto an input box, which would otherwise take the path as text.
    QWidget *target = form.hspin;
    const QString before = form.hspin->text();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // QTRY_VERIFY polls until the condition holds or its timeout passes, since the open ends
    // later. The ASSERT after it repeats the check so that a timeout is recorded by gtest.
    QTRY_VERIFY(opener.HasSurveyWindow() && opener.SurveyWindow()->Result() != nullptr);
    ASSERT_TRUE(opener.HasSurveyWindow() && opener.SurveyWindow()->Result() != nullptr);
    EXPECT_EQ(opener.SurveyWindow()->Files(), QStringList { path });
    EXPECT_TRUE(opener.SurveyWindow()->isVisible());
    EXPECT_EQ(form.hspin->text(), before);

    QMimeData text;
    text.setText("12.5");
    QDragEnterEvent textEnter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(&form, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted()) << "only files are taken";
    opener.SurveyWindow()->hide();
}

// Opening a file with a header but no data lines fails with a "no rows" error, and the shown
// result and file list stay as they were.
TEST_F(SurveyWindow, OpeningASurveyWithoutRowsKeepsWhatIsOpen)
{
    // The open survey's file may be gone since: what is open is all there is.
    const QString good = Write("s.csv", kSurvey);
    ASSERT_TRUE(OpenSurvey(window, { good }));
    const auto before = window.Result();
    QFile::remove(good);
    // One header alone, one followed by a blank line and a comment line; both count as no rows.
    for (const char *bytes : { "station,lane,drop,d0,d300\n", "station,lane,drop,d0,d300\n\n# none\n" }) {
        errors.clear();
        EXPECT_FALSE(OpenSurvey(window, { Write("empty.csv", bytes) })) << bytes;
        ASSERT_EQ(errors.size(), 1) << bytes;
        EXPECT_TRUE(errors[0].contains("no rows")) << errors[0].toStdString();
        EXPECT_EQ(window.Result(), before);
        EXPECT_EQ(window.Files(), QStringList { good });
    }
}

// The station column is fitted again for each survey opened. After a survey with short station
// names, a long name in the next must get at least its text width in the table's font.
TEST_F(SurveyWindow, ColumnWidthsComeFromEachSurveyOpened)
{
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", kSurvey) }));
    const QString station = "KM 12+400 northbound ramp A";
    ASSERT_TRUE(OpenSurvey(window,
        { Write("wide.csv",
            ("station,lane,drop,d0,d200,d300\n" + station + ",1,1,420.5,300.1,231.2\n").toUtf8()) }));
    const int width = window.table->fontMetrics().horizontalAdvance(station);
    EXPECT_GE(window.table->columnWidth(1), width) << "the station column, elided before";
}

// Tab and Backtab must move the focus out of the table instead of from cell to cell. Then the
// chart, which Tab can reach, steps through the current lane from the keyboard, and the table
// follows.
TEST_F(SurveyWindow, TabLeavesTheTableAndTheChartStepsAlongTheRoad)
{
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", kSurvey) }));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    window.table->setFocus();
    window.table->selectRow(0);
    QTest::keyClick(window.table, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), window.table) << "Tab moved within the table";
    window.table->setFocus();
    QTest::keyClick(window.table, Qt::Key_Backtab);
    EXPECT_NE(QApplication::focusWidget(), window.table) << "Shift+Tab moved within the table";

    // The chart from the keyboard: Right steps to the next station of the
    // lane, the table follows; Home goes back to the lane's first.
    EXPECT_EQ(window.chart->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    // In the unsorted table the first station 9 lane 1 row is drop 1.
    window.table->selectRow(RowOfStation("9", "1"));
    window.chart->setFocus();
    // Lane 1 in file order runs 9 drop 1, 9 drop 2, 10, 2. Right from the first row reaches drop
    // 2, and the next Right reaches station 10.
    QTest::keyClick(window.chart, Qt::Key_Right);
    EXPECT_EQ(Column(window.table->currentIndex().row(), "station"), "9") << "drop 2 at station 9";
    QTest::keyClick(window.chart, Qt::Key_Right);
    EXPECT_EQ(Column(window.table->currentIndex().row(), "station"), "10");
    EXPECT_EQ(Column(window.table->currentIndex().row(), "lane"), "1");
    // Along the road as driven, in file order: station 2 comes last.
    QTest::keyClick(window.chart, Qt::Key_End);
    EXPECT_EQ(Column(window.table->currentIndex().row(), "station"), "2");
    QTest::keyClick(window.chart, Qt::Key_Home);
    EXPECT_EQ(Column(window.table->currentIndex().row(), "station"), "9");
    // The chart's current row is a source row, so it is compared with the table's current view row
    // mapped through SourceRow.
    EXPECT_EQ(window.chart->CurrentRow(), window.TableModel()->SourceRow(window.table->currentIndex().row()));
}

// Each toolbar action's tip must name its key, and the main window's panel tip must name the key
// and the drop that bring a survey in.
TEST_F(SurveyWindow, ToolbarTipsAndTheMainWindowNameTheirKeys)
{
    auto *bar = window.findChild<QToolBar *>("toolbar");
    ASSERT_NE(bar, nullptr);
    QStringList tips;
    for (QAction *action : bar->actions())
        tips << action->toolTip();
    // NativeText spells a key sequence the way the platform shows it, so the check reads what the
    // user sees there.
    for (const QKeySequence &keys : { QKeySequence(QKeySequence::Open), QKeySequence(Qt::CTRL | Qt::Key_E),
             QKeySequence(QKeySequence::Print) })
        EXPECT_TRUE(tips.join('\n').contains(keys.toString(QKeySequence::NativeText)))
            << tips.join('\n').toStdString();
    TForm1 form;
    EXPECT_TRUE(form.Panel1->toolTip().contains("Ctrl+O"))
        << "the menu-less window says how a survey comes in";
    EXPECT_TRUE(form.Panel1->toolTip().contains("drop"));
}

// The engineer's choices carry over to the next file. A file without the chosen 300 mm sensor
// takes the nearest offset for itself and says so in the status bar, and a later file that has 300
// mm goes back to it. The mean per station carries over in the same way.
TEST_F(SurveyWindow, ParametersCarryOverByOneRuleAndTheWindowSaysWhatItChanged)
{
    const QString with300 = Write("a.csv", "station,lane,drop,d0,d200,d300\n1,1,1,420,300,231\n");
    const QString without300 = Write("b.csv", "station,lane,drop,d0,d450,d600\n1,1,1,420,300,231\n");
    const QString both = Write("c.csv", "station,lane,drop,d0,d300,d450\n1,1,1,420,300,231\n");
    ASSERT_TRUE(OpenSurvey(window, { with300 }));
    EXPECT_EQ(window.offset->currentData().toInt(), 300);
    window.drops->setCurrentIndex(window.drops->findData(-1)); // mean per station
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));

    // The file without 300 mm takes the nearest, for itself alone, and says so.
    ASSERT_TRUE(OpenSurvey(window, { without300 }));
    // Of b.csv's 0, 450 and 600 mm, 450 lies 150 from 300 and the others 300 away, so 450 is
    // taken.
    EXPECT_EQ(window.offset->currentData().toInt(), 450);
    EXPECT_TRUE(window.statusBar()->currentMessage().contains("450")) << "the switch is announced";
    ASSERT_TRUE(OpenSurvey(window, { both }));
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    EXPECT_EQ(window.offset->currentData().toInt(), 300) << "the choice, not the last file's stand-in";
    EXPECT_EQ(window.drops->currentData().toInt(), -1) << "mean per station stays like h, N and the model";
    EXPECT_TRUE(window.Result()->options.averageDrops);

    // A sensor the engineer picked stays where the next file has it.
    window.offset->setCurrentIndex(window.offset->findData(450));
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    ASSERT_TRUE(OpenSurvey(window, { without300 }));
    // b.csv has 450, so the engineer's 450 stays without a switch.
    EXPECT_EQ(window.offset->currentData().toInt(), 450);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The window's boxes clamp to the calculator's ranges. A row whose values lie outside them is not
// typed into the main window: it returns false, leaves the boxes as they were and puts the reason
// in the status bar.
TEST_F(SurveyWindow, ARowOutsideTheCalculatorsRangesIsRefusedWithTheReason)
{
    // The boxes take the calculator's ranges.
    window.thickness->setValue(999);
    EXPECT_EQ(window.thickness->value(), kThicknessCm.max);
    EXPECT_EQ(window.thickness->minimum(), kThicknessCm.min);
    EXPECT_EQ(window.neutralLine->minimum(), kNeutralLineCm.min);
    EXPECT_EQ(window.neutralLine->maximum(), kNeutralLineCm.max);

    TForm1 form;
    window.SetMainWindow(&form);
    // D = 1 um over 300 mm: R = 45 km, computed with a warning.
    ASSERT_TRUE(OpenSurvey(window, { Write("flat.csv", "station,lane,drop,d0,d300\n7,1,1,400,399\n") }));
    window.thickness->setValue(10);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    // The boxes' texts are read before the attempt so that the test can show they did not change.
    const QString r = form.rspin->text();
    const QString h = form.hspin->text();
    EXPECT_FALSE(window.ShowRowInMainWindow(0));
    EXPECT_EQ(form.rspin->text(), r);
    EXPECT_EQ(form.hspin->text(), h);
    const QString message = window.statusBar()->currentMessage();
    // The message must name R and the figure 10000.
    EXPECT_TRUE(message.contains("R = ") && message.contains("10000")) << message.toStdString();
}

// A problem on a line that holds no drop selects the rows it belongs to. The example's third 5303
// line gets an unreadable temperature, and clicking its problem must select the three drops that
// follow. The full message must show in a wrapping label that matches the item's tooltip.
TEST_F(SurveyWindow, AProblemSelectsItsTestPointsRowsAndShowsItsWholeMessage)
{
    // A temperature that cannot be read, on the second test point's 5303
    // line: the line holds no drop, the three drops after it are its rows.
    QFile example(VARDEL_EXAMPLES_DIR "/survey.f25");
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = example.readAll().split('\n');
    int temperatures = 0;
    int at = -1;
    // at is a 0-based index into the split lines; the loop stops as soon as the third 5303 line is
    // found.
    for (int i = 0; i < lines.size() && at < 0; ++i)
        if (lines[i].startsWith("5303") && ++temperatures == 3)
            at = i; // the header's own, then the first and the second test point's
    ASSERT_GE(at, 0);
    lines[at] = "5303,0, 18.2, warm, 16.6";
    ASSERT_TRUE(OpenSurvey(window, { Write("t.f25", lines.join('\n')) }));
    QTreeWidgetItem *item = nullptr;
    // Problem items begin with the line number counted from 1 and a colon, so index at is looked
    // up as at + 1 followed by ":".
    for (int i = 0; i < window.problems->topLevelItemCount(); ++i)
        if (window.problems->topLevelItem(i)->text(1).startsWith(QString::number(at + 1) + ":"))
            item = window.problems->topLevelItem(i);
    ASSERT_NE(item, nullptr) << "a problem at line " << at + 1;
    window.problems->setCurrentItem(item);
    emit window.problems->itemClicked(item, 0);
    const QModelIndexList selected = window.table->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 3) << "the test point's three drops";
    for (const QModelIndex &index : selected) {
        const SurveyRow &row
            = window.Result()->rows[std::size_t(window.TableModel()->SourceRow(index.row()))];
        // The rows must come from lines at + 2 to at + 4, counted from 1: the three lines right
        // after the changed one.
        EXPECT_GT(row.line, at + 1);
        EXPECT_LT(row.line, at + 5);
    }
    auto *whole = window.findChild<QLabel *>("problemText");
    ASSERT_NE(whole, nullptr);
    // Column 2 of the item holds the message, and the label must contain all of it.
    EXPECT_TRUE(whole->text().contains(item->text(2)));
    EXPECT_TRUE(whole->wordWrap());
    EXPECT_EQ(item->toolTip(0), whole->text());
}

// A cancelled recompute leaves the previous result shown, and the report must describe that
// result, not the value standing in the box. The report action stays disabled while the run is
// pending.
TEST_F(SurveyWindow, TheReportTakesItsParametersFromTheResultShown)
{
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", kSurvey) }));
    ASSERT_EQ(window.Result()->options.thicknessCm, 5.0);
    // The report's button, wherever the toolbar has it.
    QAction *report = nullptr;
    for (QAction *action : window.findChild<QToolBar *>("toolbar")->actions())
        if (action->text().contains("report"))
            report = action;
    ASSERT_NE(report, nullptr);
    // Every pool thread held, so the new run waits until it is cancelled.
    QSemaphore gate;
    QThreadPool *pool = QThreadPool::globalInstance();
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&gate] { gate.acquire(); });
    window.thickness->setValue(12);
    EXPECT_TRUE(window.Computing());
    EXPECT_FALSE(report->isEnabled()) << "no export while a run goes";
    window.findChild<QPushButton *>("cancel")->click();
    // One permit per blocked task, so each of them returns and the pool is free again.
    gate.release(pool->maxThreadCount());
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    ASSERT_EQ(window.Result()->options.thicknessCm, 5.0) << "the run was cancelled";
    EXPECT_TRUE(report->isEnabled());
    const QString pdf = dir.filePath("report.pdf");
    ASSERT_TRUE(window.ExportReport(pdf));
    const QString text = PdfText(pdf);
    // The trailing space makes 5 the whole value: "--thickness 50" or "--thickness 5.5" would not
    // match.
    EXPECT_TRUE(text.contains("--thickness 5 ")) << text.left(3000).toStdString();
    EXPECT_FALSE(text.contains("--thickness 12")) << text.left(3000).toStdString();
}

// With the middle dot as decimal symbol, the PDF text must hold that dot itself and no U+FFFD
// replacement character, and the summary must hold no U+FFFD either.
TEST_F(SurveyWindow, TheReportWritesADecimalSymbolBeyondAsciiAsItself)
{
    const auto dot = test::PinDecimalSymbol('\xB7');
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", kSurvey) }));
    const QString pdf = dir.filePath("report.pdf");
    ASSERT_TRUE(window.ExportReport(pdf));
    const QString text = PdfText(pdf);
    EXPECT_FALSE(text.contains(QChar(0xFFFD)));
    EXPECT_TRUE(text.contains(QChar(0xB7))) << text.left(3000).toStdString();
    EXPECT_FALSE(window.SummaryText().contains(QChar(0xFFFD)));
}

// A computed row for the chart's layout: file, lane, station (NaN: no number).
SurveyRow ChartRow(const char *file, const char *lane, double station, double strain = 1e-4)
{
    SurveyRow row;
    row.file = file;
    row.lane = lane;
    // A NaN station leaves stationM at its default and sets the text to "x". Otherwise the text is
    // std::to_string's, such as "30.000000". R is fixed at 200 m.
    if (!std::isnan(station))
        row.stationM = station;
    row.station = std::isnan(station) ? "x" : std::to_string(station);
    row.strain = strain;
    row.rM = 200;
    return row;
}

// The layout makes one series per file and lane, each with the start indexes of its pieces. Lane M
// of a.f25 runs 0, 30, 60, 90, 120, 400, 430, 400. A new piece starts at index 5 after the jump
// from 120 to 400, and at index 7 where 400 follows 430. c.csv's stations are not numbers, so its
// series is drawn by row number.
TEST(SurveyChartLayout, ASeriesPerFileAndLaneBrokenAtGapsAndBackwardSteps)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TSurveyResult result;
    // Two lanes alternating every 30 m, a gap from 120 to 400 m, then the
    // van drives back over 430..400; the second file 115 km on.
    for (double x : { 0, 30, 60, 90, 120, 400, 430, 400 }) {
        result.rows.push_back(ChartRow("a.f25", "M", x));
        result.rows.push_back(ChartRow("a.f25", "R", x));
    }
    result.rows.push_back(ChartRow("b.f25", "M", 115000));
    result.rows.push_back(ChartRow("b.f25", "M", 115030));
    result.rows.push_back(ChartRow("b.f25", "M", nan)); // one odd station: not drawn, the file stays
    result.rows.push_back(ChartRow("c.csv", "", nan)); // stations that are not numbers
    result.rows.push_back(ChartRow("c.csv", "", nan));
    const TChartLayout layout = LayOutRows(result);
    // Both axes exist because some series are placed by station and one by row.
    EXPECT_TRUE(layout.stationAxis);
    EXPECT_TRUE(layout.rowAxis);
    // The NaN row of b.f25 cannot be placed, since the file's other rows are placed by station. It
    // is the single unplaced row; c.csv's rows are placed, by row.
    EXPECT_EQ(layout.unplaced, 1);
    ASSERT_EQ(layout.series.size(), 4u) << "a/M, a/R, b/M, c";
    struct Case
    {
        const char *file, *lane;
        bool byRow;
        std::vector<std::size_t> starts;
    };
    const Case cases[] = {
        { "a.f25", "M", false, { 0, 5, 7 } }, // the gap after 120, the step back after 430
        { "a.f25", "R", false, { 0, 5, 7 } },
        { "b.f25", "M", false, { 0 } },
        { "c.csv", "", true, { 0 } },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.series[i].file, cases[i].file);
        EXPECT_EQ(layout.series[i].lane, cases[i].lane);
        EXPECT_EQ(layout.series[i].byRow, cases[i].byRow);
        EXPECT_EQ(layout.series[i].starts, cases[i].starts);
    }
    // Row numbers count from 1 within their file.
    EXPECT_EQ(layout.series[3].x, (std::vector<double> { 1, 2 })) << "row numbers within the file";
    // rowX has one entry per result row. a.f25's 16 rows take indexes 0 to 15 and b.f25's three
    // take 16 to 18, so 18 is b's unplaced row.
    EXPECT_TRUE(std::isnan(layout.rowX[18]));
}

// RobustRange gives the span of the values without a lone outlier. 1000 among 1 to 4 is left out,
// as is -1000 below 10 to 14 and 90000 beside four 7s. NaNs are ignored, and no values at all give
// 0 to 0.
TEST(SurveyChartRange, OneAbsurdValueDoesNotSquashTheRest)
{
    struct Case
    {
        std::vector<double> values;
        std::pair<double, double> range;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { { 1, 2, 3, 4, 5 }, { 1, 5 } },
        { { 1, 2, 3, 4, 1000 }, { 1, 4 } },
        { { -1000, 10, 11, 12, 13, 14 }, { 10, 14 } },
        { { 7, 7, 7, 7, 90000 }, { 7, 7 } },
        { { nan, 3, nan }, { 3, 3 } },
        { {}, { 0, 0 } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(RobustRange(c.values), c.range) << ::testing::PrintToString(c.values);
}

// 1 500 rows alternate between lanes M and R, 10 m apart, with d0 at 400.5 to 402.5 µm and d300 at
// 400. Differences of 0.5 to 2.5 µm give very large R and a warning on each row. With the "ai"
// model each lane shows strain, R and Nf, and each axis is titled with its unit. The warning marks
// must reach the last station, 1499 × 10 = 14990 m.
TEST_F(SurveyWindow, TheChartNamesEverySeriesWithUnitsAndDrawsEveryMark)
{
    // 1 500 rows with a warning (R far beyond 10 000 m): more than the
    // chart used to mark; two lanes and the fatigue model.
    QByteArray flat = "station,lane,drop,d0,d300\n";
    for (int i = 0; i < 1500; ++i)
        flat += QByteArray::number(i * 10) + (i % 2 ? ",R,1," : ",M,1,") + QByteArray::number(400 + i % 3)
            + ".5,400\n";
    ASSERT_TRUE(OpenSurvey(window, { Write("flat.csv", flat) }));
    window.fatigueModel->setCurrentIndex(window.fatigueModel->findData("ai"));
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QChart *chart = window.chart->chart();
    QStringList legend;
    for (QLegendMarker *marker : chart->legend()->markers())
        if (marker->isVisible())
            legend << marker->label();
    for (const char *name :
        { "lane M strain", "lane M R", "lane M Nf", "lane R strain", "lane R R", "lane R Nf" })
        EXPECT_TRUE(legend.contains(name)) << name << " in " << legend.join(" | ").toStdString();
    QStringList titles;
    for (QAbstractAxis *axis : chart->axes())
        titles << axis->titleText();
    for (const char *title : { "Station (m)", "Strain (µε)", "R (m)", "Nf (repetitions)" })
        EXPECT_TRUE(titles.join('|').contains(QString::fromUtf8(title))) << titles.join('|').toStdString();
    auto *nf = qobject_cast<QCategoryAxis *>(chart->axes(Qt::Vertical).last());
    ASSERT_NE(nf, nullptr);
    for (const QString &label : nf->categoriesLabels())
        EXPECT_TRUE(label.startsWith("10") && !label.contains('e')) << label.toStdString();

    // The last warning has its mark where it stands.
    QXYSeries *warnings = nullptr;
    for (QAbstractSeries *series : chart->series())
        if (series->name() == "Warning")
            warnings = qobject_cast<QXYSeries *>(series);
    ASSERT_NE(warnings, nullptr);
    EXPECT_GT(warnings->count(), 200);
    // Metres per pixel in the current view; two of them make the tolerance for the last mark.
    const double pixel = (window.chart->ViewTo() - window.chart->ViewFrom()) / chart->plotArea().width();
    bool last = false;
    for (const QPointF &point : warnings->points())
        last = last || std::abs(point.x() - 14990) <= 2 * pixel;
    EXPECT_TRUE(last) << "no mark at the last station";
}

// Arguments made of letters, digits and / - _ . stay bare, while one with a space, parentheses or
// $ is put in single quotes. An embedded quote is closed, escaped and reopened, as in 'it'\''s',
// and an empty argument becomes ''.
TEST(ShellQuoted, AnArgumentReadsBackAsItIs)
{
    struct Case
    {
        const char *argument, *quoted;
    };
    const Case cases[] = {
        { "survey.f25", "survey.f25" },
        { "/data/road-12/survey_2.csv", "/data/road-12/survey_2.csv" },
        { "survey b (copy).f25", "'survey b (copy).f25'" },
        { "it's", "'it'\\''s'" },
        { "$HOME", "'$HOME'" },
        { "", "''" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShellQuoted(QString::fromUtf8(c.argument)), QString::fromUtf8(c.quoted)) << c.argument;
}

// The report's text must carry the project name and the survey's path quoted for a shell, since
// the path has spaces and parentheses. It must also give the mix values, whose boxes are enabled
// for "mepdg", and the matching command-line options. simplified() folds line breaks and runs of
// spaces into single spaces, so a wrap in the PDF does not split a phrase.
TEST_F(SurveyWindow, TheReportStatesProjectPathsAndTheFatigueAssumptions)
{
    const QString path = Write("survey b (copy).csv", kSurvey);
    ASSERT_TRUE(OpenSurvey(window, { path }));
    window.project->setText("Ring road, lot 4");
    window.fatigueModel->setCurrentIndex(window.fatigueModel->findData("mepdg"));
    EXPECT_TRUE(window.airVoids->isEnabled());
    window.airVoids->setValue(6.5);
    window.binder->setValue(10);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    EXPECT_EQ(window.Result()->options.mix.airVoidsPct, 6.5L);
    const QStringList arguments = window.CommandLineArguments();
    EXPECT_EQ(arguments.value(arguments.indexOf("--air-voids") + 1), "6.5");
    EXPECT_EQ(arguments.value(arguments.indexOf("--binder") + 1), "10");
    const QString pdf = dir.filePath("report.pdf");
    ASSERT_TRUE(window.ExportReport(pdf));
    const QString text = PdfText(pdf).simplified();
    EXPECT_TRUE(text.contains("Ring road, lot 4"));
    EXPECT_TRUE(text.contains("'" + path + "'")) << "the CSV's path, shell-quoted";
    EXPECT_TRUE(text.contains("Va = 6.5 %") && text.contains("Vb = 10 %")) << text.toStdString();
    EXPECT_TRUE(text.contains("--air-voids 6.5 --binder 10"));
}

// The title block names the road as the survey's reader reads the header:
// each file's text once, quoted or not.
TEST_F(SurveyWindow, TheReportsTitleBlockNamesTheRoadsOfEveryFile)
{
    QFile example(VARDEL_EXAMPLES_DIR "/survey.f25");
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    const QByteArray bytes = example.readAll();
    QByteArray other = bytes;
    // The second file names its road without quotes and with a comma inside the name. The title
    // block must join both names with "; ", in the order the files were given.
    other.replace("5030,\"Road 12\"", "5030,Road 13, ramp");
    const QString a = Write("a.f25", bytes), b = Write("b.f25", other);
    ASSERT_TRUE(OpenSurvey(window, { a, b }));
    const QString pdf = dir.filePath("report.pdf");
    ASSERT_TRUE(window.ExportReport(pdf));
    const QString text = PdfText(pdf).simplified();
    EXPECT_TRUE(text.contains("Road 12; Road 13, ramp")) << text.left(600).toStdString();
    // pdftotext gives the "fi" ligature as one letter: look for the rest.
    EXPECT_TRUE(text.contains("Subsection Km 0 to 0.55, both lanes Operator Our"))
        << text.left(600).toStdString();
    // Apart from the road both files carry the same header text, so each such text must appear
    // only once in the title block.
    EXPECT_EQ(text.count("eld crew"), 1) << "one text once";
}

// ExportCsv's second argument asks for the decimal comma. The file must equal RowWriter's output
// for the shown result's options with decimalComma set, and it must hold semicolons.
TEST_F(SurveyWindow, CsvExportOffersTheDecimalComma)
{
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", kSurvey) }));
    const QString exported = dir.filePath("comma.csv");
    ASSERT_TRUE(window.ExportCsv(exported, true));
    SurveyOptions options = window.Result()->options;
    options.decimalComma = true;
    const RowWriter writer(options, window.Result()->withExtraColumns);
    std::string want = writer.HeaderLine();
    for (const SurveyRow &row : window.Result()->rows)
        want += writer.RowLine(row);
    EXPECT_EQ(ReadAll(exported).toStdString(), want);
    EXPECT_TRUE(ReadAll(exported).contains(';'));
}

// Station and lane stay readable in a frozen view over the table's left edge even when the table
// is scrolled fully right. The file column is hidden for one file and shown for two, in both
// views. A double click on the frozen view still reaches the table's doubleClicked signal.
TEST_F(SurveyWindow, StationAndLaneStayInViewAndTheFileColumnShowsOnlyForSeveralFiles)
{
    const QString one = Write("s.csv", kSurvey);
    ASSERT_TRUE(OpenSurvey(window, { one }));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.table->isColumnHidden(0)) << "one file: no file column";
    // The frozen count includes the file column even while it is hidden.
    ASSERT_EQ(window.table->FrozenColumns(), 3) << "file, station, lane";
    QTableView *frozen = window.table->FrozenView();
    ASSERT_TRUE(frozen->isVisible());
    window.table->horizontalScrollBar()->setValue(window.table->horizontalScrollBar()->maximum());
    // Over the scrolled table the station still reads at the left.
    const QModelIndex station = window.TableModel()->index(0, 1);
    const QRect cell = frozen->visualRect(station);
    // After the scroll the station cell still starts at or right of the frozen view's left edge.
    EXPECT_GE(cell.left(), 0);
    EXPECT_FALSE(frozen->isColumnHidden(1));
    EXPECT_FALSE(frozen->isColumnHidden(2));
    // The frozen view shows only the first three columns; from column 3 on, they are hidden there.
    EXPECT_TRUE(frozen->isColumnHidden(3));
    EXPECT_EQ(frozen->model()->data(station).toString(), Column(0, "station"));
    // A double click on the frozen station shows the row as on any cell.
    QSignalSpy spy(window.table, &QAbstractItemView::doubleClicked);
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(frozen->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(spy.size(), 1);

    ASSERT_TRUE(OpenSurvey(window, { one, Write("t.csv", kSurvey) }));
    EXPECT_FALSE(window.table->isColumnHidden(0)) << "two files: the file column";
    EXPECT_FALSE(frozen->isColumnHidden(0));
}

// OpenSurveyAsync returns before the file is read and reports the outcome through OpenFinished's
// bool argument. For a good survey nothing is signalled yet right after the call, and the old
// result is still shown. For a file with no rows, or no file at all, the outcome is false and the
// file list stays as it was.
TEST_F(SurveyWindow, OpeningReturnsAtOnceAndSaysWhenItIsDone)
{
    const QString first = Write("s.csv", kSurvey);
    ASSERT_TRUE(OpenSurvey(window, { first }));
    const auto before = window.Result();
    struct Case
    {
        const char *name;
        QString path;
        bool opened;
    };
    const Case cases[] = {
        { "no rows", Write("empty.csv", "station,lane,drop,d0,d300\n"), false },
        { "no file", dir.filePath("missing.csv"), false },
        { "a survey", Write("t.csv", kSurvey), true },
    };
    for (const Case &c : cases) {
        QSignalSpy done(&window, &TSurveyForm::OpenFinished);
        window.OpenSurveyAsync({ c.path });
        if (c.opened) {
            EXPECT_TRUE(done.isEmpty()) << "returned before the rows are in";
            EXPECT_EQ(window.Result(), before);
        }
        // A failure may be signalled before wait() is reached, and QSignalSpy::wait waits for a
        // new emission, so an emission already caught is counted first.
        ASSERT_TRUE(done.size() == 1 || done.wait(kPatienceMs)) << c.name;
        // done.first() is the first emission's argument list; its first entry is the bool.
        EXPECT_EQ(done.first().first().toBool(), c.opened) << c.name;
        EXPECT_EQ(window.Files(), c.opened ? QStringList { c.path } : QStringList { first }) << c.name;
    }
}

// Two files are dropped on the main window before the first open can have ended. The first must
// open and its window stay shown, with no error, and the refused second open must not hide it.
TEST_F(SurveyWindow, ASecondOpenOnTheMainWindowDuringAnOpenLeavesTheWindowShown)
{
    TForm1 form;
    TSurveyOpener opener(&form);
    const QString first = Write("s.csv", kSurvey);
    const QString second = Write("t.csv", kSurvey);
    // Sends a drag enter and a drop of the file's URL to hspin and returns whether the drop was
    // accepted.
    const auto dropOnMainWindow = [&form](const QString &path) {
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(path) });
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(form.hspin, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(form.hspin, &drop);
        return drop.isAccepted();
    };
    // Both opens are asked for before the first can have ended.
    ASSERT_TRUE(dropOnMainWindow(first));
    ASSERT_TRUE(dropOnMainWindow(second));
    // Up to 60 s for the first open to show a result.
    QTRY_VERIFY_WITH_TIMEOUT(opener.HasSurveyWindow() && opener.SurveyWindow()->Result() != nullptr, 60000);
    ASSERT_TRUE(opener.HasSurveyWindow() && opener.SurveyWindow()->Result() != nullptr);
    // The short wait gives a late reaction to the second drop time to show before visibility is
    // checked.
    QTest::qWait(100);
    EXPECT_TRUE(opener.SurveyWindow()->isVisible()) << "hidden by the refused second open";
    EXPECT_EQ(opener.SurveyWindow()->Files(), QStringList { first });
    EXPECT_EQ(errors, QStringList {});
    opener.SurveyWindow()->hide();
}

// Both windows take a drop only when everything in it is a local file: half a
// drop opened would look like the whole of it.
TEST(LocalFiles, OnlyDropsOfLocalFiles)
{
    struct Case
    {
        const char *name;
        QList<QUrl> urls;
        QString text;
        QStringList paths;
    };
    // LocalFiles gives the paths only when every URL in the data is a local file. One web address
    // among them empties the list, and so do text alone and no data at all.
    const Case cases[] = {
        { "two files", { QUrl::fromLocalFile("/data/a.f25"), QUrl::fromLocalFile("/data/b c.csv") }, {},
            { "/data/a.f25", "/data/b c.csv" } },
        { "a file and a web address",
            { QUrl::fromLocalFile("/data/a.f25"), QUrl("https://example.org/b.csv") }, {}, {} },
        { "text", {}, "/data/a.f25", {} },
    };
    for (const Case &c : cases) {
        QMimeData data;
        if (!c.urls.isEmpty())
            data.setUrls(c.urls);
        if (!c.text.isEmpty())
            data.setText(c.text);
        EXPECT_EQ(LocalFiles(&data), c.paths) << c.name;
    }
    EXPECT_TRUE(LocalFiles(nullptr).isEmpty());
}

} // namespace

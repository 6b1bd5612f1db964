// The survey window's back-calculation as an engineer meets it: the layers
// table typed into and its rows equal to the survey command's for the same
// options, a cell that cannot be read refused with its message and nothing
// computed with it, the basin chart and the moduli chart following the
// selected row, and the report's pages.
#include "ui/survey/SurveyBasinChart.h"
#include "ui/survey/SurveyChart.h"
#include "ui/survey/SurveyModuliChart.h"
#include "ui/survey/SurveyReportBackcalc.h"
#include "ui/survey/SurveyTable.h"
#include "ui/survey/SurveyWindow.h"

#include "platform/Platform.h"
#include "survey_window_test.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLogValueAxis>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace vardel;
using namespace vardel::test;

namespace {

// The examples directory is fixed at build time through VARDEL_EXAMPLES_DIR.
const QString kExamples = QStringLiteral(VARDEL_EXAMPLES_DIR);

// Types `text` into a cell of the layers table as a user does: the cell's
// editor opened, its text replaced, Return.
void TypeIntoCell(QTableWidget *table, int row, int column, const QString &text)
{
    // The current cell is set first so the edit opens on the intended cell; edit() creates the
    // editor that indexWidget then returns.
    table->setCurrentCell(row, column);
    table->edit(table->model()->index(row, column));
    auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(table->model()->index(row, column)));
    ASSERT_NE(editor, nullptr) << "no editor for cell " << row << "," << column;
    // Select-all then Backspace empties the editor, so typing an empty string leaves an empty
    // cell.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    // A guarded pointer turns null once the view deletes the editor, which is how the commit is
    // detected.
    const QPointer<QLineEdit> open = editor;
    QTest::keyClick(editor, Qt::Key_Return);
    // The view takes the text and closes the editor once the loop runs.
    QTRY_VERIFY(open.isNull());
    ASSERT_TRUE(open.isNull());
    // The cell must hold exactly the typed text even when the form refuses it, since refusal shows
    // as a message and a cell colour, not as a rejected edit.
    ASSERT_EQ(table->item(row, column)->text(), text);
}

// Adds to the shared survey-window fixture a run of the survey command on the same files, the
// reference the window must match.
struct BackcalcWindow : test::SurveyWindowTest
{
    // The survey command's output for these arguments and files.
    QByteArray Command(const QStringList &arguments, const QStringList &files)
    {
        // Removing the previous output first makes a failed run read as empty, not as an earlier
        // run's rows.
        const QString out = dir.filePath("command.csv");
        QFile::remove(out);
        QProcess command;
        command.start(QStringLiteral(VARDEL_SURVEY_PROGRAM),
            QStringList(arguments) << "--quiet"
                                   << "-o" << out << files);
        EXPECT_TRUE(command.waitForFinished(kPatienceMs));
        // An exit code of 0 or 1 is accepted; anything higher prints the command's error output.
        EXPECT_LE(command.exitCode(), 1) << command.readAllStandardError().toStdString();
        return ReadAll(out);
    }
};

TEST_F(BackcalcWindow, TheTableHoldsTheSurveyCommandsRowsForTheSameStructure)
{
    const QStringList files = { kExamples + "/survey.f25", kExamples + "/survey.csv" };
    struct Case
    {
        const char *name;
        std::function<void(TSurveyForm &)> set; // before the survey is opened
        QStringList arguments;
        std::function<void(TSurveyForm &)> after = {}; // once it is open
    };
    // The first case keeps the default structure, one 25 cm middle layer. The second removes that
    // layer, leaving rows 0 and 1, whose columns 2, 3 and 4 are ν, E min and E max: 0.3 and 0.4
    // give --poisson 0.3,0.4, E min 1000 on row 0 and E max 600 on row 1 give 1000:30000,10:600,
    // and --layers is empty. The third adds a 30 cm layer at row 2, giving 25,30, picks the "ai"
    // fatigue model and, once open, the drops entry with data -1, shown as --average-drops.
    const Case cases[] = {
        { "the structure it starts with", [](TSurveyForm &) {},
            { "--thickness", "5", "--neutral-line", "half", "--offset", "300", "--backcalc", "--layers",
                "25" } },
        { "two layers, own ratios, bounds and plate",
            [](TSurveyForm &w) {
                w.thickness->setValue(12);
                QTest::mouseClick(w.removeLayer, Qt::LeftButton);
                TypeIntoCell(w.backcalcLayers, 0, 2, "0.3");
                TypeIntoCell(w.backcalcLayers, 1, 2, "0.4");
                TypeIntoCell(w.backcalcLayers, 0, 3, "1000");
                TypeIntoCell(w.backcalcLayers, 1, 4, "600");
                w.plateRadius->setValue(125);
            },
            { "--thickness", "12", "--neutral-line", "half", "--offset", "300", "--plate-radius", "125",
                "--backcalc", "--layers", "", "--poisson", "0.3,0.4", "--modulus-bounds",
                "1000:30000,10:600" } },
        { "four layers, station means and a fatigue model",
            [](TSurveyForm &w) {
                QTest::mouseClick(w.addLayer, Qt::LeftButton);
                TypeIntoCell(w.backcalcLayers, 2, 1, "30");
                w.fatigueModel->setCurrentIndex(w.fatigueModel->findData("ai"));
            },
            { "--thickness", "5", "--neutral-line", "half", "--offset", "300", "--average-drops", "--fatigue",
                "ai", "--modulus", "3000", "--backcalc", "--layers", "25,30" },
            [](TSurveyForm &w) { w.drops->setCurrentIndex(w.drops->findData(-1)); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSurveyForm w;
        // Back-calculation is on before the survey opens, so the first run already includes it.
        w.backcalc->setChecked(true);
        c.set(w);
        ASSERT_TRUE(OpenSurvey(w, files));
        if (c.after)
            c.after(w);
        // Results are read only after the run has finished.
        ASSERT_TRUE(w.WaitUntilComputed(kPatienceMs));
        EXPECT_FALSE(w.backcalcProblem->isVisibleTo(&w)) << w.backcalcProblem->text().toStdString();
        // The window's own command line must equal the expected arguments before the command is
        // even run.
        EXPECT_EQ(w.CommandLineArguments(), c.arguments);

        const QByteArray want = Command(c.arguments, files);
        ASSERT_FALSE(want.isEmpty());
        const QString exported = dir.filePath("window.csv");
        ASSERT_TRUE(w.ExportCsv(exported));
        // Compared as std::string so a mismatch prints both CSVs in full.
        EXPECT_EQ(ReadAll(exported).toStdString(), want.toStdString());
        // The table's columns are the command's, the moduli among them.
        QStringList header;
        for (int column = 0; column < w.TableModel()->columnCount(); ++column)
            header << w.TableModel()->headerData(column, Qt::Horizontal).toString();
        // The header must equal the command's first line, up to its first newline.
        EXPECT_EQ(header.join(','), QString::fromUtf8(want.left(want.indexOf('\n'))));
        EXPECT_TRUE(
            header.contains("E1_mpa") && header.contains("fit_rms_pct") && header.contains("strain_let"));
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(BackcalcWindow, ACellThatCannotBeReadIsNamedAndNothingIsComputedWithIt)
{
    struct Case
    {
        int row, column;
        const char *text;
        const char *message;
    };
    // The table starts as asphalt, a 25 cm layer, the subgrade.
    const Case cases[] = {
        { 2, 2, "0.5",
            "Subgrade, \u03BD: a Poisson's ratio from 0 up to, not including, 0.5 (\u201C0.5\u201D)" },
        { 0, 2, "-0.1", "Asphalt, \u03BD: a Poisson's ratio" },
        { 1, 1, "0", "Layer 2, thickness: a thickness in cm above 0 (\u201C0\u201D)" },
        { 1, 1, "thick", "Layer 2, thickness: a thickness in cm above 0" },
        { 1, 3, "", "Layer 2, E min: a modulus in MPa above 0" },
        { 0, 4, "400", "Asphalt, E max: the greatest modulus is below the least (\u201C400\u201D)" },
    };
    // Two test points, as the example CSV has them: each run is short.
    QFile example(kExamples + "/survey.csv");
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = example.readAll().split('\n');
    // The first 8 lines of the example CSV, header included, written to two files so that each run
    // stays short.
    QByteArray small;
    for (int i = 0; i < 8 && i < lines.size(); ++i)
        small += lines[i] + '\n';
    const QString first = dir.filePath("first.csv"), second = dir.filePath("second.csv");
    for (const QString &path : { first, second }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(small);
    }
    TSurveyForm w;
    ASSERT_TRUE(OpenSurvey(w, { first }));
    w.backcalc->setChecked(true);
    ASSERT_TRUE(w.WaitUntilComputed(kPatienceMs));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The result before the edit, to show that the refused value leaves it untouched.
        const auto computed = w.Result();
        // The text before the edit, typed back afterwards to clear the error.
        const QString was = w.backcalcLayers->item(c.row, c.column)->text();
        TypeIntoCell(w.backcalcLayers, c.row, c.column, c.text);
        EXPECT_TRUE(w.backcalcProblem->isVisibleTo(&w));
        EXPECT_TRUE(w.backcalcProblem->text().startsWith(QString::fromUtf8(c.message)))
            << w.backcalcProblem->text().toStdString();
        EXPECT_EQ(
            w.backcalcLayers->item(c.row, c.column)->background().color(), SurveyRowColour(RowStatus::Error));
        // Not computing and an unchanged result together show that the refused value never started
        // a run.
        EXPECT_FALSE(w.Computing()) << "nothing computed with it";
        EXPECT_EQ(w.Result(), computed);
        // Put right, the message goes and the cell's mark with it.
        TypeIntoCell(w.backcalcLayers, c.row, c.column, was);
        EXPECT_FALSE(w.backcalcProblem->isVisibleTo(&w)) << w.backcalcProblem->text().toStdString();
        EXPECT_EQ(w.backcalcLayers->item(c.row, c.column)->background().style(), Qt::NoBrush);
        // Restoring the value starts a new run, which must finish before the next case edits.
        ASSERT_TRUE(w.WaitUntilComputed(kPatienceMs));
    }
    // A good value after a bad one reaches the run.
    TypeIntoCell(w.backcalcLayers, 1, 1, "40");
    ASSERT_TRUE(w.WaitUntilComputed(kPatienceMs));
    // layersCm holds only the middle layers, so the three-row table gives a single entry.
    ASSERT_TRUE(w.Result()->options.backcalc);
    EXPECT_EQ(w.Result()->options.backcalc->layersCm, std::vector<double> { 40 });
    // The structure is the engineer's: it stays for the next survey.
    ASSERT_TRUE(OpenSurvey(w, { second }));
    ASSERT_TRUE(w.Result()->options.backcalc);
    EXPECT_EQ(w.Result()->options.backcalc->layersCm, std::vector<double> { 40 });
    EXPECT_EQ(w.Result()->rows.size(), 6u);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(BackcalcWindow, TheFittedCurvePassesThroughTheFittedDeflectionsAtTheSensors)
{
    struct Case
    {
        const char *name;
        // Each case changes the defaults set below: 10 cm of asphalt and one 30 cm middle layer.
        std::function<void(SurveyOptions &)> set;
    };
    const Case cases[] = {
        { "as measured", [](SurveyOptions &) {} },
        { "normalised to 700 kPa", [](SurveyOptions &o) { o.normaliseStressKpa = 700; } },
        { "normalised to 50 kN", [](SurveyOptions &o) { o.normaliseLoadKn = 50; } },
        { "two layers, station means",
            [](SurveyOptions &o) {
                // With the middle layers cleared, asphalt lies directly on the subgrade.
                o.backcalc->layersCm.clear();
                o.averageDrops = true;
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TSurveyFile> files;
        QString error;
        ASSERT_TRUE(LoadSurveyFiles({ kExamples + "/survey.f25" }, files, error));
        SurveyOptions options;
        options.thicknessCm = 10;
        options.backcalc = BackcalcOptions { { 30 }, {}, {} };
        c.set(options);
        const auto result = ComputeSurvey(files, options);
        int fitted = 0;
        for (const SurveyRow &row : result->rows) {
            // Rows without moduli were not fitted and are skipped.
            if (row.modulusMpa.empty())
                continue;
            ++fitted;
            const TBasinCurve curve = FittedBasinCurve(result->options, row);
            ASSERT_GE(curve.offsetsMm.size(), 60u);
            for (std::size_t j = 0; j < row.fittedUm.size(); ++j) {
                // Sensors without a finite fitted deflection are skipped.
                if (!std::isfinite(row.fittedUm[j]))
                    continue;
                // The curve is indexed by distance from the load, so the sensor's offset is taken
                // absolute.
                const double x = std::abs(double((*row.basin.offsetsMm)[j]));
                // Exact equality: the curve must contain each sensor's offset itself, not a nearby
                // point.
                const auto at = std::find(curve.offsetsMm.begin(), curve.offsetsMm.end(), x);
                ASSERT_NE(at, curve.offsetsMm.end()) << "the curve has every sensor's offset";
                const double d = curve.deflectionsUm[std::size_t(at - curve.offsetsMm.begin())];
                // The tolerance is one millionth of the fitted value.
                EXPECT_NEAR(d, row.fittedUm[j], 1e-6 * row.fittedUm[j])
                    << row.station << " at " << x << " mm";
            }
        }
        // More than five fitted rows per case, so the checks are not vacuous.
        EXPECT_GT(fitted, 5);
    }
}

TEST_F(BackcalcWindow, TheBasinAndModuliChartsFollowTheSelectedRow)
{
    TSurveyForm w;
    w.show();
    ASSERT_TRUE(OpenSurvey(w, { kExamples + "/survey.f25" }));
    EXPECT_FALSE(w.basinChart->isVisible()) << "no back-calculation, no basin";
    w.backcalc->setChecked(true);
    ASSERT_TRUE(w.WaitUntilComputed(kPatienceMs));
    EXPECT_TRUE(w.basinChart->isVisible());
    // The moduli are plotted on a logarithmic value axis.
    EXPECT_NE(qobject_cast<QLogValueAxis *>(w.moduliChart->ValueAxis()), nullptr);
    const QStringList lines = w.moduliChart->LineNames();
    // filter matches substrings, so a line name with more text after the expected one also counts.
    for (const char *name : { "E1 asphalt", "E2 layer 2 (25 cm)", "E3 subgrade" })
        EXPECT_TRUE(lines.filter(QString::fromUtf8(name)).size() >= 1)
            << name << " in " << lines.join('|').toStdString();

    const auto result = w.Result();
    for (int viewRow : { 4, 5, 11 }) {
        SCOPED_TRACE(viewRow);
        const QRect cell = w.table->visualRect(w.TableModel()->index(viewRow, 5));
        // The cell is scrolled into view first, and the click point is taken after scrolling.
        w.table->scrollTo(w.TableModel()->index(viewRow, 5));
        QTest::mouseClick(w.table->viewport(), Qt::LeftButton, {},
            w.table->visualRect(w.TableModel()->index(viewRow, 5)).center());
        (void)cell;
        const long source = w.TableModel()->SourceRow(viewRow);
        // Both charts follow the source row that SourceRow maps the view row to, not the view row
        // itself.
        ASSERT_EQ(w.basinChart->Row(), source);
        EXPECT_EQ(w.moduliChart->CurrentRow(), source);
        const SurveyRow &row = result->rows[std::size_t(source)];
        const QList<QPointF> measured = w.basinChart->Measured();
        ASSERT_EQ(std::size_t(measured.size()), row.basin.deflectionsUm.size());
        for (std::size_t j = 0; j < row.basin.deflectionsUm.size(); ++j)
            EXPECT_EQ(measured[int(j)], QPointF((*row.basin.offsetsMm)[j], row.basin.deflectionsUm[j]));
        EXPECT_GE(w.basinChart->Fitted().size(), 60);
        ASSERT_TRUE(row.fitRmsPct);
        // The title carries the fit RMS to two decimals and the station.
        EXPECT_TRUE(w.basinChart->chart()->title().contains(
            QStringLiteral("fit RMS %1 %").arg(QString::number(*row.fitRmsPct, 'f', 2))))
            << w.basinChart->chart()->title().toStdString();
        EXPECT_TRUE(w.basinChart->chart()->title().contains(QString::fromStdString(row.station)));
    }
    // The keyboard moves the selection, and the basin with it.
    QTest::keyClick(w.table, Qt::Key_Down);
    EXPECT_EQ(w.basinChart->Row(), w.TableModel()->SourceRow(12));
    // Off again while the moduli are in view: the moduli and the basin go,
    // the chart along the road comes back.
    auto *tabs = w.findChild<QTabWidget *>("charts");
    ASSERT_NE(tabs, nullptr);
    // The moduli tab is made current so back-calculation is switched off while it is shown.
    tabs->setCurrentWidget(w.moduliChart);
    EXPECT_TRUE(w.moduliChart->isVisible());
    w.backcalc->setChecked(false);
    ASSERT_TRUE(w.WaitUntilComputed(kPatienceMs));
    EXPECT_FALSE(w.basinChart->isVisible());
    EXPECT_FALSE(w.moduliChart->isVisible());
    // With back-calculation off, the road chart is shown again and the moduli chart has no lines
    // left.
    EXPECT_TRUE(w.chart->isVisible());
    EXPECT_TRUE(w.moduliChart->LineNames().isEmpty());
}

TEST_F(BackcalcWindow, TheReportHasTheStructureTheModuliTheStrainsAndTheSelectedBasin)
{
    TSurveyForm w;
    w.show();
    ASSERT_TRUE(OpenSurvey(w, { kExamples + "/survey.f25" }));
    // 12 cm of asphalt, then back-calculation on, so the run uses the default 25 cm middle layer.
    w.thickness->setValue(12);
    w.backcalc->setChecked(true);
    ASSERT_TRUE(w.WaitUntilComputed(kPatienceMs));
    const int viewRow = 7;
    QTest::mouseClick(w.table->viewport(), Qt::LeftButton, {},
        w.table->visualRect(w.TableModel()->index(viewRow, 5)).center());
    // The selected row of the computed result, read before the edit below.
    const SurveyRow &row = w.Result()->rows[std::size_t(w.TableModel()->SourceRow(viewRow))];
    // Changed after the run: the report stays with what was computed.
    TypeIntoCell(w.backcalcLayers, 1, 1, "abc");
    const QString pdf = dir.filePath("report.pdf");
    ASSERT_TRUE(w.ExportReport(pdf));
    QProcess text;
    // pdftotext with -layout writes the report's text to standard output, named by "-".
    text.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    ASSERT_TRUE(text.waitForFinished(60000));
    // pdftotext writes the font's ligatures as such.
    const QString all = QString::fromUtf8(text.readAllStandardOutput())
                            .replace(QChar(0xFB01), QStringLiteral("fi"))
                            .replace(QChar(0xFB00), QStringLiteral("ff"))
                            .replace(QChar(0xFB02), QStringLiteral("fl"));
    // The structure section, the moduli, the strain comparison, the selected basin with this row's
    // RMS and E1, and the run's command line.
    for (const QString &wanted : {
             QStringLiteral("Layer moduli by back-calculation"),
             QStringLiteral("E2 layer 2 (25 cm)"),
             QStringLiteral("semi-infinite"),
             QStringLiteral("85th pct."),
             QStringLiteral("The strain at the bottom of the asphalt, two ways"),
             QStringLiteral("layered / curvature"),
             QStringLiteral("A basin and its fit"),
             QStringLiteral("The row selected in the window."),
             QStringLiteral("fit RMS %1 %").arg(QString::number(*row.fitRmsPct, 'f', 2)),
             QStringLiteral("E1 asphalt: %1 MPa").arg(QString::number(row.modulusMpa[0], 'f', 0)),
             QStringLiteral("strain (layered, \u00B5\u03B5)"),
             QStringLiteral("--backcalc --layers 25"),
         })
        EXPECT_TRUE(all.contains(wanted)) << wanted.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST(BackcalcReportCells, RoundedToWhatTheFitSupports)
{
    SurveyOptions options;
    // One 25 cm middle layer with the AsphaltInstitute fatigue model, so the moduli, strain and
    // Nf_let columns exist.
    options.backcalc = BackcalcOptions { { 25 }, {}, {} };
    options.fatigue = FatigueModel::AsphaltInstitute;
    const std::vector<SurveyColumn> columns = SurveyColumns(options, false);
    struct Case
    {
        const char *column;
        long double value;
        const char *text;
    };
    // Moduli round to whole MPa, fit RMS to two decimals, strains show in µε with one decimal
    // (0.000141253… × 10^6 = 141.25… gives 141.3, the sign kept) and Nf with three significant
    // figures and an exponent, 1234567 giving 1.23E6.
    const Case cases[] = {
        { "E1_mpa", 7236.92506591047L, "7237" },
        { "E3_mpa", 118.471127603229L, "118" },
        { "fit_rms_pct", 2.38802109701355L, "2.39" },
        { "strain_let", 0.000141253793970682L, "141.3" },
        { "strain_subgrade", -0.000317985628356087L, "-318.0" },
        { "Nf_let", 1234567.0L, "1.23E6" },
    };
    for (const Case &c : cases) {
        const int at = ColumnIndex(columns, c.column);
        ASSERT_GE(at, 0) << c.column;
        QString text;
        ASSERT_TRUE(BackcalcCellText(columns[std::size_t(at)], c.value, text)) << c.column;
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.column;
    }
    QString text;
    // R_m is no back-calculation column, so BackcalcCellText returns false for it.
    EXPECT_FALSE(BackcalcCellText(columns[std::size_t(ColumnIndex(columns, "R_m"))], 1, text));
}

TEST(BackcalcRoadLayout, StationMeansAlongTheSurveyChartsStretches)
{
    // Lane 1: stations 0, 10 (two drops), 20, then a jump to 500 the chart
    // breaks at; lane 2 beside it. Basins of a real road, fitted.
    const QByteArray csv = "station,lane,drop,stress_kpa,d0,d200,d300,d450,d600,d900,d1200,d1500,d1800\n"
                           "0,1,1,549.2,327,263,226,186,153,106,78,58,46\n"
                           "10,1,1,699.1,416,332,294,234,194,138,101,75,58\n"
                           "10,1,2,858.6,511,413,355,288,237,168,124,91,72\n"
                           "20,1,1,554.2,404,324,279,227,188,134,97,72,57\n"
                           "0,2,1,552.5,469,376,316,255,207,147,107,79,62\n"
                           "500,1,1,549.2,327,263,226,186,153,106,78,58,46\n";
    QTemporaryDir dir;
    const QString path = dir.filePath("gap.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(csv);
    file.close();
    std::vector<TSurveyFile> files;
    QString error;
    ASSERT_TRUE(LoadSurveyFiles({ path }, files, error));
    SurveyOptions options;
    options.thicknessCm = 10;
    options.backcalc = BackcalcOptions { { 25 }, {}, {} };
    const auto result = ComputeSurvey(files, options);
    // One row per data line of the file, six in all.
    ASSERT_EQ(result->rows.size(), 6u);
    const auto stretches = LayOutQuantities(*result, *result->layout, TRoadQuantities::Moduli);
    struct Case
    {
        std::vector<double> x;
        std::vector<long> rows; // each station's first row
    };
    // Lane 1 from station 0 to 20, with first rows 0, 1 and 3 since station 10's two drops are
    // rows 1 and 2; lane 1 at 500 alone after the jump, row 5; lane 2 at station 0, row 4.
    const Case cases[] = { { { 0, 10, 20 }, { 0, 1, 3 } }, { { 500 }, { 5 } }, { { 0 }, { 4 } } };
    ASSERT_EQ(stretches.size(), std::size(cases));
    for (std::size_t s = 0; s < stretches.size(); ++s) {
        EXPECT_EQ(stretches[s].x, cases[s].x) << s;
        EXPECT_EQ(stretches[s].rows, cases[s].rows) << s;
        // One series per layer: E1, E2 and E3.
        ASSERT_EQ(stretches[s].values.size(), 3u);
    }
    // Station 10's point is the mean of its two drops, layer by layer.
    for (std::size_t layer = 0; layer < 3; ++layer)
        EXPECT_DOUBLE_EQ(stretches[0].values[layer][1],
            (result->rows[1].modulusMpa[layer] + result->rows[2].modulusMpa[layer]) / 2);
    // The strains: the curvature's and the layered one, in µε.
    const auto strains = LayOutQuantities(*result, *result->layout, TRoadQuantities::Strains);
    ASSERT_EQ(strains.size(), std::size(cases));
    // Series 0 is the curvature strain and series 1 the layered one, both times 10^6 for µε; row 5
    // is station 500, the only point of the second stretch.
    EXPECT_NEAR(strains[1].values[0][0], double(*result->rows[5].strain * 1e6L), 1e-9);
    EXPECT_NEAR(strains[1].values[1][0], *result->rows[5].strainLet * 1e6, 1e-9);
    EXPECT_EQ(QuantityNames(options, TRoadQuantities::Moduli),
        QStringList({ "E1 asphalt", "E2 layer 2 (25 cm)", "E3 subgrade" }));
}

} // namespace

// The survey window's evaluation as an engineer meets it: the evaluation's
// parameters reaching the rows and the command line, the homogeneous
// sections in their table and chart, the GeoJSON export, the indices'
// statistics in the summary and the report's evaluation pages.
#include "platform/Platform.h"
#include "survey/evaluation_rows.h"
#include "survey_window_test.h"
#include "ui/survey/SurveyChart.h"
#include "ui/survey/SurveyEvaluation.h"
#include "ui/survey/SurveyTable.h"
#include "ui/survey/SurveyWindow.h"

#include <QAbstractAxis>
#include <QAction>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineSeries>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolBar>
#include <QTreeWidget>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <set>

using namespace vardel;
using namespace vardel::test;

namespace {

// Two lanes every 25 m from 0 to 975 m: lane 1 at d0 about 400 µm up to
// 475 m and about 600 µm from 500 m (one boundary, at 487.5 m), lane 2 at
// about 450 µm throughout; a little noise that repeats every three
// stations. The stations 100 and 125 of lane 2 have no position.
QByteArray SteppedSurvey(bool positions = true)
{
    QByteArray csv = "station,lane,drop,stress_kpa,d0,d200,d300,d600,d900";
    csv += positions ? ",latitude,longitude\n" : "\n";
    for (int lane = 1; lane <= 2; ++lane) {
        for (int i = 0; i < 40; ++i) {
            const double base = lane == 2 ? 450 : i < 20 ? 400 : 600;
            const double d0 = base + 6 * (i % 3 - 1);
            csv += QByteArray::number(i * 25) + ',' + QByteArray::number(lane) + ",1,700,"
                + QByteArray::number(d0) + ',' + QByteArray::number(d0 * 0.8) + ','
                + QByteArray::number(d0 * 0.65) + ',' + QByteArray::number(d0 * 0.4) + ','
                + QByteArray::number(d0 * 0.25);
            if (positions) {
                if (lane == 2 && (i == 4 || i == 5))
                    csv += ",,";
                else
                    csv += ',' + QByteArray::number(52 + i * 0.0002, 'f', 4) + ','
                        + QByteArray::number(4.9 + lane * 0.0001, 'f', 4);
            }
            csv += '\n';
        }
    }
    return csv;
}

struct EvaluationWindow : test::SurveyWindowTest
{
    TSurveyForm window;

    void ChooseSections(const char *column)
    {
        const int at = window.sectionColumn->findData(QString::fromLatin1(column));
        ASSERT_GE(at, 0) << column;
        window.sectionColumn->setCurrentIndex(at);
        ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    }
};

TEST(SurveySectionsDrawing, BoundariesLieBetweenALanesSectionsAndStepsSpanEach)
{
    const auto section = [](double from, double to, double characteristic) {
        return HomogeneousSection { from, to, 1, characteristic, 0, characteristic };
    };
    const std::vector<LaneSections> lanes = {
        { "1", { section(0, 487.5, 560), section(487.5, 950, 620), section(950, 1200, 500) } },
        { "2", { section(0, 1200, 450) } },
        { "3", {} },
        { "4", { section(25, 300, 410), section(300, 700, 430) } },
    };
    const std::vector<std::pair<double, std::size_t>> boundaries = { { 487.5, 0 }, { 950, 0 }, { 300, 3 } };
    EXPECT_EQ(SectionBoundaries(lanes), boundaries);
    const std::vector<std::pair<double, double>> steps
        = { { 0, 560 }, { 487.5, 560 }, { 487.5, 620 }, { 950, 620 }, { 950, 500 }, { 1200, 500 } };
    EXPECT_EQ(CharacteristicSteps(lanes[0]), steps);
    EXPECT_TRUE(CharacteristicSteps(lanes[2]).empty());

    struct Case
    {
        const char *column;
        TChartQuantity quantity;
    };
    for (const Case &c : { Case { "strain", TChartQuantity::Strain }, Case { "R_m", TChartQuantity::Radius },
             Case { "Nf", TChartQuantity::Life }, Case { "d0_20c", TChartQuantity::None },
             Case { "sci300", TChartQuantity::None } })
        EXPECT_EQ(ChartQuantityOf(c.column), c.quantity) << c.column;
}

// The window's rows, GeoJSON and sections against vardel-survey run with
// the window's own equivalent command line.
TEST_F(EvaluationWindow, ExportsMatchTheSurveyCommandRunWithTheWindowsArguments)
{
    const QString examples = QStringLiteral(VARDEL_EXAMPLES_DIR);
    const QString stepped = Write("stepped.csv", SteppedSurvey());
    struct Case
    {
        const char *name;
        QStringList files;
        std::function<void(TSurveyForm &)> set;
        QStringList wanted; // among the window's arguments
    };
    const Case cases[] = {
        { "the issue's run", { examples + "/survey.f25" },
            [](TSurveyForm &w) {
                w.normaliseLoad->setValue(50);
                w.seatingDrops->setValue(1);
                w.drops->setCurrentIndex(w.drops->findData(-1));
                w.indices->setChecked(true);
                w.correctTemperature->setChecked(true);
                w.sectionColumn->setCurrentIndex(w.sectionColumn->findData("d0_20c"));
            },
            { "--normalise-load", "50", "--seating-drops", "1", "--average-drops", "--indices",
                "--correct-temperature", "--homogeneous-sections", "d0_20c", "--min-section-length",
                "100" } },
        { "every evaluation parameter", { examples + "/survey.f25", examples + "/survey.csv" },
            [](TSurveyForm &w) {
                w.normaliseLoad->setValue(40);
                w.plateRadius->setValue(160);
                w.indices->setChecked(true);
                w.subgradeOffset->setValue(1200);
                w.correctTemperature->setChecked(true);
                w.asphaltTemperature->setValue(27.5);
                w.sectionColumn->setCurrentIndex(w.sectionColumn->findData("strain"));
                w.minSectionLength->setValue(50);
            },
            { "--normalise-load", "40", "--plate-radius", "160", "--indices", "--subgrade-offset", "1200",
                "--correct-temperature", "--asphalt-temperature", "27.5", "--homogeneous-sections", "strain",
                "--min-section-length", "50" } },
        { "sections on a CSV column, positions in the CSV", { stepped },
            [](TSurveyForm &w) {
                w.normaliseStress->setValue(707);
                w.sectionColumn->setCurrentIndex(w.sectionColumn->findData("d0_um"));
            },
            { "--normalise-stress", "707", "--homogeneous-sections", "d0_um" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSurveyForm w;
        ASSERT_TRUE(OpenSurvey(w, c.files));
        c.set(w);
        ASSERT_TRUE(w.WaitUntilComputed(kPatienceMs));
        const QStringList arguments = w.CommandLineArguments();
        for (qsizetype i = 0; i + 1 < c.wanted.size(); ++i) {
            if (c.wanted[i].startsWith("--") && !c.wanted[i + 1].startsWith("--")) {
                EXPECT_EQ(arguments.value(arguments.indexOf(c.wanted[i]) + 1), c.wanted[i + 1])
                    << c.wanted[i].toStdString() << " in " << arguments.join(' ').toStdString();
            }
        }
        for (const QString &option : c.wanted) {
            if (option.startsWith("--")) {
                EXPECT_TRUE(arguments.contains(option)) << option.toStdString();
            }
        }
        ASSERT_TRUE(w.Result()->evaluation);
        EXPECT_GT(w.Result()->evaluation->Sections(), 0);

        const QString csv = dir.filePath("window.csv");
        const QString geojson = dir.filePath("window.geojson");
        ASSERT_TRUE(w.ExportCsv(csv));
        ASSERT_TRUE(w.ExportGeoJson(geojson));
        for (const bool asGeoJson : { false, true }) {
            const QString expected = dir.filePath(asGeoJson ? "command.geojson" : "command.csv");
            QProcess command;
            command.setWorkingDirectory(dir.path()); // where --sections-out writes
            QStringList line = arguments;
            if (asGeoJson)
                line << "--output-format"
                     << "geojson";
            command.start(QStringLiteral(VARDEL_SURVEY_PROGRAM),
                line << "--quiet"
                     << "-o" << expected << c.files);
            ASSERT_TRUE(command.waitForFinished(kPatienceMs));
            EXPECT_LE(command.exitCode(), 1) << command.readAllStandardError().toStdString();
            const QByteArray want = ReadAll(expected);
            ASSERT_FALSE(want.isEmpty());
            EXPECT_EQ(ReadAll(asGeoJson ? geojson : csv).toStdString(), want.toStdString());
        }
        EXPECT_EQ(SectionsCsv(w.Result()->evaluation->lanes, false),
            ReadAll(dir.filePath("sections.csv")).toStdString());
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(EvaluationWindow, ALoadAndAStressToNormaliseToExcludeEachOther)
{
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", SteppedSurvey()) }));
    window.normaliseStress->setValue(700);
    window.normaliseLoad->setValue(50);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    EXPECT_EQ(window.normaliseStress->value(), 0) << "the load set last wins";
    EXPECT_EQ(window.Result()->options.normaliseLoadKn, 50.0);
    EXPECT_FALSE(window.Result()->options.normaliseStressKpa);
    EXPECT_TRUE(window.plateRadius->isEnabled());

    window.normaliseStress->setValue(650);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    EXPECT_EQ(window.normaliseLoad->value(), 0);
    EXPECT_EQ(window.Result()->options.normaliseStressKpa, 650.0);
    EXPECT_FALSE(window.Result()->options.normaliseLoadKn);
}

TEST_F(EvaluationWindow, ASectionColumnTheOptionsDoNotGiveIsOffUntilItIsBack)
{
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", SteppedSurvey()) }));
    EXPECT_LT(window.sectionColumn->findData("sci300"), 0) << "no indices asked";
    window.indices->setChecked(true);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    ChooseSections("sci300");
    ASSERT_TRUE(window.Result()->evaluation);
    EXPECT_EQ(window.Result()->evaluation->column, "sci300");
    EXPECT_TRUE(window.minSectionLength->isEnabled());

    window.indices->setChecked(false);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    EXPECT_EQ(window.sectionColumn->currentData().toString(), QString());
    EXPECT_TRUE(window.Result()->options.homogeneousColumn.empty());
    EXPECT_FALSE(window.Result()->evaluation);
    EXPECT_TRUE(window.statusBar()->currentMessage().contains("sci300"))
        << window.statusBar()->currentMessage().toStdString();
    EXPECT_FALSE(window.CommandLineArguments().contains("--homogeneous-sections"));

    window.indices->setChecked(true);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    EXPECT_EQ(window.sectionColumn->currentData().toString(), QStringLiteral("sci300"))
        << "the choice is back";
    ASSERT_TRUE(window.Result()->evaluation);

    // Another survey keeps the engineer's choice, as every parameter.
    ASSERT_TRUE(OpenSurvey(window, { Write("t.csv", SteppedSurvey(false)) }));
    EXPECT_EQ(window.Result()->options.homogeneousColumn, "sci300");
}

TEST_F(EvaluationWindow, SectionsShowInTheirTableAndChartAndAClickSelectsTheirRows)
{
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", SteppedSurvey()) }));
    struct Case
    {
        const char *column;
        const char *unit; // in the table's headings
        bool ownAxis; // a column the chart draws no line for
    };
    for (const Case &c : { Case { "d0_um", "(µm)", true }, Case { "strain", "(µε)", false } }) {
        SCOPED_TRACE(c.column);
        ChooseSections(c.column);
        ASSERT_TRUE(window.Result()->evaluation);
        const TSurveyEvaluation &evaluation = *window.Result()->evaluation;
        ASSERT_EQ(evaluation.lanes.size(), 2u);
        EXPECT_EQ(evaluation.lanes[0].sections.size(), 2u);
        EXPECT_EQ(evaluation.lanes[1].sections.size(), 1u);

        QTreeWidget *table = window.sectionsTable;
        ASSERT_EQ(table->topLevelItemCount(), 3);
        EXPECT_TRUE(table->headerItem()->text(6).contains(QString::fromUtf8(c.unit)))
            << table->headerItem()->text(6).toStdString();
        auto *tabs = window.findChild<QTabWidget *>("sideTabs");
        EXPECT_EQ(tabs->tabText(1), QStringLiteral("Sections (3)"));

        // The boundary, in lane 1's colour, and one step line per lane.
        ASSERT_EQ(window.chart->SectionBoundaryMarks().size(), 1u);
        EXPECT_EQ(window.chart->SectionBoundaryMarks()[0].first, 487.5);
        int steps = 0;
        for (QAbstractSeries *series : window.chart->chart()->series())
            steps += series->name().contains(QStringLiteral("characteristic"));
        EXPECT_EQ(steps, 2);
        bool ownAxis = false;
        for (QAbstractAxis *axis : window.chart->chart()->axes())
            ownAxis = ownAxis || axis->titleText().contains(QStringLiteral("sections"));
        EXPECT_EQ(ownAxis, c.ownAxis);

        // The first section of lane 1: stations 0 to 475 m, 20 rows.
        tabs->setCurrentIndex(1);
        QTreeWidgetItem *first = table->topLevelItem(0);
        ASSERT_EQ(first->text(0), QStringLiteral("1"));
        const QRect place = table->visualItemRect(first);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, place.center());
        const QModelIndexList selected = window.table->selectionModel()->selectedRows();
        EXPECT_EQ(selected.size(), 20);
        for (const QModelIndex &index : selected) {
            const SurveyRow &row
                = window.Result()->rows[std::size_t(window.TableModel()->SourceRow(index.row()))];
            EXPECT_EQ(row.lane, "1");
            EXPECT_LE(*row.stationM, 475);
        }
    }
}

TEST_F(EvaluationWindow, GeoJsonCountsTheRowsWithoutAPositionAndRefusesASurveyWithNone)
{
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", SteppedSurvey()) }));
    const QString path = dir.filePath("points.geojson");
    ASSERT_TRUE(window.ExportGeoJson(path));
    EXPECT_TRUE(window.statusBar()->currentMessage().contains("78 points; 2 rows without a position"))
        << window.statusBar()->currentMessage().toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(ReadAll(path), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray features = document.object().value("features").toArray();
    ASSERT_EQ(features.size(), 78);
    const QJsonObject first = features.first().toObject();
    EXPECT_EQ(first.value("geometry").toObject().value("coordinates").toArray(), QJsonArray({ 4.9001, 52.0 }))
        << "longitude first";
    EXPECT_EQ(first.value("properties").toObject().value("d0_um").toDouble(), 394.0);

    ASSERT_TRUE(OpenSurvey(window, { Write("t.csv", SteppedSurvey(false)) }));
    const QString none = dir.filePath("none.geojson");
    EXPECT_FALSE(window.ExportGeoJson(none));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("No row has a position")) << errors[0].toStdString();
    EXPECT_FALSE(QFile::exists(none));
}

TEST_F(EvaluationWindow, TheSummaryShowsTheIndicesStatisticsWhenAsked)
{
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", SteppedSurvey()) }));
    EXPECT_FALSE(window.SummaryText().contains("SCI300"));
    window.indices->setChecked(true);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    const QString text = window.SummaryText();
    // SCI300 is 0.35 d0 at every station: the smallest lane 1's 0.35 * 394.
    const SurveySummary::Statistics sci = window.Result()->summary.Of("sci300");
    ASSERT_EQ(sci.count, 80);
    EXPECT_NEAR(double(sci.min), 0.35 * 394, 1e-9);
    for (const char *line : { "SCI300 (µm):", "BDI (µm):", "BCI (µm):", "area (mm):", "subgrade Mr (MPa):" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("20 °C"));
}

TEST_F(EvaluationWindow, TheReportsEvaluationPagesComeFromTheResultShown)
{
    ASSERT_TRUE(OpenSurvey(window, { Write("s.csv", SteppedSurvey()) }));
    const QString plain = dir.filePath("plain.pdf");
    ASSERT_TRUE(window.ExportReport(plain));
    EXPECT_FALSE(PdfText(plain).contains("Homogeneous sections")) << "no evaluation asked";

    window.indices->setChecked(true);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    ChooseSections("d0_um");
    // A change whose run is cancelled: the report keeps the result shown.
    auto *geojson = window.findChild<QAction *>("exportGeoJson");
    ASSERT_NE(geojson, nullptr);
    QSemaphore gate;
    QThreadPool *pool = QThreadPool::globalInstance();
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&gate] { gate.acquire(); });
    window.minSectionLength->setValue(300);
    EXPECT_FALSE(geojson->isEnabled()) << "no export while a run goes";
    window.findChild<QPushButton *>("cancel")->click();
    gate.release(pool->maxThreadCount());
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    ASSERT_EQ(window.Result()->options.minSectionLengthM, 100);
    EXPECT_TRUE(geojson->isEnabled());

    const QString pdf = dir.filePath("report.pdf");
    ASSERT_TRUE(window.ExportReport(pdf));
    const QString text = PdfText(pdf);
    for (const char *wanted : { "Evaluation", "Statistics over the computed rows", "SCI300 (µm)",
             "Homogeneous sections on d0 (µm) (d0_um), at least 100 m long: 3 in 2 lanes",
             "Homogeneous sections of d0 (µm)", "characteristic (µm)", "487.5" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(wanted))) << wanted;
    EXPECT_FALSE(text.contains("at least 300 m"));
    // Lane 1's first section: 20 stations of 394, 400 and 406 µm.
    const HomogeneousSection &section = window.Result()->evaluation->lanes[0].sections[0];
    EXPECT_EQ(section.stations, 20);
    EXPECT_NEAR(section.mean, (7 * 394 + 7 * 400 + 6 * 406) / 20.0, 1e-9);
}

// The report's table rounds the evaluation's columns as it does the
// deflections; the CSV keeps every digit.
TEST_F(EvaluationWindow, TheReportsTableRoundsTheIndicesAsTheDeflections)
{
    ASSERT_TRUE(OpenSurvey(window, { VARDEL_EXAMPLES_DIR "/survey.f25" }));
    window.normaliseLoad->setValue(50);
    window.indices->setChecked(true);
    window.correctTemperature->setChecked(true);
    ASSERT_TRUE(window.WaitUntilComputed(kPatienceMs));
    const SurveyRow &row = window.Result()->rows[0];
    ASSERT_TRUE(row.sci300Um && row.mrMpa && row.d0At20Um && row.areaMm);
    const QString pdf = dir.filePath("report.pdf");
    ASSERT_TRUE(window.ExportReport(pdf));
    const QString text = PdfText(pdf);
    for (const auto &[value, decimals] : { std::pair { *row.sci300Um, 1 }, std::pair { *row.d0At20Um, 1 },
             std::pair { *row.areaMm, 1 }, std::pair { *row.mrMpa, 0 } }) {
        EXPECT_TRUE(text.contains(QString::number(value, 'f', decimals))) << value;
        EXPECT_FALSE(text.contains(QString::number(value, 'g', 6))) << value;
    }
}

// A command line of many options, in a folder whose name has a space and a
// quote: the report breaks it only between arguments, so every option reads
// whole and the quoted path is not cut.
TEST_F(EvaluationWindow, TheReportsCommandLineBreaksOnlyBetweenArguments)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("road's survey"));
    ASSERT_TRUE(OpenSurvey(window, { Write("road's survey/s.csv", SteppedSurvey()) }));
    window.normaliseLoad->setValue(50);
    window.seatingDrops->setValue(1);
    window.indices->setChecked(true);
    window.correctTemperature->setChecked(true);
    ChooseSections("d0_20c");
    const QString pdf = dir.filePath("report.pdf");
    ASSERT_TRUE(window.ExportReport(pdf));
    const QString text = PdfText(pdf);
    const QStringList arguments = window.CommandLineArguments();
    ASSERT_GT(arguments.join(' ').size(), 150) << "long enough to need several lines";
    for (const QString &argument : arguments) {
        if (!argument.startsWith("--"))
            continue;
        EXPECT_TRUE(text.contains(argument + ' ') || text.contains(argument + '\n'))
            << argument.toStdString();
    }
    EXPECT_TRUE(text.contains("'" + dir.filePath("road'\\''s survey/s.csv") + "'")) << text.toStdString();
}

} // namespace

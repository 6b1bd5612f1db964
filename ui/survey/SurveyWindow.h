// The survey window: a whole deflectometer survey at a glance. The files'
// rows in a table (the command line's columns and texts), strain, R and Nf
// along the station in a chart, a summary with the file's problems, and
// exports: the CSV the command line writes for the same options, and a PDF
// report. The evaluation (SurveyWindowEvaluation.cpp) adds the basin indices,
// the temperature correction, homogeneous sections and a GeoJSON export.
//
// Every change of a parameter computes the survey again at once, on a pool
// thread: the window stays responsive, a run that takes longer than half a
// second shows its progress with a Cancel button, and a run overtaken by a
// newer change is discarded when it ends. The files are read once, when they
// are opened, and kept in memory.
//
// Double-clicking a row types its h, R, L and N into the main window's boxes,
// so the main window shows that point with its drawing and digits.
#pragma once

#include "ui/survey/SurveyJob.h"

#include <QFutureWatcher>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vardel {

class TForm1;
class TSurveyBasinChart;
class TSurveyChart;
class TSurveyModuliChart;
class TSurveyTable;
class TSurveyTableModel;

class TSurveyForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TSurveyForm(QWidget *parent = nullptr);
    ~TSurveyForm() override;

    // Reads the files and computes them with the window's parameters on a
    // pool thread, and returns at once; OpenFinished says how it ended. Not
    // opened, after an error box saying why, when a file cannot be read, is
    // no survey or has no rows: the window then shows what it showed before.
    // Not opened without a box when cancelled, or while another open goes.
    // `done`, when given, gets the same answer as OpenFinished, for this open
    // alone (a refused second open does not end the first one's wait).
    void OpenSurveyAsync(const QStringList &paths, std::function<void(bool)> done = {});
    // Whether an open is under way.
    bool IsOpening() const { return FOpening; }
    // The rows as the command line writes them for the same options, written
    // beside `path` and renamed at the end. False after the error box.
    // With decimalComma, as --decimal-comma writes it: ';' between fields
    // and ',' as the decimal symbol.
    bool ExportCsv(const QString &path, bool decimalComma = false);
    // The A4 report, written beside `pdfPath` and renamed at the end, then
    // opened on the desktop. False after the error box, or when cancelled
    // (its progress shows once it takes longer than half a second).
    bool ExportReport(const QString &pdfPath);

    // Reads a sections file (from,to,h_cm[,n_cm][,e_mpa]) into the
    // parameters; an empty path drops the sections. False after the error box.
    bool LoadSections(const QString &path);

    // Where double-clicked rows go; h starts at this window's h.
    void SetMainWindow(TForm1 *form);
    // Types the row's h, R, L and N into the main window's boxes and brings
    // it to the front. False, with the reason in the status bar, when the row
    // was not computed or a value lies outside what the calculator's boxes
    // take (model/ranges.h): typed, it would be clamped or read otherwise.
    bool ShowRowInMainWindow(int viewRow);

    // The options the parameters give, and the same as vardel-survey's
    // arguments (without the files).
    SurveyOptions Options() const;
    QStringList CommandLineArguments() const;
    // The arguments that give `options` (with a sections file's path).
    static QStringList CommandLineArguments(const SurveyOptions &options, const QString &sectionsPath);
    // The parameters a result was computed with, as the report lists them
    // (name, value), the last one the equivalent command line.
    static QList<QPair<QString, QString>> ParameterTexts(const TSurveyResult &result);
    QStringList Files() const;

    std::shared_ptr<const TSurveyResult> Result() const { return FResult; }
    TSurveyTableModel *TableModel() const { return FModel; }
    bool Computing() const { return FRunning != nullptr; }
    // Waits (handling events) until no run is going; false after timeoutMs.
    bool WaitUntilComputed(int timeoutMs = 60000);
    // The summary panel's figures as text, one "name: value" a line.
    QString SummaryText() const;

    // Parameters, named as their objectName.
    QDoubleSpinBox *thickness;
    QCheckBox *neutralHalf;
    QDoubleSpinBox *neutralLine;
    QComboBox *offset;
    QComboBox *drops;
    QDoubleSpinBox *normaliseStress;
    QComboBox *fatigueModel;
    QDoubleSpinBox *modulus;
    QDoubleSpinBox *airVoids; // MEPDG's Va and Vb, the command line's defaults
    QDoubleSpinBox *binder;
    QLineEdit *project; // the project's name, for the report's title
    QToolButton *sections;
    // Results.
    TSurveyTable *table;
    TSurveyChart *chart;
    QWidget *summary;
    QTreeWidget *problems;
    // The evaluation (SurveyWindowEvaluation.cpp), at the command line's
    // defaults: a tab beside the parameters, the sections beside the problems.
    QDoubleSpinBox *normaliseLoad; // kN; 0: off (excludes normaliseStress)
    QDoubleSpinBox *plateRadius; // mm, for CSV files (F25 files give theirs)
    QSpinBox *seatingDrops;
    QCheckBox *indices;
    QDoubleSpinBox *subgradeOffset; // mm; 0: the outermost sensor
    QCheckBox *correctTemperature;
    QDoubleSpinBox *asphaltTemperature; // °C; its minimum: each row's own
    QComboBox *sectionColumn; // "none" (data empty), then the numeric columns
    QDoubleSpinBox *minSectionLength; // m
    QTreeWidget *sectionsTable;
    // The rows as `vardel-survey --output-format geojson` writes them for the
    // same options, written beside `path` and renamed at the end; rows
    // without a position are left out and counted in the status bar. False
    // after the error box (also when no row has a position).
    bool ExportGeoJson(const QString &path);
    // The evaluation's parameters a result was computed with (name, value):
    // every one, or only those that are not at their default.
    static QList<QPair<QString, QString>> EvaluationParameterTexts(const SurveyOptions &options, bool all);
    // The summarised columns of the evaluation the result has: (title, name).
    static QList<QPair<QString, QString>> EvaluationStatistics(const TSurveyResult &result);

    // The back-calculation of layer moduli (SurveyWindowBackcalc.cpp): on
    // or off, the structure as a table (layer, thickness, ν, E min, E max;
    // the asphalt takes h, the subgrade is semi-infinite; the plate's radius
    // is the evaluation's plateRadius); a cell that cannot be read is
    // named in backcalcProblem and nothing is computed with it.
    QGroupBox *backcalc;
    QTableWidget *backcalcLayers;
    QPushButton *addLayer;
    QPushButton *removeLayer;
    QLabel *backcalcProblem;
    TSurveyModuliChart *moduliChart; // a tab beside the chart
    TSurveyBasinChart *basinChart; // the current row's measured and fitted basin
    // The structure the layers table gives, or false with what is wrong
    // and where ("Subgrade, ν: ...").
    bool ReadBackcalcLayers(BackcalcOptions &options, QString &problem) const;

signals:
    // A computed result is now on show (after an open or a parameter change).
    void ResultShown();
    // An open (OpenSurveyAsync) has ended: opened, or the window kept what it had.
    void OpenFinished(bool opened);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct TRun
    {
        long generation = 0;
        QString sectionsPath; // as it was when the run started
        QFutureWatcher<std::shared_ptr<TSurveyResult>> *watcher = nullptr;
    };

    void CreateActions();
    QWidget *CreateParameters();
    QWidget *CreateSummary();
    void ConnectParameters();
    void ParametersChanged();
    void Recompute();
    TRun *Start(std::vector<TSurveyFile> files, const SurveyOptions &options);
    void RunFinished(TRun *run);
    // The open's run has ended: the files are taken, or refused.
    void FinishOpen(std::shared_ptr<TSurveyResult> result);
    void CancelRun();
    void ShowResult(std::shared_ptr<const TSurveyResult> result);
    void SizeColumns();
    void ShowSummary(const TSurveyResult &result);
    void ShowProblems(const TSurveyResult &result);
    void UpdateStatus();
    void UpdateProgress();
    // The offsets of the files in `offset`, 300 (or the nearest) chosen.
    void FillOffsets(const std::vector<TSurveyFile> &files);
    // "All drops", one item per drop number the rows have, "Mean per station".
    void FillDrops(const TSurveyResult &result);
    void OpenDialog();
    void ExportCsvDialog();
    void ExportReportDialog();
    void SectionsDialog();
    void JumpToRow(long sourceRow);
    // Selects the rows [first, last) in file order, the first one current.
    void SelectRows(long first, long last);
    // A parameter the window set by itself, said in the status bar.
    void Notice(const QString &text);
    void ProblemActivated(QTreeWidgetItem *item);
    QString FileDialogDirectory() const;
    QString SuggestedExportPath(const QString &suffix) const;
    // The evaluation (SurveyWindowEvaluation.cpp).
    QWidget *WithEvaluationParameters(QWidget *parameters);
    QWidget *WithSectionsTab(QWidget *problemsBox);
    static QWidget *Scrollable(QWidget *side);
    void ConnectEvaluation();
    void ApplyEvaluation(SurveyOptions &options) const;
    static void AppendEvaluationArguments(const SurveyOptions &options, QStringList &arguments);
    void FillSectionColumns();
    void ShowEvaluation(const TSurveyResult &result);
    void SectionActivated(QTreeWidgetItem *item);
    QAction *CreateGeoJsonAction(QMenu *file);
    void ExportGeoJsonDialog();
    // The back-calculation's share of the window (SurveyWindowBackcalc.cpp).
    QWidget *CreateBackcalcParameters();
    void CreateBackcalcViews();
    void BackcalcChanged();
    void FillBackcalcLayers(const BackcalcOptions &options);
    void ApplyBackcalcOptions(SurveyOptions &options) const;
    static void AppendBackcalcArguments(const SurveyOptions &options, QStringList &arguments);
    static void AppendBackcalcParameterTexts(
        const SurveyOptions &options, QList<QPair<QString, QString>> &texts);
    void ShowBackcalcResult();
    void ShowBackcalcRow(long sourceRow);

    QPointer<TForm1> FMainWindow;
    std::vector<TSurveyFile> FFiles;
    std::vector<Section> FSections;
    QString FSectionsPath;
    std::shared_ptr<const TSurveyResult> FResult;
    TSurveyTableModel *FModel = nullptr;
    QSplitter *FSplitter = nullptr;
    QWidget *FParameters = nullptr;
    QLabel *FSummaryLabel = nullptr;
    QLabel *FStatusCounts = nullptr;
    QLabel *FStatusFiles = nullptr;
    QProgressBar *FProgress = nullptr;
    QPushButton *FCancel = nullptr;
    QAction *FExportCsvAction = nullptr;
    QAction *FExportReportAction = nullptr;
    QTimer FProgressTimer;
    QTimer FProgressDelay;
    TRun *FRunning = nullptr; // the newest run, while it goes
    std::vector<TRun *> FStale; // runs overtaken by a newer one, still ending
    long FGeneration = 0;
    long FAwaited = -1; // the run an open waits for
    std::vector<TSurveyFile> FOpeningFiles; // the files of that open
    int FOpeningOffset = 300; // the sensor it computes with
    QString FOpeningNotice; // what it says when done
    bool FOpening = false;
    std::function<void(bool)> FOpenDone; // told when that open ends
    bool FFilling = false; // parameters being set by the window itself
    std::vector<int> FDropNumbers;
    // The engineer's own choices, kept from survey to survey. Where a survey
    // lacks the chosen sensor or drop, the window takes the nearest for that
    // survey alone and says so; the next survey gets the choice again.
    int FChosenOffset = 300;
    int FChosenDrop = 0; // 0 all drops, -1 mean per station, else that drop
    QLabel *FProblemText = nullptr; // the selected problem's whole message
    int FSizedColumns = -1; // the column count the widths were set for
    QAction *FExportGeoJsonAction = nullptr;
    QTabWidget *FSideTabs = nullptr; // the problems and the sections
    QLabel *FSectionsText = nullptr; // what the sections are on
    // The engineer's column for the sections, kept while the options or the
    // survey do not give it (the combo then shows none, and says so).
    std::string FChosenSectionColumn;
    BackcalcOptions FBackcalcLayers; // the table's last structure that could be read
    long FBasinRow = -1; // the row the basin chart shows
};

} // namespace vardel

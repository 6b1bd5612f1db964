/*
 * Builds the survey window. A scrollable side panel holds the parameters, the summary and the
 * problems, beside a vertical splitter of the table over the chart; the status bar's progress bar
 * and cancel button appear only for slow runs, and the menus and toolbar sit above. A computed
 * result enters through ShowResult, which passes it to the model, chart, summary, problems and
 * evaluation views. When the row count is unchanged, ShowResult keeps the current row and the
 * scroll position. Table double clicks and the Return key send a row's inputs to the calculator
 * window after range checks. Runs still going are cancelled when the window closes and waited for
 * when it is destroyed.
 */
#include "ui/survey/SurveyWindow.h"
#include "ui/SurveyOpener.h"

#include "model/ranges.h"
#include "ui/Unit1.h"
#include "ui/survey/SurveyChart.h"
#include "ui/survey/SurveyNumberText.h"
#include "ui/survey/SurveyTable.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace vardel {

TSurveyForm::TSurveyForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("SurveyForm"));
    setWindowTitle(tr("Deflection survey"));
    setAcceptDrops(true);

    FModel = new TSurveyTableModel(this);
    table = new TSurveyTable;
    // The table gets its model before anything connects to its selection model, because setModel
    // replaces that selection model.
    table->setModel(FModel);
    chart = new TSurveyChart;
    chart->setMinimumHeight(220);

    FSplitter = new QSplitter(Qt::Vertical);
    FSplitter->setObjectName(QStringLiteral("splitter"));
    FSplitter->addWidget(table);
    FSplitter->addWidget(chart);
    // The table takes three parts of the spare height to the chart's two, and neither can be
    // collapsed to nothing.
    FSplitter->setStretchFactor(0, 3);
    FSplitter->setStretchFactor(1, 2);
    FSplitter->setChildrenCollapsible(false);
    CreateBackcalcViews();

    auto *side = new QWidget;
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    FParameters = CreateParameters();
    FParameters = WithEvaluationParameters(FParameters);
    sideLayout->addWidget(FParameters);
    sideLayout->addWidget(CreateSummary());
    auto *problemsBox = new QGroupBox(tr("Problems in the files"));
    auto *problemsLayout = new QVBoxLayout(problemsBox);
    problems = new QTreeWidget;
    problems->setObjectName(QStringLiteral("problems"));
    problems->setColumnCount(3);
    problems->setHeaderLabels({ tr("File"), tr("Line"), tr("Message") });
    problems->setRootIsDecorated(false);
    problems->setUniformRowHeights(true);
    problems->setAlternatingRowColors(true);
    problems->header()->setStretchLastSection(true);
    problemsLayout->addWidget(problems);
    // A long message is cut in its column: the selected one is shown whole.
    FProblemText = new QLabel;
    FProblemText->setObjectName(QStringLiteral("problemText"));
    FProblemText->setWordWrap(true);
    FProblemText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FProblemText->setTextFormat(Qt::PlainText);
    problemsLayout->addWidget(FProblemText);
    // The problems box takes all spare height in the side panel.
    sideLayout->addWidget(WithSectionsTab(problemsBox), 1);

    auto *outer = new QSplitter(Qt::Horizontal);
    outer->addWidget(Scrollable(side));
    outer->addWidget(FSplitter);
    // The side panel keeps its width when the window grows; the table and chart take the rest.
    outer->setStretchFactor(0, 0);
    outer->setStretchFactor(1, 1);
    outer->setChildrenCollapsible(false);
    setCentralWidget(outer);

    FStatusCounts = new QLabel;
    FStatusCounts->setObjectName(QStringLiteral("statusCounts"));
    FStatusFiles = new QLabel;
    FProgress = new QProgressBar;
    FProgress->setRange(0, 1000);
    FProgress->setMaximumWidth(220);
    FProgress->setTextVisible(false);
    FProgress->hide();
    FCancel = new QPushButton(tr("Cancel"));
    FCancel->setObjectName(QStringLiteral("cancel"));
    FCancel->hide();
    statusBar()->addWidget(FStatusCounts, 1);
    statusBar()->addPermanentWidget(FStatusFiles);
    statusBar()->addPermanentWidget(FProgress);
    statusBar()->addPermanentWidget(FCancel);

    CreateActions();
    ConnectParameters();
    ConnectEvaluation();

    // The view row from the double click goes through the model's order inside
    // ShowRowInMainWindow.
    connect(table, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex &index) { ShowRowInMainWindow(index.row()); });
    connect(chart, &TSurveyChart::RowClicked, this, &TSurveyForm::JumpToRow);
    connect(problems, &QTreeWidget::itemClicked, this, &TSurveyForm::ProblemActivated);
    connect(problems, &QTreeWidget::itemActivated, this, &TSurveyForm::ProblemActivated);
    // The full message is kept as the tooltip of the item's third column. No current item clears
    // the label.
    connect(problems, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *item) { FProblemText->setText(item ? item->toolTip(2) : QString()); });
    connect(chart, &TSurveyChart::RowStepped, this, &TSurveyForm::JumpToRow);
    // The chart gets the current row by its place in file order, so its mark stays right after a
    // sort. Having no current row clears the mark with -1.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) {
            chart->SetCurrentRow(current.isValid() ? FModel->SourceRow(current.row()) : -1);
        });
    connect(FCancel, &QPushButton::clicked, this, &TSurveyForm::CancelRun);
    // Once the progress bar is shown, it is refreshed every 100 ms.
    FProgressTimer.setInterval(100);
    connect(&FProgressTimer, &QTimer::timeout, this, &TSurveyForm::UpdateProgress);
    // A run that ends within half a second never shows the bar. The single shot checks FRunning
    // because the run may have finished in the meantime.
    FProgressDelay.setSingleShot(true);
    FProgressDelay.setInterval(500);
    connect(&FProgressDelay, &QTimer::timeout, this, [this] {
        if (!FRunning)
            return;
        FProgress->show();
        FCancel->show();
        UpdateProgress();
        FProgressTimer.start();
    });

    // Wide enough for the table's first columns beside the parameters, and
    // never larger than the screen.
    QSize size(1280, 820);
    if (const QScreen *screen = QApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.92);
    resize(size);
    // The side panel starts 360 pixels wide. The table gets 55 % of the window height and the
    // chart 45 %, e.g. 451 and 369 pixels at a height of 820.
    outer->setSizes({ 360, size.width() - 360 });
    FSplitter->setSizes({ size.height() * 55 / 100, size.height() * 45 / 100 });
    // The status bar shows its counts before any result exists.
    UpdateStatus();
}

TSurveyForm::~TSurveyForm()
{
    // Runs still going hold only their own copies of the files; stop them
    // and wait, so no pool thread outlives the window's result types.
    if (FRunning)
        FStale.push_back(FRunning);
    FRunning = nullptr;
    // Each stale run is cancelled and disconnected from this window, so none of its signals reach
    // the window as it is destroyed. It is then waited for, and its watcher and record are
    // deleted.
    for (TRun *run : FStale) {
        run->watcher->cancel();
        run->watcher->disconnect(this);
        run->watcher->waitForFinished();
        delete run->watcher;
        delete run;
    }
    FStale.clear();
}

void TSurveyForm::CreateActions()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    QAction *open
        = file->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), tr("&Open survey..."));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, &TSurveyForm::OpenDialog);
    QAction *loadSections = file->addAction(tr("Load &sections..."));
    connect(loadSections, &QAction::triggered, this, &TSurveyForm::SectionsDialog);
    file->addSeparator();
    FExportCsvAction
        = file->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), tr("Export &CSV..."));
    FExportCsvAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(FExportCsvAction, &QAction::triggered, this, &TSurveyForm::ExportCsvDialog);
    FExportGeoJsonAction = CreateGeoJsonAction(file);
    FExportReportAction = file->addAction(
        style()->standardIcon(QStyle::SP_FileDialogDetailedView), tr("Export &report (PDF)..."));
    FExportReportAction->setShortcut(QKeySequence::Print);
    connect(FExportReportAction, &QAction::triggered, this, &TSurveyForm::ExportReportDialog);
    file->addSeparator();
    QAction *close = file->addAction(tr("&Close"));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    QAction *copy = edit->addAction(tr("&Copy rows"));
    copy->setShortcut(QKeySequence::Copy);
    // The copy shortcut is scoped to the table and its children, so the copy keys elsewhere in the
    // window stay with the focused widget.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table->addAction(copy);
    connect(copy, &QAction::triggered, table, &TSurveyTable::CopySelection);
    QAction *toMain = edit->addAction(tr("Show row in the &calculator"));
    toMain->setShortcut(QKeySequence(Qt::Key_Return));
    // Return acts only while the table itself has the focus, leaving the key to the other
    // controls.
    toMain->setShortcutContext(Qt::WidgetShortcut);
    table->addAction(toMain);
    connect(toMain, &QAction::triggered, this, [this] {
        const QModelIndex current = table->currentIndex();
        if (current.isValid())
            ShowRowInMainWindow(current.row());
    });

    QMenu *view = menuBar()->addMenu(tr("&View"));
    QAction *reset = view->addAction(tr("Show the &whole survey in the chart"));
    connect(reset, &QAction::triggered, chart, &TSurveyChart::ResetZoom);

    QToolBar *bar = addToolBar(tr("Survey"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(open);
    bar->addAction(FExportCsvAction);
    bar->addAction(FExportGeoJsonAction);
    bar->addAction(FExportReportAction);
    // The toolbar's tips name the keys that do the same.
    for (QAction *action : { open, FExportCsvAction, FExportReportAction }) {
        QString text = action->text();
        text.remove(QLatin1Char('&'));
        text.remove(QStringLiteral("..."));
        action->setToolTip(
            QStringLiteral("%1 (%2)").arg(text, action->shortcut().toString(QKeySequence::NativeText)));
    }
}

// ---- showing

void TSurveyForm::ShowResult(std::shared_ptr<const TSurveyResult> result)
{
    // The row the engineer was on stays current through a recompute (a
    // parameter change keeps the rows and their order), and so does the view.
    const QModelIndex was = table->currentIndex();
    // The current row is kept by its place in file order, so it can be found again under the new
    // sort.
    const long currentRow = was.isValid() ? FModel->SourceRow(was.row()) : -1;
    const int scrolled = table->verticalScrollBar()->value();
    const bool sameRows = FResult && result && FResult->rows.size() == result->rows.size();
    FResult = std::move(result);
    FModel->SetResult(FResult);
    // Rows count as the same when both results have as many rows. Only then is the current row
    // selected again and the scroll position restored.
    if (sameRows && currentRow >= 0) {
        const QModelIndex index = FModel->index(FModel->ViewRow(currentRow), std::max(0, was.column()));
        table->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table->verticalScrollBar()->setValue(scrolled);
    }
    // Columns are measured again only when their count changes, so widths the engineer set survive
    // a recompute with the same columns.
    if (FModel->columnCount() != FSizedColumns) {
        FSizedColumns = FModel->columnCount();
        SizeColumns();
    }
    chart->SetResult(FResult);
    ShowBackcalcResult();
    ShowSummary(*FResult);
    ShowProblems(*FResult);
    ShowEvaluation(*FResult);
    UpdateStatus();
    emit ResultShown();
}

// Each width is the header text plus 28 pixels, or the widest of the first 50 rows' shown texts
// plus 14, whichever is larger, capped at 320. For example, a header 60 pixels wide whose cells
// reach 100 gets 114.
void TSurveyForm::SizeColumns()
{
    // From the header and the first rows' texts: asking the view to size
    // to contents costs a layout pass per column.
    const QFontMetrics cells(table->font());
    const QFontMetrics heads(table->horizontalHeader()->font());
    const int rows = std::min(FModel->rowCount(), 50);
    for (int column = 0; column < FModel->columnCount(); ++column) {
        int width = heads.horizontalAdvance(FModel->headerData(column, Qt::Horizontal).toString()) + 28;
        for (int row = 0; row < rows; ++row)
            width = std::max(
                width, cells.horizontalAdvance(FModel->data(FModel->index(row, column)).toString()) + 14);
        table->setColumnWidth(column, std::min(width, 320));
    }
}

// ---- the main window

bool TSurveyForm::ShowRowInMainWindow(int viewRow)
{
    // Takes a view row. With no calculator window, a row outside the table or no result, it
    // returns false without a message.
    const long source = FModel->SourceRow(viewRow);
    if (!FMainWindow || source < 0 || !FResult)
        return false;
    const SurveyRow &row = FResult->rows[std::size_t(source)];
    const QString station = QString::fromStdString(row.station);
    // If any of h, R, L or N is missing, or the row was rejected, the row's status text is shown
    // for eight seconds.
    if (!row.hCm || !row.rM || !row.lCm || !row.nCm || row.status == RowStatus::Error) {
        statusBar()->showMessage(
            tr("This row was not computed: %1").arg(QString::fromStdString(row.statusText)), 8000);
        return false;
    }
    // Typed into boxes that clamp, a value outside their range would show
    // another point's strain without a word: refused, saying which.
    struct TInput
    {
        const char *name;
        const char *unit;
        double value;
        ValueRange range;
    };
    const TInput inputs[] = { { "h", "cm", *row.hCm, kThicknessCm }, { "R", "m", *row.rM, kRadiusM },
        { "L", "cm", *row.lCm, kBasinLengthCm }, { "N", "cm", *row.nCm, kNeutralLineCm } };
    // The first value outside its range is named together with its limits, the message stays
    // fifteen seconds, and nothing is passed on.
    for (const TInput &input : inputs) {
        if (input.range.Contains(input.value))
            continue;
        statusBar()->showMessage(tr("Station %1 is not shown in the calculator: %2 = %3 %4 lies outside "
                                    "the %5 to %6 %4 it takes.")
                                     .arg(station, QLatin1String(input.name), GeneralText(input.value, 15),
                                         QLatin1String(input.unit), GeneralText(input.range.min, 15),
                                         GeneralText(input.range.max, 15)),
            15000);
        return false;
    }
    TForm1 *form = FMainWindow;
    // The four values are handed over only when all of them pass. The calculator window is then
    // shown, raised and activated.
    form->ShowInputs(*row.hCm, *row.rM, *row.lCm, *row.nCm);
    form->show();
    form->raise();
    form->activateWindow();
    statusBar()->showMessage(tr("Station %1 is in the calculator.").arg(station), 4000);
    return true;
}

void TSurveyForm::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag is accepted only when it carries local files.
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TSurveyForm::dropEvent(QDropEvent *event)
{
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop is over: the source waits for its answer.
    QTimer::singleShot(0, this, [this, paths] { OpenSurveyAsync(paths); });
}

void TSurveyForm::closeEvent(QCloseEvent *event)
{
    // Closing cancels a run in progress before the window closes.
    CancelRun();
    QMainWindow::closeEvent(event);
}

} // namespace vardel

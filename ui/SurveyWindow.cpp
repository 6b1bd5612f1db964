#include "ui/SurveyWindow.h"

#include "controls/BMSpinEdit.h"
#include "model/number_text.h"
#include "model/ranges.h"
#include "platform/Platform.h"
#include "ui/SurveyChart.h"
#include "ui/SurveyNumberText.h"
#include "ui/SurveyReport.h"
#include "ui/SurveyTable.h"
#include "ui/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace vardel {

namespace {

constexpr int kShownProblems = 5000; // beyond this the list says how many more
constexpr double kMicro = 1e6;

QString Plural(long count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(QLocale::c().toString(qlonglong(count)), count == 1 ? one : many);
}

} // namespace

QStringList LocalFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

TSurveyForm::TSurveyForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("SurveyForm"));
    setWindowTitle(tr("Deflection survey"));
    setAcceptDrops(true);

    FModel = new TSurveyTableModel(this);
    table = new TSurveyTable;
    table->setModel(FModel);
    chart = new TSurveyChart;
    chart->setMinimumHeight(220);

    FSplitter = new QSplitter(Qt::Vertical);
    FSplitter->setObjectName(QStringLiteral("splitter"));
    FSplitter->addWidget(table);
    FSplitter->addWidget(chart);
    FSplitter->setStretchFactor(0, 3);
    FSplitter->setStretchFactor(1, 2);
    FSplitter->setChildrenCollapsible(false);

    auto *side = new QWidget;
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    FParameters = CreateParameters();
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
    sideLayout->addWidget(problemsBox, 1);

    auto *outer = new QSplitter(Qt::Horizontal);
    outer->addWidget(side);
    outer->addWidget(FSplitter);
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

    connect(table, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex &index) { ShowRowInMainWindow(index.row()); });
    connect(chart, &TSurveyChart::RowClicked, this, &TSurveyForm::JumpToRow);
    connect(problems, &QTreeWidget::itemClicked, this, &TSurveyForm::ProblemActivated);
    connect(problems, &QTreeWidget::itemActivated, this, &TSurveyForm::ProblemActivated);
    connect(problems, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *item) { FProblemText->setText(item ? item->toolTip(2) : QString()); });
    connect(chart, &TSurveyChart::RowStepped, this, &TSurveyForm::JumpToRow);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) {
            chart->SetCurrentRow(current.isValid() ? FModel->SourceRow(current.row()) : -1);
        });
    connect(FCancel, &QPushButton::clicked, this, &TSurveyForm::CancelRun);
    FProgressTimer.setInterval(100);
    connect(&FProgressTimer, &QTimer::timeout, this, &TSurveyForm::UpdateProgress);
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
    outer->setSizes({ 360, size.width() - 360 });
    FSplitter->setSizes({ size.height() * 55 / 100, size.height() * 45 / 100 });
    UpdateStatus();
}

TSurveyForm::~TSurveyForm()
{
    // Runs still going hold only their own copies of the files; stop them
    // and wait, so no pool thread outlives the window's result types.
    if (FRunning)
        FStale.push_back(FRunning);
    FRunning = nullptr;
    for (TRun *run : FStale) {
        run->cancel->store(true);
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
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    table->addAction(copy);
    connect(copy, &QAction::triggered, table, &TSurveyTable::CopySelection);
    QAction *toMain = edit->addAction(tr("Show row in the &calculator"));
    toMain->setShortcut(QKeySequence(Qt::Key_Return));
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

QWidget *TSurveyForm::CreateParameters()
{
    auto *box = new QGroupBox(tr("Parameters"));
    box->setObjectName(QStringLiteral("parameters"));
    auto *form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    const auto length = [](const char *name, double value) {
        auto *spin = new QDoubleSpinBox;
        spin->setObjectName(QString::fromLatin1(name));
        spin->setDecimals(2);
        spin->setRange(0.01, 1000);
        spin->setSingleStep(0.5);
        spin->setSuffix(QStringLiteral(" cm"));
        spin->setValue(value);
        spin->setKeyboardTracking(true);
        return spin;
    };
    thickness = length("thickness", 5.0);
    thickness->setRange(kThicknessCm.min, kThicknessCm.max);
    thickness->setToolTip(tr("Asphalt layer thickness h; a row's h_cm or a section wins"));
    form->addRow(tr("Thickness h"), thickness);

    neutralHalf = new QCheckBox(tr("N = h / 2"));
    neutralHalf->setObjectName(QStringLiteral("neutralHalf"));
    neutralHalf->setChecked(true);
    neutralLine = length("neutralLine", 2.5);
    neutralLine->setRange(kNeutralLineCm.min, kNeutralLineCm.max);
    neutralLine->setEnabled(false);
    neutralLine->setToolTip(tr("Neutral line position N, used when \"N = h / 2\" is off"));
    auto *neutral = new QWidget;
    auto *neutralLayout = new QHBoxLayout(neutral);
    neutralLayout->setContentsMargins(0, 0, 0, 0);
    neutralLayout->addWidget(neutralHalf);
    neutralLayout->addWidget(neutralLine, 1);
    form->addRow(tr("Neutral line N"), neutral);

    offset = new QComboBox;
    offset->setObjectName(QStringLiteral("offset"));
    offset->setToolTip(tr("The sensor paired with the centre one: R from d0 and this sensor, L = 2x"));
    form->addRow(tr("Sensor offset x"), offset);

    drops = new QComboBox;
    drops->setObjectName(QStringLiteral("drops"));
    form->addRow(tr("Drops"), drops);

    normaliseStress = new QDoubleSpinBox;
    normaliseStress->setObjectName(QStringLiteral("normaliseStress"));
    normaliseStress->setRange(0, 5000);
    normaliseStress->setDecimals(0);
    normaliseStress->setSingleStep(10);
    normaliseStress->setSuffix(QStringLiteral(" kPa"));
    normaliseStress->setSpecialValueText(tr("off"));
    normaliseStress->setToolTip(
        tr("Scale the deflections linearly to this stress; off keeps them as measured"));
    form->addRow(tr("Normalise stress"), normaliseStress);

    fatigueModel = new QComboBox;
    fatigueModel->setObjectName(QStringLiteral("fatigueModel"));
    fatigueModel->addItem(tr("none"), QString());
    fatigueModel->addItem(tr("Asphalt Institute (ai)"), QStringLiteral("ai"));
    fatigueModel->addItem(tr("Shell (shell)"), QStringLiteral("shell"));
    fatigueModel->addItem(tr("MEPDG bottom-up (mepdg)"), QStringLiteral("mepdg"));
    form->addRow(tr("Fatigue model"), fatigueModel);

    modulus = new QDoubleSpinBox;
    modulus->setObjectName(QStringLiteral("modulus"));
    modulus->setRange(1, 100000);
    modulus->setDecimals(0);
    modulus->setSingleStep(100);
    modulus->setValue(3000);
    modulus->setSuffix(QStringLiteral(" MPa"));
    modulus->setEnabled(false);
    modulus->setToolTip(tr("Asphalt layer modulus E; a row's e_mpa or a section wins"));
    form->addRow(tr("Modulus E"), modulus);

    // The mix MEPDG's fatigue law takes, at the command line's defaults.
    const MixVolumetrics mix;
    const auto percent = [&](const char *name, long double value, const QString &tip) {
        auto *spin = new QDoubleSpinBox;
        spin->setObjectName(QString::fromLatin1(name));
        spin->setRange(0.1, 99.9);
        spin->setDecimals(1);
        spin->setSingleStep(0.5);
        spin->setSuffix(QStringLiteral(" %"));
        spin->setValue(double(value));
        spin->setEnabled(false);
        spin->setToolTip(tip);
        return spin;
    };
    airVoids = percent("airVoids", mix.airVoidsPct, tr("Air voids Va of the asphalt mix, for MEPDG"));
    form->addRow(tr("Air voids Va"), airVoids);
    binder = percent("binder", mix.binderPct, tr("Effective binder content Vb by volume, for MEPDG"));
    form->addRow(tr("Binder Vb"), binder);

    sections = new QToolButton;
    sections->setObjectName(QStringLiteral("sections"));
    sections->setText(tr("none"));
    sections->setToolButtonStyle(Qt::ToolButtonTextOnly);
    sections->setPopupMode(QToolButton::InstantPopup);
    sections->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *menu = new QMenu(sections);
    connect(menu->addAction(tr("Load sections file...")), &QAction::triggered, this,
        &TSurveyForm::SectionsDialog);
    connect(
        menu->addAction(tr("No sections")), &QAction::triggered, this, [this] { LoadSections(QString()); });
    sections->setMenu(menu);
    sections->setToolTip(
        tr("A CSV of from,to,h_cm[,n_cm][,e_mpa] by station, for cores taken along the road"));
    form->addRow(tr("Sections"), sections);

    project = new QLineEdit;
    project->setObjectName(QStringLiteral("project"));
    project->setPlaceholderText(tr("for the report's title"));
    form->addRow(tr("Project"), project);

    FillOffsets({});
    FillDrops(TSurveyResult());
    return box;
}

QWidget *TSurveyForm::CreateSummary()
{
    auto *box = new QGroupBox(tr("Summary"));
    summary = box;
    summary->setObjectName(QStringLiteral("summary"));
    auto *layout = new QVBoxLayout(box);
    FSummaryLabel = new QLabel;
    FSummaryLabel->setObjectName(QStringLiteral("summaryText"));
    FSummaryLabel->setTextFormat(Qt::RichText);
    FSummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FSummaryLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(FSummaryLabel);
    ShowSummary(TSurveyResult());
    return box;
}

void TSurveyForm::ConnectParameters()
{
    const auto changed = [this] { ParametersChanged(); };
    connect(thickness, &QDoubleSpinBox::valueChanged, this, changed);
    connect(neutralLine, &QDoubleSpinBox::valueChanged, this, changed);
    connect(neutralHalf, &QCheckBox::toggled, this, [this](bool half) {
        neutralLine->setEnabled(!half);
        ParametersChanged();
    });
    connect(offset, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling && offset->currentData().isValid())
            FChosenOffset = offset->currentData().toInt();
        ParametersChanged();
    });
    connect(drops, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling && drops->currentData().isValid())
            FChosenDrop = drops->currentData().toInt();
        ParametersChanged();
    });
    connect(normaliseStress, &QDoubleSpinBox::valueChanged, this, changed);
    connect(fatigueModel, &QComboBox::currentIndexChanged, this, [this] {
        modulus->setEnabled(fatigueModel->currentIndex() > 0);
        const bool mepdg = fatigueModel->currentData().toString() == QLatin1String("mepdg");
        airVoids->setEnabled(mepdg);
        binder->setEnabled(mepdg);
        ParametersChanged();
    });
    connect(modulus, &QDoubleSpinBox::valueChanged, this, changed);
    connect(airVoids, &QDoubleSpinBox::valueChanged, this, changed);
    connect(binder, &QDoubleSpinBox::valueChanged, this, changed);
}

void TSurveyForm::ParametersChanged()
{
    if (FFilling)
        return;
    if (neutralHalf->isChecked()) {
        FFilling = true;
        neutralLine->setValue(thickness->value() / 2);
        FFilling = false;
    }
    Recompute();
}

SurveyOptions TSurveyForm::Options() const
{
    SurveyOptions options;
    options.thicknessCm = thickness->value();
    if (!neutralHalf->isChecked())
        options.neutralLineCm = neutralLine->value();
    options.offsetMm = offset->currentData().isValid() ? offset->currentData().toInt() : 300;
    options.sections = FSections;
    if (normaliseStress->value() > 0)
        options.normaliseStressKpa = normaliseStress->value();
    const QVariant dropChoice = drops->currentData();
    if (dropChoice.toInt() < 0)
        options.averageDrops = true;
    else
        options.drop = dropChoice.toInt();
    if (fatigueModel->currentIndex() > 0) {
        options.fatigue = FatigueModelFromName(fatigueModel->currentData().toString().toStdString());
        options.modulusMpa = modulus->value();
        options.mix.airVoidsPct = airVoids->value();
        options.mix.binderPct = binder->value();
    }
    return options;
}

QStringList TSurveyForm::CommandLineArguments() const
{
    return CommandLineArguments(Options(), FSectionsPath);
}

QStringList TSurveyForm::CommandLineArguments(const SurveyOptions &options, const QString &sectionsPath)
{
    // The command line reads numbers with a point, whatever the locale.
    const auto number = [](double value) {
        char text[kExtendedTextRoom];
        return QString::fromLatin1(text, WriteExtendedText(text, value, 15, 0, '.') - text);
    };
    QStringList arguments;
    arguments << QStringLiteral("--thickness") << number(*options.thicknessCm);
    arguments << QStringLiteral("--neutral-line")
              << (options.neutralLineCm ? number(*options.neutralLineCm) : QStringLiteral("half"));
    arguments << QStringLiteral("--offset") << QString::number(options.offsetMm);
    if (!sectionsPath.isEmpty())
        arguments << QStringLiteral("--sections") << sectionsPath;
    if (options.normaliseStressKpa)
        arguments << QStringLiteral("--normalise-stress") << number(*options.normaliseStressKpa);
    if (options.averageDrops)
        arguments << QStringLiteral("--average-drops");
    else if (options.drop > 0)
        arguments << QStringLiteral("--drop") << QString::number(options.drop);
    if (options.fatigue) {
        arguments << QStringLiteral("--fatigue")
                  << QString::fromUtf8(FatigueModelName(*options.fatigue).data(),
                         qsizetype(FatigueModelName(*options.fatigue).size()));
        arguments << QStringLiteral("--modulus") << number(*options.modulusMpa);
        if (*options.fatigue == FatigueModel::Mepdg) {
            arguments << QStringLiteral("--air-voids") << number(double(options.mix.airVoidsPct));
            arguments << QStringLiteral("--binder") << number(double(options.mix.binderPct));
        }
    }
    return arguments;
}

QStringList TSurveyForm::Files() const
{
    QStringList paths;
    for (const TSurveyFile &file : FFiles)
        paths << file.path;
    return paths;
}

void TSurveyForm::SetMainWindow(TForm1 *form)
{
    FMainWindow = form;
    if (!form)
        return;
    // h starts at the main window's h (reading a box never changes it here:
    // its text is always readable between user edits).
    const QString text = form->hspin->StripUnit(form->hspin->text());
    long double h = 0;
    if (form->hspin->ParseText(text, h) && h > 0) {
        FFilling = true;
        thickness->setValue(double(h));
        neutralLine->setValue(double(h) / 2);
        FFilling = false;
    }
}

// ---- runs

TSurveyForm::TRun *TSurveyForm::Start(std::vector<TSurveyFile> files, const SurveyOptions &options)
{
    if (FRunning) {
        // Overtaken: it ends on its own and its result is dropped.
        FRunning->cancel->store(true);
        FStale.push_back(FRunning);
        FRunning = nullptr;
    }
    auto *run = new TRun;
    run->generation = ++FGeneration;
    run->cancel = std::make_shared<std::atomic<bool>>(false);
    run->permille = std::make_shared<std::atomic<int>>(0);
    run->sectionsPath = FSectionsPath;
    run->watcher = new QFutureWatcher<std::shared_ptr<TSurveyResult>>(this);
    connect(run->watcher, &QFutureWatcherBase::finished, this, [this, run] { RunFinished(run); });
    const auto cancel = run->cancel;
    const auto permille = run->permille;
    run->watcher->setFuture(QtConcurrent::run([files = std::move(files), options, cancel, permille] {
        return ComputeSurvey(
            files, options, [permille](double fraction) { permille->store(int(fraction * 1000)); },
            cancel.get());
    }));
    FRunning = run;
    FProgress->setValue(0);
    FProgressDelay.start();
    UpdateStatus();
    return run;
}

void TSurveyForm::Recompute()
{
    if (FFiles.empty() || FOpening)
        return;
    Start(FFiles, Options());
}

void TSurveyForm::CancelRun()
{
    if (!FRunning)
        return;
    FRunning->cancel->store(true);
}

void TSurveyForm::RunFinished(TRun *run)
{
    std::shared_ptr<TSurveyResult> result = run->watcher->result();
    const bool current = run == FRunning;
    if (current)
        FRunning = nullptr;
    else
        FStale.erase(std::remove(FStale.begin(), FStale.end(), run), FStale.end());
    run->watcher->deleteLater();
    const long generation = run->generation;
    if (result)
        result->sectionsPath = run->sectionsPath;
    delete run;

    if (!FRunning) {
        FProgressDelay.stop();
        FProgressTimer.stop();
        FProgress->hide();
        FCancel->hide();
    }
    if (generation == FAwaited) {
        FAwaitedResult = result; // OpenSurvey decides
        FAwaited = -1;
        UpdateStatus();
        return;
    }
    if (!current || !result || result->cancelled) {
        UpdateStatus();
        return;
    }
    ShowResult(result);
}

bool TSurveyForm::WaitUntilComputed(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (FRunning || FAwaited >= 0) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void TSurveyForm::UpdateProgress()
{
    if (FRunning)
        FProgress->setValue(FRunning->permille->load());
}

// ---- opening

bool TSurveyForm::OpenSurvey(const QStringList &paths)
{
    if (FOpening || paths.isEmpty())
        return false;
    std::vector<TSurveyFile> files;
    QString error;
    if (!LoadSurveyFiles(paths, files, error)) {
        platform::ShowErrorBox(platform::ApplicationTitle(), tr("Cannot open the survey.\n%1").arg(error));
        return false;
    }

    // The engineer's sensor where the files have it, else the nearest one
    // for these files alone; every drop first, so the drop numbers are known.
    SurveyOptions options = Options();
    options.drop = 0;
    options.averageDrops = false;
    options.offsetMm = FChosenOffset;
    std::vector<int> offsets;
    for (const TSurveyFile &file : files)
        for (int x : SensorOffsets(*file.bytes))
            if (x > 0)
                offsets.push_back(x);
    QString offsetNotice;
    if (!offsets.empty() && std::find(offsets.begin(), offsets.end(), FChosenOffset) == offsets.end()) {
        const int chosen = FChosenOffset;
        const auto nearest = std::min_element(offsets.begin(), offsets.end(),
            [chosen](int a, int b) { return std::abs(a - chosen) < std::abs(b - chosen); });
        options.offsetMm = *nearest;
        offsetNotice = tr("No sensor at %1 mm in this survey: R is taken with the one at %2 mm.")
                           .arg(FChosenOffset)
                           .arg(options.offsetMm);
    }

    FOpening = true;
    FParameters->setEnabled(false);
    TRun *run = Start(files, options);
    FAwaited = run->generation;
    FAwaitedResult.reset();
    while (FAwaited >= 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    FParameters->setEnabled(true);
    FOpening = false;
    std::shared_ptr<TSurveyResult> result = std::move(FAwaitedResult);
    FAwaitedResult.reset();

    if (!result || result->cancelled) {
        UpdateStatus();
        return false;
    }
    if (result->readable && result->rows.empty()) {
        platform::ShowErrorBox(platform::ApplicationTitle(),
            tr("The survey has no rows; the window keeps what it showed.\n%1").arg(paths.join('\n')));
        UpdateStatus();
        return false;
    }
    if (!result->readable) {
        QStringList reasons;
        for (const Problem &problem : result->problems)
            if (reasons.size() < 5)
                reasons << QString::fromStdString(ProblemText(problem));
        platform::ShowErrorBox(platform::ApplicationTitle(),
            tr("Cannot open the survey.\n%1")
                .arg(reasons.isEmpty() ? tr("The file is not a survey.") : reasons.join('\n')));
        UpdateStatus();
        return false;
    }

    FFiles = std::move(files);
    FFilling = true;
    FillOffsets(FFiles);
    const int at = offset->findData(options.offsetMm);
    if (at >= 0)
        offset->setCurrentIndex(at);
    FillDrops(*result);
    drops->setCurrentIndex(drops->findData(0)); // what this run computed
    FFilling = false;
    QStringList names;
    for (const TSurveyFile &file : FFiles)
        names << QFileInfo(file.path).fileName();
    setWindowTitle(tr("%1 - Deflection survey").arg(names.join(QStringLiteral(", "))));
    FSizedColumns = -1; // widths from this survey's rows
    ShowResult(result);

    // The engineer's choice of drops, where this survey has that drop.
    QString dropNotice;
    if (FChosenDrop != 0) {
        const int at = drops->findData(FChosenDrop);
        if (at >= 0) {
            FFilling = true;
            drops->setCurrentIndex(at);
            FFilling = false;
            Recompute();
        } else {
            dropNotice = tr("No drop %1 in this survey: all drops are shown.").arg(FChosenDrop);
        }
    }
    const QString notice = QStringList { offsetNotice, dropNotice }.join(QLatin1Char(' ')).trimmed();
    if (!notice.isEmpty())
        Notice(notice);
    return true;
}

void TSurveyForm::Notice(const QString &text)
{
    statusBar()->showMessage(text, 15000);
}

void TSurveyForm::FillOffsets(const std::vector<TSurveyFile> &files)
{
    const bool wasFilling = FFilling;
    FFilling = true;
    const QVariant previous = offset->currentData();
    std::set<int> all;
    for (const TSurveyFile &file : files)
        for (int x : SensorOffsets(*file.bytes))
            if (x > 0)
                all.insert(x);
    if (all.empty())
        all = { 200, 300, 450, 600, 900, 1200, 1500 }; // the usual geophone places
    offset->clear();
    for (int x : all)
        offset->addItem(tr("%1 mm").arg(x), x);
    int at = offset->findData(previous.isValid() ? previous : QVariant(300));
    if (at < 0)
        at = offset->findData(300);
    offset->setCurrentIndex(std::max(0, at));
    FFilling = wasFilling;
}

void TSurveyForm::FillDrops(const TSurveyResult &result)
{
    // Drop numbers are taken from a run over every drop; a run of one drop or
    // of station means keeps the list it has.
    if (!result.options.averageDrops && result.options.drop == 0)
        FDropNumbers = result.dropNumbers;
    const bool wasFilling = FFilling;
    FFilling = true;
    const int previous = drops->currentData().isValid() ? drops->currentData().toInt() : 0;
    drops->clear();
    drops->addItem(tr("All drops"), 0);
    for (int number : FDropNumbers)
        drops->addItem(tr("Drop %1 only").arg(number), number);
    drops->addItem(tr("Mean per station"), -1);
    const int at = drops->findData(previous);
    drops->setCurrentIndex(at >= 0 ? at : 0);
    FFilling = wasFilling;
}

// ---- showing

void TSurveyForm::ShowResult(std::shared_ptr<const TSurveyResult> result)
{
    // The row the engineer was on stays current through a recompute (a
    // parameter change keeps the rows and their order), and so does the view.
    const QModelIndex was = table->currentIndex();
    const long currentRow = was.isValid() ? FModel->SourceRow(was.row()) : -1;
    const int scrolled = table->verticalScrollBar()->value();
    const bool sameRows = FResult && result && FResult->rows.size() == result->rows.size();
    FResult = std::move(result);
    FModel->SetResult(FResult);
    if (sameRows && currentRow >= 0) {
        const QModelIndex index = FModel->index(FModel->ViewRow(currentRow), std::max(0, was.column()));
        table->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table->verticalScrollBar()->setValue(scrolled);
    }
    if (FModel->columnCount() != FSizedColumns) {
        FSizedColumns = FModel->columnCount();
        SizeColumns();
    }
    chart->SetResult(FResult);
    ShowSummary(*FResult);
    ShowProblems(*FResult);
    UpdateStatus();
    emit ResultShown();
}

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

void TSurveyForm::ShowSummary(const TSurveyResult &result)
{
    const SurveySummary &s = result.summary;
    const SurveySummary::Statistics strain = s.Strain();
    const SurveySummary::Statistics radius = s.Radius();
    QString html = QStringLiteral("<table cellspacing='0' cellpadding='2'>");
    QStringList text;
    const auto count = [&](const QString &name, long value, const char *colour) {
        html += QStringLiteral("<tr><td>%1</td><td align='right'><b%3>%2</b></td></tr>")
                    .arg(name, QLocale::c().toString(qlonglong(value)),
                        value > 0 && colour ? QStringLiteral(" style='background:%1'").arg(colour)
                                            : QString());
        text << QStringLiteral("%1: %2").arg(name).arg(value);
    };
    count(tr("Rows"), s.Rows(), nullptr);
    count(tr("Computed"), s.Computed(), nullptr);
    count(tr("Warnings"), s.Warnings(), "#ffeb99");
    count(tr("Rejected"), s.Rejected(), "#f6b8b3");
    html += QStringLiteral(
        "</table><br><table cellspacing='0' cellpadding='2'>"
        "<tr><th></th><th align='right'>%1</th><th align='right'>%2</th><th align='right'>%3</th>"
        "<th align='right'>%4</th><th align='right'>%5</th></tr>")
                .arg(tr("mean"), tr("sd"), tr("min"), tr("max"), tr("char."));
    const auto statistics = [&](const QString &name, const SurveySummary::Statistics &st, long double scale) {
        QStringList values;
        if (st.count > 0)
            for (long double v : { st.mean, st.sd, st.min, st.max, st.characteristic })
                values << FixedText(v * scale, 1);
        else
            values = QStringList(5, QStringLiteral("-"));
        html += QStringLiteral("<tr><td>%1</td>").arg(name);
        for (const QString &v : values)
            html += QStringLiteral("<td align='right'>%1</td>").arg(v);
        html += QStringLiteral("</tr>");
        text << QStringLiteral("%1: %2").arg(name, values.join(QLatin1Char(' ')));
    };
    statistics(tr("Strain (µε)"), strain, kMicro);
    statistics(tr("R (m)"), radius, 1);
    html += QStringLiteral("</table><p style='color:gray'>%1</p>").arg(tr("char. = mean + 1.645 sd"));
    if (result.options.fatigue) {
        const auto nf = s.SmallestNf();
        const QString value = nf ? GeneralText(*nf, 4) : QStringLiteral("-");
        html += QStringLiteral("<p>%1: <b>%2</b></p>").arg(tr("Smallest Nf"), value);
        text << QStringLiteral("%1: %2").arg(tr("Smallest Nf"), value);
    }
    FSummaryLabel->setText(html);
    FSummaryLabel->setProperty("plainText", text.join(QLatin1Char('\n')));
}

QString TSurveyForm::SummaryText() const
{
    return FSummaryLabel->property("plainText").toString();
}

void TSurveyForm::ShowProblems(const TSurveyResult &result)
{
    problems->setUpdatesEnabled(false);
    problems->clear();
    FProblemText->clear();
    QList<QTreeWidgetItem *> items;
    const int shown = std::min<int>(kShownProblems, int(result.problems.size()));
    for (int i = 0; i < shown; ++i) {
        const Problem &p = result.problems[std::size_t(i)];
        auto *item = new QTreeWidgetItem;
        item->setText(0, QFileInfo(QString::fromStdString(p.file)).fileName());
        item->setToolTip(0, QString::fromStdString(p.file));
        item->setText(1,
            p.line > 0
                ? (p.column > 0 ? QStringLiteral("%1:%2").arg(p.line).arg(p.column) : QString::number(p.line))
                : QString());
        item->setText(2, QString::fromStdString(p.message));
        const QString whole = QString::fromStdString(ProblemText(p));
        for (int column = 0; column < 3; ++column)
            item->setToolTip(column, whole);
        item->setData(0, Qt::UserRole, i);
        items << item;
    }
    if (std::size_t(shown) < result.problems.size()) {
        auto *more = new QTreeWidgetItem;
        more->setText(2, tr("... and %1 more").arg(result.problems.size() - std::size_t(shown)));
        more->setData(0, Qt::UserRole, qlonglong(-1));
        items << more;
    }
    problems->addTopLevelItems(items);
    problems->resizeColumnToContents(0);
    problems->resizeColumnToContents(1);
    problems->setUpdatesEnabled(true);
}

void TSurveyForm::UpdateStatus()
{
    if (!FResult) {
        FStatusCounts->setText(FRunning
                ? tr("Computing...")
                : tr("Open a survey (F25 or CSV) with Ctrl+O, or drop its files here."));
    } else {
        const SurveySummary &s = FResult->summary;
        QString text = QStringLiteral("%1 · %2 · %3 · %4")
                           .arg(Plural(s.Rows(), "row", "rows"), Plural(s.Computed(), "computed", "computed"),
                               Plural(s.Warnings(), "warning", "warnings"),
                               Plural(s.Rejected(), "rejected", "rejected"));
        if (!FResult->readable)
            text += tr(" · a file could not be read with these parameters (see Problems)");
        if (FRunning)
            text += tr(" · computing...");
        FStatusCounts->setText(text);
    }
    QStringList names;
    for (const TSurveyFile &file : FFiles)
        names << QFileInfo(file.path).fileName();
    FStatusFiles->setText(names.join(QStringLiteral(", ")));
    // While a run goes the exports wait: what they write must be what shows.
    const bool haveRows = FResult && !FResult->rows.empty() && !FRunning;
    FExportCsvAction->setEnabled(haveRows);
    FExportReportAction->setEnabled(haveRows);
}

void TSurveyForm::JumpToRow(long sourceRow)
{
    const int view = FModel->ViewRow(sourceRow);
    if (view < 0)
        return;
    const QModelIndex index = FModel->index(view, 0);
    table->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TSurveyForm::SelectRows(long first, long last)
{
    QItemSelection selection;
    for (long row = first; row < last; ++row) {
        const int view = FModel->ViewRow(row);
        if (view >= 0)
            selection.select(FModel->index(view, 0), FModel->index(view, FModel->columnCount() - 1));
    }
    const int view = FModel->ViewRow(first);
    if (view < 0)
        return;
    const QModelIndex index = FModel->index(view, 0);
    table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    table->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TSurveyForm::ProblemActivated(QTreeWidgetItem *item)
{
    if (!item || !FResult)
        return;
    const int index = item->data(0, Qt::UserRole).toInt();
    if (index < 0 || std::size_t(index) >= FResult->problems.size())
        return;
    const Problem &problem = FResult->problems[std::size_t(index)];
    const auto [first, last] = FResult->TestPointRows(problem.file, problem.line);
    if (first >= 0)
        SelectRows(first, last);
    else
        statusBar()->showMessage(tr("No row belongs to that line."), 3000);
}

// ---- the main window

bool TSurveyForm::ShowRowInMainWindow(int viewRow)
{
    const long source = FModel->SourceRow(viewRow);
    if (!FMainWindow || source < 0 || !FResult)
        return false;
    const SurveyRow &row = FResult->rows[std::size_t(source)];
    const QString station = QString::fromStdString(row.station);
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
    form->ShowInputs(*row.hCm, *row.rM, *row.lCm, *row.nCm);
    form->show();
    form->raise();
    form->activateWindow();
    statusBar()->showMessage(tr("Station %1 is in the calculator.").arg(station), 4000);
    return true;
}

// ---- sections

bool TSurveyForm::LoadSections(const QString &path)
{
    if (path.isEmpty()) {
        FSections.clear();
        FSectionsPath.clear();
        sections->setText(tr("none"));
        Recompute();
        return true;
    }
    std::ifstream in(path.toStdString(), std::ios::binary);
    if (!in) {
        QFile probe(path);
        probe.open(QIODevice::ReadOnly);
        platform::ShowErrorBox(platform::ApplicationTitle(),
            tr("Cannot read the sections file.\n%1: %2").arg(path, probe.errorString()));
        return false;
    }
    std::vector<Section> loaded;
    QStringList reasons;
    const bool ok = ReadSections(in, path.toStdString(), loaded, [&](const Problem &problem) {
        if (reasons.size() < 8)
            reasons << QString::fromStdString(ProblemText(problem));
    });
    if (!ok) {
        platform::ShowErrorBox(platform::ApplicationTitle(),
            tr("The sections file has lines that cannot be read; the sections were not changed.\n%1")
                .arg(reasons.join('\n')));
        return false;
    }
    FSections = std::move(loaded);
    FSectionsPath = path;
    sections->setText(tr("%1 (%2)").arg(QFileInfo(path).fileName()).arg(FSections.size()));
    Recompute();
    return true;
}

// ---- exports

bool TSurveyForm::ExportCsv(const QString &path, bool decimalComma)
{
    WaitUntilComputed();
    if (!FResult) {
        platform::ShowErrorBox(platform::ApplicationTitle(), tr("There is no survey to export."));
        return false;
    }
    SurveyOptions options = FResult->options;
    options.decimalComma = decimalComma;
    const RowWriter writer(options, FResult->withExtraColumns);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        platform::ShowErrorBox(
            platform::ApplicationTitle(), tr("Cannot write %1.\n%2").arg(path, file.errorString()));
        return false;
    }
    std::string block = writer.HeaderLine();
    for (const SurveyRow &row : FResult->rows) {
        block += writer.RowLine(row);
        if (block.size() > (1 << 20)) {
            file.write(block.data(), qint64(block.size()));
            block.clear();
        }
    }
    file.write(block.data(), qint64(block.size()));
    if (!file.commit()) {
        platform::ShowErrorBox(
            platform::ApplicationTitle(), tr("Cannot write %1.\n%2").arg(path, file.errorString()));
        return false;
    }
    statusBar()->showMessage(tr("Exported %1").arg(QDir::toNativeSeparators(path)), 5000);
    return true;
}

QList<QPair<QString, QString>> TSurveyForm::ParameterTexts(const TSurveyResult &result)
{
    const SurveyOptions &options = result.options;
    QList<QPair<QString, QString>> texts;
    const auto number = [](double value) { return GeneralText(value, 15); };
    texts << qMakePair(tr("Thickness h"), tr("%1 cm").arg(number(options.thicknessCm.value_or(0))));
    texts << qMakePair(tr("Neutral line N"),
        options.neutralLineCm ? tr("%1 cm").arg(number(*options.neutralLineCm)) : tr("h / 2"));
    texts << qMakePair(tr("Sensor offset x"),
        tr("%1 mm (L = %2 cm)").arg(options.offsetMm).arg(number(options.offsetMm / 5.0)));
    texts << qMakePair(tr("Drops"),
        options.averageDrops   ? tr("Mean per station")
            : options.drop > 0 ? tr("Drop %1 only").arg(options.drop)
                               : tr("All drops"));
    texts << qMakePair(tr("Normalise stress"),
        options.normaliseStressKpa ? tr("%1 kPa").arg(number(*options.normaliseStressKpa)) : tr("off"));
    const auto modelName = [&] {
        const std::string_view name = FatigueModelName(*options.fatigue);
        return QString::fromUtf8(name.data(), qsizetype(name.size()));
    };
    texts << qMakePair(tr("Fatigue model"),
        options.fatigue ? tr("%1, E = %2 MPa").arg(modelName(), number(options.modulusMpa.value_or(0)))
                        : tr("none"));
    texts << qMakePair(tr("Sections"), result.sectionsPath.isEmpty() ? tr("none") : result.sectionsPath);
    // Shell-quoted, the files as the CSV's file column holds them.
    QStringList command { QStringLiteral("vardel-survey") };
    command << CommandLineArguments(options, result.sectionsPath);
    command << result.files;
    for (QString &argument : command)
        argument = ShellQuoted(argument);
    texts << qMakePair(tr("Command line"), command.join(QLatin1Char(' ')));
    return texts;
}

bool TSurveyForm::ExportReport(const QString &pdfPath)
{
    WaitUntilComputed();
    if (!FResult) {
        platform::ShowErrorBox(platform::ApplicationTitle(), tr("There is no survey to report."));
        return false;
    }
    TSurveyReport report;
    // Everything from the result on show, never from the parameters as they
    // stand: after a cancelled run they differ from what the table holds.
    report.files = FResult->files;
    report.project = project->text();
    report.titleBlock = SurveyTitleTexts(FFiles);
    report.created = QDateTime::currentDateTime();
    report.parameters = ParameterTexts(*FResult);
    report.result = FResult;
    report.paintChart = [this](QPainter &painter, const QRectF &target) {
        // A chart of its own at the page's shape, the whole survey in view,
        // drawn at a screen-like size and scaled onto the page so its fonts
        // keep their proportions.
        TSurveyChart print;
        print.setAttribute(Qt::WA_DontShowOnScreen);
        print.resize(QSize(1100, int(1100 * target.height() / target.width())));
        print.show(); // laid out at that size, never on the screen
        QCoreApplication::sendPostedEvents(print.chart(), QEvent::LayoutRequest);
        print.SetResult(FResult);
        QCoreApplication::sendPostedEvents(print.chart(), QEvent::LayoutRequest);
        print.render(&painter, target, QRect(QPoint(0, 0), print.size()), Qt::KeepAspectRatio);
    };

    QSaveFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly)) {
        platform::ShowErrorBox(
            platform::ApplicationTitle(), tr("Cannot write %1.\n%2").arg(pdfPath, file.errorString()));
        return false;
    }
    // A long table takes a while (about 45 rows a page): progress and Cancel.
    QProgressDialog progress(tr("Writing the report..."), tr("Cancel"), 0, 1000, this);
    progress.setWindowTitle(tr("Export report"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    QString error;
    const bool written = WriteSurveyReport(&file, report, error, [&progress](double done) {
        progress.setValue(int(done * 1000));
        return !progress.wasCanceled();
    });
    progress.reset();
    if (!written && error.isEmpty()) {
        file.cancelWriting(); // cancelled: nothing under the final name
        return false;
    }
    if (!written || !file.commit()) {
        if (written)
            error = file.errorString();
        file.cancelWriting();
        platform::ShowErrorBox(platform::ApplicationTitle(), tr("Cannot write %1.\n%2").arg(pdfPath, error));
        return false;
    }
    statusBar()->showMessage(tr("Report written to %1").arg(QDir::toNativeSeparators(pdfPath)), 5000);
    platform::ShellOpen(pdfPath);
    return true;
}

// ---- dialogs, drops, closing

QString TSurveyForm::FileDialogDirectory() const
{
    return FFiles.empty() ? QDir::currentPath() : QFileInfo(FFiles.front().path).absolutePath();
}

void TSurveyForm::OpenDialog()
{
    const QStringList paths = QFileDialog::getOpenFileNames(this, tr("Open survey"), FileDialogDirectory(),
        tr("Surveys (*.f25 *.F25 *.csv *.CSV *.txt);;F25 files (*.f25 *.F25);;CSV files (*.csv *.CSV);;All "
           "files (*)"));
    if (!paths.isEmpty())
        OpenSurvey(paths);
}

void TSurveyForm::SectionsDialog()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Load sections"), FileDialogDirectory(), tr("CSV files (*.csv *.CSV *.txt);;All files (*)"));
    if (!path.isEmpty())
        LoadSections(path);
}

QString TSurveyForm::SuggestedExportPath(const QString &suffix) const
{
    // Named after the first survey, beside where the last dialog was.
    const QString base
        = FFiles.empty() ? QStringLiteral("survey") : QFileInfo(FFiles.front().path).completeBaseName();
    return FileDialogDirectory() + QLatin1Char('/') + base + suffix;
}

void TSurveyForm::ExportCsvDialog()
{
    const QString point = tr("CSV files, decimal point (*.csv)");
    const QString comma = tr("CSV files, decimal comma and ';' (*.csv)");
    // The locale's symbol first, as the calculator's boxes show numbers.
    QString chosen = DecimalSymbol() == ',' ? comma : point;
    const QString path = QFileDialog::getSaveFileName(this, tr("Export CSV"),
        SuggestedExportPath(QStringLiteral("-strain.csv")), point + QStringLiteral(";;") + comma, &chosen);
    if (!path.isEmpty())
        ExportCsv(path, chosen == comma);
}

void TSurveyForm::ExportReportDialog()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Export report"),
        SuggestedExportPath(QStringLiteral("-report.pdf")), tr("PDF files (*.pdf)"));
    if (!path.isEmpty())
        ExportReport(path);
}

void TSurveyForm::dragEnterEvent(QDragEnterEvent *event)
{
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
    QTimer::singleShot(0, this, [this, paths] { OpenSurvey(paths); });
}

void TSurveyForm::closeEvent(QCloseEvent *event)
{
    CancelRun();
    QMainWindow::closeEvent(event);
}

} // namespace vardel

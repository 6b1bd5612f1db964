// The survey window's back-calculation: its parameters (on or off, the
// structure as a small table of layers, the plate's radius), what they give
// as options and as the command line's arguments, and its views: the layer
// moduli along the road in a tab beside the chart, and the current row's
// measured and fitted basin beside them.
//
// The structure follows the window's one rule for parameters: it is the
// engineer's choice and stays as it is from survey to survey. A cell that
// cannot be read is marked, named under the table, and left out: the survey
// stays computed with the last structure that could be read.
#include "ui/survey/SurveyWindow.h"

#include "elastic/layered.h"
#include "model/number_text.h"
#include "survey/backcalc_columns.h"
#include "ui/survey/SurveyBasinChart.h"
#include "ui/survey/SurveyModuliChart.h"
#include "ui/survey/SurveyNumberText.h"
#include "ui/survey/SurveyTable.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <charconv>

namespace vardel {

namespace {

// The table's column indices, in the order of the header labels set in CreateBackcalcParameters
// and of the names ReadLayerTable uses in its messages; the three lists must change together.
enum { kLayerColumn, kThicknessColumn, kPoissonColumn, kMinColumn, kMaxColumn };
// The thickness in cm that Add layer gives a new layer until the engineer types another.
constexpr double kNewLayerCm = 20;

// A number as the engineer types it: the process's decimal symbol or a point.
bool CellNumber(const QTableWidgetItem *item, double &value)
{
    // A cell that was never set reads as no number, the same as an empty text does below.
    if (!item)
        return false;
    std::string text = item->text().trimmed().toStdString();
    // Both the process's decimal symbol and a comma become a point, so "1,5" reads as 1.5
    // whichever symbol the process uses; std::from_chars itself takes only a point.
    for (char &c : text)
        if (c == DecimalSymbol() || c == ',')
            c = '.';
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be used: "12 cm" stops at the space and is refused. isfinite refuses the
    // "inf" and "nan" texts that from_chars accepts.
    return error == std::errc() && stop == end && !text.empty() && std::isfinite(value);
}

// Numbers as the command line reads them back: a point, 15 digits.
QString ArgumentNumber(double value)
{
    // The text's length is the distance from its start to the end pointer WriteExtendedText
    // returns; the buffer is never read as a terminated string.
    char text[kExtendedTextRoom];
    return QString::fromLatin1(text, WriteExtendedText(text, value, 15, 0, '.') - text);
}

// Row 0 is the asphalt and the last row the subgrade. With four rows the two between are "Layer 2"
// and "Layer 3", numbered by row from one. The asphalt test comes first, so a single row is the
// asphalt.
QString LayerName(int layer, int layers)
{
    if (layer == 0)
        return QStringLiteral("Asphalt");
    if (layer == layers - 1)
        return QStringLiteral("Subgrade");
    return QStringLiteral("Layer %1").arg(layer + 1);
}

// The structure the table holds, or the first cell that cannot be read:
// its row and column and what is wrong with it.
bool ReadLayerTable(
    const QTableWidget *table, BackcalcOptions &options, QString &problem, int &badRow, int &badColumn)
{
    // Built apart and moved out only when every check passes, so `options` is left as it was on
    // any failure.
    BackcalcOptions read;
    const int layers = table->rowCount();
    // Records the cell and builds a message such as "Layer 2, thickness: a thickness in cm above 0
    // (“abc”)", quoting the cell's text only when it has some. It returns false, so `return
    // fail(...)` ends the read.
    const auto fail = [&](int row, int column, const QString &what) {
        badRow = row;
        badColumn = column;
        const QTableWidgetItem *item = table->item(row, column);
        const QString text = item ? item->text().trimmed() : QString();
        static const char *const kNames[] = { "layer", "thickness", "\u03BD", "E min", "E max" };
        problem = QStringLiteral("%1, %2: %3")
                      .arg(LayerName(row, layers), QString::fromUtf8(kNames[column]), what);
        if (!text.isEmpty())
            problem += QStringLiteral(" (\u201C%1\u201D)").arg(text);
        return false;
    };
    for (int row = 0; row < layers; ++row) {
        double value = 0;
        // Only the rows between take a thickness: the asphalt's is h and the subgrade has none, so
        // layersCm has two entries fewer than the table has rows.
        if (row > 0 && row < layers - 1) {
            // !(value > 0) refuses 0 and negatives; 10000 cm is the largest thickness taken.
            if (!CellNumber(table->item(row, kThicknessColumn), value) || !(value > 0) || value > 10000)
                return fail(row, kThicknessColumn, QStringLiteral("a thickness in cm above 0"));
            read.layersCm.push_back(value);
        }
        // 0.5 itself is refused, and so is a negative ratio.
        if (!CellNumber(table->item(row, kPoissonColumn), value) || value < 0 || value >= 0.5)
            return fail(
                row, kPoissonColumn, QStringLiteral("a Poisson's ratio from 0 up to, not including, 0.5"));
        read.poisson.push_back(value);
        double min = 0, max = 0;
        if (!CellNumber(table->item(row, kMinColumn), min) || !(min > 0))
            return fail(row, kMinColumn, QStringLiteral("a modulus in MPa above 0"));
        if (!CellNumber(table->item(row, kMaxColumn), max) || !(max > 0))
            return fail(row, kMaxColumn, QStringLiteral("a modulus in MPa above 0"));
        // Equal bounds pass. Only a least above the greatest is refused, and it is the E max cell
        // that gets marked.
        if (min > max)
            return fail(row, kMaxColumn, QStringLiteral("the greatest modulus is below the least"));
        read.boundsMpa.emplace_back(min, max);
    }
    // The command line's own checks, on the same values as it would read them.
    BackcalcOptions checked;
    std::string expected;
    QStringList cm, nu, bounds;
    // The values are written as the arguments would carry them, with a point and 15 digits, so the
    // parser sees the numbers vardel-survey would read from them.
    for (double v : read.layersCm)
        cm << ArgumentNumber(v);
    for (double v : read.poisson)
        nu << ArgumentNumber(v);
    for (const auto &[min, max] : read.boundsMpa)
        bounds << ArgumentNumber(min) + QLatin1Char(':') + ArgumentNumber(max);
    const std::pair<const char *, QString> lists[] = { { "--layers", cm.join(',') },
        { "--poisson", nu.join(',') }, { "--modulus-bounds", bounds.join(',') } };
    for (const auto &[name, value] : lists)
        if (!survey::ReadBackcalcOption(name, value.toStdString(), checked, expected)) {
            // A problem found here belongs to no single cell: BackcalcChanged marks no cell and
            // shows only the text.
            badRow = badColumn = -1;
            problem = QString::fromStdString(expected);
            return false;
        }
    if (const std::string wrong = survey::CheckBackcalcOptions(checked); !wrong.empty()) {
        badRow = badColumn = -1;
        problem = QString::fromStdString(wrong);
        return false;
    }
    // `read` is kept, not `checked`: these are the table's own values at full precision.
    options = std::move(read);
    return true;
}

} // namespace

QWidget *TSurveyForm::CreateBackcalcParameters()
{
    // The box's check is the on/off switch. Unchecked, only its title shows, because the content
    // widget is hidden.
    backcalc = new QGroupBox(tr("Layer moduli (back-calculation)"));
    backcalc->setObjectName(QStringLiteral("backcalc"));
    backcalc->setCheckable(true);
    backcalc->setChecked(false);
    backcalc->setToolTip(tr("Fit the modulus of every layer to each measured basin with a layered-elastic "
                            "model, and compute the strains of the fitted structure"));
    auto *outer = new QVBoxLayout(backcalc);
    outer->setContentsMargins(4, 4, 4, 4);
    // The contents sit in their own widget, so one setVisible shows or hides all of them with the
    // box's check.
    auto *content = new QWidget;
    outer->addWidget(content);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);

    backcalcLayers = new QTableWidget(0, 5);
    backcalcLayers->setObjectName(QStringLiteral("backcalcLayers"));
    backcalcLayers->setHorizontalHeaderLabels(
        { tr("Layer"), tr("h\n(cm)"), tr("\u03BD"), tr("E min\n(MPa)"), tr("E max\n(MPa)") });
    backcalcLayers->horizontalHeaderItem(kThicknessColumn)
        ->setToolTip(tr("Thickness; the asphalt's is h above, the subgrade is semi-infinite"));
    backcalcLayers->horizontalHeaderItem(kPoissonColumn)->setToolTip(tr("Poisson's ratio, 0 up to 0.5"));
    backcalcLayers->horizontalHeaderItem(kMinColumn)->setToolTip(tr("The least modulus the fit may give"));
    backcalcLayers->horizontalHeaderItem(kMaxColumn)->setToolTip(tr("The greatest modulus the fit may give"));
    backcalcLayers->verticalHeader()->hide();
    backcalcLayers->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    backcalcLayers->horizontalHeader()->setSectionResizeMode(kLayerColumn, QHeaderView::ResizeToContents);
    // Rows a little taller than the font. FillBackcalcLayers reads this size back to fix the
    // table's height.
    backcalcLayers->verticalHeader()->setDefaultSectionSize(backcalcLayers->fontMetrics().height() + 6);
    backcalcLayers->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table instead of walking through its cells.
    backcalcLayers->setTabKeyNavigation(false);
    layout->addWidget(backcalcLayers);

    auto *buttons = new QHBoxLayout;
    addLayer = new QPushButton(tr("Add layer"));
    addLayer->setObjectName(QStringLiteral("addLayer"));
    addLayer->setToolTip(tr("A layer between the asphalt and the subgrade, above the subgrade"));
    removeLayer = new QPushButton(tr("Remove layer"));
    removeLayer->setObjectName(QStringLiteral("removeLayer"));
    removeLayer->setToolTip(tr("Removes the selected layer between (or the lowest one)"));
    buttons->addWidget(addLayer);
    buttons->addWidget(removeLayer);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    backcalcProblem = new QLabel;
    backcalcProblem->setObjectName(QStringLiteral("backcalcProblem"));
    backcalcProblem->setWordWrap(true);
    // Plain text, because the message quotes what the engineer typed.
    backcalcProblem->setTextFormat(Qt::PlainText);
    backcalcProblem->setStyleSheet(QStringLiteral("color: #A01010"));
    backcalcProblem->hide();
    layout->addWidget(backcalcProblem);

    // Three layers to begin with: the asphalt, a base, the subgrade.
    BackcalcOptions start;
    // One layer of 25 cm between gives three rows. Its ν and bounds come from the survey's
    // BackcalcPoisson and BackcalcBounds for that structure.
    start.layersCm = { 25 };
    start.poisson = survey::BackcalcPoisson(start);
    start.boundsMpa = survey::BackcalcBounds(start);
    // Set before the table is filled, so Add layer has a structure to fall back on from the start.
    // FillBackcalcLayers uses thickness, addLayer and removeLayer, so all three must exist by now.
    FBackcalcLayers = start;
    FillBackcalcLayers(start);
    content->setVisible(false);

    // Toggling recomputes even when the structure is unchanged, because ApplyBackcalcOptions reads
    // the check.
    connect(backcalc, &QGroupBox::toggled, this, [this, content](bool on) {
        content->setVisible(on);
        ParametersChanged();
    });
    connect(backcalcLayers, &QTableWidget::itemChanged, this, [this] { BackcalcChanged(); });
    // Only the asphalt's shown text follows h. Signals are blocked so the change is not taken for
    // an edit, and the read ignores row 0's thickness anyway.
    connect(thickness, &QDoubleSpinBox::valueChanged, this, [this](double h) {
        if (QTableWidgetItem *item = backcalcLayers->item(0, kThicknessColumn)) {
            const QSignalBlocker quiet(backcalcLayers);
            item->setText(tr("h = %1").arg(GeneralText(h, 15)));
        }
    });
    connect(addLayer, &QPushButton::clicked, this, [this] {
        BackcalcOptions options;
        QString problem;
        // An unreadable table falls back to the last structure that could be read, so the bad
        // cell's text is lost when a layer is added.
        if (!ReadBackcalcLayers(options, problem))
            options = FBackcalcLayers;
        // The new layer goes last among those between, just above the subgrade: its ν and bounds
        // are inserted before the subgrade's, which are the last entries. Example: three rows
        // (asphalt, 25 cm, subgrade) become four, with 20 cm in row 2, and that row becomes
        // current.
        options.layersCm.push_back(kNewLayerCm);
        options.poisson.insert(options.poisson.end() - 1, survey::kLayerPoisson);
        options.boundsMpa.insert(options.boundsMpa.end() - 1, survey::kMiddleBounds);
        FillBackcalcLayers(options);
        backcalcLayers->setCurrentCell(backcalcLayers->rowCount() - 2, kThicknessColumn);
        BackcalcChanged();
    });
    connect(removeLayer, &QPushButton::clicked, this, [this] {
        const int layers = backcalcLayers->rowCount();
        // The asphalt and the subgrade always stay.
        if (layers <= 2)
            return;
        const int current = backcalcLayers->currentRow();
        // A selected layer between is removed. With the asphalt, the subgrade or nothing current,
        // the lowest layer between goes: four rows with row 0 current remove row 2.
        const int gone = current > 0 && current < layers - 1 ? current : layers - 2;
        backcalcLayers->removeRow(gone);
        {
            const QSignalBlocker quiet(backcalcLayers);
            // Every row is renamed, because removing a row shifts the numbers of those below it:
            // with five rows, removing row 1 turns "Layer 3" into "Layer 2".
            for (int row = 0; row < backcalcLayers->rowCount(); ++row)
                backcalcLayers->item(row, kLayerColumn)->setText(LayerName(row, backcalcLayers->rowCount()));
        }
        // removeRow reports no changed item, so the read and the recompute are asked for here.
        BackcalcChanged();
    });
    return backcalc;
}

void TSurveyForm::FillBackcalcLayers(const BackcalcOptions &options)
{
    // Blocked so that setting each item does not run BackcalcChanged on a half-filled table.
    const QSignalBlocker quiet(backcalcLayers);
    const std::vector<double> poisson = survey::BackcalcPoisson(options);
    const std::vector<std::pair<double, double>> bounds = survey::BackcalcBounds(options);
    const int layers = survey::BackcalcLayerCount(options);
    backcalcLayers->setRowCount(layers);
    // Fixed cells lack Qt::ItemIsEditable. BackcalcChanged colours only editable cells, so these
    // never get the error background.
    const auto fixed = [](const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setForeground(QColor(0x60, 0x60, 0x60));
        return item;
    };
    const auto editable = [](double value) {
        auto *item = new QTableWidgetItem(GeneralText(value, 15));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return item;
    };
    for (int row = 0; row < layers; ++row) {
        const auto at = std::size_t(row);
        backcalcLayers->setItem(row, kLayerColumn, fixed(LayerName(row, layers)));
        // Row 0 shows h as text and the last row shows ∞. Only the rows between read layersCm, at
        // the index one below their row number.
        if (row == 0)
            backcalcLayers->setItem(
                row, kThicknessColumn, fixed(tr("h = %1").arg(GeneralText(thickness->value(), 15))));
        else if (row == layers - 1)
            backcalcLayers->setItem(row, kThicknessColumn, fixed(tr("\u221E")));
        else
            backcalcLayers->setItem(row, kThicknessColumn, editable(options.layersCm[at - 1]));
        backcalcLayers->item(row, kThicknessColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        backcalcLayers->setItem(row, kPoissonColumn, editable(poisson[at]));
        backcalcLayers->setItem(row, kMinColumn, editable(bounds[at].first));
        backcalcLayers->setItem(row, kMaxColumn, editable(bounds[at].second));
    }
    // Every layer in view without a scroll bar, up to the model's ten.
    const int rowHeight = backcalcLayers->verticalHeader()->defaultSectionSize();
    // The height is fixed to the header, plus one default row height per layer up to six, plus
    // both frame edges.
    backcalcLayers->setFixedHeight(backcalcLayers->horizontalHeader()->sizeHint().height()
        + rowHeight * std::min(layers, 6) + 2 * backcalcLayers->frameWidth());
    // The same limits BackcalcChanged sets: no more than elastic::MaxLayers rows, and no fewer
    // than two.
    addLayer->setEnabled(layers < elastic::MaxLayers);
    removeLayer->setEnabled(layers > 2);
}

bool TSurveyForm::ReadBackcalcLayers(BackcalcOptions &options, QString &problem) const
{
    // The cell's position is dropped here; only BackcalcChanged marks cells.
    int row = -1, column = -1;
    return ReadLayerTable(backcalcLayers, options, problem, row, column);
}

void TSurveyForm::BackcalcChanged()
{
    BackcalcOptions options;
    QString problem;
    int badRow = -1, badColumn = -1;
    const bool read = ReadLayerTable(backcalcLayers, options, problem, badRow, badColumn);
    {
        const QSignalBlocker quiet(backcalcLayers);
        // Every editable cell from the thickness column on is reset. Only the cell the failure
        // names gets the error colour and the message as its tip; a failure with no cell clears
        // them all.
        for (int row = 0; row < backcalcLayers->rowCount(); ++row)
            for (int column = kPoissonColumn - 1; column <= kMaxColumn; ++column)
                if (QTableWidgetItem *item = backcalcLayers->item(row, column);
                    item && (item->flags() & Qt::ItemIsEditable)) {
                    const bool bad = row == badRow && column == badColumn;
                    item->setBackground(bad ? QBrush(SurveyRowColour(RowStatus::Error)) : QBrush());
                    item->setToolTip(bad ? problem : QString());
                }
    }
    const int layers = backcalcLayers->rowCount();
    addLayer->setEnabled(layers < elastic::MaxLayers);
    removeLayer->setEnabled(layers > 2);
    // A failed read leaves FBackcalcLayers, and so the computed survey, as they were.
    if (!read) {
        backcalcProblem->setText(tr("%1. Nothing is computed with it: the survey keeps the last structure "
                                    "that could be read.")
                                     .arg(problem));
        backcalcProblem->show();
        return;
    }
    backcalcProblem->hide();
    backcalcProblem->clear();
    FBackcalcLayers = std::move(options);
    // While the box is off, the structure is only kept; turning the box on recomputes with it.
    if (backcalc->isChecked())
        ParametersChanged();
}

void TSurveyForm::ApplyBackcalcOptions(SurveyOptions &options) const
{
    // Off: options.backcalc is left as the caller made it.
    if (!backcalc->isChecked())
        return;
    options.backcalc = FBackcalcLayers; // on the evaluation's plate radius
}

void TSurveyForm::AppendBackcalcArguments(const SurveyOptions &options, QStringList &arguments)
{
    if (!options.backcalc)
        return;
    const BackcalcOptions &backcalc = *options.backcalc;
    // A structure with the same layers and nothing else, used to learn the ν and bounds the survey
    // gives such a structure by itself. Only values that differ are written, so three rows at
    // those values give just --backcalc --layers 25.
    BackcalcOptions defaults;
    defaults.layersCm = backcalc.layersCm;
    QStringList cm, nu, bounds;
    for (double v : backcalc.layersCm)
        cm << ArgumentNumber(v);
    for (double v : survey::BackcalcPoisson(backcalc))
        nu << ArgumentNumber(v);
    for (const auto &[min, max] : survey::BackcalcBounds(backcalc))
        bounds << ArgumentNumber(min) + QLatin1Char(':') + ArgumentNumber(max);
    // The layers are always written; --poisson and --modulus-bounds only where they differ from
    // what the layers alone give.
    arguments << QStringLiteral("--backcalc") << QStringLiteral("--layers") << cm.join(QLatin1Char(','));
    if (survey::BackcalcPoisson(backcalc) != survey::BackcalcPoisson(defaults))
        arguments << QStringLiteral("--poisson") << nu.join(QLatin1Char(','));
    if (survey::BackcalcBounds(backcalc) != survey::BackcalcBounds(defaults))
        arguments << QStringLiteral("--modulus-bounds") << bounds.join(QLatin1Char(','));
    // The radius only where it is not the default, and once: the other
    // options that take it may have given it already.
    if (options.plateRadiusMm != SurveyOptions().plateRadiusMm
        && !arguments.contains(QStringLiteral("--plate-radius")))
        arguments << QStringLiteral("--plate-radius") << ArgumentNumber(options.plateRadiusMm);
}

void TSurveyForm::AppendBackcalcParameterTexts(
    const SurveyOptions &options, QList<QPair<QString, QString>> &texts)
{
    // Off is listed too, so the report always has a back-calculation line.
    if (!options.backcalc) {
        texts << qMakePair(tr("Back-calculation"), tr("off"));
        return;
    }
    const BackcalcOptions &backcalc = *options.backcalc;
    // Example: layersCm {25} gives "asphalt h, 25 cm, subgrade".
    QStringList layers { tr("asphalt h") };
    for (double cm : backcalc.layersCm)
        layers << tr("%1 cm").arg(GeneralText(cm, 15));
    layers << tr("subgrade");
    texts << qMakePair(tr("Back-calculation"),
        tr("%1 layers: %2; plate radius %3 mm where the file gives none")
            .arg(survey::BackcalcLayerCount(backcalc))
            .arg(layers.join(QStringLiteral(", ")), GeneralText(options.plateRadiusMm, 15)));
}

void TSurveyForm::CreateBackcalcViews()
{
    // Must run after the splitter and the table exist: it takes the splitter's second widget and
    // uses the table's selection model.
    moduliChart = new TSurveyModuliChart(TRoadQuantities::Moduli);
    basinChart = new TSurveyBasinChart;
    basinChart->setMinimumWidth(260);
    // The moduli in a tab beside what the splitter shows under the table
    // (the chart, or tabs that already hold it), the basin to the right.
    QWidget *below = FSplitter->widget(1);
    auto *tabs = qobject_cast<QTabWidget *>(below);
    auto *views = new QSplitter(Qt::Horizontal);
    views->setObjectName(QStringLiteral("backcalcViews"));
    views->setChildrenCollapsible(false);
    // replaceWidget takes the old widget out of the splitter. It is put back inside the tabs and
    // shown again below.
    FSplitter->replaceWidget(1, views);
    // When there are no tabs under the table yet, the chart gets a tab widget of its own;
    // otherwise the moduli join the existing tabs.
    if (!tabs) {
        tabs = new QTabWidget;
        tabs->setObjectName(QStringLiteral("charts"));
        tabs->setDocumentMode(true);
        tabs->addTab(below, tr("Strain, R, Nf along the road"));
    }
    below->show();
    tabs->addTab(moduliChart, tr("Layer moduli along the road"));
    views->addWidget(tabs);
    views->addWidget(basinChart);
    // The charts get three parts of the width to the basin's one.
    views->setStretchFactor(0, 3);
    views->setStretchFactor(1, 1);

    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) {
            // The view may be sorted or filtered, so its row is turned into the file-order row the
            // charts use; no current row gives -1.
            ShowBackcalcRow(current.isValid() ? FModel->SourceRow(current.row()) : -1);
        });
    connect(moduliChart, &TSurveyModuliChart::RowClicked, this, &TSurveyForm::JumpToRow);
    ShowBackcalcResult();
}

void TSurveyForm::ShowBackcalcResult()
{
    // Decided by the result's own options, not by the check box: while a new run goes, the views
    // show what the result on show was computed with.
    const bool on = FResult && FResult->options.backcalc;
    moduliChart->SetResult(on ? FResult : nullptr);
    basinChart->setVisible(on);
    // A QTabWidget keeps its pages in an inner stacked widget, so the tabs are the chart's
    // parent's parent.
    if (auto *tabs = qobject_cast<QTabWidget *>(moduliChart->parentWidget()->parentWidget())) {
        const int at = tabs->indexOf(moduliChart);
        tabs->setTabVisible(at, on);
        int visible = 0;
        for (int i = 0; i < tabs->count(); ++i)
            visible += tabs->isTabVisible(i);
        // When only one tab is left, its bar is hidden.
        tabs->tabBar()->setVisible(visible > 1);
        // Its focus goes to the tab bar: hidden, Tab would stop there.
        tabs->setFocusPolicy(visible > 1 ? Qt::TabFocus : Qt::NoFocus);
    }
    const QModelIndex current = table->currentIndex();
    // The current row is shown again against the new result.
    ShowBackcalcRow(current.isValid() ? FModel->SourceRow(current.row()) : -1);
}

void TSurveyForm::ShowBackcalcRow(long sourceRow)
{
    // Kept even when no chart draws it.
    FBasinRow = sourceRow;
    moduliChart->SetCurrentRow(sourceRow);
    // The basin chart is updated while it is visible, or when a back-calculated result is about to
    // show it; otherwise it is left as it was.
    if (basinChart->isVisible() || (FResult && FResult->options.backcalc))
        basinChart->SetRow(FResult, sourceRow);
}

} // namespace vardel

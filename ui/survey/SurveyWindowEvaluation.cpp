// The survey window's evaluation: the load and temperature normalisation,
// the basin indices and the homogeneous sections as parameters (a tab beside
// the strain's), the sections as a table beside the problems, the indices'
// statistics in the summary, and the GeoJSON export.
#include "ui/survey/SurveyWindow.h"

#include "model/number_text.h"
#include "platform/Platform.h"
#include "survey/evaluation.h"
#include "survey/evaluation_rows.h"
#include "ui/survey/SurveyEvaluation.h"
#include "ui/survey/SurveyNumberText.h"
#include "ui/survey/SurveyTable.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSaveFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vardel {

namespace {

// Doubles as the asphalt temperature box's minimum, where the box shows its special text instead
// of a number. ApplyEvaluation sets asphaltC only above this value, so -60 itself never reaches
// the options as a reading: it means each row keeps its own temperature.
constexpr double kNoAsphaltTemperature = -60; // the box's minimum: each row's own

// Converts using the string's own size rather than scanning for a terminator, so it needs no null
// at the end.
QString Utf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The command line reads numbers with a point, whatever the locale.
QString ArgumentNumber(double value)
{
    // WriteExtendedText's result minus the buffer start is used as the text's length, so the
    // buffer needs no terminator; the '.' argument is what keeps the decimal point independent of
    // the locale.
    char text[kExtendedTextRoom];
    return QString::fromLatin1(text, WriteExtendedText(text, value, 15, 0, '.') - text);
}

} // namespace

// ---- parameters

QWidget *TSurveyForm::WithEvaluationParameters(QWidget *parameters)
{
    // Returns a tab widget with the given strain parameters as the first tab and this new group as
    // the second. ConnectEvaluation dereferences the widgets created here, so it can only run
    // after this has.
    auto *box = new QGroupBox(tr("Evaluation"));
    box->setObjectName(QStringLiteral("evaluation"));
    auto *form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    // At its minimum of 0 the box shows "off"; ApplyEvaluation copies the load only when it is
    // above zero, so 0 means no load normalisation.
    normaliseLoad = new QDoubleSpinBox;
    normaliseLoad->setObjectName(QStringLiteral("normaliseLoad"));
    normaliseLoad->setRange(0, 1000);
    normaliseLoad->setDecimals(1);
    normaliseLoad->setSingleStep(5);
    normaliseLoad->setSuffix(QStringLiteral(" kN"));
    normaliseLoad->setSpecialValueText(tr("off"));
    normaliseLoad->setToolTip(
        tr("Scale the deflections linearly to this load on the plate (50 kN on a 150 mm "
           "plate: 707.355 kPa); excludes the normalised stress"));
    form->addRow(tr("Normalise load"), normaliseLoad);

    // Starts from the options' default radius, so AppendEvaluationArguments and
    // EvaluationParameterTexts leave it out until the engineer changes it.
    plateRadius = new QDoubleSpinBox;
    plateRadius->setObjectName(QStringLiteral("plateRadius"));
    plateRadius->setRange(1, 10000);
    plateRadius->setDecimals(1);
    plateRadius->setSingleStep(5);
    plateRadius->setValue(SurveyOptions().plateRadiusMm);
    plateRadius->setSuffix(QStringLiteral(" mm"));
    // Stays disabled until ConnectEvaluation's enable step finds a load or stress to normalise,
    // the indices or the back-calculation, which are the features that use the plate.
    plateRadius->setEnabled(false);
    plateRadius->setToolTip(
        tr("The loading plate's radius for CSV files (an F25 file gives its own), for the "
           "load, the stress, the subgrade modulus and the back-calculation"));
    form->addRow(tr("Plate radius"), plateRadius);

    // 0 means no seating drops; AppendEvaluationArguments passes the count only when it is above
    // zero.
    seatingDrops = new QSpinBox;
    seatingDrops->setObjectName(QStringLiteral("seatingDrops"));
    seatingDrops->setRange(0, 999);
    seatingDrops->setToolTip(tr("The first drops of each test point seat the plate: left out of the station "
                                "mean and flagged when drops are shown one by one"));
    form->addRow(tr("Seating drops"), seatingDrops);

    indices = new QCheckBox(tr("SCI300, BDI, BCI, area, Mr"));
    indices->setObjectName(QStringLiteral("indices"));
    indices->setToolTip(tr("The basin indices in µm, the basin area in mm and the AASHTO 1993 subgrade "
                           "modulus in MPa"));
    form->addRow(tr("Basin indices"), indices);

    // At 0 the box shows "outermost", and ApplyEvaluation then leaves subgradeOffsetMm unset. Any
    // value above zero is passed on, but only while the indices are on.
    subgradeOffset = new QDoubleSpinBox;
    subgradeOffset->setObjectName(QStringLiteral("subgradeOffset"));
    subgradeOffset->setRange(0, 10000);
    subgradeOffset->setDecimals(0);
    subgradeOffset->setSingleStep(300);
    subgradeOffset->setSuffix(QStringLiteral(" mm"));
    subgradeOffset->setSpecialValueText(tr("outermost"));
    subgradeOffset->setEnabled(false);
    subgradeOffset->setToolTip(tr("The sensor the subgrade modulus is taken at; outermost: the farthest one "
                                  "with a reading"));
    form->addRow(tr("Subgrade sensor"), subgradeOffset);

    correctTemperature = new QCheckBox(tr("d0 and SCI300 at 20 °C"));
    correctTemperature->setObjectName(QStringLiteral("correctTemperature"));
    correctTemperature->setToolTip(tr("The Dutch rule, calibrated for asphalt roads around 20 °C, from the "
                                      "asphalt temperature of each row"));
    form->addRow(tr("Temperature"), correctTemperature);

    asphaltTemperature = new QDoubleSpinBox;
    asphaltTemperature->setObjectName(QStringLiteral("asphaltTemperature"));
    asphaltTemperature->setRange(kNoAsphaltTemperature, 100);
    asphaltTemperature->setDecimals(1);
    asphaltTemperature->setSingleStep(1);
    asphaltTemperature->setSuffix(QStringLiteral(" °C"));
    asphaltTemperature->setSpecialValueText(tr("each row's own"));
    // The value is set to the minimum so that the box opens on "each row's own", not on a fixed
    // temperature.
    asphaltTemperature->setValue(kNoAsphaltTemperature);
    asphaltTemperature->setEnabled(false);
    asphaltTemperature->setToolTip(
        tr("One asphalt temperature for every row, instead of the file's (F25 5303 "
           "line, CSV asphalt_c column)"));
    form->addRow(tr("Asphalt temperature"), asphaltTemperature);

    // Filled by FillSectionColumns: each item's data is a column name, and the first item, "none",
    // has an empty name.
    sectionColumn = new QComboBox;
    sectionColumn->setObjectName(QStringLiteral("sectionColumn"));
    sectionColumn->setToolTip(tr("Homogeneous sections per lane by the cumulative difference method on this "
                                 "column; none: no sections"));
    form->addRow(tr("Homogeneous sections"), sectionColumn);

    // Enabled only while a real section column is chosen, by the enable step in ConnectEvaluation
    // and by FillSectionColumns.
    minSectionLength = new QDoubleSpinBox;
    minSectionLength->setObjectName(QStringLiteral("minSectionLength"));
    minSectionLength->setRange(0, 100000);
    minSectionLength->setDecimals(0);
    minSectionLength->setSingleStep(50);
    minSectionLength->setValue(SurveyOptions().minSectionLengthM);
    minSectionLength->setSuffix(QStringLiteral(" m"));
    minSectionLength->setEnabled(false);
    minSectionLength->setToolTip(tr("Shorter pieces are merged into their more similar neighbour"));
    form->addRow(tr("Shortest section"), minSectionLength);

    auto *tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("parameterTabs"));
    tabs->addTab(parameters, tr("Strain"));
    tabs->addTab(box, tr("Evaluation"));
    // FillSectionColumns writes to sectionColumn and minSectionLength, so it can run only once
    // both exist. At this point there is usually no result yet, so the extra columns are offered.
    FillSectionColumns();
    return tabs;
}

void TSurveyForm::ConnectEvaluation()
{
    const auto changed = [this] { ParametersChanged(); };
    // Recomputes which dependent boxes are usable. For example, with the load at 0, no stress, the
    // indices off and back-calculation unchecked, the plate radius is greyed out; checking the
    // indices enables both it and the subgrade sensor.
    const auto enable = [this] {
        plateRadius->setEnabled(normaliseLoad->value() > 0 || normaliseStress->value() > 0
            || indices->isChecked() || backcalc->isChecked());
        subgradeOffset->setEnabled(indices->isChecked());
        asphaltTemperature->setEnabled(correctTemperature->isChecked());
        minSectionLength->setEnabled(!sectionColumn->currentData().toString().isEmpty());
    };
    // A load and a stress to normalise to exclude each other: the one set
    // last wins.
    connect(normaliseLoad, &QDoubleSpinBox::valueChanged, this, [this, enable](double load) {
        // The flag is saved and restored rather than simply cleared, so a reset made while the
        // form is already filling leaves it set.
        if (load > 0 && normaliseStress->value() > 0) {
            const bool wasFilling = FFilling;
            FFilling = true;
            normaliseStress->setValue(0);
            FFilling = wasFilling;
        }
        enable();
        ParametersChanged();
    });
    // Example: with a load of 50 kN, entering a stress resets the load to 0. The load's handler
    // then runs with 0, skips its own reset (so the stress stays), updates the enabled boxes and
    // calls ParametersChanged.
    connect(normaliseStress, &QDoubleSpinBox::valueChanged, this, [this, enable](double stress) {
        if (stress > 0 && normaliseLoad->value() > 0) {
            const bool wasFilling = FFilling;
            FFilling = true;
            normaliseLoad->setValue(0); // the run already started takes the stress alone
            FFilling = wasFilling;
        }
        enable();
    });
    // Any change to these plain values goes straight to ParametersChanged.
    connect(plateRadius, &QDoubleSpinBox::valueChanged, this, changed);
    connect(backcalc, &QGroupBox::toggled, this, enable); // the fit loads the plate too
    connect(seatingDrops, &QSpinBox::valueChanged, this, changed);
    // The columns on offer follow the options that bring them.
    const auto columnsChanged = [this, enable] {
        // The list is refilled first, so that enable and ParametersChanged read the section column
        // as it stands under the new options.
        FillSectionColumns();
        enable();
        ParametersChanged();
    };
    connect(indices, &QCheckBox::toggled, this, columnsChanged);
    connect(correctTemperature, &QCheckBox::toggled, this, columnsChanged);
    // Only the list is refilled here; a model change can add or remove numeric columns.
    connect(fatigueModel, &QComboBox::currentIndexChanged, this, [this] { FillSectionColumns(); });
    connect(subgradeOffset, &QDoubleSpinBox::valueChanged, this, changed);
    connect(asphaltTemperature, &QDoubleSpinBox::valueChanged, this, changed);
    connect(sectionColumn, &QComboBox::currentIndexChanged, this, [this, enable] {
        // Only the engineer's own picks are recorded. FillSectionColumns raises FFilling before it
        // clears and re-adds items, so its index changes cannot overwrite FChosenSectionColumn
        // with "none".
        if (!FFilling) {
            FChosenSectionColumn = sectionColumn->currentData().toString().toStdString();
            if (!FChosenSectionColumn.empty())
                FSideTabs->setCurrentIndex(1); // where the sections will be listed
        }
        enable();
        ParametersChanged();
    });
    connect(minSectionLength, &QDoubleSpinBox::valueChanged, this, changed);
}

// Offers "none" plus every numeric column except "drop" that the current options give. It then
// restores the remembered choice, or falls back to "none" while keeping that choice for when its
// column returns.
void TSurveyForm::FillSectionColumns()
{
    // The numeric columns that the options as they stand give the rows.
    const SurveyOptions options = Options();
    // Without a result the extra columns are offered; once there is a result they follow its
    // withExtraColumns.
    const bool conditions = !FResult || FResult->withExtraColumns;
    // This is worked out before any refill, because clearing the box changes its current data.
    const bool wasShown = !FChosenSectionColumn.empty()
        && sectionColumn->currentData().toString() == Utf8(FChosenSectionColumn);
    QList<QPair<QString, QString>> items { { tr("none"), QString() } };
    for (const SurveyColumn &column : SurveyColumns(options, conditions))
        if (column.numeric && column.name != "drop")
            items << qMakePair(Utf8(column.title), Utf8(column.name));
    // Filled anew only when the list changes: an open list stays open
    // while a result comes in.
    bool same = sectionColumn->count() == items.size();
    // Only the names in the items' data are compared; the titles are not.
    for (int i = 0; same && i < items.size(); ++i)
        same = sectionColumn->itemData(i).toString() == items[i].second;
    // Setting the flag keeps the section column's handler from treating the clear and the index
    // restore as a new choice; that handler still calls enable and ParametersChanged.
    const bool wasFilling = FFilling;
    FFilling = true;
    if (!same) {
        sectionColumn->clear();
        for (const auto &[title, name] : items)
            sectionColumn->addItem(title, name);
    }
    const int at = sectionColumn->findData(Utf8(FChosenSectionColumn));
    // When the choice is not found, findData gives -1, and std::max turns that into 0, which is
    // "none".
    sectionColumn->setCurrentIndex(std::max(0, at));
    FFilling = wasFilling;
    // Index 0 is always "none", so any higher index means a real column.
    minSectionLength->setEnabled(sectionColumn->currentIndex() > 0);
    // Example: a chosen column is on show, then the option that brings it is switched off. at is
    // -1 and wasShown is true, so the notice appears once. On the next refill the box already
    // shows "none", so wasShown is false and the notice does not repeat.
    if (at < 0 && wasShown)
        Notice(tr("No column %1 with these parameters: no homogeneous sections until it is back.")
                   .arg(Utf8(FChosenSectionColumn)));
}

void TSurveyForm::ApplyEvaluation(SurveyOptions &options) const
{
    // Reads options.normaliseStressKpa, so the stress must already be in the options. A stress
    // there wins over the load, matching the boxes' mutual exclusion.
    if (normaliseLoad->value() > 0 && !options.normaliseStressKpa)
        options.normaliseLoadKn = normaliseLoad->value();
    // The radius is copied even while its box is disabled; AppendEvaluationArguments passes it on
    // only when something uses the plate.
    options.plateRadiusMm = plateRadius->value();
    options.seatingDrops = seatingDrops->value();
    options.indices = indices->isChecked();
    if (options.indices && subgradeOffset->value() > 0)
        options.subgradeOffsetMm = subgradeOffset->value();
    options.correctTemperature = correctTemperature->isChecked();
    // The strict comparison keeps the box's minimum, "each row's own", out of asphaltC.
    if (options.correctTemperature && asphaltTemperature->value() > kNoAsphaltTemperature)
        options.asphaltC = asphaltTemperature->value();
    // The engineer's column, when these options and the survey give it
    // (every other option is set by now: it decides the columns).
    if (!FChosenSectionColumn.empty()) {
        // The same choice of extra columns as in FillSectionColumns is made, so a column the box
        // offers is also accepted here.
        const std::vector<SurveyColumn> columns
            = SurveyColumns(options, !FResult || FResult->withExtraColumns);
        const int at = ColumnIndex(columns, FChosenSectionColumn);
        // If the chosen column is missing or not numeric, no sections are asked for.
        // FChosenSectionColumn itself is kept, and the minimum length keeps the options' own
        // value.
        if (at >= 0 && columns[std::size_t(at)].numeric) {
            options.homogeneousColumn = FChosenSectionColumn;
            options.minSectionLengthM = minSectionLength->value();
        }
    }
}

// Appends only options that differ from the defaults. Numbers go through ArgumentNumber so the
// command line always gets a decimal point.
void TSurveyForm::AppendEvaluationArguments(const SurveyOptions &options, QStringList &arguments)
{
    // A default-constructed SurveyOptions gives the baseline radius to compare against.
    const SurveyOptions defaults;
    if (options.normaliseLoadKn)
        arguments << QStringLiteral("--normalise-load") << ArgumentNumber(*options.normaliseLoadKn);
    // The radius matters (and is taken) only where a load or stress is.
    if (options.plateRadiusMm != defaults.plateRadiusMm
        && (options.normaliseLoadKn || options.normaliseStressKpa || options.indices || options.backcalc))
        arguments << QStringLiteral("--plate-radius") << ArgumentNumber(options.plateRadiusMm);
    // QString::number writes without locale grouping, so a plain integer reaches the command line.
    if (options.seatingDrops > 0)
        arguments << QStringLiteral("--seating-drops") << QString::number(options.seatingDrops);
    if (options.indices) {
        arguments << QStringLiteral("--indices");
        // The subgrade offset is only meaningful together with --indices, so it is nested inside
        // that branch.
        if (options.subgradeOffsetMm)
            arguments << QStringLiteral("--subgrade-offset") << ArgumentNumber(*options.subgradeOffsetMm);
    }
    if (options.correctTemperature) {
        arguments << QStringLiteral("--correct-temperature");
        if (options.asphaltC)
            arguments << QStringLiteral("--asphalt-temperature") << ArgumentNumber(*options.asphaltC);
    }
    // The sections are asked for in a file named sections.csv, with no directory.
    if (!options.homogeneousColumn.empty())
        arguments << QStringLiteral("--homogeneous-sections") << Utf8(options.homogeneousColumn)
                  << QStringLiteral("--min-section-length") << ArgumentNumber(options.minSectionLengthM)
                  << QStringLiteral("--sections-out") << QStringLiteral("sections.csv");
}

// Returns label and value pairs for display. With all set, every option is listed, including "off"
// and "none". Otherwise only the active ones are. Example: all is false and only the indices are
// on, with no offset: one pair, "Basin indices" with "on; Mr at the outermost sensor with a
// reading".
QList<QPair<QString, QString>> TSurveyForm::EvaluationParameterTexts(const SurveyOptions &options, bool all)
{
    const SurveyOptions defaults;
    QList<QPair<QString, QString>> texts;
    // GeneralText with 15 is used so that entered values are shown without needless rounding.
    const auto number = [](double value) { return GeneralText(value, 15); };
    if (all || options.normaliseLoadKn)
        texts << qMakePair(tr("Normalise load"),
            options.normaliseLoadKn ? tr("%1 kN").arg(number(*options.normaliseLoadKn)) : tr("off"));
    if (all || options.plateRadiusMm != defaults.plateRadiusMm)
        texts << qMakePair(tr("Plate radius"),
            tr("%1 mm (CSV files; an F25 file gives its own)").arg(number(options.plateRadiusMm)));
    if (all || options.seatingDrops > 0)
        texts << qMakePair(tr("Seating drops"),
            options.seatingDrops > 0
                ? tr("the first %1 of each test point left out of the mean").arg(options.seatingDrops)
                : tr("none"));
    if (all || options.indices)
        texts << qMakePair(tr("Basin indices"),
            !options.indices ? tr("off")
                : options.subgradeOffsetMm
                ? tr("on; Mr at the sensor at %1 mm").arg(number(*options.subgradeOffsetMm))
                : tr("on; Mr at the outermost sensor with a reading"));
    if (all || options.correctTemperature)
        texts << qMakePair(tr("Temperature correction"),
            !options.correctTemperature ? tr("off")
                : options.asphaltC
                ? tr("d0 and SCI300 to 20 °C, asphalt at %1 °C for every row").arg(number(*options.asphaltC))
                : tr("d0 and SCI300 to 20 °C, each row's asphalt temperature"));
    if (all || !options.homogeneousColumn.empty())
        texts << qMakePair(tr("Homogeneous sections"),
            options.homogeneousColumn.empty()
                ? tr("none")
                : tr("on %1, at least %2 m long")
                      .arg(Utf8(options.homogeneousColumn), number(options.minSectionLengthM)));
    return texts;
}

// Works from the result's own options and withExtraColumns, not from the current boxes, so the
// statistics match the rows on show. It keeps summarised columns from the indices or the
// temperature correction, in SurveyColumns' order.
QList<QPair<QString, QString>> TSurveyForm::EvaluationStatistics(const TSurveyResult &result)
{
    QList<QPair<QString, QString>> statistics;
    for (const SurveyColumn &column : SurveyColumns(result.options, result.withExtraColumns))
        if (column.summarised
            && (column.source == ColumnSource::Indices || column.source == ColumnSource::Temperature))
            statistics << qMakePair(Utf8(column.title), Utf8(column.name));
    return statistics;
}

QWidget *TSurveyForm::Scrollable(QWidget *side)
{
    // The parameters, the summary with the evaluation's statistics and the
    // lists need more height than a laptop's window has: the side scrolls
    // rather than squeezing any of them.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sideScroll"));
    scroll->setWidget(side);
    // The side is resized to the scroll area's width. With the horizontal bar turned off, only
    // vertical scrolling is left.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

// ---- the sections

QWidget *TSurveyForm::WithSectionsTab(QWidget *problemsBox)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // Plain text format keeps a lane or column title from being read as markup.
    FSectionsText = new QLabel;
    FSectionsText->setObjectName(QStringLiteral("sectionsText"));
    FSectionsText->setWordWrap(true);
    FSectionsText->setTextFormat(Qt::PlainText);
    layout->addWidget(FSectionsText);
    sectionsTable = new QTreeWidget;
    sectionsTable->setObjectName(QStringLiteral("sectionsTable"));
    // The sections form a flat list, so no branch decorations are drawn.
    sectionsTable->setRootIsDecorated(false);
    sectionsTable->setUniformRowHeights(true);
    sectionsTable->setAlternatingRowColors(true);
    sectionsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    sectionsTable->setToolTip(tr("Click a section to select its rows"));
    layout->addWidget(sectionsTable, 1);
    // A click and an activation (double-click or Enter) both select the section's rows.
    connect(sectionsTable, &QTreeWidget::itemClicked, this, &TSurveyForm::SectionActivated);
    connect(sectionsTable, &QTreeWidget::itemActivated, this, &TSurveyForm::SectionActivated);

    // Sections are the second tab, at index 1. ShowEvaluation's setTabText and the section
    // column's handler both rely on that index.
    FSideTabs = new QTabWidget;
    FSideTabs->setObjectName(QStringLiteral("sideTabs"));
    FSideTabs->addTab(problemsBox, tr("Problems"));
    FSideTabs->addTab(page, tr("Sections"));
    FSideTabs->setMinimumHeight(180);
    // Runs only after FSideTabs is set, because ShowEvaluation renames its tab. A temporary result
    // is never FResult, so this call skips FillSectionColumns and only sets the empty table and
    // the prompt.
    ShowEvaluation(TSurveyResult());
    return FSideTabs;
}

void TSurveyForm::ShowEvaluation(const TSurveyResult &result)
{
    // The columns on offer depend on whether the survey has F25 files.
    if (&result == FResult.get())
        FillSectionColumns();
    sectionsTable->clear();
    // A result without an evaluation gets headers without units and a prompt to choose a column.
    const TSurveyEvaluation *evaluation = result.evaluation.get();
    if (!evaluation) {
        sectionsTable->setHeaderLabels(
            { tr("Lane"), tr("From\n(m)"), tr("To\n(m)"), tr("n"), tr("Mean"), tr("sd"), tr("Char.") });
        FSectionsText->setText(tr("Choose a column for homogeneous sections among the evaluation's "
                                  "parameters."));
        FSideTabs->setTabText(1, tr("Sections"));
        return;
    }
    // An empty unit adds no second header line.
    const QString shownUnit = SectionUnit(*evaluation);
    // Units under the names: the side panel is narrow, and the
    // characteristic value must show without scrolling.
    const QString unit = shownUnit.isEmpty() ? QString() : QStringLiteral("\n(%1)").arg(shownUnit);
    sectionsTable->setHeaderLabels({ tr("Lane"), tr("From\n(m)"), tr("To\n(m)"), tr("n"), tr("Mean") + unit,
        tr("sd") + unit, tr("Char.") + unit });
    sectionsTable->headerItem()->setToolTip(3, tr("Stations in the section"));
    sectionsTable->headerItem()->setToolTip(6, tr("The characteristic value: mean + 1.645 sd"));
    QList<QTreeWidgetItem *> items;
    // Lane and section indices are stored in the items' user data, and SectionActivated reads them
    // back from columns 0 and 1.
    for (int l = 0; l < int(evaluation->lanes.size()); ++l) {
        const LaneSections &lane = evaluation->lanes[std::size_t(l)];
        for (int s = 0; s < int(lane.sections.size()); ++s) {
            const HomogeneousSection &section = lane.sections[std::size_t(s)];
            auto *item = new QTreeWidgetItem;
            item->setText(0, Utf8(lane.lane));
            item->setText(1, FixedText(section.fromM, 1));
            item->setText(2, FixedText(section.toM, 1));
            item->setText(3, QString::number(section.stations));
            item->setText(4, SectionValueText(*evaluation, section.mean));
            item->setText(5, SectionValueText(*evaluation, section.sd));
            item->setText(6, SectionValueText(*evaluation, section.characteristic));
            // Columns 1 to 6 hold numbers and are right-aligned; the lane stays left-aligned.
            for (int c = 1; c < 7; ++c)
                item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
            item->setData(0, Qt::UserRole, l);
            item->setData(1, Qt::UserRole, s);
            items << item;
        }
    }
    // The items are added in a single call, and the columns are then sized to their contents.
    sectionsTable->addTopLevelItems(items);
    for (int c = 0; c < 7; ++c)
        sectionsTable->resizeColumnToContents(c);
    const long count = evaluation->Sections();
    QString text = tr("Sections on %1, at least %2 m long: %3 in %4.")
                       .arg(Utf8(evaluation->title), GeneralText(result.options.minSectionLengthM, 15))
                       .arg(count)
                       .arg(evaluation->lanes.size() == 1 ? tr("1 lane")
                                                          : tr("%1 lanes").arg(evaluation->lanes.size()));
    if (evaluation->leftOut > 0)
        text
            += tr(" %1 computed rows without a station number or a value left out.").arg(evaluation->leftOut);
    FSectionsText->setText(text);
    // The tab title carries the count, so it can be seen without switching tabs.
    FSideTabs->setTabText(1, tr("Sections (%1)").arg(count));
}

void TSurveyForm::SectionActivated(QTreeWidgetItem *item)
{
    // Does nothing unless the form's current result has an evaluation.
    if (!item || !FResult || !FResult->evaluation)
        return;
    const auto &lanes = FResult->evaluation->lanes;
    const std::size_t l = std::size_t(item->data(0, Qt::UserRole).toInt());
    const std::size_t s = std::size_t(item->data(1, Qt::UserRole).toInt());
    // The stored indices are checked against FResult's evaluation before use, so an out-of-range
    // item selects nothing.
    if (l >= lanes.size() || s >= lanes[l].sections.size())
        return;
    const LaneSections &lane = lanes[l];
    const HomogeneousSection &section = lane.sections[s];
    // The rows of the lane whose stations lie in the section: a section's
    // ends lie halfway between stations, the lane's ends on its first and last.
    QItemSelection selection;
    int first = -1;
    for (std::size_t i = 0; i < FResult->rows.size(); ++i) {
        const SurveyRow &row = FResult->rows[i];
        // Rows without a station are skipped. The bounds are inclusive: with a section from 100.0
        // to 250.0 m, stations at 100 and at 250 both count.
        if (row.lane != lane.lane || !row.stationM || *row.stationM < section.fromM
            || *row.stationM > section.toM)
            continue;
        // A negative view row means the result row has no place in the table, so it cannot be
        // selected.
        const int view = FModel->ViewRow(long(i));
        if (view < 0)
            continue;
        selection.select(FModel->index(view, 0), FModel->index(view, FModel->columnCount() - 1));
        // The lowest view row becomes current and is centred, even if the matching rows are not
        // adjacent in the view.
        if (first < 0 || view < first)
            first = view;
    }
    if (first < 0)
        return;
    const QModelIndex index = FModel->index(first, 0);
    // NoUpdate moves the current index without touching the selection; ClearAndSelect then
    // replaces the old selection with the section's rows.
    table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    table->scrollTo(index, QAbstractItemView::PositionAtCenter);
    statusBar()->showMessage(
        tr("%1 rows of lane %2 from %3 to %4 m selected.")
            .arg(selection.count() > 0 ? table->selectionModel()->selectedRows().size() : 0)
            .arg(Utf8(lane.lane), FixedText(section.fromM, 1), FixedText(section.toM, 1)),
        5000);
}

// ---- GeoJSON

QAction *TSurveyForm::CreateGeoJsonAction(QMenu *file)
{
    QAction *action
        = file->addAction(style()->standardIcon(QStyle::SP_DriveNetIcon), tr("Export &GeoJSON..."));
    action->setObjectName(QStringLiteral("exportGeoJson"));
    action->setToolTip(tr("The rows as map points (GeoJSON), for QGIS or a web map"));
    // The menu action only opens the dialog; ExportGeoJson does the writing.
    connect(action, &QAction::triggered, this, &TSurveyForm::ExportGeoJsonDialog);
    return action;
}

void TSurveyForm::ExportGeoJsonDialog()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Export GeoJSON"),
        SuggestedExportPath(QStringLiteral(".geojson")), tr("GeoJSON files (*.geojson *.json)"));
    // QFileDialog returns an empty path when it is cancelled, and then nothing is written.
    if (!path.isEmpty())
        ExportGeoJson(path);
}

bool TSurveyForm::ExportGeoJson(const QString &path)
{
    // Waits for the computation first, so that FResult is the finished result for the current
    // parameters.
    WaitUntilComputed();
    if (!FResult) {
        platform::ShowErrorBox(platform::ApplicationTitle(), tr("There is no survey to export."));
        return false;
    }
    // The command line's GeoJSON takes no decimal comma: always the point.
    SurveyOptions options = FResult->options;
    // Only the copy is changed; the result's own options keep their decimal comma setting.
    options.decimalComma = false;
    const RowWriter writer(options, FResult->withExtraColumns);
    GeoJsonRows features(writer);
    // Checked before the file is opened, so no file is created when there is nothing to map.
    const bool anyPosition = std::any_of(FResult->rows.begin(), FResult->rows.end(),
        [](const SurveyRow &row) { return row.latitude && row.longitude; });
    if (!anyPosition) {
        platform::ShowErrorBox(platform::ApplicationTitle(),
            tr("No row has a position (latitude and longitude, from an F25 file's 5280 lines or a CSV's "
               "latitude and longitude columns): there is nothing to put on a map."));
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any existing file unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        platform::ShowErrorBox(
            platform::ApplicationTitle(), tr("Cannot write %1.\n%2").arg(path, file.errorString()));
        return false;
    }
    std::string block;
    features.Begin(block);
    for (const SurveyRow &row : FResult->rows) {
        features.Add(row, block);
        // The block is flushed once it passes 1 << 20 = 1,048,576 bytes, which bounds memory use
        // for large surveys.
        if (block.size() > (1 << 20)) {
            file.write(block.data(), qint64(block.size()));
            block.clear();
        }
    }
    features.End(block);
    file.write(block.data(), qint64(block.size()));
    // Commit reports failures, including errors from the earlier writes, and only then is the
    // target replaced.
    if (!file.commit()) {
        platform::ShowErrorBox(
            platform::ApplicationTitle(), tr("Cannot write %1.\n%2").arg(path, file.errorString()));
        return false;
    }
    QString text = tr("Exported %1: %2 points").arg(QDir::toNativeSeparators(path)).arg(features.Features());
    // Rows without a position are counted by the feature writer; one row reads "1 row", more read
    // "%1 rows".
    if (features.LeftOut() > 0)
        text += features.LeftOut() == 1 ? tr("; 1 row without a position left out")
                                        : tr("; %1 rows without a position left out").arg(features.LeftOut());
    // The message shows for 10 seconds, twice as long as the section selection message.
    statusBar()->showMessage(text, 10000);
    return true;
}

} // namespace vardel

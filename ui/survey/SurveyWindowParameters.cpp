// The survey window's parameters: the boxes, what they give as options and
// as the command line's arguments, the offsets and drops a survey offers,
// the sections file.
#include "ui/survey/SurveyWindow.h"

#include "controls/BMSpinEdit.h"
#include "model/number_text.h"
#include "model/ranges.h"
#include "platform/Platform.h"
#include "ui/Unit1.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <algorithm>
#include <fstream>
#include <set>

namespace vardel {

// Builds the widgets into the form's members; ConnectParameters must run afterwards, since it
// connects those members, and the fills at the end need offset and drops to exist.
QWidget *TSurveyForm::CreateParameters()
{
    auto *box = new QGroupBox(tr("Parameters"));
    box->setObjectName(QStringLiteral("parameters"));
    auto *form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    // Keyboard tracking makes valueChanged fire on each keystroke, so each typed digit reaches
    // ParametersChanged and starts a run.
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
    // The 0.01 to 1000 cm range of the helper is replaced by the thickness limits.
    thickness->setRange(kThicknessCm.min, kThicknessCm.max);
    thickness->setToolTip(tr("Asphalt layer thickness h; a row's h_cm or a section wins"));
    form->addRow(tr("Thickness h"), thickness);

    neutralHalf = new QCheckBox(tr("N = h / 2"));
    neutralHalf->setObjectName(QStringLiteral("neutralHalf"));
    neutralHalf->setChecked(true);
    neutralLine = length("neutralLine", 2.5);
    neutralLine->setRange(kNeutralLineCm.min, kNeutralLineCm.max);
    // Disabled while "N = h / 2" is checked, which is the start state; the toggled handler enables
    // it.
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
    // The special text shows at the minimum, 0, and Options leaves normalisation unset for 0, so
    // "off" and 0 are the same.
    normaliseStress->setSpecialValueText(tr("off"));
    normaliseStress->setToolTip(
        tr("Scale the deflections linearly to this stress; off keeps them as measured"));
    form->addRow(tr("Normalise stress"), normaliseStress);

    fatigueModel = new QComboBox;
    fatigueModel->setObjectName(QStringLiteral("fatigueModel"));
    // Item data is the model's command-line name; item 0 with an empty name stands for no model,
    // which Options tests by index.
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
        // Enabled only when the MEPDG model is chosen, by the fatigue handler in
        // ConnectParameters.
        spin->setEnabled(false);
        spin->setToolTip(tip);
        return spin;
    };
    airVoids = percent("airVoids", mix.airVoidsPct, tr("Air voids Va of the asphalt mix, for MEPDG"));
    form->addRow(tr("Air voids Va"), airVoids);
    binder = percent("binder", mix.binderPct, tr("Effective binder content Vb by volume, for MEPDG"));
    form->addRow(tr("Binder Vb"), binder);
    form->addRow(CreateBackcalcParameters());

    sections = new QToolButton;
    sections->setObjectName(QStringLiteral("sections"));
    sections->setText(tr("none"));
    sections->setToolButtonStyle(Qt::ToolButtonTextOnly);
    sections->setPopupMode(QToolButton::InstantPopup);
    sections->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The menu is parented to the button; with InstantPopup a click opens it, and "No sections"
    // passes an empty path, which LoadSections treats as clearing.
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

    // No files yet, so the offset list falls back to the usual geophone places with 300 mm
    // selected.
    FillOffsets({});
    FillDrops(TSurveyResult());
    return box;
}

void TSurveyForm::ConnectParameters()
{
    // Every parameter change goes through ParametersChanged; the checkbox and fatigue handlers
    // first enable or disable the boxes that depend on them.
    const auto changed = [this] { ParametersChanged(); };
    connect(thickness, &QDoubleSpinBox::valueChanged, this, changed);
    connect(neutralLine, &QDoubleSpinBox::valueChanged, this, changed);
    connect(neutralHalf, &QCheckBox::toggled, this, [this](bool half) {
        neutralLine->setEnabled(!half);
        ParametersChanged();
    });
    connect(offset, &QComboBox::currentIndexChanged, this, [this] {
        // While FFilling is set the combo is being refilled by code, so only a user's pick updates
        // the remembered offset that later openings try to reuse.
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
        // The modulus box is enabled for any model, air voids and binder only for "mepdg".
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
    // Changes made by code while filling the boxes start no run.
    if (FFilling)
        return;
    // Keeps the neutral-line box showing h / 2 while half is checked (h 5 cm gives 2.5 cm);
    // FFilling stops its valueChanged from starting a second run.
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
    // 300 mm when the combo has no item with data.
    options.offsetMm = offset->currentData().isValid() ? offset->currentData().toInt() : 300;
    options.sections = FSections;
    if (normaliseStress->value() > 0)
        options.normaliseStressKpa = normaliseStress->value();
    const QVariant dropChoice = drops->currentData();
    // Data -1 means station means, 0 all drops, a positive number that one drop; missing data
    // reads as 0, so all drops.
    if (dropChoice.toInt() < 0)
        options.averageDrops = true;
    else
        options.drop = dropChoice.toInt();
    // Modulus and mix values are set only together with a model, which CommandLineArguments relies
    // on when it dereferences modulusMpa.
    if (fatigueModel->currentIndex() > 0) {
        options.fatigue = FatigueModelFromName(fatigueModel->currentData().toString().toStdString());
        options.modulusMpa = modulus->value();
        options.mix.airVoidsPct = airVoids->value();
        options.mix.binderPct = binder->value();
    }
    ApplyBackcalcOptions(options);
    ApplyEvaluation(options);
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
    // Dereferenced without a check: Options always sets thicknessCm.
    arguments << QStringLiteral("--thickness") << number(*options.thicknessCm);
    // "half" stands for an unset neutral line, that is N = h / 2.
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
        // Air voids and binder go out only for MEPDG, the one model the boxes enable them for.
        if (*options.fatigue == FatigueModel::Mepdg) {
            arguments << QStringLiteral("--air-voids") << number(double(options.mix.airVoidsPct));
            arguments << QStringLiteral("--binder") << number(double(options.mix.binderPct));
        }
    }
    AppendEvaluationArguments(options, arguments);
    AppendBackcalcArguments(options, arguments);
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

// Saves and restores FFilling rather than clearing it, so the call also works inside a fill
// already in progress, as in FinishOpen.
void TSurveyForm::FillOffsets(const std::vector<TSurveyFile> &files)
{
    const bool wasFilling = FFilling;
    FFilling = true;
    const QVariant previous = offset->currentData();
    // A set drops duplicates and sorts: files with 300, 600 and 300, 900 give 300, 600, 900.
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
    // Keeps the previous selection where the new list has it, else 300 mm, else the first item.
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
    // The previous choice by data, 0 (all drops) when there was none; if the new list lacks it,
    // all drops is selected.
    const int previous = drops->currentData().isValid() ? drops->currentData().toInt() : 0;
    drops->clear();
    // The list is always "All drops", then one item per known drop number, then "Mean per station"
    // with data -1.
    drops->addItem(tr("All drops"), 0);
    for (int number : FDropNumbers)
        drops->addItem(tr("Drop %1 only").arg(number), number);
    drops->addItem(tr("Mean per station"), -1);
    const int at = drops->findData(previous);
    drops->setCurrentIndex(at >= 0 ? at : 0);
    FFilling = wasFilling;
}

// ---- sections

bool TSurveyForm::LoadSections(const QString &path)
{
    // An empty path clears the sections and recomputes; it cannot fail.
    if (path.isEmpty()) {
        FSections.clear();
        FSectionsPath.clear();
        sections->setText(tr("none"));
        Recompute();
        return true;
    }
    std::ifstream in(path.toStdString(), std::ios::binary);
    if (!in) {
        // Opened only to obtain an error text for the message.
        QFile probe(path);
        probe.open(QIODevice::ReadOnly);
        platform::ShowErrorBox(platform::ApplicationTitle(),
            tr("Cannot read the sections file.\n%1: %2").arg(path, probe.errorString()));
        return false;
    }
    std::vector<Section> loaded;
    QStringList reasons;
    // Every problem is reported to the callback, but only the first 8 are kept for the message.
    const bool ok = ReadSections(in, path.toStdString(), loaded, [&](const Problem &problem) {
        if (reasons.size() < 8)
            reasons << QString::fromStdString(ProblemText(problem));
    });
    // On failure the sections read so far are discarded and the current ones stay in force.
    if (!ok) {
        platform::ShowErrorBox(platform::ApplicationTitle(),
            tr("The sections file has lines that cannot be read; the sections were not changed.\n%1")
                .arg(reasons.join('\n')));
        return false;
    }
    FSections = std::move(loaded);
    FSectionsPath = path;
    // File name and section count, such as "cores.csv (4)".
    sections->setText(tr("%1 (%2)").arg(QFileInfo(path).fileName()).arg(FSections.size()));
    Recompute();
    return true;
}

} // namespace vardel

// The survey window's exports: the CSV as the command line writes it and
// the PDF report, each from the result on show, and their dialogs.
#include "ui/survey/SurveyWindow.h"

#include "model/number_text.h"
#include "platform/Platform.h"
#include "ui/survey/SurveyChart.h"
#include "ui/survey/SurveyNumberText.h"
#include "ui/survey/SurveyReport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>
#include <QSaveFile>
#include <QStatusBar>

namespace vardel {

// ---- exports

bool TSurveyForm::ExportCsv(const QString &path, bool decimalComma)
{
    // Lets any pending run or opening settle first, so the file is written from the newest result
    // rather than one about to be replaced.
    WaitUntilComputed();
    if (!FResult) {
        platform::ShowErrorBox(platform::ApplicationTitle(), tr("There is no survey to export."));
        return false;
    }
    // The options the shown result was computed with, not the boxes as they stand; only the number
    // format is changed, so the CSV matches the table.
    SurveyOptions options = FResult->options;
    options.decimalComma = decimalComma;
    const RowWriter writer(options, FResult->withExtraColumns);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any existing file at that path untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        platform::ShowErrorBox(
            platform::ApplicationTitle(), tr("Cannot write %1.\n%2").arg(path, file.errorString()));
        return false;
    }
    // Lines are gathered in memory and flushed whenever the buffer passes 1 MiB (1 << 20 bytes),
    // which keeps memory bounded for long surveys while keeping the writes few.
    std::string block = writer.HeaderLine();
    for (const SurveyRow &row : FResult->rows) {
        block += writer.RowLine(row);
        if (block.size() > (1 << 20)) {
            file.write(block.data(), qint64(block.size()));
            block.clear();
        }
    }
    // The remainder, which is just the header when the survey has no rows; write errors are not
    // checked per call because QSaveFile reports them through commit.
    file.write(block.data(), qint64(block.size()));
    if (!file.commit()) {
        platform::ShowErrorBox(
            platform::ApplicationTitle(), tr("Cannot write %1.\n%2").arg(path, file.errorString()));
        return false;
    }
    statusBar()->showMessage(tr("Exported %1").arg(QDir::toNativeSeparators(path)), 5000);
    return true;
}

// Label and value pairs for the report, all taken from the result's own options and files, ending
// with a command line that repeats the run.
QList<QPair<QString, QString>> TSurveyForm::ParameterTexts(const TSurveyResult &result)
{
    const SurveyOptions &options = result.options;
    QList<QPair<QString, QString>> texts;
    const auto number = [](double value) { return GeneralText(value, 15); };
    // An unset thickness shows as 0 cm.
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
    // Called only in the branch below where options.fatigue holds a model, so the dereference
    // never meets an empty optional.
    const auto modelName = [&] {
        const std::string_view name = FatigueModelName(*options.fatigue);
        return QString::fromUtf8(name.data(), qsizetype(name.size()));
    };
    texts << qMakePair(tr("Fatigue model"),
        options.fatigue ? tr("%1, E = %2 MPa").arg(modelName(), number(options.modulusMpa.value_or(0)))
                        : tr("none"));
    texts << qMakePair(tr("Sections"), result.sectionsPath.isEmpty() ? tr("none") : result.sectionsPath);
    texts << EvaluationParameterTexts(options, false);
    AppendBackcalcParameterTexts(options, texts);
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
    // The project name and title block come from the window's box and open files, not from the
    // result.
    report.project = project->text();
    report.titleBlock = SurveyTitleTexts(FFiles);
    report.created = QDateTime::currentDateTime();
    report.parameters = ParameterTexts(*FResult);
    report.result = FResult;
    report.selectedRow = FBasinRow;
    // Called back by the report writer with the page's painter and the rectangle set aside for the
    // chart.
    report.paintChart = [this](QPainter &painter, const QRectF &target) {
        // A chart of its own at the page's shape, the whole survey in view,
        // drawn at a screen-like size and scaled onto the page so its fonts
        // keep their proportions.
        TSurveyChart print;
        print.setAttribute(Qt::WA_DontShowOnScreen);
        // Width fixed at 1100 and height following the target's shape: a 700 x 500 target gives a
        // 1100 x 785 chart.
        print.resize(QSize(1100, int(1100 * target.height() / target.width())));
        print.show(); // laid out at that size, never on the screen
        // Layout requests are flushed before and after the result is set, so the chart's geometry
        // has settled when it is rendered.
        QCoreApplication::sendPostedEvents(print.chart(), QEvent::LayoutRequest);
        print.SetResult(FResult);
        QCoreApplication::sendPostedEvents(print.chart(), QEvent::LayoutRequest);
        // The whole chart area is scaled into the target, keeping its aspect ratio.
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
    // Returning false once Cancel is pressed asks WriteSurveyReport to stop.
    const bool written = WriteSurveyReport(&file, report, error, [&progress](double done) {
        progress.setValue(int(done * 1000));
        return !progress.wasCanceled();
    });
    progress.reset();
    // A false result with no error text is how a cancel shows up here: the partial file is dropped
    // and no error box appears.
    if (!written && error.isEmpty()) {
        file.cancelWriting(); // cancelled: nothing under the final name
        return false;
    }
    // Either the writer failed with its own message, or writing succeeded and commit failed, in
    // which case the message comes from the file.
    if (!written || !file.commit()) {
        if (written)
            error = file.errorString();
        file.cancelWriting();
        platform::ShowErrorBox(platform::ApplicationTitle(), tr("Cannot write %1.\n%2").arg(pdfPath, error));
        return false;
    }
    statusBar()->showMessage(tr("Report written to %1").arg(QDir::toNativeSeparators(pdfPath)), 5000);
    // Opens the finished PDF with the system's viewer.
    platform::ShellOpen(pdfPath);
    return true;
}

// ---- dialogs, drops, closing

QString TSurveyForm::FileDialogDirectory() const
{
    // Dialogs start in the first open file's folder, or in the current directory when nothing is
    // open.
    return FFiles.empty() ? QDir::currentPath() : QFileInfo(FFiles.front().path).absolutePath();
}

void TSurveyForm::OpenDialog()
{
    // Both letter cases are listed for file systems that match patterns case-sensitively.
    const QStringList paths = QFileDialog::getOpenFileNames(this, tr("Open survey"), FileDialogDirectory(),
        tr("Surveys (*.f25 *.F25 *.csv *.CSV *.txt);;F25 files (*.f25 *.F25);;CSV files (*.csv *.CSV);;All "
           "files (*)"));
    if (!paths.isEmpty())
        OpenSurveyAsync(paths);
}

void TSurveyForm::SectionsDialog()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Load sections"), FileDialogDirectory(), tr("CSV files (*.csv *.CSV *.txt);;All files (*)"));
    if (!path.isEmpty())
        LoadSections(path);
}

// With a first file "/data/road.a.f25" and suffix "-strain.csv", completeBaseName drops only the
// last suffix, giving "/data/road.a-strain.csv".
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

} // namespace vardel

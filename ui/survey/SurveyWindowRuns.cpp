// The survey window's runs: each change of a parameter computes the survey
// again on a pool thread, a newer run overtakes an older one, and opening
// files is a run whose result decides whether the files are taken.
#include "ui/survey/SurveyWindow.h"

#include "platform/Platform.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QStatusBar>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <utility>

namespace vardel {

// ---- runs

TSurveyForm::TRun *TSurveyForm::Start(std::vector<TSurveyFile> files, const SurveyOptions &options)
{
    if (FRunning) {
        // Overtaken: it ends on its own and its result is dropped.
        FRunning->watcher->cancel();
        // Kept in FStale until its finished signal, so RunFinished can still find and delete it.
        FStale.push_back(FRunning);
        FRunning = nullptr;
    }
    auto *run = new TRun;
    // Generations only grow, which lets RunFinished tell the opening's run apart from later ones
    // through FAwaited.
    run->generation = ++FGeneration;
    // Captured now, so the result records the sections file it was computed with even if the user
    // loads another meanwhile.
    run->sectionsPath = FSectionsPath;
    run->watcher = new QFutureWatcher<std::shared_ptr<TSurveyResult>>(this);
    // Connected before setFuture, so a run that finishes at once still reaches RunFinished.
    connect(run->watcher, &QFutureWatcherBase::finished, this, [this, run] { RunFinished(run); });
    // The promise carries progress (in permille) and the cancel request; the
    // survey code polls a flag, set from the promise whenever progress is
    // reported.
    run->watcher->setFuture(QtConcurrent::run(
        [files = std::move(files), options](QPromise<std::shared_ptr<TSurveyResult>> &promise) {
            promise.setProgressRange(0, 1000);
            // Cancelled before it began: no result is added, and RunFinished sees none.
            if (promise.isCanceled())
                return;
            std::atomic<bool> cancel = false;
            auto result = ComputeSurvey(
                files, options,
                [&](double fraction) {
                    promise.setProgressValue(int(fraction * 1000));
                    if (promise.isCanceled())
                        cancel.store(true);
                },
                &cancel);
            // A run stopped through the flag still adds its result; RunFinished drops it by its
            // cancelled field.
            promise.addResult(std::move(result));
        }));
    FRunning = run;
    FProgress->setValue(0);
    FProgressDelay.start();
    UpdateStatus();
    return run;
}

void TSurveyForm::Recompute()
{
    // Does nothing with no files, and during an opening, whose run alone decides what is shown.
    if (FFiles.empty() || FOpening)
        return;
    Start(FFiles, Options());
}

void TSurveyForm::CancelRun()
{
    if (!FRunning)
        return;
    // Only requests the stop; the clean-up happens in RunFinished once the run ends.
    FRunning->watcher->cancel();
}

void TSurveyForm::RunFinished(TRun *run)
{
    // A cancelled promise keeps no result: as good as a cancelled one.
    const QFuture<std::shared_ptr<TSurveyResult>> future = run->watcher->future();
    std::shared_ptr<TSurveyResult> result
        = !future.isCanceled() && future.resultCount() > 0 ? future.result() : nullptr;
    const bool current = run == FRunning;
    if (current)
        FRunning = nullptr;
    else
        FStale.erase(std::remove(FStale.begin(), FStale.end(), run), FStale.end());
    // deleteLater, since this runs inside the watcher's own finished signal.
    run->watcher->deleteLater();
    const long generation = run->generation;
    if (result)
        result->sectionsPath = run->sectionsPath;
    delete run;

    // The progress bar and Cancel button are hidden only when no newer run is still going.
    if (!FRunning) {
        FProgressDelay.stop();
        FProgressTimer.stop();
        FProgress->hide();
        FCancel->hide();
    }
    // The opening's run goes to FinishOpen even when cancelled or overtaken, since the opening
    // must always end with a yes or no.
    if (generation == FAwaited) {
        FAwaited = -1;
        FinishOpen(result); // the opening decides
        return;
    }
    // Results of overtaken runs, cancelled runs and runs with no result are never shown.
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
    // Events are processed in 20 ms slices, so RunFinished and FinishOpen run inside this loop;
    // returns false once timeoutMs passes with work still pending.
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
        FProgress->setValue(FRunning->watcher->progressValue());
}

// ---- opening

void TSurveyForm::OpenSurveyAsync(const QStringList &paths, std::function<void(bool)> done)
{
    // Reports a refused opening to listeners and to the callback alike.
    const auto refused = [this, &done] {
        emit OpenFinished(false);
        if (done)
            done(false);
    };
    // Refused while another opening is pending or when no paths were given.
    if (FOpening || paths.isEmpty())
        return refused();
    std::vector<TSurveyFile> files;
    QString error;
    if (!LoadSurveyFiles(paths, files, error)) {
        platform::ShowErrorBox(platform::ApplicationTitle(), tr("Cannot open the survey.\n%1").arg(error));
        return refused();
    }

    // The engineer's sensor where the files have it, else the nearest one
    // for these files alone; every drop first, so the drop numbers are known.
    SurveyOptions options = Options();
    // Every drop, so the result lists the drop numbers FillDrops needs.
    options.drop = 0;
    options.averageDrops = false;
    options.offsetMm = FChosenOffset;
    std::vector<int> offsets;
    for (const TSurveyFile &file : files)
        for (int x : SensorOffsets(*file.bytes))
            if (x > 0)
                offsets.push_back(x);
    QString offsetNotice;
    // Chosen 300 mm, files offering 200, 450 and 600: distances 100, 150 and 300 pick 200 mm; on a
    // tie min_element keeps the first.
    if (!offsets.empty() && std::find(offsets.begin(), offsets.end(), FChosenOffset) == offsets.end()) {
        const int chosen = FChosenOffset;
        const auto nearest = std::min_element(offsets.begin(), offsets.end(),
            [chosen](int a, int b) { return std::abs(a - chosen) < std::abs(b - chosen); });
        options.offsetMm = *nearest;
        offsetNotice = tr("No sensor at %1 mm in this survey: R is taken with the one at %2 mm.")
                           .arg(FChosenOffset)
                           .arg(options.offsetMm);
    }

    // FOpening blocks Recompute and further openings, and the disabled parameters keep the user
    // from changing what this run computes.
    FOpening = true;
    FOpenDone = std::move(done);
    FParameters->setEnabled(false);
    TRun *run = Start(files, options);
    FAwaited = run->generation;
    FOpeningFiles = std::move(files);
    FOpeningOffset = options.offsetMm;
    FOpeningNotice = offsetNotice;
}

void TSurveyForm::FinishOpen(std::shared_ptr<TSurveyResult> result)
{
    FParameters->setEnabled(true);
    FOpening = false;
    std::vector<TSurveyFile> files = std::move(FOpeningFiles);
    FOpeningFiles.clear();
    const auto told = [this](bool opened) {
        // The stored callback is cleared before it is called, so a callback that starts another
        // opening keeps its own.
        const std::function<void(bool)> done = std::exchange(FOpenDone, {});
        emit OpenFinished(opened);
        if (done)
            done(opened);
    };
    const auto failed = [this, &told] {
        UpdateStatus();
        told(false);
    };
    // On each failure the window keeps its previous files and result.
    if (!result || result->cancelled)
        return failed();
    if (result->readable && result->rows.empty()) {
        QStringList paths;
        for (const TSurveyFile &file : files)
            paths << file.path;
        platform::ShowErrorBox(platform::ApplicationTitle(),
            tr("The survey has no rows; the window keeps what it showed.\n%1").arg(paths.join('\n')));
        return failed();
    }
    if (!result->readable) {
        QStringList reasons;
        for (const Problem &problem : result->problems)
            if (reasons.size() < 5)
                reasons << QString::fromStdString(ProblemText(problem));
        platform::ShowErrorBox(platform::ApplicationTitle(),
            tr("Cannot open the survey.\n%1")
                .arg(reasons.isEmpty() ? tr("The file is not a survey.") : reasons.join('\n')));
        return failed();
    }

    FFiles = std::move(files);
    // Held across both refills so the index changes below start no run.
    FFilling = true;
    FillOffsets(FFiles);
    // The offset the opening's run used, which may be the nearest one rather than the remembered
    // choice.
    const int at = offset->findData(FOpeningOffset);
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
    // A remembered single drop or station means (data -1, always listed) is applied by a second
    // run after the all-drops result is shown.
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
    // Joining and trimming leaves an empty text when neither notice was set.
    const QString notice = QStringList { FOpeningNotice, dropNotice }.join(QLatin1Char(' ')).trimmed();
    if (!notice.isEmpty())
        Notice(notice);
    told(true);
}

void TSurveyForm::Notice(const QString &text)
{
    statusBar()->showMessage(text, 15000);
}

} // namespace vardel

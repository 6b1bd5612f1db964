// Opening a 100 000-drop survey in the survey window, from a new window to
// its first painted table, against vardel-survey writing the same survey to
// a CSV file, alternately in the same run. The window is timed in this
// process (offscreen unless QT_QPA_PLATFORM says otherwise), the command as
// a whole process. Prints the medians of wall and CPU time and the ratio
// window / command (target <= 2).
//
//   build/bench/bench_survey_window [runs [drops]]     (default 5 runs of 100000 drops)
#include "bench/process_run.h"
#include "platform/Platform.h"
#include "ui/survey/SurveyTable.h"
#include "ui/survey/SurveyWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run
{
    double seconds;
    double cpuSeconds;
    bool ok;
};

double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return bench::Seconds(usage.ru_utime) + bench::Seconds(usage.ru_stime);
}

// A road-like survey: a station every 2 m in two lanes, four drops each,
// nine sensors; d0 drifts along the road and the basin flattens outward.
bool writeSurvey(const std::string &path, long drops)
{
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    std::fputs("station,lane,drop,stress_kpa,d0,d200,d300,d450,d600,d900,d1200,d1500,d1800\n", file);
    std::uint64_t state = 20041;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(state >> 11) / double(1ULL << 53);
    };
    static const double shape[] = { 0.80, 0.68, 0.55, 0.45, 0.32, 0.24, 0.18, 0.14 };
    double level = 400;
    for (long i = 0; i < drops; ++i) {
        const long station = i / 8;
        const int lane = int(i / 4 % 2) + 1;
        const int drop = int(i % 4) + 1;
        if (i % 8 == 0)
            level = std::clamp(level + (next() - 0.5) * 40, 150.0, 900.0);
        const double stress = 550 + 100 * drop + 10 * next();
        const double d0 = level * stress / 700 * (0.95 + 0.1 * next());
        std::fprintf(file, "%ld,%d,%d,%.1f,%.1f", station * 2, lane, drop, stress, d0);
        for (double s : shape)
            std::fprintf(file, ",%.1f", d0 * s * (0.97 + 0.06 * next()));
        std::fputc('\n', file);
    }
    return std::fclose(file) == 0;
}

// Ends the wait at the table's first paint once the rows are in.
class TFirstPaint : public QObject
{
public:
    bool rowsIn = false;
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && rowsIn)
            painted = true;
        return false;
    }
};

Run openInWindow(const QString &path)
{
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    double seconds = 0;
    {
        vardel::TSurveyForm window;
        TFirstPaint paint;
        window.table->viewport()->installEventFilter(&paint);
        QObject::connect(&window, &vardel::TSurveyForm::ResultShown, [&paint] { paint.rowsIn = true; });
        bool answered = false;
        window.show();
        window.OpenSurveyAsync({ path }, [&](bool opened) {
            ok = opened;
            answered = true;
        });
        QElapsedTimer guard;
        guard.start();
        while ((!answered || (ok && !paint.painted)) && guard.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ok = ok && paint.painted && window.TableModel()->rowCount() > 0;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        window.table->viewport()->removeEventFilter(&paint);
    }
    return { seconds, cpuSeconds(RUSAGE_SELF) - cpuBefore, ok };
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const long drops = argc > 2 ? std::max(1L, std::atol(argv[2])) : 100000L;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    vardel::platform::TGuardedApplication application(qtArgc, argv);
    vardel::platform::SetErrorBoxHook([](const QString &, const QString &text) {
        std::fprintf(stderr, "bench_survey_window: %s\n", text.toLocal8Bit().constData());
    });

    const std::string program = bench::OwnDirectory() + "/../app/survey/vardel-survey";
    const char *temp = std::getenv("TMPDIR");
    std::string directory = std::string(temp && *temp ? temp : "/tmp") + "/bench_survey_window.XXXXXX";
    if (!mkdtemp(directory.data())) {
        std::perror("bench_survey_window: mkdtemp");
        return 1;
    }
    const std::string survey = directory + "/survey.csv";
    const std::string output = directory + "/strain.csv";
    if (!writeSurvey(survey, drops)) {
        std::fprintf(stderr, "bench_survey_window: cannot write %s\n", survey.c_str());
        return 1;
    }
    const std::vector<std::string> command = { program, "--quiet", "--thickness", "5", "-o", output, survey };

    std::vector<double> windowSeconds, windowCpu, commandSeconds, commandCpu;
    int failures = 0;
    openInWindow(QString::fromStdString(survey)); // warm-up: fonts, plugins, the file cache
    for (int i = 0; i < runs; ++i) {
        const Run window = openInWindow(QString::fromStdString(survey));
        const bench::ProcessRun cli = bench::RunProcess(command);
        failures += !window.ok + !cli.EndedWith(1);
        windowSeconds.push_back(window.seconds);
        windowCpu.push_back(window.cpuSeconds);
        commandSeconds.push_back(cli.seconds);
        commandCpu.push_back(cli.cpuSeconds);
    }
    std::remove(output.c_str());
    std::remove(survey.c_str());
    rmdir(directory.c_str());
    if (failures > 0) {
        std::fprintf(stderr, "bench_survey_window: %d runs failed\n", failures);
        return 1;
    }
    const double w = bench::Median(windowSeconds), c = bench::Median(commandSeconds);
    std::printf("%ld drops, %d runs each (medians)\n", drops, runs);
    std::printf("  survey window, open to first painted table  %.3f s wall  %.3f s cpu\n", w,
        bench::Median(windowCpu));
    std::printf("  vardel-survey, survey to CSV file           %.3f s wall  %.3f s cpu\n", c,
        bench::Median(commandCpu));
    std::printf("time ratio (window / vardel-survey): %.3f   target <= 2\n", w / c);
    std::printf(
        "cpu ratio:                           %.3f\n", bench::Median(windowCpu) / bench::Median(commandCpu));
    return 0;
}

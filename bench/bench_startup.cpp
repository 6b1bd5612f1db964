// Start-up to the first painted main window and exit, whole process, on the
// offscreen platform: metodo_vardel against a minimal Qt Widgets program of
// the same window size (startup_peer), run alternately in the same session.
// Prints the medians of wall time and peak memory and the two figures the
// targets name: time ratio (target <= 1.3) and extra peak memory (<= 10 MB).
// The CPU time ratio is printed too: when other work shares the processors,
// it shows what wall time alone blurs.
//
//   build/bench/bench_startup [runs]     (default 21 runs of each)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run
{
    double seconds;
    double cpuSeconds; // user + system: steadier than wall time on a busy machine
    long peakKb;
    int status;
};

std::string ownDirectory()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    std::string self(path, std::size_t(length));
    return self.substr(0, self.rfind('/'));
}

Run runOnce(const std::string &program)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("VARDEL_EXIT_AFTER_FIRST_PAINT", "1", 1);
        if (!freopen("/dev/null", "w", stderr)) {
            // Keep going: the messages only clutter the report.
        }
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto toSeconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return { seconds, toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime), usage.ru_maxrss, status };
}

template <class T> T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
    const std::string directory = ownDirectory();
    const std::string program = directory + "/../app/metodo_vardel";
    const std::string peer = directory + "/startup_peer";

    for (const std::string *p : { &program, &peer }) {
        const Run warm = runOnce(*p); // warms the caches; also checks the program ends cleanly
        if (!WIFEXITED(warm.status) || WEXITSTATUS(warm.status) != 0) {
            std::fprintf(stderr, "bench_startup: %s did not end with exit code 0\n", p->c_str());
            return 1;
        }
    }

    std::vector<double> programTime, peerTime, programCpu, peerCpu;
    std::vector<long> programPeak, peerPeak;
    for (int i = 0; i < runs; ++i) {
        const Run a = runOnce(program);
        const Run b = runOnce(peer);
        programTime.push_back(a.seconds);
        programPeak.push_back(a.peakKb);
        programCpu.push_back(a.cpuSeconds);
        peerCpu.push_back(b.cpuSeconds);
        peerTime.push_back(b.seconds);
        peerPeak.push_back(b.peakKb);
    }

    const double timeA = median(programTime), timeB = median(peerTime);
    const long peakA = median(programPeak), peakB = median(peerPeak);
    const double cpuA = median(programCpu), cpuB = median(peerCpu);
    const double ratio = timeA / timeB;
    const double extraMb = double(peakA - peakB) / 1024.0;
    std::printf("start-up to first paint and exit, offscreen, median of %d runs each\n", runs);
    std::printf("  metodo_vardel  %7.1f ms wall  %7.1f ms cpu  %7.1f MB peak\n", timeA * 1e3, cpuA * 1e3,
        double(peakA) / 1024.0);
    std::printf("  startup_peer   %7.1f ms wall  %7.1f ms cpu  %7.1f MB peak\n", timeB * 1e3, cpuB * 1e3,
        double(peakB) / 1024.0);
    std::printf("  time ratio     %7.2f    (target <= 1.30) %s\n", ratio, ratio <= 1.3 ? "ok" : "OVER");
    std::printf("  cpu time ratio %7.2f    (for reference on a busy machine)\n", cpuA / cpuB);
    std::printf("  extra memory   %7.1f MB (target <= 10.0) %s\n", extraMb, extraMb <= 10.0 ? "ok" : "OVER");
    return 0;
}

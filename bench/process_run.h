// Whole-process timing for the benchmarks that race one program against a
// peer: run a command as a child, with its wall time, the CPU time and peak
// memory the kernel accounted to it (wait4), and its exit status.
//   RunProcess({ "mawk", "-f", "p.awk", "s.csv" }, options with quietStdout)
//     -> { seconds 2.8, cpuSeconds 2.8, peakKb 3100, status 0 }
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench {

struct ProcessRun
{
    double seconds;
    double cpuSeconds; // user + system: steadier than wall time on a busy machine
    long peakKb;
    int status;

    bool EndedWith(int highestCode) const { return WIFEXITED(status) && WEXITSTATUS(status) <= highestCode; }
};

struct ProcessOptions
{
    bool quietStdout = false;
    std::string stdoutPath; // standard output to this file (made anew), when given
    bool quietStderr = false;
    std::vector<std::pair<std::string, std::string>> environment; // set in the child only
};

// The folder of the running benchmark program, so it finds the programs it
// races at their places in the build tree.
inline std::string OwnDirectory()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string self(path, std::size_t(length));
    return self.substr(0, self.rfind('/'));
}

inline double Seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

inline ProcessRun RunProcess(const std::vector<std::string> &command, const ProcessOptions &options = {})
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        for (const auto &[name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
        if ((!options.stdoutPath.empty() && !std::freopen(options.stdoutPath.c_str(), "w", stdout))
            || (options.quietStdout && !std::freopen("/dev/null", "w", stdout))
            || (options.quietStderr && !std::freopen("/dev/null", "w", stderr)))
            _exit(126);
        std::vector<char *> argv;
        for (const std::string &a : command)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return { seconds, Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss, status };
}

template <class T> T Median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace bench

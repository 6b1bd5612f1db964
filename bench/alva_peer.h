// The peer ALVA for the layered-elastic benchmarks: where it is, whether it
// can run, and its output read back. It runs under GNU Octave through
// bench/alva_elastic.m; without octave-cli or the peer's folder the
// benchmarks skip themselves.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace bench {

// $VARDEL_ALVA_DIR, else ../shared/peers/alva beside the source tree.
inline std::string AlvaDirectory()
{
    if (const char *dir = std::getenv("VARDEL_ALVA_DIR"))
        return dir;
    return std::string(VARDEL_SOURCE_DIR) + "/../shared/peers/alva";
}

// Empty when ALVA can run, else why not.
inline std::string AlvaMissing()
{
    struct stat info
    {
    };
    if (stat((AlvaDirectory() + "/basic/init_LET.m").c_str(), &info) != 0)
        return "the peer ALVA is not at " + AlvaDirectory() + " (set VARDEL_ALVA_DIR)";
    if (std::system("command -v octave-cli > /dev/null 2>&1") != 0)
        return "octave-cli is not installed (Debian: apt-get install octave)";
    return {};
}

// The helper's output for `what` (forward or backcalc), empty on failure.
inline std::string RunAlva(const std::string &what)
{
    const std::string command = "octave-cli --no-gui -q " + std::string(VARDEL_SOURCE_DIR)
        + "/bench/alva_elastic.m '" + AlvaDirectory() + "' " + what + " 2>/dev/null";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    pclose(pipe);
    return text;
}

} // namespace bench

#include "app/survey/progress.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace vardel::cli {

namespace {

void writeError(const std::string &text)
{
    if (::write(STDERR_FILENO, text.data(), text.size()) < 0) {
        // A progress line that cannot be shown is no reason to stop.
    }
}

} // namespace

bool IsTerminal(int fd)
{
    return isatty(fd) == 1;
}

Progress::Progress(bool enabled, std::uint64_t totalBytes)
    : FEnabled(enabled && totalBytes > 0)
    , FTotal(totalBytes)
    , FStart(std::chrono::steady_clock::now())
    , FLastDrawn(FStart)
{
}

std::string Progress::Line(std::uint64_t bytesRead, std::uint64_t totalBytes, long rows, double seconds)
{
    constexpr int kWidth = 20;
    const double fraction = totalBytes > 0 ? std::min(1.0, double(bytesRead) / double(totalBytes)) : 0.0;
    const int filled = int(fraction * kWidth);
    std::string bar(std::size_t(filled), '#');
    bar.append(std::size_t(kWidth - filled), '.');
    const long perSecond = seconds > 0 ? long(double(rows) / seconds) : 0;
    char text[128];
    if (fraction > 0 && seconds > 0) {
        const long left = long(seconds / fraction - seconds + 0.5);
        std::snprintf(text, sizeof text, "%3d%% [%s]  %ld rows/s  %ld:%02ld left", int(fraction * 100),
            bar.c_str(), perSecond, left / 60, left % 60);
    } else {
        std::snprintf(
            text, sizeof text, "%3d%% [%s]  %ld rows/s", int(fraction * 100), bar.c_str(), perSecond);
    }
    return text;
}

void Progress::Update(std::uint64_t bytesRead, long rows)
{
    if (!FEnabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastDrawn < std::chrono::milliseconds(100))
        return;
    FLastDrawn = now;
    const double seconds = std::chrono::duration<double>(now - FStart).count();
    std::string line = "\r";
    line += Line(bytesRead, FTotal, rows, seconds);
    line += "\033[K";
    writeError(line);
    FShown = true;
}

void Progress::Clear()
{
    if (!FShown)
        return;
    writeError("\r\033[K");
    FShown = false;
}

} // namespace vardel::cli

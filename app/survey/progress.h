// The progress line on standard error while a large survey is read:
//   " 45% [#########...........]  812345 rows/s  0:03 left"
// redrawn in place at most ten times a second, cleared at the end and before
// any other message. A disabled Progress does nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vardel::cli {

// Inputs smaller than this finish before a progress line would be read.
inline constexpr std::uint64_t kProgressFromBytes = 1024 * 1024;

bool IsTerminal(int fd);

class Progress
{
public:
    Progress(bool enabled, std::uint64_t totalBytes);
    ~Progress() { Clear(); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void Update(std::uint64_t bytesRead, long rows);
    void Clear(); // removes the line, if shown

    // The line for a state, without the carriage return:
    //   (50 of 100 bytes, 1000 rows, 2 s) -> " 50% [##########..........]  500 rows/s  0:02 left"
    static std::string Line(std::uint64_t bytesRead, std::uint64_t totalBytes, long rows, double seconds);

private:
    bool FEnabled;
    bool FShown = false;
    std::uint64_t FTotal;
    std::chrono::steady_clock::time_point FStart;
    std::chrono::steady_clock::time_point FLastDrawn;
};

} // namespace vardel::cli

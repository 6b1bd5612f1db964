#include "survey/line_source.h"

#include <cstring>

namespace vardel::survey {

namespace {
constexpr std::size_t kChunk = 1 << 16;
} // namespace

LineSource::LineSource(std::istream &in, std::string head)
    : FIn(in)
    , FBuffer(std::move(head))
{
    FEnd = FBuffer.size();
    FBytesRead = FEnd;
}

bool LineSource::Fill()
{
    if (FEof)
        return false;
    // Keep the unread bytes, then append a chunk.
    if (FStart > 0) {
        FBuffer.erase(0, FStart);
        FEnd -= FStart;
        FStart = 0;
    }
    FBuffer.resize(FEnd + kChunk);
    std::streamsize got = 0;
    if (FIn.good()) {
        FIn.read(FBuffer.data() + FEnd, static_cast<std::streamsize>(kChunk));
        got = FIn.gcount();
    }
    FEnd += static_cast<std::size_t>(got);
    FBuffer.resize(FEnd);
    FBytesRead += static_cast<std::uint64_t>(got);
    if (got == 0)
        FEof = true;
    return got > 0;
}

bool LineSource::Next(std::string_view &line)
{
    FCut = false;
    FLine.clear();
    bool skipping = false; // past kMaxLineBytes: drop bytes up to the line end
    for (;;) {
        const char *begin = FBuffer.data() + FStart;
        const auto *newline = static_cast<const char *>(std::memchr(begin, '\n', FEnd - FStart));
        const std::size_t length = newline ? static_cast<std::size_t>(newline - begin) : FEnd - FStart;
        if (!skipping) {
            const std::size_t room = kMaxLineBytes - FLine.size();
            if (length > room) {
                FLine.append(begin, room);
                FCut = true;
                skipping = true;
            } else if (newline && FLine.empty()) {
                // The common case: the whole line lies in the buffer.
                FStart += length + 1;
                ++FLineNumber;
                FEnded = true;
                line = std::string_view(begin, length);
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                return true;
            } else {
                FLine.append(begin, length);
            }
        }
        if (newline) {
            FStart += length + 1;
            FEnded = true;
            break;
        }
        FStart = FEnd;
        if (!Fill()) {
            if (FLine.empty() && !skipping)
                return false;
            FEnded = false;
            break;
        }
    }
    ++FLineNumber;
    line = FLine;
    if (!line.empty() && line.back() == '\r' && !FCut)
        line.remove_suffix(1);
    return true;
}

} // namespace vardel::survey

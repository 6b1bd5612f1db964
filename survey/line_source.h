// Lines of a survey file, streamed through one reused buffer, so memory does
// not grow with the file: "\n" and "\r\n" both end a line (the line handed
// out holds neither), a line longer than kMaxLineBytes is cut there and
// flagged, and a last line without its line end is handed out like any other.
//   "a\r\nb\n"  -> "a" (line 1), "b" (line 2), end
//   "a\nb"      -> "a", "b" (Ended() false for "b"), end
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace vardel::survey {

class LineSource
{
public:
    static constexpr std::size_t kMaxLineBytes = 1 << 20;

    // head: bytes already taken from the stream (when the format was sniffed);
    // they come first.
    LineSource(std::istream &in, std::string head);

    // The next line, or false at the end of the input.
    bool Next(std::string_view &line);
    long LineNumber() const { return FLineNumber; }
    bool Ended() const { return FEnded; } // the line had its line end
    bool Cut() const { return FCut; } // longer than kMaxLineBytes: the rest was skipped
    std::uint64_t BytesRead() const { return FBytesRead; }

private:
    bool Fill(); // false: no more bytes

    std::istream &FIn;
    std::string FBuffer;
    std::size_t FStart = 0; // first byte not handed out
    std::size_t FEnd = 0; // end of the valid bytes
    std::string FLine; // a line cut over a refill
    long FLineNumber = 0;
    bool FEnded = true;
    bool FCut = false;
    bool FEof = false;
    std::uint64_t FBytesRead = 0;
};

} // namespace vardel::survey

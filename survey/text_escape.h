// Text from an input made safe to show and to write. A survey file may hold
// any byte: an escape sequence in a station would recolour or retitle the
// terminal that shows a message about it, a carriage return would overwrite
// the message's start, and a NUL ends the text in most programs that read the
// output.
#pragma once

#include <string>
#include <string_view>

namespace vardel {

// text with every control character shown as an escape and every byte that
// is not UTF-8 as \xHH; the rest, UTF-8 included, as it is. A backslash
// stays a backslash, so escaping twice changes nothing:
//   "a\x1b[31m"  -> "a\\x1b[31m"     "b\rc" -> "b\\rc"     "n\0ul" -> "n\\0ul"
//   "\t\n\x7f"   -> "\\t\\n\\x7f"    "\xc2\x9b" (U+009B, a C1 control) -> "\\u009b"
//   "\xe9t\xe9" (Latin-1) -> "\\xe9t\\xe9"   "5 µm" -> "5 µm"
std::string EscapeControls(std::string_view text);

// text as one field of a CSV line separated by separator: in quotes when it
// holds the separator, a quote or any control character (a line break, an
// escape sequence, a C1 control), quotes doubled (RFC 4180); a NUL, which CSV
// readers drop or stop at, is written as the two characters \0:
//   ("0+100", ',') -> 0+100        ("a,b", ',')  -> "a,b"        ("5\"", ',') -> "5"""
//   ("b\rc", ',')  -> "b<CR>c"     ("a\x1b", ',') -> "a<ESC>"    ("n\0ul", ',') -> "n\0ul"
void AppendCsvField(std::string &out, std::string_view text, char separator);

} // namespace vardel

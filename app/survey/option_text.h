// The small text rules of the command lines' options, shared by vardel-survey
// and vardel-layers so that both read a value and quote it alike.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace vardel::cli {

// A finite number written the C way, nothing before or after it.
//   "12.5" -> 12.5   "1e3" -> 1000   " 5", "5x", "", "inf" -> false
inline bool ReadOptionNumber(std::string_view text, double &value)
{
    if (text.empty())
        return false;
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// text in double quotes, for messages: "abc" -> "\"abc\"".
inline std::string Quoted(std::string_view text)
{
    std::string result = "\"";
    result.append(text);
    result += '"';
    return result;
}

} // namespace vardel::cli

// Survey rows as a GeoJSON map layer (RFC 7946): one FeatureCollection of
// Point features, written as it goes so that memory stays flat however many
// rows there are. Standard library only.
//
//   GeoJsonWriter w;
//   std::string out;
//   w.Begin(out);
//   w.Feature(out, 4.8952, 52.3702, {{"station", false, "1+200"}, {"d0_um", true, "512.3"}});
//   w.End(out);
// gives (on one line per feature)
//   {"type":"FeatureCollection","features":[
//   {"type":"Feature","geometry":{"type":"Point","coordinates":[4.8952,52.3702]},
//    "properties":{"station":"1+200","d0_um":512.3}}
//   ]}
// The caller sends out to its file whenever it likes (after each feature,
// or when the buffer has grown), and counts the rows it left out for want of
// a position (Feature returns false for them and writes nothing).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vardel {

// One property: its name, whether the column is numeric, and its text as
// the output CSV writes it (with a decimal point). A numeric text is written
// as a JSON number:
//   "512.3" -> 512.3, "-0" -> -0, "1e-5" -> 1e-5   (already JSON: as written)
//   ".5" -> 0.5, "+7" -> 7, "5." -> 5              (read, written shortest)
//   ""  -> null                                     (no value)
//   "INF", "5E", "12,3" -> "INF", "5E", "12,3"      (not a number: kept as text)
//   "1e999", "1e-400" -> "1e999", "1e-400"          (beyond a double: kept as text)
// Texts are JSON strings: quote, backslash and control characters escaped
// (\n, \t, ... and \u00XX), UTF-8 kept; a byte that is not part of valid
// UTF-8 is read as Latin-1 (0xE9 alone -> "é"), so the file is always
// valid UTF-8 and no character is lost.
struct GeoJsonProperty
{
    std::string_view name;
    bool numeric = false;
    std::string_view text;
};

class GeoJsonWriter
{
public:
    void Begin(std::string &out);
    // Appends a Point feature at (longitude, latitude) in degrees (WGS 84,
    // longitude first as RFC 7946 orders it). false, and nothing written,
    // when either is not finite or the latitude lies outside -90..90 or the
    // longitude outside -180..180.
    bool Feature(
        std::string &out, double longitude, double latitude, const std::vector<GeoJsonProperty> &properties);
    void End(std::string &out);
    long Features() const { return FFeatures; }

private:
    long FFeatures = 0;
};

// The JSON string literal of a text, with its quotes (see above).
//   a"b\  -> "a\"b\\"
//   tab, NUL -> "\t\u0000"
void AppendJsonString(std::string &out, std::string_view text);
// A number's shortest text that reads back as the same double; not finite
// -> null.
//   0.1 -> 0.1, 52.370216 -> 52.370216, 1e300 -> 1e+300
void AppendJsonNumber(std::string &out, double value);

} // namespace vardel

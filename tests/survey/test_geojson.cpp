// The GeoJSON layer read back by a small strict JSON parser (RFC 8259: no
// trailing commas, no leading zeros, escapes and UTF-8 checked), so that
// what QGIS or a web map would reject fails here.
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "survey/geojson.h"

namespace vardel {
namespace {

struct Json;
using Object = std::vector<std::pair<std::string, Json>>;
using Array = std::vector<Json>;
struct Json
{
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<Array>, std::shared_ptr<Object>>
        v;
    const Json &operator[](const std::string &key) const
    {
        for (const auto &[k, value] : *std::get<std::shared_ptr<Object>>(v))
            if (k == key)
                return value;
        throw std::runtime_error("no member " + key);
    }
    const Array &Items() const { return *std::get<std::shared_ptr<Array>>(v); }
    const Object &Members() const { return *std::get<std::shared_ptr<Object>>(v); }
    double Number() const { return std::get<double>(v); }
    const std::string &Text() const { return std::get<std::string>(v); }
    bool IsNull() const { return std::holds_alternative<std::nullptr_t>(v); }
};

class Parser
{
public:
    explicit Parser(const std::string &text)
        : FText(text)
    {
    }
    Json Document()
    {
        Json value = Value();
        Space();
        if (FPos != FText.size())
            Fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string &what)
    {
        throw std::runtime_error(what + " at byte " + std::to_string(FPos));
    }
    void Space()
    {
        while (FPos < FText.size()
            && (FText[FPos] == ' ' || FText[FPos] == '\n' || FText[FPos] == '\t' || FText[FPos] == '\r'))
            ++FPos;
    }
    char Peek() { return FPos < FText.size() ? FText[FPos] : '\0'; }
    void Expect(char c)
    {
        if (Peek() != c)
            Fail(std::string("expected ") + c);
        ++FPos;
    }
    void Word(const char *w)
    {
        for (const char *p = w; *p; ++p)
            Expect(*p);
    }
    Json Value()
    {
        Space();
        const char c = Peek();
        if (c == '{')
            return Obj();
        if (c == '[')
            return Arr();
        if (c == '"')
            return { Str() };
        if (c == 't') {
            Word("true");
            return { true };
        }
        if (c == 'f') {
            Word("false");
            return { false };
        }
        if (c == 'n') {
            Word("null");
            return { nullptr };
        }
        return { Num() };
    }
    Json Obj()
    {
        Expect('{');
        auto members = std::make_shared<Object>();
        Space();
        if (Peek() == '}') {
            ++FPos;
            return { members };
        }
        for (;;) {
            Space();
            std::string key = Str();
            Space();
            Expect(':');
            members->emplace_back(std::move(key), Value());
            Space();
            if (Peek() == ',') {
                ++FPos;
                continue;
            }
            Expect('}');
            return { members };
        }
    }
    Json Arr()
    {
        Expect('[');
        auto items = std::make_shared<Array>();
        Space();
        if (Peek() == ']') {
            ++FPos;
            return { items };
        }
        for (;;) {
            items->push_back(Value());
            Space();
            if (Peek() == ',') {
                ++FPos;
                continue;
            }
            Expect(']');
            return { items };
        }
    }
    void Utf8(std::string &out, std::uint32_t cp)
    {
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    std::string Str()
    {
        Expect('"');
        std::string out;
        for (;;) {
            if (FPos >= FText.size())
                Fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(FText[FPos++]);
            if (c == '"')
                return out;
            if (c < 0x20)
                Fail("raw control character in a string");
            if (c == '\\') {
                const char e = Peek();
                ++FPos;
                switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    if (FPos + 4 > FText.size())
                        Fail("short \\u escape");
                    const std::uint32_t cp = std::stoul(FText.substr(FPos, 4), nullptr, 16);
                    FPos += 4;
                    Utf8(out, cp);
                    break;
                }
                default:
                    Fail("bad escape");
                }
                continue;
            }
            if (c >= 0x80) {
                // A UTF-8 sequence: lead byte and continuation bytes.
                const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
                if (n == 0 || c > 0xF4)
                    Fail("not UTF-8");
                out += static_cast<char>(c);
                for (int k = 1; k < n; ++k) {
                    const unsigned char d = static_cast<unsigned char>(Peek());
                    if ((d & 0xC0) != 0x80)
                        Fail("not UTF-8");
                    out += static_cast<char>(d);
                    ++FPos;
                }
                continue;
            }
            out += static_cast<char>(c);
        }
    }
    double Num()
    {
        const std::size_t start = FPos;
        auto digits = [&] {
            const std::size_t from = FPos;
            while (Peek() >= '0' && Peek() <= '9')
                ++FPos;
            return FPos > from;
        };
        if (Peek() == '-')
            ++FPos;
        if (Peek() == '0')
            ++FPos;
        else if (!digits())
            Fail("expected a value");
        if (Peek() == '.') {
            ++FPos;
            if (!digits())
                Fail("digits after the point");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++FPos;
            if (Peek() == '+' || Peek() == '-')
                ++FPos;
            if (!digits())
                Fail("digits in the exponent");
        }
        return std::stod(FText.substr(start, FPos - start));
    }

    const std::string &FText;
    std::size_t FPos = 0;
};

Json Parse(const std::string &text)
{
    return Parser(text).Document();
}

TEST(GeoJson, TheParserIsStrict)
{
    for (const char *bad : { "[1,]", "{\"a\":1,}", "[01]", "[1.]", "[.5]", "[\"a\tb\"]", "[\"\\x\"]", "[1] x",
             "[\"\xE9\"]", "[-]", "[1e]" })
        EXPECT_THROW(Parse(bad), std::exception) << bad;
    EXPECT_EQ(Parse("[\"\\u00e9\"]").Items()[0].Text(), "\xC3\xA9");
}

TEST(GeoJson, FeatureCollectionOfPoints)
{
    GeoJsonWriter w;
    std::string out;
    w.Begin(out);
    EXPECT_TRUE(w.Feature(out, 4.8952, 52.3702,
        { { "station", false, "1+200" }, { "d0_um", true, "512.3" }, { "lane", false, "R" } }));
    EXPECT_TRUE(w.Feature(out, -0.1276, -51.5, {}));
    // Rows without a usable position are left out.
    EXPECT_FALSE(w.Feature(out, NAN, 52, { { "x", true, "1" } }));
    EXPECT_FALSE(w.Feature(out, 4, 90.5, {}));
    EXPECT_FALSE(w.Feature(out, 180.5, 0, {}));
    EXPECT_FALSE(w.Feature(out, 0, INFINITY, {}));
    EXPECT_TRUE(w.Feature(out, 180, -90, {}));
    w.End(out);
    EXPECT_EQ(w.Features(), 3);

    const Json doc = Parse(out);
    EXPECT_EQ(doc["type"].Text(), "FeatureCollection");
    const Array &features = doc["features"].Items();
    ASSERT_EQ(features.size(), 3u);
    const Json &f = features[0];
    EXPECT_EQ(f["type"].Text(), "Feature");
    EXPECT_EQ(f["geometry"]["type"].Text(), "Point");
    const Array &xy = f["geometry"]["coordinates"].Items();
    ASSERT_EQ(xy.size(), 2u);
    EXPECT_EQ(xy[0].Number(), 4.8952); // longitude first
    EXPECT_EQ(xy[1].Number(), 52.3702);
    const Object &props = f["properties"].Members();
    ASSERT_EQ(props.size(), 3u);
    EXPECT_EQ(props[0].first, "station");
    EXPECT_EQ(props[0].second.Text(), "1+200");
    EXPECT_EQ(props[1].second.Number(), 512.3);
    EXPECT_EQ(props[2].second.Text(), "R");
    EXPECT_TRUE(features[1]["properties"].Members().empty());
    EXPECT_EQ(features[2]["geometry"]["coordinates"].Items()[0].Number(), 180);

    // An empty layer is still a valid collection.
    GeoJsonWriter none;
    std::string empty;
    none.Begin(empty);
    none.End(empty);
    EXPECT_TRUE(Parse(empty)["features"].Items().empty());
}

TEST(GeoJson, NumbersAsNumbers)
{
    struct Case
    {
        const char *text;
        const char *json; // as it stands in the file
    };
    const Case cases[] = {
        { "512.3", "512.3" }, { "-0", "-0" }, { "1e-5", "1e-5" },
        { "0.000501042190431163", "0.000501042190431163" }, // digits kept as the CSV has them
        { ".5", "0.5" }, { "+7", "7" }, { "5.", "5" }, { "", "null" }, { "INF", "\"INF\"" },
        { "nan", "\"nan\"" }, { "5E", "\"5E\"" }, { "12,3", "\"12,3\"" }, { "+-1", "\"+-1\"" },
        { "1e999", "\"1e999\"" }, // beyond a double: a reader would make it infinite
        { "1e-400", "\"1e-400\"" }, // or 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        GeoJsonWriter w;
        std::string out;
        w.Begin(out);
        w.Feature(out, 0, 0, { { "v", true, c.text } });
        w.End(out);
        const std::string expected = std::string("\"properties\":{\"v\":") + c.json + "}";
        EXPECT_NE(out.find(expected), std::string::npos) << out;
        EXPECT_NO_THROW(Parse(out));
    }
}

TEST(GeoJson, TextsEscaped)
{
    struct Case
    {
        std::string text;
        std::string readBack; // what a JSON reader gets
    };
    const Case cases[] = {
        { "plain", "plain" }, { "a\"b\\c/d", "a\"b\\c/d" }, { "line\nbreak\r\ttab", "line\nbreak\r\ttab" },
        { std::string("nul\0x", 5), std::string("nul\0x", 5) },
        { "\x1B[31mred\x7F\x1F", "\x1B[31mred\x7F\x1F" },
        { "\xC3\xA9tude \xE4\xB8\xAD \xF0\x9F\x9A\x97",
            "\xC3\xA9tude \xE4\xB8\xAD \xF0\x9F\x9A\x97" }, // é, 中, 🚗
        // Bytes that are not UTF-8 are read as Latin-1.
        { "caf\xE9", "caf\xC3\xA9" }, { "\xC3", "\xC3\x83" }, // a lead byte without its continuation
        { "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80" }, // an encoded surrogate
        { "\xC0\xAF", "\xC3\x80\xC2\xAF" }, // an overlong '/'
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        GeoJsonWriter w;
        std::string out;
        w.Begin(out);
        w.Feature(out, 0, 0, { { c.text, false, c.text } });
        w.End(out);
        const Json doc = Parse(out);
        const Object &props = doc["features"].Items()[0]["properties"].Members();
        ASSERT_EQ(props.size(), 1u);
        EXPECT_EQ(props[0].first, c.readBack);
        EXPECT_EQ(props[0].second.Text(), c.readBack);
    }
}

TEST(GeoJson, ShortestNumbers)
{
    struct Case
    {
        double value;
        const char *text;
    };
    const Case cases[] = { { 0.1, "0.1" }, { 52.370216, "52.370216" }, { -4.5, "-4.5" }, { 1e300, "1e+300" },
        { NAN, "null" }, { INFINITY, "null" } };
    for (const Case &c : cases) {
        std::string out;
        AppendJsonNumber(out, c.value);
        EXPECT_EQ(out, c.text);
    }
}

// Written feature by feature, the buffer the caller keeps holds one feature
// at a time: nothing of the collection is kept by the writer.
TEST(GeoJson, Streaming)
{
    GeoJsonWriter w;
    std::string file, chunk;
    w.Begin(chunk);
    file += chunk;
    std::size_t largest = 0;
    for (int i = 0; i < 10000; ++i) {
        chunk.clear();
        w.Feature(chunk, 5 + i * 1e-5, 52, { { "i", true, std::to_string(i) } });
        largest = std::max(largest, chunk.size());
        file += chunk;
    }
    chunk.clear();
    w.End(chunk);
    file += chunk;
    EXPECT_LT(largest, 200u);
    const Json doc = Parse(file);
    ASSERT_EQ(doc["features"].Items().size(), 10000u);
    EXPECT_EQ(doc["features"].Items()[9999]["properties"]["i"].Number(), 9999);
}

} // namespace
} // namespace vardel

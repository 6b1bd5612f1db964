// What the readers find wrong in a line reaches the output as an error row,
// one drop at a time or averaged, never as a computed row.
#include <sstream>

#include <gtest/gtest.h>

#include "survey/survey.h"

namespace vardel {
namespace {

std::vector<SurveyRow> Rows(const std::string &text, bool average)
{
    SurveyOptions options;
    options.thicknessCm = 10;
    options.averageDrops = average;
    std::istringstream in(text);
    std::vector<SurveyInput> inputs { { "t", &in, 0 } };
    std::vector<SurveyRow> rows;
    SurveyRun(options).Run(inputs, [&](const SurveyRow &row) { rows.push_back(row); }, {});
    return rows;
}

TEST(ReaderRows, LinesThatCannotBeReadAreErrorRows)
{
    const struct
    {
        const char *name;
        const char *text;
        const char *status;
    } cases[] = {
        { "decimal commas in a comma file", "station,lane,d0,d300\n100,1,500,5,300,0\n",
            "error: expected 4 fields, found 6" },
        { "text after a closing quote", "station,d0,d300\nB,\"500\"x,300\n",
            "error: text after a closing quote in d0" },
        { "F25 station line of the wrong layout",
            "5001,25.02,1,2,3,1,\"x\"\n5020,150,0,300\n5301,0,1,0,3,1.250,0,\"NA\",\"2026-05-14\",\"09:10\"\n"
            "1,700,500,300\n",
            "error: station line not readable" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool average : { false, true }) {
            const std::vector<SurveyRow> rows = Rows(c.text, average);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].status, RowStatus::Error);
            EXPECT_EQ(rows[0].statusText, c.status);
            EXPECT_FALSE(rows[0].strain);
        }
    }
}

// Averaging leaves out a drop that could not be read and says so.
TEST(ReaderRows, AveragingLeavesOutDropsThatCannotBeRead)
{
    const std::vector<SurveyRow> rows
        = Rows("station,drop,d0,d300\nA,1,500,300\nA,2,\"510\"0,300\nA,3,520,300\n", true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, RowStatus::Warning);
    EXPECT_EQ(rows[0].d0Um, 510);
    EXPECT_EQ(rows[0].statusText, "warning: 1 of 3 drops left out (missing or unreadable deflection)");
}

} // namespace
} // namespace vardel

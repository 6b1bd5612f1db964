// vardel-layers as its users meet it: options read in-process, then the built
// program run for its output, its exit codes, standard input and its output
// file, which is whole or untouched.
#include "app/layers/layers_cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vardel;
using namespace vardel::cli;

namespace {

const std::string Header = "x_mm,y_mm,z_mm,ux_mm,uy_mm,uz_mm,sxx_mpa,syy_mpa,szz_mpa,syz_mpa,sxz_mpa,sxy_mpa,"
                           "exx,eyy,ezz,eyz,exz,exy";

struct ProgramRun
{
    int status = -1;
    std::string out;
    std::string err;
};

std::string Slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program through the shell, with `input` on its standard input.
ProgramRun RunProgram(const std::string &arguments, const std::string &input = "")
{
    char directory[] = "/tmp/vardel-layers-test-XXXXXX";
    EXPECT_NE(mkdtemp(directory), nullptr);
    const std::string dir = directory;
    std::ofstream(dir + "/in") << input;
    const std::string command
        = std::string("cd ") + dir + " && " + VARDEL_LAYERS_PROGRAM + " " + arguments + " < in > out 2> err";
    ProgramRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(dir + "/out");
    run.err = Slurp(dir + "/err");
    std::system(("rm -rf " + dir).c_str());
    return run;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

const std::string Road = "--layer 150,3000,0.30 --layer 600,200,0.35 --layer inf,40,0.40 --load 0,0,0.7,150 ";

} // namespace

TEST(LayersOptions, AreReadIntoTheModel)
{
    LayersCommandLine line;
    std::string error;
    ASSERT_TRUE(ParseLayersCommandLine(
        { "--layer", "150,3000,0.3", "--layer=inf,40,0.4", "--load", "10,-20,1.1,150", "--point", "0,0,150",
            "--points", "-", "--frictionless", "1", "-oout.csv" },
        line, error))
        << error;
    ASSERT_EQ(line.structure.layers.size(), 2u);
    EXPECT_EQ(line.structure.layers[0].thicknessMm, 150);
    EXPECT_EQ(line.structure.layers[0].modulusMpa, 3000);
    EXPECT_EQ(line.structure.layers[1].poisson, 0.4);
    ASSERT_EQ(line.structure.interfaces.size(), 1u);
    EXPECT_EQ(line.structure.interfaces[0], elastic::Interface::Frictionless);
    ASSERT_EQ(line.loads.size(), 1u);
    EXPECT_EQ(line.loads[0].yMm, -20);
    EXPECT_EQ(line.loads[0].pressureMpa, 1.1);
    ASSERT_EQ(line.points.size(), 1u);
    EXPECT_EQ(line.points[0].zMm, 150);
    EXPECT_EQ(line.pointsFile, "-");
    EXPECT_EQ(line.output, "out.csv");
}

TEST(LayersOptions, UsageErrorsNameTheOptionAndValue)
{
    struct Case
    {
        std::vector<std::string> args;
        const char *message;
    };
    const std::vector<std::string> layers { "--layer", "150,3000,0.3", "--layer", "inf,40,0.4" };
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = layers;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const Case cases[] = {
        { { "--layer", "150,3000" },
            "--layer: expected H_MM,E_MPA,NU (H_MM inf for the last layer), found \"150,3000\"" },
        { { "--layer", "150,3000,0.3,1" },
            "--layer: expected H_MM,E_MPA,NU (H_MM inf for the last layer), found \"150,3000,0.3,1\"" },
        { { "--layer", "150,3000,0.3", "--layer", "inf,40,0.5", "--load", "0,0,1,150", "--point", "0,0,0" },
            "--layer 2: Poisson's ratio must be at least 0 and below 0.5" },
        { { "--layer", "-150,3000,0.3", "--layer", "inf,40,0.4", "--load", "0,0,1,150", "--point", "0,0,0" },
            "--layer 1: thickness must be positive and finite" },
        { { "--layer", "150,3000,0.3", "--layer", "600,40,0.4", "--load", "0,0,1,150", "--point", "0,0,0" },
            "--layer 2: the last layer is the subgrade, give it thickness inf" },
        { { "--layer", "inf,3000,0.3", "--layer", "inf,40,0.4" },
            "--layer 1: only the last layer may have thickness inf" },
        { with({ "--point", "0,0,0" }), "no load: give --load X_MM,Y_MM,Q_MPA,A_MM" },
        { with({ "--load", "0,0,1,150" }), "no point: give --point X_MM,Y_MM,Z_MM or --points FILE" },
        { with({ "--load", "0,0,1", "--point", "0,0,0" }),
            "--load: expected X_MM,Y_MM,Q_MPA,A_MM, found \"0,0,1\"" },
        { with({ "--load", "0,0,-1,150", "--point", "0,0,0" }),
            "--load 1: pressure must be positive and finite" },
        { with({ "--load", "0,0,1,150", "--point", "0,0,-1" }), "--point 1: above the surface (z < 0)" },
        { with({ "--load", "0,0,1,150", "--point", "0,0,x" }),
            "--point: expected X_MM,Y_MM,Z_MM, found \"0,0,x\"" },
        { with({ "--load", "0,0,1,150", "--point", "0,0,nan" }),
            "--point: expected X_MM,Y_MM,Z_MM, found \"0,0,nan\"" },
        { with({ "--frictionless", "2", "--load", "0,0,1,150", "--point", "0,0,0" }),
            "--frictionless: no interface 2 under 2 layers" },
        { with({ "--load" }), "--load: missing value" },
        { with({ "--thickness", "3" }), "unknown option \"--thickness\"" },
        { with({ "extra" }), "unexpected argument \"extra\" (every value follows its option)" },
        { { "--load", "0,0,1,150", "--point", "0,0,0" },
            "no layer: give --layer H_MM,E_MPA,NU for each, top down, the last with H_MM inf" },
    };
    for (const Case &c : cases) {
        LayersCommandLine line;
        std::string error;
        EXPECT_FALSE(ParseLayersCommandLine(c.args, line, error)) << c.message;
        EXPECT_EQ(error, c.message);
    }
}

TEST(LayersPoints, CsvIsReadWithItsProblemsPlaced)
{
    std::vector<elastic::Point> points;
    std::string error;
    std::istringstream good("x_mm,y_mm,z_mm\r\n0,0,0\r\n\r\n300,-5.5,150\n");
    ASSERT_TRUE(ReadPointsCsv(good, "p.csv", points, error)) << error;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].yMm, -5.5);

    struct Case
    {
        const char *text;
        const char *message;
    };
    for (const Case c : { Case { "", "p.csv:1:1: expected the header x_mm,y_mm,z_mm, found an empty file" },
             Case { "x,y,z\n", "p.csv:1:1: expected the header x_mm,y_mm,z_mm, found \"x,y,z\"" },
             Case { "x_mm,y_mm,z_mm\n0,0\n", "p.csv:2:4: expected 3 values, found 2" },
             Case { "x_mm,y_mm,z_mm\n0,0,0,4\n", "p.csv:2:7: expected 3 values, found 4" },
             Case { "x_mm,y_mm,z_mm\n0,abc,0\n", "p.csv:2:3: expected a number, found \"abc\"" },
             Case { "x_mm,y_mm,z_mm\n1,2,3\n10,20,-3\n", "p.csv:3:7: point above the surface (z < 0)" } }) {
        std::istringstream in(c.text);
        points.clear();
        EXPECT_FALSE(ReadPointsCsv(in, "p.csv", points, error)) << c.message;
        EXPECT_EQ(error, c.message);
    }
}

TEST(LayersProgram, WritesOneRowPerPointWithFifteenDigits)
{
    const ProgramRun run
        = RunProgram(Road + "--point 0,0,150 --point 300,0,0 --points -", "x_mm,y_mm,z_mm\n0,0,750\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], Header);
    // The bottom of the asphalt under the load: the model's numbers, each
    // with 15 significant digits, zeros as 0.
    const std::vector<elastic::Response> expected
        = elastic::ComputeResponses({ { { 150, 3000, 0.30 }, { 600, 200, 0.35 }, { 0, 40, 0.40 } }, {} },
            { { 0, 0, 0.7, 150 } }, { { 0, 0, 150 } });
    const std::vector<std::string> row = [&] {
        std::vector<std::string> fields;
        std::stringstream in(lines[1]);
        for (std::string field; std::getline(in, field, ',');) {
            fields.push_back(field);
        }
        return fields;
    }();
    ASSERT_EQ(row.size(), 18u);
    EXPECT_EQ(row[0], "0");
    EXPECT_EQ(row[2], "150");
    EXPECT_EQ(row[3], "0");
    EXPECT_NEAR(std::stod(row[5]), expected[0].uz, 1e-14);
    EXPECT_NEAR(std::stod(row[12]), expected[0].exx, 1e-18);
    const std::string digits = row[5].substr(row[5].find_first_not_of("0."));
    EXPECT_EQ(digits.size(), 15u) << row[5];
    // On the surface beside the load, no vertical or shear stress at all.
    EXPECT_EQ(lines[2].substr(0, 8), "300,0,0,");
    EXPECT_NE(lines[2].find(",0,0,0,"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3].substr(0, 8), "0,0,750,");
}

TEST(LayersProgram, UsageErrorsExitTwoWithAHint)
{
    for (const std::string &arguments :
        { std::string("--layer inf,40,0.6 --load 0,0,1,150 --point 0,0,0"), Road + "--point 0,0,-5",
            std::string("--layer inf,40 --load 0,0,1,150 --point 0,0,0"), Road + "--points -" }) {
        const ProgramRun run = RunProgram(arguments, "x_mm,y_mm,z_mm\n1,2\n");
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        EXPECT_EQ(run.err.rfind("vardel-layers: ", 0), 0u) << run.err;
    }
    const ProgramRun bad = RunProgram(Road + "--points -", "x_mm,y_mm,z_mm\n1,2\n");
    EXPECT_EQ(bad.err, "vardel-layers: standard input:2:4: expected 3 values, found 2\n");
    const ProgramRun help = RunProgram("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, LayersUsageText());
}

TEST(LayersProgram, OutputFileIsWholeOrUntouched)
{
    char directory[] = "/tmp/vardel-layers-out-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string file = std::string(directory) + "/result.csv";
    std::ofstream(file) << "old\n";
    // A failed run leaves the old file and no temporary beside it.
    ProgramRun run = RunProgram(Road + "--point 0,0,-1 -o " + file);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(Slurp(file), "old\n");
    run = RunProgram(Road + "--points - -o " + file, "x_mm,y_mm,z_mm\nbad\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(Slurp(file), "old\n");
    run = RunProgram(Road + "--point 0,0,0 -o " + file);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Lines(Slurp(file)).size(), 2u);
    EXPECT_EQ(Lines(Slurp(file))[0], Header);
    const std::string listing = std::string("ls -A ") + directory + " > " + directory + ".ls";
    ASSERT_EQ(std::system(listing.c_str()), 0);
    EXPECT_EQ(Slurp(std::string(directory) + ".ls"), "result.csv\n");
    std::system((std::string("rm -rf ") + directory + " " + directory + ".ls").c_str());
}

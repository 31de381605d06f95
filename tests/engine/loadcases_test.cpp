// Several load cases in one model: each case solved with the one factor, result files per case,
// and an optimization whose objective is the weighted sum of the cases' compliances.
#include "support/processrun.h"
#include "support/scratchdir.h"
#include "support/snapshots.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using enginetest::runProgram;
using optimtest::finalElementLevels;
using optimtest::readFile;
using optimtest::ScratchDir;
using optimtest::writeFile;

constexpr int Nx = 20, Ny = 10;
constexpr double H = 0.01;

int nodeId(int i, int j) {
    return j * (Nx + 1) + i + 1;
}

// A block of Nx x Ny plane stress elements of side H, pinned at its two bottom corners, with
// the given load and load case lines.
std::string blockModel(const std::string& loads) {
    std::ostringstream m;
    m << "*model<block, 2, 1 >\n*title< block >\n";
    for (int j = 0; j <= Ny; ++j)
        for (int i = 0; i <= Nx; ++i)
            m << "*node<" << nodeId(i, j) << ", 0, " << i * H << ", " << j * H << ", 0 >\n";
    for (int j = 0; j < Ny; ++j)
        for (int i = 0; i < Nx; ++i)
            m << "*quad4<" << j * Nx + i + 1 << ", 1, 2, " << nodeId(i, j) << ", "
              << nodeId(i + 1, j) << ", " << nodeId(i + 1, j + 1) << ", " << nodeId(i, j + 1)
              << ",0 >\n";
    m << "*property<1, 2e11, 0.3, 7800 >\n";
    m << "*constraint<1, " << nodeId(0, 0) << ", 0.0, 0.0 >\n";
    m << "*constraint<2, " << nodeId(Nx, 0) << ", 0.0, 0.0 >\n";
    m << loads << "*thickness<0.01 >\n*print<0,0,0,0,0,0,0,0,0,0,1,1,0 >\n";
    m << "*output<2,0,2,2,0,0 >\n";
    return m.str();
}

const int TopCentre = nodeId(Nx / 2, Ny);

std::string force(int id, double fx, int loadCase = 0) {
    std::string text = "*force<" + std::to_string(id) + ", " + std::to_string(TopCentre) + ", 0, " +
                       std::to_string(fx) + ", -300.0";
    if (loadCase > 0)
        text += ", " + std::to_string(loadCase);
    return text + " >\n";
}

std::string parameters(int maxIterations) {
    return "*Model<BMesh>\n*EvoVolRatio<0.02>\n*FilterRadius<0.02>\n*ConvTolerance<0.001>\n"
           "*MaxIter<" +
           std::to_string(maxIterations) + ">\n*ObjVolFraction<0.5>\n";
}

// Runs topax in the directory (made when missing): an analysis, or an optimization
// when maxIterations > 0.
enginetest::ProcessResult topax(const fs::path& dir, const std::string& model,
                                int maxIterations = 0) {
    fs::create_directories(dir);
    writeFile(dir / "model.in", model);
    if (maxIterations == 0)
        return runProgram(TOPAX_EXE, {"model.in"}, dir);
    writeFile(dir / "Parameters.txt", parameters(maxIterations));
    return runProgram(TOPAX_EXE, {"model.in", "Parameters.txt"}, dir);
}

// The first history record's mean compliance from "Result.bin" (int32 count, then records of
// int32 iteration, float64 volume, float64 compliance).
double firstCompliance(const fs::path& dir) {
    const std::string bytes = readFile(dir / "Result.bin");
    EXPECT_GE(bytes.size(), 24u);
    double compliance = 0.0;
    if (bytes.size() >= 24)
        std::memcpy(&compliance, bytes.data() + 16, sizeof compliance);
    return compliance;
}

// Number of elements whose level differs from that of their mirror image about the vertical
// centre line of the block.
int asymmetricElements(const std::map<int, int>& design) {
    int count = 0;
    for (int j = 0; j < Ny; ++j)
        for (int i = 0; i < Nx; ++i)
            if (design.at(j * Nx + i + 1) != design.at(j * Nx + (Nx - 1 - i) + 1))
                ++count;
    return count;
}

TEST(LoadCases, OneExplicitCaseOfWeightOneWritesTheSameBytes) {
    ScratchDir scratch("loadcases-same");
    const std::string plain = blockModel(force(1, -1000.0));
    const std::string explicitCase = blockModel(force(1, -1000.0, 1) + "*loadcase< 1, 1 >\n");
    for (const int iterations : {0, 4}) {
        SCOPED_TRACE(iterations);
        const fs::path a = scratch.path() / ("plain" + std::to_string(iterations));
        const fs::path b = scratch.path() / ("case" + std::to_string(iterations));
        ASSERT_EQ(topax(a, plain, iterations).exitCode, 0);
        const auto run = topax(b, explicitCase, iterations);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("Load case"), std::string::npos);
        std::vector<std::string> files = {"block.ndp", "block.vms", "block.sen"};
        if (iterations > 0)
            files = {"BMesh000.txt", "BMesh000.ndp",    "BMesh000.vms",
                     "BMesh004.txt", "BMesh004alp.bin", "Result.bin"};
        for (const std::string& file : files) {
            ASSERT_TRUE(fs::exists(a / file)) << file;
            EXPECT_EQ(readFile(a / file), readFile(b / file)) << file;
        }
        EXPECT_FALSE(fs::exists(b / "block_case2.ndp"));
    }
}

TEST(LoadCases, EachCaseGivesTheResultsOfItsOwnModelAndTheCompliancesAddWeighted) {
    ScratchDir scratch("loadcases-sum");
    const fs::path left = scratch.path() / "left", right = scratch.path() / "right",
                   both = scratch.path() / "both";
    ASSERT_EQ(topax(left, blockModel(force(1, -1000.0)), 1).exitCode, 0);
    ASSERT_EQ(topax(right, blockModel(force(1, 1000.0)), 1).exitCode, 0);
    // The cases stand in either order in the file; the weights differ so that they count.
    const std::string twoCases = blockModel("*loadcase<2, 0.7>\n" + force(1, -1000.0) +
                                            force(2, 1000.0, 2) + "*loadcase<1, 0.3>\n");
    const auto run = topax(both, twoCases, 1);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Load case 2: weight 0.7, mean compliance"), std::string::npos);

    // One factor serves both cases: each case's files hold the bytes of its own model.
    for (const char* extension : {".ndp", ".vms"}) {
        EXPECT_EQ(readFile(both / ("BMesh000" + std::string(extension))),
                  readFile(left / ("BMesh000" + std::string(extension))));
        EXPECT_EQ(readFile(both / ("BMesh000_case2" + std::string(extension))),
                  readFile(right / ("BMesh000" + std::string(extension))));
    }
    const double expected = 0.3 * firstCompliance(left) + 0.7 * firstCompliance(right);
    EXPECT_NEAR(firstCompliance(both), expected, 1e-12 * expected);

    // The snapshots keep the cases: the design after the update reads back with both.
    const std::string snapshot = readFile(both / "BMesh001.txt");
    EXPECT_NE(snapshot.find("*loadcase< 1, 0.3 >"), std::string::npos) << snapshot;
    EXPECT_NE(snapshot.find("*loadcase< 2, 0.7 >"), std::string::npos);
    EXPECT_NE(snapshot.find(", -300.000000, 2 >"), std::string::npos);
}

TEST(LoadCases, PullLeftAndPullRightGiveAMirrorSymmetricDesign) {
    ScratchDir scratch("loadcases-mirror");
    const fs::path one = scratch.path() / "one", two = scratch.path() / "two";
    const int iterations = 40;
    ASSERT_EQ(topax(one, blockModel(force(1, -1000.0)), iterations).exitCode, 0);
    const auto run = topax(
        two,
        blockModel("*loadcase<1, 1>\n*loadcase<2, 1>\n" + force(1, -1000.0) + force(2, 1000.0, 2)),
        iterations);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::map<int, int> single = finalElementLevels(one);
    const std::map<int, int> paired = finalElementLevels(two);
    ASSERT_EQ(paired.size(), static_cast<std::size_t>(Nx * Ny));
    EXPECT_EQ(asymmetricElements(paired), 0);
    EXPECT_GT(asymmetricElements(single), Nx * Ny / 10);
}

} // namespace

// Mirror symmetry of a design: grouping of mirrored elements, averaging of their sensitivity
// numbers, and whole runs of the real program with *SymmetryX / *SymmetryY.
#include "optimizer/mirrorsymmetry.h"
#include "optimizer/sensitivityfilter.h"
#include "support/gridmesh.h"
#include "support/processrun.h"
#include "support/scratchdir.h"
#include "support/snapshots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using enginetest::runProgram;
using optimtest::finalElementLevels;
using optimtest::gridMesh;
using optimtest::readFile;
using optimtest::ScratchDir;
using optimtest::writeFile;

// One row of the group table: an nx by ny grid of elements, the optional vertical (x) and
// horizontal (y) mirror lines, and the counts MirrorSymmetry must report for them; PrintTo makes a
// failure name the row.
struct GroupCase {
    const char* name;
    int nx, ny;
    // Counted in element sides from the grid's lower-left corner and scaled by the 0.02 element
    // size before use, so 3.0 on a six-column grid is the line between columns 2 and 3.
    std::optional<double> x, y; // mirror lines, in element sides
    int groups;                 // groups of more than one element
    // Elements whose image falls outside the grid or between centroids; an element that is its own
    // image, such as the middle column of an odd grid, is not counted here.
    int unpaired;
    int largestGroup;
    friend void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }
};

class MirrorGroups : public testing::TestWithParam<GroupCase> {};

// Element position of column i, row j in a grid of nx columns.
int at(int nx, int i, int j) {
    // Row-major and zero-based: with nx = 6, column 2 of row 1 is element 8. These tests assume
    // gridMesh stores its elements in this order.
    return j * nx + i;
}

TEST_P(MirrorGroups, PairMirroredCentroidsAndCountTheRest) {
    const GroupCase& c = GetParam();
    // The side 0.02 is the same factor the scaled lambda applies to the mirror lines; element
    // sizes are computed before the symmetry is built, in the same order the random test below
    // uses.
    CMesh mesh = gridMesh(c.nx, c.ny, 0.02);
    SensitivityFilter::computeElementSizes(mesh);
    const auto scaled = [](std::optional<double> v) {
        return v ? std::optional<double>(*v * 0.02) : std::nullopt;
    };
    const MirrorSymmetry symmetry(mesh, scaled(c.x), scaled(c.y));
    EXPECT_EQ(symmetry.groupCount(), c.groups);
    EXPECT_EQ(symmetry.unpairedCount(), c.unpaired);
    std::size_t largest = 0;
    for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i) {
            // Each group contains its own element, so an element without a partner yields a group
            // of size one; that is why the table gives largestGroup 1 when nothing pairs.
            const std::span<const int> group = symmetry.group(at(c.nx, i, j));
            largest = std::max(largest, group.size());
            const std::set<int> members(group.begin(), group.end());
            EXPECT_TRUE(members.count(at(c.nx, i, j)));
            // The mirror image, when it is an element of the grid, is in the same group.
            const auto mirrored = [](std::optional<double> line, int index, int count) {
                // Element k spans [k, k+1] in side units, so its image about line L is element 2L
                // - k - 1: L = 3 maps column 0 to 5, L = 2.5 maps column 2 onto itself, and L =
                // 1.25 maps column 0 to 1.5, which is no element. Without a line the element
                // stands for itself.
                const double m = line ? 2.0 * *line - index - 1.0 : index;
                // A fractional or out-of-range image returns -1, and the check for it below is
                // skipped.
                return m == std::floor(m) && m >= 0 && m < count ? static_cast<int>(m) : -1;
            };
            const int mi = mirrored(c.x, i, c.nx), mj = mirrored(c.y, j, c.ny);
            if (mi >= 0) {
                EXPECT_TRUE(members.count(at(c.nx, mi, j))) << i << "," << j;
            }
            if (mj >= 0) {
                EXPECT_TRUE(members.count(at(c.nx, i, mj))) << i << "," << j;
            }
        }
    // Only the maximum is compared, so each row fixes the size of the biggest group, not of every
    // group.
    EXPECT_EQ(static_cast<int>(largest), c.largestGroup);
}

// The counts follow from pairing. 6 x 3 about x = 3 gives 18 / 2 = 9 pairs, and 6 x 4 about both
// centre lines gives 24 / 4 = 6 groups of four. Lines at 10.0 or 1.25 leave all 8 or all 4
// elements unpaired.
INSTANTIATE_TEST_SUITE_P(
    Table, MirrorGroups,
    testing::Values(GroupCase{"VerticalLineThroughTheCentre", 6, 3, 3.0, {}, 9, 0, 2},
                    GroupCase{"HorizontalLineThroughTheCentre", 6, 4, {}, 2.0, 12, 0, 2},
                    GroupCase{"BothLinesMakeGroupsOfFour", 6, 4, 3.0, 2.0, 6, 0, 4},
                    // The middle column of an odd grid is its own mirror image.
                    GroupCase{"OddColumnsMirrorTheMiddleOntoItself", 5, 2, 2.5, {}, 4, 0, 2},
                    // Columns 0 to 3 mirror about x = 2; columns 4 and 5 have no partner.
                    GroupCase{"OffCentreLineLeavesElementsUnpaired", 6, 2, 2.0, {}, 4, 4, 2},
                    GroupCase{"LineOutsideTheMeshPairsNothing", 4, 2, 10.0, {}, 0, 8, 1},
                    GroupCase{"LineBetweenCentroidsPairsNothing", 4, 1, 1.25, {}, 0, 4, 1}),
    [](const testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

// Three hundred random grids with centre lines, so every element has a partner or is its own
// image. After average() the total over all elements must be unchanged, and mirrored elements must
// hold identical doubles, not merely close ones.
TEST(MirrorSymmetry, AveragedNumbersAreEqualBitForBitWithinEveryGroup) {
    // A fixed seed makes each run draw the same grids and numbers.
    std::mt19937 random(20261213);
    std::uniform_real_distribution<double> number(-1.0, 1e6);
    for (int trial = 0; trial < 300; ++trial) {
        const int nx = 1 + static_cast<int>(random() % 9), ny = 1 + static_cast<int>(random() % 7);
        CMesh mesh = gridMesh(nx, ny, 0.013);
        SensitivityFilter::computeElementSizes(mesh);
        // x is set in two draws out of three, and y is forced on whenever x is off, so each trial
        // has at least one line.
        const bool x = random() % 3 != 0, y = !x || random() % 2 == 0;
        // Half of nx * 0.013 is the grid's centre, so unpairedCount must be zero for odd and even
        // counts alike; the assertion below requires this before averaging.
        const MirrorSymmetry symmetry(mesh, x ? std::optional<double>(nx * 0.0065) : std::nullopt,
                                      y ? std::optional<double>(ny * 0.0065) : std::nullopt);
        ASSERT_EQ(symmetry.unpairedCount(), 0) << nx << " x " << ny;
        std::vector<double> alpha(mesh.elements.size());
        for (double& a : alpha)
            a = number(random);
        double before = 0.0, after = 0.0;
        for (const double a : alpha)
            before += a;
        symmetry.average(alpha);
        for (const double a : alpha)
            after += a;
        // A relative tolerance of 1e-9 allows for rounding while the group means are formed,
        // whereas the ASSERT_EQ checks below demand bit-equal members.
        EXPECT_NEAR(after, before, 1e-9 * std::abs(before));
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const double a = alpha[static_cast<std::size_t>(at(nx, i, j))];
                if (x) {
                    // nx - 1 - i is 2L - i - 1 with L = nx / 2, the same mirror rule the table
                    // test uses.
                    ASSERT_EQ(a, alpha[static_cast<std::size_t>(at(nx, nx - 1 - i, j))]);
                }
                if (y) {
                    ASSERT_EQ(a, alpha[static_cast<std::size_t>(at(nx, i, ny - 1 - j))]);
                }
            }
    }
}

// ---- Whole runs ----

constexpr int Nx = 24, Ny = 12;
// The block is 24 x 12 elements of side 0.01, so 0.24 by 0.12, with centre lines at x = 0.12 and y
// = 0.06 as used by the SymmetryX and SymmetryY records below.
constexpr double H = 0.01;

// A block pinned at its bottom corners, pulled down at the top a quarter of the way along:
// an asymmetric load.
std::string asymmetricBlock() {
    std::ostringstream m;
    m << "*model<block, 2, 1 >\n";
    // Nodes are numbered row by row from 1 with Nx + 1 per row, so id(0, 0) is 1 and id(Nx, Ny) is
    // 325; the element ids j * Nx + i + 1 match the ids asymmetric() looks up.
    const auto id = [](int i, int j) { return j * (Nx + 1) + i + 1; };
    for (int j = 0; j <= Ny; ++j)
        for (int i = 0; i <= Nx; ++i)
            m << "*node<" << id(i, j) << ", 0, " << i * H << ", " << j * H << ", 0 >\n";
    for (int j = 0; j < Ny; ++j)
        for (int i = 0; i < Nx; ++i)
            m << "*quad4<" << j * Nx + i + 1 << ", 1, 2, " << id(i, j) << ", " << id(i + 1, j)
              << ", " << id(i + 1, j + 1) << ", " << id(i, j + 1) << ",0 >\n";
    m << "*property<1, 2e11, 0.3, 7800 >\n*constraint<1, " << id(0, 0) << ", 0.0, 0.0 >\n";
    m << "*constraint<2, " << id(Nx, 0) << ", 0.0, 0.0 >\n";
    // The force sits on node column Nx / 4 = 6 of the top row, at x = 0.06, which makes the load
    // asymmetric about x = 0.12.
    m << "*force<1, " << id(Nx / 4, Ny) << ", 0, 0.0, -1000.0 >\n*thickness<0.01 >\n";
    return m.str();
}

// Elements whose level differs from that of their mirror image about x = Nx * H / 2 (or, with
// horizontal set, about y = Ny * H / 2).
int asymmetric(const std::map<int, int>& levels, bool horizontal = false) {
    // Both members of a differing pair are counted, so each mismatch adds 2.
    int count = 0;
    for (int j = 0; j < Ny; ++j)
        for (int i = 0; i < Nx; ++i) {
            const int mi = horizontal ? i : Nx - 1 - i, mj = horizontal ? Ny - 1 - j : j;
            // levels.at throws if an element id is missing, so an incomplete level file fails the
            // test.
            if (levels.at(j * Nx + i + 1) != levels.at(mj * Nx + mi + 1))
                ++count;
        }
    return count;
}

// Writes the block and a parameters file into dir, appends the extra records after the fixed ones,
// and runs the engine there with both file names as arguments.
enginetest::ProcessResult optimize(const fs::path& dir, const std::string& extra) {
    fs::create_directories(dir);
    writeFile(dir / "block.txt", asymmetricBlock());
    writeFile(dir / "Parameters.txt",
              "*Model<BMesh>\n*EvoVolRatio<0.02>\n*FilterRadius<0.02>\n*ConvTolerance<0.001>\n"
              "*MaxIter<40>\n*ObjVolFraction<0.5>\n" +
                  extra);
    return runProgram(TOPAX_EXE, {"block.txt", "Parameters.txt"}, dir);
}

TEST(MirrorSymmetry, AsymmetricLoadGivesAnExactlySymmetricDesign) {
    ScratchDir scratch("mirror-run");
    const auto free = optimize(scratch.path() / "free", "");
    ASSERT_EQ(free.exitCode, 0) << free.err;
    // Without symmetry, more than 28 of the 288 elements must differ from their image, showing
    // that the load alone gives an asymmetric design.
    EXPECT_GT(asymmetric(finalElementLevels(scratch.path() / "free")), Nx * Ny / 10);

    const auto mirrored = optimize(scratch.path() / "x", "*SymmetryX<0.12>\n");
    ASSERT_EQ(mirrored.exitCode, 0) << mirrored.err;
    // The 288 elements pair up about the centre line into 144 groups, with none left over.
    EXPECT_NE(mirrored.out.find("Symmetry about x = 0.12: 144 groups of mirrored elements; 0 of "
                                "288 elements have no mirror partner"),
              std::string::npos)
        << mirrored.out;
    const std::map<int, int> levels = finalElementLevels(scratch.path() / "x");
    ASSERT_EQ(levels.size(), static_cast<std::size_t>(Nx * Ny));
    EXPECT_EQ(asymmetric(levels), 0);
    // Some material went: the design is not simply the full block.
    int removed = 0;
    // An element at level 1 is counted as removed.
    for (const auto& [id, level] : levels)
        removed += level == 1;
    EXPECT_GT(removed, Nx * Ny / 4);

    // Both lines: symmetric about each.
    const auto both = optimize(scratch.path() / "xy", "*SymmetryX<0.12>\n*SymmetryY<0.06>\n");
    ASSERT_EQ(both.exitCode, 0) << both.err;
    // Two centre lines make groups of four: 288 / 4 = 72.
    EXPECT_NE(both.out.find("72 groups"), std::string::npos);
    const std::map<int, int> four = finalElementLevels(scratch.path() / "xy");
    EXPECT_EQ(asymmetric(four), 0);
    EXPECT_EQ(asymmetric(four, true), 0);

    // A line off the centre leaves the elements beyond the mirrored strip to themselves.
    const auto offCentre = optimize(scratch.path() / "off", "*SymmetryX<0.06>\n");
    ASSERT_EQ(offCentre.exitCode, 0) << offCentre.err;
    // The line x = 0.06 mirrors columns 0 to 11 onto each other; the 12 columns beyond hold 12 x
    // 12 = 144 elements without a partner.
    EXPECT_NE(offCentre.out.find("144 of 288 elements have no mirror partner"), std::string::npos)
        << offCentre.out;
}

} // namespace

#include "optimizer/designupdate.h"
#include "optimizer/loadpathguard.h"
#include "support/gridmesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// Node ids run row by row from the lower left; element (i, j) of an nx x ny grid has the id
// j * nx + i + 1 and the nodes n, n + 1, n + nx + 2, n + nx + 1 with n = j * (nx + 1) + i + 1.
int nodeAt(int nx, int i, int j) {
    return j * (nx + 1) + i + 1;
}

void fix(CMesh& mesh, int node) {
    CConstraint c;
    c.id = static_cast<int>(mesh.constraints.size()) + 1;
    c.node = node;
    c.values = {0.0, 0.0, FreeValue};
    mesh.constraints.push_back(c);
}

void force(CMesh& mesh, int node) {
    CLoad load;
    load.id = static_cast<int>(mesh.loads.size()) + 1;
    load.kind = NodalForce;
    load.target = node;
    load.values = {0.0, -1000.0, 0.0};
    mesh.loads.push_back(load);
}

/// Independent of the guard: whether every loaded node that is not fixed has a solid element
/// joined through shared edges (grid neighbours left, right, below, above) to a solid element
/// at a fixed node.
bool loadsJoined(const CMesh& mesh, int nx, int ny, const std::vector<char>& solid) {
    std::vector<char> reached(solid.size(), 0);
    std::vector<int> queue;
    const auto touches = [&](int e, int node) {
        const CElement& element = mesh.elements[static_cast<std::size_t>(e)];
        return std::find(element.nodes.begin(), element.nodes.begin() + 4, node) !=
               element.nodes.begin() + 4;
    };
    for (int e = 0; e < nx * ny; ++e)
        for (const CConstraint& c : mesh.constraints)
            if (solid[static_cast<std::size_t>(e)] && touches(e, c.node) &&
                !reached[static_cast<std::size_t>(e)]) {
                reached[static_cast<std::size_t>(e)] = 1;
                queue.push_back(e);
            }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const int e = queue[head], i = e % nx, j = e / nx;
        const int next[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
        for (const auto& n : next) {
            if (n[0] < 0 || n[0] >= nx || n[1] < 0 || n[1] >= ny)
                continue;
            const int f = n[1] * nx + n[0];
            if (solid[static_cast<std::size_t>(f)] && !reached[static_cast<std::size_t>(f)]) {
                reached[static_cast<std::size_t>(f)] = 1;
                queue.push_back(f);
            }
        }
    }
    for (const CLoad& load : mesh.loads) {
        if (mesh.findConstraintOfNode(load.target))
            continue;
        bool joined = false;
        for (int e = 0; e < nx * ny; ++e)
            joined = joined || (reached[static_cast<std::size_t>(e)] && touches(e, load.target));
        if (!joined)
            return false;
    }
    return true;
}

// ---- The guard alone ----

struct GuardCase {
    const char* name;
    int nx, ny;
    std::vector<int> voids; // element ids removed before the update
    std::vector<int> fixedNodes, loadNodes;
    std::vector<int> removals;  // element ids offered one at a time, in this order
    std::vector<bool> expected; // whether each removal is taken
    friend void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }
};

class Guard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(Guard, RefusesExactlyTheRemovalsThatCutALoadOff) {
    const GuardCase& c = GetParam();
    CMesh mesh = optimtest::gridMesh(c.nx, c.ny);
    for (int node : c.fixedNodes)
        fix(mesh, node);
    for (int node : c.loadNodes)
        force(mesh, node);
    std::vector<char> solid(mesh.elements.size(), 1);
    for (int id : c.voids)
        solid[static_cast<std::size_t>(id - 1)] = 0;
    LoadPathGuard guard(mesh);
    guard.begin(solid);
    std::vector<bool> taken;
    for (int id : c.removals) {
        const int e = id - 1;
        taken.push_back(guard.tryRemove(std::span<const int>(&e, 1)));
    }
    EXPECT_EQ(taken, c.expected);
}

// 4 x 3 grid: elements 1-4 bottom row, 5-8 middle, 9-12 top; nodes 1-5 along the bottom, 6, 11,
// 16 up the left edge, 20 the top right corner.
INSTANTIATE_TEST_SUITE_P(
    Table, Guard,
    ::testing::Values(
        // The middle row carries the tip load: its last element is the only way to node 15.
        GuardCase{"LastElementUnderTheLoadStays",
                  4,
                  3,
                  {1, 2, 3, 4, 9, 10, 11, 12},
                  {6, 11},
                  {15},
                  {8, 7, 6},
                  {false, false, false}},
        // Two rows carry it: either may go, but not both.
        GuardCase{"ParallelPathsLoseOneOnly",
                  4,
                  3,
                  {9, 10, 11, 12},
                  {1, 6, 11},
                  {15},
                  {2, 7, 3},
                  {true, false, true}},
        // Elements 6 and 11 touch only at node 13: once 7 is gone, 10 is the only edge between
        // them, and element 5 the only one at a support.
        GuardCase{"CornerContactDoesNotJoin",
                  4,
                  3,
                  {1, 2, 3, 4, 8, 9},
                  {6, 11},
                  {20},
                  {7, 10, 5},
                  {true, false, false}},
        // The load at node 20 is cut off before the update: it is not guarded, node 15 is.
        GuardCase{"LoadCutOffBeforeIsLeftAlone",
                  4,
                  3,
                  {1, 2, 3, 4, 11, 12},
                  {6, 11},
                  {20, 15},
                  {8, 9, 7},
                  {false, true, false}},
        // A load on a fixed node needs no material; without loads anything may go.
        GuardCase{
            "FixedLoadedNodeNeedsNothing", 4, 3, {}, {1, 6}, {6}, {1, 5, 2}, {true, true, true}},
        GuardCase{"NoSupportsNothingGuarded",
                  4,
                  3,
                  {},
                  {},
                  {15},
                  {8, 7, 6, 5},
                  {true, true, true, true}}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

// ---- The guarded update ----

// Random designs of a 12 x 6 grid clamped on its left edge with a few loads: a guarded update
// either equals the plain one (when that keeps every load joined) or keeps the loads joined,
// lowers as many elements, and keeps only elements the plain update lowered.
TEST(GuardedUpdate, EqualsThePlainUpdateUnlessThatCutsALoadOff) {
    constexpr int nx = 12, ny = 6;
    CMesh mesh = optimtest::gridMesh(nx, ny);
    for (int j = 0; j <= ny; ++j)
        fix(mesh, nodeAt(nx, 0, j));
    for (int node : {nodeAt(nx, nx, 3), nodeAt(nx, 8, ny), nodeAt(nx, 9, ny)})
        force(mesh, node);
    const std::vector<double> relative = {0.0, 0.001, 1.0};
    std::mt19937 random(20261213);
    int guarded = 0;
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const std::size_t count = mesh.elements.size();
        std::vector<int> levels(count), nonDesign(count, 0);
        std::vector<double> alpha(count);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const double voidShare = 0.5 * unit(random);
        for (std::size_t e = 0; e < count; ++e) {
            levels[e] = unit(random) < voidShare ? 1 : 2;
            alpha[e] = unit(random) * unit(random);
            nonDesign[e] = trial % 2 == 1 && unit(random) < 0.05 ? 1 : 0;
        }
        std::vector<char> before(count);
        for (std::size_t e = 0; e < count; ++e)
            before[e] = levels[e] == 2 || nonDesign[e];
        if (!loadsJoined(mesh, nx, ny, before))
            continue; // cut off at the start: not guarded
        double volume = 0.0;
        for (int l : levels)
            volume += relative[static_cast<std::size_t>(l)] / static_cast<double>(count);
        const double next = volume * (0.9 + 0.12 * unit(random));

        std::vector<int> plain = levels, kept = levels;
        DesignUpdate::updateLevels(plain, nonDesign, alpha, relative, volume, next, 0.02);
        LoadPathGuard guard(mesh);
        const DesignUpdate::Thresholds t = DesignUpdate::updateLevels(
            kept, nonDesign, alpha, relative, volume, next, 0.02, &guard);

        std::vector<char> plainSolid(count), keptSolid(count);
        for (std::size_t e = 0; e < count; ++e) {
            plainSolid[e] = plain[e] == 2 || nonDesign[e];
            keptSolid[e] = kept[e] == 2 || nonDesign[e];
        }
        if (loadsJoined(mesh, nx, ny, plainSolid)) {
            EXPECT_EQ(kept, plain);
            EXPECT_EQ(t.kept, 0);
            continue;
        }
        ++guarded;
        EXPECT_TRUE(loadsJoined(mesh, nx, ny, keptSolid));
        EXPECT_GT(t.kept, 0);
        EXPECT_EQ(std::count(kept.begin(), kept.end(), 1),
                  std::count(plain.begin(), plain.end(), 1));
        int keptCount = 0;
        for (std::size_t e = 0; e < count; ++e)
            if (plain[e] == 1 && kept[e] == 2 && levels[e] == 2)
                ++keptCount;
        EXPECT_EQ(keptCount, t.kept);
    }
    EXPECT_GT(guarded, 20); // the property was tested where it matters
}

// A bar whose every element carries the tip load: nothing can go, whatever the ranking says.
TEST(GuardedUpdate, NothingGoesWhereEveryElementCarriesTheLoad) {
    constexpr int nx = 4, ny = 1;
    CMesh mesh = optimtest::gridMesh(nx, ny);
    fix(mesh, nodeAt(nx, 0, 0));
    fix(mesh, nodeAt(nx, 0, 1));
    force(mesh, nodeAt(nx, 4, 1));
    const std::vector<double> relative = {0.0, 0.001, 1.0};
    std::vector<int> levels = {2, 2, 2, 2}, nonDesign = {0, 0, 0, 0};
    // Element 4 carries the load at node 10 alone.
    const std::vector<double> alpha = {4.0, 3.0, 2.0, 1.0};
    LoadPathGuard guard(mesh);
    std::vector<int> plain = levels;
    DesignUpdate::updateLevels(plain, nonDesign, alpha, relative, 1.0, 0.75, 0.0);
    EXPECT_EQ(plain, (std::vector<int>{2, 2, 1, 1}));
    const DesignUpdate::Thresholds t =
        DesignUpdate::updateLevels(levels, nonDesign, alpha, relative, 1.0, 0.75, 0.0, &guard);
    EXPECT_EQ(levels, (std::vector<int>{2, 2, 2, 2}));
    EXPECT_EQ(t.kept, 2);
}

TEST(GuardedUpdate, KeptElementOnAPlateGoesToItsNeighbourInTheRanking) {
    constexpr int nx = 3, ny = 2;
    CMesh mesh = optimtest::gridMesh(nx, ny);
    for (int j = 0; j <= ny; ++j)
        fix(mesh, nodeAt(nx, 0, j));
    force(mesh, nodeAt(nx, 3, 0)); // the lower right corner: only element 3 touches it
    const std::vector<double> relative = {0.0, 0.001, 1.0};
    std::vector<int> levels(6, 2), nonDesign(6, 0);
    const std::vector<double> alpha = {6.0, 5.0, 1.0, 4.0, 3.0, 2.0};
    LoadPathGuard guard(mesh);
    // The plain update lowers elements 3 and 6; element 3 holds the load and stays, element 5
    // is next in the ranking and goes instead.
    const DesignUpdate::Thresholds t =
        DesignUpdate::updateLevels(levels, nonDesign, alpha, relative, 1.0, 0.75, 0.0, &guard);
    EXPECT_EQ(levels, (std::vector<int>{2, 2, 2, 2, 1, 1}));
    EXPECT_EQ(t.kept, 1);
}

// Element 4 holds the load and is at the softest level, but it is non-design: it counts as
// solid, so the load is joined at the start and the bar leading to it stays.
TEST(GuardedUpdate, NonDesignElementCountsAsSolid) {
    constexpr int nx = 4, ny = 1;
    CMesh mesh = optimtest::gridMesh(nx, ny);
    fix(mesh, nodeAt(nx, 0, 0));
    fix(mesh, nodeAt(nx, 0, 1));
    force(mesh, nodeAt(nx, 4, 1));
    const std::vector<double> relative = {0.0, 0.001, 1.0};
    std::vector<int> levels = {2, 2, 2, 1}, nonDesign = {0, 0, 0, 1};
    const std::vector<double> alpha = {3.0, 2.0, 1.0, 5.0};
    std::vector<int> plain = levels;
    DesignUpdate::updateLevels(plain, nonDesign, alpha, relative, 0.75025, 0.5, 0.0);
    ASSERT_EQ(plain[2], 1);
    LoadPathGuard guard(mesh);
    const DesignUpdate::Thresholds t =
        DesignUpdate::updateLevels(levels, nonDesign, alpha, relative, 0.75025, 0.5, 0.0, &guard);
    EXPECT_EQ(levels, (std::vector<int>{2, 2, 2, 1}));
    EXPECT_EQ(t.kept, static_cast<int>(std::count(plain.begin(), plain.end() - 1, 1)));
}

} // namespace

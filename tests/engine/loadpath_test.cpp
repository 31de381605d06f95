#include "optimizer/loadpath.h"
#include "support/gridmesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PathCase {
    const char* name;
    int nx, ny;
    std::vector<int> voids; // element ids at level 1; the rest at level 2
    std::vector<int> fixedNodes;
    bool constraintsFree;       // every component of the constraints free
    std::vector<int> loadNodes; // nodal forces of (0, -1000)
    double force;
    int pressureElement, pressureEdge; // 0: no pressure
    std::vector<int> expected;
    friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

// Node ids run row by row from the lower left: a 3 x 1 grid has 1 2 3 4 below and 5 6 7 8
// above; a 2 x 2 grid has 1 2 3, 4 5 6, 7 8 9 with element 1 lower left and 4 upper right.
class CutOffLoads : public ::testing::TestWithParam<PathCase> {};

TEST_P(CutOffLoads, FollowsTheMaterialFromEachLoadToTheSupports) {
    const PathCase& c = GetParam();
    CMesh mesh = optimtest::gridMesh(c.nx, c.ny, 0.05);
    CProperty full = mesh.properties[0];
    full.id = 2;
    mesh.properties.push_back(full);
    for (CElement& e : mesh.elements)
        e.property = 2;
    for (int id : c.voids)
        mesh.elements[static_cast<std::size_t>(id - 1)].property = 1;
    for (int node : c.fixedNodes) {
        CConstraint constraint;
        constraint.id = static_cast<int>(mesh.constraints.size()) + 1;
        constraint.node = node;
        constraint.values = c.constraintsFree
                                ? std::array<double, 3>{FreeValue, FreeValue, FreeValue}
                                : std::array<double, 3>{0.0, 0.0, FreeValue};
        mesh.constraints.push_back(constraint);
    }
    for (int node : c.loadNodes) {
        CLoad load;
        load.id = static_cast<int>(mesh.loads.size()) + 1;
        load.kind = NodalForce;
        load.target = node;
        load.values = {0.0, c.force, 0.0};
        mesh.loads.push_back(load);
    }
    if (c.pressureElement != 0) {
        CLoad pressure;
        pressure.id = static_cast<int>(mesh.loads.size()) + 1;
        pressure.kind = Pressure;
        pressure.target = c.pressureElement;
        pressure.pressureType = 1;
        pressure.edge = c.pressureEdge;
        pressure.values = {1e5, 0.0, 0.0};
        mesh.loads.push_back(pressure);
    }
    EXPECT_EQ(LoadPath::cutOffLoadedNodes(mesh), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CutOffLoads,
    ::testing::Values(
        PathCase{"SolidBarCarries", 3, 1, {}, {1, 5}, false, {4}, -1000, 0, 0, {}},
        PathCase{
            "VoidInTheMiddleCutsTheTipOff", 3, 1, {2}, {1, 5}, false, {4, 8}, -1000, 0, 0, {4, 8}},
        PathCase{"LoadOnlyOnVoidElement", 3, 1, {3}, {1, 5}, false, {4}, -1000, 0, 0, {4}},
        // The tip load reaches node 3, which the solid middle element joins to the support.
        PathCase{"LoadAtTheEdgeOfTheVoid", 3, 1, {3}, {1, 5}, false, {3}, -1000, 0, 0, {}},
        PathCase{"RepeatedNodeNamedOnce", 3, 1, {2}, {1, 5}, false, {4, 4}, -1000, 0, 0, {4}},
        PathCase{"ZeroForceCarriesNothing", 3, 1, {2}, {1, 5}, false, {4}, 0.0, 0, 0, {}},
        PathCase{
            "FixedNodeCarriesItsOwnLoad", 3, 1, {1, 2, 3}, {1, 5}, false, {5}, -1000, 0, 0, {}},
        PathCase{
            "AllVoidCutsEveryOtherLoad", 3, 1, {1, 2, 3}, {1, 5}, false, {2, 5}, -1000, 0, 0, {2}},
        // Elements that touch at one corner node still pass the load on.
        PathCase{"CornerContactCarries", 2, 2, {2, 3}, {1}, false, {9}, -1000, 0, 0, {}},
        PathCase{"FreeConstraintsHoldNothing", 3, 1, {2}, {1, 5}, true, {4}, -1000, 0, 0, {}},
        // Edge 2 of element 3 runs from node 4 to node 8, edge 4 of element 1 from 5 to 1.
        PathCase{"PressureOnACutOffEdge", 3, 1, {2}, {1, 5}, false, {}, 0.0, 3, 2, {4, 8}},
        PathCase{"PressureOnTheSupportedEdge", 3, 1, {2}, {1, 5}, false, {}, 0.0, 1, 4, {}}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

} // namespace

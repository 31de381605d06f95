// The equation order changes how the solver stores and reduces the matrix, never a result: the
// same models analysed and optimized with the profile-reducing order and with node table order.
#include "analysistask.h"
#include "fea/nodeorder.h"
#include "support/processrun.h"
#include "support/scratchdir.h"
#include "support/snapshots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using optimtest::readFile;
using optimtest::ScratchDir;
using optimtest::writeFile;

// Cantilever grid of nx x ny elements of side 0.1: left column of nodes fixed, a downward force at
// the middle of the right side. Nodes are numbered row by row (along the long side when nx > ny)
// or column by column.
CMesh cantilever(int nx, int ny, bool rowByRow) {
    CMesh m;
    m.name = "grid";
    m.problemType = PlaneStress2D;
    m.analysisType = 1;
    m.thickness = 0.01;
    m.outputSwitches = {2, 0, 2, 2, 0, 0};
    const auto id = [&](int i, int j) {
        return rowByRow ? j * (nx + 1) + i + 1 : i * (ny + 1) + j + 1;
    };
    for (int a = 0; a <= (rowByRow ? ny : nx); ++a)
        for (int b = 0; b <= (rowByRow ? nx : ny); ++b) {
            const int i = rowByRow ? b : a, j = rowByRow ? a : b;
            CNode n;
            n.id = id(i, j);
            n.x = 0.1 * i;
            n.y = 0.1 * j;
            n.constraintCode = i == 0 ? 63 : 60;
            m.nodes.push_back(n);
        }
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int values[] = {static_cast<int>(m.elements.size()) + 1,
                                  1,
                                  Quad4Incompatible,
                                  id(i, j),
                                  id(i + 1, j),
                                  id(i + 1, j + 1),
                                  id(i, j + 1),
                                  0};
            CElement e;
            m.initElement(e, values);
            e.active = 1;
            m.elements.push_back(e);
        }
    for (int j = 0; j <= ny; ++j)
        m.constraints.push_back(CConstraint{j + 1, id(0, j), {0.0, 0.0, 0.0}});
    m.loads.push_back(CLoad{1, NodalForce, id(nx, ny / 2), 0, 0, 0, {0.0, -1000.0, 0.0}});
    m.properties.push_back(CProperty{1, {2e11, 0.3, 7800.0}});
    return m;
}

CMesh example(const std::string& file) {
    CMesh m;
    m.readModel((fs::path(TOPAX_EXAMPLES_DIR) / file).string());
    return m;
}

// Node and element tables reversed and node ids scattered: nothing may follow table order.
CMesh scrambled() {
    CMesh m = cantilever(12, 5, true);
    const auto newId = [](int id) { return 1000 + (id * 37) % 101 + 101 * (id / 101); };
    for (CNode& n : m.nodes)
        n.id = newId(n.id);
    for (CElement& e : m.elements)
        for (int k = 0; k < 4; ++k)
            e.nodes[static_cast<std::size_t>(k)] = newId(e.nodes[static_cast<std::size_t>(k)]);
    for (CConstraint& c : m.constraints)
        c.node = newId(c.node);
    for (CLoad& l : m.loads)
        l.target = newId(l.target);
    std::reverse(m.nodes.begin(), m.nodes.end());
    std::reverse(m.elements.begin(), m.elements.end());
    return m;
}

// A hole of removed elements, a removed strip at the loaded end (its outer nodes belong to no
// active element, one of them with a prescribed displacement) and a node of no element at all.
CMesh withRemovedElements() {
    const int nx = 16, ny = 6;
    CMesh m = cantilever(nx, ny, true);
    for (CElement& e : m.elements) {
        const int i = (e.id - 1) % nx, j = (e.id - 1) / nx;
        if ((i >= 5 && i <= 8 && j >= 2 && j <= 3) || i == nx - 1)
            e.active = 0;
    }
    m.loads.back().target = (ny / 2) * (nx + 1) + nx; // right side of the remaining body
    m.constraints.push_back(CConstraint{90, (ny + 1) * (nx + 1), {0.25, FreeValue, 0.0}});
    m.nodes.back().constraintCode = 61;
    CNode lone;
    lone.id = 5000;
    lone.x = 9.0;
    m.nodes.push_back(lone);
    return m;
}

// Two separate cantilevers side by side in one model.
CMesh twoBodies() {
    CMesh m = cantilever(8, 3, false);
    const CMesh other = cantilever(5, 4, true);
    const int shift = 10000;
    for (CNode n : other.nodes) {
        n.id += shift;
        n.y += 2.0;
        m.nodes.push_back(n);
    }
    for (CElement e : other.elements) {
        e.id += shift;
        for (int k = 0; k < 4; ++k)
            e.nodes[static_cast<std::size_t>(k)] += shift;
        m.elements.push_back(e);
    }
    for (CConstraint c : other.constraints) {
        c.id += shift;
        c.node += shift;
        m.constraints.push_back(c);
    }
    for (CLoad l : other.loads) {
        l.id += shift;
        l.target += shift;
        m.loads.push_back(l);
    }
    return m;
}

struct Analysed {
    std::vector<double> displacements, energies, ndp, vms, sen;
    int storedLength = 0;
};

std::vector<double> doubles(const std::string& bytes) {
    std::vector<double> values(bytes.size() / 8);
    std::memcpy(values.data(), bytes.data(), values.size() * 8);
    return values;
}

Analysed analyse(CMesh m, EquationOrder order) {
    ScratchDir dir("equation-order");
    m.equationOrder = order;
    m.outputSwitches = {2, 0, 2, 2, 0, 0};
    testing::internal::CaptureStdout();
    const int status = CAnalysisTask(m).run();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    Analysed a;
    for (const CNode& n : m.nodes)
        a.displacements.insert(a.displacements.end(), n.displacements.begin(),
                               n.displacements.end());
    for (const CElement& e : m.elements)
        a.energies.push_back(e.strainEnergy);
    a.ndp = doubles(readFile(m.name + ".ndp"));
    a.vms = doubles(readFile(m.name + ".vms"));
    a.sen = doubles(readFile(m.name + ".sen"));
    a.storedLength = m.storedLength;
    return a;
}

// Largest difference relative to the largest magnitude of the reference.
double relativeDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double diff = 0.0, scale = 0.0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        diff = std::max(diff, std::abs(a[i] - b[i]));
        scale = std::max(scale, std::abs(b[i]));
    }
    return scale > 0.0 ? diff / scale : diff;
}

struct ModelCase {
    const char* name;
    std::function<CMesh()> make;
};

class SameResultsInBothOrders : public testing::TestWithParam<ModelCase> {};

TEST_P(SameResultsInBothOrders, DisplacementsEnergiesAndResultFiles) {
    const CMesh model = GetParam().make();
    const Analysed profile = analyse(model, EquationOrder::Profile);
    const Analysed plain = analyse(model, EquationOrder::Plain);
    ASSERT_EQ(profile.displacements.size(), plain.displacements.size());
    EXPECT_LE(relativeDifference(profile.displacements, plain.displacements), 1e-10);
    EXPECT_LE(relativeDifference(profile.energies, plain.energies), 1e-10);
    // The files keep their records in node and element table order.
    ASSERT_EQ(profile.ndp.size(), plain.ndp.size());
    ASSERT_EQ(profile.vms.size(), plain.vms.size());
    ASSERT_EQ(profile.sen.size(), plain.sen.size());
    EXPECT_FALSE(plain.ndp.empty());
    EXPECT_LE(relativeDifference(profile.ndp, plain.ndp), 1e-10);
    EXPECT_LE(relativeDifference(profile.vms, plain.vms), 1e-10);
    EXPECT_LE(relativeDifference(profile.sen, plain.sen), 1e-10);
}

INSTANTIATE_TEST_SUITE_P(
    Models, SameResultsInBothOrders,
    testing::Values(ModelCase{"CantileverExample", [] { return example("cantilever.txt"); }},
                    ModelCase{"FineCantileverExample",
                              [] { return example("cantilever-fine.txt"); }},
                    ModelCase{"GridAlongLongSide", [] { return cantilever(30, 8, true); }},
                    ModelCase{"GridAlongShortSide", [] { return cantilever(30, 8, false); }},
                    ModelCase{"IdsNotInTableOrder", scrambled},
                    ModelCase{"RemovedElementsAndUnusedNodes", withRemovedElements},
                    ModelCase{"TwoSeparateBodies", twoBodies}),
    [](const testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

TEST(EquationOrder, ProfileOrderCoversEveryNodeAndNarrowsALongGrid) {
    const CMesh removed = withRemovedElements();
    const std::vector<int> order = nodeorder::profileReducing(removed);
    EXPECT_TRUE(nodeorder::isPermutation(order, static_cast<int>(removed.nodes.size())));
    // Nodes of no active element come last, in table order: the lone node and the outer column.
    EXPECT_EQ(order.back(), static_cast<int>(removed.nodes.size()) - 1);

    // Numbered along the long side the profile is about as wide as the grid is long; the
    // profile order makes it about as wide as the grid is high, as numbering across does.
    const Analysed alongLong = analyse(cantilever(40, 8, true), EquationOrder::Plain);
    const Analysed reordered = analyse(cantilever(40, 8, true), EquationOrder::Profile);
    const Analysed alongShort = analyse(cantilever(40, 8, false), EquationOrder::Plain);
    EXPECT_LT(reordered.storedLength, alongLong.storedLength / 3);
    EXPECT_LT(reordered.storedLength, alongShort.storedLength * 11 / 10);
}

TEST(EquationOrder, SingularWarningsNameTheTableOrderEquations) {
    // The right half is massless: its free nodes give exact zero pivots, reported by the
    // equation numbers of node table order whichever order the solver used.
    const auto warnings = [](EquationOrder order) {
        ScratchDir dir("equation-order-singular");
        CMesh m = cantilever(6, 2, false);
        m.properties.push_back(CProperty{2, {0.0, 0.3, 7800.0}});
        for (CElement& e : m.elements)
            if ((e.id - 1) % 6 >= 3)
                e.property = 2;
        m.equationOrder = order;
        testing::internal::CaptureStdout();
        CAnalysisTask(m).run();
        const std::string out = testing::internal::GetCapturedStdout();
        std::set<int> equations;
        const std::regex warning(" equation = (\\d+)  coeff = ");
        for (auto it = std::sregex_iterator(out.begin(), out.end(), warning);
             it != std::sregex_iterator(); ++it)
            equations.insert(std::stoi((*it)[1]));
        return equations;
    };
    const std::set<int> plain = warnings(EquationOrder::Plain);
    EXPECT_EQ(plain.size(), 3u * 3u * 2u); // x and y of the nodes of columns 4 to 6, three rows
    EXPECT_EQ(warnings(EquationOrder::Profile), plain);
}

// ---- Whole optimizations through the real program ----

struct RunCase {
    const char* name;
    const char* model;      // under the test data or the examples
    const char* parameters; // text of the parameters file
};

std::string withoutTimes(const std::string& resultText) {
    // Drop the date and time stamps: header lines and the last column of every line.
    return std::regex_replace(resultText, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}|Date: [^ ]+"), "");
}

class SameOptimizationInBothOrders : public testing::TestWithParam<RunCase> {};

TEST_P(SameOptimizationInBothOrders, HistoryAndEveryDesign) {
    const RunCase& run = GetParam();
    const fs::path model = fs::exists(fs::path(TOPAX_TESTDATA_DIR) / run.model)
                               ? fs::path(TOPAX_TESTDATA_DIR) / run.model
                               : fs::path(TOPAX_EXAMPLES_DIR) / run.model;
    struct Outcome {
        std::string result, report;
        std::vector<std::string> designs;
    };
    const auto optimize = [&](const std::vector<std::string>& environment) {
        ScratchDir dir("equation-order-run");
        fs::copy_file(model, "model.txt");
        writeFile("Parameters.txt", run.parameters);
        const auto p = enginetest::runProgram(TOPAX_EXE, {"model.txt", "Parameters.txt"},
                                              dir.path(), environment);
        EXPECT_EQ(p.exitCode, 0) << p.err;
        Outcome o{withoutTimes(readFile("Result.txt")), readFile("Report.txt"), {}};
        for (const fs::path& snapshot : optimtest::snapshotFiles(dir.path()))
            o.designs.push_back(readFile(snapshot));
        return o;
    };
    const Outcome profile = optimize({});
    const Outcome plain = optimize({"TOPAX_EQUATION_ORDER=plain"});
    EXPECT_GT(plain.designs.size(), 11u);
    EXPECT_EQ(profile.result, plain.result);
    EXPECT_EQ(profile.report, plain.report);
    ASSERT_EQ(profile.designs.size(), plain.designs.size());
    for (std::size_t k = 0; k < plain.designs.size(); ++k)
        EXPECT_EQ(profile.designs[k], plain.designs[k]) << "design " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Cantilevers, SameOptimizationInBothOrders,
    testing::Values(RunCase{"Cantilever40x20", "cantilever40x20.txt",
                            "*Model<BMesh>\n*EvoVolRatio<0.02>\n*FilterRadius<0.06>\n"
                            "*ConvTolerance<0.001>\n*MaxIter<100>\n*ObjVolFraction<0.5>\n"},
                    RunCase{"Cantilever80x40", "cantilever-fine.txt",
                            "*Model<BMesh>\n*EvoVolRatio<0.02>\n*FilterRadius<0.03>\n"
                            "*ConvTolerance<0.001>\n*MaxIter<200>\n*ObjVolFraction<0.5>\n"}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

} // namespace

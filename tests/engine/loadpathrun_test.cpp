// Whole optimizations of holed plates whose loads sit in lightly stressed places: a patch on the
// top edge and a point load, the left edge clamped. Without the load-path guard these runs cut
// a load off from the supports, and the compliance jumps by orders of magnitude.
#include "support/processrun.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using enginetest::runProgram;
using optimtest::readFile;
using optimtest::ScratchDir;
using optimtest::writeFile;

namespace {

struct HoledPlate {
    const char* name;
    int nx, ny;
    int hole[4];    // element columns and rows [i0, i1) x [j0, j1) left out
    int patch[2];   // top nodes i0..i1 loaded (forces) or the top edges i0..i1-1 (pressure)
    int point[2];   // node (i, j) under a point load
    bool pressure;  // the patch as a pressure on element edges
    bool nonDesign; // the plates touching a loaded or fixed node are non-design
    double radius;  // filter radius in element widths
    friend void PrintTo(const HoledPlate& c, std::ostream* os) { *os << c.name; }
};

constexpr double Side = 0.05;

bool inHole(const HoledPlate& c, int i, int j) {
    return i >= c.hole[0] && i < c.hole[2] && j >= c.hole[1] && j < c.hole[3];
}

int node(const HoledPlate& c, int i, int j) {
    return j * (c.nx + 1) + i + 1;
}

/// The model text, elements numbered row by row without the hole.
std::string modelText(const HoledPlate& c, std::vector<std::pair<int, int>>& cells) {
    std::ostringstream out;
    out << "*model<holed, 2, 1 >\n";
    char line[160];
    for (int j = 0; j <= c.ny; ++j)
        for (int i = 0; i <= c.nx; ++i) {
            std::snprintf(line, sizeof line, "*node<%d, 0, %f, %f, 0 >\n", node(c, i, j), i * Side,
                          j * Side);
            out << line;
        }
    std::set<int> loaded, fixed;
    for (int j = 0; j <= c.ny; ++j)
        fixed.insert(node(c, 0, j));
    for (int i = c.patch[0]; i <= c.patch[1]; ++i)
        loaded.insert(node(c, i, c.ny));
    loaded.insert(node(c, c.point[0], c.point[1]));
    cells.clear();
    for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i)
            if (!inHole(c, i, j))
                cells.emplace_back(i, j);
    for (std::size_t e = 0; e < cells.size(); ++e) {
        const auto [i, j] = cells[e];
        const int n[4] = {node(c, i, j), node(c, i + 1, j), node(c, i + 1, j + 1),
                          node(c, i, j + 1)};
        bool touches = false;
        for (int k : n)
            touches = touches || loaded.count(k) || fixed.count(k);
        std::snprintf(line, sizeof line, "*quad4<%zu, 1, 2, %d, %d, %d, %d, %d >\n", e + 1, n[0],
                      n[1], n[2], n[3], c.nonDesign && touches ? 1 : 0);
        out << line;
    }
    out << "*property<1, 2.0e11, 0.3, 0 >\n*thickness<0.01 >\n";
    int id = 1;
    if (c.pressure) {
        for (std::size_t e = 0; e < cells.size(); ++e)
            if (cells[e].second == c.ny - 1 && cells[e].first >= c.patch[0] &&
                cells[e].first < c.patch[1])
                out << "*pressure<" << id++ << ", " << e + 1 << ", 0, 0, 3, 0.0, -40000.0 >\n";
    } else {
        for (int i = c.patch[0]; i <= c.patch[1]; ++i)
            out << "*force<" << id++ << ", " << node(c, i, c.ny) << ", 0, 0.0, -800.0 >\n";
    }
    out << "*force<" << id++ << ", " << node(c, c.point[0], c.point[1]) << ", 0, 0.0, -1000.0 >\n";
    id = 1;
    for (int n : fixed)
        out << "*constraint<" << id++ << ", " << n << ", 0.0, 0.0 >\n";
    out << "*print<0,0,0,0,0,0,0,0,0,0,1,1,0 >\n*output<2,0,2,0,0,0 >\n";
    return out.str();
}

struct RunHistory {
    std::vector<double> volume, compliance;
    std::vector<int> levels; // of the final design, in element order
    std::string out, report;
};

RunHistory optimize(const HoledPlate& c, const std::vector<std::pair<int, int>>& cells,
                    const std::string& model, const std::string& switchLine, int maxIterations) {
    writeFile("m.txt", model);
    char radius[32];
    std::snprintf(radius, sizeof radius, "%g", c.radius * Side);
    writeFile("p.txt", "*Model<BMesh>\n*EvoVolRatio<0.02>\n*FilterRadius<" + std::string(radius) +
                           ">\n*ConvTolerance<0.001>\n*MaxIter<" + std::to_string(maxIterations) +
                           ">\n*ObjVolFraction<0.4>\n" + switchLine);
    const auto result = runProgram(TOPAX_EXE, {"m.txt", "p.txt"}, fs::current_path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    RunHistory run;
    run.out = result.out;
    run.report = readFile("Report.txt");
    std::istringstream history(readFile("Result.txt"));
    std::string line;
    bool started = false;
    while (std::getline(history, line)) {
        if (line.rfind("   Start", 0) == 0) {
            started = true;
            continue;
        }
        int k = 0;
        double v = 0.0, compliance = 0.0;
        if (started && std::istringstream(line) >> k >> v >> compliance) {
            run.volume.push_back(v);
            run.compliance.push_back(compliance);
        }
    }
    char snapshot[32];
    std::snprintf(snapshot, sizeof snapshot, "BMesh%03zu.txt", run.volume.size());
    std::istringstream design(readFile(snapshot));
    while (std::getline(design, line))
        if (line.rfind("*quad4<", 0) == 0) {
            int id = 0, level = 0;
            std::sscanf(line.c_str(), "*quad4<%d, %d", &id, &level);
            run.levels.push_back(level);
        }
    EXPECT_EQ(run.levels.size(), cells.size());
    return run;
}

/// Problems of a final design: loaded nodes and solid parts joined to no support through solid
/// plates that share an edge (corner contact joins nothing).
std::vector<std::string> designFaults(const HoledPlate& c,
                                      const std::vector<std::pair<int, int>>& cells,
                                      const std::vector<int>& levels, const std::string& model) {
    const int nx = c.nx, ny = c.ny;
    std::vector<int> at(static_cast<std::size_t>(nx * ny), -1); // cell -> element position
    for (std::size_t e = 0; e < cells.size(); ++e)
        at[static_cast<std::size_t>(cells[e].second * nx + cells[e].first)] = static_cast<int>(e);
    // Non-design plates count as solid whatever their level.
    std::vector<char> solid(cells.size(), 0);
    {
        std::istringstream in(model);
        std::string line;
        std::size_t e = 0;
        while (std::getline(in, line))
            if (line.rfind("*quad4<", 0) == 0) {
                solid[e] = levels[e] > 1 || line.find(", 1 >") != std::string::npos;
                ++e;
            }
    }
    std::vector<int> group(cells.size(), -1);
    std::vector<char> supported;
    for (std::size_t start = 0; start < cells.size(); ++start) {
        if (!solid[start] || group[start] >= 0)
            continue;
        const int g = static_cast<int>(supported.size());
        supported.push_back(0);
        std::vector<std::size_t> queue = {start};
        group[start] = g;
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const auto [i, j] = cells[queue[head]];
            if (i == 0)
                supported[static_cast<std::size_t>(g)] = 1; // touches the clamped edge
            const int next[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[0] >= nx || n[1] < 0 || n[1] >= ny)
                    continue;
                const int f = at[static_cast<std::size_t>(n[1] * nx + n[0])];
                if (f >= 0 && solid[static_cast<std::size_t>(f)] &&
                    group[static_cast<std::size_t>(f)] < 0) {
                    group[static_cast<std::size_t>(f)] = g;
                    queue.push_back(static_cast<std::size_t>(f));
                }
            }
        }
    }
    std::vector<std::string> faults;
    for (std::size_t g = 0; g < supported.size(); ++g)
        if (!supported[g])
            faults.push_back("a solid part joined to no support");
    // A loaded node is carried when a plate at it belongs to a supported part.
    const auto carried = [&](int i, int j) {
        for (int di = -1; di <= 0; ++di)
            for (int dj = -1; dj <= 0; ++dj) {
                const int ci = i + di, cj = j + dj;
                if (ci < 0 || ci >= nx || cj < 0 || cj >= ny)
                    continue;
                const int e = at[static_cast<std::size_t>(cj * nx + ci)];
                if (e >= 0 && solid[static_cast<std::size_t>(e)] &&
                    supported[static_cast<std::size_t>(group[static_cast<std::size_t>(e)])])
                    return true;
            }
        return false;
    };
    for (int i = c.patch[0]; i <= c.patch[1]; ++i)
        if (!carried(i, ny))
            faults.push_back("patch node " + std::to_string(i) + " cut off");
    if (!carried(c.point[0], c.point[1]))
        faults.push_back("point load cut off");
    return faults;
}

class HoledPlates : public ::testing::TestWithParam<HoledPlate> {};

TEST_P(HoledPlates, KeepTheirLoadsJoinedWithoutComplianceJumps) {
    const HoledPlate& c = GetParam();
    ScratchDir dir(std::string("holed-") + c.name);
    std::vector<std::pair<int, int>> cells;
    const std::string model = modelText(c, cells);
    const RunHistory run = optimize(c, cells, model, "", 200);
    ASSERT_GT(run.compliance.size(), 1u);

    double worst = 0.0;
    for (std::size_t k = 1; k < run.compliance.size(); ++k)
        worst = std::max(worst, run.compliance[k] / run.compliance[k - 1]);
    EXPECT_LT(worst, 100.0);
    EXPECT_EQ(designFaults(c, cells, run.levels, model), std::vector<std::string>{});
    // At the target volume at the end: within one element, and the admission ratio's share
    // (0.02 of the volume) that the update may remove without admitting it.
    const double elements = static_cast<double>(cells.size());
    EXPECT_LE(std::fabs(run.volume.back() - 0.4) * elements, 1.0 + 0.4 * 0.02 * elements)
        << run.volume.back();
    EXPECT_EQ(run.report.find("does not carry its loads"), std::string::npos);
}

// Plates of 16 x 8 and 24 x 12 elements, holes at two places, the patch as forces or as a
// pressure, the point load at the right edge or under the bottom, filter radii of 2 to 4
// elements; each also with the plates at loads and supports non-design.
INSTANTIATE_TEST_SUITE_P(
    Table, HoledPlates,
    ::testing::Values(
        HoledPlate{"Small", 16, 8, {6, 3, 10, 6}, {9, 13}, {16, 4}, false, false, 2.0},
        HoledPlate{"SmallKept", 16, 8, {6, 3, 10, 6}, {9, 13}, {16, 4}, false, true, 2.0},
        HoledPlate{"SmallPressure", 16, 8, {4, 2, 7, 5}, {9, 13}, {12, 0}, true, false, 3.0},
        HoledPlate{"SmallPressureKept", 16, 8, {4, 2, 7, 5}, {9, 13}, {12, 0}, true, true, 3.0},
        HoledPlate{"SmallWide", 16, 8, {6, 3, 10, 6}, {11, 14}, {12, 0}, false, false, 4.0},
        HoledPlate{"SmallWideKept", 16, 8, {6, 3, 10, 6}, {11, 14}, {12, 0}, false, true, 4.0},
        HoledPlate{"Medium", 24, 12, {9, 4, 15, 9}, {13, 19}, {24, 6}, false, false, 2.0},
        HoledPlate{"MediumKept", 24, 12, {9, 4, 15, 9}, {13, 19}, {24, 6}, false, true, 2.0},
        HoledPlate{"MediumPressure", 24, 12, {6, 3, 10, 7}, {13, 19}, {18, 0}, true, false, 3.0},
        HoledPlate{"MediumPressureKept", 24, 12, {6, 3, 10, 7}, {13, 19}, {18, 0}, true, true, 3.0},
        HoledPlate{"MediumOffset", 24, 12, {6, 3, 10, 7}, {16, 21}, {24, 6}, false, false, 2.5},
        HoledPlate{"MediumOffsetKept", 24, 12, {6, 3, 10, 7}, {16, 21}, {24, 6}, false, true, 2.5}),
    [](const ::testing::TestParamInfo<HoledPlate>& info) { return std::string(info.param.name); });

// Where the admission ratio allows less than one element (116 x 0.4 x 0.02 = 0.93), the volume
// stays at its target once there (46.4 elements: 46, at times 45) instead of losing an element
// whenever the update removes the admission ratio's share without admitting anything.
TEST(SmallModel, StaysAtItsTargetVolume) {
    ScratchDir dir("tiny");
    const HoledPlate c{"Tiny", 16, 8, {6, 3, 10, 6}, {9, 13}, {16, 4}, false, false, 3.0};
    std::vector<std::pair<int, int>> cells;
    const std::string model = modelText(c, cells);
    const RunHistory run = optimize(c, cells, model, "", 150);
    const double elements = static_cast<double>(cells.size());
    // Whole elements: a volume fraction v holds n solid elements with v = (n + 0.001 (E - n)) / E.
    const auto solid = [elements](double v) { return std::lround((v - 0.001) * elements / 0.999); };
    const long target = static_cast<long>(std::floor(0.4 * elements));
    const auto reached = std::find_if(run.volume.begin(), run.volume.end(),
                                      [&](double v) { return solid(v) <= target; });
    ASSERT_NE(reached, run.volume.end());
    for (auto v = reached; v != run.volume.end(); ++v)
        EXPECT_GE(solid(*v), target - 1) << "iteration " << (v - run.volume.begin());
}

// The guard's work is said: one line per iteration in which it kept elements, and the total
// in the report; the record switches it off, and the same plate then loses its load path.
TEST(LoadPathGuardRun, IsReportedAndCanBeSwitchedOff) {
    const HoledPlate c{"Said", 16, 8, {6, 3, 10, 6}, {9, 13}, {16, 4}, false, false, 2.0};
    std::vector<std::pair<int, int>> cells;
    const std::string model = modelText(c, cells);

    ScratchDir on("guard-on");
    const RunHistory guarded = optimize(c, cells, model, "*KeepLoadPaths<1>\n", 40);
    int lines = 0, total = 0;
    const std::string start = "Load path guard: kept ";
    for (auto at = guarded.out.find(start); at != std::string::npos;
         at = guarded.out.find(start, at + 1)) {
        std::size_t digits = 0;
        const int kept = std::stoi(guarded.out.substr(at + start.size()), &digits);
        if (guarded.out.compare(at + start.size() + digits, 35,
                                " element(s) that would have cut a l") == 0) {
            ++lines;
            total += kept;
        }
    }
    ASSERT_GT(lines, 0);
    EXPECT_NE(guarded.report.find("Load path guard: kept " + std::to_string(total) +
                                  " element(s) in " + std::to_string(lines) + " iteration(s)"),
              std::string::npos)
        << guarded.report;

    ScratchDir off("guard-off");
    const RunHistory plain = optimize(c, cells, model, "*KeepLoadPaths<0>\n", 40);
    EXPECT_EQ(plain.out.find("Load path guard"), std::string::npos);
    EXPECT_EQ(plain.report.find("Load path guard"), std::string::npos);
    EXPECT_NE(plain.report.find("lost its load path"), std::string::npos);
}

} // namespace

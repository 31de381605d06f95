// Speed of topax on the 200 x 100-node cantilever grid, numbered along its long side (row by
// row) and along its short side (column by column): factorization work and time, the whole
// analysis, peak memory against the skyline storage, and optimization iterations against the
// SIMP peer (numpy/scipy) on the same grid, run in the same benchmark run. The engine numbers its
// equations in its profile-reducing order; node table order (TOPAX_EQUATION_ORDER=plain) is
// measured along the long side as the reference. Every figure and its ratio to its target is
// printed on the last lines. CPU times are the least of a few runs: the machine may be shared.
// The load-path guard's share of an iteration is timed in this process on the design and the
// sensitivity numbers the optimization ended with: the update with the guard against the update
// without it, and once more with the loaded plates ranked lowest, so that the guard has to keep
// them all and find others.
// A model of four load cases on the same grid is analysed against the one-case model.
#include "fea/cmesh.h"
#include "fea/skyline.h"
#include "gridmodel.h"
#include "optimizer/designupdate.h"
#include "optimizer/loadpathguard.h"
#include "optimizer/optimizationfiles.h"
#include "optimizer/optimizationparameters.h"
#include "programrun.h"
#include "quietstdout.h"
#include "skylinework.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int NodesX = 200, NodesY = 100;
constexpr int Iterations = 10;
constexpr int LoadCases = 4;
const char* const PeerScript = "/work/shared/peer/simp88.py";
const char* const PeerPython = "/usr/bin/python3";

struct Figures {
    double multiplyAdds = 0.0, factorSeconds = 0.0, skylineBytes = 0.0;
    double analysisSeconds = 1e300, peakBytes = 0.0;
    double iterationCpu = 1e300, iterationWall = 1e300;
};

struct GuardFigures {
    double setUp = 0.0;      // building the guard, once per run
    double plain = 1e300;    // the update without the guard
    double guarded = 1e300;  // the update with it, where nothing is cut
    double repaired = 1e300; // the update with it, keeping every loaded plate
    int kept = 0;            // elements kept in the repaired update
};

// The updates of the last design of the 10-iteration run in `run`, least CPU time of five each.
GuardFigures measureGuard(const fs::path& run) {
    GuardFigures g;
    CMesh mesh;
    std::vector<double> alpha;
    {
        QuietStdout quiet;
        const fs::path previous = fs::current_path();
        fs::current_path(run);
        char label[8];
        std::snprintf(label, sizeof label, "%03d", Iterations);
        mesh.readModel(std::string("BMesh") + label + ".txt");
        OptimizationFiles::readSensitivities(OptimizationFiles::sensitivityFileName("BMesh", label),
                                             mesh.elements.size(), alpha);
        fs::current_path(previous);
    }
    OptimizationParameters parameters;
    parameters.volumeFraction = 0.5;
    const std::vector<double> relative = DesignUpdate::relativeDensities(mesh, 2);
    const double volume = DesignUpdate::volumeFraction(mesh, relative);
    const double next = DesignUpdate::nextVolume(volume, parameters);
    std::vector<int> levels(mesh.elements.size()), nonDesign(mesh.elements.size(), 0);
    for (std::size_t e = 0; e < levels.size(); ++e)
        levels[e] = mesh.elements[e].property;

    double t0 = cpuNow();
    LoadPathGuard guard(mesh);
    g.setUp = cpuNow() - t0;
    const auto update = [&](const std::vector<double>& numbers, LoadPathGuard* withGuard,
                            double& least) {
        for (int r = 0; r < 5; ++r) {
            std::vector<int> trial = levels;
            const double start = cpuNow();
            const DesignUpdate::Thresholds t = DesignUpdate::updateLevels(
                trial, nonDesign, numbers, relative, volume, next, 0.02, withGuard);
            least = std::min(least, cpuNow() - start);
            g.kept = t.kept;
        }
    };
    update(alpha, nullptr, g.plain);
    update(alpha, &guard, g.guarded);
    // The plates along the loaded right edge ranked lowest of all.
    std::vector<double> loadFirst = alpha;
    for (std::size_t e = 0; e < mesh.elements.size(); ++e)
        if ((e + 1) % (NodesX - 1) == 0)
            loadFirst[e] = 0.0;
    update(loadFirst, &guard, g.repaired);
    return g;
}

// Factorization of the grid in this process: multiply-adds, stored bytes, least CPU time.
void measureFactorization(const fs::path& dir, EquationOrder order, Figures& f) {
    CMesh mesh;
    {
        QuietStdout quiet;
        const fs::path previous = fs::current_path();
        fs::current_path(dir);
        mesh.equationOrder = order;
        mesh.readModel("grid.txt");
        mesh.numberEquations();
        mesh.allocateEquationArrays();
        mesh.buildProfile();
        mesh.assembleStiffness();
        fs::current_path(previous);
    }
    const int neq = mesh.equationCount;
    f.multiplyAdds = factorizationWork(mesh.diagonalAddresses, neq);
    f.skylineBytes = 8.0 * mesh.storedLength;
    const std::vector<double> matrix = mesh.stiffness;
    f.factorSeconds = 1e300;
    for (int r = 0; r < 3; ++r) {
        mesh.stiffness = matrix;
        const double t0 = cpuNow();
        skyline::factorize(mesh.stiffness, mesh.diagonalAddresses, neq, {});
        f.factorSeconds = std::min(f.factorSeconds, cpuNow() - t0);
    }
}

std::string topaxProgram() {
    return (fs::canonical("/proc/self/exe").parent_path() / "topax").string();
}

// Whole analyses (the least CPU time of five: the machine may be shared) and a 10-iteration
// optimization by the real program.
void measureProgram(const fs::path& dir, const std::vector<std::string>& environment, Figures& f) {
    const std::string topax = topaxProgram();
    for (int r = 0; r < 5; ++r) {
        const ProgramRun run =
            runProgram(topax, {"grid.txt"}, dir.string(), "/dev/null", environment);
        f.analysisSeconds = std::min(f.analysisSeconds, run.cpuSeconds);
        f.peakBytes = std::max(f.peakBytes, run.peakBytes);
    }
    std::ofstream(dir / "Parameters.txt")
        << "*Model<BMesh>\n*EvoVolRatio<0.02>\n*FilterRadius<0.03>\n*ConvTolerance<0.001>\n"
        << "*MaxIter<" << Iterations << ">\n*ObjVolFraction<0.5>\n";
    const fs::path run = dir / "optimization";
    fs::remove_all(run);
    fs::create_directories(run);
    fs::copy_file(dir / "grid.txt", run / "grid.txt");
    fs::copy_file(dir / "Parameters.txt", run / "Parameters.txt");
    const ProgramRun o =
        runProgram(topax, {"grid.txt", "Parameters.txt"}, run.string(), "/dev/null", environment);
    f.iterationCpu = o.cpuSeconds / Iterations;
    f.iterationWall = o.wallSeconds / Iterations;
}

struct PeerFigures {
    double reported = 0.0; // the peer's own seconds per iteration (wall clock)
    double cpu = 0.0;      // CPU seconds per iteration: 5 iterations less 1, divided by 4
};

PeerFigures measurePeer(const fs::path& dir) {
    PeerFigures p;
    if (!fs::exists(PeerScript) || !fs::exists(PeerPython))
        return p;
    const std::string out = (dir / "peer.out").string();
    const auto peer = [&](const char* iterations) {
        return runProgram(PeerPython, {PeerScript, "199", "99", "0.5", "3.0", "3.0", iterations},
                          dir.string(), out);
    };
    const ProgramRun five = peer("5");
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    std::smatch m;
    const std::string s = text.str();
    if (five.exitCode != 0 || !std::regex_search(s, m, std::regex("s/iteration ([0-9.eE+-]+)")))
        return p;
    p.reported = std::stod(m[1]);
    const ProgramRun one = peer("1");
    p.cpu = (five.cpuSeconds - one.cpuSeconds) / 4.0;
    return p;
}

fs::path gridDirectory(const char* tag, bool rowByRow, int loadCases = 1) {
    const fs::path dir = fs::temp_directory_path() /
                         ("topax-iteration-bench-" + std::to_string(getpid()) + "-" + tag);
    fs::create_directories(dir);
    writeGridModel((dir / "grid.txt").string(), "grid", NodesX, NodesY, rowByRow, loadCases);
    return dir;
}

// Least CPU time of five whole analyses of the model in dir.
double analysisSeconds(const fs::path& dir) {
    double least = 1e300;
    for (int r = 0; r < 5; ++r)
        least = std::min(
            least, runProgram(topaxProgram(), {"grid.txt"}, dir.string(), "/dev/null").cpuSeconds);
    return least;
}

void line(const char* what, double value, const char* unit, const char* target, double ratio) {
    std::printf("%-44s %9.3f %-8s (target %s: ratio %.2f)\n", what, value, unit, target, ratio);
}

} // namespace

int main() {
    const fs::path along = gridDirectory("long", true);
    const fs::path across = gridDirectory("short", false);
    const fs::path fourCases = gridDirectory("cases", true, LoadCases);
    const std::vector<std::string> plainOrder = {"TOPAX_EQUATION_ORDER=plain"};

    // Programs first, peer runs between the engine runs so that both meet similar load.
    Figures longSide, shortSide, plainLong;
    measureProgram(along, {}, longSide);
    const PeerFigures peer = measurePeer(along);
    measureProgram(across, {}, shortSide);
    measureProgram(along, plainOrder, plainLong);

    const GuardFigures guard = measureGuard(along / "optimization");
    const double oneCase = analysisSeconds(along);
    const double severalCases = analysisSeconds(fourCases);

    measureFactorization(along, EquationOrder::Profile, longSide);
    measureFactorization(across, EquationOrder::Profile, shortSide);
    measureFactorization(along, EquationOrder::Plain, plainLong);

    std::printf("\nGrid %d x %d nodes, %d equations. Node table order along the long side "
                "(reference): %.3g multiply-adds, factorization %.3f s, analysis %.3f s, "
                "iteration %.3f s CPU\n",
                NodesX, NodesY, 2 * NodesX * NodesY - 2 * NodesY, plainLong.multiplyAdds,
                plainLong.factorSeconds, plainLong.analysisSeconds, plainLong.iterationCpu);
    std::printf("SIMP peer (199 99 0.5 3.0 3.0 5): %.3f s/iteration as it reports (wall), "
                "%.3f s CPU per iteration\n",
                peer.reported, peer.cpu);
    for (const auto& [name, f] : {std::pair<const char*, const Figures&>{"long side", longSide},
                                  {"short side", shortSide}}) {
        std::printf("\nNumbered along the %s (profile-reducing equation order):\n", name);
        char what[96];
        std::snprintf(what, sizeof what, "factorization multiply-adds (x 1e9)");
        line(what, f.multiplyAdds / 1e9, "", "today's / 3.5",
             f.multiplyAdds / (plainLong.multiplyAdds / 3.5));
        line("factorization CPU time", f.factorSeconds, "s", "<= 0.12 s", f.factorSeconds / 0.12);
        line("whole analysis CPU time (topax)", f.analysisSeconds, "s", "<= 2 x factorization",
             f.analysisSeconds / (2.0 * f.factorSeconds));
        line("peak memory of the analysis", f.peakBytes / 1e6, "MB", "<= 1.3 x skyline",
             f.peakBytes / (1.3 * f.skylineBytes));
        line("skyline storage", f.skylineBytes / 1e6, "MB", "-", 1.0);
        line("topax CPU s/iteration vs peer CPU", f.iterationCpu, "s", "<= 0.3 x peer",
             peer.cpu > 0.0 ? f.iterationCpu / (0.3 * peer.cpu) : 0.0);
        line("topax wall s/iteration vs peer's report", f.iterationWall, "s", "<= 0.3 x peer",
             peer.reported > 0.0 ? f.iterationWall / (0.3 * peer.reported) : 0.0);
    }
    std::printf("\nLoad-path guard on the last design of the run (%d elements kept where the "
                "loaded plates rank lowest; set-up once per run %.4f s):\n",
                guard.kept, guard.setUp);
    line("update with the guard less without it", guard.guarded - guard.plain, "s",
         "<= 5 % of iteration", (guard.guarded - guard.plain) / (0.05 * longSide.iterationCpu));
    line("same, keeping every loaded plate", guard.repaired - guard.plain, "s",
         "<= 5 % of iteration", (guard.repaired - guard.plain) / (0.05 * longSide.iterationCpu));
    std::printf("\nLoad cases, numbered along the long side:\n");
    line("analysis CPU time, one load case", oneCase, "s", "-", 1.0);
    char what[96];
    std::snprintf(what, sizeof what, "analysis CPU time, %d load cases", LoadCases);
    line(what, severalCases, "s", "<= 1.3 x one case", severalCases / (1.3 * oneCase));
    if (peer.reported == 0.0)
        std::printf("\nThe peer did not run: it needs %s with numpy and scipy "
                    "(scripts/install-deps.sh installs them).\n",
                    PeerPython);
    std::error_code ignored;
    fs::remove_all(along, ignored);
    fs::remove_all(across, ignored);
    fs::remove_all(fourCases, ignored);
    return 0;
}

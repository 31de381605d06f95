// Speed of one linear-elastic analysis of a regular grid: skyline factorization alone and the
// whole analysis (read, number, assemble, factorize, solve, stresses, strain energies, result
// files), plus the accuracy of the solution and the peak memory against the skyline storage.
#include "analysistask.h"
#include "fea/cmesh.h"
#include "fea/skyline.h"
#include "gridmodel.h"
#include "programrun.h"
#include "quietstdout.h"
#include "skylinework.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A working directory holding the grid model, removed at the end.
struct GridCase {
    int nx, ny;
    fs::path dir;
    std::string name;

    // The static serial and the process id together keep every case's directory distinct, both
    // between cases in one process and between benchmark processes running at the same time.
    GridCase(int nx_, int ny_) : nx(nx_), ny(ny_), name("grid") {
        static int serial = 0;
        dir = fs::temp_directory_path() / ("topax-bench-" + std::to_string(getpid()) + "-" +
                                           std::to_string(nx) + "-" + std::to_string(++serial));
        fs::create_directories(dir);
        writeGridModel((dir / "grid.txt").string(), name, nx, ny);
    }
    // The error_code overload is used so that a failed removal never throws out of the destructor.
    ~GridCase() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

// Model read, numbered and assembled, with a copy of the assembled matrix and load vector.
struct Assembled {
    CMesh mesh;
    // The unfactored stiffness in skyline order, kept so that every factorization can start again
    // from it and residuals can be taken against it.
    std::vector<double> matrix;
    // The assembled load vector: the right-hand side of every solve and the base of the relative
    // residual.
    std::vector<double> load;
};

void assemble(const GridCase& grid, Assembled& a) {
    QuietStdout quiet;
    const fs::path previous = fs::current_path();
    // readModel is given a bare file name, so the grid's directory is the working directory only
    // for the read and assembly, and the previous directory is restored afterwards.
    fs::current_path(grid.dir);
    a.mesh.readModel("grid.txt");
    a.mesh.numberEquations();
    a.mesh.allocateEquationArrays();
    a.mesh.buildProfile();
    a.mesh.assembleStiffness();
    a.mesh.assembleLoads();
    a.matrix = a.mesh.stiffness;
    a.load = a.mesh.loadVector;
    fs::current_path(previous);
}

// Reference factorization accumulating every dot product in extended precision.
void factorizeExtended(std::vector<double>& a, const std::vector<int>& diag, int neq) {
    // Column n is stored from its diagonal upward: col[0] is the diagonal and col[k] the entry in
    // row n-k. With h off-diagonal entries, the first stored row is top = n-h; for example,
    // diag[5]=10 and diag[6]=13 give h=2 and top=3.
    for (int n = 0; n < neq; ++n) {
        const int h = diag[n + 1] - diag[n] - 1, top = n - h;
        double* col = a.data() + diag[n];
        // Each entry (i, n) is reduced by the dot product of columns i and n over the rows both
        // store above i. Rows go in ascending order because this product uses the already reduced
        // entries of column n above row i, and the top row needs no reduction.
        for (int i = top + 1; i < n; ++i) {
            // len counts the shared rows, from i-1 up to the lower of the two columns' first rows.
            const int len = i - std::max(top, i - (diag[i + 1] - diag[i] - 1));
            // Both pointers start at row i-1 and step upward together through the two columns.
            const double* li = a.data() + diag[i] + 1;
            const double* g = col + (n - i) + 1;
            long double s = 0.0L;
            for (int k = 0; k < len; ++k)
                s += static_cast<long double>(li[k]) * g[k];
            col[n - i] = static_cast<double>(col[n - i] - s);
        }
        long double s = 0.0L;
        // Entries are divided by the diagonals of their rows only after every reduction, because
        // the reductions need the undivided values. l times the undivided g is summed and taken
        // off the diagonal, leaving the pivot in col[0].
        for (int k = 1; k <= h; ++k) {
            const double g = col[k];
            const double l = g / a[static_cast<std::size_t>(diag[n - k])];
            col[k] = l;
            s += static_cast<long double>(l) * g;
        }
        col[0] = static_cast<double>(col[0] - s);
    }
}

// y = K x for a symmetric matrix in skyline storage.
std::vector<double> multiply(const std::vector<double>& a, const std::vector<int>& diag, int neq,
                             const std::vector<double>& x) {
    std::vector<double> y(static_cast<std::size_t>(neq), 0.0);
    // Each stored off-diagonal entry stands for two symmetric entries, so it adds to both y[j-k]
    // and y[j]; the diagonal adds once.
    for (int j = 0; j < neq; ++j) {
        const int h = diag[j + 1] - diag[j] - 1;
        const double* col = a.data() + diag[j];
        y[j] += col[0] * x[j];
        for (int k = 1; k <= h; ++k) {
            y[j - k] += col[k] * x[j];
            y[j] += col[k] * x[j - k];
        }
    }
    return y;
}

double norm(const std::vector<double>& v) {
    double s = 0.0;
    for (double d : v)
        s += d * d;
    return std::sqrt(s);
}

void BM_Factorize(benchmark::State& state) {
    GridCase grid(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    Assembled a;
    assemble(grid, a);
    const int neq = a.mesh.equationCount;
    for (auto _ : state) {
        // The matrix is restored from the copy with timing paused, so each timed factorization
        // starts from the unfactored matrix and only the factorization itself is measured.
        state.PauseTiming();
        a.mesh.stiffness = a.matrix;
        state.ResumeTiming();
        skyline::factorize(a.mesh.stiffness, a.mesh.diagonalAddresses, neq, {});
        benchmark::DoNotOptimize(a.mesh.stiffness.data());
    }
    const double work = factorizationWork(a.mesh.diagonalAddresses, neq);
    state.counters["equations"] = neq;
    state.counters["multiply_adds"] = work;
    // kIsIterationInvariantRate multiplies the per-iteration work by the iteration count and
    // divides by the elapsed time, giving multiply-adds per second.
    state.counters["madd_per_s"] =
        benchmark::Counter(work, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Factorize)->Args({101, 51})->Args({200, 100})->Unit(benchmark::kMillisecond);

void BM_WholeAnalysis(benchmark::State& state) {
    GridCase grid(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const fs::path previous = fs::current_path();
    // The working directory is set once around all iterations, and each iteration builds a fresh
    // task from the relative file name.
    fs::current_path(grid.dir);
    for (auto _ : state) {
        QuietStdout quiet;
        CAnalysisTask task("grid.txt");
        benchmark::DoNotOptimize(task.run());
    }
    fs::current_path(previous);
}
BENCHMARK(BM_WholeAnalysis)->Args({101, 51})->Args({200, 100})->Unit(benchmark::kMillisecond);

// A whole analysis of the grid by the real topax program (built next to this benchmark) in a
// fresh process.
ProgramRun runTopax(const GridCase& grid) {
    // The program is looked up in the directory of this benchmark's own executable and run with
    // the grid's directory as its working directory.
    const std::string topax = (fs::canonical("/proc/self/exe").parent_path() / "topax").string();
    return runProgram(topax, {"grid.txt"}, grid.dir.string());
}

// Least CPU time of a few runs: the development machine is shared, so wall time says little.
template <typename F> double bestSeconds(int repeats, F&& f) {
    // Because best starts at 1e300, the first run always sets it.
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const double t0 = cpuNow();
        f();
        best = std::min(best, cpuNow() - t0);
    }
    return best;
}

// The figures of the 200 x 100-node grid against their targets, as the last lines.
void summary(const GridCase& grid, const ProgramRun& program) {
    Assembled a;
    assemble(grid, a);
    const int neq = a.mesh.equationCount;
    const std::vector<int>& diag = a.mesh.diagonalAddresses;
    const double work = factorizationWork(diag, neq);

    // Each timed run also includes the copy that restores the unfactored matrix. After the last
    // run, stiffness holds the factor that the solve below uses.
    const double factorTime = bestSeconds(3, [&] {
        a.mesh.stiffness = a.matrix;
        skyline::factorize(a.mesh.stiffness, diag, neq, {});
    });
    std::vector<double> u = a.load;
    skyline::solve(a.mesh.stiffness, diag, neq, u);
    // The residual K u - f uses the unfactored copy and is scaled by the norm of the load.
    std::vector<double> residual = multiply(a.matrix, diag, neq, u);
    for (int i = 0; i < neq; ++i)
        residual[i] -= a.load[i];
    const double relResidual = norm(residual) / norm(a.load);

    std::vector<double> reference = a.matrix;
    // The reference factor goes through the same solve routine, so the two solutions differ only
    // in the factor they use.
    factorizeExtended(reference, diag, neq);
    std::vector<double> uRef = a.load;
    skyline::solve(reference, diag, neq, uRef);
    double diff = 0.0;
    for (int i = 0; i < neq; ++i)
        diff = std::max(diff, std::abs(u[i] - uRef[i]));
    double largest = 0.0;
    for (double d : uRef)
        largest = std::max(largest, std::abs(d));
    // The largest difference is taken relative to the largest reference displacement, not entry by
    // entry.
    const double relDifference = diff / largest;

    const double wholeTime = program.cpuSeconds;
    const double peak = program.peakBytes;
    // diag[neq] is the address one past the last column, which is the count of stored entries, at
    // 8 bytes a double.
    const double skylineBytes = 8.0 * static_cast<double>(diag[static_cast<std::size_t>(neq)]);

    // Each printed ratio divides the figure by its target, so a ratio of at most 1 meets a ceiling
    // and, for the rate, a ratio of at least 1 meets the floor.
    const double rate = work / factorTime;
    std::printf("\nGrid 200 x 100 nodes: %d equations, %d stored entries, %.3g multiply-adds\n",
                neq, diag[static_cast<std::size_t>(neq)], work);
    std::printf("factorization CPU time      %8.3f s    (target <= 0.400 s: ratio %.2f)\n",
                factorTime, factorTime / 0.4);
    std::printf("factorization rate          %8.2f Gmadd/s (target >= 8: ratio %.2f)\n", rate / 1e9,
                rate / 8e9);
    std::printf("relative residual           %8.2e    (target <= 1e-10: ratio %.2f)\n", relResidual,
                relResidual / 1e-10);
    std::printf("difference to extended ref. %8.2e    (target <= 1e-9: ratio %.2f)\n",
                relDifference, relDifference / 1e-9);
    std::printf(
        "whole analysis CPU time     %8.3f s    (target <= 2 x factorization: ratio %.2f)\n",
        wholeTime, wholeTime / (2.0 * factorTime));
    std::printf(
        "peak memory                 %8.1f MB   (target <= 1.5 x skyline %.1f MB: ratio %.2f)\n",
        peak / 1e6, skylineBytes / 1e6, peak / (1.5 * skylineBytes));
}

} // namespace

int main(int argc, char** argv) {
    const GridCase grid(200, 100);
    // topax runs three times before the benchmarks, keeping the least CPU time and the largest
    // peak memory of the runs.
    ProgramRun program = runTopax(grid);
    for (int r = 0; r < 2; ++r) {
        const ProgramRun again = runTopax(grid);
        program.cpuSeconds = std::min(program.cpuSeconds, again.cpuSeconds);
        program.peakBytes = std::max(program.peakBytes, again.peakBytes);
    }
    // Initialize takes the benchmark library's command-line options. The summary runs after all
    // benchmarks, so its figures are the last lines printed.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    summary(grid, program);
    return 0;
}

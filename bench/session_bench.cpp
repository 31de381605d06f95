// Whether a long working session keeps its memory: the long-session driver (the same one the
// offscreen test runs) takes one main window through cycles of opening an example, re-meshing,
// editing with undo and redo, three analyses, a short optimization, the movie and the history
// plot, and closing the project. The resident size is read after every cycle.
// Target: after the first cycle, growth of at most 1 MB per cycle (least-squares slope over
// cycles 2 to N, and the rise from cycle 1 to the last divided by the cycles between).
// Usage: session_bench [cycles], default 10.
#include "session/sessiondriver.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <vector>

namespace {

// Resident set size in MB from /proc/self/statm.
double residentMB() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0.0;
    return fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    const QString dir = QCoreApplication::applicationDirPath();
    SessionDriver session(dir + "/topax", QStringLiteral(STRUKTA_EXAMPLES_DIR));
    std::vector<double> resident;
    std::printf("cycle  resident MB  change MB\n");
    std::printf("start  %11.2f\n", residentMB());
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const QString problem = session.runCycle(cycle);
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "session_bench: %s\n", qPrintable(problem));
            return 1;
        }
        resident.push_back(residentMB());
        std::printf("%5d  %11.2f  %9.2f\n", cycle + 1, resident.back(),
                    cycle == 0 ? 0.0 : resident[cycle] - resident[cycle - 1]);
        std::fflush(stdout);
    }
    // Growth after the first cycle: least-squares slope over cycles 2..N.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const int n = cycles - 1;
    for (int k = 1; k < cycles; ++k) {
        sx += k;
        sy += resident[k];
        sxx += double(k) * k;
        sxy += k * resident[k];
    }
    const double slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0.0;
    const double rise = (resident.back() - resident.front()) / (cycles - 1);
    std::printf("analyses %d, optimizations %d, undo/redo steps %d\n", session.analyses(),
                session.optimizations(), session.undoSteps());
    std::printf("growth after the first cycle: slope %.3f MB/cycle, mean rise %.3f MB/cycle "
                "(target at most 1 MB/cycle): %s\n",
                slope, rise, slope <= 1.0 && rise <= 1.0 ? "met" : "NOT met");
    return 0;
}

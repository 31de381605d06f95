// Whether the workbench keeps up with the engine on the largest grid: a 199 x 99-plate
// cantilever (19 701 plates, 20 000 nodes) optimized live through the real classes, offscreen.
// Measured: the time one iteration's design, stresses and displacements take to load onto the
// plates against one engine iteration (target: at most 0.25), the delay from the engine writing
// an iteration to the plates showing it (target: within one 100 ms poll plus the load), and the
// longest time the event loop was blocked during the run (target: at most 100 ms).
#include "drawing/evolvescene.h"
#include "engine_link/enginelink.h"
#include "engine_link/enginerun.h"
#include "engine_link/esoparameters.h"
#include "engine_link/iterationreview.h"
#include "engine_link/resultdisplay.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int Columns = 199, Rows = 99, Spacing = 50, Iterations = 10;

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataHome, configHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Strukta");
    QCoreApplication::setOrganizationName("Northfold");
    QDir().mkpath(EngineRun::workspaceDir());
    const QString engine = EngineRun::engineProgram();
    QFile::copy(QCoreApplication::applicationDirPath() + "/topax", engine);
    QFile::setPermissions(engine, QFile::permissions(engine) | QFile::ExeOwner);

    auto* scene = new EvolveScene;
    scene->setSceneRect(0, 0, Columns * Spacing, Rows * Spacing);
    scene->setMmInPixel(0.01);
    auto* mesh = new EvolveMesh(Spacing);
    scene->addItem(mesh);
    mesh->buildGrid(scene);
    // The grid's plates are anchored at their first corner; the edge rows have no plates.
    for (int row = 0; row < Rows; ++row)
        for (int column = 0; column < Columns; ++column)
            mesh->nodeAt(QPointF(column * Spacing, row * Spacing))->anchorPlate->switchOn(Design);
    for (int row = 0; row <= Rows; ++row) {
        auto* constraint = new FreedomItem(FreedomItem::nextId(), mesh);
        constraint->setFreedom(3);
        const QPointF at(0, row * Spacing);
        constraint->setPos(at);
        constraint->attachTo(mesh->nodeAt(at), mesh);
    }
    auto* load = new LoadItem(LoadItem::nextId(), mesh);
    load->setForces(0, -1000);
    const QPointF loaded(Columns * Spacing, Rows / 2 * Spacing);
    load->setAnchorPoint(loaded);
    load->attachTo(mesh->nodeAt(loaded), mesh);

    EngineLink* link = EngineLink::of(mesh);
    EngineRun* run = link->run();

    // The live run: when each iteration reached the plates, how long after the engine wrote it,
    // and the longest pause of the event loop (a 10 ms timer that should tick on time).
    const QString iterationFile = EngineRun::workspaceDir() + "/Iteration.txt";
    std::vector<double> lags, written, shown;
    QObject::connect(run, &EngineRun::iterationChanged, [&](int iteration) {
        shown.push_back(iteration);
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime at = QFileInfo(iterationFile).lastModified();
        lags.push_back(at.msecsTo(now) / 1000.0);
        written.push_back(at.toMSecsSinceEpoch() / 1000.0);
    });
    QElapsedTimer sinceTick;
    double longestPause = 0.0, longestPauseAt = 0.0, finishedAt = 0.0;
    QElapsedTimer runTime;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double pause = sinceTick.nsecsElapsed() / 1e9;
        if (pause > longestPause)
            longestPauseAt = runTime.nsecsElapsed() / 1e9;
        longestPause = std::max(longestPause, pause);
        sinceTick.restart();
    });
    // The end of the run asks with a modal box; close it.
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start();
    bool finished = false;
    QObject::connect(run, &EngineRun::runFinished, [&] {
        finished = true;
        finishedAt = runTime.nsecsElapsed() / 1e9;
    });

    ESOParameters parameters;
    parameters.setFilterRadius(3 * Spacing * 0.01);
    parameters.findChild<QSpinBox*>("maxIterationSpin")->setValue(Iterations);
    link->runOptimization(parameters);
    sinceTick.start();
    runTime.start();
    ticker.start();
    QElapsedTimer limit;
    limit.start();
    while (!finished && limit.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ticker.stop();

    // One engine iteration: the spacing of the iteration writes the workbench saw.
    const double engineIteration =
        shown.size() >= 2 ? (written.back() - written.front()) / (shown.back() - shown.front())
                          : 0.0;

    // Every frame of the run loaded again, as the movie and the live poll do.
    IterationReview* review = link->review();
    std::vector<double> loadWall, loadCpu;
    for (int k = 0; k <= run->currentIteration(); ++k) {
        QElapsedTimer t;
        const double c0 = threadCpu();
        t.start();
        review->loadFrame(k);
        loadWall.push_back(t.nsecsElapsed() / 1e9);
        loadCpu.push_back(threadCpu() - c0);
    }
    // The same frames by part: design text onto the plates, stress colours, displacements.
    const auto bytes = [](int k, const char* suffix) {
        QFile file(IterationReview::frameFile(k, suffix));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    std::vector<double> designPart, stressPart, displacementPart;
    for (int k = 0; k <= run->currentIteration(); ++k) {
        QElapsedTimer t;
        t.start();
        review->applyDesign(QString::fromUtf8(bytes(k, ".txt")));
        designPart.push_back(t.nsecsElapsed() / 1e9);
        t.restart();
        ResultDisplay::loadStresses(mesh, bytes(k, ".vms"));
        stressPart.push_back(t.nsecsElapsed() / 1e9);
        t.restart();
        ResultDisplay::loadDisplacements(mesh, bytes(k, ".ndp"), mesh->areDisplacementsShown());
        displacementPart.push_back(t.nsecsElapsed() / 1e9);
    }
    const double frame = median(loadWall);
    const double frameCpu = median(loadCpu);
    const double longestFrame =
        loadWall.empty() ? 0.0 : *std::max_element(loadWall.begin(), loadWall.end());

    std::printf("\nWorkbench on %d x %d plates (%d plates), %d iterations run live, %zu shown by "
                "the poll\n",
                Columns, Rows, Columns * Rows, run->currentIteration() + 1, written.size());
    std::printf("%-44s %9.3f s   (-)\n", "engine iteration (as the workbench saw it)",
                engineIteration);
    std::printf("%-44s %9.3f s   (target <= 0.25 x engine iteration: ratio %.2f)\n",
                "frame load onto the plates (median, wall)", frame,
                engineIteration > 0 ? frame / (0.25 * engineIteration) : 0.0);
    std::printf("%-44s %9.3f s   (target <= 0.25 x engine iteration: ratio %.2f)\n",
                "frame load onto the plates (median, CPU)", frameCpu,
                engineIteration > 0 ? frameCpu / (0.25 * engineIteration) : 0.0);
    std::printf("%-44s %9.3f s   (-)\n", "longest frame load", longestFrame);
    std::printf("%-44s %9.3f s   (-)\n", "  of it: design onto the plates (median)",
                median(designPart));
    std::printf("%-44s %9.3f s   (-)\n", "  of it: stress colours (median)", median(stressPart));
    std::printf("%-44s %9.3f s   (-)\n", "  of it: displacements (median)",
                median(displacementPart));
    std::printf("%-44s %9.3f s   (target <= one 0.1 s poll + frame load: ratio %.2f)\n",
                "delay from engine write to plates (median)", median(lags),
                median(lags) / (0.1 + frame));
    std::printf("%-44s %9.3f s   (target <= 0.1 s: ratio %.2f)\n",
                "longest event-loop pause during the run", longestPause, longestPause / 0.1);
    std::printf("  (it ended %.2f s into the run, which finished at %.2f s)\n", longestPauseAt,
                finishedAt);
    delete mesh;
    delete scene;
    return 0;
}

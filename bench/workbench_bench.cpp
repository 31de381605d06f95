// Whether the workbench keeps up with the engine on the largest grid: a 199 x 99-plate
// cantilever (19 701 plates, 20 000 nodes) optimized live through the real classes, offscreen,
// in a shown view of the whole grid painted as the main window paints it.
// Measured: the time one iteration's design, stresses and displacements take to load onto the
// plates against one engine iteration (target: at most 0.25), the delay from the engine writing
// an iteration to the plates showing it (target: within one 100 ms poll plus the load), and the
// longest time the event loop was kept from answering during the run (target: at most 100 ms),
// with the events that took longest. With "--deformed" the deformed shape is shown from the
// first live frame on, as the user would switch it on during the run: every frame then moves
// every plate.
#include "drawing/evolvecanvas.h"
#include "drawing/evolvescene.h"
#include "engine_link/enginelink.h"
#include "engine_link/enginerun.h"
#include "engine_link/esoparameters.h"
#include "engine_link/framereader.h"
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
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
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

double longest(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// The machine's load average over the last minute: the machine is shared.
double loadAverage() {
    double load = 0.0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0.0;
        std::fclose(f);
    }
    return load;
}

// Times every event the GUI thread handles at the outermost level, by receiver class and event
// type: what keeps the event loop from answering a click. Events within a nested loop (a modal
// box) count towards the event that opened it.
class ProbeApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Figures {
        double longest = 0, longestCpu = 0, total = 0;
        int count = 0;
    };
    std::map<std::string, Figures> events;
    bool probing = false;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!probing || depth > 0)
            return QApplication::notify(receiver, event);
        // Named before: the event may delete its receiver.
        const std::string name = std::string(receiver->metaObject()->className()) +
                                 " (event type " + std::to_string(int(event->type())) + ")";
        ++depth;
        QElapsedTimer t;
        t.start();
        const double c0 = threadCpu();
        const bool handled = QApplication::notify(receiver, event);
        const double took = t.nsecsElapsed() / 1e9;
        --depth;
        Figures& f = events[name];
        f.longest = std::max(f.longest, took);
        f.longestCpu = std::max(f.longestCpu, threadCpu() - c0);
        f.total += took;
        ++f.count;
        return handled;
    }

private:
    int depth = 0;
};

// The canvas with its paint events timed.
class TimedCanvas : public EvolveCanvas {
public:
    std::vector<double> paintWall, paintCpu;

protected:
    void paintEvent(QPaintEvent* event) override {
        QElapsedTimer t;
        t.start();
        const double c0 = threadCpu();
        EvolveCanvas::paintEvent(event);
        paintCpu.push_back(threadCpu() - c0);
        paintWall.push_back(t.nsecsElapsed() / 1e9);
    }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataHome, configHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    ProbeApplication app(argc, argv);
    const bool deformed = QCoreApplication::arguments().contains("--deformed");
    QCoreApplication::setApplicationName("Strukta");
    QCoreApplication::setOrganizationName("Northfold");
    QDir().mkpath(EngineRun::workspaceDir());
    const QString engine = EngineRun::engineProgram();
    QFile::copy(QCoreApplication::applicationDirPath() + "/topax", engine);
    QFile::setPermissions(engine, QFile::permissions(engine) | QFile::ExeOwner);
    const double loadBefore = loadAverage();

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

    // The window's view of the whole grid (about 8 pixels a plate), antialiased as in the main
    // window.
    TimedCanvas view;
    view.setScene(scene);
    view.setRenderHint(QPainter::Antialiasing, true);
    view.resize(1600, 1000);
    view.show();
    view.setZoom(std::min(view.viewport()->width() / scene->width(),
                          view.viewport()->height() / scene->height()));
    for (int k = 0; k < 20; ++k)
        QCoreApplication::processEvents();

    EngineLink* link = EngineLink::of(mesh);
    EngineRun* run = link->run();

    // The live run: when each iteration reached the plates and how long after the engine wrote
    // it (the poll notes when "Iteration.txt" was written), and the longest pause of the event
    // loop (a 10 ms timer that should tick on time).
    const QString iterationFile = EngineRun::workspaceDir() + "/Iteration.txt";
    QMap<int, QDateTime> writtenAt;
    std::vector<double> lags, written;
    std::vector<int> polled;
    QObject::connect(run, &EngineRun::iterationChanged, [&](int iteration) {
        const QDateTime at = QFileInfo(iterationFile).lastModified();
        writtenAt.insert(iteration, at);
        polled.push_back(iteration);
        written.push_back(at.toMSecsSinceEpoch() / 1000.0);
    });
    QElapsedTimer sinceTick;
    double longestPause = 0.0, longestPauseAt = 0.0, finishedAt = 0.0;
    QObject::connect(mesh, &EvolveMesh::iterationShown, [&](const QString& text) {
        // "Iteration k of n..."
        const int iteration = text.section(' ', 1, 1).toInt();
        if (writtenAt.contains(iteration))
            lags.push_back(writtenAt.take(iteration).msecsTo(QDateTime::currentDateTime()) /
                           1000.0);
        // The user's switch itself is not a live frame: the pauses count from the next one.
        if (deformed && !mesh->areDisplacementsShown() && mesh->areDisplacementsLoaded()) {
            ResultDisplay::showDisplacements(mesh, true);
            longestPause = 0.0;
            sinceTick.restart();
        }
    });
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
    view.paintWall.clear();
    view.paintCpu.clear();
    app.probing = true;
    sinceTick.start();
    runTime.start();
    ticker.start();
    // The application's own event loop, as in the window, until the run ends (ten minutes at
    // most).
    QEventLoop loop;
    QObject::connect(run, &EngineRun::runFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    if (!finished)
        loop.exec();
    ticker.stop();
    app.probing = false;
    const std::vector<double> runPaintWall = view.paintWall, runPaintCpu = view.paintCpu;
    const double loadDuring = loadAverage();

    // One engine iteration: the spacing of the iteration writes the workbench saw.
    const double engineIteration =
        polled.size() >= 2 ? (written.back() - written.front()) / (polled.back() - polled.front())
                           : 0.0;

    // Every frame of the run loaded again, as the movie and a picked iteration do: read and
    // applied on the window's thread.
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
    // The same frames by part: reading them (on the worker thread during a run), then the
    // design, the stress colours and the displacements put on the plates.
    const FrameReader::Layout layout = FrameReader::layoutOf(mesh);
    std::vector<double> readPart, designPart, stressPart, displacementPart;
    for (int k = 0; k <= run->currentIteration(); ++k) {
        QElapsedTimer t;
        t.start();
        FrameReader::Frame frame = FrameReader::read(k, IterationReview::frameFile(k, ".txt"),
                                                     IterationReview::frameFile(k, ".vms"),
                                                     IterationReview::frameFile(k, ".ndp"), layout);
        readPart.push_back(t.nsecsElapsed() / 1e9);
        t.restart();
        review->applyDesign(frame.design);
        designPart.push_back(t.nsecsElapsed() / 1e9);
        t.restart();
        ResultDisplay::applyStresses(mesh, std::move(frame.stresses));
        stressPart.push_back(t.nsecsElapsed() / 1e9);
        t.restart();
        ResultDisplay::applyDisplacements(mesh, std::move(frame.displacements),
                                          mesh->areDisplacementsShown());
        displacementPart.push_back(t.nsecsElapsed() / 1e9);
    }
    // The whole view repainted: what a frame that changes plates everywhere costs on screen.
    std::vector<double> repaint, repaintCpu;
    for (int k = 0; k < 9; ++k) {
        QElapsedTimer t;
        t.start();
        const double c0 = threadCpu();
        view.viewport()->repaint();
        repaintCpu.push_back(threadCpu() - c0);
        repaint.push_back(t.nsecsElapsed() / 1e9);
    }
    const double frame = median(loadWall);

    std::vector<std::pair<std::string, ProbeApplication::Figures>> slowest(app.events.begin(),
                                                                           app.events.end());
    std::sort(slowest.begin(), slowest.end(),
              [](const auto& a, const auto& b) { return a.second.longest > b.second.longest; });
    std::printf("\nEvents that took longest on the window's thread during the run:\n");
    for (size_t k = 0; k < std::min<size_t>(5, slowest.size()); ++k)
        std::printf("  %-40s longest %6.3f s (CPU %.3f s), %4d times, %6.3f s in all\n",
                    slowest[k].first.c_str(), slowest[k].second.longest,
                    slowest[k].second.longestCpu, slowest[k].second.count, slowest[k].second.total);
    std::printf("  (43: a queued call, the scene's update and paint of changed plates; 1: a "
                "timer;\n   180: a frame read on the worker thread put on the plates; 50: the "
                "engine's\n   output and end, with the closing message box)\n");

    std::printf("\nWorkbench on %d x %d plates (%d plates), %d iterations run live, %zu shown by "
                "the poll%s\n",
                Columns, Rows, Columns * Rows, run->currentIteration() + 1, polled.size(),
                deformed ? ", deformed shape shown" : "");
    std::printf("machine load average: %.1f before, %.1f after the run (2 cores)\n", loadBefore,
                loadDuring);
    std::printf("%-46s %7.3f s\n", "engine iteration (as the workbench saw it)", engineIteration);
    std::printf("%-46s %7.3f s\n", "frame load, CPU (median)", median(loadCpu));
    std::printf("%-46s %7.3f s\n", "longest frame load", longest(loadWall));
    std::printf("%-46s %7.3f s\n", "  of it: reading (worker thread while live)", median(readPart));
    std::printf("%-46s %7.3f s\n", "  of it: design onto the plates", median(designPart));
    std::printf("%-46s %7.3f s\n", "  of it: stress colours", median(stressPart));
    std::printf("%-46s %7.3f s\n", "  of it: displacements", median(displacementPart));
    std::printf("%-46s %7.3f s (CPU %.3f s)\n", "view painted during the run (median)",
                median(runPaintWall), median(runPaintCpu));
    std::printf("%-46s %7.3f s (CPU %.3f s)\n", "view painted during the run (longest)",
                longest(runPaintWall), longest(runPaintCpu));
    std::printf("%-46s %7.3f s (CPU %.3f s)\n", "whole view repainted after the run (median)",
                median(repaint), median(repaintCpu));
    std::printf("%-46s %7.3f s\n", "longest delay from engine write to plates", longest(lags));
    std::printf("(the longest pause ended %.2f s into the run, which finished at %.2f s)\n",
                longestPauseAt, finishedAt);
    std::printf("%-46s %7.3f s   (target <= 0.25 x engine iteration: ratio %.2f)\n",
                "frame load onto the plates (median, wall)", frame,
                engineIteration > 0 ? frame / (0.25 * engineIteration) : 0.0);
    std::printf("%-46s %7.3f s   (target <= 0.1 s poll + frame load: ratio %.2f)\n",
                "delay from engine write to plates (median)", median(lags),
                median(lags) / (0.1 + frame));
    std::printf("%-46s %7.3f s   (target <= 0.1 s: ratio %.2f)\n",
                "longest event-loop pause during the run", longestPause, longestPause / 0.1);
    delete mesh;
    delete scene;
    return 0;
}

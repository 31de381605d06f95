// How large a project with saved results becomes and how long it takes to open and save, on the
// largest grid: a 199 x 99-plate cantilever (19 701 plates, 20 000 nodes) with a 200-iteration
// optimization and its final analysis. The run is made up as an optimization goes, without the
// engine: two per cent of the plates removed per iteration down to half the volume, then one per
// cent of the solid plates swapped with as many removed ones every iteration until the iteration
// limit (more change than a converging run has). It is written by the results' own writer and
// opened through File > Open of a shown main window, then saved again as File > Save does.
// Targets: the file below 10 MB, opening (until the canvas is painted) below 2 s.
#include "app/mainwindow.h"
#include "drawing/evolvecanvas.h"
#include "drawing/evolvescene.h"
#include "engine_link/framereader.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/projectfile.h"
#include "project/undostack.h"
#include "saved_results/modelfingerprint.h"
#include "saved_results/resultsxml.h"
#include "saved_results/savedresults.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int Columns = 199, Rows = 99, Spacing = 50, Iterations = 200;

double loadAverage() {
    double load = 0.0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0.0;
        std::fclose(f);
    }
    return load;
}

void buildCantilever(EvolveScene* scene) {
    scene->setSceneRect(0, 0, Columns * Spacing, Rows * Spacing);
    scene->setMmInPixel(0.01);
    scene->setPixelNodeDistance(Spacing);
    scene->createMesh();
    EvolveMesh* mesh = scene->meshItem();
    for (int row = 0; row < Rows; ++row)
        for (int column = 0; column < Columns; ++column)
            mesh->nodeAt(QPointF(column * Spacing, row * Spacing))->anchorPlate->switchOn(Design);
    for (int row = 0; row <= Rows; ++row) {
        auto* constraint = new FreedomItem(FreedomItem::nextId(), mesh);
        constraint->setFreedom(3);
        constraint->setPos(QPointF(0, row * Spacing));
        constraint->attachTo(mesh->nodeAt(QPointF(0, row * Spacing)), mesh);
    }
    auto* load = new LoadItem(LoadItem::nextId(), mesh);
    load->setForces(0, -1000);
    const QPointF loaded(Columns * Spacing, Rows / 2 * Spacing);
    load->setAnchorPoint(loaded);
    load->attachTo(mesh->nodeAt(loaded), mesh);
}

// The document of the scene with a made-up run and analysis as the project file keeps them.
QString documentWithResults(EvolveScene* scene, double* changesPerIteration) {
    EvolveMesh* mesh = scene->meshItem();
    const FrameReader::Layout layout = FrameReader::layoutOf(mesh);
    const size_t plates = layout.plateIds.size();
    QRandomGenerator random(23);
    std::mt19937 shuffle(23);
    // Plates of the structure, in and out of the design, in the order the run removes them.
    std::vector<size_t> kept, gone;
    for (size_t k = 0; k < plates; ++k) {
        if (mesh->plates()[qsizetype(k)]->isOn())
            kept.push_back(k);
    }
    std::shuffle(kept.begin(), kept.end(), shuffle);
    const size_t structure = kept.size();
    std::vector<char> removed(plates, 0);

    ResultsXml::Content content;
    SavedRun run;
    const MaterialRecord solid{2e11, 0.3, 7800}, soft{200, 0.3, 7.8};
    for (int iteration = 0; iteration <= Iterations; ++iteration) {
        const size_t target = std::min(structure / 2, size_t(iteration) * structure / 50);
        if (gone.size() < target) {
            while (gone.size() < target) {
                gone.push_back(kept.back());
                kept.pop_back();
                removed[gone.back()] = 1;
            }
        } else if (iteration > 0) {
            // At the target volume: a few per cent of the plates move each iteration.
            for (size_t swap = 0; swap < structure / 100; ++swap) {
                const size_t a = random.bounded(quint32(kept.size()));
                const size_t b = random.bounded(quint32(gone.size()));
                std::swap(kept[a], gone[b]);
                removed[kept[a]] = 0;
                removed[gone[b]] = 1;
            }
        }
        FrameReader::Design design;
        design.read = true;
        design.plates.resize(plates);
        for (size_t k : kept)
            design.plates[k] = {true, false, false, solid};
        for (size_t k : gone)
            design.plates[k] = {true, false, true, soft};
        run.appendDesign(design, layout);
        run.history.volumeFraction.append(
            QPointF(iteration, double(kept.size()) / double(structure)));
        run.history.meanCompliance.append(
            QPointF(iteration, 9.777571e-3 * (1 + random.generateDouble())));
    }
    size_t changes = 0;
    for (size_t k = 1; k < run.changes().size(); ++k)
        changes += run.changes()[k].size();
    *changesPerIteration = double(changes) / Iterations;
    run.parameters = OptimizationParameters{};
    run.outcome = SavedRun::Outcome::IterationLimit;
    content.run = std::move(run);
    content.shownIteration = Iterations;

    SavedAnalysis analysis;
    analysis.iteration = Iterations;
    int element = 0;
    for (size_t k = 0; k < plates; ++k) {
        if (!mesh->plates()[qsizetype(k)]->isOn())
            continue;
        analysis.stressOfPlate.insert(layout.plateIds[k], 1e6 * random.generateDouble());
        analysis.elementOfPlate.insert(layout.plateIds[k], ++element);
    }
    int number = 0;
    for (int id : layout.nodeIds) {
        analysis.displacementOfNode.insert(
            id, QPointF(1e-5 * random.generateDouble(), -1e-5 * random.generateDouble()));
        analysis.numberOfNode.insert(id, ++number);
    }
    analysis.largestDisplacementNode = 1;
    content.analysis = std::move(analysis);

    const QString document = writeModelDocument(scene);
    return ResultsXml::insert(document, ResultsXml::write(content, ResultsXml::modelKey(document)));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    QApplication app(argc, argv);
    SavedResults::install();
    const double loadBefore = loadAverage();

    const QString path = dataHome.filePath("largest-run.xml");
    // The same design without results: what opening costs without them.
    const QString modelPath = dataHome.filePath("largest-model.xml");
    double changesPerIteration = 0.0;
    {
        EvolveScene scene;
        buildCantilever(&scene);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(documentWithResults(&scene, &changesPerIteration).toUtf8());
        QFile model(modelPath);
        if (!model.open(QIODevice::WriteOnly))
            return 1;
        model.write(writeModelDocument(&scene).toUtf8());
    }
    const qint64 bytes = QFileInfo(path).size();

    // Read, checked and shown on a bare scene: the project file's reader and the results'
    // restore. The results must come back whole.
    double read = 1e9, check = 1e9;
    for (int round = 0; round < 3; ++round) {
        EvolveScene scene;
        QString error;
        QStringList warnings;
        QElapsedTimer timer;
        timer.start();
        if (!ProjectFile::open(&scene, path, &error, &warnings) || !warnings.isEmpty()) {
            std::fprintf(stderr, "cannot open: %s %s\n", qPrintable(error),
                         qPrintable(warnings.join('\n')));
            return 1;
        }
        read = std::min(read, timer.nsecsElapsed() / 1e9);
        const SavedResults* saved = SavedResults::existing(scene.meshItem());
        if (!saved || !saved->runIsCurrent() || !saved->analysisIsCurrent()) {
            std::fprintf(stderr, "the results did not come back\n");
            return 1;
        }
        // Whether the results are still current is looked at after every change of the design.
        timer.restart();
        ModelFingerprint::of(writeModelDocument(&scene));
        check = std::min(check, timer.nsecsElapsed() / 1e9);
    }

    // As the user opens it: File > Open in a shown main window, until the canvas is painted with
    // the saved design; the least of three. Then saved again, as File > Save writes it.
    double save = 1e9;
    qint64 savedBytes = 0;
    const auto openInWindow = [&](const QString& file, bool saveAgain) {
        double open = 1e9;
        for (int round = 0; round < 3; ++round) {
            applicationUndoStack()->clear();
            applicationUndoStack()->setClean();
            Strukta window;
            window.resize(1600, 1000);
            window.show();
            QApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            window.openProject(file);
            window.canvas()->viewport()->repaint();
            QApplication::processEvents();
            open = std::min(open, timer.nsecsElapsed() / 1e9);
            if (window.currentFile().isEmpty() || !window.scene()->meshItem())
                return -1.0;
            if (!saveAgain)
                continue;
            const QString again = dataHome.filePath("again.xml");
            QString error;
            timer.restart();
            if (!ProjectFile::save(window.scene(), again, &error))
                return -1.0;
            save = std::min(save, timer.nsecsElapsed() / 1e9);
            savedBytes = QFileInfo(again).size();
        }
        return open;
    };
    const double open = openInWindow(path, true);
    const double openModel = openInWindow(modelPath, false);
    if (open < 0 || openModel < 0) {
        std::fprintf(stderr, "the main window did not open or save the project\n");
        return 1;
    }
    std::printf("largest grid: %d x %d plates, %d iterations, %.0f plates changed per iteration "
                "on average\n",
                Columns, Rows, Iterations, changesPerIteration);
    std::printf("project file: %.2f MB (target below 10 MB); saved again: %.2f MB\n",
                bytes / 1048576.0, savedBytes / 1048576.0);
    std::printf("open in the main window, painted: %.3f s (target below 2 s); the design "
                "without results: %.3f s\n",
                open, openModel);
    std::printf("read and restored on a scene: %.3f s; save: %.3f s\n", read, save);
    std::printf("look at the results' currency after an edit: %.3f s\n", check);
    std::printf("load average before / after: %.1f / %.1f\n", loadBefore, loadAverage());
    const bool met = bytes < 10 * 1048576 && open < 2.0;
    std::printf("%s\n", met ? "targets met" : "targets NOT met");
    return met ? 0 : 2;
}

#include "engine_link/enginelink.h"

#include <QApplication>
#include <QMessageBox>
#include <QToolBar>
#include <QUndoStack>

#include "drawing/evolvescene.h"
#include "engine_link/enginerun.h"
#include "engine_link/esoparameters.h"
#include "engine_link/iterationreview.h"
#include "engine_link/modelwriter.h"
#include "engine_link/resultdisplay.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "project/undostack.h"

EngineLink* EngineLink::of(EvolveMesh* mesh) {
    if (auto* link = existing(mesh))
        return link;
    return new EngineLink(mesh);
}

EngineLink* EngineLink::existing(const EvolveMesh* mesh) {
    return mesh->findChild<EngineLink*>(QString(), Qt::FindDirectChildrenOnly);
}

EngineLink::EngineLink(EvolveMesh* mesh)
    : QObject(mesh), mesh(mesh), engine(new EngineRun(this)),
      iterations(new IterationReview(mesh, engine)) {
    connect(engine, &EngineRun::displacementsRead, this, [this](const QByteArray& bytes) {
        const QString note = ResultDisplay::loadDisplacements(this->mesh, bytes, true);
        if (!note.isEmpty())
            QMessageBox::warning(QApplication::activeWindow(), "FEA Result", note);
    });
    connect(engine, &EngineRun::stressesRead, this, [this](const QByteArray& bytes) {
        // Fresh results are always coloured.
        this->mesh->setStressesShown(true);
        ResultDisplay::loadStresses(this->mesh, bytes);
    });
    connect(engine, &EngineRun::iterationChanged, iterations, &IterationReview::loadFrame);
    connect(engine, &EngineRun::resultsAvailable, this, [this] {
        emit resultsAvailable();
        // The main window's toolbar for reviewing results.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* toolbar = window->findChild<QToolBar*>("esoToolbar"))
                toolbar->show();
        }
    });
    // A run's changes cannot be undone, and they change the design: it is modified until saved.
    connect(engine, &EngineRun::optimizationStopped, iterations,
            &IterationReview::restateIteration);
    connect(engine, &EngineRun::runFinished, this, [this] {
        applicationUndoStack()->clear();
        markDesignChanged();
        // The iteration read-out now counts up to the run's last iteration.
        iterations->restateIteration();
    });
}

void EngineLink::switchDeformedOff() {
    ResultDisplay::showDisplacements(mesh, false);
    emit mesh->displacementLoaded(false);
}

void EngineLink::runAnalysis() {
    switchDeformedOff();
    // The analysis shows the current design, no iteration of an optimization.
    iterations->forgetIteration();
    engine->runAnalysis([this] {
        ModelWriter writer(mesh, {false, false});
        writer.writeModel("BMesh");
        return writer.writeFailure();
    });
}

void EngineLink::runOptimization(const ESOParameters& parameters) {
    if (mesh->areDisplacementsShown())
        switchDeformedOff();
    // Continuing a run: what the last run removed is taken out of the structure, unless the
    // model was edited since, in which case the removal marks are dropped.
    for (PlateItem* plate : mesh->plates()) {
        if (!plate->isShownRemoved())
            continue;
        if (!mesh->isModelChanged())
            plate->switchOff(false);
        else
            plate->setShownRemoved(false);
    }
    mesh->setModelChanged(false);
    engine->setRunTargets(parameters.maxIterations(), parameters.objectiveVolumeFraction() / 100);
    const bool keepLoadPlates = parameters.keepLoadPlates();
    engine->runOptimization(parameters.parametersText(), parameters.newOptimizationRun(),
                            [this, keepLoadPlates] {
                                ModelWriter writer(mesh, {true, false, keepLoadPlates});
                                writer.writeModel("BMesh");
                                return writer.writeFailure();
                            });
}

void EngineLink::startOptimization(QWidget* parent) {
    ESOParameters dialog(parent ? parent : QApplication::activeWindow());
    auto* scene = qobject_cast<EvolveScene*>(mesh->scene());
    // The values last accepted for this design; a design without them starts from the
    // defaults with a filter radius of three node distances.
    if (scene && scene->optimizationParameters()) {
        dialog.setParameters(*scene->optimizationParameters());
    } else {
        const double mmInPixel = scene ? scene->mmInPixel() : 0.01;
        dialog.setFilterRadius(3 * mesh->pixelNodeDistance() * mmInPixel);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (scene)
        scene->setOptimizationParameters(dialog.parameters());
    runOptimization(dialog);
}

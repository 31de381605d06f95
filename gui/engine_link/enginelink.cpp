#include "engine_link/enginelink.h"

#include <QApplication>
#include <QMessageBox>
#include <QToolBar>
#include <QUndoStack>

#include <QHash>

#include <algorithm>
#include <array>
#include <vector>

#include "fea/supportcheck.h"

#include "drawing/evolvescene.h"
#include "engine_link/enginerun.h"
#include "engine_link/esoparameters.h"
#include "engine_link/iterationreview.h"
#include "engine_link/modelwriter.h"
#include "engine_link/resultdisplay.h"
#include "loads/distributedloaditem.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "project/undostack.h"
#include "symmetry/symmetryaxes.h"

namespace {

// The supports' hold on the structure as the engine will get it: nodes numbered as the model
// writer numbers them (nodes of plates in the structure, in mesh order), the plates in the
// structure as quadrilaterals. The first part left free, said as a sentence; empty when none.
QString looseSupport(const EvolveMesh* mesh) {
    // The components fixed at each node, by every constraint the model writer writes.
    QHash<const MeshNode*, int> freedomOf;
    for (QGraphicsItem* child : mesh->childItems())
        if (auto* constraint = qgraphicsitem_cast<FreedomItem*>(child))
            freedomOf[constraint->node()] |= constraint->freedom();
    std::vector<SupportCheck::Node> nodes;
    QHash<const MeshNode*, int> positionOf;
    for (const MeshNode* node : mesh->nodes()) {
        if (!EvolveMesh::isOnStructure(node))
            continue;
        positionOf.insert(node, int(nodes.size()));
        SupportCheck::Node entry;
        entry.id = int(nodes.size()) + 1;
        entry.x = node->x;
        entry.y = node->y;
        entry.fixedX = freedomOf.value(node) & 1;
        entry.fixedY = freedomOf.value(node) & 2;
        nodes.push_back(entry);
    }
    std::vector<std::array<int, 4>> quads;
    for (const PlateItem* plate : mesh->plates()) {
        if (!plate->isOn() || plate->corners().size() != 4)
            continue;
        std::array<int, 4> corners{};
        for (int k = 0; k < 4; ++k)
            corners[k] = positionOf.value(plate->corners().at(k), -1);
        if (std::find(corners.cbegin(), corners.cend(), -1) == corners.cend())
            quads.push_back(corners);
    }
    const std::vector<SupportCheck::Finding> findings = SupportCheck::check(nodes, quads);
    if (findings.empty())
        return {};
    QString text = QString::fromStdString(SupportCheck::describe(findings.front()));
    text[0] = text[0].toUpper();
    return text +
           QStringLiteral(": its constraints must stop it from sliding along x, sliding along y "
                          "and turning, or the results are nonsense. Add or move constraints.");
}

QList<std::function<void(EngineLink*, EvolveMesh*)>>& creationHooks() {
    static QList<std::function<void(EngineLink*, EvolveMesh*)>> hooks;
    return hooks;
}
} // namespace

void EngineLink::whenCreated(const std::function<void(EngineLink*, EvolveMesh*)>& hook) {
    creationHooks().append(hook);
}

EngineLink* EngineLink::of(EvolveMesh* mesh) {
    if (auto* link = existing(mesh))
        return link;
    auto* link = new EngineLink(mesh);
    for (const auto& hook : std::as_const(creationHooks()))
        hook(link, mesh);
    return link;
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
        analysisInWorkspace = true;
        // Fresh results are always coloured.
        this->mesh->setStressesShown(true);
        ResultDisplay::loadStresses(this->mesh, bytes);
    });
    connect(engine, &EngineRun::iterationChanged, iterations, &IterationReview::showIteration);
    connect(engine, &EngineRun::resultsAvailable, this, &EngineLink::offerResults);
    // A run's changes cannot be undone, and they change the design: it is modified until saved.
    connect(engine, &EngineRun::optimizationStopped, iterations, [this] {
        iterations->endRun();
        iterations->restateIteration();
    });
    connect(engine, &EngineRun::runFinished, this, [this] {
        iterations->endRun();
        applicationUndoStack()->clear();
        markDesignChanged();
        // The iteration read-out now counts up to the run's last iteration.
        iterations->restateIteration();
    });
    // A mesh taken out of the scene (cleared, replaced) while its engine runs gets no results:
    // the undo step that took it out stays and brings it back as it was.
    engine->setResultsWanted([this] { return this->mesh->scene() != nullptr; });
}

void EngineLink::offerResults() {
    emit resultsAvailable();
    // The main window's toolbar for reviewing results.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* toolbar = window->findChild<QToolBar*>("esoToolbar"))
            toolbar->show();
    }
}

QString EngineLink::modelProblem() const {
    const QList<PlateItem*>& plates = mesh->plates();
    if (std::none_of(plates.cbegin(), plates.cend(), [](const PlateItem* p) { return p->isOn(); }))
        return QStringLiteral("The mesh has no plate in the structure. Draw a design region "
                              "over the mesh or mark plates as design.");
    bool held = false;
    bool loaded = false;
    for (QGraphicsItem* child : mesh->childItems()) {
        if (auto* constraint = qgraphicsitem_cast<FreedomItem*>(child))
            held = held || EvolveMesh::isOnStructure(constraint->node());
        else if (auto* load = qgraphicsitem_cast<LoadItem*>(child))
            loaded = loaded || EvolveMesh::isOnStructure(load->node());
        else if (auto* distributed = qgraphicsitem_cast<DistributedLoadItem*>(child)) {
            for (const QPointF& p : distributed->line())
                loaded = loaded || EvolveMesh::isOnStructure(mesh->nodeAt(distributed->pos() + p));
        }
    }
    if (!held)
        return QStringLiteral("No constraint holds the structure: without supports it moves "
                              "freely under its loads and has no sound answer. Add constraints "
                              "on nodes of the structure.");
    if (!loaded)
        return QStringLiteral("No load acts on the structure, so there is nothing to analyse. "
                              "Add a point load or a distributed load on nodes of the structure.");
    return looseSupport(mesh);
}

bool EngineLink::refused() const {
    const QString problem = modelProblem();
    if (problem.isEmpty())
        return false;
    QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("TOPAX"),
                         QStringLiteral("The model cannot be solved. ") + problem);
    return true;
}

void EngineLink::switchDeformedOff() {
    ResultDisplay::showDisplacements(mesh, false);
    emit mesh->displacementLoaded(false);
}

void EngineLink::showLoadCase(int number) {
    if (number == engine->resultCase())
        return;
    engine->setResultCase(number);
    // An iteration of the run in the workspace is shown again with the case's results.
    if (iterations->shownIterationNumber() >= 0) {
        if (!iterations->hasSource() && !engine->isRunning() && !mesh->isModelChanged())
            iterations->loadFrame(iterations->shownIterationNumber());
        return;
    }
    if (!analysisInWorkspace || iterations->shownIterationNumber() >= 0 ||
        shown.stressOfPlate.isEmpty() || mesh->isModelChanged() || engine->isRunning())
        return;
    const QByteArray displacements =
        EngineRun::readResultFile(EngineRun::caseFile("BMesh", number, ".ndp"));
    const QByteArray stresses =
        EngineRun::readResultFile(EngineRun::caseFile("BMesh", number, ".vms"));
    if (displacements.isEmpty() || stresses.isEmpty())
        return;
    ResultDisplay::loadDisplacements(mesh, displacements, mesh->areDisplacementsShown());
    ResultDisplay::loadStresses(mesh, stresses);
}

bool EngineLink::runAnalysis() {
    if (refused())
        return false;
    analysisInWorkspace = false;
    switchDeformedOff();
    // The analysis shows the current design, no iteration of an optimization.
    iterations->forgetIteration();
    engine->runAnalysis([this] {
        ModelWriter writer(mesh, {false, false});
        writer.writeModel("BMesh");
        return writer.writeFailure();
    });
    return true;
}

bool EngineLink::runOptimization(const ESOParameters& parameters) {
    if (refused())
        return false;
    if (mesh->areDisplacementsShown())
        switchDeformedOff();
    if (parameters.newOptimizationRun()) {
        // A new run optimizes the design domain, never the result of an earlier run. The
        // domain is kept on the first run after the user's last edit; the removal marks an
        // earlier run left on the plates are not part of it.
        if (mesh->hasDesignDomain()) {
            mesh->restoreDesignDomain();
        } else {
            for (PlateItem* plate : mesh->plates())
                plate->setShownRemoved(false);
            mesh->keepDesignDomain();
        }
    } else {
        // Continuing a run: what the last run removed is taken out of the structure, unless
        // the model was edited since, in which case the removal marks are dropped.
        for (PlateItem* plate : mesh->plates()) {
            if (!plate->isShownRemoved())
                continue;
            if (!mesh->isModelChanged())
                plate->switchOff(false);
            else
                plate->setShownRemoved(false);
        }
    }
    mesh->setModelChanged(false);
    analysisInWorkspace = false;
    engine->setRunTargets(parameters.maxIterations(), parameters.objectiveVolumeFraction() / 100);
    ModelWriter::Options options{true, false, parameters.keepLoadPlates()};
    if (auto* scene = qobject_cast<EvolveScene*>(mesh->scene()))
        SymmetryAxes::toScene(scene, parameters.parameters(), options);
    engine->runOptimization(parameters.parametersText() +
                                SymmetryAxes::records(mesh, parameters.parameters()),
                            parameters.newOptimizationRun(), [this, options] {
                                ModelWriter writer(mesh, options);
                                writer.writeModel("BMesh");
                                return writer.writeFailure();
                            });
    // The engine numbers the model as written for the whole run.
    iterations->followRun();
    return true;
}

void EngineLink::startOptimization(QWidget* parent) {
    if (refused())
        return;
    ESOParameters dialog(parent ? parent : QApplication::activeWindow());
    auto* scene = qobject_cast<EvolveScene*>(mesh->scene());
    dialog.setElementSize(mesh->pixelNodeDistance() * (scene ? scene->mmInPixel() : 0.01));
    dialog.setDefaultAxes(SymmetryAxes::centreOfStructure(mesh));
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
    if (scene) {
        scene->setOptimizationParameters(dialog.parameters());
        // The chosen symmetry axes are drawn over the design.
        scene->update();
    }
    runOptimization(dialog);
}

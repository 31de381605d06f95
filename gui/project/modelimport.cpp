#include "project/modelimport.h"

#include "drawing/evolvescene.h"
#include "engine_link/materials.h"
#include "load_cases/loadcaseset.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshlimits.h"
#include "mesh/meshnode.h"
#include "project/modeltext.h"
#include "project/projectfile.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// The optimizer's removed elements carry the soft property, whose density is the design
// density divided by 1000.
bool isSoftDensity(double density, double designDensity) {
    const double soft = designDensity / 1000.0;
    if (soft == designDensity) // a density of 0 tells nothing apart
        return false;
    return std::abs(density - soft) <= 1e-12 * std::min(std::abs(density), std::abs(soft));
}

} // namespace

bool ModelImport::importFile(EvolveScene* scene, const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The model %1 could not be opened: %2\nThe design is unchanged.")
                     .arg(path, file.errorString());
        return false;
    }
    const QString text = ProjectFile::decode(file.readAll());
    if (!importModelText(scene, text, error)) {
        *error = QStringLiteral("The model %1 could not be imported: %2\nThe design is unchanged.")
                     .arg(path, *error);
        return false;
    }
    return true;
}

bool ModelImport::importModelText(EvolveScene* scene, const QString& text, QString* error) {
    const ModelText model = ModelText::parse(text);
    if (!model.unreadableNode.isEmpty()) {
        *error = QStringLiteral("the node record \"%1\" holds coordinates that are no finite "
                                "numbers")
                     .arg(model.unreadableNode);
        return false;
    }
    if (!model.error.isEmpty()) {
        *error = model.error;
        return false;
    }
    if (!(model.thickness > 0) || !std::isfinite(model.thickness)) {
        *error = QStringLiteral("its thickness %1 is not a positive length")
                     .arg(model.thickness, 0, 'g', 6);
        return false;
    }
    if (!model.hasGrid()) {
        *error = QStringLiteral("its node records before the first element give %1 distinct x "
                                "and %2 distinct y coordinates; a mesh needs at least two of each")
                     .arg(model.distinctX.size())
                     .arg(model.distinctY.size());
        return false;
    }
    const QRectF area = scene->sceneRect();
    double m = model.metresPerUnit(area.width(), area.height());
    // The mesh covers the whole scene: when the margin around a small, finely meshed model would
    // ask for more nodes than the engine takes, the scene is scaled to the coarsest spacing that
    // fits, as long as the model (and one more row and column) still lies inside it.
    if (MeshLimits::nodeCount(area.size(), model.spacing() / m) > MeshLimits::MaxNodes) {
        const double coarsest = model.spacing() / MeshLimits::smallestSpacing(area.size());
        const double tightest =
            std::max((model.distinctX.last() + model.spacing()) / area.width(),
                     (model.distinctY.last() + model.spacing()) / area.height());
        if (coarsest >= tightest)
            m = coarsest;
    }
    // The model's spacing in metres is written back as pixel spacing x scale: a scale a few
    // units in the last place larger gives exactly the file's spacing, so an exported model
    // reads back with the same numbers.
    for (int k = 0;
         k < 64 && std::isfinite(m) && m > 0 && model.spacing() / m * m != model.spacing(); ++k)
        m = std::nextafter(m, std::numeric_limits<double>::infinity());
    const double spacing = model.spacing() / m;
    if (!(m > 0) || !std::isfinite(m) || !(spacing > 0) || !std::isfinite(spacing)) {
        *error = QStringLiteral("its node coordinates give no usable scale (largest x %1 m, "
                                "largest y %2 m)")
                     .arg(model.distinctX.last())
                     .arg(model.distinctY.last());
        return false;
    }

    // The grid that holds the model must be one the engine can take: a model whose nodes are
    // not evenly spaced (a node far out, two nodes almost on each other) would ask for millions.
    const QString refusal = MeshLimits::refusal(area.size(), spacing);
    if (!refusal.isEmpty()) {
        *error = QStringLiteral("its nodes lie on no grid the engine can take: %1 (scene units of "
                                "%2 m)")
                     .arg(refusal)
                     .arg(m);
        return false;
    }
    if (const QString problem = model.gridProblem(); !problem.isEmpty()) {
        *error = problem;
        return false;
    }

    scene->clearScene();
    // An imported model is a design of its own: it starts from the default optimization values.
    scene->setOptimizationParameters(std::nullopt);
    // No mesh is left to rebuild, so this only sets the scale (and tells the window about it);
    // the spacing follows from the file.
    scene->setMmInPixel(m);
    scene->setPixelNodeDistance(spacing);
    scene->setPlateThickness(model.thickness);
    scene->createMesh(QPointF(0, 0));
    if (EvolveMesh* mesh = scene->meshItem())
        applyModel(mesh, scene, model);
    return true;
}

void ModelImport::applyModel(EvolveMesh* mesh, EvolveScene* scene, const ModelText& model) {
    for (PlateItem* plate : mesh->plates())
        plate->switchOff(true);

    // The model's load cases, named by their number; a model without cases has the one case.
    QList<LoadCase> cases;
    for (auto it = model.loadCaseWeights.cbegin(); it != model.loadCaseWeights.cend(); ++it)
        cases.append({std::max(it.key(), 1), LoadCaseSet::defaultName(it.key()),
                      it.value() > 0 ? it.value() : 1.0});
    LoadCaseSet::of(scene)->setCases(cases, cases.isEmpty() ? 1 : cases.first().key);

    // The model's y points up, the scene's down: its top-left node lies at the scene's origin.
    const double m = scene->mmInPixel();
    const double left = model.distinctX.first();
    const double top = model.distinctY.last();
    auto scenePosition = [&](const QPointF& metres) {
        return QPointF((metres.x() - left) / m, (top - metres.y()) / m);
    };
    // The mesh node at the position of a model node (an id without a node record counts as
    // (0, 0)), or null. Coordinates written with few decimals (the engine's snapshots keep four)
    // miss the grid by a little: the grid point within a quarter of the spacing is taken then.
    const double reach = mesh->pixelNodeDistance() / 4;
    auto nodeOf = [&](int id) {
        return mesh->nodeNear(scenePosition(model.nodes.value(id)), reach);
    };

    // The materials the model gives its design and non-design elements become the design's, so
    // the model analyses as the file says; the soft property of removed elements (density / 1000)
    // is the lighter one of a pair.
    for (const int flag : {0, 1}) {
        std::optional<ModelText::Property> heaviest;
        for (const ModelText::Element& element : model.elements) {
            if ((element.designFlag == 1 ? 1 : 0) != flag ||
                !model.properties.contains(element.property))
                continue;
            const ModelText::Property p = model.properties.value(element.property);
            if (!heaviest || p.density > heaviest->density)
                heaviest = p;
        }
        if (!heaviest ||
            !Materials::refusal(heaviest->youngsModulus, heaviest->poisson, heaviest->density)
                 .isEmpty())
            continue;
        const Material material{heaviest->youngsModulus, heaviest->poisson, heaviest->density};
        if (flag == 0)
            Materials::setDesign(material);
        else
            Materials::setNonDesign(material);
    }

    const double designDensity = Materials::design().density;
    for (const ModelText::Element& element : model.elements) {
        // The plate is the one whose top-left corner (on the screen) is the element's.
        QPointF topLeft(std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
        for (const int id : element.nodes) {
            const QPointF p = scenePosition(model.nodes.value(id));
            topLeft = QPointF(std::min(topLeft.x(), p.x()), std::min(topLeft.y(), p.y()));
        }
        MeshNode* node = mesh->nodeNear(topLeft, reach);
        if (!node || !node->anchorPlate)
            continue;
        PlateItem* plate = node->anchorPlate;
        plate->switchOn(0);
        if (model.properties.contains(element.property)) {
            const ModelText::Property p = model.properties.value(element.property);
            plate->setStoredMaterial(MaterialRecord{p.youngsModulus, p.poisson, p.density});
            plate->setShownRemoved(isSoftDensity(p.density, designDensity));
        }
        // The colour follows the mode, so a non-design element is drawn as one at once.
        plate->switchOn(element.designFlag == 1 ? 1 : 0);
    }

    // Forces keep their sign: the model's y and the loads' typed y both point up.
    const double radius = std::max(32.0, mesh->pixelNodeDistance());
    for (const ModelText::Force& force : model.forces) {
        MeshNode* node = nodeOf(force.node);
        if (!node)
            continue;
        auto* load = new LoadItem(force.id, mesh);
        load->setRadius(radius);
        load->setAnchorPoint(node->pos());
        load->setForces(force.fx, force.fy);
        load->setLoadCase(std::max(force.loadCase, 1));
        load->attachTo(node, mesh);
        load->installSceneEventFilter(mesh);
    }

    for (const ModelText::Constraint& constraint : model.constraints) {
        MeshNode* node = nodeOf(constraint.node);
        if (!node)
            continue;
        auto* freedom = new FreedomItem(constraint.id, mesh);
        freedom->setFreedom(constraint.freedom());
        freedom->setPos(node->pos());
        freedom->attachTo(node, mesh);
        freedom->installSceneEventFilter(mesh);
    }
    mesh->update();
}

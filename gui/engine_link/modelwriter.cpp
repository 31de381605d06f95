/*
 * Turns the mesh into the engine's text model and writes it to the workspace: nodes of the
 * structure on whole grid spacings, a quad4 record per element plate with a property number and a
 * keep flag, then load cases, forces, constraints, the property table, thickness and output
 * switches. writeModel refills the mesh's four id/number maps as it goes, and later steps rely on
 * that order: distributed loads are spread only onto nodes already numbered, and element records
 * read numbers assigned just before them. Plates touching loads or constraints, and their mirror
 * images, can be flagged to be kept. exportModelTo writes the same text to a file the user picks.
 */
#include "engine_link/modelwriter.h"

#include <QFileDialog>
#include <QGraphicsScene>
#include <QHash>
#include <QLocale>
#include <QMessageBox>
#include <QSaveFile>
#include <QSet>

#include <limits>

#include "drawing/evolvescene.h"
#include "engine_link/enginerun.h"
#include "engine_link/resultdisplay.h"
#include "load_cases/loadcaseset.h"
#include "loads/distributedloaditem.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"

namespace {
// The shortest text that reads back as the same double, so a model read back (the import)
// holds exactly the numbers written; a negative zero (a negated zero force) is written as 0.
QString exact(double value) {
    return QString::number(value + 0.0, 'g', QLocale::FloatingPointShortest);
}
} // namespace

// The scale stays at the member's initial value unless the mesh sits in an EvolveScene, whose
// mmInPixel then sets the node spacing.
ModelWriter::ModelWriter(EvolveMesh* mesh, Options options) : mesh(mesh), options(options) {
    if (auto* scene = qobject_cast<EvolveScene*>(mesh->scene()))
        mmInPixel = scene->mmInPixel();
}

QString ModelWriter::writeModel(const QString& name, Counts* counts) {
    QMap<int, int>& nodeNumberOf = mesh->nodeNumberOf();
    QMap<int, int>& nodeIdOf = mesh->nodeIdOf();
    QMap<int, int>& elementNumberOf = mesh->elementNumberOf();
    QMap<int, int>& plateIdOf = mesh->plateIdOf();
    // The maps are emptied first so every number reflects this write only; nodes and plates left
    // out below look up as 0.
    nodeNumberOf.clear();
    nodeIdOf.clear();
    elementNumberOf.clear();
    plateIdOf.clear();
    Counts local;
    // Counts go to the caller's struct when one is given, else to a local one; either way they
    // start from zero.
    Counts& out = counts ? *counts : local;
    out = Counts{};

    QString text = QString("*model<%1, 2, 1 >\n*title< QUAD4 User defined model >\n\n").arg(name);

    // Only nodes of the structure: a node touched by inactive plates alone is left out.
    QList<const MeshNode*> used;
    // Starting at the extremes lets the first structure node set both; the smallest column and the
    // largest row become the origin.
    int firstColumn = std::numeric_limits<int>::max();
    int lastRow = std::numeric_limits<int>::min();
    for (const MeshNode* node : mesh->nodes()) {
        if (!EvolveMesh::isOnStructure(node))
            continue;
        used.append(node);
        firstColumn = std::min(firstColumn, mesh->columnOf(node->x));
        lastRow = std::max(lastRow, mesh->rowOf(node->y));
    }
    // Coordinates in metres with y upwards, from the structure's bottom-left node: whole
    // spacings, so a model read back gives the same grid and the same numbers.
    const double spacing = mesh->pixelNodeDistance() * mmInPixel;
    for (const MeshNode* node : std::as_const(used)) {
        const int number = ++out.nodes;
        nodeNumberOf[node->id] = number;
        nodeIdOf[number] = node->id;
        // For example, with firstColumn 3, lastRow 8 and a spacing of 0.01, a node at column 5,
        // row 6 is written at (0.02, 0.02).
        const QPointF metres((mesh->columnOf(node->x) - firstColumn) * spacing,
                             (lastRow - mesh->rowOf(node->y)) * spacing);
        // nodePositions is indexed by node number minus one, which the centroid sum below relies
        // on.
        out.nodePositions.append(metres);
        text += "*node< " + QString::number(number) + ", 0, " + exact(metres.x()) + ", " +
                exact(metres.y()) + ", 0 >\n";
    }

    QList<LoadItem*> loads;
    QList<FreedomItem*> constraints;
    QList<DistributedLoadItem*> distributedLoads;
    for (QGraphicsItem* child : mesh->childItems()) {
        if (auto* load = qgraphicsitem_cast<LoadItem*>(child))
            loads.append(load);
        else if (auto* constraint = qgraphicsitem_cast<FreedomItem*>(child))
            constraints.append(constraint);
        else if (auto* distributed = qgraphicsitem_cast<DistributedLoadItem*>(child))
            distributedLoads.append(distributed);
    }
    // This must run after the node numbering above, because it keeps only the shares that land on
    // a numbered node.
    const QList<NodeForce> distributedForces = spreadDistributedLoads(distributedLoads);

    // The nodes whose plates the optimization must keep: every node of the model that carries
    // a point load, a share of a distributed load or a constraint.
    QSet<const MeshNode*> heldNodes;
    if (options.keepLoadPlates) {
        for (const LoadItem* load : loads)
            heldNodes.insert(load->node());
        for (const FreedomItem* constraint : constraints)
            heldNodes.insert(constraint->node());
        for (const NodeForce& force : distributedForces)
            heldNodes.insert(force.node);
        // Items attached to no node give a null pointer, which is removed here so only real nodes
        // are held.
        heldNodes.remove(nullptr);
    }

    QSet<const PlateItem*> heldPlates;
    if (options.keepLoadPlates) {
        for (const PlateItem* plate : mesh->plates()) {
            const QList<MeshNode*> corners = plate->corners();
            // Only element plates count, and a plate is held when any one of its corners is a held
            // node.
            if (EvolveMesh::isElement(plate) &&
                std::any_of(corners.cbegin(), corners.cend(),
                            [&](const MeshNode* c) { return heldNodes.contains(c); }))
                heldPlates.insert(plate);
        }
        // Mirror partners are added so the held set is closed under the chosen mirrors.
        heldPlates = withMirrorImages(heldPlates);
    }

    // The table is emptied before the element loop, which fills it through propertyNumber, so
    // property numbers start at 1 for this write.
    propertyTable.clear();
    for (const PlateItem* plate : mesh->plates()) {
        if (!EvolveMesh::isElement(plate))
            continue;
        const int number = ++out.elements;
        QPointF centroid;
        for (const MeshNode* corner : plate->corners())
            centroid += out.nodePositions.value(nodeNumberOf.value(corner->id) - 1);
        out.centroids.append(centroid / 4);
        // The element number is stored before elementRecord, which reads it back from the map.
        elementNumberOf[plate->id()] = number;
        plateIdOf[number] = plate->id();
        text += elementRecord(plate, heldPlates.contains(plate));
    }

    // Forces and constraints are numbered 1, 2, ... in the order written: point loads first,
    // then the shares of distributed loads. Those on no node of the structure are left out.
    // The mesh's load copies hold y as typed (upwards), as the model does.
    // With load cases (more than one, or a weight other than 1) the cases are declared before
    // the forces and every force names its case; one case of weight 1 is written as a model
    // without cases.
    const LoadCaseSet* cases = LoadCaseSet::existing(mesh->scene());
    const bool caseRecords = cases && cases->needsRecords();
    if (caseRecords) {
        for (int i = 0; i < cases->cases().size(); ++i)
            text += "*loadcase< " + QString::number(i + 1) + ", " +
                    exact(cases->cases().at(i).weight) + " >\n";
    }
    // Appends the 1-based number of the load's effective case, or nothing in the form without
    // cases.
    auto caseField = [&](const QGraphicsItem* load) {
        return caseRecords ? ", " + QString::number(cases->numberOf(cases->effectiveKey(load)))
                           : QString();
    };
    int forceNumber = 0;
    for (const LoadItem* load : std::as_const(loads)) {
        // Node number 0 means the load is on no node or on a node left out of the structure; such
        // loads are skipped and take no force number.
        const int node = load->node() ? nodeNumberOf.value(load->node()->id, 0) : 0;
        if (node == 0)
            continue;
        text += "*force< " + QString::number(++forceNumber) + ", " + QString::number(node) + ", 0" +
                ", " + exact(load->xForce()) + ", " + exact(load->yForce()) + caseField(load) +
                " >" + "\n";
    }

    for (const NodeForce& force : distributedForces) {
        text += "*force< " + QString::number(++forceNumber) + ", " +
                QString::number(nodeNumberOf.value(force.node->id)) + ", 0" + ", " +
                exact(force.fx) + ", " + exact(force.fy) + caseField(force.load) + " >\n";
    }

    int constraintNumber = 0;
    for (const FreedomItem* constraint : std::as_const(constraints)) {
        const int node = constraint->node() ? nodeNumberOf.value(constraint->node()->id, 0) : 0;
        if (node == 0)
            continue;
        // Freedom bit 1 fixes x and bit 2 fixes y at 0.0; for example, freedom 1 writes "0.0,
        // free" and freedom 3 fixes both.
        text += "*constraint< " + QString::number(++constraintNumber) + ", " +
                QString::number(node) + ((constraint->freedom() & 1) ? ", 0.0" : ", free") +
                ((constraint->freedom() & 2) ? ", 0.0 >" : ", free >") + "\n";
    }

    for (int i = 0; i < propertyTable.size(); ++i) {
        const Triple& t = propertyTable[i];
        // With doubled properties, material i gets two records: the odd one (2i+1) with the
        // modulus divided by 1e9 and the density by 1000, and the even one (2i+2) with the values
        // unchanged. propertyNumber picks the odd one for plates shown removed when soft marking
        // is on. Otherwise there is one record per material, with density 0.
        if (options.doubledProperties) {
            text += "*property<" + QString::number(2 * i + 1) + ", " +
                    exact(t.youngsModulus / 1e9) + ", " + exact(t.poissonsRatio) + ", " +
                    exact(t.density / 1000) + " >\n";
            text += "*property<" + QString::number(2 * i + 2) + ", " + exact(t.youngsModulus) +
                    ", " + exact(t.poissonsRatio) + ", " + exact(t.density) + " >\n";
        } else {
            text += "*property<" + QString::number(i + 1) + ", " + exact(t.youngsModulus) + ", " +
                    exact(t.poissonsRatio) + ", " + exact(0) + " >\n";
        }
    }

    text += "*thickness<" + exact(mesh->thickness()) + " >\n";
    text += "*print<0,0,0,0,0,0,0,0,0,0,1,1,0 >\n*output<2,0,2,0,0,0 >";

    // The model counts as unchanged only when the workspace file was written; on failure the
    // reason stays in failure, and the text is still returned.
    if (EngineRun::writeWorkspaceFile(name + ".txt", text.toUtf8(), &failure))
        mesh->setModelChanged(false);
    return text;
}

QList<ModelWriter::NodeForce>
ModelWriter::spreadDistributedLoads(const QList<DistributedLoadItem*>& loads) const {
    // A distributed load is spread evenly over its own points and the corners of the plates
    // that lie inside its bounding rectangle; points on no node of the model are left out.
    QList<NodeForce> forces;
    for (const DistributedLoadItem* load : loads) {
        QList<QPointF> points;
        const QPolygonF line = load->line();
        for (const QPointF& p : line) {
            const QPointF point = load->pos() + p;
            // Duplicate points are collected once, so a point repeated in the line or shared by
            // plates takes a single share.
            if (!points.contains(point))
                points.append(point);
        }
        if (QGraphicsScene* scene = mesh->scene()) {
            const QRectF bounds = line.translated(load->pos()).boundingRect();
            // Only plates lying wholly inside the rectangle are taken, and only those that are
            // children of this mesh.
            for (QGraphicsItem* item : scene->items(bounds, Qt::ContainsItemShape)) {
                const auto* plate = qgraphicsitem_cast<PlateItem*>(item);
                if (!plate || plate->parentItem() != mesh)
                    continue;
                const QPolygonF corners = plate->polygon();
                for (int c = 0; c < 4 && c < corners.size(); ++c) {
                    if (!points.contains(corners[c]))
                        points.append(corners[c]);
                }
            }
        }
        if (points.isEmpty())
            continue;
        // Each share divides by all collected points, including any found on no numbered node;
        // those shares are dropped, so 300 N over three points with one point off the structure
        // writes two forces of 100 N.
        const double fx = load->xForce() / points.size();
        const double fy = load->yForce() / points.size();
        for (const QPointF& point : points) {
            const MeshNode* node = mesh->nodeAt(point);
            if (node && mesh->nodeNumberOf().value(node->id, 0) != 0)
                forces.append(NodeForce{node, fx, fy, load});
        }
    }
    return forces;
}

QSet<const PlateItem*> ModelWriter::withMirrorImages(const QSet<const PlateItem*>& held) const {
    if (!options.mirrorX && !options.mirrorY)
        return held;
    // Plates by their centre, to a tenth of a scene unit.
    auto key = [](const QPointF& p) {
        // Rounding to tenths lets centres that differ only by floating-point noise share a key.
        return qMakePair(qRound64(p.x() * 10), qRound64(p.y() * 10));
    };
    auto centre = [](const PlateItem* plate) {
        const QPolygonF corners = plate->polygon();
        QPointF sum;
        for (int c = 0; c < 4 && c < corners.size(); ++c)
            sum += corners[c];
        return sum / 4;
    };
    QHash<QPair<qint64, qint64>, const PlateItem*> plateAt;
    for (const PlateItem* plate : mesh->plates()) {
        if (EvolveMesh::isElement(plate))
            plateAt.insert(key(centre(plate)), plate);
    }
    QSet<const PlateItem*> all = held;
    for (const PlateItem* plate : held) {
        const QPointF c = centre(plate);
        QList<QPointF> images;
        // Reflections are taken about the vertical line x = mirrorAxisX and the horizontal line y
        // = mirrorAxisY; for example, centre (12, 5) with axis x 10 mirrors to (8, 5). With both
        // mirrors on, the diagonal image is added too.
        const QPointF mirroredX(2 * options.mirrorAxisX - c.x(), c.y());
        const QPointF mirroredY(c.x(), 2 * options.mirrorAxisY - c.y());
        if (options.mirrorX)
            images.append(mirroredX);
        if (options.mirrorY)
            images.append(mirroredY);
        if (options.mirrorX && options.mirrorY)
            images.append(QPointF(mirroredX.x(), mirroredY.y()));
        for (const QPointF& image : std::as_const(images)) {
            if (const PlateItem* partner = plateAt.value(key(image)))
                all.insert(partner);
        }
    }
    return all;
}

QString ModelWriter::elementRecord(const PlateItem* plate, bool held) {
    QString record = QString("*quad4< %1, %2, 2")
                         .arg(mesh->elementNumberOf().value(plate->id(), 0))
                         .arg(propertyNumber(plate));
    // The corners anticlockwise with y upwards: bottom-left, bottom-right, top-right, top-left
    // (the plate keeps them clockwise on the screen, whose y points down).
    const QList<MeshNode*> corners = plate->corners();
    for (auto corner = corners.crbegin(); corner != corners.crend(); ++corner)
        record += ", " + QString::number(mesh->nodeNumberOf().value((*corner)->id, 0));
    // The last field is 1 for non-design plates and held plates, and 0 otherwise.
    record += plate->evolveMode() == NonDesign || held ? ",1 >\n" : ",0 >\n";
    return record;
}

int ModelWriter::propertyNumber(const PlateItem* plate) {
    const Material material = plate->material();
    const Triple triple{material.youngsModulus, material.poissonsRatio, material.density};
    // Materials are deduplicated by exact triple, so equal materials share one property number.
    qsizetype index = propertyTable.indexOf(triple);
    if (index < 0) {
        propertyTable.append(triple);
        index = propertyTable.size() - 1;
    }
    const int perMaterial = options.doubledProperties ? 2 : 1;
    // With doubled properties, for example, the third distinct material (index 2) gives 6, or 5
    // when soft marking is on and the plate is shown removed.
    int number = int(index + 1) * perMaterial;
    if (options.softMarking && plate->isShownRemoved())
        number -= 1;
    return number;
}

void ModelWriter::exportModel(EvolveMesh* mesh, QWidget* parent) {
    const QString fileName = QFileDialog::getSaveFileName(parent, "Choose file to save...",
                                                          QString(), "Text Files (*.txt)");
    // An empty name means the dialog was cancelled.
    if (fileName.isEmpty())
        return;
    const QString error = exportModelTo(mesh, fileName);
    if (!error.isEmpty())
        QMessageBox::warning(parent, "Export Model",
                             QString("The model could not be saved:\n%1").arg(error));
}

QString ModelWriter::exportModelTo(EvolveMesh* mesh, const QString& fileName) {
    const bool deformed = mesh->areDisplacementsShown();
    // The model is written with displacements hidden, and the display state from before is
    // restored afterwards.
    ResultDisplay::showDisplacements(mesh, false);
    // Only the first two options are set; the rest keep their defaults. The workspace's BMesh.txt
    // is written as well.
    ModelWriter writer(mesh, {true, true});
    const QString text = writer.writeModel("BMesh");
    ResultDisplay::showDisplacements(mesh, deformed);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        file.write(text.toUtf8());
        if (file.commit())
            return {};
    }
    return fileName + ": " + file.errorString();
}

/*
 * Lays a square grid of nodes and plates over the scene rectangle, turns the scene's drawn shapes
 * into plate switch-on and switch-off undo steps, and gives drawn loads and constraints
 * node-attached child copies. buildGrid is the entry point: it places the nodes, sorts them row by
 * row so that nodeAt can binary search, links each plate to its corner nodes, then absorbs shapes
 * bottom to top and, after them, the loads and constraints, taken either from the scene or from a
 * previous mesh. Mouse presses, moves and releases drive either plate editing by drag or a rubber
 * band that adds constraints or selects. The mesh filters the scene events of its load and
 * constraint children to keep the selection and to snap dropped items back onto nodes. Every model
 * edit goes through setModelChanged, which drops the kept design domain and the shown results.
 */
#include "mesh/evolvemesh.h"

#include "drawing/baseitem.h"
#include "drawing/evolvescene.h"
#include "drawing/itemtypes.h"
#include "engine_link/resultdisplay.h"
#include "loads/distributedloaditem.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/nodeplateselectionitem.h"
#include "loads/plateitem.h"
#include "loads/rubberband.h"
#include "mesh/distributedloadpath.h"
#include "mesh/meshclipboard.h"
#include "mesh/meshlimits.h"
#include "mesh/meshnode.h"
#include "project/createplateundocommand.h"
#include "project/createundocommand.h"
#include "project/deleteplateundocommand.h"
#include "project/deleteselectioncommand.h"
#include "project/undostack.h"

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QRegion>
#include <QUndoStack>
#include <algorithm>
#include <cmath>

namespace {
// Two coordinates closer than this count as equal. nodeLess and nodeAt both use it, so a position
// computed as origin + i * spacing still finds its node despite rounding.
constexpr double NodeTolerance = 1e-8;

// Row-then-column order of nodes: rows by y, within a row by x.
bool nodeLess(const QPointF& a, const QPointF& b) {
    // Points whose y values differ by less than the tolerance share a row. Within a row, a sorts
    // first only if its x is smaller by at least the tolerance, so (3, 5) and (3 + 1e-9, 5) are
    // neither less than the other and are treated as equal.
    if (std::abs(a.y() - b.y()) < NodeTolerance)
        return std::abs(a.x() - b.x()) >= NodeTolerance && a.x() < b.x();
    return a.y() < b.y();
}

// No square root is taken: nearestNode only compares distances, and squares keep their order.
double squaredDistance(const QPointF& a, const QPointF& b) {
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

// The 1.0 offset is needed because qFuzzyCompare compares relatively and never matches a value of
// exactly 0 against a tiny nonzero one. Shifting both values away from zero makes points near the
// scene origin comparable.
bool samePoint(const QPointF& a, const QPointF& b) {
    return qFuzzyCompare(a.x() + 1.0, b.x() + 1.0) && qFuzzyCompare(a.y() + 1.0, b.y() + 1.0);
}

// The item's region in scene coordinates at pixel granularity (the item's own granularity is
// restored afterwards).
QRegion pixelRegion(QGraphicsItem* item) {
    const qreal old = item->boundingRegionGranularity();
    // boundingRegion works at the item's current granularity, so the value must be set before the
    // call.
    item->setBoundingRegionGranularity(1.0);
    QRegion region = item->boundingRegion(item->sceneTransform());
    item->setBoundingRegionGranularity(old);
    return region;
}

// A QRegion's rectangles do not overlap, so their summed areas give the pixel count. qint64 is
// used because, for example, 50000 x 50000 = 2.5e9 exceeds int.
qint64 coveredArea(const QRegion& region) {
    qint64 area = 0;
    for (const QRect& r : region)
        area += qint64(r.width()) * r.height();
    return area;
}
} // namespace

// The rectangle has no pen or brush, so the mesh itself is invisible. A z value of 99 puts it
// above the drawn shapes so that it receives mouse events first. Focus is for the Delete key and
// hover is for the element numbers. The rubber band starts empty and hidden until a drag begins.
EvolveMesh::EvolveMesh(double pixelNodeDistance, QGraphicsItem* parent)
    : QObject(), QGraphicsRectItem(parent), nodeDistance(pixelNodeDistance) {
    setPen(Qt::NoPen);
    setBrush(Qt::NoBrush);
    setZValue(99.0);
    setFlag(ItemIsFocusable);
    setAcceptHoverEvents(true);
    plateSelection = new NodePlateSelectionItem(this);
    plateSelection->setBrush(QBrush(Qt::blue));
    plateSelection->setPen(Qt::NoPen);
    band = new RubberBand(this);
    band->setRect(0, 0, 0, 0);
    band->hide();
}

EvolveMesh::~EvolveMesh() {
    // Children first: loads and constraints leave their nodes' lists while the nodes live.
    const QList<QGraphicsItem*> children = childItems();
    qDeleteAll(children);
    // The nodes are not in the item tree; nodeList owns them, so they are deleted separately,
    // after the children that refer to them.
    qDeleteAll(nodeList);
}

void EvolveMesh::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    QGraphicsRectItem::paint(painter, option, widget);
}

// Clearing the flag only records it. Setting it also ends the kept design domain, so
// hasDesignDomain becomes false.
void EvolveMesh::setModelChanged(bool changed) {
    modelChanged = changed;
    if (!changed)
        return;
    domain.clear();
    // Results belong to the model they were computed for.
    ResultDisplay::clearResults(this);
}

// Entry k describes plateList[k]; restoreDesignDomain depends on this position-for-position match.
void EvolveMesh::keepDesignDomain() {
    domain.clear();
    domain.reserve(plateList.size());
    for (const PlateItem* plate : std::as_const(plateList))
        domain.append(PlateState{plate->isOn(), plate->evolveMode(), plate->storedMaterial()});
}

void EvolveMesh::restoreDesignDomain() {
    // With no domain kept (an empty list) or a plate count that differs, no plate is touched,
    // rather than pairing states with the wrong plates.
    if (domain.size() != plateList.size())
        return;
    for (qsizetype k = 0; k < plateList.size(); ++k) {
        PlateItem* plate = plateList[k];
        const PlateState& state = domain[k];
        // Switching off drops the removal mark; the result colours stay.
        plate->switchOff(true);
        if (!state.on)
            continue;
        // Only plates that were on in the domain are switched on again, with their kept mode and
        // material; the others stay off from the line above.
        plate->switchOn(state.mode);
        plate->setStoredMaterial(state.material);
    }
}

// A null node gives false. Otherwise the node counts when at least one plate sharing it is an
// element.
bool EvolveMesh::isOnStructure(const MeshNode* node) {
    return node && std::any_of(node->plates.cbegin(), node->plates.cend(),
                               [](const PlateItem* plate) { return isElement(plate); });
}

bool EvolveMesh::isElement(const PlateItem* plate) {
    // Only the plates of the last row and column have fewer than four corners, so they never
    // count, even when switched on.
    return plate->isOn() && plate->corners().size() == 4;
}

void EvolveMesh::buildGrid(QGraphicsScene* target, const EvolveMesh* previous,
                           QStringList* unplaced) {
    // Without a scene, or with a spacing of zero or less (the grid arithmetic divides by it), no
    // grid is built and nothing is pushed.
    QGraphicsScene* s = target ? target : scene();
    if (!s || nodeDistance <= 0.0)
        return;
    const QRectF area = s->sceneRect();
    setRect(area);
    const double d = nodeDistance;
    // An origin set by setGridOrigin is kept. Otherwise gridOrigin is given the drawn bounds
    // relative to the scene's top-left, and its answer is shifted back into scene coordinates.
    if (!originGiven)
        origin =
            area.topLeft() + MeshLimits::gridOrigin(drawnBounds(s).translated(-area.topLeft()), d);
    // Whole spacings from the origin to the scene's far edges, within rounding.
    columns = qRound((area.right() - origin.x()) / d) + 1;
    // For example, with the scene's right edge at 1000, an origin x of 20 and a spacing of 40: 980
    // / 40 = 24.5 rounds to 25, giving 26 columns at x = 20 to 1020. The last line of nodes can
    // therefore lie up to half a spacing past the edge.
    rows = qRound((area.bottom() - origin.y()) / d) + 1;
    nodeList.reserve(qsizetype(columns) * rows);
    plateList.reserve(qsizetype(columns) * rows);
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            // Ids count row by row from 1. With 26 columns, the node at column 3 and row 2 gets id
            // 26 * 2 + 3 + 1 = 56, and its plate, whose top-left corner it is, gets the same id.
            const int id = columns * j + i + 1;
            auto* node = new MeshNode;
            node->x = origin.x() + i * d;
            node->y = origin.y() + j * d;
            node->id = id;
            auto* plate = new PlateItem(id, this);
            // Each plate reaches one spacing right of and below its anchor node. The plates of the
            // last column and row therefore have corners where no node exists.
            plate->setPolygon(QPolygonF(QRectF(node->x, node->y, d, d)));
            plate->setAnchorNode(node);
            node->anchorPlate = plate;
            plateList.append(plate);
            nodeList.append(node);
        }
    }
    // The nodes were made column by column. Row-then-column order is what nodeAt's lower_bound
    // needs, and it matches ascending id.
    std::stable_sort(nodeList.begin(), nodeList.end(), [](const MeshNode* a, const MeshNode* b) {
        return nodeLess(a->pos(), b->pos());
    });
    // Sorted by id, the plate of column i and row j sits at index j * columns + i, which plateAt
    // relies on.
    std::stable_sort(plateList.begin(), plateList.end(),
                     [](const PlateItem* a, const PlateItem* b) { return a->id() < b->id(); });
    for (PlateItem* plate : std::as_const(plateList)) {
        const QPolygonF outline = plate->polygon();
        // A polygon built from a rectangle repeats its first point at the end, so the last point
        // is skipped to avoid adding a corner twice. Corners without an exact node are simply
        // missing.
        for (qsizetype k = 0; k + 1 < outline.size(); ++k) {
            if (MeshNode* node = nodeAt(outline.at(k))) {
                node->plates.append(plate);
                plate->addCorner(node);
            }
        }
    }
    // The creation step is pushed before any shape's plate steps, so it comes first on the stack.
    applicationUndoStack()->push(new CreateUndoCommand(s, this));
    // Bottom first, so that where shapes overlap the one on top decides, as it does when the
    // shapes are drawn one by one on an existing mesh. Shapes go before loads and constraints,
    // which attach only where the structure is.
    const QList<QGraphicsItem*> drawn = s->items(Qt::AscendingOrder);
    for (QGraphicsItem* item : drawn) {
        if (ItemType::isShape(item))
            absorbItem(item);
    }
    // With a previous mesh, its copies supply the loads and constraints, and the scene's drawn
    // loads are not absorbed.
    if (previous) {
        const QStringList lost = carryOver(previous);
        if (unplaced)
            *unplaced = lost;
    } else {
        for (QGraphicsItem* item : drawn) {
            if (!ItemType::isShape(item))
                absorbItem(item);
        }
    }
    update();
}

QStringList EvolveMesh::carryOver(const EvolveMesh* previous) {
    QStringList lost;
    // Positions in the report are scaled by the scene's mmInPixel(), or by 0.01 when the scene is
    // not an EvolveScene, and printed with 6 significant digits.
    auto metres = [this](const QPointF& p) {
        double m = 0.01;
        if (auto* s = qobject_cast<EvolveScene*>(scene()))
            m = s->mmInPixel();
        return QStringLiteral("(%1 m, %2 m)").arg(p.x() * m, 0, 'g', 6).arg(p.y() * m, 0, 'g', 6);
    };
    const QList<QGraphicsItem*> children = previous->childItems();
    for (QGraphicsItem* child : children) {
        if (auto* load = qgraphicsitem_cast<LoadItem*>(child)) {
            // Where the load acts: its node, or its arrow's tail when it has none.
            const QPointF at = load->node() ? load->node()->pos() : load->anchorPoint();
            // An exact node match comes first. Failing that, the nearest corner of the plate under
            // the point is used, so a point off every plate gives null.
            MeshNode* node = nodeAt(at);
            if (!node)
                node = nearestNode(at);
            if (!node) {
                lost.append(QStringLiteral("point load at %1").arg(metres(at)));
                continue;
            }
            // The copy keeps the old id. Its forces come from the previous copy, so values edited
            // on the mesh survive. Its radius never falls below 32.
            LoadItem* copy = load->copyForMesh(load->id());
            copy->setForces(load->xForce(), load->yForce());
            copy->setRadius(std::max(32.0, nodeDistance));
            copy->setAnchorPoint(shownPosition(node));
            addNodeItem(copy, node);
        } else if (auto* constraint = qgraphicsitem_cast<FreedomItem*>(child)) {
            const QPointF at = constraint->node() ? constraint->node()->pos() : constraint->pos();
            MeshNode* node = nodeAt(at);
            if (!node)
                node = nearestNode(at);
            // Unlike point loads, which may sit on any node, constraints are kept only on nodes of
            // the structure.
            if (!isOnStructure(node)) {
                lost.append(QStringLiteral("constraint at %1").arg(metres(at)));
                continue;
            }
            FreedomItem* copy = constraint->copyForMesh();
            copy->setPos(shownPosition(node));
            addNodeItem(copy, node);
        } else if (auto* distributed = qgraphicsitem_cast<DistributedLoadItem*>(child)) {
            // The new line is worked out again from the old copy's line and position on the new
            // grid.
            DistributedLoadItem* copy = attachDistributedLoadCopy(distributed);
            if (!copy) {
                lost.append(
                    QStringLiteral("distributed load at %1").arg(metres(distributed->pos())));
                continue;
            }
            // The old copy holds the forces as every mesh copy does: taken over unchanged.
            copy->setForces(distributed->xForce(), distributed->yForce());
        }
    }
    return lost;
}

MeshNode* EvolveMesh::nodeAt(const QPointF& p) const {
    // lower_bound returns the first node not less than p. A node within the tolerance of p is not
    // less, so if one exists it is this one; the check below rejects a merely larger node. An
    // empty list gives end() and null.
    const auto it = std::lower_bound(
        nodeList.cbegin(), nodeList.cend(), p,
        [](const MeshNode* node, const QPointF& key) { return nodeLess(node->pos(), key); });
    if (it == nodeList.cend())
        return nullptr;
    MeshNode* node = *it;
    if (std::abs(node->x - p.x()) < NodeTolerance && std::abs(node->y - p.y()) < NodeTolerance)
        return node;
    return nullptr;
}

MeshNode* EvolveMesh::nodeNear(const QPointF& p, double reach) const {
    if (MeshNode* node = nodeAt(p))
        return node;
    // No columns means no grid has been built yet.
    if (columns == 0)
        return nullptr;
    // For example, with the origin at (0, 0), a spacing of 40, p = (83, 38) and a reach of 5:
    // column round(2.075) = 2 gives x 80, and row round(0.95) = 1 gives y 40. Both offsets, 3 and
    // 2, are within 5, so the node at (80, 40) is looked up.
    const QPointF grid(origin.x() + columnOf(p.x()) * nodeDistance,
                       origin.y() + rowOf(p.y()) * nodeDistance);
    if (std::abs(grid.x() - p.x()) > reach || std::abs(grid.y() - p.y()) > reach)
        return nullptr;
    // A grid point outside the built grid has no node, so the result may still be null.
    return nodeAt(grid);
}

int EvolveMesh::columnOf(double x) const {
    // Halves round away from zero. The index is not clamped, so it can be negative or past the
    // last column; callers check.
    return static_cast<int>(std::lround((x - origin.x()) / nodeDistance));
}

int EvolveMesh::rowOf(double y) const {
    return static_cast<int>(std::lround((y - origin.y()) / nodeDistance));
}

PlateItem* EvolveMesh::plateAt(const QPointF& p) const {
    if (columns == 0 || nodeDistance <= 0.0)
        return nullptr;
    // Flooring picks the cell that contains p. For example, with a spacing of 40 and the origin at
    // 0, p = (85, 10) gives i = 2 and j = 0, so index 2.
    const int i = static_cast<int>(std::floor((p.x() - origin.x()) / nodeDistance));
    const int j = static_cast<int>(std::floor((p.y() - origin.y()) / nodeDistance));
    if (i < 0 || j < 0 || i >= columns || j >= rows)
        return nullptr;
    // value() returns null for an index outside the list.
    return plateList.value(qsizetype(j) * columns + i);
}

QPointF EvolveMesh::shownPosition(const MeshNode* node) const {
    return displacementsShown ? node->displacedPos() : node->pos();
}

MeshNode* EvolveMesh::nearestNode(const QPointF& p, bool displaced) const {
    QList<PlateItem*> candidates;
    // While deformed, plates are found through the scene's drawn shapes rather than grid
    // arithmetic, since a deformed plate need not cover its grid cell.
    if (displaced && scene()) {
        // The plates are drawn deformed: take those drawn under the point.
        const QList<QGraphicsItem*> under = scene()->items(p);
        for (QGraphicsItem* item : under) {
            auto* plate = qgraphicsitem_cast<PlateItem*>(item);
            if (plate && plate->parentItem() == this)
                candidates.append(plate);
        }
    } else if (PlateItem* plate = plateAt(p)) {
        candidates.append(plate);
    }
    MeshNode* best = nullptr;
    // Only squared distances below this start value can win, that is, corners within about 46341
    // scene units. On a tie, the corner met first is kept.
    double bestDistance = 2147483647.0;
    for (const PlateItem* plate : std::as_const(candidates)) {
        for (MeshNode* node : plate->corners()) {
            const double distance =
                squaredDistance(displaced ? node->displacedPos() : node->pos(), p);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = node;
            }
        }
    }
    return best;
}

void EvolveMesh::absorbItem(QGraphicsItem* item) {
    // Mesh children, including the plates and the copies themselves, are skipped, so absorbing the
    // scene never feeds the mesh its own items.
    if (!item || item->parentItem())
        return; // copies and plates already belong to a mesh
    switch (item->type()) {
    case ItemType::Ellipse:
    case ItemType::Rectangle:
    case ItemType::Polygon: {
        BaseItem* shape = shapeBase(item);
        applyRegion(effectiveRegion(item), shape->evolveMode(), shape->material());
        setModelChanged(true);
        break;
    }
    case LoadItem::Type:
        attachLoadCopy(static_cast<LoadItem*>(item));
        break;
    case DistributedLoadItem::Type:
        attachDistributedLoadCopy(static_cast<DistributedLoadItem*>(item));
        break;
    case FreedomItem::Type:
        attachFreedomCopy(static_cast<FreedomItem*>(item));
        break;
    default:
        break;
    }
}

QRectF EvolveMesh::drawnBounds(const QGraphicsScene* scene) {
    QRectF bounds;
    for (QGraphicsItem* item : scene->items()) {
        // Only top-level shapes count. The first rectangle starts the union, and with no matching
        // shape the result stays a null QRectF.
        if (ItemType::isShape(item) && !item->parentItem() &&
            shapeBase(item)->evolveMode() != Subtraction)
            bounds = bounds.isNull() ? item->sceneBoundingRect()
                                     : bounds.united(item->sceneBoundingRect());
    }
    return bounds;
}

QRegion EvolveMesh::designDomain(const QGraphicsScene* scene) {
    QRegion domain;
    for (QGraphicsItem* item : scene->items()) {
        // Only top-level shapes count; each non-subtraction shape adds its region after what
        // covers it is removed.
        if (item->parentItem() || !ItemType::isShape(item))
            continue;
        if (shapeBase(item)->evolveMode() != Subtraction)
            domain += effectiveRegion(item);
    }
    return domain;
}

QRegion EvolveMesh::effectiveRegion(QGraphicsItem* shape) {
    // Rectangles are exact at any granularity; curves and polygons are taken pixel by pixel.
    QRegion region = shape->type() == ItemType::Rectangle
                         ? shape->boundingRegion(shape->sceneTransform())
                         : pixelRegion(shape);
    // A shape outside any scene has nothing above it, so its whole region counts.
    QGraphicsScene* s = shape->scene();
    if (!s)
        return region;
    const bool subtraction = shapeBase(shape)->evolveMode() == Subtraction;
    QRegion removed;
    const QList<QGraphicsItem*> all = s->items();
    for (QGraphicsItem* other : all) {
        // Only top-level items strictly higher in z matter. Items at equal z, and items for which
        // shapeBase gives null, leave the region alone.
        if (other == shape || other->parentItem() || other->zValue() <= shape->zValue())
            continue;
        BaseItem* base = shapeBase(other);
        if (!base)
            continue;
        // A subtraction only removes where no solid shape lies above it; a solid shape loses
        // what subtractions above it cut away.
        if (subtraction != (base->evolveMode() == Subtraction))
            removed += pixelRegion(other);
    }
    return region.subtracted(removed);
}

void EvolveMesh::applyRegion(const QRegion& region, int kind, const MaterialRecord& material) {
    if (region.isEmpty())
        return;
    const QRect bounds = region.boundingRect();
    QUndoStack* stack = applicationUndoStack();
    // Every step pushed for this one region carries the same group number.
    const int group = CreatePlateUndoCommand::newGroup();
    for (PlateItem* plate : std::as_const(plateList)) {
        // The plates of the last row and column reach beyond the scene and have corners without
        // nodes: no element can be made of them, so no shape switches them on.
        if (plate->corners().size() < 4)
            continue;
        const QRectF box = plate->polygon().boundingRect();
        // Plate bounds are rounded to whole units because QRegion is integer.
        const QRect r(qRound(box.x()), qRound(box.y()), qRound(box.width()), qRound(box.height()));
        // This bounding test is a cheap way to skip plates far from the region before the exact
        // area is computed.
        if (!bounds.intersects(r))
            continue;
        const qint64 half = (qint64(r.width()) * r.height()) / 2;
        // A plate counts when at least half of it is covered. For a 40 x 40 plate, half is 800 of
        // 1600 pixels: 800 covered switches it, 799 does not.
        if (coveredArea(region.intersected(r)) < half)
            continue;
        if (kind == Subtraction) {
            // Only a plate that is on can be taken off; undo switches it on again.
            if (plate->isOn())
                stack->push(new DeletePlateUndoCommand(plate, plate->evolveMode(), group));
        } else {
            // Unlike a subtraction, this step is pushed for every half-covered plate, whatever its
            // current state, and the shape's material is stored on it.
            stack->push(new CreatePlateUndoCommand(plate, kind, group));
            plate->setStoredMaterial(material);
        }
    }
}

void EvolveMesh::watchChild(QGraphicsItem* item) {
    auto* mesh = qgraphicsitem_cast<EvolveMesh*>(item->parentItem());
    // The mesh is found as the item's parent, and a scene event filter needs both items in the
    // same scene; otherwise nothing is installed.
    if (!mesh || !item->scene() || mesh->scene() != item->scene())
        return;
    // Removing the filter before installing it keeps the mesh from being installed twice when an
    // item calls this again.
    item->removeSceneEventFilter(mesh);
    item->installSceneEventFilter(mesh);
}

void EvolveMesh::releaseChild(QGraphicsItem* item) {
    auto* mesh = qgraphicsitem_cast<EvolveMesh*>(item->parentItem());
    // Only items the mesh has selected are touched; each leaves the list and loses its highlight.
    if (!mesh || !mesh->selectedItems.contains(item))
        return;
    mesh->selectedItems.removeAll(item);
    if (auto* load = qgraphicsitem_cast<LoadItem*>(item))
        load->highlight(false);
    else if (auto* constraint = qgraphicsitem_cast<FreedomItem*>(item))
        constraint->highlight(false);
    else if (auto* distributed = qgraphicsitem_cast<DistributedLoadItem*>(item))
        distributed->highlight(false);
}

void EvolveMesh::addNodeItem(QGraphicsItem* item, MeshNode* node) {
    // The parent must be set first: watchChild finds the mesh through the parent and needs it in
    // the same scene. A distributed load passes a null node and is attached to none.
    item->setParentItem(this);
    if (auto* load = qgraphicsitem_cast<LoadItem*>(item))
        load->attachTo(node, this);
    else if (auto* constraint = qgraphicsitem_cast<FreedomItem*>(item))
        constraint->attachTo(node, this);
    applicationUndoStack()->push(new CreateUndoCommand(scene(), item, true));
    watchChild(item);
    setModelChanged(true);
}

bool EvolveMesh::copySelection() {
    return MeshClipboard::instance().copyFrom(this);
}

bool EvolveMesh::cutSelection() {
    if (!MeshClipboard::instance().copyFrom(this))
        return false;
    // Deletion runs only after a successful copy. The plate selection is emptied afterwards
    // because deleteSelection reads it.
    deleteSelection();
    plateSelection->clear();
    return true;
}

void EvolveMesh::paste() {
    MeshClipboard::instance().pasteInto(this);
}

void EvolveMesh::attachLoadCopy(LoadItem* load) {
    // Any node of the plate under the anchor will do, even one off the structure. Only a point on
    // no plate is refused.
    MeshNode* node = nearestNode(load->anchorPoint());
    if (!node)
        return; // not on the mesh: the load stays unattached and is not part of the model
    LoadItem* copy = load->copyForMesh(load->id());
    copy->setRadius(std::max(32.0, nodeDistance));
    copy->setAnchorPoint(shownPosition(node));
    addNodeItem(copy, node);
}

void EvolveMesh::attachFreedomCopy(FreedomItem* constraint) {
    MeshNode* node = nearestNode(constraint->pos());
    if (!isOnStructure(node))
        return; // not on the structure: the constraint stays unattached
    FreedomItem* copy = constraint->copyForMesh();
    copy->setPos(shownPosition(node));
    addNodeItem(copy, node);
}

DistributedLoadItem* EvolveMesh::attachDistributedLoadCopy(DistributedLoadItem* load) {
    // nodeLine writes the node nearest the scene origin here. The returned line is relative to it,
    // which is why the copy is positioned there.
    QPointF origin;
    const QPolygonF line = DistributedLoadPath::nodeLine(*this, load->line(), load->pos(), origin);
    if (line.isEmpty())
        return nullptr; // no point on the mesh: no copy
    DistributedLoadItem* copy = load->copyForMesh(load->id());
    copy->setLine(line);
    copy->setPos(origin);
    copy->setRadius(std::max(16.0, nodeDistance));
    addNodeItem(copy, nullptr);
    return copy;
}

void EvolveMesh::addToSelection(QGraphicsItem* item) {
    // A duplicate is ignored. Items of other types are listed but not highlighted.
    if (selectedItems.contains(item))
        return;
    selectedItems.append(item);
    if (auto* load = qgraphicsitem_cast<LoadItem*>(item))
        load->highlight(true);
    else if (auto* constraint = qgraphicsitem_cast<FreedomItem*>(item))
        constraint->highlight(true);
    else if (auto* distributed = qgraphicsitem_cast<DistributedLoadItem*>(item))
        distributed->highlight(true);
}

void EvolveMesh::clearSelection() {
    for (QGraphicsItem* item : std::as_const(selectedItems)) {
        if (auto* load = qgraphicsitem_cast<LoadItem*>(item))
            load->highlight(false);
        else if (auto* constraint = qgraphicsitem_cast<FreedomItem*>(item))
            constraint->highlight(false);
        else if (auto* distributed = qgraphicsitem_cast<DistributedLoadItem*>(item))
            distributed->highlight(false);
    }
    // Highlights are removed first, since items left highlighted would still look selected after
    // the list is emptied.
    selectedItems.clear();
}

void EvolveMesh::deleteSelection() {
    // Both lists are copied before clearSelection empties the item list. Plates already off are
    // dropped, and when nothing remains no undo step is pushed.
    const QList<QGraphicsItem*> items = selectedItems;
    const QList<PlateItem*> selectedPlates = plateSelection->plates();
    clearSelection();
    QList<PlateItem*> onPlates;
    for (PlateItem* plate : selectedPlates) {
        if (plate->isOn())
            onPlates.append(plate);
    }
    if (items.isEmpty() && onPlates.isEmpty())
        return;
    applicationUndoStack()->push(new DeleteSelectionCommand(this, items, onPlates));
}

int EvolveMesh::sceneMode() const {
    // Outside an EvolveScene, no drawing mode applies.
    if (auto* s = qobject_cast<EvolveScene*>(scene()))
        return s->drawShape();
    return EvolveScene::NoShape;
}

void EvolveMesh::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // Other buttons are ignored, so the event goes on to items below.
        event->ignore();
        return;
    }
    const int shape = sceneMode();
    dragMoved = false;
    // Shift+click in Select mode picks the drawn shape under the mesh (the scene does that).
    if (shape == EvolveScene::Select && mode == None && (event->modifiers() & Qt::ShiftModifier)) {
        // Ignoring the event lets the scene handle this Shift-click instead.
        event->ignore();
        return;
    }
    if (mode == AddPlates || mode == DeletePlates) {
        // Only dragging is recorded here, so mouseMoveEvent carries the edit to each plate the
        // pointer crosses.
        dragging = true; // the plate under the press has already applied the edit rule
    } else if (shape == EvolveScene::FreedomRect || shape == EvolveScene::Select) {
        if (shape == EvolveScene::Select) {
            // A click selects the plate of the structure under it; plates that are not part of
            // it are invisible and are selected only by the rubber band.
            plateSelection->clear();
            // The scene returns items topmost first. Only the first switched-on plate of this mesh
            // is selected, and a click on an empty cell selects nothing.
            const QList<QGraphicsItem*> under = scene()->items(event->scenePos());
            for (QGraphicsItem* item : under) {
                auto* plate = qgraphicsitem_cast<PlateItem*>(item);
                if (plate && plate->parentItem() == this && plate->isOn()) {
                    plateSelection->addPlate(plate);
                    break;
                }
            }
            clearSelection();
        }
        // The press point is rounded to whole scene units; the band's rectangle is anchored there.
        pressPoint = QPointF(qRound(event->scenePos().x()), qRound(event->scenePos().y()));
        band->setRect(QRectF(pressPoint, QSizeF(-1, -1)));
        dragging = true;
    } else {
        event->ignore();
        return;
    }
    // Focus lets a following Delete or Backspace reach keyPressEvent.
    setFocus();
    event->accept();
}

void EvolveMesh::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    // Moves count only during a drag begun by this mesh with the left button still held.
    if (!dragging || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF pos = event->scenePos();
    if (mode == AddPlates || mode == DeletePlates) {
        const QList<QGraphicsItem*> under = scene()->items(pos);
        // Only the topmost plate of this mesh under the pointer is edited at each move.
        for (QGraphicsItem* item : under) {
            auto* plate = qgraphicsitem_cast<PlateItem*>(item);
            if (plate && plate->parentItem() == this) {
                plate->editByDrag();
                break;
            }
        }
        return;
    }
    // A move that stays on the press point does not count as a drag, so a click does not become a
    // tiny rectangle.
    if (samePoint(pos, pressPoint))
        return;
    dragMoved = true;
    // normalized() keeps the width and height positive when the drag goes up or to the left.
    band->setRect(QRectF(pressPoint, pos).normalized());
    if (!band->isVisible())
        band->show();
}

void EvolveMesh::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (!dragging || event->button() != Qt::LeftButton)
        return;
    dragging = false;
    // In edit modes, the plates were already changed during the move, so nothing remains to do.
    if (mode == AddPlates || mode == DeletePlates)
        return;
    band->hide();
    // A press and release on one spot is a click, not a rectangle.
    if (!dragMoved || samePoint(event->scenePos(), pressPoint))
        return;
    // The band's rectangle is taken before any use; it is already hidden and stays that way.
    const QRectF rect = band->rect();
    if (sceneMode() == EvolveScene::FreedomRect)
        constrainRectangle(rect);
    else if (sceneMode() == EvolveScene::Select)
        selectInRectangle(rect);
}

bool EvolveMesh::constrainRectangle(const QRectF& rect) {
    QList<MeshNode*> inside;
    // Only nodes of the structure: a support elsewhere would hold nothing the model has.
    for (MeshNode* node : std::as_const(nodeList)) {
        if (rect.contains(node->pos()) && isOnStructure(node))
            inside.append(node);
    }
    if (inside.isEmpty())
        return false;
    auto* s = qobject_cast<EvolveScene*>(scene());
    // Without an EvolveScene, kind 1 is used.
    const int kind = s ? s->lastFreedom() : 1;
    QUndoStack* stack = applicationUndoStack();
    // This titled step is pushed first. addNodeItem's steps merge with the one before, so all
    // constraints from one rectangle should join it as one undo step. With no node inside, nothing
    // is pushed.
    auto* step = new CreateUndoCommand(scene(), nullptr);
    step->setText(QStringLiteral("Added Constraints"));
    stack->push(step);
    for (MeshNode* node : std::as_const(inside)) {
        auto* constraint = new FreedomItem(FreedomItem::nextId());
        constraint->setFreedom(kind);
        constraint->setPos(shownPosition(node));
        addNodeItem(constraint, node);
    }
    return true;
}

void EvolveMesh::selectInRectangle(const QRectF& rect) {
    plateSelection->clear();
    // The rectangle marks what it takes: the plates wholly inside it and the loads and
    // constraints at nodes inside it. Over the structure these are its plates, which Delete
    // removes; over no plate of the structure, the empty cells, to be marked as design.
    QList<PlateItem*> inside;
    // For example, a band wholly covering six plates, two of them on, selects just those two. If
    // all six are off, all six are selected.
    bool structure = false;
    for (PlateItem* plate : std::as_const(plateList)) {
        if (!rect.contains(plate->polygon().boundingRect()))
            continue;
        structure = structure || plate->isOn();
        inside.append(plate);
    }
    for (PlateItem* plate : std::as_const(inside)) {
        if (plate->isOn() == structure)
            plateSelection->addPlate(plate);
    }
    // Only mesh children count, and each kind is tested at its own point: a load at its anchor, a
    // constraint at its position, and a distributed load when any of its line points, moved into
    // scene coordinates, is inside.
    const QList<QGraphicsItem*> touched = scene()->items(rect);
    for (QGraphicsItem* item : touched) {
        if (item->parentItem() != this)
            continue;
        switch (item->type()) {
        case LoadItem::Type:
            if (rect.contains(static_cast<LoadItem*>(item)->anchorPoint()))
                addToSelection(item);
            break;
        case FreedomItem::Type:
            if (rect.contains(item->pos()))
                addToSelection(item);
            break;
        case DistributedLoadItem::Type: {
            const QPolygonF line =
                static_cast<DistributedLoadItem*>(item)->line().translated(item->pos());
            if (std::any_of(line.cbegin(), line.cend(),
                            [&rect](const QPointF& p) { return rect.contains(p); }))
                addToSelection(item);
            break;
        }
        default:
            break;
        }
    }
    plateSelection->update();
}

bool EvolveMesh::sceneEventFilter(QGraphicsItem* watched, QEvent* event) {
    const int t = watched->type();
    // Only loads, constraints and distributed loads are handled; all other events pass through
    // untouched.
    if (t != LoadItem::Type && t != FreedomItem::Type && t != DistributedLoadItem::Type)
        return false;
    if (event->type() == QEvent::GraphicsSceneMousePress) {
        auto* mouse = static_cast<QGraphicsSceneMouseEvent*>(event);
        // Without Shift, a press replaces the selection; with Shift, it adds to it.
        if (!(mouse->modifiers() & Qt::ShiftModifier))
            clearSelection();
        addToSelection(watched);
        // The position at pickup lets a drop off the mesh put the item back, and lets an unmoved
        // release be recognised.
        pickedUpAt = watched->pos();
    } else if (event->type() == QEvent::GraphicsSceneMouseRelease) {
        // An item that cannot move, or that was released where it was picked up, needs no
        // snapping.
        if (!(watched->flags() & ItemIsMovable) || watched->pos() == pickedUpAt)
            return false;
        // Moving is no undo step: the design now differs from the saved one for good.
        markDesignChanged();
        if (t == LoadItem::Type)
            dropLoad(static_cast<LoadItem*>(watched));
        else if (t == FreedomItem::Type)
            dropConstraint(static_cast<FreedomItem*>(watched));
        else
            dropDistributedLoad(static_cast<DistributedLoadItem*>(watched));
    }
    // Returning false lets the watched item still receive every event, so it keeps handling its
    // own press and move.
    return false;
}

void EvolveMesh::dropLoad(LoadItem* load) {
    // While the deformed shape is shown, the search uses deformed plates and nodes, so the drop
    // lands on the node the user sees.
    MeshNode* node = nearestNode(load->anchorPoint(), displacementsShown);
    if (!node) {
        load->setPos(pickedUpAt); // dropped off the mesh: back where it was
        return;
    }
    load->setAnchorPoint(shownPosition(node));
    load->attachTo(node, this);
    setModelChanged(true);
}

void EvolveMesh::dropConstraint(FreedomItem* constraint) {
    // Even a node on the mesh is refused when no element touches it.
    MeshNode* node = nearestNode(constraint->pos(), displacementsShown);
    if (!isOnStructure(node)) {
        constraint->setPos(pickedUpAt); // supports hold only the structure
        return;
    }
    constraint->setPos(shownPosition(node));
    constraint->attachTo(node, this);
    setModelChanged(true);
}

void EvolveMesh::dropDistributedLoad(DistributedLoadItem* load) {
    QList<QPointF> nodePoints;
    const QPolygonF line = load->line();
    for (qsizetype k = 0; k < line.size(); ++k) {
        // Line points are stored relative to the item's position, so the position is added to get
        // scene points. The search uses undeformed positions whatever is shown.
        MeshNode* node = nearestNode(line.at(k) + load->pos());
        if (!node) {
            load->setPos(pickedUpAt); // some point left the mesh: back where it was
            return;
        }
        nodePoints.append(node->pos());
    }
    // An empty line gives no points and leaves the load as it is.
    if (nodePoints.isEmpty())
        return;
    QPointF origin = nodePoints.first();
    for (const QPointF& p : std::as_const(nodePoints)) {
        // The new origin is the snapped node nearest the scene origin, and the first one wins a
        // tie. For example, nodes (40, 80), (120, 80) and (40, 80) give the origin (40, 80) and
        // the line (0, 0), (80, 0), (0, 0).
        if (p.x() * p.x() + p.y() * p.y() < origin.x() * origin.x() + origin.y() * origin.y())
            origin = p;
    }
    QPolygonF moved;
    for (const QPointF& p : std::as_const(nodePoints))
        moved.append(p - origin);
    // The last point is set equal to the first, so the line stays closed even if snapping moved
    // the two ends to different nodes.
    moved.last() = moved.first();
    load->setLine(moved);
    load->setPos(origin);
    setModelChanged(true);
}

void EvolveMesh::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsRectItem::mouseDoubleClickEvent(event);
}

void EvolveMesh::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    // Until the model export fills the element numbers, the hover does nothing.
    if (elementNumbers.isEmpty() || !scene())
        return;
    // The number of the element under the pointer; 0 (nothing to show) off the structure.
    int number = 0;
    const QList<QGraphicsItem*> under = scene()->items(event->scenePos());
    // Only the topmost plate under the pointer is looked up; a plate id missing from the map gives
    // 0.
    for (QGraphicsItem* item : under) {
        if (auto* plate = qgraphicsitem_cast<PlateItem*>(item)) {
            number = elementNumbers.value(plate->id(), 0);
            break;
        }
    }
    emit updatePlateId(number);
}

void EvolveMesh::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    // Leaving the mesh always clears the display.
    emit updatePlateId(0);
}

void EvolveMesh::keyPressEvent(QKeyEvent* event) {
    // Both keys delete, and the event is accepted so that nothing else handles it; all other keys
    // go to the base class.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        deleteSelection();
        event->accept();
        return;
    }
    QGraphicsRectItem::keyPressEvent(event);
}

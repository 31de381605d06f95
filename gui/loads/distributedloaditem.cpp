/*
 * Holds and draws a load spread over several points, with its forces, accelerations, arrow radius,
 * point polygon and load case tag. The scene keeps the drawn item, and copyForMesh makes the
 * mesh's copy, which differs in the sign of the y force and draws one arrow per node instead of
 * one at the mean. paint tells the two apart by whether the parent is an EvolveMesh. itemChange
 * reports parent and scene changes to the mesh and scene entries to the case tag, which is how the
 * load case set styles a load and gives it a case.
 */
#include "loads/distributedloaditem.h"

#include "loads/loaditem.h"
#include "mesh/evolvemesh.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <algorithm>

namespace {
// Shared by every instance and never reset, so ids count up from 1 for the whole process.
int distributedLoadCounter = 0;
}

DistributedLoadItem::DistributedLoadItem(int id, QGraphicsItem* parent)
    : QAbstractGraphicsShapeItem(parent), loadId(id) {
    setBrush(QBrush(Qt::magenta));
    setPen(Qt::NoPen);
    setZValue(8);
    setFlag(ItemIsMovable, true);
}

int DistributedLoadItem::nextId() {
    return ++distributedLoadCounter;
}

QRectF DistributedLoadItem::boundingRect() const {
    // Two units more for the rim around the arrows.
    const double grow = arrowRadius + 2;
    return points.boundingRect().adjusted(-grow, -grow, grow, grow);
}

void DistributedLoadItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
                                QWidget*) {
    painter->setClipRect(option->exposedRect);
    painter->setPen(pen());
    painter->setBrush(QBrush(QColor(0, 0, 0, 64)));
    painter->drawPolygon(points, Qt::WindingFill);
    if (points.isEmpty())
        return;
    // A mesh copy holds the y component as typed, the drawn item holds it negated: both show
    // the typed direction.
    const bool meshCopy = qgraphicsitem_cast<EvolveMesh*>(parentItem()) != nullptr;
    const QPainterPath arrow =
        LoadItem::arrowPath(xforce, meshCopy ? yforce : -yforce, static_cast<int>(arrowRadius));
    const QPointF tail(LoadItem::AnchorOffset, LoadItem::AnchorOffset);
    // The last point closes the line and is skipped, but one point still counts once: 5 points
    // give 4 arrows, 1 point gives 1.
    const qsizetype count = std::max<qsizetype>(points.size() - 1, 1);
    // A mesh copy acts on every node point (the last point closes the line); the drawn item
    // shows one arrow at the mean of its points.
    QPainterPath arrows;
    if (meshCopy) {
        for (qsizetype i = 0; i < count; ++i)
            arrows.addPath(arrow.translated(points.at(i) - tail));
    } else {
        QPointF mean;
        for (qsizetype i = 0; i < count; ++i)
            mean += points.at(i);
        // Points (0,0), (10,0), (10,10), (0,0) give count 3 and a mean of (20/3, 10/3).
        mean /= static_cast<double>(count);
        arrows.addPath(arrow.translated(mean - tail));
    }
    LoadItem::paintOutlined(painter, arrows, brush());
}

void DistributedLoadItem::highlight(bool on) {
    // The highlighted flag keeps repeated calls from darkening or lightening twice.
    if (on && !highlighted) {
        setBrush(QBrush(brush().color().darker(200)));
        highlighted = true;
    } else if (!on && highlighted) {
        setBrush(QBrush(brush().color().lighter(200)));
        highlighted = false;
    }
}

void DistributedLoadItem::setRadius(double r) {
    // Called before the change, because boundingRect depends on the radius.
    prepareGeometryChange();
    arrowRadius = r;
}

void DistributedLoadItem::setLine(const QPolygonF& polygon) {
    prepareGeometryChange();
    points = polygon;
}

QList<QPointF> DistributedLoadItem::nodePoints() const {
    QList<QPointF> result;
    // Skips the last point as the closing repetition; a single point is kept by the test below.
    for (qsizetype i = 0; i + 1 < points.size(); ++i)
        result.append(points.at(i) + pos());
    if (points.size() == 1)
        result.append(points.first() + pos());
    return result;
}

DistributedLoadItem* DistributedLoadItem::copyForMesh(int id) const {
    auto* copy = new DistributedLoadItem(id);
    copy->setLine(points);
    copy->accelx = accelx;
    copy->accely = accely;
    copy->xforce = xforce;
    copy->yforce = -yforce;
    // The copy's radius is at least 16.
    copy->setRadius(std::max(16.0, arrowRadius));
    copy->setPos(pos());
    // The copy keeps the case key, so loadsOf finds it together with the drawn item.
    copy->setLoadCase(loadCase());
    return copy;
}

QVariant DistributedLoadItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    // The mesh releases the item before its parent changes and watches it again after the parent
    // or scene has changed.
    if (change == ItemParentChange)
        EvolveMesh::releaseChild(this);
    if (change == ItemParentHasChanged || change == ItemSceneHasChanged)
        EvolveMesh::watchChild(this);
    if (change == ItemSceneHasChanged)
        LoadCaseTag::enteredScene(this);
    return QAbstractGraphicsShapeItem::itemChange(change, value);
}

/*
 * Highlights a set of plates as one item. Its context menu marks them all as design (mode 0) or
 * non-design (mode 1). The union of the plates is kept as a region in item coordinates, with pos()
 * at the region's top-left in parent coordinates, and boundingRect derives from it. clear resets
 * both.
 */
#include "loads/nodeplateselectionitem.h"

#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "project/createplateundocommand.h"
#include "project/undostack.h"

#include <QGraphicsSceneContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QUndoStack>

NodePlateSelectionItem::NodePlateSelectionItem(QGraphicsItem* parent)
    : QAbstractGraphicsShapeItem(parent) {
    setPos(0, 0);
    setZValue(6);
}

QRectF NodePlateSelectionItem::boundingRect() const {
    return region.boundingRect();
}

void NodePlateSelectionItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setBrush(QBrush(Qt::darkBlue));
    painter->setPen(QPen(Qt::magenta, 0));
    // Plate polygons are in parent coordinates, so each is mapped into the item's own coordinates.
    for (PlateItem* plate : std::as_const(selected))
        painter->drawPolygon(mapFromParent(plate->polygon()), Qt::WindingFill);
}

void NodePlateSelectionItem::clear() {
    prepareGeometryChange();
    selected.clear();
    setPos(0, 0);
    region = QRegion();
}

void NodePlateSelectionItem::addPlate(PlateItem* plate) {
    prepareGeometryChange();
    selected.append(plate);
    // Keep the region in parent coordinates while adding, then move the item to its top-left.
    QRegion inParent = region.translated(pos().toPoint());
    inParent += QRegion(plate->polygon().toPolygon(), Qt::WindingFill);
    // Example: pos (40, 40) with region (0, 0, 10, 10), plus a plate over (20, 20)-(30, 30), gives
    // topLeft (20, 20). The region becomes (0, 0, 30, 30) and pos becomes (20, 20).
    const QPoint topLeft = inParent.boundingRect().topLeft();
    region = inParent.translated(-topLeft);
    setPos(topLeft);
    update();
}

void NodePlateSelectionItem::markPlates(int mode) {
    // Outside a mesh, the plates switch at once with no undo step.
    if (!qgraphicsitem_cast<EvolveMesh*>(parentItem())) {
        for (PlateItem* plate : std::as_const(selected))
            plate->switchOn(mode);
        return;
    }
    // One undo step for the whole selection; the commands mark the model as changed.
    QUndoStack* stack = applicationUndoStack();
    // The group id ties the per-plate commands into the single undo step.
    const int group = CreatePlateUndoCommand::newGroup();
    for (PlateItem* plate : std::as_const(selected))
        stack->push(new CreatePlateUndoCommand(plate, mode, group));
}

void NodePlateSelectionItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    QMenu menu;
    QAction* design = menu.addAction(QStringLiteral("Mark as Design"));
    QAction* nonDesign = menu.addAction(QStringLiteral("Mark as Non-Design"));
    QAction* chosen = menu.exec(event->screenPos());
    if (chosen == design)
        markPlates(0);
    else if (chosen == nonDesign)
        markPlates(1);
}

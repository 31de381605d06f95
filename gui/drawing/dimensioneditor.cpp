/*
 * Opens the scene's dimension dialogs on a double-clicked shape and writes back the answers.
 * Ellipses and rectangles are edited by their box and material; any other click looks for a
 * polygon vertex near the point. The dialogs work in scene coordinates, so each box is mapped to
 * the scene before asking and back to item coordinates afterwards.
 */
#include "dimensioneditor.h"

#include "evolveellipse.h"
#include "evolvepolygon.h"
#include "evolverectangle.h"
#include "evolvescene.h"
#include "project/undostack.h"

#include <QGraphicsEllipseItem>

#include <cmath>

void DimensionEditor::editAt(EvolveScene* scene, QGraphicsItem* item, const QPointF& pos) {
    if (item && item->type() == EvolveEllipse::Type) {
        auto* ellipse = static_cast<EvolveEllipse*>(item);
        MaterialRecord material = ellipse->material();
        const QRectF box = scene->askEllipseBox(ellipse->mapRectToScene(ellipse->rect()), material);
        // The comparison runs before setRect and setMaterial, while the item still holds its old
        // values. A dialog closed without changes therefore leaves the design unmodified.
        if (box != ellipse->mapRectToScene(ellipse->rect()) || material != ellipse->material())
            markDesignChanged();
        ellipse->setRect(ellipse->mapRectFromScene(box));
        ellipse->setMaterial(material);
        return;
    }
    if (item && item->type() == EvolveRectangle::Type) {
        auto* rectangle = static_cast<EvolveRectangle*>(item);
        MaterialRecord material = rectangle->material();
        const QRectF box =
            scene->askRectangleCorners(rectangle->mapRectToScene(rectangle->rect()), material);
        if (box != rectangle->mapRectToScene(rectangle->rect()) ||
            material != rectangle->material())
            markDesignChanged();
        rectangle->setRect(rectangle->mapRectFromScene(box));
        rectangle->setMaterial(material);
        return;
    }
    editPolygonVertexAt(scene, pos);
}

void DimensionEditor::editPolygonVertexAt(EvolveScene* scene, const QPointF& pos) {
    // A 6 by 6 square centred on the click gathers the nearby items. The test below then keeps
    // only vertices within 3 units of the click on both axes.
    const QList<QGraphicsItem*> near = scene->items(QRectF(pos - QPointF(3, 3), QSizeF(6, 6)));
    for (QGraphicsItem* item : near) {
        if (item->type() != EvolvePolygon::Type)
            continue;
        auto* polygon = static_cast<EvolvePolygon*>(item);
        QPainterPath path = polygon->path();
        for (int i = 0; i < path.elementCount(); ++i) {
            // Every path element counts as a vertex. The first one close enough is edited, and the
            // search ends there.
            const QPointF vertex = polygon->mapToScene(QPointF(path.elementAt(i)));
            if (std::abs(vertex.x() - pos.x()) > 3 || std::abs(vertex.y() - pos.y()) > 3)
                continue;
            // A red dot shows which vertex the dialog edits.
            auto* marker = new QGraphicsEllipseItem(vertex.x() - 5, vertex.y() - 5, 10, 10);
            marker->setBrush(QBrush(QColor(255, 0, 0), Qt::SolidPattern));
            scene->addItem(marker);
            const QPointF answer = scene->askPoint(vertex.x(), vertex.y());
            const QPointF local = polygon->mapFromScene(answer);
            if (answer != vertex)
                markDesignChanged();
            path.setElementPositionAt(i, local.x(), local.y());
            polygon->setPath(path);
            scene->removeItem(marker);
            delete marker;
            return;
        }
    }
}

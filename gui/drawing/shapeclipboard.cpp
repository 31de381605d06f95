/*
 * Holds one shared list of copied shapes, each kept as its outline in scene coordinates with its
 * item type, mode, material and pen, and makes new items from that list on paste. copy replaces
 * the list only when at least one item has a BaseItem. paste moves the stored outlines by the
 * offset it chooses, so each further paste lands beside the last, while the inPlace flag lets the
 * first paste after a cut go back to where the shapes were.
 */
#include "drawing/shapeclipboard.h"

#include "drawing/evolveellipse.h"
#include "drawing/evolvepolygon.h"
#include "drawing/evolverectangle.h"

#include <algorithm>
#include <cmath>

ShapeClipboard& ShapeClipboard::instance() {
    // A function-local static: made on the first call and shared by every caller afterwards.
    static ShapeClipboard clipboard;
    return clipboard;
}

bool ShapeClipboard::copy(const QList<QGraphicsItem*>& items, bool cut) {
    QList<Shape> taken;
    for (QGraphicsItem* item : items) {
        BaseItem* base = shapeBase(item);
        // Items with no BaseItem behind them are skipped and take no part in the copy.
        if (!base)
            continue;
        QPainterPath outline;
        QPen pen;
        if (auto* polygon = qgraphicsitem_cast<EvolvePolygon*>(item)) {
            outline = polygon->mapToScene(polygon->path());
            pen = polygon->pen();
        } else if (auto* ellipse = qgraphicsitem_cast<EvolveEllipse*>(item)) {
            // Ellipses and rectangles are kept as the scene bounding rectangle of their rect,
            // which paste hands back to the new item's constructor.
            outline.addRect(ellipse->mapRectToScene(ellipse->rect()));
            pen = ellipse->pen();
        } else if (auto* rectangle = qgraphicsitem_cast<EvolveRectangle*>(item)) {
            outline.addRect(rectangle->mapRectToScene(rectangle->rect()));
            pen = rectangle->pen();
        }
        taken.append({item->type(), outline, base->evolveMode(), base->material(), pen});
    }
    // With nothing taken, the previous contents stay, and false tells the caller to leave the
    // other clipboard alone.
    if (taken.isEmpty())
        return false;
    shapes = taken;
    inPlace = cut;
    return true;
}

QList<QGraphicsItem*> ShapeClipboard::paste(const QRectF& area, double spacing) {
    // Grows to the union of all outlines' bounding rectangles, the first one starting it while it
    // is still null.
    QRectF box;
    for (const Shape& shape : shapes)
        box = box.isNull() ? shape.path.boundingRect() : box.united(shape.path.boundingRect());
    auto steps = [spacing](double length) {
        if (spacing <= 0)
            return length;
        // Rounds a length up to whole node spacings, at least one: a width of 2.3 at spacing 1
        // gives 3, and a width of 0 gives 1. The 1e-9 keeps 2.0000000001 at 2 rather than 3.
        return std::max(1.0, std::ceil(length / spacing - 1e-9)) * spacing;
    };
    // The group moves right by its width, or else down by its height, each only if the moved group
    // stays inside the area; when neither fits, the offset stays zero and the paste lands on the
    // last one.
    QPointF offset;
    // After a cut the first paste goes back in place and clears the flag; pastes after it are
    // offset.
    if (inPlace)
        inPlace = false;
    else if (const QPointF right(steps(box.width()), 0); area.contains(box.translated(right)))
        offset = right;
    else if (const QPointF down(0, steps(box.height())); area.contains(box.translated(down)))
        offset = down;

    QList<QGraphicsItem*> made;
    for (Shape& shape : shapes) {
        // The next paste lands next to this one.
        shape.path.translate(offset);
        const QPainterPath& outline = shape.path;
        QAbstractGraphicsShapeItem* item = nullptr;
        BaseItem* base = nullptr;
        // The stored type picks the class; anything other than a polygon or an ellipse is made as
        // a rectangle.
        if (shape.type == EvolvePolygon::Type) {
            auto* polygon = new EvolvePolygon();
            polygon->setPath(outline);
            item = polygon;
            base = polygon;
        } else if (shape.type == EvolveEllipse::Type) {
            auto* ellipse = new EvolveEllipse(outline.boundingRect());
            item = ellipse;
            base = ellipse;
        } else {
            auto* rectangle = new EvolveRectangle(outline.boundingRect());
            item = rectangle;
            base = rectangle;
        }
        item->setPen(shape.pen);
        base->setEvolveMode(shape.mode);
        base->setMaterial(shape.material);
        made.append(item);
    }
    return made;
}

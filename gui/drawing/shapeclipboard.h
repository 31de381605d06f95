#pragma once

#include "drawing/baseitem.h"

#include <QList>
#include <QPainterPath>
#include <QPen>

class QGraphicsItem;

/// The application-wide clipboard of drawn shapes (rectangles, ellipses, polygons). It holds
/// values in scene coordinates, not items, so that it stays valid when the shapes are deleted
/// or the design is replaced.
///
/// Rules:
/// - Copy and Cut take the given shapes in the given order and replace what the clipboard
///   held; a list without shapes leaves it unchanged.
/// - Paste makes new shapes of the same kind, outline, region kind, material and pen. After a
///   Cut the first paste puts them where they were. Otherwise they are shifted to the right by
///   the width of the whole block, so that they land next to the shapes copied or pasted last;
///   when the shifted block would leave the area it is shifted down by its height instead, and
///   when that does not fit either it is pasted in place. Over a mesh the shift is rounded up
///   to whole node spacings, so that the copies cover the plates the originals cover.
class ShapeClipboard {
public:
    struct Shape {
        int type;          // ItemType::Rectangle, Ellipse or Polygon
        QPainterPath path; // the outline in scene coordinates (a rectangle's or ellipse's box)
        int mode;          // region kind
        MaterialRecord material;
        QPen pen;
    };

    static ShapeClipboard& instance();

    bool isEmpty() const { return shapes.isEmpty(); }
    void clear() { shapes.clear(); }

    /// Fills the clipboard with the shapes among items; returns false (clipboard unchanged)
    /// when there is none. cut: the shapes leave the drawing.
    bool copy(const QList<QGraphicsItem*>& items, bool cut = false);

    /// New shape items for the clipboard's shapes, placed as the rules say within area;
    /// spacing > 0 rounds the shift to steps of that length. The caller adds them to a scene.
    QList<QGraphicsItem*> paste(const QRectF& area, double spacing);

private:
    QList<Shape> shapes;
    bool inPlace = false; // the next paste puts the shapes back where they were cut
};

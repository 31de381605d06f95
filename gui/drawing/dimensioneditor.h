#pragma once

#include <QPointF>

class EvolveScene;
class QGraphicsItem;

// Edits a drawn shape's dimensions in metres when it is double-clicked in selection mode: an
// ellipse's box, a rectangle's corners, or the polygon vertex within three scene units of the
// click (marked red while its dialog is open). A changed value marks the design modified.
class DimensionEditor {
public:
    // item is the topmost item at pos (the grid excluded), or null.
    static void editAt(EvolveScene* scene, QGraphicsItem* item, const QPointF& pos);

private:
    static void editPolygonVertexAt(EvolveScene* scene, const QPointF& pos);
};

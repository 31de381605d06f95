#pragma once

#include <QPointF>
#include <QPolygonF>

class EvolveMesh;

// Where a drawn distributed load acts on a mesh: every point of the drawn line goes to the
// nearest corner of the plate under it, the nodes between two of them on one row or column
// join, and the nodes are ordered by their angle about the one nearest the scene origin.
class DistributedLoadPath {
public:
    // The node line relative to `origin` (the node nearest the scene origin), closed by
    // repeating its first point, for a line drawn at `at`; empty when no point lies on a plate.
    static QPolygonF nodeLine(const EvolveMesh& mesh, const QPolygonF& drawn, const QPointF& at,
                              QPointF& origin);
};

/*
 * Turns a drawn polyline into the ordered mesh-node positions a distributed load acts on, relative
 * to the collected node nearest the scene origin. Drawn points snap to plate corners, and gaps
 * along a row or column are filled node by node. The points are then sorted by angle around that
 * origin.
 */
#include "mesh/distributedloadpath.h"

#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"

#include <QLineF>
#include <QList>
#include <algorithm>
#include <cmath>

namespace {
constexpr double NodeTolerance = 1e-8;

double squaredDistance(const QPointF& a, const QPointF& b) {
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

bool samePoint(const QPointF& a, const QPointF& b) {
    // Adding 1.0 keeps qFuzzyCompare usable for coordinates at or near zero.
    return qFuzzyCompare(a.x() + 1.0, b.x() + 1.0) && qFuzzyCompare(a.y() + 1.0, b.y() + 1.0);
}
} // namespace

QPolygonF DistributedLoadPath::nodeLine(const EvolveMesh& mesh, const QPolygonF& drawn,
                                        const QPointF& at, QPointF& origin) {
    // Each distinct point of the drawn line goes to the nearest corner of the plate under it.
    QList<QPointF> collected;
    auto addUnique = [](QList<QPointF>& list, const QPointF& p) {
        for (const QPointF& q : std::as_const(list)) {
            if (samePoint(p, q))
                return;
        }
        list.append(p);
    };
    for (const QPointF& point : drawn) {
        const QPointF p = point + at;
        const PlateItem* plate = mesh.plateAt(p);
        if (!plate)
            continue;
        const MeshNode* best = nullptr;
        double bestDistance = 0.0;
        for (const MeshNode* node : plate->corners()) {
            const double distance = squaredDistance(node->pos(), p);
            // Ties go to the smaller x, then the smaller y, so the choice does not depend on
            // corner order.
            if (!best || distance < bestDistance ||
                (distance == bestDistance &&
                 (node->x < best->x || (node->x == best->x && node->y < best->y)))) {
                best = node;
                bestDistance = distance;
            }
        }
        if (best)
            addUnique(collected, best->pos());
    }
    // If no drawn point lies over a plate, the result is empty and origin is left untouched.
    if (collected.isEmpty())
        return {};

    origin = collected.first();
    for (const QPointF& p : std::as_const(collected)) {
        // The collected point nearest (0, 0) wins; on a tie the earlier one stays.
        if (p.x() * p.x() + p.y() * p.y() < origin.x() * origin.x() + origin.y() * origin.y())
            origin = p;
    }
    // The nodes between two collected points on one row or column act too. Steps are whole
    // node spacings from the first point, so they land exactly on nodes.
    QList<QPointF> points = collected;
    const double d = mesh.pixelNodeDistance();
    for (const QPointF& a : std::as_const(collected)) {
        for (const QPointF& b : std::as_const(collected)) {
            if (samePoint(a, b))
                continue;
            if (a.x() == b.x()) {
                // The loop runs only when b lies after a, so each pair fills its gap once.
                // Example: a (0, 0), b (0, 30) and d 10 add (0, 10) and (0, 20); k = 3 reaches 30,
                // which is not below 30 - 1e-8.
                for (int k = 1; a.y() + k * d < b.y() - NodeTolerance; ++k)
                    addUnique(points, QPointF(a.x(), a.y() + k * d));
            } else if (a.y() == b.y()) {
                for (int k = 1; a.x() + k * d < b.x() - NodeTolerance; ++k)
                    addUnique(points, QPointF(a.x() + k * d, a.y()));
            }
        }
    }
    for (QPointF& p : points)
        p -= origin;
    auto sweepKey = [](const QPointF& p) {
        // The angle is taken from (1, 1) to p; subtracting 135 and wrapping keeps keys in (-360,
        // 0]. The origin, now (0, 0), gets 0, the largest key.
        double angle = QLineF(QPointF(1, 1), p).angle() - 135.0;
        if (angle > 0)
            angle -= 360.0;
        return angle;
    };
    std::stable_sort(points.begin(), points.end(), [&sweepKey](const QPointF& a, const QPointF& b) {
        return sweepKey(a) > sweepKey(b);
    });
    QPolygonF line(points);
    // The first point is appended again unless the last already equals it. A single point is
    // doubled, giving two.
    if (!samePoint(line.first(), line.last()) || line.size() == 1)
        line.append(line.first());

    return line;
}

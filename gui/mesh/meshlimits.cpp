#include "mesh/meshlimits.h"

#include <algorithm>
#include <cmath>

namespace {
// round(length / spacing) + 1 with halves rounded up, as qRound does for positive values.
double nodesAlong(double length, double spacing) {
    return std::floor(length / spacing + 0.5) + 1.0;
}

QString number(double value) {
    return QString::number(value, 'g', 6);
}
} // namespace

double MeshLimits::nodeCount(const QSizeF& scene, double spacing) {
    return nodesAlong(scene.width(), spacing) * nodesAlong(scene.height(), spacing);
}

QString MeshLimits::refusal(const QSizeF& scene, double spacing) {
    for (const double side : {scene.width(), scene.height()}) {
        if (!std::isfinite(side) || !(side > 0.0))
            return QString("the scene size %1 x %2 is no size")
                .arg(number(scene.width()), number(scene.height()));
        if (side > MaxSceneSide)
            return QString("the scene size %1 x %2 passes the largest scene side of %3 units")
                .arg(number(scene.width()), number(scene.height()), number(MaxSceneSide));
    }
    if (!std::isfinite(spacing) || !(spacing > 0.0))
        return QString("the node spacing %1 is not a positive length").arg(number(spacing));
    const double nodes = nodeCount(scene, spacing);
    if (nodes > MaxNodes)
        return QString("a node spacing of %1 on a scene of %2 x %3 gives %4 nodes, more than the "
                       "%5 the engine takes; the smallest spacing that fits is %6")
            .arg(number(spacing), number(scene.width()), number(scene.height()),
                 QString::number(nodes, 'f', 0), QString::number(MaxNodes),
                 number(smallestSpacing(scene)));
    return {};
}

double MeshLimits::smallestSpacing(const QSizeF& scene) {
    // The node count never grows with the spacing: bisect for the step where it falls to the
    // limit. At twice the longer side the grid has at most 2 x 2 nodes.
    double fits = 2.0 * std::max(scene.width(), scene.height());
    double tooSmall = 0.0;
    for (int i = 0; i < 200 && fits - tooSmall > fits * 1e-12; ++i) {
        const double middle = 0.5 * (fits + tooSmall);
        if (nodeCount(scene, middle) <= MaxNodes)
            fits = middle;
        else
            tooSmall = middle;
    }
    return fits;
}

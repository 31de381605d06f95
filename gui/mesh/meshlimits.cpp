#include "mesh/meshlimits.h"

#include <QRegion>

#include <algorithm>
#include <cmath>
#include <vector>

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
    if (nodes > MaxGridNodes)
        return QString("a node spacing of %1 on a scene of %2 x %3 gives a grid of %4 nodes, more "
                       "than the %5 the workbench lays out; the smallest spacing that fits is %6")
            .arg(number(spacing), number(scene.width()), number(scene.height()),
                 QString::number(nodes, 'f', 0), QString::number(MaxGridNodes),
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
        if (nodeCount(scene, middle) <= MaxGridNodes)
            fits = middle;
        else
            tooSmall = middle;
    }
    return fits;
}

QPointF MeshLimits::gridOrigin(const QRectF& drawn, double spacing) {
    if (drawn.isNull() || !(spacing > 0.0))
        return {0.0, 0.0};
    const auto start = [spacing](double edge) {
        const double steps = std::floor(edge / spacing + 1e-9);
        const double first = edge - steps * spacing;
        return first < 1e-9 * spacing ? 0.0 : first;
    };
    return {start(drawn.left()), start(drawn.top())};
}

qint64 MeshLimits::domainNodeCount(const QRegion& domain, const QSizeF& scene, double spacing,
                                   const QRectF& drawn) {
    if (domain.isEmpty() || !(spacing > 0.0) || !refusal(scene, spacing).isEmpty())
        return 0;
    const QRect bounds = domain.boundingRect();
    const QPointF origin = gridOrigin(drawn, spacing);
    // The grid points from the origin to the scene's far edges, as the mesh lays them out.
    const int gridColumns = qRound((scene.width() - origin.x()) / spacing) + 1;
    const int gridRows = qRound((scene.height() - origin.y()) / spacing) + 1;
    // The grid cells that can meet the domain; cell (i, j) is the plate whose first corner is
    // the grid point (i, j), taken in whole pixels as the mesh does. Cells of the last grid
    // column or row lack corners and are never elements.
    const int firstColumn =
        std::max(0, int(std::floor((bounds.left() - origin.x()) / spacing)) - 1);
    const int lastColumn =
        std::min(gridColumns - 2, int(std::ceil((bounds.right() + 1 - origin.x()) / spacing)) + 1);
    const int firstRow = std::max(0, int(std::floor((bounds.top() - origin.y()) / spacing)) - 1);
    const int lastRow =
        std::min(gridRows - 2, int(std::ceil((bounds.bottom() + 1 - origin.y()) / spacing)) + 1);
    if (firstColumn > lastColumn || firstRow > lastRow)
        return 0;
    const int columns = lastColumn - firstColumn + 1;
    const auto cell = [spacing, origin](int i, int j) {
        return QRect(qRound(origin.x() + i * spacing), qRound(origin.y() + j * spacing),
                     qRound(spacing), qRound(spacing));
    };
    // Node columns touched by the covered cells of the row above and of the current row.
    std::vector<char> above(size_t(columns) + 1, 0);
    std::vector<char> here(size_t(columns) + 1, 0);
    std::vector<qint64> area(size_t(columns), 0);
    qint64 nodes = 0;
    const auto countRow = [&nodes](const std::vector<char>& a, const std::vector<char>& b) {
        for (size_t k = 0; k < a.size(); ++k)
            nodes += a[k] || b[k];
    };
    for (int j = firstRow; j <= lastRow; ++j) {
        std::fill(here.begin(), here.end(), 0);
        std::fill(area.begin(), area.end(), 0);
        const QRect rowCell = cell(firstColumn, j);
        const QRegion strip = domain.intersected(
            QRect(bounds.left(), rowCell.top(), bounds.width(), rowCell.height()));
        // The domain's area in every cell of the row, rectangle by rectangle.
        for (const QRect& r : strip) {
            int i = std::max(firstColumn, int(std::floor((r.left() - origin.x()) / spacing)) - 1);
            for (; i <= lastColumn; ++i) {
                const QRect c = cell(i, j);
                if (c.left() > r.right())
                    break;
                const QRect overlap = c.intersected(r);
                if (!overlap.isEmpty())
                    area[size_t(i - firstColumn)] += qint64(overlap.width()) * overlap.height();
            }
        }
        for (int i = firstColumn; i <= lastColumn; ++i) {
            const QRect c = cell(i, j);
            const qint64 whole = qint64(c.width()) * c.height();
            if (whole > 0 && area[size_t(i - firstColumn)] >= whole / 2) {
                here[size_t(i - firstColumn)] = 1;
                here[size_t(i - firstColumn) + 1] = 1;
            }
        }
        // The nodes on the upper edge of this row belong to the cells above or here.
        countRow(above, here);
        above.swap(here);
    }
    // The lower edge of the last row.
    std::fill(here.begin(), here.end(), 0);
    countRow(above, here);
    return nodes;
}

double MeshLimits::smallestDomainSpacing(const QRegion& domain, const QSizeF& scene,
                                         double smallest, const QRectF& drawn) {
    if (domainNodeCount(domain, scene, smallest, drawn) <= MaxNodes)
        return smallest;
    // Fewer nodes with a larger spacing: bisect for the step where the count falls to the limit.
    double fits = std::max(smallest, 1.0);
    while (domainNodeCount(domain, scene, fits, drawn) > MaxNodes)
        fits *= 2.0;
    double tooSmall = smallest;
    for (int i = 0; i < 60 && fits - tooSmall > fits * 1e-9; ++i) {
        const double middle = 0.5 * (fits + tooSmall);
        if (domainNodeCount(domain, scene, middle, drawn) <= MaxNodes)
            fits = middle;
        else
            tooSmall = middle;
    }
    return fits;
}

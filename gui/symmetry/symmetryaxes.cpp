/*
 * Converts the user's mirror axes between three frames: metres from the drawing area's bottom-left
 * corner, the model's frame whose origin is the structure's leftmost and lowest node, and scene
 * coordinates. structureBounds, metresPerUnit and drawingArea give every public method the same
 * structure rectangle, scene rectangle and scale factor. The scale comes from the scene's
 * mmInPixel, as metres per scene unit. Scene y grows downwards, so every y conversion measures up
 * from area.bottom().
 */
#include "symmetry/symmetryaxes.h"

#include <QLocale>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

#include "drawing/evolvescene.h"
#include "engine_link/optimizationparameters.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"

namespace {
// The scene rectangle of the structure's nodes; empty when no plate is on.
QRectF structureBounds(const EvolveMesh* mesh) {
    // Starting at the extremes lets the first node on the structure replace all four values; if no
    // node qualifies, left stays above right.
    double left = std::numeric_limits<double>::max();
    double top = left;
    double right = std::numeric_limits<double>::lowest();
    double bottom = right;
    for (const MeshNode* node : mesh->nodes()) {
        if (!EvolveMesh::isOnStructure(node))
            continue;
        left = std::min(left, node->x);
        right = std::max(right, node->x);
        top = std::min(top, node->y);
        bottom = std::max(bottom, node->y);
    }
    // A structure whose nodes all share one point also gives a rectangle of zero width and height,
    // which QRectF::isNull reports as null, just like the empty case.
    return left <= right ? QRectF(QPointF(left, top), QPointF(right, bottom)) : QRectF();
}

double metresPerUnit(const EvolveMesh* mesh) {
    const auto* scene = qobject_cast<const EvolveScene*>(mesh->scene());
    // Falls back to 0.01 when the mesh has no scene or its scene is not an EvolveScene, so callers
    // always get a nonzero scale.
    return scene ? scene->mmInPixel() : 0.01;
}

QRectF drawingArea(const EvolveMesh* mesh) {
    // Without a scene the area is an empty rectangle at the origin, so the results are measured
    // from (0, 0).
    return mesh->scene() ? mesh->scene()->sceneRect() : QRectF();
}
} // namespace

QPointF SymmetryAxes::centreOfStructure(const EvolveMesh* mesh) {
    const QRectF area = drawingArea(mesh);
    const QRectF bounds = structureBounds(mesh);
    const QPointF centre = bounds.isNull() ? area.center() : bounds.center();
    const double m = metresPerUnit(mesh);
    // To the micrometre: the dialog offers 2.54 m, not 2.539999999999 m.
    auto tidy = [](double metres) { return std::round(metres * 1e6) / 1e6; };
    // Example: with area left 0 and bottom 500, centre (254, 300) and m = 0.01, this gives (2.54,
    // 2.0) metres.
    return QPointF(tidy((centre.x() - area.left()) * m), tidy((area.bottom() - centre.y()) * m));
}

QString SymmetryAxes::records(const EvolveMesh* mesh, const OptimizationParameters& parameters) {
    if (!parameters.symmetricX && !parameters.symmetricY)
        return {};
    const QRectF area = drawingArea(mesh);
    const QRectF bounds = structureBounds(mesh);
    const double m = metresPerUnit(mesh);
    // Adding 0.0 turns -0.0 into +0.0, so "-0" is never written, and the shortest form reads back
    // as exactly the same double.
    auto exact = [](double value) {
        return QString::number(value + 0.0, 'g', QLocale::FloatingPointShortest);
    };
    QString text;
    // The model's x counts from the structure's leftmost node, its y upwards from the lowest.
    if (parameters.symmetricX)
        text +=
            "*SymmetryX< " + exact(parameters.axisX - (bounds.left() - area.left()) * m) + " >\n";
    if (parameters.symmetricY)
        text += "*SymmetryY< " + exact(parameters.axisY - (area.bottom() - bounds.bottom()) * m) +
                " >\n";
    return text;
}

void SymmetryAxes::toScene(const EvolveScene* scene, const OptimizationParameters& parameters,
                           ModelWriter::Options& options) {
    const QRectF area = scene->sceneRect();
    const double m = scene->mmInPixel();
    options.mirrorX = parameters.symmetricX;
    // This is the inverse of the user's frame with no structure offset: scene x = area left +
    // metres / m. It divides by mmInPixel, which must not be zero.
    options.mirrorAxisX = area.left() + parameters.axisX / m;
    options.mirrorY = parameters.symmetricY;
    // Subtracting from area.bottom() flips the y axis back to scene coordinates.
    options.mirrorAxisY = area.bottom() - parameters.axisY / m;
}

// Reads the parameters the scene holds, so the lines follow the last parameters given to the
// scene.
void SymmetryAxes::paint(QPainter* painter, const EvolveScene* scene) {
    const auto& parameters = scene->optimizationParameters();
    if (!parameters || (!parameters->symmetricX && !parameters->symmetricY))
        return;
    const QRectF area = scene->sceneRect();
    const double m = scene->mmInPixel();
    // Saving and restoring the painter keeps the dashed pen from leaking into whatever the caller
    // draws next.
    painter->save();
    QPen pen(QColor(0, 90, 200), 1.5, Qt::DashDotLine);
    // A cosmetic pen stays 1.5 px wide at any zoom level.
    pen.setCosmetic(true);
    painter->setPen(pen);
    if (parameters->symmetricX) {
        const double x = area.left() + parameters->axisX / m;
        painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    if (parameters->symmetricY) {
        const double y = area.bottom() - parameters->axisY / m;
        painter->drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    painter->restore();
}

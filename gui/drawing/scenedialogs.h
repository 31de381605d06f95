#pragma once

#include "baseitem.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

class QObject;
class QRegion;

// The modal dialogs of the drawing surface: dimensions of shapes and polygon vertices, load and
// constraint values, the node spacing of a new mesh and the grid width. Lengths are shown in
// metres and returned in scene units through the given scale (metres per scene unit). Each
// dialog parents itself to the active window; the dimension dialogs let a key watcher see their
// key events, so a modifier released while one is open still reaches the scene.
class SceneDialogs {
public:
    // "Enter X, Y dimensions": a point, unchanged when cancelled.
    static QPointF askPoint(const QPointF& point, double metresPerUnit, QObject* keyWatcher);
    // "Enter dimensions" as top-left corner and size, or as two corners. The material is carried
    // through hidden fields and written back (rounded to two decimals) only when accepted.
    static QRectF askEllipseBox(const QRectF& box, MaterialRecord& material, double metresPerUnit,
                                QObject* keyWatcher);
    static QRectF askRectangleCorners(const QRectF& box, MaterialRecord& material,
                                      double metresPerUnit, QObject* keyWatcher);
    // Force components in N (y positive upwards), updated when accepted. Returns whether accepted.
    // A total force is shared by the nodes of a distributed load, and the dialog says so.
    static bool askForces(const QString& title, double& xforce, double& yforce, bool total = false);
    // Constraint kind (1 x fixed, 2 y fixed, 3 both) starting from the given one; 0 when
    // accepted with no kind chosen, none when cancelled.
    static std::optional<int> askFreedom(const QString& title, int current);
    // "Generate mesh": node spacing in metres; none when cancelled.
    static std::optional<double> askNodeSpacing();
    // Says why a spacing gives too large a grid for a drawing of this size, or too many nodes
    // for the engine in the design domain (scene units), and which spacing fits.
    static void refuseSpacing(double metres, const QSizeF& sceneSize, const QRegion& domain,
                              const QRectF& drawn, double metresPerUnit);
    // "Width of Grid" in metres; none when cancelled.
    static std::optional<double> askGridWidth();
};

#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QRegion;

// The size of mesh the workbench builds: no design domain with more nodes than the engine
// takes, no grid larger than the workbench lays out, and no scene whose plates cannot be placed
// in whole pixels. Checked before anything is built, so a mistyped spacing or scene size is
// refused with its numbers instead of exhausting memory.
class MeshLimits {
public:
    // The engine's largest model: the nodes of the plates that are part of the structure.
    static constexpr int MaxNodes = 20000;
    // The largest grid laid over the scene: every grid point is a node and every cell a plate
    // of the mesh, also where no shape lies.
    static constexpr int MaxGridNodes = 250000;
    // The largest scene side in scene units: plates are laid over shapes in integer pixels.
    static constexpr double MaxSceneSide = 1e8;

    // Nodes of the grid over a scene of this size at this spacing, as the mesh builds it:
    // (round(width / spacing) + 1) x (round(height / spacing) + 1). Computed in floating point,
    // so a grid of any size is counted without overflow.
    static double nodeCount(const QSizeF& scene, double spacing);

    // Why no mesh of this spacing can be built on this scene, naming the offending value in
    // scene units; empty when it can.
    static QString refusal(const QSizeF& scene, double spacing);

    // The smallest spacing (scene units) whose grid keeps within MaxGridNodes.
    static double smallestSpacing(const QSizeF& scene);

    // Where the grid of this spacing starts, relative to the scene's top-left corner, when the
    // drawn shapes span `drawn` (same frame): the grid lines run along the drawing's left and top
    // edges, the first at or after the corner, so a spacing that divides the drawing fills it
    // exactly. An edge a whole number of spacings from the corner (within rounding) gives the
    // corner itself; a null `drawn` gives the corner.
    static QPointF gridOrigin(const QRectF& drawn, double spacing);

    // The nodes of the plates a domain (in scene units) switches on in the grid over this scene
    // that starts at gridOrigin(drawn, spacing): a plate counts when the domain covers at least
    // half of it and all four of its corners are grid points, as the mesh decides. Only
    // meaningful for a spacing the grid limit accepts.
    static qint64 domainNodeCount(const QRegion& domain, const QSizeF& scene, double spacing,
                                  const QRectF& drawn);
    // The smallest spacing (scene units, not below `smallest`) at which the domain keeps
    // within MaxNodes.
    static double smallestDomainSpacing(const QRegion& domain, const QSizeF& scene, double smallest,
                                        const QRectF& drawn);
};

#pragma once

#include <QSizeF>
#include <QString>

// The size of mesh the workbench builds: no grid with more nodes than the engine takes, and no
// scene whose plates cannot be placed in whole pixels. Checked before anything is built, so a
// mistyped spacing or scene size is refused with its numbers instead of exhausting memory.
class MeshLimits {
public:
    // The engine's largest model.
    static constexpr int MaxNodes = 20000;
    // The largest scene side in scene units: plates are laid over shapes in integer pixels.
    static constexpr double MaxSceneSide = 1e8;

    // Nodes of the grid over a scene of this size at this spacing, as the mesh builds it:
    // (round(width / spacing) + 1) x (round(height / spacing) + 1). Computed in floating point,
    // so a grid of any size is counted without overflow.
    static double nodeCount(const QSizeF& scene, double spacing);

    // Why no mesh of this spacing can be built on this scene, naming the offending value in
    // scene units; empty when it can.
    static QString refusal(const QSizeF& scene, double spacing);

    // The smallest spacing (scene units) whose grid keeps within MaxNodes.
    static double smallestSpacing(const QSizeF& scene);
};

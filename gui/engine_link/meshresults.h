#pragma once

#include <QHash>
#include <QPointF>

// The analysis results last shown on a mesh, kept for the numbers the user reads off the
// canvas: the mean von Mises stress of every plate and the displacement of every node, in the
// engine's units (Pa, m) and axes, and where the largest displacement is.
struct MeshResults {
    QHash<int, double> stressOfPlate;       // plate id -> stress
    QHash<int, QPointF> displacementOfNode; // node id -> (ux, uy)
    double largestDisplacement = 0;         // magnitude
    int largestDisplacementNode = 0;        // node number in the model, 0 when none
};

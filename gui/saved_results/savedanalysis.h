#pragma once

#include <QHash>
#include <QPointF>

// The analysis shown on a mesh, kept with the project: the mean von Mises stress of every
// plate and the displacement of every node (Pa, m, the engine's axes), the element and node
// numbers the engine knew them by, and how they were shown.
struct SavedAnalysis {
    int iteration = -1; // the iteration of the run it belongs to; -1: an analysis of the design
    QHash<int, double> stressOfPlate;       // plate id -> stress
    QHash<int, QPointF> displacementOfNode; // node id -> (ux, uy)
    QHash<int, int> elementOfPlate;         // plate id -> element number
    QHash<int, int> numberOfNode;           // node id -> node number
    int largestDisplacementNode = 0;        // node number in the model, 0 when none
    bool deformed = false;                  // the deformed shape was shown
    bool stressesShown = true;              // the stress colours were shown

    bool isEmpty() const { return stressOfPlate.isEmpty() && displacementOfNode.isEmpty(); }
};

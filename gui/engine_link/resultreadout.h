#pragma once

#include <QPointF>
#include <QString>

class EvolveMesh;

// The numbers under the pointer while results are shown: the element (model number) of the
// active plate there with its mean von Mises stress and state, and the displacement of the
// node when the pointer rests on one.
class ResultReadout {
public:
    struct Reading {
        int element = 0; // 0: no plate with results under the pointer
        double stressMPa = 0;
        QString state;        // "design", "non-design" or "removed"
        int node = 0;         // 0: the pointer is on no node with results
        QPointF displacement; // m, the engine's axes
    };

    // What lies under scenePos (taken on the shape as drawn, deformed or not). The pointer is
    // on a node within nodeReach scene units of it (at least a fifth of the node spacing, at
    // most half of it).
    static Reading at(EvolveMesh* mesh, const QPointF& scenePos, double nodeReach = 0);
    // One status bar line; empty when there is nothing to say. The element number is left out:
    // the status bar names it in its "Element ID" label.
    static QString text(const Reading& reading);
};

#pragma once

#include <QLabel>
#include <QTimer>

class EvolveScene;
class QGraphicsView;
class QMainWindow;

// A short note on an empty design, in the top-left corner of the canvas: the three steps to a
// first result (draw a domain, generate the mesh, add supports and loads) with the tools that
// take them. It goes with the first shape and comes back when the design is empty again.
// It lets the mouse through to the canvas.
class FirstSteps : public QLabel {
    Q_OBJECT
public:
    FirstSteps(QGraphicsView* canvas, EvolveScene* scene, const QMainWindow* window);

    // Whether the design has nothing drawn in it.
    static bool isEmptyDesign(const EvolveScene* scene);

private:
    void follow();
    QString stepsText(const QMainWindow* window) const;

    EvolveScene* scene;
    QTimer recheck;
};

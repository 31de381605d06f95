#pragma once

#include <QPointF>
#include <QString>

#include "engine_link/modelwriter.h"

class EvolveMesh;
class EvolveScene;
class QPainter;
struct OptimizationParameters;

// The mirror axes of a symmetric design. The user gives them in metres from the bottom-left
// corner of the drawing area, as the status bar measures; the engine takes them in the
// model's frame, whose origin is the structure's bottom-left node.
class SymmetryAxes {
public:
    // The centre of the plates in the structure (the drawing area's centre when no plate is
    // on), in metres from the bottom-left corner of the drawing area.
    static QPointF centreOfStructure(const EvolveMesh* mesh);
    // The parameters file's "*SymmetryX< a >" and "*SymmetryY< b >" records for the chosen
    // axes, in the model's frame; nothing when the design is not to be symmetric.
    static QString records(const EvolveMesh* mesh, const OptimizationParameters& parameters);
    // The chosen axes in scene coordinates, for the model writer's mirror options.
    static void toScene(const EvolveScene* scene, const OptimizationParameters& parameters,
                        ModelWriter::Options& options);
    // Draws the scene's chosen axes across the drawing area as dash-dot lines.
    static void paint(QPainter* painter, const EvolveScene* scene);
};

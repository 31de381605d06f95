#pragma once

#include "project/modelgeneration.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>

// The records of a model text file (the engine's keyword format) that the workbench imports:
// nodes, four-node elements, properties, forces and constraints, with the nodes and elements of
// generation records expanded as the engine expands them. Records are the lines that start with
// a keyword the engine knows (lower case or capitalised); coordinates are taken as global,
// system ids are ignored. Every field that is missing or does not convert reads as 0, so a short
// or damaged record never reads past its fields.
class ModelText {
public:
    // The element record, as the generation of elements produces it.
    using Element = ModelGeneration::Element;
    struct Property {
        double youngsModulus = 0;
        double poisson = 0;
        double density = 0;
    };
    struct Force {
        int id = 0;
        int node = 0;
        int system = 0;
        double fx = 0;
        double fy = 0;
        int loadCase = 1; // the optional last field
    };
    // A component is free when its field holds "free"/"Free" (as the engine reads it) or is
    // missing; any other field fixes it (an empty one at 0, as for the engine).
    struct Constraint {
        int id = 0;
        int node = 0;
        bool xFixed = false;
        bool yFixed = false;
        // 1 x fixed, 2 y fixed, 3 both, 0 none: the constraint kind of the workbench.
        int freedom() const { return (xFixed ? 1 : 0) + (yFixed ? 2 : 0); }
    };

    // Node positions in metres by node id; a repeated id keeps its last position.
    QMap<int, QPointF> nodes;
    QList<Element> elements;
    QMap<int, Property> properties;
    QList<Force> forces;
    // The weights of the "*loadcase" records by case id; empty for a model of one case.
    QMap<int, double> loadCaseWeights;
    QList<Constraint> constraints;
    // The plates' thickness in metres ("*thickness", the engine's 1 when the text has none).
    double thickness = 1.0;
    // x and y of the node records before the first element record, each reduced to its distinct
    // values in ascending order: they fix the import's scale and node spacing.
    QList<double> distinctX;
    QList<double> distinctY;
    // The first node record whose coordinates are no finite numbers (they read as 0), or empty.
    QString unreadableNode;
    // Why the text cannot be imported although its records read (generation records the engine
    // would refuse); empty when it can.
    QString error;

    static ModelText parse(const QString& text);

    // The lines of a text as the import reads them: carriage returns removed, the text trimmed,
    // split at line feeds (empty lines stay and match no record; an indented line is no record,
    // as for the engine).
    static QStringList lines(const QString& text);

    // True when the node records before the first element give at least two distinct x and two
    // distinct y coordinates, the least a mesh can be derived from.
    bool hasGrid() const { return distinctX.size() >= 2 && distinctY.size() >= 2; }

    // Node spacing in metres: the difference of the two smallest distinct x values (hasGrid()).
    double spacing() const { return distinctX.at(1) - distinctX.at(0); }

    // Why the nodes of the elements do not lie on one regular square grid of spacing() from the
    // smallest coordinates (hasGrid()); empty when they do. Coordinates written with few
    // decimals count as on the grid within a quarter of the spacing.
    QString gridProblem() const;

    // Metres per scene unit so that the model with one metre to spare fits a scene of the given
    // size (hasGrid()).
    double metresPerUnit(double sceneWidth, double sceneHeight) const;
};

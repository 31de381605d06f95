#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

#include "engine_link/framereader.h"

class EvolveMesh;

// Shows analysis results on the mesh: the deformed shape from the engine's nodal
// displacements (".ndp") and stress colours from its element mean von Mises stresses
// (".vms"), with the shared legend window. Results are addressed by the node and element
// numbers of the last model written and translated back through the mesh's numbering maps.
class ResultDisplay {
public:
    // Scene pixels by which the largest displacement component moves its node.
    static constexpr double LargestMove = 30.0;

    // (ux, uy) of every complete 48-byte record, in node number order.
    static QList<QPointF> readDisplacements(const QByteArray& bytes);
    // One stress per element number, in order.
    static QList<double> readStresses(const QByteArray& bytes);
    // The 30 band levels from the lowest and highest stress, highest level first.
    static QList<double> bandLevels(double lowest, double highest);
    // The band of a stress: the first level (from the highest) that is not above it.
    static int bandOf(const QList<double>& levels, double stress);

    // Moves the nodes' deformed positions so that the largest component moves 30 pixels, and
    // shows the deformed plates if show. Displacements that are all zero, not finite or too
    // small to scale leave the shape undeformed; the returned note says why (empty otherwise).
    static QString loadDisplacements(EvolveMesh* mesh, const QByteArray& bytes, bool show);
    // Colours every plate by its stress band and rebuilds the legend levels.
    static void loadStresses(EvolveMesh* mesh, const QByteArray& bytes);
    // The same with displacements and stresses read before (for the mesh's layout). Only plates
    // whose colour changes are touched; applyStresses returns how many change on the screen.
    static QString applyDisplacements(EvolveMesh* mesh, FrameReader::Displacements displacements,
                                      bool show);
    static int applyStresses(EvolveMesh* mesh, FrameReader::Stresses stresses);

    static void showDisplacements(EvolveMesh* mesh, bool on);
    // Puts the results of the last analysis away once the model has changed: the undeformed
    // plates in their own colours, no legend, nothing under the pointer, until the next run.
    static void clearResults(EvolveMesh* mesh);
    static void showStresses(EvolveMesh* mesh, bool on);
};

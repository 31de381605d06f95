#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <vector>

#include "drawing/baseitem.h"

class EvolveMesh;

// Works out what the engine's result files mean for every plate and node of a mesh: the design
// of a snapshot ("BMesh" + k + ".txt"), the stress bands of ".vms" and the displaced nodes of
// ".ndp". It needs no mesh, only the mesh's layout taken before, so that an iteration can be
// read on a thread of its own while the engine goes on and the window stays responsive.
// Putting the outcome on the plates is left to the window's thread (IterationReview,
// ResultDisplay).
class FrameReader {
public:
    // The mesh as the engine numbered it in the model last written. Plates and nodes are
    // addressed by their index in the mesh's plate and node lists.
    struct Layout {
        std::vector<int> plateIds;               // id of each plate
        std::vector<int> nodeIds;                // id of each node
        std::vector<QPointF> nodePositions;      // undeformed position of each node
        std::vector<int> nodeNumbers;            // node number of each node, 0: not in the model
        std::vector<int> plateOfNodeNumber;      // plate anchored at node number n, -1: none
        std::vector<int> plateIdOfElementNumber; // plate id of element number e, 0: none
        double softDensity = 0;                  // density of a removed element
    };

    // What a snapshot shows on one plate.
    struct PlateDesign {
        bool inModel = false;
        bool nonDesign = false;
        bool removed = false;
        MaterialRecord material;
    };
    struct Design {
        bool read = false;
        std::vector<PlateDesign> plates; // by plate index
    };
    struct Stresses {
        bool read = false;
        QHash<int, double> stressOfPlate; // plate id -> stress
        QList<double> levels;             // the legend's band levels, highest first
        double highest = 0;               // the largest stress, the top of band 0
        std::vector<int> bandOfPlate;     // by plate index, -1: no stress
    };
    struct Displacements {
        bool read = false;
        QHash<int, QPointF> displacementOfNode; // node id -> (ux, uy)
        std::vector<QPointF> shownPositions;    // by node index: where the node is drawn
        std::vector<bool> inModel;              // by node index: whether it got a displacement
        double largestDisplacement = 0;
        int largestDisplacementNode = 0;
        QString note; // why the shape is shown undeformed, empty when it is not
    };
    // One iteration: each part is read when its file exists.
    struct Frame {
        int iteration = -1;
        Design design;
        Stresses stresses;
        Displacements displacements;
    };

    // Taken on the window's thread, from the numbering of the model last written.
    static Layout layoutOf(EvolveMesh* mesh);

    // Reads the snapshot, stress and displacement files of an iteration (absent ones are left
    // unread). Safe on any thread.
    static Frame read(int iteration, const QString& designFile, const QString& stressFile,
                      const QString& displacementFile, const Layout& layout);

    static Design readDesign(QByteArrayView text, const Layout& layout);
    static Stresses readStresses(const QByteArray& bytes, const Layout& layout);
    static Displacements readDisplacements(const QByteArray& bytes, const Layout& layout);

    // The same from values known by plate and node id (results kept with a project).
    static Stresses stressesOf(QHash<int, double> stressOfPlate, const Layout& layout);
    static Displacements displacementsOf(QHash<int, QPointF> displacementOfNode,
                                         int largestDisplacementNode, const Layout& layout);

private:
    // Where each node of the layout is drawn, the displacements scaled so that the largest
    // component moves 30 pixels (undeformed, with a note, when they cannot be scaled).
    static void placeNodes(Displacements& result, double largest, bool finite,
                           const Layout& layout);
};

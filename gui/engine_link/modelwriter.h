#pragma once

#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

class DistributedLoadItem;
class EvolveMesh;
struct MeshNode;
class PlateItem;
class QWidget;

// Writes the mesh as the engine's model text: nodes, four-node plates, point and distributed
// loads, constraints, material properties, thickness and output switches. Writing also
// rebuilds the mesh's four numbering maps (node id <-> node number, plate id <-> element
// number) that every reader of engine results translates through.
class ModelWriter {
public:
    struct Options {
        // Each material gives a soft property (E / 1e9, density / 1000) before its normal one.
        bool doubledProperties = false;
        // Plates shown as removed by the optimizer point at the soft property.
        bool softMarking = false;
        // Active design plates with a loaded or constrained corner node are written as
        // non-design (the plates themselves keep their kind).
        bool keepLoadPlates = false;
        // Mirror axes of a symmetric design in scene coordinates: a plate held for a load or
        // a constraint holds its mirror images too, so that mirrored plates stay alike.
        bool mirrorX = false;
        double mirrorAxisX = 0;
        bool mirrorY = false;
        double mirrorAxisY = 0;
    };
    // Optional results of a write: counts, element centroids (model metres, by element number - 1)
    // and node positions (metres, by node number - 1).
    struct Counts {
        int nodes = 0;
        int elements = 0;
        QList<QPointF> centroids;
        QList<QPointF> nodePositions;
    };

    ModelWriter(EvolveMesh* mesh, Options options);

    // Returns the model text for the model called name and writes it to name + ".txt" in the
    // workspace; clears the mesh's modelChanged once the file is written. counts is filled
    // when given.
    QString writeModel(const QString& name, Counts* counts = nullptr);
    // Why the last writeModel could not write its file ("file: reason"); empty when it did.
    const QString& writeFailure() const { return failure; }

    // "Export Model": asks for a file and saves the model text there (doubled properties,
    // soft marking); the workspace's "BMesh.txt" is rewritten too. A failed save is said.
    static void exportModel(EvolveMesh* mesh, QWidget* parent);
    // The same for a chosen file name; returns why the file could not be saved, or nothing.
    static QString exportModelTo(EvolveMesh* mesh, const QString& fileName);

private:
    // One node's share of a distributed load, signed as the model's forces (y upwards, as
    // typed in the load dialogs).
    struct NodeForce {
        const MeshNode* node;
        double fx;
        double fy;
        const DistributedLoadItem* load;
    };
    QList<NodeForce> spreadDistributedLoads(const QList<DistributedLoadItem*>& loads) const;
    // The held plates with their mirror images about the options' axes.
    QSet<const PlateItem*> withMirrorImages(const QSet<const PlateItem*>& held) const;
    // held: written as non-design whatever the plate's kind.
    QString elementRecord(const PlateItem* plate, bool held);
    int propertyNumber(const PlateItem* plate);

    EvolveMesh* mesh;
    Options options;
    double mmInPixel = 0.01;
    // Distinct material triples in the order in which elements first use them.
    struct Triple {
        double youngsModulus;
        double poissonsRatio;
        double density;
        bool operator==(const Triple&) const = default;
    };
    QList<Triple> propertyTable;
    QString failure;
};

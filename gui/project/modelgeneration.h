#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

// The generation records of a model text ("*gnode", "*gquad4", "*squad4") expanded into nodes
// and four-node elements exactly as the engine expands them: the engine's own generator does the
// work. Everything the engine checks before generating is checked here first, with a message,
// so the generator never meets a record it would stop on.
class ModelGeneration {
public:
    struct Node {
        int id = 0;
        QPointF position;
    };
    struct Element {
        int id = 0;
        int property = 0;
        int type = 0;
        int nodes[4] = {0, 0, 0, 0};
        int designFlag = 0;
    };
    // A generation record: its keyword ("gnode", "gquad4", "squad4"), its fields and its line.
    struct Record {
        QString keyword;
        QStringList fields;
        int line = 0;
    };

    // The given nodes and elements (in file order) followed by the generated ones, in the
    // engine's order: given nodes, generated nodes, given elements, generated elements, blocks.
    QList<Node> nodes;
    QList<Element> elements;

    // Expands the records. Returns false with the engine's reason (and the record's line) when
    // the engine would refuse the records; the lists are then unchanged.
    bool expand(const QList<Record>& records, QString* error);
};

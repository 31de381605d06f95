/*
 * Expands the generation records of a model (gnode, gquad4, squad4) into explicit nodes and
 * elements. A first pass checks field counts and adds up what every record will produce, so an
 * oversized table is refused before anything is allocated. Then a CMesh sized to that total is
 * filled in order: the given nodes, every gnode record, the given elements, every gquad4 record,
 * then every squad4 record. The MeshGenerator receives the nextNode and nextElement counters, and
 * the later lookups and the final copy read them as the number of records filled. Any refusal
 * writes a message naming the record's line and keyword into error and returns false with nodes
 * and elements untouched.
 */
#include "project/modelgeneration.h"

#include "fea/cmesh.h"
#include "fea/meshgenerator.h"
#include "fea/modelreader.h"

#include <QMap>

#include <climits>
#include <string>

namespace {

// Generated tables beyond this size are refused before anything is allocated.
constexpr long long MostRecords = 10'000'000;

int integerAt(const QStringList& fields, int i) {
    // A missing field is passed on as an empty string.
    return ModelReader::integerField(fields.value(i).toStdString());
}

bool realAt(const QStringList& fields, int i, double& value) {
    bool ok = true;
    // Parse failure comes back through ok.
    value = ModelReader::realField(fields.value(i).toStdString(), ok);
    return ok;
}

// Position of the record with this id among the first `filled` of a table, or -1.
template <typename Table> int positionOf(const Table& table, int filled, int id) {
    // A linear search that returns the first match when ids repeat, so every lookup costs time in
    // proportion to the records filled.
    for (int k = 0; k < filled; ++k) {
        if (table[static_cast<std::size_t>(k)].id == id)
            return k;
    }
    return -1;
}

bool idFits(long long id) {
    return id >= INT_MIN && id <= INT_MAX && id != EmptyId;
}

// Ids first .. first + count - 1 all fit, and none is the empty id.
bool idRangeFits(long long first, long long count) {
    // An empty range always fits.
    if (count <= 0)
        return true;
    const long long last = first + count - 1;
    // A range may not straddle the empty id: starting two below EmptyId with a count of five
    // includes it.
    return idFits(first) && idFits(last) && !(first <= EmptyId && last >= EmptyId);
}

bool isQuadType(int type) {
    return type == Quad4Bilinear || type == Quad4Incompatible;
}

} // namespace

// error must not be null: every refusal writes through it.
bool ModelGeneration::expand(const QList<Record>& records, QString* error) {
    auto refuse = [error](const Record& record, const QString& reason) {
        *error = QStringLiteral("line %1: *%2 %3").arg(record.line).arg(record.keyword, reason);
        return false;
    };
    // Enough fields, as the engine requires them.
    const QMap<QString, int> required{{QStringLiteral("gnode"), 5},
                                      {QStringLiteral("gquad4"), 8},
                                      {QStringLiteral("squad4"), 11}};

    // The sums are 64-bit, so even (p + 1) x (q + 1) from two large ints cannot overflow before
    // the limit is checked.
    long long nodeCount = nodes.size();
    long long elementCount = elements.size();
    for (const Record& record : records) {
        if (record.fields.size() < required.value(record.keyword))
            return refuse(record, QStringLiteral("has %1 fields where %2 are needed")
                                      .arg(record.fields.size())
                                      .arg(required.value(record.keyword)));
        if (record.keyword == QLatin1String("squad4")) {
            const long long p = integerAt(record.fields, 4);
            const long long q = integerAt(record.fields, 5);
            if (p < 1 || q < 1)
                return refuse(record, QStringLiteral("has %1 x %2 divisions; both must be at "
                                                     "least 1")
                                          .arg(p)
                                          .arg(q));
            // A block's four corners are existing nodes: p = 2, q = 3 gives 3 x 4 - 4 = 8 new
            // nodes and 6 plates.
            nodeCount += (p + 1) * (q + 1) - 4;
            elementCount += p * q;
        } else {
            const int count = integerAt(record.fields, 0);
            if (count < 0)
                return refuse(record, QStringLiteral("has the negative count %1").arg(count));
            (record.keyword == QLatin1String("gnode") ? nodeCount : elementCount) += count;
        }
        // Checked after each record, so the sums never hold more than the limit plus one record's
        // worth.
        if (nodeCount > MostRecords || elementCount > MostRecords)
            return refuse(record,
                          QStringLiteral("generates more than %1 records").arg(MostRecords));
    }

    CMesh mesh;
    mesh.problemType = PlaneStress2D;
    mesh.nodes.resize(static_cast<std::size_t>(nodeCount));
    mesh.elements.resize(static_cast<std::size_t>(elementCount));
    int nextNode = 0;
    int nextElement = 0;
    MeshGenerator generator(mesh, nextNode, nextElement);

    for (const Node& given : std::as_const(nodes)) {
        CNode& node = mesh.nodes[static_cast<std::size_t>(nextNode++)];
        node.id = given.id;
        node.x = given.position.x();
        node.y = given.position.y();
    }
    for (const Record& record : records) {
        if (record.keyword != QLatin1String("gnode"))
            continue;
        const QStringList& f = record.fields;
        const int count = integerAt(f, 0);
        const int baseId = integerAt(f, 1);
        const long long firstId = integerAt(f, 2);
        // The range checked always holds at least firstId, so a zero count still has its first id
        // checked.
        if (!idRangeFits(firstId, std::max(1, count)))
            return refuse(record, QStringLiteral("generates ids out of range"));
        const int base = positionOf(mesh.nodes, nextNode, baseId);
        if (baseId == EmptyId || base < 0)
            return refuse(record, QStringLiteral("refers to the missing base node %1").arg(baseId));
        // Only the first two steps are read; the third stays zero.
        std::array<double, 3> step{0.0, 0.0, 0.0};
        if (!realAt(f, 3, step[0]) || !realAt(f, 4, step[1]))
            return refuse(record, QStringLiteral("has a number out of range"));
        // firstId fits an int here because the range check passed.
        generator.generateNodes(count, base, int(firstId), step);
    }

    auto addElement = [&mesh, &nextElement](const Element& e) {
        // The element's fields in the order initElement is given them.
        const std::array<int, 8> values{e.id,       e.property, e.type,     e.nodes[0],
                                        e.nodes[1], e.nodes[2], e.nodes[3], e.designFlag};
        CElement& element = mesh.elements[static_cast<std::size_t>(nextElement++)];
        mesh.initElement(element, values);
    };
    for (const Element& given : std::as_const(elements)) {
        if (!isQuadType(given.type)) {
            *error = QStringLiteral("element %1 has the type %2; a two-dimensional model has "
                                    "four-node plates of type 1 or 2")
                         .arg(given.id)
                         .arg(given.type);
            // Given elements carry no record line, so this message is written directly.
            return false;
        }
        addElement(given);
    }
    for (const Record& record : records) {
        if (record.keyword != QLatin1String("gquad4"))
            continue;
        const QStringList& f = record.fields;
        const int count = integerAt(f, 0);
        const int baseId = integerAt(f, 1);
        const long long firstId = integerAt(f, 2);
        if (!idRangeFits(firstId, std::max(1, count)))
            return refuse(record, QStringLiteral("generates ids out of range"));
        // The base may be a given element or one made by an earlier gquad4 record, since the
        // search covers all elements filled so far.
        const int base = positionOf(mesh.elements, nextElement, baseId);
        if (baseId == EmptyId || base < 0)
            return refuse(record,
                          QStringLiteral("refers to the missing base element %1").arg(baseId));
        std::array<int, 4> increments{};
        for (int j = 0; j < 4; ++j) {
            increments[j] = integerAt(f, 3 + j);
            // Each corner's node id after count increments must fit: base node 10, count 5,
            // increment 2 gives 20.
            const long long last = mesh.elements[static_cast<std::size_t>(base)].nodes[j] +
                                   static_cast<long long>(count) * increments[j];
            if (!idFits(last))
                return refuse(record, QStringLiteral("generates node ids out of range"));
        }
        generator.generateElements(count, base, int(firstId), increments, integerAt(f, 7));
    }
    for (const Record& record : records) {
        if (record.keyword != QLatin1String("squad4"))
            continue;
        const QStringList& f = record.fields;
        MeshGenerator::Block block;
        block.firstNodeId = integerAt(f, 0);
        block.firstElementId = integerAt(f, 1);
        block.property = integerAt(f, 2);
        block.type = integerAt(f, 3);
        block.p = integerAt(f, 4);
        block.q = integerAt(f, 5);
        // Fields 6 to 9 are the corner node ids, read below.
        block.design = integerAt(f, 10);
        if (!isQuadType(block.type))
            return refuse(record, QStringLiteral("has the element type %1; a two-dimensional "
                                                 "model has type 1 or 2")
                                      .arg(block.type));
        // Recomputed from the block's own divisions, with the same formula as the first pass.
        const long long blockNodes = static_cast<long long>(block.p + 1) * (block.q + 1) - 4;
        const long long blockElements = static_cast<long long>(block.p) * block.q;
        if (!idFits(block.firstNodeId) || !idFits(block.firstElementId) ||
            !idRangeFits(block.firstNodeId, blockNodes) ||
            !idRangeFits(block.firstElementId, blockElements))
            return refuse(record, QStringLiteral("generates ids out of range"));
        for (int j = 0; j < 4; ++j) {
            const int id = integerAt(f, 6 + j);
            const int position = positionOf(mesh.nodes, nextNode, id);
            if (id == EmptyId || position < 0)
                return refuse(record,
                              QStringLiteral("refers to the missing corner node %1").arg(id));
            // Corners are kept as positions in the node table, not as ids.
            block.corners[j] = position;
        }
        generator.generateBlock(block);
    }

    // The tables are replaced only after every record has succeeded.
    nodes.clear();
    for (int k = 0; k < nextNode; ++k) {
        const CNode& node = mesh.nodes[static_cast<std::size_t>(k)];
        nodes.append(Node{node.id, QPointF(node.x, node.y)});
    }
    elements.clear();
    for (int k = 0; k < nextElement; ++k) {
        const CElement& e = mesh.elements[static_cast<std::size_t>(k)];
        elements.append(Element{
            e.id, e.property, e.type, {e.nodes[0], e.nodes[1], e.nodes[2], e.nodes[3]}, e.design});
    }
    return true;
}

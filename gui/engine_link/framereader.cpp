/*
 * Turns the engine's result files for one iteration into per-plate and per-node data for display.
 * layoutOf takes a snapshot of a mesh once, as index tables: engine node number to plate index,
 * element number to plate id, and node ids, positions and numbers. After that, read and the
 * parsers work only from the Layout and never touch the mesh. read parses the design, stress and
 * displacement files that exist, and each result flags with its read member whether it holds data.
 * stressesOf and displacementsOf build the same results from tables already keyed by plate or node
 * id. They share the banding and node placement steps with the file parsers.
 */
#include "engine_link/framereader.h"

#include <QFile>
#include <QMap>
#include <algorithm>
#include <array>
#include <cmath>

#include "engine_link/legendwidget.h"
#include "engine_link/materials.h"
#include "engine_link/resultdisplay.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"

namespace {
// Returns empty bytes when the file cannot be opened. readDisplacements treats empty bytes as not
// read.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The fields of a record between "<" and ">" (or the line end), trimmed; at most 12.
qsizetype recordFields(QByteArrayView line, std::array<QByteArrayView, 12>& fields) {
    const qsizetype open = line.indexOf('<');
    qsizetype close = line.indexOf('>', open + 1);
    if (close < 0)
        close = line.size();
    QByteArrayView rest = line.sliced(open + 1, close - open - 1);
    qsizetype count = 0;
    while (count < qsizetype(fields.size())) {
        const qsizetype comma = rest.indexOf(',');
        fields[size_t(count++)] = (comma < 0 ? rest : rest.first(comma)).trimmed();
        if (comma < 0)
            break;
        rest = rest.sliced(comma + 1);
    }
    return count;
}

// The tolerance is relative to the smaller magnitude, so when either value is 0 only an exact
// match counts.
bool sameValue(double a, double b) {
    return std::abs(a - b) <= 1e-12 * std::min(std::abs(a), std::abs(b));
}
} // namespace

// A plate's index is its position in mesh->plates(), and every per-plate vector of the Layout
// follows that order. plateOfNodeNumber has one slot per engine node number up to the highest one.
// A slot stays -1 unless a node with that number anchors a plate. Nodes without a number get 0,
// and slot 0 is never filled.
FrameReader::Layout FrameReader::layoutOf(EvolveMesh* mesh) {
    Layout layout;
    const QList<PlateItem*>& plates = mesh->plates();
    const QList<MeshNode*>& nodes = mesh->nodes();
    const QMap<int, int>& nodeNumberOf = mesh->nodeNumberOf();
    const QMap<int, int>& plateIdOf = mesh->plateIdOf();

    QHash<const PlateItem*, int> indexOfPlate;
    indexOfPlate.reserve(plates.size());
    layout.plateIds.reserve(size_t(plates.size()));
    for (qsizetype k = 0; k < plates.size(); ++k) {
        indexOfPlate.insert(plates[k], int(k));
        layout.plateIds.push_back(plates[k]->id());
    }
    int highestNumber = 0;
    for (auto it = nodeNumberOf.cbegin(); it != nodeNumberOf.cend(); ++it)
        highestNumber = std::max(highestNumber, it.value());
    layout.plateOfNodeNumber.assign(size_t(highestNumber) + 1, -1);
    layout.nodeIds.reserve(size_t(nodes.size()));
    layout.nodePositions.reserve(size_t(nodes.size()));
    layout.nodeNumbers.reserve(size_t(nodes.size()));
    for (const MeshNode* node : nodes) {
        const int number = nodeNumberOf.value(node->id, 0);
        layout.nodeIds.push_back(node->id);
        layout.nodePositions.push_back(node->pos());
        layout.nodeNumbers.push_back(number);
        if (number > 0 && node->anchorPlate)
            layout.plateOfNodeNumber[size_t(number)] = indexOfPlate.value(node->anchorPlate, -1);
    }
    int highestElement = 0;
    for (auto it = plateIdOf.cbegin(); it != plateIdOf.cend(); ++it)
        highestElement = std::max(highestElement, it.key());
    // Element numbers that map to no plate keep plate id 0.
    layout.plateIdOfElementNumber.assign(size_t(highestElement) + 1, 0);
    for (auto it = plateIdOf.cbegin(); it != plateIdOf.cend(); ++it) {
        if (it.key() > 0)
            layout.plateIdOfElementNumber[size_t(it.key())] = it.value();
    }
    // Plates whose density equals this value are shown as removed. For example, a design density
    // of 2000 gives a soft density of 2.
    layout.softDensity = Materials::design().density / 1000;
    return layout;
}

// A part whose file does not exist is left default-constructed.
FrameReader::Frame FrameReader::read(int iteration, const QString& designFile,
                                     const QString& stressFile, const QString& displacementFile,
                                     const Layout& layout) {
    Frame frame;
    frame.iteration = iteration;
    if (QFile::exists(designFile))
        frame.design = readDesign(readFile(designFile), layout);
    if (QFile::exists(stressFile))
        frame.stresses = readStresses(readFile(stressFile), layout);
    if (QFile::exists(displacementFile))
        frame.displacements = readDisplacements(readFile(displacementFile), layout);
    return frame;
}

// Elements and properties are gathered first and matched afterwards, so a "*property" line may
// come before or after the elements that use it.
FrameReader::Design FrameReader::readDesign(QByteArrayView text, const Layout& layout) {
    struct Element {
        int property;
        int firstNode;
        bool nonDesign;
    };
    std::vector<Element> elements;
    QHash<int, MaterialRecord> properties;
    std::array<QByteArrayView, 12> f;
    for (QByteArrayView rest = text; !rest.isEmpty();) {
        const qsizetype end = rest.indexOf('\n');
        // Trimming also removes a trailing '\r' from lines that end in CRLF.
        const QByteArrayView line = (end < 0 ? rest : rest.first(end)).trimmed();
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (line.startsWith("*quad4")) {
            const qsizetype n = recordFields(line, f);
            if (n < 7)
                continue;
            const int nodes[4] = {f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt()};
            // The element's first node is the lowest of its four numbers, so nodes 5, 6, 9, 8 give
            // 5. An element is non-design only when it has an eighth field equal to 1.
            elements.push_back(Element{f[1].toInt(), *std::min_element(nodes, nodes + 4),
                                       n > 7 && f[7].toInt() == 1});
        } else if (line.startsWith("*property")) {
            if (recordFields(line, f) < 4)
                continue;
            // The key is read as a double and truncated, so "3.0" becomes 3. A later record with
            // the same key replaces the earlier one.
            properties[int(f[0].toDouble())] =
                MaterialRecord{f[1].toDouble(), f[2].toDouble(), f[3].toDouble()};
        }
    }

    // An element shows on the plate anchored at its first node; a plate without an element is
    // out of the structure.
    Design design;
    design.read = true;
    design.plates.resize(layout.plateIds.size());
    // An element is skipped when its property is unknown, its first node lies outside the table,
    // or that node anchors no plate. When several elements land on one plate, the last sets the
    // material and the non-design flag. The plate counts as removed once any of them has the soft
    // density.
    for (const Element& element : elements) {
        const auto property = properties.constFind(element.property);
        if (property == properties.cend() || element.firstNode < 0 ||
            size_t(element.firstNode) >= layout.plateOfNodeNumber.size())
            continue;
        const int plate = layout.plateOfNodeNumber[size_t(element.firstNode)];
        if (plate < 0)
            continue;
        PlateDesign& shown = design.plates[size_t(plate)];
        shown.inModel = true;
        shown.nonDesign = element.nonDesign;
        shown.material = *property;
        shown.removed = shown.removed || sameValue(property->density, layout.softDensity);
    }
    return design;
}

// The k-th value belongs to element k + 1. Every value whose element has no plate is stored under
// plate id 0, and each replaces the one before.
FrameReader::Stresses FrameReader::readStresses(const QByteArray& bytes, const Layout& layout) {
    Stresses stresses;
    const QList<double> values = ResultDisplay::readStresses(bytes);
    stresses.stressOfPlate.reserve(values.size());
    for (qsizetype k = 0; k < values.size(); ++k) {
        const size_t number = size_t(k + 1);
        const int plateId = number < layout.plateIdOfElementNumber.size()
                                ? layout.plateIdOfElementNumber[number]
                                : 0;
        stresses.stressOfPlate[plateId] = values[k];
    }
    return stressesOf(std::move(stresses.stressOfPlate), layout);
}

// An empty table gives a result with read left unset. The band levels span the lowest and highest
// values of the whole table.
FrameReader::Stresses FrameReader::stressesOf(QHash<int, double> stressOfPlate,
                                              const Layout& layout) {
    Stresses stresses;
    stresses.stressOfPlate = std::move(stressOfPlate);
    if (stresses.stressOfPlate.isEmpty())
        return stresses;
    stresses.read = true;
    const auto [lowest, highest] =
        std::minmax_element(stresses.stressOfPlate.cbegin(), stresses.stressOfPlate.cend());
    stresses.levels = ResultDisplay::bandLevels(*lowest, *highest);
    stresses.highest = *highest;
    // A structure without any stress (no load) is shown in the lowest band, not the highest.
    const bool unstressed = *lowest == 0.0 && *highest == 0.0;
    // A band of -1 marks a plate that has no stress value.
    stresses.bandOfPlate.assign(layout.plateIds.size(), -1);
    for (size_t k = 0; k < layout.plateIds.size(); ++k) {
        const auto it = stresses.stressOfPlate.constFind(layout.plateIds[k]);
        if (it != stresses.stressOfPlate.cend())
            stresses.bandOfPlate[k] = unstressed ? LegendWidget::BandCount - 1
                                                 : ResultDisplay::bandOf(stresses.levels, *it);
    }
    return stresses;
}

// Empty bytes leave read unset. Any other input counts as read, even if it holds no displacement.
FrameReader::Displacements FrameReader::readDisplacements(const QByteArray& bytes,
                                                          const Layout& layout) {
    Displacements result;
    if (bytes.isEmpty())
        return result;
    result.read = true;
    const QList<QPointF> displacements = ResultDisplay::readDisplacements(bytes);
    double largest = 0;
    bool finite = true;
    for (qsizetype k = 0; k < displacements.size(); ++k) {
        const QPointF& u = displacements[k];
        // largest is the biggest single component and the magnitude is the vector length. Example:
        // u = (3, -4) gives a largest of 4 and a magnitude of 5.
        finite = finite && std::isfinite(u.x()) && std::isfinite(u.y());
        largest = std::max({largest, std::abs(u.x()), std::abs(u.y())});
        const double magnitude = std::hypot(u.x(), u.y());
        // The check for node 0 makes the first node the initial candidate even when its magnitude
        // is 0. Ties keep the earlier node, so magnitudes 0, 3, 3 give node 2.
        if (magnitude > result.largestDisplacement || result.largestDisplacementNode == 0) {
            result.largestDisplacement = magnitude;
            result.largestDisplacementNode = int(k + 1);
        }
    }
    const size_t nodes = layout.nodeIds.size();
    result.displacementOfNode.reserve(displacements.size());
    // Displacement k belongs to engine node k + 1. Nodes numbered 0 or beyond the list get no
    // entry.
    for (size_t k = 0; k < nodes; ++k) {
        const int number = layout.nodeNumbers[k];
        if (number >= 1 && number <= displacements.size())
            result.displacementOfNode.insert(layout.nodeIds[k], displacements[number - 1]);
    }
    placeNodes(result, largest, finite, layout);
    return result;
}

// The caller names the node with the largest displacement. Here largestDisplacement is only the
// largest magnitude in the table.
FrameReader::Displacements FrameReader::displacementsOf(QHash<int, QPointF> displacementOfNode,
                                                        int largestDisplacementNode,
                                                        const Layout& layout) {
    Displacements result;
    if (displacementOfNode.isEmpty())
        return result;
    result.read = true;
    double largest = 0;
    bool finite = true;
    for (const QPointF& u : std::as_const(displacementOfNode)) {
        finite = finite && std::isfinite(u.x()) && std::isfinite(u.y());
        largest = std::max({largest, std::abs(u.x()), std::abs(u.y())});
        result.largestDisplacement = std::max(result.largestDisplacement, std::hypot(u.x(), u.y()));
    }
    result.largestDisplacementNode = largestDisplacementNode;
    result.displacementOfNode = std::move(displacementOfNode);
    placeNodes(result, largest, finite, layout);
    return result;
}

void FrameReader::placeNodes(Displacements& result, double largest, bool finite,
                             const Layout& layout) {
    // The scale makes the largest component move ResultDisplay::LargestMove. Example: with a
    // LargestMove of 30 and a largest component of 0.002, the scale is 15000. A move of (0.001,
    // 0.002) is then drawn 15 right and 30 up. When largest is 0 the scale is 0, and a tiny
    // largest can overflow the scale to infinity.
    double scale = largest > 0 ? ResultDisplay::LargestMove / largest : 0.0;
    // A shape that cannot be scaled to the 30 pixels is shown undeformed: drawing it with an
    // infinite factor would never end.
    if (!finite || !std::isfinite(largest)) {
        result.note = QString("The analysis gives displacements that are not finite numbers; "
                              "the structure is shown undeformed.");
    } else if (largest == 0) {
        result.note = QString("The analysis gives no displacement at all; the structure is "
                              "shown undeformed.");
    } else if (!std::isfinite(scale)) {
        result.note = QString("The largest displacement, %1 m, is too small to be drawn; the "
                              "structure is shown undeformed.")
                          .arg(largest, 0, 'g', 6);
    }
    if (!result.note.isEmpty())
        scale = 0.0;

    // A node without a displacement keeps a default QPointF as its shown position, and inModel
    // stays false for it.
    const size_t nodes = layout.nodeIds.size();
    result.shownPositions.resize(nodes);
    result.inModel.assign(nodes, false);
    for (size_t k = 0; k < nodes; ++k) {
        const auto u = result.displacementOfNode.constFind(layout.nodeIds[k]);
        if (u == result.displacementOfNode.cend())
            continue;
        result.inModel[k] = true;
        // The model's y points up, the scene's down.
        result.shownPositions[k] = result.note.isEmpty()
                                       ? layout.nodePositions[k] + scale * QPointF(u->x(), -u->y())
                                       : layout.nodePositions[k];
    }
}

/*
 * Turns a model text in the engine's keyword format into a ModelText. lines() normalises the text,
 * and parse() walks each line that starts with "*": it classifies the line with
 * ModelReader::keywordOf, splits it with recordFields and fills the node, element, property,
 * force, load case, constraint and thickness members, reading any missing or unconvertible field
 * as 0. Generation records are collected with their line numbers and, after the last line, given
 * to ModelGeneration::expand together with the given nodes and elements. distinctX and distinctY
 * are set last, so spacing(), metresPerUnit() and gridProblem() apply only to a parsed model for
 * which hasGrid() holds.
 */
#include "project/modeltext.h"

#include "fea/modelreader.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The fields of one record: the keyword (up to the first "<" or blank) and its "<" removed,
// every ">" removed, split at "," keeping empty fields, each trimmed.
QStringList recordFields(const QString& line) {
    // Scanning starts at 1 to step over the leading "*". For "*node <1, 0, 0.5, 1.0>" the rest is
    // "<1, 0, 0.5, 1.0>", which gives the fields "1", "0", "0.5" and "1.0".
    qsizetype end = 1;
    while (end < line.size() && line.at(end) != QLatin1Char('<') &&
           line.at(end) != QLatin1Char(' '))
        ++end;
    QString rest = line.mid(end).trimmed();
    if (rest.startsWith(QLatin1Char('<')))
        rest.remove(0, 1);
    rest.remove(QLatin1Char('>'));
    // Empty parts are kept so each value stays at its position: "1,,2" leaves field 1 empty. A
    // record with nothing after its keyword yields one empty field, which reads as 0.
    QStringList fields = rest.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (QString& field : fields)
        field = field.trimmed();
    return fields;
}

// Field i as a real; a missing field or one that does not convert gives 0.
double real(const QStringList& fields, int i) {
    if (i >= fields.size())
        return 0.0;
    bool ok = false;
    const double value = fields.at(i).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// Field i as an id: the real value truncated towards zero; out of range gives 0.
int integer(const QStringList& fields, int i) {
    // Truncation gives 2 for "2.9" and -2 for "-2.9". The range check keeps the cast defined, so
    // "1e10" reads as 0.
    const double value = std::trunc(real(fields, i));
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(value);
}

// As the engine reads a component: free only when it says so; an empty field is the number 0,
// a fixed component. A component the record does not have counts as free.
bool isFree(const QStringList& fields, int i) {
    if (i >= fields.size())
        return true;
    const QString& field = fields.at(i);
    // Only the words are looked for, so "0", "fixed" and an empty field all fix the component.
    // "*constraint <1, 5, free, 0>" gives xFixed false, yFixed true and freedom() 2.
    return field.contains(QLatin1String("free")) || field.contains(QLatin1String("Free"));
}

QList<double> distinctSorted(QList<double> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

} // namespace

QStringList ModelText::lines(const QString& text) {
    QString cleaned = text;
    cleaned.remove(QLatin1Char('\r'));
    return cleaned.trimmed().split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

ModelText ModelText::parse(const QString& text) {
    using Keyword = ModelReader::Keyword;
    ModelText model;
    QList<double> xs;
    QList<double> ys;
    bool elementSeen = false;
    // Given nodes in file order and the generation records, for the engine's generator.
    ModelGeneration generation;
    QList<ModelGeneration::Record> generationRecords;
    const QStringList all = lines(text);
    for (qsizetype index = 0; index < all.size(); ++index) {
        const QString& line = all.at(index);
        if (!line.startsWith(QLatin1Char('*')))
            continue;
        // Keywords as the engine knows them: all lower case or capitalised.
        const std::string record = line.toStdString();
        const Keyword keyword = ModelReader::keywordOf(record);
        const QStringList f = recordFields(line);
        switch (keyword) {
        case Keyword::Node: {
            // The node is kept even when a coordinate does not read, and that coordinate is then
            // 0. The loop below only remembers the first such line, and the import refuses it. A
            // missing coordinate field counts as unreadable too.
            const QPointF position(real(f, 2), real(f, 3));
            for (int i : {2, 3}) {
                bool ok = false;
                const double value = i < f.size() ? f.at(i).toDouble(&ok) : 0.0;
                if ((!ok || !std::isfinite(value)) && model.unreadableNode.isEmpty())
                    model.unreadableNode = line;
            }
            model.nodes.insert(integer(f, 0), position);
            generation.nodes.append({integer(f, 0), position});
            // Only nodes before the first element record fix the grid; later ones still go into
            // the map.
            if (!elementSeen) {
                xs.append(position.x());
                ys.append(position.y());
            }
            break;
        }
        case Keyword::Quad4: {
            elementSeen = true;
            Element element;
            element.id = integer(f, 0);
            element.property = integer(f, 1);
            element.type = integer(f, 2);
            for (int corner = 0; corner < 4; ++corner)
                element.nodes[corner] = integer(f, 3 + corner);
            element.designFlag = integer(f, 7);
            model.elements.append(element);
            break;
        }
        case Keyword::GNode:
        case Keyword::GQuad4:
        case Keyword::SQuad4: {
            const QString name = keyword == Keyword::GNode    ? QStringLiteral("gnode")
                                 : keyword == Keyword::GQuad4 ? QStringLiteral("gquad4")
                                                              : QStringLiteral("squad4");
            generationRecords.append({name, f, int(index) + 1});
            break;
        }
        case Keyword::Property:
            model.properties.insert(integer(f, 0), Property{real(f, 1), real(f, 2), real(f, 3)});
            break;
        case Keyword::Force:
            // The load case is 1 only when the sixth field is absent; a sixth field that is
            // present but empty reads as 0.
            model.forces.append(Force{integer(f, 0), integer(f, 1), integer(f, 2), real(f, 3),
                                      real(f, 4), f.size() > 5 ? integer(f, 5) : 1});
            break;
        case Keyword::LoadCase:
            model.loadCaseWeights.insert(integer(f, 0), real(f, 1));
            break;
        case Keyword::Constraint:
            model.constraints.append(
                Constraint{integer(f, 0), integer(f, 1), !isFree(f, 2), !isFree(f, 3)});
            break;
        case Keyword::Thickness:
            model.thickness = real(f, 0);
            break;
        default:
            break;
        }
    }

    if (!generationRecords.isEmpty()) {
        // The read elements are handed over first, so the generated ones follow them. givenNodes
        // marks where the generated nodes start in the generator's list.
        generation.elements = model.elements;
        const qsizetype givenNodes = generation.nodes.size();
        if (!generation.expand(generationRecords, &model.error)) {
            model.error = QStringLiteral("its generation records cannot be read: ") + model.error;
        } else {
            // Generated nodes help fix the grid as the given ones before the elements do.
            for (qsizetype k = givenNodes; k < generation.nodes.size(); ++k) {
                const ModelGeneration::Node& node = generation.nodes.at(k);
                model.nodes.insert(node.id, node.position);
                xs.append(node.position.x());
                ys.append(node.position.y());
            }
            model.elements = generation.elements;
        }
    }
    model.distinctX = distinctSorted(xs);
    model.distinctY = distinctSorted(ys);
    return model;
}

double ModelText::metresPerUnit(double sceneWidth, double sceneHeight) const {
    // Each side's ratio is the largest coordinate plus one metre, divided by that scene side, and
    // the larger ratio wins. Largest x 9 and largest y 4 in a 1000 by 700 scene give max(10/1000,
    // 5/700) = 0.01.
    return std::max((distinctX.last() + 1.0) / sceneWidth, (distinctY.last() + 1.0) / sceneHeight);
}

QString ModelText::gridProblem() const {
    const double d = spacing();
    // The y spacing comes from the two smallest distinct y values and may differ from the x
    // spacing by up to a quarter of it. With d 0.5, dy 0.6 passes and dy 0.7 does not.
    const double dy = distinctY.at(1) - distinctY.at(0);
    if (std::abs(dy - d) > d / 4)
        return QStringLiteral("its nodes are %1 m apart in x and %2 m apart in y; the workbench "
                              "meshes square plates only")
            .arg(d)
            .arg(dy);
    auto offGrid = [&](const QPointF& p) {
        // A point is off the grid when its index from the smallest coordinates is more than 0.25
        // from a whole number. With d 0.5 and smallest x 0, x 1.13 gives i 2.26 and is off.
        const double i = (p.x() - distinctX.first()) / d;
        const double j = (p.y() - distinctY.first()) / d;
        return std::abs(i - std::round(i)) > 0.25 || std::abs(j - std::round(j)) > 0.25;
    };
    for (const Element& element : elements) {
        for (const int id : element.nodes) {
            const QPointF p = nodes.value(id);
            // Ids without a node record are skipped; only the first off-grid node found is
            // reported.
            if (nodes.contains(id) && offGrid(p))
                return QStringLiteral("node %1 of element %2 at (%3 m, %4 m) lies off the "
                                      "square grid of %5 m the other nodes give")
                    .arg(id)
                    .arg(element.id)
                    .arg(p.x())
                    .arg(p.y())
                    .arg(d);
        }
    }
    return {};
}

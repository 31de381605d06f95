/*
 * Checks the XML of a project document element by element. check walks the start elements with
 * QXmlStreamReader and refuses any name that occurs more than MostElements times. It wraps each
 * element's attributes in a Rules and lets checkElement apply the rules for that name, returning
 * the first problem with the reader's line number, or a default Problem. A SceneSize carried
 * through the walk takes the size, spacing and scale of <scene>, so a later <mesh> is held to the
 * same mesh limits; until then it holds the defaults. Elements of other names are only counted.
 * checkAttributeCounts separately scans the raw characters, counting "=" signs outside quotes in
 * each tag against MostAttributes.
 */
#include "project/projectcheck.h"

#include "engine_link/materials.h"
#include "mesh/meshlimits.h"

#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <QXmlStreamReader>

#include <cmath>
#include <optional>

namespace {

// The scene's defaults, used for the limits when the document does not give them.
constexpr double DefaultSceneWidth = 1000;
constexpr double DefaultSceneHeight = 700;
constexpr double DefaultNodeSpacing = 50;

// The attributes of one start element, read strictly: the first problem found is kept, later
// reads return nothing.
class Rules {
public:
    // Keeps the attributes and the element's name, which every message quotes.
    explicit Rules(const QXmlStreamReader& xml)
        : attributes(xml.attributes()), element(xml.name().toString()) {}

    const QString& problem() const { return first; }
    bool has(const QString& name) const { return attributes.hasAttribute(name); }

    // `count` finite numbers separated by ",". A required attribute that is missing or
    // unreadable is a problem; an optional one is then only absent (the reader gives it its
    // default and says so).
    std::optional<QList<double>> numbers(const QString& name, int count, bool required) {
        if (!has(name)) {
            if (required)
                fail(QString("<%1> has no %2 attribute").arg(element, name));
            return std::nullopt;
        }
        const QString value = attributes.value(name).toString();
        const QStringList parts = value.split(QLatin1Char(','));
        // Extra values are ignored: "1,2,3" read with a count of 2 gives 1 and 2. "3" holds one
        // value where 2 are needed, so it fails.
        if (parts.size() < count) {
            if (required)
                fail(QString("%1 of <%2> is \"%3\": %4 values, not %5")
                         .arg(name, element, value)
                         .arg(parts.size())
                         .arg(count));
            return std::nullopt;
        }
        QList<double> values;
        for (int i = 0; i < count; ++i) {
            bool ok = false;
            // Each part is trimmed, so "1, 2" reads as two numbers. "inf" converts but is refused
            // as not finite.
            const double v = parts.at(i).trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(v)) {
                if (required)
                    fail(QString("%1 of <%2> is \"%3\", not %4")
                             .arg(name, element, value,
                                  count == 1 ? QString("a finite number")
                                             : QString("%1 finite numbers").arg(count)));
                return std::nullopt;
            }
            values.append(v);
        }
        return values;
    }

    std::optional<double> number(const QString& name, bool required) {
        const std::optional<QList<double>> v = numbers(name, 1, required);
        return v ? std::optional<double>(v->first()) : std::nullopt;
    }

    // An integer from the given choices.
    void choice(const QString& name, bool required, std::initializer_list<int> allowed) {
        const std::optional<double> v = number(name, required);
        if (!v)
            return;
        for (const int a : allowed) {
            // The comparison is exact on the double, so "1.0" passes for 1 while "1.5" does not.
            // An optional attribute that is missing or unreadable returns without a problem.
            if (*v == a)
                return;
        }
        QStringList names;
        for (const int a : allowed)
            names.append(QString::number(a));
        fail(QString("%1 of <%2> is \"%3\", not one of %4")
                 .arg(name, element, attributes.value(name).toString(), names.join(", ")));
    }

    // Points "x:y" or "x:y:type" separated by ","; at least `least` of them.
    std::optional<QList<QPointF>> points(const QString& name, int least) {
        if (!has(name)) {
            fail(QString("<%1> has no %2 attribute").arg(element, name));
            return std::nullopt;
        }
        QList<QPointF> result;
        // Points are always required. Empty entries are skipped, so a trailing comma does no harm,
        // and any part after the two coordinates is not read: "10:20:1,30:40" gives two points.
        for (const QString& entry :
             attributes.value(name).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            if (parts.size() < 2) {
                fail(QString("%1 of <%2> holds the point \"%3\" without two coordinates")
                         .arg(name, element, entry));
                return std::nullopt;
            }
            bool xOk = false;
            bool yOk = false;
            const double x = parts.at(0).trimmed().toDouble(&xOk);
            const double y = parts.at(1).trimmed().toDouble(&yOk);
            if (!xOk || !yOk || !std::isfinite(x) || !std::isfinite(y)) {
                fail(QString("%1 of <%2> holds the point \"%3\", not two finite numbers")
                         .arg(name, element, entry));
                return std::nullopt;
            }
            result.append(QPointF(x, y));
        }
        // Too few points are still returned, so callers go on to check their reach, but the count
        // problem stays the reported one.
        if (result.size() < least)
            fail(QString("%1 of <%2> has %3 points, not at least %4")
                     .arg(name, element)
                     .arg(result.size())
                     .arg(least));
        return result;
    }

    // Coordinates must stay where plates and shapes can be placed in whole pixels.
    void withinReach(const QString& name, const QList<double>& values) {
        for (const double v : values) {
            // Only the first value whose size exceeds the limit is reported.
            if (std::abs(v) > MeshLimits::MaxSceneSide) {
                fail(QString("%1 of <%2> holds %3, beyond the largest scene side of %4")
                         .arg(name, element, QString::number(v, 'g', 6),
                              QString::number(MeshLimits::MaxSceneSide, 'g', 6)));
                return;
            }
        }
    }

    void fail(const QString& reason) {
        // Later failures are dropped, so the message is that of the first rule broken, in the
        // order checkElement applies them.
        if (first.isEmpty())
            first = reason;
    }

private:
    QXmlStreamAttributes attributes;
    QString element;
    QString first;
};

void checkMaterial(Rules& r, const QString& element, const QList<double>& m) {
    const QString reason = Materials::refusal(m.at(0), m.at(1), m.at(2));
    if (!reason.isEmpty())
        r.fail(QString("the material of <%1>: %2").arg(element, reason));
}

void checkLoad(Rules& r) {
    // All three attributes are required; the position is checked for reach only when it reads.
    r.numbers("xforce", 1, true);
    r.numbers("yforce", 1, true);
    if (const auto pos = r.numbers("pos", 2, true))
        r.withinReach("pos", *pos);
}

// The scene's size and spacing as the reader will set them, for the mesh limits.
struct SceneSize {
    QSizeF size{DefaultSceneWidth, DefaultSceneHeight};
    double spacing = DefaultNodeSpacing;
    double mmInPixel = 0.01;
};

void checkScene(Rules& r, SceneSize& scene) {
    // mmInPixel is required and is stored only when positive. A non-finite value never gets here,
    // because numbers refuses it.
    if (const auto m = r.number("mmInPixel", true)) {
        if (!(*m > 0))
            r.fail(QString("mmInPixel of <scene> is %1, not a positive length").arg(*m));
        else
            scene.mmInPixel = *m;
    }
    if (const auto size = r.numbers("SceneSize", 2, false))
        scene.size = QSizeF(size->at(0), size->at(1));
    if (const auto d = r.number("pixelNodeDistance", false))
        scene.spacing = *d;
    // The thickness is only checked, not stored, since the mesh limits do not depend on it.
    if (const auto t = r.number("thickness", false); t && !(*t > 0))
        r.fail(QString("thickness of <scene> is %1, not a positive length").arg(*t));
    // With an earlier problem the mesh limits are skipped, so they are only computed from values
    // that read cleanly.
    if (!r.problem().isEmpty())
        return;
    const QString refusal = MeshLimits::refusal(scene.size, scene.spacing);
    if (!refusal.isEmpty())
        r.fail(QString("<scene>: %1 (scene units of %2 m)")
                   .arg(refusal, QString::number(scene.mmInPixel, 'g', 6)));
}

void checkElement(Rules& r, const QString& name, SceneSize& scene) {
    if (name == QLatin1String("scene")) {
        checkScene(r, scene);
    } else if (name == QLatin1String("ellipse") || name == QLatin1String("rectangle")) {
        // Rectangles and ellipses take four numbers. Their material, when given, must pass the
        // same test as the design's.
        if (const auto d = r.numbers("dimensions", 4, true))
            r.withinReach("dimensions", *d);
        r.choice("evolvemode", false, {0, 1, 2});
        if (const auto m = r.numbers("property", 3, false))
            checkMaterial(r, name, *m);
    } else if (name == QLatin1String("polygon")) {
        if (const auto points = r.points("dimensions", 1)) {
            for (const QPointF& p : *points)
                r.withinReach("dimensions", {p.x(), p.y()});
        }
        r.choice("evolvemode", false, {0, 1, 2});
        if (const auto m = r.numbers("property", 3, false))
            checkMaterial(r, name, *m);
    } else if (name == QLatin1String("force")) {
        checkLoad(r);
    } else if (name == QLatin1String("distributedforce")) {
        checkLoad(r);
        if (const auto line = r.points("polygon", 2)) {
            for (const QPointF& p : *line)
                r.withinReach("polygon", {p.x(), p.y()});
        }
    } else if (name == QLatin1String("freedom")) {
        // A freedom must fix something: 1, 2 or 3, never 0.
        r.choice("freedom", true, {1, 2, 3});
        if (const auto pos = r.numbers("pos", 2, true))
            r.withinReach("pos", *pos);
    } else if (name == QLatin1String("mesh")) {
        // The region kind chosen when the mesh was made: subtraction (2) included.
        r.choice("evolvemode", false, {0, 1, 2});
        // The spacing is measured against the size from the most recent <scene>, or against the
        // defaults when none came before, so the order of elements matters.
        if (const auto d = r.number("pixelNodeDistance", false)) {
            const QString refusal = MeshLimits::refusal(scene.size, *d);
            if (!refusal.isEmpty())
                r.fail("<mesh>: " + refusal);
        }
        if (const auto origin = r.numbers("origin", 2, false))
            r.withinReach("origin", *origin);
    } else if (name == QLatin1String("plate")) {
        if (const auto id = r.number("id", true)) {
            // The id must be a whole number from 1 to MaxNodes: 0 and 2.5 both fail.
            if (!(*id >= 1 && *id <= MeshLimits::MaxNodes && *id == std::floor(*id)))
                r.fail(QString("id of <plate> is %1, not a plate of a mesh of at most %2 nodes")
                           .arg(QString::number(*id, 'g', 10))
                           .arg(MeshLimits::MaxNodes));
        }
        r.choice("on", true, {0, 1});
        // A plate's mode takes 0 and 1 only, while shapes and the mesh also take 2.
        r.choice("evolvemode", false, {0, 1});
    } else if (name == QLatin1String("Design") || name == QLatin1String("NonDesign")) {
        const auto e = r.number("yMod", true);
        // Each value is read only when the one before it read. A missing yMod is then the only
        // problem reported, and the material is tested only when all three values are there.
        const auto nu = e ? r.number("poisson", true) : std::nullopt;
        const auto rho = nu ? r.number("density", true) : std::nullopt;
        if (rho)
            checkMaterial(r, name, {*e, *nu, *rho});
    }
}

} // namespace

ProjectFile::Problem ProjectCheck::check(const QString& text) {
    QXmlStreamReader xml(text);
    SceneSize scene;
    QHash<QString, int> counts;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QString name = xml.name().toString();
        // Counting comes before the attribute rules, so an element over the limit is refused even
        // when its attributes are fine. Every name is counted, known or not.
        if (++counts[name] > MostElements)
            return {xml.lineNumber(), QString("the document holds more than %1 <%2> elements")
                                          .arg(MostElements)
                                          .arg(name)};
        Rules rules(xml);
        checkElement(rules, name, scene);
        if (!rules.problem().isEmpty())
            return {xml.lineNumber(), rules.problem()};
    }
    return {};
}

ProjectFile::Problem ProjectCheck::checkAttributeCounts(const QString& text) {
    qint64 line = 1;
    // tagLine holds the line where the current tag opened, and that is the line reported.
    qint64 tagLine = 1;
    bool inTag = false;
    QChar quote;
    int equals = 0;
    for (const QChar c : text) {
        // Lines are counted in every state, so a newline inside a tag or a quoted value still
        // advances the count.
        if (c == QLatin1Char('\n'))
            ++line;
        if (!inTag) {
            // Any "<" outside a tag opens one, including in text, comments and declarations, and
            // resets the count of "=" signs.
            if (c == QLatin1Char('<')) {
                inTag = true;
                tagLine = line;
                equals = 0;
            }
        } else if (!quote.isNull()) {
            // Inside a quoted value only the matching quote matters. x="a=b" counts one "=", and a
            // ">" inside the quotes does not close the tag.
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('=')) {
            // Each "=" outside quotes counts as one attribute: <plate id="3" on="1"> counts 2.
            if (++equals > MostAttributes)
                return {tagLine,
                        QString("an element has more than %1 attributes").arg(MostAttributes)};
        } else if (c == QLatin1Char('>')) {
            inTag = false;
        }
    }
    return {};
}

/*
 * Rebuilds a design in an EvolveScene from project text by reading the text several times over,
 * each pass with its own QXmlStreamReader. readProject empties the scene and the undo stack, then
 * readSceneAttributes applies the scene's settings and creates the mesh, LoadCasesXml::read sets
 * up the load cases, and readItems adds the shapes, loads, constraints and materials and switches
 * plates on. The mesh must exist before readItems runs, because that pass looks up its plates by
 * id and attaches loads and constraints to its nodes. Attributes converts values for every pass
 * and appends each damaged value, with its line, to one problems list. readProject returns that
 * list together with the notes of SavedResults::restore.
 */
#include "project/projectreader.h"

#include "drawing/evolveellipse.h"
#include "drawing/evolvepolygon.h"
#include "drawing/evolverectangle.h"
#include "drawing/evolvescene.h"
#include "drawing/griditem.h"
#include "engine_link/materials.h"
#include "load_cases/loadcaseset.h"
#include "load_cases/loadcasesxml.h"
#include "loads/distributedloaditem.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/undostack.h"
#include "saved_results/savedresults.h"

#include <QHash>
#include <QPainterPath>
#include <QUndoStack>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// Reads the attributes of one element. A missing attribute reads as 0 (as it always has); a
// number that does not convert and a list with too few parts read as 0 too, and are noted.
class Attributes {
public:
    // Copies the attributes, element name and line at construction, so it stays usable after the
    // reader moves on; problems is held by reference and must outlive it.
    Attributes(const QXmlStreamReader& xml, QStringList& problems)
        : attributes(xml.attributes()), element(xml.name().toString()), line(xml.lineNumber()),
          problems(problems) {}

    bool has(const QString& name) const { return attributes.hasAttribute(name); }

    // A missing attribute reads 0 without a note; present text is trimmed first, so " 2.5 " reads
    // 2.5.
    double real(const QString& name) const {
        return has(name) ? convert(name, attributes.value(name).toString().trimmed()) : 0.0;
    }

    // Goes through real(), so "3.9" reads 3 and "-3.9" reads -3.
    int integer(const QString& name) const { return toInt(real(name)); }

    // A list of `count` reals separated by ","; empty parts are dropped when asked.
    QList<double> list(const QString& name, int count, bool dropEmpty = false) const {
        // Always returns exactly count values. A missing attribute gives count zeros without a
        // note, extra parts are ignored, and too few parts are padded with 0 and noted; for
        // example "1,2" with count 4 gives 1,2,0,0 and the note "2 of 4 values".
        QList<double> values;
        if (!has(name))
            return QList<double>(count, 0.0);
        // A kept empty part converts to 0 without a note, since convert() notes only non-empty
        // text; with dropEmpty, "1,,2" gives just the parts 1 and 2.
        const QStringList parts = attributes.value(name).toString().split(
            QLatin1Char(','), dropEmpty ? Qt::SkipEmptyParts : Qt::KeepEmptyParts);
        for (int i = 0; i < count; ++i)
            values.append(i < parts.size() ? convert(name, parts.at(i).trimmed()) : 0.0);
        if (parts.size() < count)
            note(QStringLiteral("%1 of <%2> has %3 of %4 values; the missing ones read as 0")
                     .arg(name, element)
                     .arg(parts.size())
                     .arg(count));
        return values;
    }

    // Missing coordinates read 0, so "5" reads as (5, 0) with a note.
    QPointF point(const QString& name) const {
        const QList<double> xy = list(name, 2);
        return QPointF(xy.at(0), xy.at(1));
    }

    // Points written as "x:y" or "x:y:type", separated by ","; type is -1 when not written.
    struct PathPoint {
        QPointF point;
        int type = -1;
    };
    // A missing attribute gives an empty value and so no points. An entry without a ':' is skipped
    // with a note, and parts beyond the third are ignored.
    QList<PathPoint> pathPoints(const QString& name) const {
        QList<PathPoint> points;
        const QString value = attributes.value(name).toString();
        for (const QString& entry : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            if (parts.size() < 2) {
                note(QStringLiteral("%1 of <%2> holds the point \"%3\" without two coordinates")
                         .arg(name, element, entry));
                continue;
            }
            PathPoint p;
            p.point =
                QPointF(convert(name, parts.at(0).trimmed()), convert(name, parts.at(1).trimmed()));
            if (parts.size() > 2) {
                // Element types are 0 to 3; anything else is no element and is skipped.
                const double type = convert(name, parts.at(2).trimmed());
                // int() truncates, so 2.7 reads 2; 3.5, 4 or -1 fail the range test and store -1,
                // the same as an unwritten type.
                p.type = type >= 0 && type <= 3 ? int(type) : -1;
            }
            points.append(p);
        }
        return points;
    }

    void note(const QString& problem) const {
        problems.append(QStringLiteral("line %1: %2").arg(line).arg(problem));
    }

private:
    // Truncated towards zero; a value beyond the int range reads as 0.
    static int toInt(double value) {
        // The bounds lie one past each end of the int range, so every value that passes truncates
        // into range: 2147483647.9 reads 2147483647, while 3e9 reads 0.
        return value > std::numeric_limits<int>::min() - 1.0 &&
                       value < std::numeric_limits<int>::max() + 1.0
                   ? int(value)
                   : 0;
    }

    // The isfinite test turns away inf and nan as well as failed conversions, so every value
    // returned is finite. Empty text reads 0 without a note, which lets empty list parts pass
    // quietly.
    double convert(const QString& name, const QString& text) const {
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (ok && std::isfinite(value))
            return value;
        if (!text.isEmpty())
            note(QStringLiteral("%1 of <%2> is \"%3\", not a number; it reads as 0")
                     .arg(name, element, text));
        return 0.0;
    }

    QXmlStreamAttributes attributes;
    QString element;
    qint64 line;
    QStringList& problems;
};

// Empty parts are dropped before the four values are taken, so "1,,2,3,4" reads 1,2,3,4; fewer
// than four remaining parts leave zeros and a note.
EvolveScene::LoadParameters loadParameters(const Attributes& a, const QString& name) {
    const QList<double> v = a.list(name, 4, true);
    return EvolveScene::LoadParameters{v.at(0), v.at(1), v.at(2), v.at(3)};
}

// First pass: the scene's attributes in document order, and a fresh mesh (all plates off)
// when the document has one.
void readSceneAttributes(EvolveScene* scene, const QString& text, QStringList& problems) {
    // Stops at the first mesh element. With scene as the document element, as ProjectFile::check
    // demands, scene's start comes first, so its attributes are applied before that return.
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("scene")) {
            const Attributes a(xml, problems);
            // Settings are applied in the order the document lists them; attribute names not
            // handled here are passed over silently.
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                const QString name = attribute.name().toString();
                if (name == QLatin1String("SceneSize")) {
                    const QList<double> size = a.list(name, 2);
                    // Both sides must be positive; SceneSize="800,0", for example, keeps the
                    // current rect and is noted.
                    if (size.at(0) > 0 && size.at(1) > 0) {
                        scene->setSceneRect(0, 0, size.at(0), size.at(1));
                        // The grid covers the new rectangle at its width in scene units.
                        scene->grid()->setWidth(scene->grid()->width());
                    } else
                        a.note(QStringLiteral("SceneSize is no size; the scene keeps its own"));
                } else if (name == QLatin1String("mmInPixel")) {
                    const double m = a.real(name);
                    if (m > 0)
                        scene->setMmInPixel(m);
                    else
                        a.note(QStringLiteral("mmInPixel is not positive; the scale stays"));
                } else if (name == QLatin1String("evolvemode")) {
                    // Taken as written, with no range test; text that is no number reads 0.
                    scene->setEvolveMode(a.integer(name));
                } else if (name == QLatin1String("pixelNodeDistance")) {
                    const double d = a.real(name);
                    if (d > 0)
                        scene->setPixelNodeDistance(d);
                    else
                        a.note(QStringLiteral("pixelNodeDistance is not positive; the spacing "
                                              "stays"));
                } else if (name == QLatin1String("LastLoadParameters")) {
                    scene->setLastLoadParameters(loadParameters(a, name));
                } else if (name == QLatin1String("LastDistributedLoadParameters")) {
                    scene->setLastDistributedLoadParameters(loadParameters(a, name));
                } else if (name == QLatin1String("LastFreedom")) {
                    scene->setLastFreedom(a.integer(name));
                } else if (name == QLatin1String("thickness")) {
                    const double t = a.real(name);
                    if (t > 0)
                        scene->setPlateThickness(t);
                    else
                        a.note(QStringLiteral("thickness is not positive; the plates are a "
                                              "metre thick"));
                }
            }
        } else if (xml.name() == QLatin1String("mesh")) {
            // The grid lies where it lay when saved: the shapes it was laid along are read in
            // the second pass, and may have been edited since.
            const Attributes a(xml, problems);
            // createMesh gets the saved grid origin, or (0, 0) when the attribute is missing,
            // which matches the writer leaving it out at that origin.
            scene->createMesh(a.has(QStringLiteral("origin")) ? a.point(QStringLiteral("origin"))
                                                              : QPointF(0, 0));
            // Returning here means only the first mesh element creates a mesh, and readItems works
            // on that one.
            return;
        }
    }
}

// Puts an item read inside <mesh> onto the mesh, or an item read inside <scene> into the scene.
// Returns false (and the caller deletes the item) when it belongs nowhere.
bool place(EvolveScene* scene, EvolveMesh* mesh, const QString& enclosing, QGraphicsItem* item) {
    // Mesh items become children of the mesh and pass their scene events through it; items inside
    // scene are added at top level. Any other enclosing element, or none, places nothing.
    if (enclosing == QLatin1String("mesh")) {
        if (!mesh)
            return false;
        item->setParentItem(mesh);
        item->installSceneEventFilter(mesh);
        return true;
    }
    if (enclosing == QLatin1String("scene")) {
        scene->addItem(item);
        return true;
    }
    return false;
}

// Flips the y force back to undo the writer's flip. A case below 1, such as case="0", reads as
// case 1.
template <typename Load> void readForces(const Attributes& a, Load* load) {
    load->setForces(a.real(QStringLiteral("xforce")), -a.real(QStringLiteral("yforce")));
    load->setAccelerations(a.real(QStringLiteral("accelx")), a.real(QStringLiteral("accely")));
    // Without the attribute the load belongs to the first case (files before load cases).
    load->setLoadCase(a.has(QStringLiteral("case")) ? std::max(a.integer(QStringLiteral("case")), 1)
                                                    : 1);
}

// The mesh node a load or constraint read at p acts on. Older files kept six significant
// digits, so their positions (and the spacing the grid is rebuilt from) miss the nodes by a
// little: the grid node within a tenth of the spacing is taken then.
MeshNode* nodeNear(const EvolveMesh* mesh, const QPointF& p) {
    // With a spacing of 20, a node up to 2 units away is accepted; when none is that close the
    // result is null and the caller drops or leaves the item.
    return mesh->nodeNear(p, mesh->pixelNodeDistance() / 10);
}

// The same for every point of a distributed load on the mesh: points near a node are moved onto
// it, so the load keeps acting on the nodes it was drawn on.
void snapToNodes(const EvolveMesh* mesh, DistributedLoadItem* load) {
    // The node under the item position is the origin every snapped point is measured from. Nothing
    // changes when no node is near, or when the position already lies exactly on a node, in which
    // case the points stay as written.
    const MeshNode* origin = nodeNear(mesh, load->pos());
    if (!origin || mesh->nodeAt(load->pos()))
        return;
    QPolygonF line = load->line();
    // Points are offsets from the item position. With pos (100.00004, 50) near the node at (100,
    // 50), the point (20, 0) lies at (120.00004, 50); the node at (120, 50) is near, so the point
    // becomes (120, 50) - (100, 50) = (20, 0). A point with no near node keeps its written offset.
    for (QPointF& p : line) {
        if (const MeshNode* node = nodeNear(mesh, load->pos() + p))
            p = node->pos() - origin->pos();
    }
    load->setPos(origin->pos());
    load->setLine(line);
}

// Second pass: shapes, loads, constraints, plates and the materials.
void readItems(EvolveScene* scene, const QString& text, QStringList& problems) {
    // The mesh comes from the first pass with all its plates off. Its plates are indexed by id so
    // <plate> elements can find them; a later plate with an id already seen replaces the earlier
    // one in the hash.
    EvolveMesh* mesh = scene->meshItem();
    QHash<int, PlateItem*> plates;
    if (mesh) {
        for (PlateItem* plate : mesh->plates())
            plates.insert(plate->id(), plate);
    }
    // Names of the open elements, innermost last; the last entry before a start element is pushed
    // is its enclosing element.
    QStringList open;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        xml.readNext();
        // Every start element that gets past the skip below is pushed before any continue, so each
        // end element pops exactly its own name and the stack stays matched.
        if (xml.isEndElement()) {
            if (!open.isEmpty())
                open.removeLast();
            continue;
        }
        if (!xml.isStartElement())
            continue;
        const QString name = xml.name().toString();
        // The results are read once the design stands (SavedResults::restore); the load cases
        // before the loads (LoadCasesXml).
        if (name == QLatin1String("results") || name == QLatin1String("loadcases")) {
            // skipCurrentElement reads through the matching end element, so these elements are
            // neither pushed nor popped.
            xml.skipCurrentElement();
            continue;
        }
        const QString enclosing = open.isEmpty() ? QString() : open.last();
        open.append(name);
        const Attributes a(xml, problems);

        if (name == QLatin1String("ellipse") || name == QLatin1String("rectangle") ||
            name == QLatin1String("polygon")) {
            // Shapes are read only as direct children of scene; a shape nested anywhere else is
            // noted and dropped.
            if (enclosing != QLatin1String("scene")) {
                a.note(QStringLiteral("<%1> outside <scene> is left out").arg(name));
                continue;
            }
            QGraphicsItem* item = nullptr;
            BaseItem* base = nullptr;
            if (name == QLatin1String("polygon")) {
                auto* polygon = new EvolvePolygon();
                QPainterPath path;
                // Only move-to and line-to entries shape the path; entries of type -1 (no type
                // written), 2 or 3 add nothing.
                for (const auto& p : a.pathPoints(QStringLiteral("dimensions"))) {
                    if (p.type == QPainterPath::MoveToElement)
                        path.moveTo(p.point);
                    else if (p.type == QPainterPath::LineToElement)
                        path.lineTo(p.point);
                }
                polygon->setPath(path);
                item = polygon;
                base = polygon;
            } else {
                // A short or missing dimensions list gives 0 for the missing values, for example a
                // rectangle with width and height 0.
                const QList<double> d = a.list(QStringLiteral("dimensions"), 4);
                const QRectF rect(d.at(0), d.at(1), d.at(2), d.at(3));
                if (name == QLatin1String("ellipse")) {
                    auto* ellipse = new EvolveEllipse(rect);
                    item = ellipse;
                    base = ellipse;
                } else {
                    auto* rectangle = new EvolveRectangle(rect);
                    item = rectangle;
                    base = rectangle;
                }
            }
            base->setEvolveMode(a.integer(QStringLiteral("evolvemode")));
            // Without property the item keeps the material it was built with; with it, missing
            // values read 0.
            if (a.has(QStringLiteral("property"))) {
                const QList<double> m = a.list(QStringLiteral("property"), 3);
                base->setMaterial(MaterialRecord{m.at(0), m.at(1), m.at(2)});
            }
            scene->addItem(item);
        } else if (name == QLatin1String("force")) {
            auto* load = new LoadItem(a.integer(QStringLiteral("id")));
            readForces(a, load);
            // Raised to at least 32, so a missing radius reads 32.
            load->setRadius(std::max(a.real(QStringLiteral("radius")), 32.0));
            load->setPos(a.point(QStringLiteral("pos")));
            MeshNode* node = nullptr;
            // Only a force inside mesh is tied to a node. Its anchor point, not its position, is
            // matched, and a near miss is moved onto the node.
            if (enclosing == QLatin1String("mesh") && mesh) {
                node = nodeNear(mesh, load->anchorPoint());
                if (node && !mesh->nodeAt(load->anchorPoint()))
                    load->setAnchorPoint(node->pos());
                if (!node) {
                    a.note(QStringLiteral("the force at (%1, %2) lies on no mesh node and is "
                                          "left out")
                               .arg(load->anchorPoint().x())
                               .arg(load->anchorPoint().y()));
                    // Deleted before place(), so the item never entered the scene.
                    delete load;
                    continue;
                }
            }
            if (!place(scene, mesh, enclosing, load)) {
                a.note(QStringLiteral("<force> outside <scene> and the mesh is left out"));
                delete load;
                continue;
            }
            // attachTo runs only after place() has made the load a child of the mesh.
            if (node)
                load->attachTo(node, mesh);
        } else if (name == QLatin1String("freedom")) {
            // Read like a force, except that its position itself is matched to a node and moved
            // onto it.
            auto* freedom = new FreedomItem(a.integer(QStringLiteral("id")));
            freedom->setPos(a.point(QStringLiteral("pos")));
            freedom->setFreedom(a.integer(QStringLiteral("freedom")));
            MeshNode* node = nullptr;
            if (enclosing == QLatin1String("mesh") && mesh) {
                node = nodeNear(mesh, freedom->pos());
                if (node && !mesh->nodeAt(freedom->pos()))
                    freedom->setPos(node->pos());
                if (!node) {
                    a.note(QStringLiteral("the constraint at (%1, %2) lies on no mesh node and is "
                                          "left out")
                               .arg(freedom->pos().x())
                               .arg(freedom->pos().y()));
                    delete freedom;
                    continue;
                }
            }
            if (!place(scene, mesh, enclosing, freedom)) {
                a.note(QStringLiteral("<freedom> outside <scene> and the mesh is left out"));
                delete freedom;
                continue;
            }
            if (node)
                freedom->attachTo(node, mesh);
        } else if (name == QLatin1String("distributedforce")) {
            auto* load = new DistributedLoadItem(a.integer(QStringLiteral("id")));
            readForces(a, load);
            // Raised to at least 16, so a missing radius reads 16.
            load->setRadius(std::max(a.real(QStringLiteral("radius")), 16.0));
            load->setPos(a.point(QStringLiteral("pos")));
            QPolygonF line;
            // Every point is taken, whatever its type part, unlike the entries of a polygon's
            // path.
            for (const auto& p : a.pathPoints(QStringLiteral("polygon")))
                line.append(p.point);
            load->setLine(line);
            // A distributed load is snapped onto nodes but not attached to one.
            if (enclosing == QLatin1String("mesh") && mesh)
                snapToNodes(mesh, load);
            if (!place(scene, mesh, enclosing, load)) {
                a.note(QStringLiteral("<distributedforce> outside <scene> and the mesh is left "
                                      "out"));
                delete load;
            }
        } else if (name == QLatin1String("plate")) {
            // A plate outside mesh, or one with an id the mesh lacks, is noted and ignored; no
            // plate is created.
            PlateItem* plate = enclosing == QLatin1String("mesh")
                                   ? plates.value(a.integer(QStringLiteral("id")))
                                   : nullptr;
            if (!plate) {
                a.note(QStringLiteral("<plate id=\"%1\"> is no plate of the mesh")
                           .arg(a.integer(QStringLiteral("id"))));
                continue;
            }
            const int mode = a.integer(QStringLiteral("evolvemode"));
            // The mode is set whatever the state. Only on="1" switches the plate on, so on="0" or
            // any other number leaves it off as the mesh made it.
            plate->setEvolveMode(mode);
            if (a.integer(QStringLiteral("on")) == 1)
                plate->switchOn(mode);
        } else if (name == QLatin1String("Design") || name == QLatin1String("NonDesign")) {
            // Read only as direct children of property, where the writer puts both.
            if (enclosing != QLatin1String("property")) {
                a.note(QStringLiteral("<%1> outside <property> is left out").arg(name));
                continue;
            }
            // Missing attributes read 0.
            const Material m{a.real(QStringLiteral("yMod")), a.real(QStringLiteral("poisson")),
                             a.real(QStringLiteral("density"))};
            if (name == QLatin1String("Design"))
                Materials::setDesign(m);
            else
                Materials::setNonDesign(m);
        } else if (name == QLatin1String("optimization")) {
            if (enclosing != QLatin1String("scene")) {
                a.note(QStringLiteral("<optimization> outside <scene> is left out"));
                continue;
            }
            // An attribute that is not there keeps the dialog's default.
            OptimizationParameters p;
            // Assigns only when the attribute is present, so a missing one keeps the value
            // OptimizationParameters starts with.
            auto read = [&a](const char* attribute, auto& value) {
                if (a.has(QLatin1String(attribute)))
                    value = a.real(QLatin1String(attribute));
            };
            read("evolutionaryVolumeRatio", p.evolutionaryVolumeRatio);
            read("filterRadius", p.filterRadius);
            read("convergenceTolerance", p.convergenceTolerance);
            if (a.has(QStringLiteral("maxIterations")))
                p.maxIterations = a.integer(QStringLiteral("maxIterations"));
            read("objectiveVolumeFraction", p.objectiveVolumeFraction);
            if (a.has(QStringLiteral("keepLoadPlates")))
                p.keepLoadPlates = a.integer(QStringLiteral("keepLoadPlates")) != 0;
            // The symmetry flags come from presence alone: symmetryX="0" means symmetric about 0,
            // while an absent attribute leaves the design not symmetric and the axis at its
            // default.
            p.symmetricX = a.has(QStringLiteral("symmetryX"));
            read("symmetryX", p.axisX);
            p.symmetricY = a.has(QStringLiteral("symmetryY"));
            read("symmetryY", p.axisY);
            scene->setOptimizationParameters(p);
        } else if (name != QLatin1String("scene") && name != QLatin1String("mesh") &&
                   name != QLatin1String("property")) {
            // The attributes of scene and mesh are read in the first pass and property only
            // encloses the materials, so these three pass silently; any other unknown name is
            // noted.
            a.note(QStringLiteral("unknown element <%1> is left out").arg(name));
        }
    }
}

} // namespace

// Clears the scene before anything is read and returns the notes of every pass, in the order the
// passes ran.
QStringList readProject(EvolveScene* scene, const QString& text) {
    QStringList problems;
    scene->clearScene();
    applicationUndoStack()->clear();
    // A project without remembered optimization parameters opens with the defaults.
    scene->setOptimizationParameters(std::nullopt);
    readSceneAttributes(scene, text, problems);
    // The cases first: the loads read next join theirs.
    LoadCasesXml::read(scene, text, problems);
    readItems(scene, text, problems);
    // Asks for one repaint once every plate state has been set.
    if (EvolveMesh* mesh = scene->meshItem())
        mesh->update();
    // Results are restored last, onto the finished design, and their notes join the list.
    problems += SavedResults::restore(scene, text);
    // Loading is no editing step: the mesh generation's own undo steps go as well.
    applicationUndoStack()->clear();
    return problems;
}

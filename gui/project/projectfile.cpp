/*
 * Moves a design between an EvolveScene and project text. Opening runs a fixed chain: open()
 * refuses files that are not regular or are too large, decode() turns the bytes into text, then
 * ProjectCheck::checkAttributeCounts, check() and ProjectCheck::check must each pass in turn, and
 * only then does readProject replace the scene. A rejected file therefore leaves the design as it
 * was. Saving goes the other way: writeModelDocument writes the scene's settings, the top-level
 * shapes, loads and constraints, the mesh with its children, the optimization and load-case
 * records and the two materials. writeProject passes that text through SavedResults::addTo, and
 * save() writes the result through a QSaveFile.
 */
#include "project/projectfile.h"

#include "drawing/evolveellipse.h"
#include "drawing/evolvepolygon.h"
#include "drawing/evolverectangle.h"
#include "drawing/evolvescene.h"
#include "drawing/itemtypes.h"
#include "engine_link/materials.h"
#include "engine_link/resultdisplay.h"
#include "load_cases/loadcasesxml.h"
#include "loads/distributedloaditem.h"
#include "loads/freedomitem.h"
#include "loads/loaditem.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "project/projectcheck.h"
#include "saved_results/savedresults.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

// Cuts the bytes at the first NUL, then picks a decoding. A UTF-8 byte order mark wins. Otherwise
// an encoding named in an XML declaration within the first 200 bytes decides, and any name but
// utf-8 or utf8 gives Latin-1. Otherwise the bytes are tried as UTF-8, falling back to Latin-1
// when that fails; Latin-1 maps every byte to one character, so it cannot fail.
QString ProjectFile::decode(const QByteArray& raw) {
    QByteArray bytes = raw;
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);

    static const QRegularExpression declaration(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    // The declaration is looked for in a Latin-1 view of at most 200 bytes, where its ASCII
    // letters read the same whatever the real encoding is. The expression only matches a
    // declaration at the very start, after white space.
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(bytes.left(200)));
    if (match.hasMatch()) {
        const QString name = match.captured(1).toLower();
        // Compared in lower case, so "UTF-8" and "Utf8" fall through to the UTF-8 attempt below,
        // while encoding="ISO-8859-1" returns Latin-1 here.
        if (name != QLatin1String("utf-8") && name != QLatin1String("utf8"))
            return QString::fromLatin1(bytes);
    }
    // A stateless decoder's hasError() tells whether any byte sequence in this one call was
    // invalid, which is the test for falling back to Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// Reads on to the end even after the root element is found, since a well-formedness error can lie
// anywhere. Only the first start element is tested: it is the document element and must be named
// scene.
ProjectFile::Problem ProjectFile::check(const QString& text) {
    QXmlStreamReader xml(text);
    bool rootSeen = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && !rootSeen) {
            rootSeen = true;
            if (xml.name() != QLatin1String("scene"))
                return {xml.lineNumber(),
                        QStringLiteral("the document element is <%1>, not <scene>")
                            .arg(xml.name().toString())};
        }
    }
    // An error stops the loop with atEnd() true, so it is reported here with the line the reader
    // stopped on.
    if (xml.hasError())
        return {xml.lineNumber(), xml.errorString()};
    // Reached when the text parsed without error yet held no start element.
    if (!rootSeen)
        return {xml.lineNumber(), QStringLiteral("the document holds no <scene> element")};
    return {};
}

// error must point to a string, since both failure paths write to it. Nothing at path changes
// until commit() succeeds, so a failed open or commit leaves any old file as it was.
bool ProjectFile::save(EvolveScene* scene, const QString& path, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // The project text is always stored as UTF-8 bytes.
    file.write(writeProject(scene).toUtf8());
    if (!file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Every failure returns before readProject runs, so the scene is touched only after the text has
// passed all three checks. error must point to a string; warnings may be null.
bool ProjectFile::open(EvolveScene* scene, const QString& path, QString* error,
                       QStringList* warnings) {
    // Only a regular file of a sensible size: a pipe or a device could be read for ever.
    const QFileInfo info(path);
    // A path that does not exist passes this test and fails at file.open() below, with the
    // system's reason.
    if (info.exists() && !info.isFile()) {
        *error = QStringLiteral("%1: not a regular file").arg(path);
        return false;
    }
    // A first, cheap limit from the size the file system reports. MostBytes is 64 MiB (67108864
    // bytes), shown to the user as 64 MB.
    if (info.size() > MostBytes) {
        *error = QStringLiteral("%1: %2 bytes, more than a project file may have (%3 MB)")
                     .arg(path)
                     .arg(info.size())
                     .arg(MostBytes / (1024 * 1024));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // Reading one byte past the limit catches a file that grew after the size check or whose
    // reported size was wrong: getting MostBytes + 1 bytes proves the file too large without
    // reading the rest.
    const QByteArray bytes = file.read(MostBytes + 1);
    file.close();
    if (bytes.size() > MostBytes) {
        *error = QStringLiteral("%1: more than %2 MB, more than a project file may have")
                     .arg(path)
                     .arg(MostBytes / (1024 * 1024));
        return false;
    }
    const QString text = decode(bytes);
    // The attribute counts are checked on the raw text first, before the checks that run the XML
    // parser over it. Each later check runs only while no problem has been found, so problem ends
    // up holding the first one.
    Problem problem = ProjectCheck::checkAttributeCounts(text);
    if (problem.reason.isEmpty())
        problem = check(text);
    // The design is replaced only by a document whose every element can be used as it stands.
    if (problem.reason.isEmpty())
        problem = ProjectCheck::check(text);
    if (!problem.reason.isEmpty()) {
        *error = QStringLiteral("%1, line %2: %3").arg(path).arg(problem.line).arg(problem.reason);
        return false;
    }
    // The notes of damaged optional parts from readProject; they are dropped when the caller
    // passes no list.
    const QStringList unread = readProject(scene, text);
    if (warnings)
        *warnings = unread;
    return true;
}

bool ProjectFile::openWithMessages(QWidget* parent, EvolveScene* scene, const QString& path) {
    QString error;
    QStringList warnings;
    if (!open(scene, path, &error, &warnings)) {
        QMessageBox::warning(parent, QStringLiteral("Open"),
                             QStringLiteral("The project could not be read:\n%1\n\nThe current "
                                            "design is unchanged.")
                                 .arg(error));
        return false;
    }
    if (!warnings.isEmpty()) {
        // A long list of damaged parts is cut; the first ones say what is wrong.
        const int shown = 12;
        QStringList lines = warnings.mid(0, shown);
        // For example, 15 warnings show the first 12 and the line "... and 3 more".
        if (warnings.size() > shown)
            lines.append(QStringLiteral("... and %1 more").arg(warnings.size() - shown));
        QMessageBox::warning(parent, QStringLiteral("Open"),
                             QStringLiteral("Parts of %1 could not be read and were left out or "
                                            "read as 0:\n%2")
                                 .arg(path, lines.join(QLatin1Char('\n'))));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// The shortest text that reads back as the same double; a negative zero is written as 0.
QString number(double value) {
    // Adding 0.0 turns -0.0 into +0.0 and leaves every other value unchanged.
    // FloatingPointShortest gives the fewest digits that convert back to the same double, so 0.1
    // is written as 0.1.
    return QString::number(value + 0.0, 'g', QLocale::FloatingPointShortest);
}

// Comma-joined in the given order, so {1, 2.5} gives "1,2.5"; the reader splits on ',' and expects
// this order.
QString numberList(std::initializer_list<double> values) {
    QStringList parts;
    for (double value : values)
        parts.append(number(value));
    return parts.join(QLatin1Char(','));
}

// Four values, in the order the reader's loadParameters takes them back: x force, y force, x
// acceleration, y acceleration.
QString loadRecord(const EvolveScene::LoadParameters& p) {
    return numberList({p.xforce, p.yforce, p.accelx, p.accely});
}

// A polygon stores its painter path element by element as x:y:type, the type being the
// QPainterPath element type number; the reader rebuilds the path from the move-to and line-to
// entries alone. Ellipses and rectangles store x,y,width,height of their rect, and any shape that
// is neither a polygon nor an ellipse is written as a rectangle.
void writeShape(QXmlStreamWriter& xml, QGraphicsItem* item) {
    BaseItem* base = shapeBase(item);
    QString dimensions;
    if (item->type() == EvolvePolygon::Type) {
        const QPainterPath path = static_cast<EvolvePolygon*>(item)->path();
        QStringList entries;
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            entries.append(number(e.x) + QLatin1Char(':') + number(e.y) + QLatin1Char(':') +
                           QString::number(int(e.type)));
        }
        dimensions = entries.join(QLatin1Char(','));
        xml.writeStartElement(QStringLiteral("polygon"));
    } else {
        const QRectF r = item->type() == EvolveEllipse::Type
                             ? static_cast<EvolveEllipse*>(item)->rect()
                             : static_cast<EvolveRectangle*>(item)->rect();
        dimensions = numberList({r.x(), r.y(), r.width(), r.height()});
        xml.writeStartElement(item->type() == EvolveEllipse::Type ? QStringLiteral("ellipse")
                                                                  : QStringLiteral("rectangle"));
    }
    xml.writeAttribute(QStringLiteral("dimensions"), dimensions);
    xml.writeAttribute(QStringLiteral("evolvemode"), QString::number(base->evolveMode()));
    const MaterialRecord m = base->material();
    xml.writeAttribute(QStringLiteral("property"), numberList({m.yMod, m.poisson, m.density}));
    xml.writeEndElement();
}

void writePos(QXmlStreamWriter& xml, const QPointF& pos) {
    xml.writeAttribute(QStringLiteral("pos"), numberList({pos.x(), pos.y()}));
}

// Shared by point loads and distributed loads. The y force is stored with its sign flipped and
// readForces flips it back, so a yForce() of 5 is written as -5 and reads back as 5.
template <typename Load> void writeForces(QXmlStreamWriter& xml, const Load* load) {
    xml.writeAttribute(QStringLiteral("xforce"), number(load->xForce()));
    xml.writeAttribute(QStringLiteral("yforce"), number(-load->yForce()));
    xml.writeAttribute(QStringLiteral("accelx"), number(load->xAccel()));
    xml.writeAttribute(QStringLiteral("accely"), number(load->yAccel()));
    xml.writeAttribute(QStringLiteral("radius"), number(load->radius()));
    xml.writeAttribute(QStringLiteral("id"), QString::number(load->id()));
    // Optional: a load without it belongs to the first case.
    if (load->loadCase() > 1)
        xml.writeAttribute(QStringLiteral("case"), QString::number(load->loadCase()));
}

// In the mesh the node the item acts on is written too (for readers of the file; this reader
// finds the node again by position).
void writeLoad(QXmlStreamWriter& xml, const LoadItem* load, bool inMesh) {
    xml.writeStartElement(QStringLiteral("force"));
    writeForces(xml, load);
    // A load with no node writes node 0.
    if (inMesh)
        xml.writeAttribute(QStringLiteral("node"),
                           QString::number(load->node() ? load->node()->id : 0));
    writePos(xml, load->pos());
    xml.writeEndElement();
}

// Constraints carry no forces, only the freedom code, the id, the node when in the mesh, and the
// position.
void writeFreedom(QXmlStreamWriter& xml, const FreedomItem* freedom, bool inMesh) {
    xml.writeStartElement(QStringLiteral("freedom"));
    xml.writeAttribute(QStringLiteral("freedom"), QString::number(freedom->freedom()));
    xml.writeAttribute(QStringLiteral("id"), QString::number(freedom->id()));
    if (inMesh)
        xml.writeAttribute(QStringLiteral("node"),
                           QString::number(freedom->node() ? freedom->node()->id : 0));
    writePos(xml, freedom->pos());
    xml.writeEndElement();
}

// The line's points are written as x:y pairs without a type part; the reader treats them as
// offsets from the item position and takes them back in order.
void writeDistributedLoad(QXmlStreamWriter& xml, const DistributedLoadItem* load) {
    xml.writeStartElement(QStringLiteral("distributedforce"));
    writeForces(xml, load);
    QStringList points;
    for (const QPointF& p : load->line())
        points.append(number(p.x()) + QLatin1Char(':') + number(p.y()));
    xml.writeAttribute(QStringLiteral("polygon"), points.join(QLatin1Char(',')));
    writePos(xml, load->pos());
    xml.writeEndElement();
}

// Opens the element and leaves it open. The caller closes Design itself, while NonDesign stays
// open until writeEndDocument closes it together with property and scene, so both end up inside
// property, where the reader accepts them.
void writeMaterial(QXmlStreamWriter& xml, const QString& name, const Material& m) {
    xml.writeStartElement(name);
    xml.writeAttribute(QStringLiteral("yMod"), number(m.youngsModulus));
    xml.writeAttribute(QStringLiteral("poisson"), number(m.poissonsRatio));
    xml.writeAttribute(QStringLiteral("density"), number(m.density));
}

// The last accepted optimization parameters: one empty element that readers not knowing it
// can pass over, the rest of the document unchanged.
void writeOptimization(QXmlStreamWriter& xml, const OptimizationParameters& p) {
    // writeEmptyElement keeps the element open for attributes until the next write, so every
    // attribute below lands on <optimization>.
    xml.writeEmptyElement(QStringLiteral("optimization"));
    xml.writeAttribute(QStringLiteral("evolutionaryVolumeRatio"),
                       number(p.evolutionaryVolumeRatio));
    xml.writeAttribute(QStringLiteral("filterRadius"), number(p.filterRadius));
    xml.writeAttribute(QStringLiteral("convergenceTolerance"), number(p.convergenceTolerance));
    xml.writeAttribute(QStringLiteral("maxIterations"), QString::number(p.maxIterations));
    xml.writeAttribute(QStringLiteral("objectiveVolumeFraction"),
                       number(p.objectiveVolumeFraction));
    xml.writeAttribute(QStringLiteral("keepLoadPlates"),
                       p.keepLoadPlates ? QStringLiteral("1") : QStringLiteral("0"));
    // Optional: the axes of a symmetric design.
    if (p.symmetricX)
        xml.writeAttribute(QStringLiteral("symmetryX"), number(p.axisX));
    // The reader takes each symmetry flag from the attribute's presence alone, so a design
    // symmetric about an axis at 0 still reads back as symmetric.
    if (p.symmetricY)
        xml.writeAttribute(QStringLiteral("symmetryY"), number(p.axisY));
}

} // namespace

// The design document goes through SavedResults::addTo, and the text it returns is the project.
QString writeProject(EvolveScene* scene) {
    return SavedResults::addTo(scene, writeModelDocument(scene));
}

// scene stays open through all its children and is closed by writeEndDocument, which closes every
// element still open. Auto-formatting puts each element on its own line, so the line numbers in
// reading problems point at single elements.
QString writeModelDocument(EvolveScene* scene) {
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();

    xml.writeStartElement(QStringLiteral("scene"));
    xml.writeAttribute(QStringLiteral("mmInPixel"), number(scene->mmInPixel()));
    xml.writeAttribute(QStringLiteral("LastLoadParameters"),
                       loadRecord(scene->lastLoadParameters()));
    xml.writeAttribute(QStringLiteral("LastDistributedLoadParameters"),
                       loadRecord(scene->lastDistributedLoadParameters()));
    xml.writeAttribute(QStringLiteral("LastFreedom"), QString::number(scene->lastFreedom()));
    xml.writeAttribute(QStringLiteral("evolvemode"), QString::number(scene->evolveMode()));
    xml.writeAttribute(QStringLiteral("pixelNodeDistance"), number(scene->pixelNodeDistance()));
    // Only the width and height are stored; the reader sets the rect with its corner at 0,0.
    xml.writeAttribute(QStringLiteral("SceneSize"),
                       numberList({scene->sceneRect().width(), scene->sceneRect().height()}));
    // Optional: files without it hold plates a metre thick.
    if (scene->plateThickness() != 1.0)
        xml.writeAttribute(QStringLiteral("thickness"), number(scene->plateThickness()));

    // Bottom to top: read back in file order, the shapes keep their stacking, which decides
    // what a subtraction removes when the mesh is generated again.
    EvolveMesh* mesh = scene->meshItem();
    // Shapes first, in their stacking order, then the loads and constraints: the reader gives
    // shapes and loads fixed stacking levels, so this order is the one it gives them back in.
    const QList<QGraphicsItem*> stacked = scene->items(Qt::AscendingOrder);
    // Only top-level shapes are written; items with a parent are not written on their own.
    for (QGraphicsItem* item : stacked) {
        if (!item->parentItem() && ItemType::isShape(item))
            writeShape(xml, item);
    }
    // A second walk over the same bottom-to-top list writes the loads and constraints outside the
    // mesh. Mesh children are skipped here by their parent and written inside <mesh> below.
    for (QGraphicsItem* item : stacked) {
        if (item->parentItem())
            continue;
        if (item->type() == LoadItem::Type)
            writeLoad(xml, static_cast<LoadItem*>(item), false);
        else if (item->type() == FreedomItem::Type)
            writeFreedom(xml, static_cast<FreedomItem*>(item), false);
        else if (item->type() == DistributedLoadItem::Type)
            writeDistributedLoad(xml, static_cast<DistributedLoadItem*>(item));
    }

    if (mesh) {
        // Loads and constraints follow the deformed shape while it is shown; the file keeps
        // them on the undeformed nodes.
        const bool deformed = mesh->areDisplacementsShown();
        // Displacements are turned off before any child position is read and turned back on only
        // after <mesh> is closed, so the display is the same after saving as before.
        if (deformed)
            ResultDisplay::showDisplacements(mesh, false);
        xml.writeStartElement(QStringLiteral("mesh"));
        xml.writeAttribute(QStringLiteral("evolvemode"),
                           QString::number(mesh->currentRegionKind()));
        xml.writeAttribute(QStringLiteral("pixelNodeDistance"), number(mesh->pixelNodeDistance()));
        // Optional: files without it have their grid lines through the scene's origin.
        if (mesh->gridOrigin() != QPointF(0, 0))
            xml.writeAttribute(QStringLiteral("origin"),
                               numberList({mesh->gridOrigin().x(), mesh->gridOrigin().y()}));
        // Children are written in childItems() order; children of any type other than the four
        // below are passed over.
        for (QGraphicsItem* item : mesh->childItems()) {
            switch (item->type()) {
            case FreedomItem::Type:
                writeFreedom(xml, static_cast<FreedomItem*>(item), true);
                break;
            case LoadItem::Type:
                writeLoad(xml, static_cast<LoadItem*>(item), true);
                break;
            case DistributedLoadItem::Type:
                writeDistributedLoad(xml, static_cast<DistributedLoadItem*>(item));
                break;
            // A plate is written by id, its state as 1 or 0, its evolve mode and its anchor node's
            // id (0 without one). The reader finds the plate of the regenerated mesh by id and
            // switches it on only for on="1".
            case PlateItem::Type: {
                const auto* plate = static_cast<PlateItem*>(item);
                xml.writeStartElement(QStringLiteral("plate"));
                xml.writeAttribute(QStringLiteral("id"), QString::number(plate->id()));
                xml.writeAttribute(QStringLiteral("on"),
                                   plate->isOn() ? QStringLiteral("1") : QStringLiteral("0"));
                xml.writeAttribute(QStringLiteral("evolvemode"),
                                   QString::number(plate->evolveMode()));
                xml.writeAttribute(
                    QStringLiteral("node"),
                    QString::number(plate->anchorNode() ? plate->anchorNode()->id : 0));
                xml.writeEndElement();
                break;
            }
            default:
                break;
            }
        }
        xml.writeEndElement();
        if (deformed)
            ResultDisplay::showDisplacements(mesh, true);
    }

    // Written only when the scene holds accepted parameters; without the element the reader leaves
    // them unset and the dialog opens with its defaults.
    if (const auto& parameters = scene->optimizationParameters())
        writeOptimization(xml, *parameters);
    // Written after the items, yet the reader reads the load cases in a pass of their own before
    // the loads, and readItems skips this element.
    LoadCasesXml::write(xml, scene);

    xml.writeStartElement(QStringLiteral("property"));
    writeMaterial(xml, QStringLiteral("Design"), Materials::design());
    xml.writeEndElement();
    writeMaterial(xml, QStringLiteral("NonDesign"), Materials::nonDesign());
    xml.writeEndDocument();
    return text;
}

/*
 * Writes a DesignOutline in the format chosen by the file suffix: an SVG path of the loops, a DXF
 * drawing with each loop as a closed polyline, or a binary STL solid extruded from the triangles
 * and boundary edges. write builds the whole content in memory and passes it to QSaveFile, so the
 * target is replaced only after every byte is written and committed. DXF text goes through
 * DxfText, whose counter hands out handles in writing order; the header, which needs the next free
 * handle, is built last and put in front. SVG and STL use millimetres, while the DXF keeps metres.
 */
#include "design_export/designwriter.h"

#include "design_export/designoutline.h"

#include <QDataStream>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace {

// Fixed decimals without trailing zeros; never a negative zero.
QByteArray number(double value, int decimals) {
    // With 4 decimals, 12.5 becomes "12.5000" and is trimmed to "12.5", and 3.0 ends as "3". A
    // tiny negative such as −0.00001 rounds to "-0.0000" and trims to "-0", which is replaced
    // below.
    QByteArray text = QByteArray::number(value, 'f', decimals);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    if (text == "-0")
        text = "0";
    return text;
}

// DXF text: group code and value pairs, one per line each, with handles handed out in order.
class DxfText {
public:
    void pair(int code, const QByteArray& value) {
        // Each pair is two lines: the group code, then its value.
        text += QByteArray::number(code) + '\n' + value + '\n';
    }
    void pair(int code, int value) { pair(code, QByteArray::number(value)); }
    // Seventeen significant digits let a double be read back to the same value.
    void real(int code, double value) { pair(code, QByteArray::number(value, 'g', 17)); }
    // Handles count up from 1 and are written in uppercase hexadecimal, so the tenth is "A".
    QByteArray handle() { return QByteArray::number(++lastHandle, 16).toUpper(); }
    // Peeks at the handle the next handle() call will return, without using it up.
    QByteArray nextHandle() const { return QByteArray::number(lastHandle + 1, 16).toUpper(); }

    // A symbol table with its records written by `records`, which gets the table's handle.
    template <typename Records> void table(const char* name, Records records, int count) {
        pair(0, "TABLE");
        pair(2, name);
        const QByteArray own = handle();
        pair(5, own);
        pair(330, "0");
        pair(100, "AcDbSymbolTable");
        pair(70, count);
        records(own);
        pair(0, "ENDTAB");
    }
    // The shared start of a table record: a fresh handle, the owning table and the subclass
    // markers. The caller appends the name and flags.
    void record(const char* type, const QByteArray& owner, const char* subclass) {
        pair(0, type);
        pair(5, handle());
        pair(330, owner);
        pair(100, "AcDbSymbolTableRecord");
        pair(100, subclass);
    }

    QByteArray text;
    int lastHandle = 0;
};

void writeLineType(DxfText& dxf, const QByteArray& table, const char* name, const char* text) {
    // A line type with zero pattern length and no elements (code 73 is 0).
    dxf.record("LTYPE", table, "AcDbLinetypeTableRecord");
    dxf.pair(2, name);
    dxf.pair(70, 0);
    dxf.pair(3, text);
    dxf.pair(72, 65);
    dxf.pair(73, 0);
    dxf.real(40, 0.0);
}

// Every layer uses the Continuous line type, which the LTYPE table defines.
void writeLayer(DxfText& dxf, const QByteArray& table, const char* name, int colour) {
    dxf.record("LAYER", table, "AcDbLayerTableRecord");
    dxf.pair(2, name);
    dxf.pair(70, 0);
    dxf.pair(62, colour);
    dxf.pair(6, "Continuous");
    dxf.pair(370, -3);
}

void writeBlock(DxfText& dxf, const QByteArray& record, const char* name, bool paper) {
    // BLOCK and ENDBLK share the entity prefix, each with its own handle and owned by the block
    // record. Only BLOCK goes on to the name and base point.
    for (const char* part : {"BLOCK", "ENDBLK"}) {
        const bool begin = part[0] == 'B';
        dxf.pair(0, part);
        dxf.pair(5, dxf.handle());
        dxf.pair(330, record);
        dxf.pair(100, "AcDbEntity");
        if (paper)
            dxf.pair(67, 1);
        dxf.pair(8, "0");
        dxf.pair(100, begin ? "AcDbBlockBegin" : "AcDbBlockEnd");
        if (!begin)
            continue;
        dxf.pair(2, name);
        dxf.pair(70, 0);
        dxf.real(10, 0.0);
        dxf.real(20, 0.0);
        dxf.real(30, 0.0);
        dxf.pair(3, name);
        dxf.pair(1, "");
    }
}

// Each facet is 50 bytes: normal and three corners as twelve 32-bit floats, then a zero 16-bit
// attribute count.
void appendFacet(QDataStream& out, const double n[3], const double v[3][3]) {
    for (int k = 0; k < 3; ++k)
        out << float(n[k]);
    for (int corner = 0; corner < 3; ++corner) {
        for (int k = 0; k < 3; ++k)
            out << float(v[corner][k]);
    }
    out << quint16(0);
}

} // namespace

DesignWriter::Format DesignWriter::formatOf(const QString& fileName) {
    // The comparison ignores case, so "part.SVG" gives Svg; a name with no suffix gives Unknown.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("svg"))
        return Svg;
    if (suffix == QLatin1String("dxf"))
        return Dxf;
    if (suffix == QLatin1String("stl"))
        return Stl;
    return Unknown;
}

bool DesignWriter::write(const DesignOutline& outline, const Frame& frame, const QString& fileName,
                         QString* error) {
    QByteArray content;
    switch (formatOf(fileName)) {
    case Svg:
        content = svg(outline, frame);
        break;
    case Dxf:
        content = dxf(outline);
        break;
    case Stl:
        content = stl(outline, frame);
        break;
    case Unknown:
        // Returns before any file is opened, so an unknown suffix leaves the disk untouched.
        if (error)
            *error =
                QStringLiteral("%1: the file name must end in .svg, .dxf or .stl").arg(fileName);
        return false;
    }
    QSaveFile file(fileName);
    // A short write or a failed commit leaves the target as it was, because QSaveFile discards an
    // uncommitted temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

QByteArray DesignWriter::svg(const DesignOutline& outline, const Frame& frame) {
    // Frame sizes are in metres; multiplying by 1000 gives millimetres, so a 0.1 m height becomes
    // 100 mm.
    const double width = frame.width * 1000;
    const double height = frame.height * 1000;
    QByteArray path;
    for (const DesignOutline::Loop& loop : outline.loops()) {
        for (std::size_t i = 0; i < loop.size(); ++i) {
            path += i == 0 ? "M" : " L";
            // Millimetres, y downwards as SVG draws.
            path += number(loop[i].x * 1000, 4) + ' ' + number(height - loop[i].y * 1000, 4);
        }
        path += " Z ";
    }
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
    text += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
            number(width, 4) + "mm\" height=\"" + number(height, 4) + "mm\" viewBox=\"0 0 " +
            number(width, 4) + ' ' + number(height, 4) + "\">\n";
    // The even-odd rule leaves holes empty whatever the loop direction; trimmed drops the trailing
    // space after the last Z.
    text += "  <path fill=\"#000000\" fill-rule=\"evenodd\" stroke=\"none\" d=\"" + path.trimmed() +
            "\"/>\n";
    text += "</svg>\n";
    return text;
}

QByteArray DesignWriter::dxf(const DesignOutline& outline) {
    DxfText doc;
    QByteArray modelRecord, paperRecord;
    doc.pair(0, "SECTION");
    doc.pair(2, "TABLES");
    // Tables follow in a fixed order, each taking the next handles as written.
    doc.table(
        "VPORT",
        [&](const QByteArray& own) {
            doc.record("VPORT", own, "AcDbViewportTableRecord");
            doc.pair(2, "*ACTIVE");
            doc.pair(70, 0);
            const std::pair<int, double> view[] = {
                {10, 0}, {20, 0}, {11, 1},  {21, 1}, {12, 0}, {22, 0}, {13, 0}, {23, 0}, {14, 1},
                {24, 1}, {15, 1}, {25, 1},  {16, 0}, {26, 0}, {36, 1}, {17, 0}, {27, 0}, {37, 0},
                {40, 1}, {41, 1}, {42, 50}, {43, 0}, {44, 0}, {50, 0}, {51, 0}};
            for (const auto& [code, value] : view)
                doc.real(code, value);
            for (const auto& [code, value] : {std::pair{71, 0},
                                              {72, 100},
                                              {73, 1},
                                              {74, 3},
                                              {75, 0},
                                              {76, 0},
                                              {77, 0},
                                              {78, 0}})
                doc.pair(code, value);
        },
        1);
    doc.table(
        "LTYPE",
        [&](const QByteArray& own) {
            writeLineType(doc, own, "ByBlock", "");
            writeLineType(doc, own, "ByLayer", "");
            writeLineType(doc, own, "Continuous", "Solid line");
        },
        3);
    doc.table(
        "LAYER",
        [&](const QByteArray& own) {
            writeLayer(doc, own, "0", 7);
            writeLayer(doc, own, "DESIGN", 7);
        },
        2);
    doc.table(
        "STYLE",
        [&](const QByteArray& own) {
            doc.record("STYLE", own, "AcDbTextStyleTableRecord");
            doc.pair(2, "Standard");
            doc.pair(70, 0);
            doc.real(40, 0.0);
            doc.real(41, 1.0);
            doc.real(50, 0.0);
            doc.pair(71, 0);
            doc.real(42, 2.5);
            doc.pair(3, "txt");
            doc.pair(4, "");
        },
        1);
    doc.table(
        "VIEW", [](const QByteArray&) {}, 0);
    doc.table(
        "UCS", [](const QByteArray&) {}, 0);
    doc.table(
        "APPID",
        [&](const QByteArray& own) {
            doc.record("APPID", own, "AcDbRegAppTableRecord");
            doc.pair(2, "ACAD");
            doc.pair(70, 0);
        },
        1);
    doc.table(
        "DIMSTYLE",
        [&](const QByteArray& own) {
            doc.pair(100, "AcDbDimStyleTable");
            // DIMSTYLE writes its handle under code 105 itself instead of using record(). Its
            // subclass line is placed before the record type.
            doc.pair(0, "DIMSTYLE");
            doc.pair(105, doc.handle());
            doc.pair(330, own);
            doc.pair(100, "AcDbSymbolTableRecord");
            doc.pair(100, "AcDbDimStyleTableRecord");
            doc.pair(2, "Standard");
            doc.pair(70, 0);
        },
        1);
    doc.table(
        "BLOCK_RECORD",
        [&](const QByteArray& own) {
            // Captured just before record() takes the handle, so modelRecord and paperRecord equal
            // the handles the two records receive. The blocks and entities then name them as
            // owner.
            modelRecord = doc.nextHandle();
            doc.record("BLOCK_RECORD", own, "AcDbBlockTableRecord");
            doc.pair(2, "*Model_Space");
            paperRecord = doc.nextHandle();
            doc.record("BLOCK_RECORD", own, "AcDbBlockTableRecord");
            doc.pair(2, "*Paper_Space");
        },
        2);
    doc.pair(0, "ENDSEC");

    doc.pair(0, "SECTION");
    doc.pair(2, "BLOCKS");
    // The block entries are written after BLOCK_RECORD, so the record handles they need are
    // already set.
    writeBlock(doc, modelRecord, "*Model_Space", false);
    writeBlock(doc, paperRecord, "*Paper_Space", true);
    doc.pair(0, "ENDSEC");

    doc.pair(0, "SECTION");
    doc.pair(2, "ENTITIES");
    for (const DesignOutline::Loop& loop : outline.loops()) {
        doc.pair(0, "LWPOLYLINE");
        doc.pair(5, doc.handle());
        doc.pair(330, modelRecord);
        doc.pair(100, "AcDbEntity");
        doc.pair(8, "DESIGN");
        doc.pair(100, "AcDbPolyline");
        doc.pair(90, int(loop.size()));
        // Flag 1 closes the polyline, so the last point joins the first without repeating it. The
        // coordinates stay in metres, matching the header's units.
        doc.pair(70, 1);
        for (const DesignOutline::Point& p : loop) {
            doc.real(10, p.x);
            doc.real(20, p.y);
        }
    }
    doc.pair(0, "ENDSEC");

    doc.pair(0, "SECTION");
    doc.pair(2, "OBJECTS");
    // Both handles are taken first, so the root dictionary can point at the group dictionary
    // before it is written.
    const QByteArray root = doc.handle();
    const QByteArray groups = doc.handle();
    doc.pair(0, "DICTIONARY");
    doc.pair(5, root);
    doc.pair(330, "0");
    doc.pair(100, "AcDbDictionary");
    doc.pair(281, 1);
    doc.pair(3, "ACAD_GROUP");
    doc.pair(350, groups);
    doc.pair(0, "DICTIONARY");
    doc.pair(5, groups);
    doc.pair(330, root);
    doc.pair(100, "AcDbDictionary");
    doc.pair(281, 1);
    doc.pair(0, "ENDSEC");
    doc.pair(0, "EOF");

    // The header comes first but needs the next free handle, known only now.
    DxfText header;
    header.pair(0, "SECTION");
    header.pair(2, "HEADER");
    header.pair(9, "$ACADVER");
    header.pair(1, "AC1015");
    header.pair(9, "$HANDSEED");
    // The seed is one more than the last handle used anywhere in the document.
    header.pair(5, doc.nextHandle());
    // Drawing units: metres.
    header.pair(9, "$INSUNITS");
    header.pair(70, 6);
    header.pair(9, "$MEASUREMENT");
    header.pair(70, 1);
    header.pair(0, "ENDSEC");
    header.pair(0, "SECTION");
    header.pair(2, "CLASSES");
    header.pair(0, "ENDSEC");
    return header.text + doc.text;
}

QByteArray DesignWriter::stl(const DesignOutline& outline, const Frame& frame) {
    // The thickness in millimetres gives the height of the top cap; the bottom cap lies at z = 0.
    const double top = frame.thickness * 1000;
    const auto& triangles = outline.triangles();
    const auto& edges = outline.boundary();
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    QByteArray title("Strukta design, millimetres");
    // The binary header is exactly 80 bytes, padded with spaces.
    title.resize(80, ' ');
    out.writeRawData(title.constData(), 80);
    // Two cap facets for each triangle and two wall facets for each boundary edge; this must match
    // the facets written below.
    out << quint32(2 * triangles.size() + 2 * edges.size());

    const double up[3] = {0, 0, 1};
    const double down[3] = {0, 0, -1};
    for (const DesignOutline::Triangle& t : triangles) {
        const DesignOutline::Point corners[3] = {t.a, t.b, t.c};
        double v[3][3];
        for (int k = 0; k < 3; ++k) {
            v[k][0] = corners[k].x * 1000;
            v[k][1] = corners[k].y * 1000;
            v[k][2] = top;
        }
        appendFacet(out, up, v);
        // The bottom cap runs the other way round, so that it faces down.
        for (int k = 0; k < 3; ++k) {
            // Reversing the corners makes the bottom cap counter-clockwise when seen from below.
            v[k][0] = corners[2 - k].x * 1000;
            v[k][1] = corners[2 - k].y * 1000;
            v[k][2] = 0.0;
        }
        appendFacet(out, down, v);
    }
    for (const DesignOutline::Edge& e : edges) {
        // The solid lies left of the step, so the wall faces right of it.
        const double dx = e.to.x - e.from.x, dy = e.to.y - e.from.y;
        const double length = std::hypot(dx, dy);
        // The right-hand perpendicular of the step. An edge from (0,0) to (1,0) with the solid
        // above gets the normal (0, −1, 0).
        const double n[3] = {dy / length, -dx / length, 0};
        const double ax = e.from.x * 1000, ay = e.from.y * 1000;
        const double bx = e.to.x * 1000, by = e.to.y * 1000;
        // The two triangles split the wall rectangle, with corners ordered counter-clockwise when
        // seen from outside. The wall corners equal the cap corners, so the walls meet the caps
        // without gaps.
        const double lower[3][3] = {{ax, ay, 0}, {bx, by, 0}, {bx, by, top}};
        const double upper[3][3] = {{ax, ay, 0}, {bx, by, top}, {ax, ay, top}};
        appendFacet(out, n, lower);
        appendFacet(out, n, upper);
    }
    return data;
}

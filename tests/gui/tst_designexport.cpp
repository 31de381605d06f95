// Exported design files read back by independent readers: DXF through ezdxf, STL through
// admesh, SVG rendered by rsvg-convert; for hand-made patterns and for the converged half MBB
// beam written by the batch mode.

#include "design_export/designgrid.h"
#include "design_export/designoutline.h"
#include "design_export/designwriter.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

namespace {

// exitCode stays -1 when the program did not finish normally, and err then holds QProcess's error
// text.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// A non-empty dataHome replaces both XDG data and config homes, so the batch run reads and writes
// settings only there.
Run run(const QString& program, const QStringList& arguments, const QString& dataHome = {}) {
    QProcess process;
    if (!dataHome.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dataHome);
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    // Waits without a time limit. A failed start or a crash returns -1 with empty output.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return {-1, {}, process.errorString()};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

using Polygon = QList<QPointF>;

// Shoelace formula, positive for counter-clockwise loops. For the unit square (0,0), (1,0), (1,1),
// (0,1) the terms are 0, 1, 1, 0, so twice is 2 and the area is 1. Clockwise holes come out
// negative, so summing all loops gives the net area.
double signedArea(const Polygon& polygon) {
    double twice = 0.0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return twice / 2;
}

// Even-odd inside test over every loop.
bool inside(const QList<Polygon>& loops, const QPointF& p) {
    bool in = false;
    for (const Polygon& loop : loops) {
        // A ray from p towards +x flips the state at each crossed edge. A point in a hole crosses
        // both the outer loop and the hole, so it ends outside.
        for (qsizetype i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
            const QPointF& a = loop[i];
            const QPointF& b = loop[j];
            // An edge counts only if it straddles p's height, which also ensures a.y() ≠ b.y()
            // before the division.
            if ((a.y() > p.y()) != (b.y() > p.y()) &&
                p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
                in = !in;
        }
    }
    return in;
}

// What ezdxf reads from a DXF file.
struct Dxf {
    QString failure; // empty when read and audited without errors
    QList<Polygon> loops;
};

// The script exits with 2 on any entity that is not a closed LWPOLYLINE on layer DESIGN. Otherwise
// it prints the audit's error count and each loop's points as JSON.
Dxf readDxf(const QString& path) {
    static const char* const script = R"(
import json, sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
loops = []
for e in doc.modelspace():
    if e.dxftype() != 'LWPOLYLINE' or e.dxf.layer != 'DESIGN' or not e.closed:
        print('unexpected entity', e.dxftype(), e.dxf.layer, file=sys.stderr)
        sys.exit(2)
    loops.append([[p[0], p[1]] for p in e.get_points('xy')])
print(json.dumps({'errors': len(auditor.errors), 'loops': loops}))
)";
    const Run reader = run(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral("-c"), QLatin1String(script), path});
    if (reader.exitCode != 0)
        return {QStringLiteral("ezdxf: ") + reader.err, {}};
    const QJsonObject result = QJsonDocument::fromJson(reader.out.toUtf8()).object();
    Dxf dxf;
    // toInt(-1) counts an absent or unreadable error count as a failure. The loops are still read,
    // but the caller stops at the failure.
    if (result.value(QStringLiteral("errors")).toInt(-1) != 0)
        dxf.failure = QStringLiteral("ezdxf audit: ") + reader.out;
    for (const QJsonValue& loop : result.value(QStringLiteral("loops")).toArray()) {
        Polygon polygon;
        for (const QJsonValue& point : loop.toArray())
            polygon.append(
                QPointF(point.toArray().at(0).toDouble(), point.toArray().at(1).toDouble()));
        dxf.loops.append(polygon);
    }
    return dxf;
}

// What admesh finds in an STL file.
struct Stl {
    // The three counts stay negative when admesh's output lacks their line.
    QString failure;
    double volume = 0.0;
    int openFacets = -1;
    int reversed = -1;
};

Stl readStl(const QString& path) {
    const Run reader = run(QStringLiteral("admesh"), {path});
    if (reader.exitCode != 0)
        return {QStringLiteral("admesh: ") + reader.err};
    // Matches a label, a colon and a number anywhere in admesh's output, giving -1.0 when the
    // label is not found.
    auto value = [&reader](const char* label) {
        const QRegularExpression line(QLatin1String(label) +
                                      QStringLiteral("\\s*:\\s*(-?[0-9.]+)"));
        const QRegularExpressionMatch match = line.match(reader.out);
        return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
    };
    Stl stl;
    stl.volume = value("Volume");
    // Disconnected facets are what the checks below treat as open facets; every count must be 0
    // for a closed solid.
    stl.openFacets = int(value("Total disconnected facets"));
    stl.reversed = int(value("Facets reversed"));
    if (stl.volume < 0 || stl.openFacets < 0 || stl.reversed < 0)
        stl.failure = QStringLiteral("admesh said:\n") + reader.out;
    return stl;
}

// The share of the picture that rsvg-convert fills when rendering the SVG at the given size.
double svgFilledShare(const QString& path, const QSize& size, QString* failure) {
    const QString png = path + QStringLiteral(".png");
    const Run renderer =
        run(QStringLiteral("rsvg-convert"),
            {QStringLiteral("-w"), QString::number(size.width()), QStringLiteral("-h"),
             QString::number(size.height()), QStringLiteral("-o"), png, path});
    const QImage image(png);
    // A render that failed, or that left no PNG, gives an image whose size differs from the one
    // asked for.
    if (renderer.exitCode != 0 || image.size() != size) {
        *failure = QStringLiteral("rsvg-convert: ") + renderer.err;
        return -1.0;
    }
    qint64 filled = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            filled += qAlpha(image.pixel(x, y)) > 127 ? 1 : 0;
    }
    return double(filled) / (double(size.width()) * size.height());
}

// Checks of one design written in all three formats; empty when all hold. `area` is the
// outline's, `frame` the drawing, `tolerance` the relative error allowed for the solid's volume
// and the SVG's filled share.
QString checkFiles(const QString& stem, double area, int loops, const DesignWriter::Frame& frame,
                   double volumeTolerance, double shareTolerance) {
    const Dxf dxf = readDxf(stem + QStringLiteral(".dxf"));
    if (!dxf.failure.isEmpty())
        return dxf.failure;
    // The DXF must hold as many polylines as the outline has loops, one per loop.
    if (dxf.loops.size() != loops)
        return QStringLiteral("DXF: %1 polylines, %2 loops").arg(dxf.loops.size()).arg(loops);
    double dxfArea = 0.0;
    for (const Polygon& loop : dxf.loops) {
        dxfArea += signedArea(loop);
        // The solid lies left of every edge: outer loops run counter-clockwise, holes clockwise.
        for (qsizetype i = 0; i < loop.size(); ++i) {
            const QPointF a = loop[i], b = loop[(i + 1) % loop.size()];
            const QPointF d = b - a;
            const double length = std::hypot(d.x(), d.y());
            // Points 1e-6 m either side of the edge's midpoint along its unit normal (−dy, dx).
            // For a = (0,0) and b = (1,0), left is (0.5, 1e-6).
            const QPointF left = (a + b) / 2 + QPointF(-d.y(), d.x()) / length * 1e-6;
            const QPointF right = (a + b) / 2 - QPointF(-d.y(), d.x()) / length * 1e-6;
            if (!inside(dxf.loops, left) || inside(dxf.loops, right))
                return QStringLiteral("DXF: the edge from (%1, %2) does not have the solid "
                                      "on its left only")
                    .arg(a.x())
                    .arg(a.y());
        }
    }
    // Net area from the signed loops, allowed a relative error of 1e-9.
    if (std::abs(dxfArea - area) > 1e-9 * area)
        return QStringLiteral("DXF: area %1, outline %2").arg(dxfArea, 0, 'g', 12).arg(area);

    const Stl stl = readStl(stem + QStringLiteral(".stl"));
    if (!stl.failure.isEmpty())
        return stl.failure;
    // Expected volume in mm³: m² times 1e6 and m times 1e3. An area of 0.01 m² with 0.02 m
    // thickness gives 1e4 × 20 = 2e5 mm³.
    const double volume = area * 1e6 * frame.thickness * 1e3;
    if (stl.openFacets != 0 || stl.reversed != 0 ||
        std::abs(stl.volume - volume) > volumeTolerance * volume)
        return QStringLiteral("STL: %1 open facets, %2 reversed, volume %3 mm^3 for %4")
            .arg(stl.openFacets)
            .arg(stl.reversed)
            .arg(stl.volume, 0, 'g', 10)
            .arg(volume, 0, 'g', 10);

    // About 1000 pixels across, the picture keeping the drawing's proportions.
    const QSize size(1000, int(std::lround(1000 * frame.height / frame.width)));
    QString failure;
    const double share = svgFilledShare(stem + QStringLiteral(".svg"), size, &failure);
    if (share < 0)
        return failure;
    // The filled share expected is the outline's area over the drawing's. The MBB drawing of 3.5 ×
    // 1.5 m renders at 1000 × 429 pixels.
    const double expected = area / (frame.width * frame.height);
    if (std::abs(share - expected) > shareTolerance * expected)
        return QStringLiteral("SVG: %1 of the picture filled, %2 expected")
            .arg(share)
            .arg(expected);
    return {};
}

// Path of a bundled example project below the directory named by STRUKTA_EXAMPLES_DIR.
QString example(const char* name) {
    return QStringLiteral(STRUKTA_EXAMPLES_DIR "/") + QLatin1String(name);
}

} // namespace

class TestDesignExport : public QObject {
    Q_OBJECT
private slots:
    void patternsReadBack_data();
    void patternsReadBack();
    void unknownSuffixAndUnwritableFileFail();
    void batchExportsTheConvergedMbbBeam();
};

void TestDesignExport::patternsReadBack_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("smooth");
    // '#' is a solid cell and '.' a void, with the first string as the top row.
    QTest::newRow("ring with a hole") << QStringList{"....", ".###", ".#.#", ".###"} << false;
    // Solid cells that touch only at corners, where separate loops meet at shared vertices.
    QTest::newRow("plates meeting at corners")
        << QStringList{"#.#.", ".#..", "#.##", "...#"} << false;
    // The void in the middle meets the outside void only at a corner.
    QTest::newRow("hole touching the outside") << QStringList{"##.", "#.#", "###"} << false;
    QTest::newRow("smoothed members")
        << QStringList{"##....##", "###..###", ".######.", "..####..", "..####..", ".##..##."}
        << true;
}

void TestDesignExport::patternsReadBack() {
    QFETCH(QStringList, rows);
    QFETCH(bool, smooth);
    // Plates of 5 cm in a drawing 10 cm larger on the right and the top, 2 cm thick.
    const double spacing = 0.05;
    DesignGrid grid(int(rows.first().size()), int(rows.size()), spacing, 0.0, 0.0);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c)
            grid.setSolid(c, int(rows.size()) - 1 - r, rows[r][c] == QLatin1Char('#'));
    }
    // Width, height and thickness in metres: a 4 × 4 pattern gives 0.3 × 0.3 × 0.02.
    const DesignWriter::Frame frame{grid.columns() * spacing + 0.1, grid.rows() * spacing + 0.1,
                                    0.02};
    const DesignOutline outline =
        smooth ? DesignOutline::smoothed(grid) : DesignOutline::exact(grid);
    // An exact outline covers whole cells: the ring's 8 solid cells give 8 × 0.0025 = 0.02 m².
    // Smoothing changes the area, so it is not compared.
    if (!smooth)
        QCOMPARE(outline.area(), grid.solidCount() * spacing * spacing);
    QTemporaryDir dir;
    const QString stem = dir.filePath(QStringLiteral("design"));
    // Each file's format follows its suffix; unknownSuffixAndUnwritableFileFail checks that other
    // suffixes are refused.
    for (const char* suffix : {".svg", ".dxf", ".stl"}) {
        QString error;
        QVERIFY2(DesignWriter::write(outline, frame, stem + QLatin1String(suffix), &error),
                 qPrintable(error));
    }
    const QString failure =
        checkFiles(stem, outline.area(), int(outline.loops().size()), frame, 1e-3, 0.01);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestDesignExport::unknownSuffixAndUnwritableFileFail() {
    DesignGrid grid(1, 1, 0.1);
    grid.setSolid(0, 0, true);
    const DesignOutline outline = DesignOutline::exact(grid);
    QTemporaryDir dir;
    QString error;
    // A suffix other than the three is refused, and the message lists those accepted.
    QVERIFY(!DesignWriter::write(outline, {0.1, 0.1, 1.0}, dir.filePath("design.png"), &error));
    QVERIFY2(error.contains(QStringLiteral(".svg, .dxf or .stl")), qPrintable(error));
    // A directory that does not exist gives a "cannot write" error, and no file is left at that
    // path.
    QVERIFY(
        !DesignWriter::write(outline, {0.1, 0.1, 1.0}, dir.filePath("missing/design.dxf"), &error));
    QVERIFY2(error.startsWith(QStringLiteral("cannot write ")), qPrintable(error));
    QVERIFY(!QFileInfo::exists(dir.filePath("missing/design.dxf")));
}

namespace {
// The half MBB beam optimized by the batch mode, its design exported to stem.dxf, .stl and .svg.
struct MbbExport {
    // The last reported area and loop count. reports counts the export lines, and sameFigures
    // turns false if any report differs from the one before it.
    Run batch;
    double area = 0.0;
    int loops = 0;
    int reports = 0;
    bool sameFigures = true;
};

// Passes --export-design once per format, then reads each "Design exported to" line of the batch
// output.
MbbExport exportMbb(const QString& home, const QString& stem, bool smooth) {
    QStringList arguments{QStringLiteral("--batch"), example("mbb.xml"),
                          QStringLiteral("--optimize")};
    if (smooth)
        arguments << QStringLiteral("--smooth");
    for (const char* suffix : {".dxf", ".stl", ".svg"})
        arguments << QStringLiteral("--export-design") << stem + QLatin1String(suffix);
    MbbExport result;
    result.batch = run(QStringLiteral(STRUKTA_EXE), arguments, home);
    static const QRegularExpression report(QStringLiteral(
        "Design exported to (\\S+): area (\\S+) m\\^2, (\\d+) loops?, (\\d+) islands?"));
    QRegularExpressionMatchIterator reports = report.globalMatch(result.batch.out);
    while (reports.hasNext()) {
        const QRegularExpressionMatch match = reports.next();
        const double area = match.captured(2).toDouble();
        const int loops = match.captured(3).toInt();
        // Compares from the second report on with the figures kept from the previous one, then
        // keeps the new ones.
        if (result.reports++ > 0 && (area != result.area || loops != result.loops))
            result.sameFigures = false;
        result.area = area;
        result.loops = loops;
    }
    return result;
}
} // namespace

void TestDesignExport::batchExportsTheConvergedMbbBeam() {
    // The drawing is 700 x 300 units of 5 mm; plates are 1 m thick.
    const DesignWriter::Frame frame{3.5, 1.5, 1.0};
    QTemporaryDir home;
    const MbbExport exact = exportMbb(home.path(), home.filePath(QStringLiteral("mbb")), false);
    QVERIFY2(exact.batch.exitCode == 0, qPrintable(exact.batch.err));
    // One report per exported file, all with the same area and loop count.
    QCOMPARE(exact.reports, 3);
    QVERIFY(exact.sameFigures);

    // The area is a whole number of 5 cm plates, as many as the final volume fraction of the
    // 60 x 20 plates says.
    const double plates = exact.area / (0.05 * 0.05);
    QVERIFY2(std::abs(plates - std::round(plates)) < 1e-9 * plates, qPrintable(exact.batch.out));
    // The last "volume fraction" in the output is taken as the final one.
    static const QRegularExpression fractionLine(QStringLiteral("volume fraction (\\S+),"));
    QRegularExpressionMatchIterator fractions = fractionLine.globalMatch(exact.batch.out);
    double fraction = 0.0;
    while (fractions.hasNext())
        fraction = fractions.next().captured(1).toDouble();
    // 1200 is the 60 × 20 plates, so the plate count must lie within one plate of fraction × 1200.
    QVERIFY2(
        std::abs(plates - fraction * 1200) < 1.0,
        qPrintable(QStringLiteral("%1 plates at volume fraction %2").arg(plates).arg(fraction)));
    QString failure = checkFiles(home.filePath(QStringLiteral("mbb")), exact.area, exact.loops,
                                 frame, 1e-5, 0.01);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // A second home keeps the smoothed run's files and settings apart from the exact run's.
    QTemporaryDir smoothHome;
    const MbbExport smoothed =
        exportMbb(smoothHome.path(), smoothHome.filePath(QStringLiteral("mbb")), true);
    QVERIFY2(smoothed.batch.exitCode == 0, qPrintable(smoothed.batch.err));
    QCOMPARE(smoothed.reports, 3);
    QVERIFY(smoothed.sameFigures);
    // Smoothing trims the staircases' corners and fills their notches: about the same area.
    QVERIFY2(
        std::abs(smoothed.area - exact.area) < 0.1 * exact.area,
        qPrintable(QStringLiteral("smoothed %1, exact %2").arg(smoothed.area).arg(exact.area)));
    failure = checkFiles(smoothHome.filePath(QStringLiteral("mbb")), smoothed.area, smoothed.loops,
                         frame, 1e-5, 0.01);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// Runs without a GUI application, which is enough for QImage and QProcess.
QTEST_GUILESS_MAIN(TestDesignExport)
#include "tst_designexport.moc"

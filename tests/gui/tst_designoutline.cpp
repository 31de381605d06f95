// Outlines of the solid region of plain cell grids: exact loops of hand-made plate patterns and
// smoothed contours against hand-computed loops, the loop conventions on many random designs,
// and the solid parts that touch no constraint.

#include "design_export/designgrid.h"
#include "design_export/designoutline.h"

#include <QtTest>

#include <algorithm>
#include <map>
#include <random>
#include <set>

using Loop = DesignOutline::Loop;
using Loops = QList<Loop>;
Q_DECLARE_METATYPE(Loops)

namespace {

// A grid of unit cells from rows of text, the top row first: '#' solid, '.' void, 'F' a solid
// cell whose bottom left corner is constrained.
DesignGrid gridOf(const QStringList& rows) {
    DesignGrid grid(int(rows.first().size()), int(rows.size()), 1.0);
    for (int r = 0; r < rows.size(); ++r) {
        const int row = int(rows.size()) - 1 - r;
        for (int c = 0; c < rows[r].size(); ++c) {
            grid.setSolid(c, row, rows[r][c] != QLatin1Char('.'));
            if (rows[r][c] == QLatin1Char('F'))
                grid.setFixedNode(c, row);
        }
    }
    return grid;
}

Loop loop(std::initializer_list<std::pair<double, double>> points) {
    Loop result;
    for (const auto& [x, y] : points)
        result.push_back({x, y});
    return result;
}

// Loops compared regardless of where each starts and of their order; the direction counts.
std::vector<Loop> canonical(const std::vector<Loop>& loops) {
    std::vector<Loop> result;
    for (Loop l : loops) {
        const auto first = std::min_element(l.begin(), l.end(), [](const auto& a, const auto& b) {
            return std::pair(a.x, a.y) < std::pair(b.x, b.y);
        });
        std::rotate(l.begin(), first, l.end());
        result.push_back(l);
    }
    std::sort(result.begin(), result.end(), [](const Loop& a, const Loop& b) {
        return std::pair(a[0].x, a[0].y) < std::pair(b[0].x, b[0].y) ||
               (a[0] == b[0] && a.size() < b.size());
    });
    return result;
}

QString text(const std::vector<Loop>& loops) {
    QStringList parts;
    for (const Loop& l : loops) {
        QStringList points;
        for (const auto& p : l)
            points << QStringLiteral("(%1,%2)").arg(p.x).arg(p.y);
        parts << points.join(' ');
    }
    return parts.join(QStringLiteral(" | "));
}

double cross(const DesignOutline::Point& o, const DesignOutline::Point& a,
             const DesignOutline::Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Whether two segments share a point other than a common end.
bool segmentsMeet(const DesignOutline::Point& a, const DesignOutline::Point& b,
                  const DesignOutline::Point& c, const DesignOutline::Point& d) {
    const double d1 = cross(a, b, c), d2 = cross(a, b, d);
    const double d3 = cross(c, d, a), d4 = cross(c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    // Touching or overlapping: a point of one segment lies on the other, other than a shared end.
    auto onSegment = [](const auto& p, const auto& q, const auto& r) {
        return cross(p, q, r) == 0 && std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) &&
               std::min(p.y, q.y) <= r.y && r.y <= std::max(p.y, q.y);
    };
    auto shared = [&](const auto& p) { return p == a || p == b; };
    return (onSegment(a, b, c) && !shared(c)) || (onSegment(a, b, d) && !shared(d)) ||
           (onSegment(c, d, a) && !(a == c || a == d)) ||
           (onSegment(c, d, b) && !(b == c || b == d));
}

// The loop conventions every outline keeps; an empty string when it keeps them.
// The triangles may differ from the loops by the tiny steps that part touching parts.
QString conventionFault(const DesignOutline& outline, double spacing) {
    double triangles = 0.0;
    for (const auto& t : outline.triangles())
        triangles += cross(t.a, t.b, t.c) / 2;
    if (std::abs(triangles - outline.area()) >
        1e-3 * spacing * spacing * double(outline.loops().size()) + 1e-12)
        return QStringLiteral("loops enclose %1, triangles cover %2")
            .arg(outline.area())
            .arg(triangles);
    std::vector<std::pair<DesignOutline::Point, DesignOutline::Point>> edges;
    // Points where loops touch may continue a straight run.
    std::map<std::pair<double, double>, int> loopsThrough;
    for (const Loop& l : outline.loops()) {
        for (const auto& p : l)
            ++loopsThrough[{p.x, p.y}];
    }
    for (const Loop& l : outline.loops()) {
        if (l.size() < 3)
            return QStringLiteral("a loop of %1 points").arg(l.size());
        std::set<std::pair<double, double>> seen;
        for (std::size_t i = 0; i < l.size(); ++i) {
            if (!seen.insert({l[i].x, l[i].y}).second)
                return QStringLiteral("a loop passes (%1,%2) twice").arg(l[i].x).arg(l[i].y);
            const auto& prev = l[(i + l.size() - 1) % l.size()];
            const auto& next = l[(i + 1) % l.size()];
            if (std::abs(cross(prev, l[i], next)) < 1e-12 && loopsThrough[{l[i].x, l[i].y}] < 2)
                return QStringLiteral("(%1,%2) lies on a straight run").arg(l[i].x).arg(l[i].y);
            edges.push_back({l[i], next});
        }
    }
    for (std::size_t i = 0; i < edges.size(); ++i) {
        for (std::size_t j = i + 1; j < edges.size(); ++j) {
            if (segmentsMeet(edges[i].first, edges[i].second, edges[j].first, edges[j].second))
                return QStringLiteral("edges from (%1,%2) and (%3,%4) meet")
                    .arg(edges[i].first.x)
                    .arg(edges[i].first.y)
                    .arg(edges[j].first.x)
                    .arg(edges[j].first.y);
        }
    }
    // A solid built from the triangles (top and bottom) and walls along the boundary steps is
    // closed: every directed side of the top has its reverse exactly once, from a neighbouring
    // triangle or from the wall.
    std::map<std::pair<std::pair<double, double>, std::pair<double, double>>, int> sides;
    auto key = [](const DesignOutline::Point& p) { return std::pair(p.x, p.y); };
    for (const auto& t : outline.triangles()) {
        ++sides[{key(t.a), key(t.b)}];
        ++sides[{key(t.b), key(t.c)}];
        ++sides[{key(t.c), key(t.a)}];
    }
    // A point where two boundary steps start would carry a vertical wall edge of four faces.
    std::map<std::pair<double, double>, int> stepsFrom;
    for (const auto& e : outline.boundary()) {
        ++sides[{key(e.to), key(e.from)}];
        if (++stepsFrom[key(e.from)] > 1)
            return QStringLiteral("two walls start at (%1,%2)").arg(e.from.x).arg(e.from.y);
    }
    for (const auto& [side, count] : sides) {
        const auto reverse = sides.find({side.second, side.first});
        if (count != 1 || reverse == sides.end() || reverse->second != 1)
            return QStringLiteral("the solid is open at (%1,%2)")
                .arg(side.first.first)
                .arg(side.first.second);
    }
    return {};
}

} // namespace

class TestDesignOutline : public QObject {
    Q_OBJECT
private slots:
    void exactLoopsOfPlatePatterns_data();
    void exactLoopsOfPlatePatterns();
    void smoothedLoops_data();
    void smoothedLoops();
    void randomDesignsKeepTheLoopConventions();
    void islandsAreThePartsWithoutConstraint();
};

void TestDesignOutline::exactLoopsOfPlatePatterns_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<Loops>("expected");
    QTest::newRow("single plate") << QStringList{"#"}
                                  << Loops{loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}})};
    QTest::newRow("L") << QStringList{"#.", "##"}
                       << Loops{loop({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}})};
    QTest::newRow("ring with a hole")
        << QStringList{"###", "#.#", "###"}
        << Loops{loop({{0, 0}, {3, 0}, {3, 3}, {0, 3}}), loop({{1, 1}, {1, 2}, {2, 2}, {2, 1}})};
    QTest::newRow("two plates meeting at a corner")
        << QStringList{"#.", ".#"}
        << Loops{loop({{0, 1}, {1, 1}, {1, 2}, {0, 2}}), loop({{1, 0}, {2, 0}, {2, 1}, {1, 1}})};
    QTest::newRow("checkerboard") << QStringList{"#.#", ".#.", "#.#"}
                                  << Loops{loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                                           loop({{0, 2}, {1, 2}, {1, 3}, {0, 3}}),
                                           loop({{1, 1}, {2, 1}, {2, 2}, {1, 2}}),
                                           loop({{2, 0}, {3, 0}, {3, 1}, {2, 1}}),
                                           loop({{2, 2}, {3, 2}, {3, 3}, {2, 3}})};
    // One part whose hole touches the outside at a corner: an outer loop and a hole, each
    // passing the corner once.
    QTest::newRow("hole touching the outside")
        << QStringList{"##.", "#.#", "###"}
        << Loops{loop({{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 3}, {0, 3}}),
                 loop({{1, 1}, {1, 2}, {2, 2}, {2, 1}})};
    // Two L parts closing a ring at two corners.
    QTest::newRow("ring of two parts")
        << QStringList{"##.", "#.#", ".##"}
        << Loops{loop({{0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {0, 3}}),
                 loop({{1, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}})};
    QTest::newRow("nothing solid") << QStringList{"..", ".."} << Loops{};
}

void TestDesignOutline::exactLoopsOfPlatePatterns() {
    QFETCH(QStringList, rows);
    QFETCH(Loops, expected);
    const DesignGrid grid = gridOf(rows);
    const DesignOutline outline = DesignOutline::exact(grid);
    const std::vector<Loop> want = canonical({expected.begin(), expected.end()});
    QCOMPARE(text(canonical(outline.loops())), text(want));
    QCOMPARE(outline.area(), double(grid.solidCount()));
    QCOMPARE(conventionFault(outline, 1.0), QString());
}

void TestDesignOutline::smoothedLoops_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<Loops>("expected");
    // Clipped to the grid: a full block keeps its edges.
    QTest::newRow("full block") << QStringList{"####", "####"}
                                << Loops{loop({{0, 0}, {4, 0}, {4, 2}, {0, 2}})};
    // A two-plate staircase becomes a straight band (the mid-points of its steps).
    QTest::newRow("diagonal member") << QStringList{"##..", "###.", ".###", "..##"}
                                     << Loops{loop({{0, 2},
                                                    {1, 1.5},
                                                    {1.5, 1},
                                                    {2, 0},
                                                    {4, 0},
                                                    {4, 2},
                                                    {3, 2.5},
                                                    {2.5, 3},
                                                    {2, 4},
                                                    {0, 4}})};
    // A lone plate has no node at half density or more.
    QTest::newRow("lone plate") << QStringList{"...", ".#.", "..."} << Loops{};
    // One-plate holes close up.
    QTest::newRow("ring with a hole")
        << QStringList{"###", "#.#", "###"} << Loops{loop({{0, 0}, {3, 0}, {3, 3}, {0, 3}})};
}

void TestDesignOutline::smoothedLoops() {
    QFETCH(QStringList, rows);
    QFETCH(Loops, expected);
    const DesignOutline outline = DesignOutline::smoothed(gridOf(rows));
    const std::vector<Loop> want = canonical({expected.begin(), expected.end()});
    QCOMPARE(text(canonical(outline.loops())), text(want));
    QCOMPARE(conventionFault(outline, 1.0), QString());
}

void TestDesignOutline::randomDesignsKeepTheLoopConventions() {
    // Sparse and dense random designs meet every corner configuration, saddles and touching
    // parts included.
    std::mt19937 random(17);
    for (int sample = 0; sample < 300; ++sample) {
        const double density = sample % 3 == 0 ? 0.35 : (sample % 3 == 1 ? 0.5 : 0.65);
        std::bernoulli_distribution solid(density);
        DesignGrid grid(9, 7, 0.05, 1.25, -0.5);
        for (int r = 0; r < grid.rows(); ++r) {
            for (int c = 0; c < grid.columns(); ++c)
                grid.setSolid(c, r, solid(random));
        }
        const DesignOutline exact = DesignOutline::exact(grid);
        const DesignOutline smoothed = DesignOutline::smoothed(grid);
        const QString fault = conventionFault(exact, grid.spacing());
        QVERIFY2(fault.isEmpty(),
                 qPrintable(QStringLiteral("exact, sample %1: %2").arg(sample).arg(fault)));
        const double plates = grid.solidCount() * grid.spacing() * grid.spacing();
        QVERIFY2(std::abs(exact.area() - plates) <= 1e-9 * plates,
                 qPrintable(QStringLiteral("sample %1: area %2, plates %3")
                                .arg(sample)
                                .arg(exact.area())
                                .arg(plates)));
        const QString smoothFault = conventionFault(smoothed, grid.spacing());
        QVERIFY2(
            smoothFault.isEmpty(),
            qPrintable(QStringLiteral("smoothed, sample %1: %2").arg(sample).arg(smoothFault)));
    }
}

void TestDesignOutline::islandsAreThePartsWithoutConstraint() {
    // Parts joined through a corner are one part (they share a node, as the elements do).
    const DesignGrid grid = gridOf({"#..##", ".#...", "F..#.", "#...."});
    const std::vector<DesignGrid::Part> parts = grid.parts();
    QCOMPARE(int(parts.size()), 3);
    std::vector<DesignGrid::Part> islands;
    for (const auto& part : parts) {
        if (!part.fixed)
            islands.push_back(part);
    }
    QCOMPARE(int(islands.size()), 2);
    std::sort(islands.begin(), islands.end(),
              [](const auto& a, const auto& b) { return a.cells.size() < b.cells.size(); });
    QCOMPARE(int(islands[0].cells.size()), 1);
    QCOMPARE(islands[0].minX, 3.0);
    QCOMPARE(islands[0].maxY, 2.0);
    QCOMPARE(int(islands[1].cells.size()), 2);
    QCOMPARE(islands[1].minX, 3.0);
    QCOMPARE(islands[1].maxX, 5.0);
    const DesignGrid kept = grid.without(islands);
    QCOMPARE(kept.solidCount(), 4);
    QCOMPARE(int(DesignOutline::exact(kept).loops().size()), 3);
}

QTEST_APPLESS_MAIN(TestDesignOutline)
#include "tst_designoutline.moc"

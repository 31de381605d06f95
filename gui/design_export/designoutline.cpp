/*
 * Turns the solid cells of a DesignGrid into a DesignOutline. Both exact and smoothed feed
 * counter-clockwise polygons over shared vertices into a Builder, which splits them into
 * triangles. Builder::finish finds the boundary as the triangle sides that have no reversed twin.
 * It gives each wedge meeting at a pinch point its own nudged copy of that point, so the triangles
 * and edges form a closed solid. It then traces the unmoved boundary into loops, cuts them at
 * repeated points and merges collinear points. Vertices are keyed by exact coordinates, so a
 * corner is shared only when every user computes it with the same arithmetic.
 */
#include "design_export/designoutline.h"

#include "design_export/designgrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

using Point = DesignOutline::Point;

namespace {

// Twice the signed area of the triangle o, a, b, positive when the turn from a to b about o is
// counter-clockwise; for o(0,0), a(1,0), b(0,1) it gives 1.
double cross(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Whether b lies on the straight line from a to c, between them.
bool passesStraight(const Point& a, const Point& b, const Point& c) {
    // The collinearity test is scaled by the lengths of both steps, so it works at any size. The
    // positive dot product rejects a step that turns back: for a(0,0), b(1,0), c(2,0) it holds,
    // but for c(0,0) it fails, so the tip of a spike stays.
    const double ux = b.x - a.x, uy = b.y - a.y;
    const double vx = c.x - b.x, vy = c.y - b.y;
    const double scale = std::hypot(ux, uy) * std::hypot(vx, vy);
    return std::abs(ux * vy - uy * vx) <= 1e-9 * scale && ux * vx + uy * vy > 0.0;
}

// Drops every point that only continues a straight run of the loop, except the points where
// parts touch: those stay corners of every loop through them.
void mergeCollinear(DesignOutline::Loop& loop, const std::set<std::pair<double, double>>& keep) {
    // Passes repeat until one removes nothing, and stop at three points so a triangle always
    // survives.
    bool changed = true;
    while (changed && loop.size() > 3) {
        changed = false;
        for (std::size_t i = 0; i < loop.size() && loop.size() > 3; ++i) {
            const std::size_t n = loop.size();
            // Kept points are matched by exact coordinates, which finish takes from the same
            // vertex table as the loop points.
            if (!keep.count({loop[i].x, loop[i].y}) &&
                passesStraight(loop[(i + n - 1) % n], loop[i], loop[(i + 1) % n])) {
                loop.erase(loop.begin() + std::ptrdiff_t(i));
                changed = true;
                // Re-examines the point that moved into slot i, whose neighbour has just changed.
                // At i == 0 the unsigned wrap is undone by the loop's ++i.
                --i;
            }
        }
    }
}

} // namespace

// Collects the region as triangles over shared vertices, then traces its boundary.
class DesignOutline::Builder {
public:
    // How far touching parts' shared points are moved apart for the solid.
    explicit Builder(double nudge) : nudge(nudge) {}

    // Returns the existing id for a point already seen, so neighbouring cells share corner ids and
    // their common sides later cancel. New ids follow insertion order and index into vertices.
    int vertex(const Point& p) {
        const auto [it, added] = index.try_emplace({p.x, p.y}, int(vertices.size()));
        if (added)
            vertices.push_back(p);
        return it->second;
    }

    // A convex counter-clockwise polygon; repeated points and zero-area triangles are dropped,
    // so pieces that shrink to a point or a line leave nothing behind.
    void addPolygon(std::vector<int> ids) {
        // Consecutive duplicates come from crossings snapped onto a corner; for example {5, 5, 7,
        // 9} becomes {5, 7, 9}.
        std::vector<int> clean;
        for (int id : ids) {
            if (clean.empty() || clean.back() != id)
                clean.push_back(id);
        }
        // Removes a closing repeat of the first id, which would otherwise add a degenerate last
        // triangle.
        while (clean.size() > 1 && clean.front() == clean.back())
            clean.pop_back();
        // Fans from the first point. Only triangles with strictly positive area are kept, so
        // collinear or clockwise pieces add nothing.
        for (std::size_t k = 1; k + 1 < clean.size(); ++k) {
            if (cross(vertices[clean[0]], vertices[clean[k]], vertices[clean[k + 1]]) > 0.0)
                triangles.push_back({clean[0], clean[k], clean[k + 1]});
        }
    }

    DesignOutline finish();

private:
    static std::vector<std::pair<int, int>>
    boundaryOf(const std::vector<std::array<int, 3>>& triangles);
    std::vector<std::array<int, 3>>
    separateTouchingParts(const std::vector<std::pair<int, int>>& edges);
    std::vector<std::vector<int>> traceLoops(const std::vector<std::pair<int, int>>& edges) const;

    // Indexed by vertex id. separateTouchingParts appends nudged copies here, after all ids from
    // vertex() are handed out.
    std::vector<Point> vertices;
    // Exact coordinate pair to id, used only by vertex(); the nudged copies are never entered
    // here.
    std::map<std::pair<double, double>, int> index;
    std::vector<std::array<int, 3>> triangles;
    double nudge;
};

std::vector<std::vector<int>>
DesignOutline::Builder::traceLoops(const std::vector<std::pair<int, int>>& edges) const {
    // Each boundary point mapped to the edges leaving it; a point left by several edges is where
    // parts touch.
    std::unordered_multimap<int, std::size_t> outgoing;
    for (std::size_t e = 0; e < edges.size(); ++e)
        outgoing.emplace(edges[e].first, e);
    std::vector<char> used(edges.size(), 0);

    std::vector<std::vector<int>> traced;
    // Every unused edge starts a new walk, so each edge ends up in exactly one traced loop.
    for (std::size_t start = 0; start < edges.size(); ++start) {
        if (used[start])
            continue;
        std::vector<int> loop;
        std::size_t e = start;
        do {
            used[e] = 1;
            const auto [from, to] = edges[e];
            loop.push_back(from);
            // Where several boundary steps leave a point (parts meeting there), take the one
            // turning furthest left: it keeps to the solid on the left of the step just made.
            const Point& a = vertices[from];
            const Point& b = vertices[to];
            std::size_t best = edges.size();
            // Below any atan2 result, which lies in [-π, π], so the first candidate always wins.
            double bestTurn = -10.0;
            const auto range = outgoing.equal_range(to);
            for (auto it = range.first; it != range.second; ++it) {
                // The start edge stays eligible, so the walk can close onto it.
                if (used[it->second] && it->second != start)
                    continue;
                const Point& c = vertices[edges[it->second].second];
                // The turn is atan2 of the cross and dot products of (b − a) and (c − b). Heading
                // (1,0) at b(1,0), c(1,1) gives π/2, c(2,0) gives 0 and c(1,−1) gives −π/2; the
                // largest wins.
                const double turn =
                    std::atan2(cross(b, Point{b.x + (b.x - a.x), b.y + (b.y - a.y)}, c),
                               (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y));
                if (turn > bestTurn) {
                    bestTurn = turn;
                    best = it->second;
                }
            }
            // No unused edge leaves this point; the open chain is kept as traced and is filtered
            // below.
            if (best == edges.size())
                break;
            e = best;
        } while (e != start);
        traced.push_back(std::move(loop));
    }

    // A loop that passes a point twice is cut there into two loops, each passing it once.
    std::vector<std::vector<int>> result;
    // Pieces go back on the stack until none repeats a point. Loops that are left with fewer than
    // three points are dropped.
    while (!traced.empty()) {
        std::vector<int> loop = std::move(traced.back());
        traced.pop_back();
        std::unordered_map<int, std::size_t> seen;
        bool cut = false;
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const auto [it, added] = seen.try_emplace(loop[i], i);
            if (added)
                continue;
            const auto first = loop.begin() + std::ptrdiff_t(it->second);
            const auto second = loop.begin() + std::ptrdiff_t(i);
            // For ids [4,5,6,4,7,8], the repeat at slot 3 splits off [4,5,6] and leaves [4,7,8],
            // each holding 4 once.
            traced.emplace_back(first, second);
            loop.erase(first, second);
            traced.push_back(std::move(loop));
            cut = true;
            break;
        }
        if (!cut && loop.size() >= 3)
            result.push_back(std::move(loop));
    }
    return result;
}

std::vector<std::pair<int, int>>
DesignOutline::Builder::boundaryOf(const std::vector<std::array<int, 3>>& triangles) {
    // A boundary step is a triangle side whose reverse no other triangle has.
    std::map<std::pair<int, int>, int> sides;
    // Sides are counted directed. Two counter-clockwise triangles sharing a side hold it in
    // opposite directions, so inner sides find their reverse.
    for (const auto& t : triangles) {
        for (int k = 0; k < 3; ++k)
            ++sides[{t[k], t[(k + 1) % 3]}];
    }
    std::vector<std::pair<int, int>> edges;
    // The std::map orders edges by (from, to), so the output does not depend on hashing. A side is
    // emitted as many times as it occurs.
    for (const auto& [side, count] : sides) {
        if (sides.find({side.second, side.first}) == sides.end()) {
            for (int k = 0; k < count; ++k)
                edges.push_back(side);
        }
    }
    return edges;
}

std::vector<std::array<int, 3>>
DesignOutline::Builder::separateTouchingParts(const std::vector<std::pair<int, int>>& edges) {
    // Where the boundary leaves a point more than once, parts of the region (wedges) touch there
    // and a solid would have an edge shared by four faces. Each wedge gets its own copy of the
    // point, moved a tiny step into the wedge.
    std::map<int, int> leaving;
    // A point left by more than one boundary edge is where separate wedges of the region meet.
    for (const auto& edge : edges)
        ++leaving[edge.first];
    // Works on a copy, so the triangles used for tracing loops keep the original shared point.
    std::vector<std::array<int, 3>> result = triangles;
    std::map<int, std::vector<std::size_t>> trianglesAt;
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (int corner : triangles[t]) {
            const auto it = leaving.find(corner);
            if (it != leaving.end() && it->second > 1)
                trianglesAt[corner].push_back(t);
        }
    }
    for (const auto& [point, around] : trianglesAt) {
        // Wedges: triangles at the point joined through a shared side from the point.
        std::vector<int> wedge(around.size(), -1);
        int wedges = 0;
        // Flood fill: two triangles at the point that share two corners share a side through it
        // and belong to the same wedge.
        for (std::size_t seed = 0; seed < around.size(); ++seed) {
            if (wedge[seed] >= 0)
                continue;
            std::vector<std::size_t> stack{seed};
            wedge[seed] = wedges;
            while (!stack.empty()) {
                const auto& a = triangles[around[stack.back()]];
                stack.pop_back();
                for (std::size_t other = 0; other < around.size(); ++other) {
                    if (wedge[other] >= 0)
                        continue;
                    const auto& b = triangles[around[other]];
                    int shared = 0;
                    for (int x : a)
                        shared += std::find(b.begin(), b.end(), x) != b.end() ? 1 : 0;
                    if (shared == 2) {
                        wedge[other] = wedges;
                        stack.push_back(other);
                    }
                }
            }
            ++wedges;
        }
        // Each wedge, including the first, gets a copy moved nudge along the sum of its corners'
        // offsets, which points into the wedge. For two cells touching diagonally, each copy moves
        // spacing·1e-4 into its own cell.
        const Point p = vertices[point];
        for (int w = 0; w < wedges; ++w) {
            double dx = 0.0, dy = 0.0;
            for (std::size_t k = 0; k < around.size(); ++k) {
                if (wedge[k] != w)
                    continue;
                for (int x : triangles[around[k]]) {
                    dx += vertices[x].x - p.x;
                    dy += vertices[x].y - p.y;
                }
            }
            const double length = std::hypot(dx, dy);
            const int copy = int(vertices.size());
            vertices.push_back({p.x + nudge * dx / length, p.y + nudge * dy / length});
            for (std::size_t k = 0; k < around.size(); ++k) {
                if (wedge[k] != w)
                    continue;
                for (int& x : result[around[k]]) {
                    if (x == point)
                        x = copy;
                }
            }
        }
    }
    return result;
}

// The original boundary drives both the separation and the loops. The solid's edges are recomputed
// from the separated triangles, so they use the copied vertices exactly as the triangle list does.
DesignOutline DesignOutline::Builder::finish() {
    DesignOutline outline;
    const std::vector<std::pair<int, int>> edges = boundaryOf(triangles);
    const std::vector<std::array<int, 3>> solid = separateTouchingParts(edges);
    for (const auto& t : solid)
        outline.triangleList.push_back({vertices[t[0]], vertices[t[1]], vertices[t[2]]});
    for (const auto& [from, to] : boundaryOf(solid))
        outline.edgeList.push_back({vertices[from], vertices[to]});

    std::map<int, int> leaving;
    std::set<std::pair<double, double>> touching;
    for (const auto& edge : edges) {
        // Counts each point once, when its second leaving edge appears; such points must stay
        // corners in every loop through them.
        if (++leaving[edge.first] == 2)
            touching.insert({vertices[edge.first].x, vertices[edge.first].y});
    }
    for (const std::vector<int>& ids : traceLoops(edges)) {
        Loop loop;
        for (int id : ids)
            loop.push_back(vertices[id]);
        mergeCollinear(loop, touching);
        // A loop whose signed area is exactly zero encloses nothing and is dropped.
        if (loop.size() >= 3 && signedArea(loop) != 0.0)
            outline.loopList.push_back(std::move(loop));
    }
    return outline;
}

DesignOutline DesignOutline::exact(const DesignGrid& grid) {
    // The nudge is a ten-thousandth of a cell side.
    Builder builder(grid.spacing() * 1e-4);
    for (int r = 0; r < grid.rows(); ++r) {
        for (int c = 0; c < grid.columns(); ++c) {
            if (!grid.isSolid(c, r))
                continue;
            // Each solid cell is a counter-clockwise square. The corners come from nodeX and
            // nodeY, so neighbouring cells reuse the same vertices and their common sides cancel
            // in boundaryOf.
            builder.addPolygon({builder.vertex({grid.nodeX(c), grid.nodeY(r)}),
                                builder.vertex({grid.nodeX(c + 1), grid.nodeY(r)}),
                                builder.vertex({grid.nodeX(c + 1), grid.nodeY(r + 1)}),
                                builder.vertex({grid.nodeX(c), grid.nodeY(r + 1)})});
        }
    }
    return builder.finish();
}

DesignOutline DesignOutline::smoothed(const DesignGrid& grid) {
    const int nodeColumns = grid.columns() + 1;
    // Each node: the mean state of the cells around it that exist.
    std::vector<double> density(std::size_t(nodeColumns) * (grid.rows() + 1), 0.0);
    for (int j = 0; j <= grid.rows(); ++j) {
        for (int i = 0; i < nodeColumns; ++i) {
            int cells = 0, solid = 0;
            for (int r = j - 1; r <= j; ++r) {
                for (int c = i - 1; c <= i; ++c) {
                    if (c < 0 || r < 0 || c >= grid.columns() || r >= grid.rows())
                        continue;
                    ++cells;
                    solid += grid.isSolid(c, r) ? 1 : 0;
                }
            }
            // The zero fallback applies only when a node has no cell around it.
            density[std::size_t(j) * nodeColumns + i] = cells ? double(solid) / cells : 0.0;
        }
    }
    // Flat node index j · nodeColumns + i; nodePoint inverts it, taking coordinates through the
    // grid like every other node user.
    auto nodeIndex = [nodeColumns](int i, int j) { return j * nodeColumns + i; };
    auto nodePoint = [&grid, nodeColumns](int node) {
        return Point{grid.nodeX(node % nodeColumns), grid.nodeY(node / nodeColumns)};
    };

    Builder builder(grid.spacing() * 1e-4);
    // The crossing on the edge between two nodes, computed from the lower-numbered node so that
    // both cells along the edge get the very same point.
    auto crossing = [&](int a, int b) {
        if (a > b)
            std::swap(a, b);
        const Point pa = nodePoint(a), pb = nodePoint(b);
        // Linear position of density 0.5 between the two nodes. With 0.25 and 0.75 it gives t =
        // 0.5, the midpoint. crossing is only called between nodes on opposite sides of 0.5, so
        // the densities differ.
        const double t = (0.5 - density[a]) / (density[b] - density[a]);
        // An end node at exactly 0.5 gives t = 0. Snapping to that node's own vertex lets the
        // crossing merge with the corner, and addPolygon then drops the repeat.
        if (t <= 0.0)
            return builder.vertex(pa);
        if (t >= 1.0)
            return builder.vertex(pb);
        return builder.vertex({pa.x + t * (pb.x - pa.x), pa.y + t * (pb.y - pa.y)});
    };

    for (int r = 0; r < grid.rows(); ++r) {
        for (int c = 0; c < grid.columns(); ++c) {
            // Corners counter-clockwise from the bottom left.
            const std::array<int, 4> node = {nodeIndex(c, r), nodeIndex(c + 1, r),
                                             nodeIndex(c + 1, r + 1), nodeIndex(c, r + 1)};
            std::array<bool, 4> in{};
            double mean = 0.0;
            for (int k = 0; k < 4; ++k) {
                // Uses the same ≥ 0.5 threshold that places the crossings.
                in[k] = density[node[k]] >= 0.5;
                mean += density[node[k]] / 4;
            }
            // A saddle has diagonal corners agreeing and neighbours differing, such as {solid,
            // void, solid, void}. The cell mean decides whether the two solid corners connect.
            const bool saddle = in[0] == in[2] && in[1] == in[3] && in[0] != in[1];
            if (saddle && mean < 0.5) {
                // Opposite solid corners not joined through the cell: a triangle at each.
                for (int k = 0; k < 4; ++k) {
                    // Corner, crossing toward the next corner, then crossing from the previous
                    // one: this order keeps the triangle counter-clockwise.
                    if (in[k])
                        builder.addPolygon({builder.vertex(nodePoint(node[k])),
                                            crossing(node[k], node[(k + 1) % 4]),
                                            crossing(node[(k + 3) % 4], node[k])});
                }
                continue;
            }
            std::vector<int> polygon;
            // Walks the corners counter-clockwise, adding solid corners and a crossing on each
            // side whose ends differ. An all-void cell yields nothing, and an all-solid cell
            // yields its square.
            for (int k = 0; k < 4; ++k) {
                if (in[k])
                    polygon.push_back(builder.vertex(nodePoint(node[k])));
                if (in[k] != in[(k + 1) % 4])
                    polygon.push_back(crossing(node[k], node[(k + 1) % 4]));
            }
            builder.addPolygon(std::move(polygon));
        }
    }
    return builder.finish();
}

double DesignOutline::area() const {
    double sum = 0.0;
    // Counter-clockwise outer loops add and clockwise holes subtract.
    for (const Loop& loop : loopList)
        sum += signedArea(loop);
    return sum;
}

double DesignOutline::signedArea(const Loop& loop) {
    double twice = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Point& a = loop[i];
        const Point& b = loop[(i + 1) % loop.size()];
        // For the unit square (0,0), (1,0), (1,1), (0,1), the terms are 0, 1, 1 and 0, giving
        // twice = 2 and an area of 1.
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

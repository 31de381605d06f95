/*
 * Finds the parts of a plane model whose supports leave a rigid-body motion free. The mesh
 * overload turns each node into its position and fixed directions, and each active, fully resolved
 * quadrilateral into four corner positions. The array overload then groups the quadrilaterals that
 * share an edge with union-find and collects each part's distinct corners. It sorts each part into
 * three cases: nothing fixes x, nothing fixes y, or all x constraints lie on one line y = c and
 * all y constraints on one line x = d. `describe` turns a finding into text, and `warn` prints it.
 */
#include "supportcheck.h"

#include "cmesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace {

// Union-find over element positions.
int root(std::vector<int>& parent, int i) {
    // Path halving: each step points i at its grandparent, which shortens later searches. The loop
    // ends at the element that is its own parent.
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Running minimum, maximum, sum and count of values. With no values, spread and mean are 0 rather
// than built from the infinite start values.
struct Extent {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    double sum = 0.0;
    int count = 0;
    void add(double v) {
        low = std::min(low, v);
        high = std::max(high, v);
        sum += v;
        ++count;
    }
    double spread() const { return count == 0 ? 0.0 : high - low; }
    double mean() const { return count == 0 ? 0.0 : sum / count; }
};

} // namespace

std::vector<SupportCheck::Finding> SupportCheck::check(const CMesh& mesh) {
    // Only problem types 2 and 3 are checked; any other type gives an empty list.
    if (mesh.problemType != 2 && mesh.problemType != 3)
        return {};
    std::vector<Node> nodes;
    nodes.reserve(mesh.nodes.size());
    // Bit 1 of the constraint code fixes x and bit 2 fixes y; for example, code 3 fixes both and
    // code 2 fixes only y.
    for (const CNode& node : mesh.nodes)
        nodes.push_back({node.id, node.x, node.y, (node.constraintCode & 1) != 0,
                         (node.constraintCode & 2) != 0});
    const int nodeCount = static_cast<int>(mesh.nodes.size());
    std::vector<std::array<int, 4>> quads;
    for (const CElement& element : mesh.elements) {
        if (element.active == 0 || element.nodeCount != 4)
            continue;
        std::array<int, 4> corners{};
        bool complete = true;
        for (int k = 0; k < 4; ++k) {
            corners[k] = mesh.nodeIndex(element.nodes[k]);
            // A position at or beyond the node count is taken as an id not found, and the element
            // is then left out.
            complete = complete && corners[k] < nodeCount;
        }
        if (complete)
            quads.push_back(corners);
    }
    return check(nodes, quads);
}

std::vector<SupportCheck::Finding>
SupportCheck::check(const std::vector<Node>& nodes, const std::vector<std::array<int, 4>>& quads) {
    const int quadCount = static_cast<int>(quads.size());
    std::vector<int> parent(quadCount);
    std::iota(parent.begin(), parent.end(), 0);
    // Quadrilaterals sharing an edge (two corners) belong to one part.
    std::unordered_map<long long, int> edgeOwner;
    for (int e = 0; e < quadCount; ++e) {
        for (int k = 0; k < 4; ++k) {
            const long long a = quads[e][k];
            const long long b = quads[e][(k + 1) % 4];
            // Packs the sorted corner pair into one 64-bit key, so two quadrilaterals listing an
            // edge in either direction meet at the same key. For example, corners 5 and 3 give
            // 3·2^32 + 5.
            const long long key = std::min(a, b) * (1LL << 32) + std::max(a, b);
            const auto [it, fresh] = edgeOwner.emplace(key, e);
            if (!fresh)
                parent[root(parent, e)] = root(parent, it->second);
        }
    }
    // The corners of each part; a node at a corner shared by parts is in each.
    std::vector<int> roots;
    std::unordered_map<int, std::vector<int>> partNodes;
    for (int e = 0; e < quadCount; ++e) {
        const int part = root(parent, e);
        // Only a new root gets an empty list, and `roots` keeps the roots in order of first
        // appearance. Findings therefore follow the first quadrilateral of each part.
        auto [it, fresh] = partNodes.try_emplace(part);
        if (fresh)
            roots.push_back(part);
        it->second.insert(it->second.end(), quads[e].begin(), quads[e].end());
    }

    std::vector<Finding> findings;
    for (const int part : roots) {
        std::vector<int>& corners = partNodes[part];
        std::sort(corners.begin(), corners.end());
        // Corners repeated across the part's quadrilaterals are counted once, so the means below
        // weigh each node equally.
        corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
        Extent all;
        Extent xFixedAtY; // y of the nodes whose x is fixed
        Extent yFixedAtX; // x of the nodes whose y is fixed
        int lowestId = std::numeric_limits<int>::max();
        for (const int position : corners) {
            const Node& node = nodes[position];
            // Both coordinates go into one extent, so its spread is the model's overall size and
            // scales the tolerance.
            all.add(node.x);
            all.add(node.y);
            lowestId = std::min(lowestId, node.id);
            if (node.fixedX)
                xFixedAtY.add(node.y);
            if (node.fixedY)
                yFixedAtX.add(node.x);
        }
        Finding finding;
        finding.node = lowestId;
        finding.wholeStructure = roots.size() == 1;
        // Missing x support is tested first, so a part with no support at all is reported as
        // sliding along x.
        if (xFixedAtY.count == 0) {
            finding.motion = Motion::SlideX;
        } else if (yFixedAtX.count == 0) {
            finding.motion = Motion::SlideY;
        } else {
            // Lines of action meeting in one point leave the rotation about it free.
            const double tolerance = 1e-9 * all.spread();
            if (xFixedAtY.spread() > tolerance || yFixedAtX.spread() > tolerance)
                continue;
            finding.motion = Motion::Rotate;
            // The centre is (d, c). For example, x fixed at nodes with y = 0 and y fixed at a node
            // with x = 2 gives rotation about (2, 0).
            const double cx = yFixedAtX.mean();
            const double cy = xFixedAtY.mean();
            double nearest = std::numeric_limits<double>::infinity();
            for (const int position : corners) {
                const Node& node = nodes[position];
                const double distance = std::hypot(node.x - cx, node.y - cy);
                // The strict comparison keeps the first of equally near nodes, in sorted position
                // order.
                if (distance < nearest) {
                    nearest = distance;
                    finding.node = node.id;
                }
            }
        }
        findings.push_back(finding);
    }
    return findings;
}

std::string SupportCheck::describe(const Finding& finding) {
    std::string text = finding.wholeStructure
                           ? std::string("the structure")
                           : "the part of the structure with node " + std::to_string(finding.node);
    switch (finding.motion) {
    case Motion::SlideX:
        return text + " can slide along x";
    case Motion::SlideY:
        return text + " can slide along y";
    case Motion::Rotate:
        break;
    }
    // Only the Rotate case reaches this line.
    return text + " can rotate about node " + std::to_string(finding.node);
}

void SupportCheck::warn(const CMesh& mesh) {
    for (const Finding& finding : check(mesh))
        std::printf("Warning: %s: its supports leave a rigid-body motion free (a mechanism), so "
                    "the results are not sound.\n",
                    describe(finding).c_str());
    // Flushed so the warnings appear before any output the run prints later.
    std::fflush(stdout);
}

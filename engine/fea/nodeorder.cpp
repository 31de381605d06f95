#include "fea/nodeorder.h"

#include "fea/cmesh.h"

#include <algorithm>
#include <cstddef>

namespace nodeorder {
namespace {

// Node graph of the active elements: the neighbours of node v (table positions, ascending) are
// adjacent[first[v]] .. adjacent[first[v + 1] - 1].
struct NodeGraph {
    std::vector<int> first;
    std::vector<int> adjacent;
    std::vector<unsigned char> used;

    int degree(int v) const { return first[v + 1] - first[v]; }
};

NodeGraph buildGraph(const CMesh& mesh) {
    const int n = static_cast<int>(mesh.nodes.size());
    NodeGraph g;
    g.used.assign(static_cast<std::size_t>(n), 0);
    std::vector<int> positions;
    positions.reserve(mesh.elements.size() * 4);
    std::vector<int> elementFirst{0};
    elementFirst.reserve(mesh.elements.size() + 1);
    std::vector<int> room(static_cast<std::size_t>(n) + 1, 0);
    for (const CElement& element : mesh.elements) {
        if (!element.active)
            continue;
        const std::size_t start = positions.size();
        for (int k = 0; k < element.nodeCount; ++k) {
            const int p = mesh.nodeIndex(element.nodes[static_cast<std::size_t>(k)]);
            if (p < n)
                positions.push_back(p);
        }
        const int count = static_cast<int>(positions.size() - start);
        for (std::size_t k = start; k < positions.size(); ++k) {
            g.used[static_cast<std::size_t>(positions[k])] = 1;
            room[static_cast<std::size_t>(positions[k]) + 1] += count - 1;
        }
        elementFirst.push_back(static_cast<int>(positions.size()));
    }
    for (int v = 0; v < n; ++v)
        room[static_cast<std::size_t>(v) + 1] += room[static_cast<std::size_t>(v)];
    std::vector<int> fill(room.begin(), room.end() - 1);
    std::vector<int> raw(static_cast<std::size_t>(room.back()));
    for (std::size_t e = 0; e + 1 < elementFirst.size(); ++e)
        for (int a = elementFirst[e]; a < elementFirst[e + 1]; ++a)
            for (int b = elementFirst[e]; b < elementFirst[e + 1]; ++b)
                if (a != b)
                    raw[static_cast<std::size_t>(fill[static_cast<std::size_t>(positions[a])]++)] =
                        positions[static_cast<std::size_t>(b)];
    // Sort each list and drop repeats (shared edges, a node listed twice in one element).
    g.first.assign(static_cast<std::size_t>(n) + 1, 0);
    g.adjacent.reserve(raw.size() / 2);
    for (int v = 0; v < n; ++v) {
        const auto begin = raw.begin() + room[static_cast<std::size_t>(v)];
        const auto end = raw.begin() + room[static_cast<std::size_t>(v) + 1];
        std::sort(begin, end);
        for (auto it = begin; it != end; ++it)
            if (*it != v && (it == begin || *it != *(it - 1)))
                g.adjacent.push_back(*it);
        g.first[static_cast<std::size_t>(v) + 1] = static_cast<int>(g.adjacent.size());
    }
    return g;
}

// Breadth-first level structure from root: the reached nodes in level order go to `reached`,
// their levels to depth. Returns the number of the last level.
int levelStructure(const NodeGraph& g, int root, std::vector<int>& depth, std::vector<int>& seen,
                   int stamp, std::vector<int>& reached) {
    reached.clear();
    reached.push_back(root);
    seen[static_cast<std::size_t>(root)] = stamp;
    depth[static_cast<std::size_t>(root)] = 0;
    for (std::size_t head = 0; head < reached.size(); ++head) {
        const int v = reached[head];
        for (int i = g.first[static_cast<std::size_t>(v)];
             i < g.first[static_cast<std::size_t>(v) + 1]; ++i) {
            const int w = g.adjacent[static_cast<std::size_t>(i)];
            if (seen[static_cast<std::size_t>(w)] == stamp)
                continue;
            seen[static_cast<std::size_t>(w)] = stamp;
            depth[static_cast<std::size_t>(w)] = depth[static_cast<std::size_t>(v)] + 1;
            reached.push_back(w);
        }
    }
    return depth[static_cast<std::size_t>(reached.back())];
}

} // namespace

std::vector<int> profileReducing(const CMesh& mesh) {
    const int n = static_cast<int>(mesh.nodes.size());
    const NodeGraph g = buildGraph(mesh);
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(n));
    std::vector<unsigned char> placed(static_cast<std::size_t>(n), 0);
    std::vector<int> depth(static_cast<std::size_t>(n), 0), seen(static_cast<std::size_t>(n), 0);
    std::vector<int> reached, neighbours;
    int stamp = 0;
    for (int start = 0; start < n; ++start) {
        if (!g.used[static_cast<std::size_t>(start)] || placed[static_cast<std::size_t>(start)])
            continue;
        // Pseudo-peripheral root: move to the least connected node of the last level while that
        // deepens the level structure.
        int root = start;
        int last = levelStructure(g, root, depth, seen, ++stamp, reached);
        for (;;) {
            int candidate = -1;
            for (const int v : reached)
                if (depth[static_cast<std::size_t>(v)] == last &&
                    (candidate < 0 || g.degree(v) < g.degree(candidate) ||
                     (g.degree(v) == g.degree(candidate) && v < candidate)))
                    candidate = v;
            const int deeper = levelStructure(g, candidate, depth, seen, ++stamp, reached);
            if (deeper <= last) {
                levelStructure(g, root, depth, seen, ++stamp, reached);
                break;
            }
            root = candidate;
            last = deeper;
        }
        // Cuthill-McKee: breadth first, the neighbours of each node taken by rising degree, then
        // the part reversed. It starts from the whole last level of the root's level structure
        // (in the order they were reached): from the far end of a strip rather than from one
        // corner, whose levels would widen diagonally to twice the strip's width.
        const std::size_t partStart = order.size();
        for (const int v : reached)
            if (depth[static_cast<std::size_t>(v)] == last) {
                order.push_back(v);
                placed[static_cast<std::size_t>(v)] = 1;
            }
        for (std::size_t head = partStart; head < order.size(); ++head) {
            const int v = order[head];
            neighbours.clear();
            for (int i = g.first[static_cast<std::size_t>(v)];
                 i < g.first[static_cast<std::size_t>(v) + 1]; ++i) {
                const int w = g.adjacent[static_cast<std::size_t>(i)];
                if (!placed[static_cast<std::size_t>(w)]) {
                    placed[static_cast<std::size_t>(w)] = 1;
                    neighbours.push_back(w);
                }
            }
            std::stable_sort(neighbours.begin(), neighbours.end(),
                             [&g](int a, int b) { return g.degree(a) < g.degree(b); });
            order.insert(order.end(), neighbours.begin(), neighbours.end());
        }
        std::reverse(order.begin() + static_cast<std::ptrdiff_t>(partStart), order.end());
    }
    for (int v = 0; v < n; ++v)
        if (!g.used[static_cast<std::size_t>(v)])
            order.push_back(v);
    return order;
}

bool isPermutation(const std::vector<int>& order, int nodeCount) {
    if (static_cast<int>(order.size()) != nodeCount)
        return false;
    std::vector<unsigned char> seen(order.size(), 0);
    for (const int v : order) {
        if (v < 0 || v >= nodeCount || seen[static_cast<std::size_t>(v)])
            return false;
        seen[static_cast<std::size_t>(v)] = 1;
    }
    return true;
}

} // namespace nodeorder

/*
 * Lists the loaded nodes that no chain of elements above level 1 joins to a support. Union-find
 * groups the nodes of every such active element. Each constraint that fixes some value marks its
 * group as supported. Each load with a nonzero value then checks the nodes it acts on, and
 * unsupported ones are recorded once, in load order. With no support at all, the result is empty.
 */
#include "loadpath.h"

#include "fea/cmesh.h"

#include <algorithm>
#include <numeric>

namespace {

/// Union-find over node positions.
class NodeGroups {
public:
    explicit NodeGroups(std::size_t count) : parent_(count) {
        std::iota(parent_.begin(), parent_.end(), 0);
    }
    int root(int node) {
        while (parent_[static_cast<std::size_t>(node)] != node) {
            int& up = parent_[static_cast<std::size_t>(node)];
            // Path halving shortens later searches.
            up = parent_[static_cast<std::size_t>(up)]; // halve the path on the way
            node = up;
        }
        return node;
    }
    // Puts a's root under b's root.
    void join(int a, int b) { parent_[static_cast<std::size_t>(root(a))] = root(b); }

private:
    std::vector<int> parent_;
};

bool holdsSomething(const CConstraint& c) {
    return std::any_of(c.values.begin(), c.values.end(), [](double v) { return v != FreeValue; });
}

} // namespace

std::vector<int> LoadPath::cutOffLoadedNodes(const CMesh& mesh) {
    const int nodeCount = static_cast<int>(mesh.nodes.size());
    // Ids that are not found map to -1 and are skipped by every later use.
    const auto position = [&mesh, nodeCount](int id) {
        const int p = mesh.nodeIndex(id);
        return p < nodeCount ? p : -1;
    };

    NodeGroups groups(mesh.nodes.size());
    for (const CElement& e : mesh.elements) {
        // Elements at level 1 or below carry no load here, so their nodes are not joined through
        // them.
        if (!e.isActive() || e.property <= 1 || e.nodeCount < 1)
            continue;
        // Joining each node to the first one is enough to put the whole element in one group.
        const int first = position(e.nodes[0]);
        for (int i = 1; i < e.nodeCount; ++i) {
            const int p = position(e.nodes[static_cast<std::size_t>(i)]);
            if (first >= 0 && p >= 0)
                groups.join(first, p);
        }
    }

    std::vector<char> supported(mesh.nodes.size(), 0);
    bool anySupport = false;
    for (const CConstraint& c : mesh.constraints) {
        const int p = position(c.node);
        if (p >= 0 && holdsSomething(c)) {
            // All joins are done by now, so marking the root marks the whole group.
            supported[static_cast<std::size_t>(groups.root(p))] = 1;
            anySupport = true;
        }
    }
    // Without any support no node counts as cut off, rather than every loaded node.
    if (!anySupport)
        return {};

    std::vector<int> cutOff;
    const auto check = [&](int id) {
        const int p = position(id);
        if (p >= 0 && !supported[static_cast<std::size_t>(groups.root(p))] &&
            std::find(cutOff.begin(), cutOff.end(), id) == cutOff.end())
            cutOff.push_back(id);
    };
    for (const CLoad& load : mesh.loads) {
        // A load whose values are all zero is ignored.
        if (std::all_of(load.values.begin(), load.values.end(), [](double v) { return v == 0.0; }))
            continue;
        if (load.kind == NodalForce) {
            check(load.target);
        } else {
            // A pressure acts on the two nodes of its element's edge (1 to 4 of a
            // quadrilateral); on any other element all its nodes stand for them.
            const int e = mesh.elementIndex(load.target);
            // An element id that is not found is skipped.
            if (e >= static_cast<int>(mesh.elements.size()))
                continue;
            const CElement& element = mesh.elements[static_cast<std::size_t>(e)];
            if (element.nodeCount == 4 && load.edge >= 1 && load.edge <= 4) {
                check(element.nodes[static_cast<std::size_t>(load.edge - 1)]);
                // Edge k runs from corner k to corner k % 4 + 1; for example, edge 4 uses nodes[3]
                // and nodes[0].
                check(element.nodes[static_cast<std::size_t>(load.edge % 4)]);
            } else {
                for (int i = 0; i < element.nodeCount; ++i)
                    check(element.nodes[static_cast<std::size_t>(i)]);
            }
        }
    }
    return cutOff;
}

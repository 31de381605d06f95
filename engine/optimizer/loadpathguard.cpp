/*
 * Builds neighbour tables of the active elements once per mesh, then answers whether removing
 * elements from a planned solid design still leaves each guarded load reachable from a support.
 * Reachability is a breadth-first search across shared sides that starts at the solid support
 * elements. The constructor runs first, then begin for each update, then any mix of
 * keepsLoadsJoined and tryRemove. Every search takes a fresh value in the shared stamp array, so
 * marks never need clearing, and begin reads the marks its own search left behind.
 */
#include "loadpathguard.h"

#include "fea/cmesh.h"

#include <algorithm>
#include <array>

namespace {

/// One side of an element: its node ids sorted (unused slots 0), and the element's position.
struct Side {
    std::array<int, 4> nodes{};
    int element = 0;
};

/// The sides of an element: the edges of a plane element (nodes taken round in order), the six
/// faces of an eight-node brick. Other elements have none and join nothing.
void appendSides(const CElement& e, int position, std::vector<Side>& sides) {
    const auto node = [&e](int i) { return e.nodes[static_cast<std::size_t>(i)]; };
    const auto add = [&](std::array<int, 4> nodes) {
        std::sort(nodes.begin(), nodes.end());
        sides.push_back({nodes, position});
    };
    // A face is keyed by its four corner ids sorted, so the two bricks on either side of a face
    // produce equal keys whatever their node order.
    if (e.nodeCount == 8) {
        static constexpr int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                            {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
        for (const auto& f : faces)
            add({node(f[0]), node(f[1]), node(f[2]), node(f[3])});
    } else if (e.nodeCount >= 3 && e.nodeCount <= 4) {
        // Plane edges fill only the last two slots, so after sorting the edge 7→3 of one element
        // and 3→7 of its neighbour give the same array and match.
        for (int i = 0; i < e.nodeCount; ++i)
            add({0, 0, node(i), node((i + 1) % e.nodeCount)});
    }
}

/// Compressed rows from (row, value) pairs, values of a row sorted and without repeats.
void compress(std::vector<std::pair<int, int>> pairs, int rows, std::vector<int>& start,
              std::vector<int>& values) {
    // Sorting and dropping repeats orders each row's values. Counting into start[row+1] and then
    // prefix-summing makes row r the range values[start[r], start[r+1]). Example with 3 rows and
    // pairs (0,2),(0,1),(2,1),(0,1): the counts [0,2,0,1] become offsets [0,2,2,3] and values
    // [1,2,1]. Every row must lie in [0, rows).
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    start.assign(static_cast<std::size_t>(rows) + 1, 0);
    values.clear();
    values.reserve(pairs.size());
    for (const auto& [row, value] : pairs) {
        ++start[static_cast<std::size_t>(row) + 1];
        values.push_back(value);
    }
    for (int r = 0; r < rows; ++r)
        start[static_cast<std::size_t>(r) + 1] += start[static_cast<std::size_t>(r)];
}

// A constraint whose every value equals FreeValue fixes nothing and is not treated as a support.
bool holdsSomething(const CConstraint& c) {
    return std::any_of(c.values.begin(), c.values.end(), [](double v) { return v != FreeValue; });
}

} // namespace

LoadPathGuard::LoadPathGuard(const CMesh& mesh) {
    elementCount_ = static_cast<int>(mesh.elements.size());
    const int nodeCount = static_cast<int>(mesh.nodes.size());
    // A node position at or past the node count is treated as not found, and such nodes are
    // skipped wherever they appear.
    const auto nodePosition = [&mesh, nodeCount](int id) {
        const int p = mesh.nodeIndex(id);
        return p < nodeCount ? p : -1;
    };

    // Elements at every node, and the sides shared by two elements.
    std::vector<std::pair<int, int>> nodeElement;
    std::vector<Side> sides;
    active_.assign(static_cast<std::size_t>(elementCount_), 0);
    for (int e = 0; e < elementCount_; ++e) {
        const CElement& element = mesh.elements[static_cast<std::size_t>(e)];
        if (!element.isActive())
            continue;
        active_[static_cast<std::size_t>(e)] = 1;
        for (int i = 0; i < element.nodeCount; ++i) {
            const int p = nodePosition(element.nodes[static_cast<std::size_t>(i)]);
            if (p >= 0)
                nodeElement.emplace_back(p, e);
        }
        appendSides(element, e, sides);
    }
    // Sorting places equal side keys next to each other, so each run of equal keys is one shared
    // side. Each ordered pair of distinct elements in a run becomes a side neighbour, which makes
    // the rows symmetric.
    std::sort(sides.begin(), sides.end(),
              [](const Side& a, const Side& b) { return a.nodes < b.nodes; });
    std::vector<std::pair<int, int>> sidePairs;
    for (std::size_t i = 0; i < sides.size();) {
        std::size_t j = i + 1;
        while (j < sides.size() && sides[j].nodes == sides[i].nodes)
            ++j;
        for (std::size_t a = i; a < j; ++a)
            for (std::size_t b = i; b < j; ++b)
                if (sides[a].element != sides[b].element)
                    sidePairs.emplace_back(sides[a].element, sides[b].element);
        i = j;
    }
    compress(std::move(sidePairs), elementCount_, sideStart_, sides_);

    std::vector<int> nodeStart, nodeElements;
    compress(nodeElement, nodeCount, nodeStart, nodeElements);
    const auto elementsAt = [&](int p) {
        return std::span<const int>(nodeElements)
            .subspan(static_cast<std::size_t>(nodeStart[static_cast<std::size_t>(p)]),
                     static_cast<std::size_t>(nodeStart[static_cast<std::size_t>(p) + 1] -
                                              nodeStart[static_cast<std::size_t>(p)]));
    };

    // The elements sharing a node with each element: where a removal can be judged locally.
    std::vector<std::pair<int, int>> ringPairs;
    // An element is never in its own ring, so the detour search in locallySimple cannot pass
    // through the element being judged.
    for (int p = 0; p < nodeCount; ++p) {
        const std::span<const int> at = elementsAt(p);
        for (int a : at)
            for (int b : at)
                if (a != b)
                    ringPairs.emplace_back(a, b);
    }
    compress(std::move(ringPairs), elementCount_, ringStart_, ring_);

    std::vector<char> constrained(static_cast<std::size_t>(nodeCount), 0);
    touchesSupport_.assign(static_cast<std::size_t>(elementCount_), 0);
    touchesLoad_.assign(static_cast<std::size_t>(elementCount_), 0);
    // Constraints are read before loads because addLoadedNode skips constrained nodes: a load
    // sitting on a support is already joined. An element at two constrained nodes still appears
    // twice in supportElements_.
    for (const CConstraint& c : mesh.constraints) {
        const int p = nodePosition(c.node);
        if (p < 0 || !holdsSomething(c) || constrained[static_cast<std::size_t>(p)])
            continue;
        constrained[static_cast<std::size_t>(p)] = 1;
        for (int e : elementsAt(p)) {
            supportElements_.push_back(e);
            touchesSupport_[static_cast<std::size_t>(e)] = 1;
        }
    }

    std::vector<char> loaded(static_cast<std::size_t>(nodeCount), 0);
    const auto addLoadedNode = [&](int id) {
        const int p = nodePosition(id);
        if (p < 0 || loaded[static_cast<std::size_t>(p)] ||
            constrained[static_cast<std::size_t>(p)])
            return;
        loaded[static_cast<std::size_t>(p)] = 1;
        const std::span<const int> at = elementsAt(p);
        loadedNodeElements_.emplace_back(at.begin(), at.end());
        for (int e : at)
            touchesLoad_[static_cast<std::size_t>(e)] = 1;
    };
    for (const CLoad& load : mesh.loads) {
        if (std::all_of(load.values.begin(), load.values.end(), [](double v) { return v == 0.0; }))
            continue;
        if (load.kind == NodalForce) {
            addLoadedNode(load.target);
            continue;
        }
        // A pressure acts on the two nodes of its element's edge (1 to 4 of a quadrilateral);
        // on any other element all its nodes stand for them.
        const int e = mesh.elementIndex(load.target);
        if (e >= elementCount_)
            continue;
        const CElement& element = mesh.elements[static_cast<std::size_t>(e)];
        // Edge k of a quadrilateral runs from node k-1 to node k mod 4; edge 4 wraps round to
        // nodes 3 and 0.
        if (element.nodeCount == 4 && load.edge >= 1 && load.edge <= 4) {
            addLoadedNode(element.nodes[static_cast<std::size_t>(load.edge - 1)]);
            addLoadedNode(element.nodes[static_cast<std::size_t>(load.edge % 4)]);
        } else {
            for (int i = 0; i < element.nodeCount; ++i)
                addLoadedNode(element.nodes[static_cast<std::size_t>(i)]);
        }
    }
    // Without a support nothing can be cut off from one.
    if (supportElements_.empty())
        loadedNodeElements_.clear();

    solid_.assign(static_cast<std::size_t>(elementCount_), 0);
    stamp_.assign(static_cast<std::size_t>(elementCount_), 0);
}

// The span needs one flag per element, and inactive elements stay void whatever it says. The erase
// below reads the stamps of the search just run, so no stamp may be taken in between. A loaded
// node with no active element is dropped as well.
void LoadPathGuard::begin(std::span<const char> solid) {
    for (std::size_t e = 0; e < solid_.size(); ++e)
        solid_[e] = active_[e] && solid[e] ? 1 : 0;
    guardedNodes_.clear();
    for (int n = 0; n < static_cast<int>(loadedNodeElements_.size()); ++n)
        guardedNodes_.push_back(n);
    if (guardedNodes_.empty())
        return;
    searchFromSupports();
    std::erase_if(guardedNodes_, [this](int n) {
        const std::vector<int>& at = loadedNodeElements_[static_cast<std::size_t>(n)];
        return std::none_of(at.begin(), at.end(), [this](int e) {
            return stamp_[static_cast<std::size_t>(e)] == currentStamp_;
        });
    });
}

// The removal is applied in place, searched, and then undone from the saved flags.
bool LoadPathGuard::keepsLoadsJoined(std::span<const int> removed) {
    if (guardedNodes_.empty())
        return true;
    std::vector<char> was;
    was.reserve(removed.size());
    for (int e : removed) {
        was.push_back(solid_[static_cast<std::size_t>(e)]);
        solid_[static_cast<std::size_t>(e)] = 0;
    }
    const bool joined = searchFromSupports();
    for (std::size_t i = 0; i < removed.size(); ++i)
        solid_[static_cast<std::size_t>(removed[i])] = was[i];
    return joined;
}

// Elements that are already void are filtered out first, so a refusal can safely set every
// remaining one back to 1.
bool LoadPathGuard::tryRemove(std::span<const int> elements) {
    std::vector<int> removed;
    for (int e : elements)
        if (solid_[static_cast<std::size_t>(e)])
            removed.push_back(e);
    if (removed.empty())
        return true;
    // One element whose solid neighbours stay joined round it changes no path: judged
    // locally, without a search over the whole design.
    if (guardedNodes_.empty() ||
        (removed.size() == 1 && !isEndpoint(removed[0]) && locallySimple(removed[0]))) {
        for (int e : removed)
            solid_[static_cast<std::size_t>(e)] = 0;
        return true;
    }
    // When the local test cannot decide, the whole design is searched again; if the search fails,
    // the elements are restored to solid.
    for (int e : removed)
        solid_[static_cast<std::size_t>(e)] = 0;
    if (searchFromSupports())
        return true;
    for (int e : removed)
        solid_[static_cast<std::size_t>(e)] = 1;
    return false;
}

// An element at a support or at a loaded node can start or end a path itself, so its removal is
// never judged locally.
bool LoadPathGuard::isEndpoint(int element) const {
    return touchesSupport_[static_cast<std::size_t>(element)] ||
           touchesLoad_[static_cast<std::size_t>(element)];
}

// Returns true when the element's solid side neighbours stay joined through its other solid
// node-sharing neighbours; a path through the element then has a detour round it. False only means
// the test cannot tell, and tryRemove falls back to the full search.
bool LoadPathGuard::locallySimple(int element) {
    const auto row = [](const std::vector<int>& start, const std::vector<int>& values, int e) {
        return std::span<const int>(values).subspan(
            static_cast<std::size_t>(start[static_cast<std::size_t>(e)]),
            static_cast<std::size_t>(start[static_cast<std::size_t>(e) + 1] -
                                     start[static_cast<std::size_t>(e)]));
    };
    // Mark the solid elements round the element as the only ones a detour may use.
    const int ringMark = nextStamp();
    for (int r : row(ringStart_, ring_, element))
        if (solid_[static_cast<std::size_t>(r)])
            stamp_[static_cast<std::size_t>(r)] = ringMark;
    int first = -1, neighbours = 0;
    for (int s : row(sideStart_, sides_, element))
        if (solid_[static_cast<std::size_t>(s)]) {
            ++neighbours;
            if (first < 0)
                first = s;
        }
    // No path passes through an element with less than two solid neighbours.
    if (neighbours < 2)
        return true;

    const int reached = nextStamp();
    queue_.clear();
    queue_.push_back(first);
    stamp_[static_cast<std::size_t>(first)] = reached;
    for (std::size_t head = 0; head < queue_.size(); ++head)
        for (int s : row(sideStart_, sides_, queue_[head]))
            if (stamp_[static_cast<std::size_t>(s)] == ringMark) {
                stamp_[static_cast<std::size_t>(s)] = reached;
                queue_.push_back(s);
            }
    // Solid side neighbours also share a node with the element, so they carry ringMark. Take one
    // strut, a single element wide: its two ends are not joined round it, so this returns false.
    for (int s : row(sideStart_, sides_, element))
        if (solid_[static_cast<std::size_t>(s)] && stamp_[static_cast<std::size_t>(s)] != reached)
            return false;
    return true;
}

// The stamp check queues a support element listed more than once only once.
bool LoadPathGuard::searchFromSupports() {
    const int reached = nextStamp();
    queue_.clear();
    for (int e : supportElements_)
        if (solid_[static_cast<std::size_t>(e)] && stamp_[static_cast<std::size_t>(e)] != reached) {
            stamp_[static_cast<std::size_t>(e)] = reached;
            queue_.push_back(e);
        }
    for (std::size_t head = 0; head < queue_.size(); ++head) {
        const int e = queue_[head];
        for (int i = sideStart_[static_cast<std::size_t>(e)];
             i < sideStart_[static_cast<std::size_t>(e) + 1]; ++i) {
            const int s = sides_[static_cast<std::size_t>(i)];
            if (solid_[static_cast<std::size_t>(s)] &&
                stamp_[static_cast<std::size_t>(s)] != reached) {
                stamp_[static_cast<std::size_t>(s)] = reached;
                queue_.push_back(s);
            }
        }
    }
    return std::all_of(guardedNodes_.begin(), guardedNodes_.end(), [&](int n) {
        const std::vector<int>& at = loadedNodeElements_[static_cast<std::size_t>(n)];
        return std::any_of(at.begin(), at.end(),
                           [&](int e) { return stamp_[static_cast<std::size_t>(e)] == reached; });
    });
}

// Before the counter reaches the largest int, every mark is reset to 0 and counting restarts at 1,
// so an old mark can never equal a fresh stamp.
int LoadPathGuard::nextStamp() {
    if (++currentStamp_ == 0x7fffffff) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        currentStamp_ = 1;
    }
    return currentStamp_;
}

/*
 * Builds and applies a distance-weighted filter that smooths per-element sensitivity numbers over
 * nearby nodes. build, or read from a file that build wrote, fills compressed row tables: offsets
 * delimits each element's run of node positions and weights, while elementFirst_, elementNodes_
 * and nodeElementCounts record which nodes each element touches. computeSensitivities spreads
 * element strain energy onto nodes, averages it per node and gathers it back with the weights,
 * dividing by the element sizes that computeElementSizes stores. The mesh's node and element order
 * must match the one the tables were built for.
 */
#include "sensitivityfilter.h"

#include "fatalerror.h"
#include "fea/cmesh.h"
#include "optimizationparameters.h"
#include "outputfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace {

/// Node table positions of the nodes of every element, nodeCount entries per element.
struct ElementNodes {
    std::vector<int> first; // n_E + 1 starts
    // Node-table indices, not node ids; element e owns positions[first[e]] up to positions[first[e
    // + 1] - 1].
    std::vector<int> positions;
};

// Resolves each element's node ids to node-table indices. When ids run 1..n in table order, the
// index is id - 1 and no map is built; otherwise a hash map is used. Any id that resolves to
// nothing ends the process, so later code can index mesh.nodes with these values without checking
// them.
ElementNodes elementNodePositions(const CMesh& mesh) {
    const std::size_t nodeCount = mesh.nodes.size();
    // The workbench numbers nodes 1..n in table order; other numberings go through a map.
    bool direct = true;
    for (std::size_t i = 0; i < nodeCount && direct; ++i)
        direct = mesh.nodes[i].id == static_cast<int>(i) + 1;
    std::unordered_map<int, int> byId;
    if (!direct)
        for (std::size_t i = nodeCount; i-- > 0;)
            byId[mesh.nodes[i].id] = static_cast<int>(i); // first occurrence wins

    ElementNodes result;
    result.first.reserve(mesh.elements.size() + 1);
    // Only a capacity hint; elements with more nodes simply grow the vector.
    result.positions.reserve(mesh.elements.size() * 4);
    result.first.push_back(0);
    for (const CElement& e : mesh.elements) {
        for (int i = 0; i < e.nodeCount; ++i) {
            const int id = e.nodes[static_cast<std::size_t>(i)];
            int position = -1;
            if (direct) {
                // In direct mode an id outside 1..n leaves position at -1, which is reported
                // below.
                if (id >= 1 && id <= static_cast<int>(nodeCount))
                    position = id - 1;
            } else if (const auto it = byId.find(id); it != byId.end()) {
                position = it->second;
            }
            if (position < 0)
                FatalErrorF("Building filter scheme error: element %d refers to node %d, which "
                            "the model does not hold.",
                            e.id, id);
            result.positions.push_back(position);
        }
        // Appending the running total after each element gives first its n_E + 1 entries, with
        // first[0] being 0.
        result.first.push_back(static_cast<int>(result.positions.size()));
    }
    return result;
}

// Counts incidences, so a node shared by three elements gets 3. A node that no element uses keeps
// 0, and computeSensitivities skips it when averaging.
std::vector<int> countElementsPerNode(const CMesh& mesh, const ElementNodes& elementNodes) {
    std::vector<int> counts(mesh.nodes.size(), 0);
    for (int position : elementNodes.positions)
        ++counts[static_cast<std::size_t>(position)];
    return counts;
}

// In 2-D the z coordinates take no part, so only x and y decide which nodes fall within the
// radius.
double distance(double ax, double ay, double az, const CNode& b, bool threeD) {
    const double dx = b.x - ax;
    const double dy = b.y - ay;
    if (!threeD)
        return std::sqrt(dx * dx + dy * dy);
    const double dz = b.z - az;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Example: a = (0,0,0), b = (1,0,0), c = (0,1,0) and d = (0,0,1) give a triple product of 1 and a
// volume of 1/6. fabs makes the result independent of corner order.
double tetrahedronVolume(const CNode& a, const CNode& b, const CNode& c, const CNode& d) {
    // |det [[x y z 1]...]| / 6, as the triple product of the edges from a.
    const double bx = b.x - a.x, by = b.y - a.y, bz = b.z - a.z;
    const double cx = c.x - a.x, cy = c.y - a.y, cz = c.z - a.z;
    const double dx = d.x - a.x, dy = d.y - a.y, dz = d.z - a.z;
    return std::fabs(bx * (cy * dz - cz * dy) - by * (cx * dz - cz * dx) +
                     bz * (cx * dy - cy * dx)) /
           6.0;
}

/// Mean of the coordinates of the element's own nodes.
std::array<double, 3> centroid(const CMesh& mesh, const ElementNodes& elementNodes, std::size_t e) {
    const int first = elementNodes.first[e];
    // own comes from the row starts, so the mean uses exactly the element's listed nodes.
    const int own = elementNodes.first[e + 1] - first;
    double cx = 0.0, cy = 0.0, cz = 0.0;
    for (int i = 0; i < own; ++i) {
        const CNode& n = mesh.nodes[static_cast<std::size_t>(elementNodes.positions[first + i])];
        cx += n.x;
        cy += n.y;
        cz += n.z;
    }
    return {cx / own, cy / own, cz / own};
}

// Copies the value's bytes in host byte order and size, so read gets them back only on a machine
// with the same layout.
template <typename T> void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

} // namespace

// Stores in each element's size the measure that computeSensitivities divides by. For quad types
// this is the area of the triangle on nodes 0, 1 and 2; for hex types it is the sum of six
// tetrahedron volumes. Any other element type, or a size that is zero, negative or NaN, ends the
// process.
void SensitivityFilter::computeElementSizes(CMesh& mesh) {
    const ElementNodes elementNodes = elementNodePositions(mesh);
    for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
        CElement& element = mesh.elements[e];
        const int* p = elementNodes.positions.data() + elementNodes.first[e];
        const auto node = [&](int i) -> const CNode& {
            return mesh.nodes[static_cast<std::size_t>(p[i])];
        };
        double size = 0.0;
        if (element.type == Quad4Bilinear || element.type == Quad4Incompatible) {
            const auto side = [](const CNode& u, const CNode& v) {
                return std::sqrt((u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y) +
                                 (u.z - v.z) * (u.z - v.z));
            };
            const double a = side(node(0), node(1));
            const double b = side(node(1), node(2));
            const double c = side(node(2), node(0));
            // Heron's formula: sides 3, 4 and 5 give s = 6 and an area of sqrt(6 · 3 · 2 · 1) = 6.
            const double s = (a + b + c) / 2.0;
            // Rounding can make the product of a flat triangle slightly negative.
            size = std::sqrt(std::max(0.0, s * (s - a) * (s - b) * (s - c)));
        } else if (element.type == Hex8Type3 || element.type == Hex8Type4) {
            // Every tetrahedron has node 5 as a corner. The volumes are absolute, so a corner
            // order that flips a tetrahedron's orientation does not subtract from the total.
            static constexpr int tetrahedra[6][4] = {{0, 3, 4, 5}, {0, 1, 3, 5}, {3, 4, 7, 5},
                                                     {3, 1, 2, 5}, {3, 2, 7, 5}, {2, 7, 6, 5}};
            for (const auto& t : tetrahedra)
                size += tetrahedronVolume(node(t[0]), node(t[1]), node(t[2]), node(t[3]));
        } else {
            FatalError("General error: undefined Element.");
        }
        // The sensitivity numbers are divided by the size.
        if (!(size > 0.0))
            FatalErrorF("Building filter scheme error: element %d has zero size.", element.id);
        // Reached only with a positive size, since the negated test above also rejects NaN, which
        // size <= 0.0 would let through.
        element.size = size;
    }
}

// Returns to the empty state. offsets keeps its leading 0, so offsets[e] and offsets[e + 1] bound
// element e as soon as entries are appended.
void SensitivityFilter::clear() {
    elementFirst_.clear();
    elementNodes_.clear();
    offsets.assign(1, 0);
    nodes.clear();
    weights.clear();
    nodeElementCounts.clear();
}

// For each element centroid, finds every node closer than radius and stores the weight radius - d
// for it, with nodes in ascending table order. Nodes are first sorted into a grid of square
// buckets in x and y, so each element checks only the buckets around it. An element with no node
// in range ends the process, and one with no more nodes in range than it has itself gets a printed
// note. The tables are written to FileName at the end.
void SensitivityFilter::build(const CMesh& mesh, double radius) {
    clear();
    std::printf("Building filter scheme... ");
    std::fflush(stdout);

    const ElementNodes elementNodes = elementNodePositions(mesh);
    elementFirst_ = elementNodes.first;
    elementNodes_ = elementNodes.positions;
    nodeElementCounts = countElementsPerNode(mesh, elementNodes);
    const bool threeD = mesh.isThreeDimensional();
    const std::size_t nodeCount = mesh.nodes.size();

    // Bucket grid over x and y. Cells are at least one radius wide, so a circle of radius R
    // meets at most 3 x 3 of them; the grid never has many more cells than nodes. In 3-D the
    // plan-view distance is a lower bound of the true one, so the candidates still cover it.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    if (nodeCount > 0) {
        minX = maxX = mesh.nodes[0].x;
        minY = maxY = mesh.nodes[0].y;
        for (const CNode& n : mesh.nodes) {
            minX = std::min(minX, n.x);
            maxX = std::max(maxX, n.x);
            minY = std::min(minY, n.y);
            maxY = std::max(maxY, n.y);
        }
    }
    const double width = maxX - minX, height = maxY - minY;
    double cell = radius;
    // Example: 100 nodes over a 10 by 10 area with radius 0.1 start at 101 × 101 cells against a
    // cap of 416. cell doubles to 0.2 (2601 cells), then 0.4 (676), then 0.8 (about 182), where it
    // stops.
    const double cellCap = 4.0 * static_cast<double>(nodeCount) + 16.0;
    while ((width / cell + 1.0) * (height / cell + 1.0) > cellCap)
        cell *= 2.0;
    // Clamping keeps search ranges that reach past the model, and nodes on the far edge, inside
    // the grid.
    const auto cellIndex = [cell](double v, double low, int count) {
        const double i = std::floor((v - low) / cell);
        return static_cast<int>(std::clamp(i, 0.0, static_cast<double>(count - 1)));
    };
    // A zero width, with all nodes on one vertical line, gives one column; a zero height likewise
    // gives one row.
    const int columns = static_cast<int>(std::floor(width / cell)) + 1;
    const int rows = static_cast<int>(std::floor(height / cell)) + 1;
    std::vector<int> cellStart(static_cast<std::size_t>(columns) * rows + 1, 0);
    std::vector<int> nodeCell(nodeCount);
    // First pass of a counting sort: each node is counted one slot ahead of its bucket, so the
    // prefix sum below turns the counts into start offsets.
    for (std::size_t j = 0; j < nodeCount; ++j) {
        const int c = cellIndex(mesh.nodes[j].y, minY, rows) * columns +
                      cellIndex(mesh.nodes[j].x, minX, columns);
        nodeCell[j] = c;
        ++cellStart[static_cast<std::size_t>(c) + 1];
    }
    // Afterwards cellStart[c] is the first slot of bucket c, and cellStart[c + 1] is one past its
    // last.
    for (std::size_t c = 1; c < cellStart.size(); ++c)
        cellStart[c] += cellStart[c - 1];
    std::vector<int> cellNodes(nodeCount);
    {
        // fill is a write cursor for each bucket, starting at the bucket's first slot.
        std::vector<int> fill(cellStart.begin(), cellStart.end() - 1);
        for (std::size_t j = 0; j < nodeCount; ++j) // ascending positions within each cell
            cellNodes[static_cast<std::size_t>(fill[static_cast<std::size_t>(nodeCell[j])]++)] =
                static_cast<int>(j);
    }

    offsets.reserve(mesh.elements.size() + 1);
    std::vector<std::pair<int, double>> found;
    for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
        const CElement& element = mesh.elements[e];
        const int first = elementNodes.first[e];
        const int own = elementNodes.first[e + 1] - first;
        const auto [cx, cy, cz] = centroid(mesh, elementNodes, e);

        found.clear();
        // Buckets spanning the centroid ± radius in x and y; in 3-D the z distance is left to the
        // exact test below.
        const int c0 = cellIndex(cx - radius, minX, columns),
                  c1 = cellIndex(cx + radius, minX, columns);
        const int r0 = cellIndex(cy - radius, minY, rows), r1 = cellIndex(cy + radius, minY, rows);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const std::size_t bucket = static_cast<std::size_t>(r) * columns + c;
                for (int k = cellStart[bucket]; k < cellStart[bucket + 1]; ++k) {
                    const int j = cellNodes[static_cast<std::size_t>(k)];
                    const double d =
                        distance(cx, cy, cz, mesh.nodes[static_cast<std::size_t>(j)], threeD);
                    // The comparison is strict, so a node exactly at the radius, which would weigh
                    // 0, is left out. Every stored weight is therefore positive, and the weight
                    // total in computeSensitivities stays above zero.
                    if (d < radius)
                        found.emplace_back(j, radius - d);
                }
            }
        // Buckets are visited row by row, so candidates from several buckets arrive out of order.
        // Sorting by position gives the ascending order that read checks.
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [j, w] : found) {
            nodes.push_back(j);
            weights.push_back(w);
        }
        offsets.push_back(static_cast<int>(nodes.size()));

        if (found.empty())
            FatalError("Building filter scheme error: filter radius is smaller than element size.");
        // A count no larger than the element's own node count means the filter reaches no more
        // nodes than the element has; this case is only reported.
        if (static_cast<int>(found.size()) <= own)
            std::printf("\n Filter radius is small for element %d. ", element.id);
    }
    std::printf("Done.\n");
    std::fflush(stdout);
    // Saves the tables in the layout that read expects.
    write(FileName);
}

// Loads tables written by write and accepts them only if they equal what build gives for this mesh
// and radius. The element count must be the mesh's, positions must lie in the node table and rise
// strictly within each element, and each weight must equal radius - d exactly. The per-node counts
// must also match, and no bytes may be left over. On any mismatch or short file the tables are
// cleared and false is returned.
bool SensitivityFilter::read(const std::string& fileName, const CMesh& mesh, double radius) {
    clear();
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t at = 0;
    // Reads one value of the given size at the cursor, or returns false without moving the cursor
    // when fewer bytes remain.
    const auto take = [&](auto& value) {
        if (bytes.size() - at < sizeof value)
            return false;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        at += sizeof value;
        return true;
    };

    // Every entry must be what a build for this model and radius gives: positions ascending
    // within the node table, and each weight exactly R - d of its node.
    const ElementNodes elementNodes = elementNodePositions(mesh);
    const bool threeD = mesh.isThreeDimensional();
    const int nodeCount = static_cast<int>(mesh.nodes.size());
    bool trusted = true;
    for (std::size_t e = 0; e < mesh.elements.size() && trusted; ++e) {
        std::int32_t n = 0;
        // 12 bytes per entry, a 4-byte position and an 8-byte weight, must remain, so the
        // unchecked take calls below always succeed. Bounding n by nodeCount keeps n * 12 small.
        if (!take(n) || n < 1 || n > nodeCount ||
            bytes.size() - at < static_cast<std::size_t>(n) * 12) {
            trusted = false;
            break;
        }
        const std::size_t start = nodes.size();
        for (std::int32_t i = 0; i < n; ++i) {
            std::int32_t position = 0;
            take(position);
            // When i > 0, nodes.back() is this element's previous entry, so the test requires
            // strictly rising positions. Once trusted is false, the rest of the element is still
            // consumed but no longer checked.
            trusted = trusted && position >= 0 && position < nodeCount &&
                      (i == 0 || position > nodes.back());
            nodes.push_back(position);
        }
        const auto [cx, cy, cz] = centroid(mesh, elementNodes, e);
        for (std::int32_t i = 0; i < n; ++i) {
            double w = 0.0;
            take(w);
            if (trusted) {
                // Reached only while every position so far has been in range, so the index into
                // mesh.nodes is bounded.
                const CNode& node = mesh.nodes[static_cast<std::size_t>(nodes[start + i])];
                const double d = distance(cx, cy, cz, node, threeD);
                // Exact equality holds for a file from build, since build computes radius - d with
                // the same distance function and centroid from the same coordinates.
                trusted = d < radius && w == radius - d;
            }
            weights.push_back(w);
        }
        offsets.push_back(static_cast<int>(nodes.size()));
    }
    // The per-node counts are read only if every element passed.
    if (trusted) {
        nodeElementCounts.resize(mesh.nodes.size());
        for (int& count : nodeElementCounts) {
            std::int32_t value = 0;
            trusted = trusted && take(value);
            count = value;
        }
    }
    // Trailing bytes, or counts that differ from those recomputed from the mesh, reject the file.
    trusted = trusted && at == bytes.size() &&
              nodeElementCounts == countElementsPerNode(mesh, elementNodes);
    if (!trusted) {
        clear();
        return false;
    }
    // The incidence tables are taken from the mesh, not from the file.
    elementFirst_ = elementNodes.first;
    elementNodes_ = elementNodes.positions;
    return true;
}

// The layout for each element is an int32 count n, then n int32 node positions, then n doubles.
// One int32 incidence count per node follows the elements. The element count itself is not stored;
// read takes it from the mesh.
void SensitivityFilter::write(const std::string& fileName) const {
    std::string bytes;
    bytes.reserve(4 * (offsets.size() + nodeElementCounts.size()) + 12 * nodes.size());
    for (std::size_t e = 0; e + 1 < offsets.size(); ++e) {
        put<std::int32_t>(bytes, offsets[e + 1] - offsets[e]);
        for (int k = offsets[e]; k < offsets[e + 1]; ++k)
            put<std::int32_t>(bytes, nodes[static_cast<std::size_t>(k)]);
        for (int k = offsets[e]; k < offsets[e + 1]; ++k)
            put<double>(bytes, weights[static_cast<std::size_t>(k)]);
    }
    for (int count : nodeElementCounts)
        put<std::int32_t>(bytes, count);
    WriteOutputFile(fileName, bytes);
}

// Computes each element's filtered sensitivity alpha. For MaxStiffness, each element's strain
// energy times penalty over its relative density is added to each of its nodes, and each node's
// sum is divided by its incidence count. alpha[e] is then the weighted mean of the nodal values
// around element e, divided by that element's size in domain. For other objectives the nodal
// values stay zero. When k > 0, alpha is averaged with previous, which must then hold one entry
// per element; previous always receives the new values.
void SensitivityFilter::computeSensitivities(const CMesh& working, const CMesh& domain,
                                             int levelCount, double penalty, int objective, int k,
                                             std::vector<double>& alpha,
                                             std::vector<double>& previous) const {
    const std::size_t elementCount = working.elements.size();
    const std::size_t nodeCount = working.nodes.size();
    std::vector<double> nodal(nodeCount, 0.0);

    if (objective == MaxStiffness) {
        // Densities are taken relative to the highest level of domain, so that level gives 1.
        const double fullDensity = domain.findProperty(levelCount).density();
        std::vector<double> relative(static_cast<std::size_t>(levelCount) + 1, 0.0);
        for (int level = 1; level <= levelCount; ++level)
            relative[static_cast<std::size_t>(level)] =
                working.findProperty(level).density() / fullDensity;
        for (std::size_t e = 0; e < elementCount; ++e) {
            const CElement& element = working.elements[e];
            const int level = element.property;
            if (level < 1 || level > levelCount)
                FatalErrorF("Optimization error: element %d has density level %d outside 1 to %d.",
                            element.id, level, levelCount);
            const double rho = relative[static_cast<std::size_t>(level)];
            if (!(rho > 0.0))
                continue; // massless level: no stiffness, no energy
            // Example: strain energy 2, penalty 3 and relative density 0.5 add 12 to each node of
            // the element.
            const double contribution = element.strainEnergy * penalty / rho;
            for (int i = elementFirst_[e]; i < elementFirst_[e + 1]; ++i)
                nodal[static_cast<std::size_t>(elementNodes_[static_cast<std::size_t>(i)])] +=
                    contribution;
        }
    }
    // A node that no element uses keeps 0 and is not divided, which avoids 0/0.
    for (std::size_t j = 0; j < nodeCount; ++j)
        if (nodeElementCounts[j] > 0)
            nodal[j] /= nodeElementCounts[j];

    alpha.assign(elementCount, 0.0);
    for (std::size_t e = 0; e < elementCount; ++e) {
        double weighted = 0.0, total = 0.0;
        for (int i = offsets[e]; i < offsets[e + 1]; ++i) {
            const double w = weights[static_cast<std::size_t>(i)];
            weighted += w * nodal[static_cast<std::size_t>(nodes[static_cast<std::size_t>(i)])];
            total += w;
        }
        // total is positive because build and read keep only nodes with d < radius. The size is
        // read from domain, where computeElementSizes stores it.
        alpha[e] = weighted / total / domain.elements[e].size;
    }
    // Example: an alpha of 2 and a previous value of 4 give 3.
    if (k > 0)
        for (std::size_t e = 0; e < elementCount; ++e)
            alpha[e] = (alpha[e] + previous[e]) / 2.0;
    previous = alpha;
}

/*
 * Groups elements with their mirror images about up to two lines and makes the sensitivity numbers
 * in each group equal. The constructor buckets element centroids in a grid whose cell is the
 * largest element side. It looks up each mirrored centroid there and joins partners with a
 * union-find. The groups are then stored as contiguous runs, which group and average read.
 */
#include "mirrorsymmetry.h"

#include "fea/cmesh.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace {

struct Centroid {
    double x = 0.0, y = 0.0;
};

// Elements hashed by the cell of their centroid; a look-up searches the cells around a point.
class CentroidGrid {
public:
    // Only a reference to the centroid vector is kept, so the vector must outlive the grid.
    CentroidGrid(const std::vector<Centroid>& centroids, double cell)
        : centroids_(centroids), cell_(cell) {
        for (std::size_t e = 0; e < centroids.size(); ++e)
            cells_[key(cellOf(centroids[e].x), cellOf(centroids[e].y))].push_back(
                static_cast<int>(e));
    }

    // The nearest element whose centroid lies within `reach` of p, or -1.
    int find(Centroid p, double reach) const {
        int best = -1;
        double bestDistance = reach;
        const long long cx = cellOf(p.x), cy = cellOf(p.y);
        // The 3×3 cells round p's cell cover every centroid within reach, provided reach is no
        // larger than a cell.
        for (long long i = cx - 1; i <= cx + 1; ++i)
            for (long long j = cy - 1; j <= cy + 1; ++j) {
                const auto found = cells_.find(key(i, j));
                if (found == cells_.end())
                    continue;
                for (const int e : found->second) {
                    const Centroid& c = centroids_[static_cast<std::size_t>(e)];
                    const double d = std::hypot(c.x - p.x, c.y - p.y);
                    if (d <= bestDistance) {
                        bestDistance = d;
                        best = e;
                    }
                }
            }
        return best;
    }

private:
    long long cellOf(double v) const { return static_cast<long long>(std::floor(v / cell_)); }
    // Distinct cells can share a key; that only adds candidates, and their distance is still
    // tested.
    static long long key(long long i, long long j) { return i * 1000003LL + j; }

    const std::vector<Centroid>& centroids_;
    double cell_;
    std::unordered_map<long long, std::vector<int>> cells_;
};

// Points each visited entry at its grandparent while walking up, which halves the path.
int root(std::vector<int>& parent, int e) {
    while (parent[static_cast<std::size_t>(e)] != e) {
        parent[static_cast<std::size_t>(e)] =
            parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(e)])];
        e = parent[static_cast<std::size_t>(e)];
    }
    return e;
}

} // namespace

MirrorSymmetry::MirrorSymmetry(const CMesh& mesh, std::optional<double> axisX,
                               std::optional<double> axisY) {
    const std::size_t n = mesh.elements.size();
    std::vector<Centroid> centroids(n);
    // A size of 0.5 gives an area of 1 and a side of 1.
    double side = 0.0;
    for (std::size_t e = 0; e < n; ++e) {
        const CElement& element = mesh.elements[e];
        Centroid& c = centroids[e];
        for (int k = 0; k < element.nodeCount; ++k) {
            const CNode& node = mesh.findNode(element.nodes[static_cast<std::size_t>(k)]);
            c.x += node.x / element.nodeCount;
            c.y += node.y / element.nodeCount;
        }
        // The size value of a plane element is half its area.
        side = std::max(side, std::sqrt(2.0 * std::fabs(element.size)));
    }
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<char> lacking(n, 0);
    // With no positive side or no axis, each element stays in a group of its own and none counts
    // as unpaired.
    if (side > 0.0 && (axisX || axisY)) {
        const double reach = Tolerance * side;
        const CentroidGrid grid(centroids, side);
        // An element lying on the axis finds itself, and the union then changes nothing.
        const auto pair = [&](std::size_t e, Centroid mirrored) {
            const int partner = grid.find(mirrored, reach);
            if (partner < 0 || mesh.elements[static_cast<std::size_t>(partner)].design !=
                                   mesh.elements[e].design) {
                lacking[e] = 1;
                return;
            }
            parent[static_cast<std::size_t>(root(parent, static_cast<int>(e)))] =
                root(parent, partner);
        };
        // Mirroring about x = a sends x to 2a − x, so with a = 5 a centroid at x = 3 looks for a
        // partner at x = 7. With both lines, the unions join an element with both its images and
        // the diagonal one.
        for (std::size_t e = 0; e < n; ++e) {
            const Centroid c = centroids[e];
            if (axisX)
                pair(e, {2.0 * *axisX - c.x, c.y});
            if (axisY)
                pair(e, {c.x, 2.0 * *axisY - c.y});
        }
    }
    unpaired_ = static_cast<int>(std::count(lacking.begin(), lacking.end(), 1));

    // Members of each group in element order, groups in the order of their first element.
    std::vector<int> roots(n), size(n, 0);
    for (std::size_t e = 0; e < n; ++e) {
        roots[e] = root(parent, static_cast<int>(e));
        ++size[static_cast<std::size_t>(roots[e])];
    }
    std::vector<int> rootGroup(n, -1);
    groupOf_.assign(n, 0);
    members_.resize(n);
    int next = 0;
    for (std::size_t e = 0; e < n; ++e) {
        const auto r = static_cast<std::size_t>(roots[e]);
        if (rootGroup[r] < 0) {
            rootGroup[r] = static_cast<int>(start_.size());
            start_.push_back(next);
            next += size[r];
            if (size[r] > 1)
                ++groups_;
        }
        groupOf_[e] = rootGroup[r];
    }
    start_.push_back(next);
    std::vector<int> filled(start_.size(), 0);
    // Filling in element order keeps the members of each group ascending. With 0↔3 and 1↔2 paired,
    // start_ is [0,2,4] and members_ is [0,3,1,2].
    for (std::size_t e = 0; e < n; ++e) {
        const auto g = static_cast<std::size_t>(groupOf_[e]);
        members_[static_cast<std::size_t>(start_[g] + filled[g]++)] = static_cast<int>(e);
    }
}

std::span<const int> MirrorSymmetry::group(int e) const {
    const auto g = static_cast<std::size_t>(groupOf_[static_cast<std::size_t>(e)]);
    return std::span<const int>(members_).subspan(
        static_cast<std::size_t>(start_[g]), static_cast<std::size_t>(start_[g + 1] - start_[g]));
}

// alpha needs one entry per element, in table order.
void MirrorSymmetry::average(std::span<double> alpha) const {
    for (std::size_t g = 0; g + 1 < start_.size(); ++g) {
        const auto first = static_cast<std::size_t>(start_[g]);
        const auto last = static_cast<std::size_t>(start_[g + 1]);
        if (last - first < 2)
            continue;
        // Summed in element order, so every member gets the same mean bit for bit.
        double sum = 0.0;
        for (std::size_t m = first; m < last; ++m)
            sum += alpha[static_cast<std::size_t>(members_[m])];
        const double mean = sum / static_cast<double>(last - first);
        for (std::size_t m = first; m < last; ++m)
            alpha[static_cast<std::size_t>(members_[m])] = mean;
    }
}

/*
 * Holds the design as a row-major grid of solid cells, together with a grid of nodes one larger in
 * each direction that marks constraints, plus the spacing and origin in metres. Cell (c, r) has
 * the corner nodes (c, r) to (c+1, r+1). Accessors ignore out-of-range indices: setters do nothing
 * and getters return false. parts groups the solid cells into connected parts with bounding boxes
 * and a flag for touching a fixed node, and without copies the grid with given parts cleared.
 */
#include "design_export/designgrid.h"

#include <algorithm>

// Negative counts are clamped to 0. A grid of 4 columns and 3 rows has 12 cells and 5 × 4 = 20
// nodes.
DesignGrid::DesignGrid(int columns, int rows, double spacing, double originX, double originY)
    : cols(std::max(columns, 0)), rowCount(std::max(rows, 0)), step(spacing), x0(originX),
      y0(originY), solid(std::size_t(cols) * rowCount, 0),
      fixedNodes(std::size_t(cols + 1) * (rowCount + 1), 0) {}

bool DesignGrid::isSolid(int column, int row) const {
    if (column < 0 || row < 0 || column >= cols || row >= rowCount)
        return false;
    return solid[std::size_t(row) * cols + column] != 0;
}

void DesignGrid::setSolid(int column, int row, bool on) {
    if (column < 0 || row < 0 || column >= cols || row >= rowCount)
        return;
    solid[std::size_t(row) * cols + column] = on ? 1 : 0;
}

int DesignGrid::solidCount() const {
    // Counting ones is exact because setSolid only ever stores 0 or 1.
    return int(std::count(solid.cbegin(), solid.cend(), char(1)));
}

void DesignGrid::setFixedNode(int i, int j) {
    if (i < 0 || j < 0 || i > cols || j > rowCount)
        return;
    fixedNodes[std::size_t(j) * (cols + 1) + i] = 1;
}

bool DesignGrid::isFixedNode(int i, int j) const {
    if (i < 0 || j < 0 || i > cols || j > rowCount)
        return false;
    return fixedNodes[std::size_t(j) * (cols + 1) + i] != 0;
}

bool DesignGrid::hasFixedNodes() const {
    return std::find(fixedNodes.cbegin(), fixedNodes.cend(), char(1)) != fixedNodes.cend();
}

// A flood fill with an explicit stack, which avoids deep recursion on large parts. A cell is
// marked with its part as soon as it is pushed, so each cell is pushed once. The part's id is its
// index in the result.
std::vector<DesignGrid::Part> DesignGrid::parts() const {
    std::vector<Part> result;
    std::vector<int> partOf(solid.size(), -1);
    std::vector<int> stack;
    for (int start = 0; start < int(solid.size()); ++start) {
        if (!solid[start] || partOf[start] >= 0)
            continue;
        Part part;
        part.minX = part.minY = 1e300;
        part.maxX = part.maxY = -1e300;
        const int id = int(result.size());
        partOf[start] = id;
        stack.push_back(start);
        while (!stack.empty()) {
            const int cell = stack.back();
            stack.pop_back();
            part.cells.push_back(cell);
            const int c = cell % cols;
            const int r = cell / cols;
            // The bounds run from the cell's lower node to the node past it, so they cover the
            // whole cell and not just its corner.
            part.minX = std::min(part.minX, nodeX(c));
            part.maxX = std::max(part.maxX, nodeX(c + 1));
            part.minY = std::min(part.minY, nodeY(r));
            part.maxY = std::max(part.maxY, nodeY(r + 1));
            // A part is fixed when any corner of any of its cells is a fixed node.
            part.fixed = part.fixed || isFixedNode(c, r) || isFixedNode(c + 1, r) ||
                         isFixedNode(c, r + 1) || isFixedNode(c + 1, r + 1);
            // The eight neighbours: cells sharing an edge or only a corner node.
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) {
                    if (!isSolid(c + dc, r + dr))
                        continue;
                    // isSolid has already rejected neighbours outside the grid, so the index is
                    // valid; the cell itself, at dr = dc = 0, is already marked and is skipped.
                    const int next = (r + dr) * cols + c + dc;
                    if (partOf[next] < 0) {
                        partOf[next] = id;
                        stack.push_back(next);
                    }
                }
            }
        }
        // Sorting puts the cells in index order, row by row from the bottom.
        std::sort(part.cells.begin(), part.cells.end());
        result.push_back(std::move(part));
    }
    return result;
}

DesignGrid DesignGrid::without(const std::vector<Part>& removed) const {
    DesignGrid copy = *this;
    for (const Part& part : removed) {
        // Cell indices refer to this grid's layout, so the parts must come from a grid of the same
        // size.
        for (int cell : part.cells)
            copy.solid[std::size_t(cell)] = 0;
    }
    return copy;
}

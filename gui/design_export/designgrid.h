#pragma once

#include <vector>

// The design as a plain grid of square cells, free of any scene: which cells are solid and which
// grid nodes are held by a constraint. Lengths are in metres with y pointing up; cell (c, r) spans
// [originX + c * spacing, originX + (c + 1) * spacing] x [originY + r * spacing, ...], row 0 at
// the bottom. Node (i, j) is the corner at originX + i * spacing, originY + j * spacing.
class DesignGrid {
public:
    // One connected solid part: its cells (index r * columns + c) and the box they cover.
    struct Part {
        std::vector<int> cells;
        double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
        bool fixed = false; // touches a constrained node
    };

    DesignGrid() = default;
    DesignGrid(int columns, int rows, double spacing, double originX = 0.0, double originY = 0.0);

    int columns() const { return cols; }
    int rows() const { return rowCount; }
    double spacing() const { return step; }
    double originX() const { return x0; }
    double originY() const { return y0; }

    bool isSolid(int column, int row) const;
    void setSolid(int column, int row, bool solid);
    int solidCount() const;
    // Marks node (i, j) as held by a constraint.
    void setFixedNode(int i, int j);
    bool isFixedNode(int i, int j) const;
    bool hasFixedNodes() const;

    // Coordinates of node (i, j); every user computes them here so equal nodes are equal bits.
    double nodeX(int i) const { return x0 + i * step; }
    double nodeY(int j) const { return y0 + j * step; }

    // The solid parts, cells joined when they share a node (as the finite elements do). A part is
    // fixed when one of its cells has a constrained corner; the others are islands.
    std::vector<Part> parts() const;
    // The same grid with the cells of the given parts made void.
    DesignGrid without(const std::vector<Part>& removed) const;

private:
    int cols = 0;
    int rowCount = 0;
    double step = 1.0;
    double x0 = 0.0;
    double y0 = 0.0;
    std::vector<char> solid;
    std::vector<char> fixedNodes;
};

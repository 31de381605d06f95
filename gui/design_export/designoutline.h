#pragma once

#include <vector>

class DesignGrid;

// The solid region of a design as closed boundary loops, together with the triangles that fill
// it. Loops are in metres with y up: outer loops run counter-clockwise, holes clockwise, no loop
// visits a point twice (parts that touch at a single point get separate loops) and consecutive
// collinear edges are merged. The triangles and the unmerged boundary edges share their vertices
// exactly, so a solid built from them (caps and walls) closes without gaps.
class DesignOutline {
public:
    struct Point {
        double x = 0.0;
        double y = 0.0;
        friend bool operator==(const Point&, const Point&) = default;
    };
    using Loop = std::vector<Point>;
    // Counter-clockwise.
    struct Triangle {
        Point a, b, c;
    };
    // One step of the boundary with the solid on its left.
    struct Edge {
        Point from, to;
    };

    // The union of the solid cells: their edges exactly.
    static DesignOutline exact(const DesignGrid& grid);
    // The contour at one half of the nodal densities (each node the mean of its cells' states),
    // traced cell by cell with linear interpolation along the cell edges and clipped to the grid.
    static DesignOutline smoothed(const DesignGrid& grid);

    const std::vector<Loop>& loops() const { return loopList; }
    const std::vector<Triangle>& triangles() const { return triangleList; }
    const std::vector<Edge>& boundary() const { return edgeList; }
    // Enclosed area: outer loops count positive, holes negative.
    double area() const;
    // Shoelace area, positive for counter-clockwise loops.
    static double signedArea(const Loop& loop);

private:
    class Builder;

    std::vector<Loop> loopList;
    std::vector<Triangle> triangleList;
    std::vector<Edge> edgeList;
};

#pragma once

#include "design_export/designgrid.h"
#include "design_export/designoutline.h"

#include <QRectF>
#include <QString>

#include <vector>

class EvolveMesh;

// Carries the design shown on a mesh out as a file: the solid plates (switched on and not shown
// as removed by the optimizer, non-design plates included) as a grid in metres with y up,
// measured from the bottom left of the drawing, traced as an exact or a smoothed outline.
class DesignExport {
public:
    struct Options {
        bool smooth = false; // contour of the nodal densities instead of the plate edges
        bool leaveOutIslands = false;
    };
    // What an export holds.
    struct Summary {
        double area = 0.0; // square metres
        int loops = 0;
        int islands = 0;
    };

    // `metresPerUnit` is the drawing's scale, `drawing` its rectangle in scene units.
    DesignExport(const EvolveMesh* mesh, double metresPerUnit, const QRectF& drawing);

    const DesignGrid& grid() const { return designGrid; }
    // Solid parts not joined to any constrained node (none while the mesh has no constraint).
    const std::vector<DesignGrid::Part>& islands() const { return islandList; }
    // One line per island: its plates and where it lies; empty without islands.
    QString islandWarning() const;

    DesignOutline outline(const Options& options) const;
    Summary summary(const Options& options) const;
    static QString describe(const Summary& summary);

    // Writes the outline in the format of the file's suffix; false with the reason otherwise.
    bool write(const QString& fileName, const Options& options, QString* error,
               Summary* written = nullptr) const;

private:
    DesignGrid designGrid;
    std::vector<DesignGrid::Part> islandList;
    double width = 0.0;
    double height = 0.0;
    double thickness = 1.0;
};

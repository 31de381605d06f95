/*
 * Builds a DesignGrid from the mesh in the constructor, the only place the mesh is read. The
 * nodes' bounding box fixes the grid's size and its origin in metres, each active plate marks one
 * solid cell, and constrained nodes are marked; solid parts touching no constrained node are kept
 * as islands. Later calls trace the grid, optionally without the islands, as an exact or a
 * smoothed outline. summary reports that outline's figures, and write hands it to DesignWriter
 * with the drawing's size and the mesh thickness.
 */
#include "design_export/designexport.h"

#include "design_export/designwriter.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

DesignExport::DesignExport(const EvolveMesh* mesh, double metresPerUnit, const QRectF& drawing)
    : width(drawing.width() * metresPerUnit), height(drawing.height() * metresPerUnit),
      thickness(mesh ? mesh->thickness() : 1.0) {
    // Without a mesh, without nodes or with a spacing of 0 or less, the grid stays
    // default-constructed and there are no islands; the divisions by step below need a positive
    // spacing.
    if (!mesh || mesh->nodes().isEmpty() || mesh->pixelNodeDistance() <= 0.0)
        return;
    const double step = mesh->pixelNodeDistance();
    // Sentinels for the nodes' bounding box: the first node replaces all four.
    double left = std::numeric_limits<double>::max();
    double right = std::numeric_limits<double>::lowest();
    double top = left;
    double bottom = right;
    for (const MeshNode* node : mesh->nodes()) {
        left = std::min(left, node->x);
        right = std::max(right, node->x);
        top = std::min(top, node->y);
        bottom = std::max(bottom, node->y);
    }
    // Grid indices from scene positions, rows counted upwards from the grid's bottom.
    auto column = [&](double x) { return int(std::lround((x - left) / step)); };
    // Rows grow as the scene y falls, since the largest y is taken as the bottom. Example: bottom
    // 100, step 5, y 85 gives row 3; left 10, x 25 gives column 3. lround absorbs the rounding in
    // the node positions.
    auto row = [&](double y) { return int(std::lround((bottom - y) / step)); };
    // column(right) is the number of cells across: nodes from x 10 to 60 with step 5 give 10
    // columns. The origin is the distance in metres from the drawing's left and bottom edges to
    // the grid's bottom-left node.
    designGrid = DesignGrid(column(right), row(top), step * metresPerUnit,
                            (left - drawing.left()) * metresPerUnit,
                            (drawing.bottom() - bottom) * metresPerUnit);
    for (const PlateItem* plate : mesh->plates()) {
        // Plates that are off, shown as removed, or have no corners are not solid.
        if (!plate->isOn() || plate->isShownRemoved() || plate->corners().isEmpty())
            continue;
        // The smallest x and largest y of the corners give the plate's left and bottom node, whose
        // indices are those of the plate's cell.
        double x = std::numeric_limits<double>::max();
        double y = std::numeric_limits<double>::lowest();
        for (const MeshNode* corner : plate->corners()) {
            x = std::min(x, corner->x);
            y = std::max(y, corner->y);
        }
        designGrid.setSolid(column(x), row(y), true);
    }
    // Node indices run from 0 to the column and row counts, one beyond the last cell.
    for (const MeshNode* node : mesh->nodes()) {
        if (!node->constraints.isEmpty())
            designGrid.setFixedNode(column(node->x), row(node->y));
    }
    // Without any constrained node every part would come back unfixed, so islands are only sought
    // when the mesh has a constraint.
    if (designGrid.hasFixedNodes()) {
        for (DesignGrid::Part& part : designGrid.parts()) {
            if (!part.fixed)
                islandList.push_back(std::move(part));
        }
    }
}

QString DesignExport::islandWarning() const {
    if (islandList.empty())
        return {};
    const QLocale c = QLocale::c();
    // The C locale writes coordinates with a point whatever the user's locale, with six
    // significant digits.
    QString text = islandList.size() == 1
                       ? QStringLiteral("1 island (a solid part joined to no constraint):")
                       : QStringLiteral("%1 islands (solid parts joined to no constraint):")
                             .arg(islandList.size());
    // A shattered design can have hundreds: the largest few are listed.
    std::vector<const DesignGrid::Part*> largest;
    for (const DesignGrid::Part& part : islandList)
        largest.push_back(&part);
    // The stable sort keeps the parts' discovery order among islands of equal size. With 14
    // islands, 10 lines are written and then "and 4 more".
    std::stable_sort(largest.begin(), largest.end(), [](const auto* a, const auto* b) {
        return a->cells.size() > b->cells.size();
    });
    const std::size_t listed = std::min<std::size_t>(largest.size(), 10);
    for (std::size_t k = 0; k < listed; ++k) {
        const DesignGrid::Part& part = *largest[k];
        text += QStringLiteral("\n%1 plate%2 at x %3 to %4 m, y %5 to %6 m")
                    .arg(part.cells.size())
                    .arg(part.cells.size() == 1 ? "" : "s")
                    .arg(c.toString(part.minX, 'g', 6), c.toString(part.maxX, 'g', 6),
                         c.toString(part.minY, 'g', 6), c.toString(part.maxY, 'g', 6));
    }
    if (listed < largest.size())
        text += QStringLiteral("\nand %1 more").arg(largest.size() - listed);
    return text;
}

DesignOutline DesignExport::outline(const Options& options) const {
    // Leaving out islands traces a copy with their cells cleared; the stored grid is never
    // changed.
    const DesignGrid grid = options.leaveOutIslands ? designGrid.without(islandList) : designGrid;
    return options.smooth ? DesignOutline::smoothed(grid) : DesignOutline::exact(grid);
}

// The outline is traced again on each call. Islands count as 0 when they are left out, since the
// export then holds none.
DesignExport::Summary DesignExport::summary(const Options& options) const {
    const DesignOutline traced = outline(options);
    return {traced.area(), int(traced.loops().size()),
            options.leaveOutIslands ? 0 : int(islandList.size())};
}

QString DesignExport::describe(const Summary& summary) {
    return QStringLiteral("area %1 m^2, %2 loop%3, %4 island%5")
        .arg(QLocale::c().toString(summary.area, 'g', 9))
        .arg(summary.loops)
        .arg(summary.loops == 1 ? "" : "s")
        .arg(summary.islands)
        .arg(summary.islands == 1 ? "" : "s");
}

bool DesignExport::write(const QString& fileName, const Options& options, QString* error,
                         Summary* written) const {
    const DesignOutline traced = outline(options);
    // An empty outline is refused before DesignWriter is called, so no file is written for it.
    if (traced.loops().empty()) {
        if (error)
            *error = QStringLiteral("the design shown has no solid region to export");
        return false;
    }
    if (!DesignWriter::write(traced, {width, height, thickness}, fileName, error))
        return false;
    // written is filled only after a successful write, with the same figures summary gives.
    if (written)
        *written = {traced.area(), int(traced.loops().size()),
                    options.leaveOutIslands ? 0 : int(islandList.size())};
    return true;
}

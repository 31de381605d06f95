#pragma once

#include <optional>
#include <span>
#include <vector>

class CMesh;

/// Mirror symmetry of a design about the vertical line x = a, the horizontal line y = b, or both.
/// Elements are grouped with their mirror images (pairs, or groups of four with both lines): two
/// elements are mirror images when the centroid of one, mirrored, lies within a small fraction of
/// the element size of the centroid of the other and both are design elements or both are not.
/// The sensitivity numbers of each group are replaced by their mean before the design update, so
/// the members of a group always stand at the same place of the ranking and share their level.
class MirrorSymmetry {
public:
    /// Mirror images closer than this fraction of an element's side count as found.
    static constexpr double Tolerance = 0.01;

    /// Groups the elements of `mesh`, whose element sizes must have been computed, about the
    /// given lines (either may be absent).
    MirrorSymmetry(const CMesh& mesh, std::optional<double> axisX, std::optional<double> axisY);

    /// Number of elements that lack the mirror image about at least one of the lines; they keep
    /// their own numbers for that line.
    int unpairedCount() const { return unpaired_; }

    /// Number of groups of more than one element.
    int groupCount() const { return groups_; }

    /// The elements (table positions) of the group of element e, e among them.
    std::span<const int> group(int e) const;

    /// Replaces the numbers of every group by their mean.
    void average(std::span<double> alpha) const;

private:
    // Members of every group one after another; groupOf_ indexes the start of an element's group.
    std::vector<int> members_, start_, groupOf_;
    int unpaired_ = 0;
    int groups_ = 0;
};

#pragma once

#include <span>
#include <vector>

class CMesh;

/// Keeps every load joined to the supports while a design update removes material. Solid
/// elements (above the softest level, and every non-design element) join where they share a
/// side: an edge of a plane element, a face of a brick; elements that touch only at a corner
/// hinge there and do not carry each other. A loaded node is joined when one of its solid
/// elements belongs to a group that holds a solid element at a constrained node, or when it is
/// constrained itself.
///
/// The guard is built once per run from the model's topology. An update hands it the design it
/// plans (begin), asks whether that design keeps the loads joined (keepsLoadsJoined), and when
/// it does not, offers the removals one unit at a time in ranking order (tryRemove): a unit
/// that would cut a load off is refused and stays solid. A unit is one element today; a set
/// of elements that must change together is offered as one unit.
class LoadPathGuard {
public:
    explicit LoadPathGuard(const CMesh& mesh);

    /// Starts an update on the design `solid`, one flag per element: 1 for an element above the
    /// softest level or one the update never changes (non-design). Only the loaded nodes
    /// joined in this design are guarded: a load already cut off is left to the checks after
    /// the analysis.
    void begin(std::span<const char> solid);

    /// Whether every guarded load is joined in the current design with these elements removed
    /// as well; the design itself is not changed.
    bool keepsLoadsJoined(std::span<const int> removed = {});

    /// Removes the elements from the current design when every guarded load stays joined, and
    /// says so; otherwise leaves them solid.
    bool tryRemove(std::span<const int> elements);

    /// Whether any load is guarded in this update (false without supports or loads).
    bool guarding() const { return !guardedNodes_.empty(); }

private:
    bool isEndpoint(int element) const;
    bool locallySimple(int element);
    bool searchFromSupports();
    int nextStamp();

    int elementCount_ = 0;
    // Side neighbours and node-sharing neighbours of every element, in compressed rows.
    std::vector<int> sideStart_, sides_;
    std::vector<int> ringStart_, ring_;
    // Elements at each loaded node and at each constrained node (positions in the element
    // table); the loaded nodes that are constrained themselves are left out.
    std::vector<std::vector<int>> loadedNodeElements_;
    std::vector<int> supportElements_;
    std::vector<char> touchesSupport_, touchesLoad_, active_;

    std::vector<char> solid_;
    std::vector<int> guardedNodes_; ///< indices into loadedNodeElements_
    std::vector<int> stamp_;
    int currentStamp_ = 0;
    std::vector<int> queue_;
};

#pragma once

#include <vector>

class CMesh;

/// Whether a design still carries its loads. The softest density level stands for removed
/// material: it only keeps the stiffness matrix regular, so a load that reaches the supports
/// through it alone moves by orders of magnitude more than through material. Elements join
/// where they share a node.
class LoadPath {
public:
    /// Ids of the nodes that carry a non-zero force, or lie on an element edge under pressure,
    /// and are joined to no constrained node through elements above level 1, in load order
    /// without repeats. Empty when the model has no constraint at all (nothing to be cut off
    /// from).
    static std::vector<int> cutOffLoadedNodes(const CMesh& mesh);
};

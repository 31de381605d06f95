#pragma once

#include <vector>

class CMesh;

/// Orders of the nodes in which their equations are numbered.
namespace nodeorder {

/// Node table positions in a profile-reducing order: reverse Cuthill-McKee over the node graph
/// of the active elements, each connected part started from a pseudo-peripheral node. Nodes of
/// no active element follow in table order. Ties are broken by table position, so the order
/// depends only on the model.
std::vector<int> profileReducing(const CMesh& mesh);

/// True when order holds every node table position exactly once.
bool isPermutation(const std::vector<int>& order, int nodeCount);

} // namespace nodeorder

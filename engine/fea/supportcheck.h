#pragma once

#include <array>
#include <string>
#include <vector>

class CMesh;

/// Finds plane models whose supports leave a part free to move as a rigid body. The rigid
/// motions of a part are spanned by the translations along x and y and the rotation about a
/// point; every fixed displacement component is one constraint on them. The part is held when
/// the constraints have rank 3: some component fixed along x, some along y, and not all x
/// components fixed on one line y = c while all y components are fixed on one line x = d (then
/// the part turns about the point (d, c)). Parts are the groups of active four-node elements
/// joined through shared edges; a part joined to another at a corner alone turns about it.
class SupportCheck {
public:
    enum class Motion { SlideX, SlideY, Rotate };

    /// One part left free: how it can move and the node named in the message (the node nearest
    /// the centre of rotation, else the part's node of lowest id).
    struct Finding {
        Motion motion = Motion::SlideX;
        int node = 0;
        bool wholeStructure = true;
    };

    /// A node of the structure and the displacement components its supports fix.
    struct Node {
        int id = 0;
        double x = 0.0;
        double y = 0.0;
        bool fixedX = false;
        bool fixedY = false;
    };

    /// The parts of the structure made of the quadrilaterals (corner positions in nodes) that
    /// can move, in the order of their first quadrilateral.
    static std::vector<Finding> check(const std::vector<Node>& nodes,
                                      const std::vector<std::array<int, 4>>& quads);
    /// The same for the active four-node elements of a plane model; empty for
    /// three-dimensional models.
    static std::vector<Finding> check(const CMesh& mesh);

    /// "the structure can rotate about node 7", "the part of the structure with node 12 can
    /// slide along x".
    static std::string describe(const Finding& finding);

    /// Prints one "Warning: ..." line per finding on standard output; nothing for a sound model.
    static void warn(const CMesh& mesh);
};

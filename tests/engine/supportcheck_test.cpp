// Support layouts against the engine's mechanism warning: topax is run on a 4 x 2 plate of unit
// elements (nodes 1-5 along y = 0, 6-10 along y = 1, 11-15 along y = 2) with the given
// constraints and must warn exactly when the supports leave a rigid-body motion free.
#include "support/processrun.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string plateModel(const std::string& extra) {
    std::string text = "*model<BMesh, 2, 1 >\n";
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i)
            text += "*node<" + std::to_string(1 + i + 5 * j) + ",0," + std::to_string(i) + "," +
                    std::to_string(j) + ",0>\n";
    int element = 0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i) {
            const int n = 1 + i + 5 * j;
            text += "*quad4<" + std::to_string(++element) + ",1,2," + std::to_string(n) + "," +
                    std::to_string(n + 1) + "," + std::to_string(n + 6) + "," +
                    std::to_string(n + 5) + ",0>\n";
        }
    return text + "*property<1,2e11,0.3,7800>\n*force<1,15,0,0,-1000>\n*thickness<0.01>\n" +
           "*output<2,0,2,0,0,0>\n" + extra;
}

struct Layout {
    const char* name;
    const char* constraints;
    const char* warning; // empty: the supports hold the structure
};

class SupportLayout : public testing::TestWithParam<Layout> {};

TEST_P(SupportLayout, WarnsOfEveryFreeRigidBodyMotion) {
    const Layout& layout = GetParam();
    optimtest::ScratchDir scratch("supports");
    optimtest::writeFile("BMesh.txt", plateModel(layout.constraints));
    const auto result = enginetest::runProgram(TOPAX_EXE, {"BMesh.txt"}, scratch.path());
    const std::string warning = std::string("Warning: ") + layout.warning +
                                ": its supports leave a rigid-body motion free (a mechanism), "
                                "so the results are not sound.\n";
    if (*layout.warning)
        EXPECT_NE(result.out.find(warning), std::string::npos) << result.out;
    else
        EXPECT_EQ(result.out.find("Warning"), std::string::npos) << result.out;
}

const Layout layouts[] = {
    {"OnePin", "*constraint<1,1,0.0,0.0>\n", "the structure can rotate about node 1"},
    {"RollersAllAlongX", "*constraint<1,1,0.0,free>\n*constraint<2,6,0.0,free>\n",
     "the structure can slide along y"},
    {"RollersAllAlongY", "*constraint<1,1,free,0.0>\n*constraint<2,5,free,0.0>\n",
     "the structure can slide along x"},
    // x held along y = 0 and y held along x = 2: both lines pass through node 3.
    {"RollersMeetingInOnePoint",
     "*constraint<1,1,0.0,free>\n*constraint<2,5,0.0,free>\n*constraint<3,8,free,0.0>\n"
     "*constraint<4,13,free,0.0>\n",
     "the structure can rotate about node 3"},
    {"PinAndRollerInLine", "*constraint<1,1,0.0,0.0>\n*constraint<2,5,0.0,free>\n",
     "the structure can rotate about node 1"},
    {"FreeComponentsHoldNothing", "*constraint<1,1,0.0,0.0>\n*constraint<2,5,free,free>\n",
     "the structure can rotate about node 1"},
    {"NoSupport", "", "the structure can slide along x"},
    {"TwoPins", "*constraint<1,1,0.0,0.0>\n*constraint<2,5,0.0,0.0>\n", ""},
    {"PinAndRoller", "*constraint<1,1,0.0,0.0>\n*constraint<2,5,free,0.0>\n", ""},
    {"PinAndPrescribedDisplacement", "*constraint<1,1,0.0,0.0>\n*constraint<2,5,free,-0.001>\n",
     ""},
    {"ThreeRollersNotMeeting",
     "*constraint<1,1,0.0,free>\n*constraint<2,11,0.0,free>\n*constraint<3,5,free,0.0>\n", ""},
    // An element joined to the plate at its corner node 15 alone turns about that node.
    {"PartJoinedAtACorner",
     "*constraint<1,1,0.0,0.0>\n*constraint<2,5,0.0,0.0>\n*node<16,0,5,2,0>\n*node<17,0,5,3,0>\n"
     "*node<18,0,4,3,0>\n*quad4<9,1,2,15,16,17,18,0>\n",
     "the part of the structure with node 15 can slide along x"},
};

INSTANTIATE_TEST_SUITE_P(Layouts, SupportLayout, testing::ValuesIn(layouts),
                         [](const testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

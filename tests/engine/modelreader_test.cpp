/*
 * Checks that CMesh::readModel turns model text into nodes, elements, constraints, loads,
 * properties and coordinate systems, and that the static ModelReader helpers convert single fields
 * and keywords. Most tests write text into a per-test scratch directory through readText and then
 * inspect the mesh. They cover record spelling and order, node, element and block generation,
 * conversion from local coordinate systems, 80-character line pieces and the deletion of stale
 * output files. Refused models run as death tests: the reader must exit with code 1 after writing
 * exactly one message line.
 */
#include "fea/cmesh.h"
#include "fea/modelreader.h"

#include "support/badmodels.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

using optimtest::ScratchDir;
using optimtest::writeFile;

// Model named plate, with problem type 2 and analysis type 1; type 2 reads as PlaneStress2D, and
// the name plate decides which stale files get deleted.
const std::string Header = "*model<plate, 2, 1 >\n";

// Reads model text from a file in the current (scratch) directory.
CMesh readText(const std::string& text) {
    // Always the same file name, so each call overwrites the previous text; reading the file does
    // not delete it, as TheModelFileItselfIsNeverDeletedAsStale checks.
    writeFile("model-under-test.txt", text);
    CMesh mesh;
    mesh.readModel("model-under-test.txt");
    return mesh;
}

std::array<int, 4> nodesOf(const CElement& element) {
    // The four corner node ids as one array, so a whole element compares in one EXPECT_EQ.
    return {element.nodes[0], element.nodes[1], element.nodes[2], element.nodes[3]};
}

class ModelReaderTest : public testing::Test {
protected:
    // Created before each test body and removed after it; the relative file names the tests use
    // land in it.
    ScratchDir scratch{"reader"};
};

TEST_F(ModelReaderTest, CantileverExampleIsReadCompletely) {
    CMesh mesh;
    mesh.readModel(TOPAX_EXAMPLES_DIR "/cantilever.txt");
    // inputFile keeps the path exactly as passed.
    EXPECT_EQ(mesh.inputFile, TOPAX_EXAMPLES_DIR "/cantilever.txt");
    EXPECT_EQ(mesh.name, "cantilever");
    EXPECT_EQ(mesh.problemType, PlaneStress2D);
    EXPECT_EQ(mesh.analysisType, 1);
    // The title keeps its leading and trailing blanks.
    EXPECT_EQ(mesh.title, " Cantilever, 8 x 4 plane stress elements ");
    EXPECT_DOUBLE_EQ(mesh.thickness, 0.01);
    EXPECT_EQ(mesh.printSwitches, (std::array<int, 13>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}));
    EXPECT_EQ(mesh.outputSwitches, (std::array<int, 6>{2, 0, 2, 0, 0, 0}));

    // 5 given nodes, then 5 rows of 8 generated ones; 4 given elements, then 4 rows of 7.
    ASSERT_EQ(mesh.count("node"), 45);
    ASSERT_EQ(mesh.count("element"), 32);
    // Nodes stay in read order, not sorted by id: the fifth given node is 37 and the first
    // generated one is 2.
    EXPECT_EQ(mesh.nodes[4].id, 37);
    EXPECT_EQ(mesh.nodes[5].id, 2);
    for (const CNode& node : mesh.nodes) {
        SCOPED_TRACE(node.id);
        // Nine nodes per row at spacing 0.1, so node 27 is row 2, column 8, at (0.8, 0.2), as the
        // load check below also shows.
        const int row = (node.id - 1) / 9;
        const int column = (node.id - 1) % 9;
        EXPECT_NEAR(node.x, 0.1 * column, 1e-12);
        EXPECT_NEAR(node.y, 0.1 * row, 1e-12);
        EXPECT_EQ(node.system, 0);
        // In two dimensions 60 fixes nothing, and column 0 adds x (1) plus y (2) to make 63, the
        // pattern ConstraintComponentsAndCodes spells out.
        EXPECT_EQ(node.constraintCode, column == 0 ? 63 : 60);
    }
    EXPECT_EQ(mesh.elements[3].id, 25);
    EXPECT_EQ(mesh.elements[4].id, 2);
    for (const CElement& element : mesh.elements) {
        SCOPED_TRACE(element.id);
        const int row = (element.id - 1) / 8;
        const int column = (element.id - 1) % 8;
        // Eight elements per row over nine nodes per row: element 1 has corners 1, 2, 11, 10,
        // counter-clockwise from the lower left.
        const int corner = 9 * row + column + 1;
        EXPECT_EQ(nodesOf(element),
                  (std::array<int, 4>{corner, corner + 1, corner + 10, corner + 9}));
        EXPECT_EQ(element.property, 1);
        EXPECT_EQ(element.type, Quad4Incompatible);
        EXPECT_EQ(element.dofCount, 8);
        EXPECT_EQ(element.design, 0);
        EXPECT_EQ(element.active, 1);
        // Freshly read elements carry no Gauss point records.
        EXPECT_TRUE(element.gaussRecords.empty());
    }
    ASSERT_EQ(mesh.count("constraint"), 5);
    // Constraints are kept one per record in file order; the third record holds node 19.
    EXPECT_EQ(mesh.constraints[2].node, 19);
    EXPECT_EQ(mesh.constraints[2].values, (std::array<double, 3>{0.0, 0.0, 0.0}));
    ASSERT_EQ(mesh.count("force"), 1);
    EXPECT_EQ(mesh.loads[0].kind, NodalForce);
    EXPECT_EQ(mesh.loads[0].target, 27);
    EXPECT_EQ(mesh.loads[0].values, (std::array<double, 3>{0.0, -1000.0, 0.0}));
    // findNode looks up by id, not by position in nodes.
    EXPECT_NEAR(mesh.findNode(27).x, 0.8, 1e-12);
    EXPECT_NEAR(mesh.findNode(27).y, 0.2, 1e-12);
    ASSERT_EQ(mesh.count("property"), 1);
    EXPECT_EQ(mesh.properties[0].constants, (std::array<double, 3>{2.0e11, 0.3, 7800.0}));
}

TEST_F(ModelReaderTest, RecordOrderDoesNotMatter) {
    const std::string nodes = "*node<1,0,0,0,0>\n*node<2,0,1,0,0>\n*node<3,0,1,1,0>\n"
                              "*node<4,0,0,1,0>\n";
    const std::string rest = "*quad4<1,1,2,1,2,3,4,0>\n*property<1,1.0,0.3,1.0>\n"
                             "*force<1,3,0,0.0,-1.0>\n*constraint<1,1,0.0,0.0>\n";
    const CMesh before = readText(Header + nodes + rest);
    // The same records with the model line moved to the end must give identical nodes and
    // elements, so the model record need not come first to set the problem type.
    const CMesh after = readText(rest + nodes + Header);
    ASSERT_EQ(after.count("node"), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(after.nodes[i].id, before.nodes[i].id);
        EXPECT_EQ(after.nodes[i].x, before.nodes[i].x);
        EXPECT_EQ(after.nodes[i].y, before.nodes[i].y);
        EXPECT_EQ(after.nodes[i].constraintCode, before.nodes[i].constraintCode);
    }
    EXPECT_EQ(nodesOf(after.elements[0]), nodesOf(before.elements[0]));
    EXPECT_EQ(after.loads[0].target, 3);
    EXPECT_EQ(after.problemType, PlaneStress2D);
}

TEST_F(ModelReaderTest, LexicalRules) {
    // Twenty-five characters, of which the name keeps 18.
    const std::string name25 = "abcdefghijklmnopqrstuvwxy";
    const CMesh mesh = readText("Notes and banners are ignored.\n"
                                "*model<" +
                                name25 +
                                ", 3, 1 >\n"
                                "*Model<other, 2, 2 >\n"
                                "*title< QUAD4 User defined model >\n"
                                "*Title<second>\n"
                                "*Node<1, 0, 1.0, 2.0, 0>\n"
                                "*node<2,0,1.0,2.0,0>\n"
                                "*NODE<3,0,1.0,2.0,0>\n"
                                " *node<4,0,1.0,2.0,0>\n"
                                "*node<5, 0, 2.5e1 , -.5, 2.5 >\r\n"
                                "*node<6, 0, free, 1e, 0>\n"
                                "*print<0,0,0,0,0,0,0,0,0,0,0,0,0>\n"
                                "*print<1,1,1,1,1,1,1,1,1,1,1,1,1>\n");
    // Only the first *model and *title records count; the second ones change nothing.
    EXPECT_EQ(mesh.name, name25.substr(0, 18));
    // Problem type 3 in the first model record reads as PlaneStrain2D.
    EXPECT_EQ(mesh.problemType, PlaneStrain2D);
    EXPECT_EQ(mesh.analysisType, 1);
    EXPECT_EQ(mesh.title, " QUAD4 User defined model ");
    // Four nodes: *node and *Node are read, but *NODE and the indented line are not records, and
    // node 5 still reads despite its CR LF ending.
    ASSERT_EQ(mesh.count("node"), 4);
    EXPECT_EQ(mesh.nodes[0].x, mesh.nodes[1].x);
    EXPECT_EQ(mesh.nodes[0].y, mesh.nodes[1].y);
    EXPECT_EQ(mesh.nodes[2].id, 5);
    EXPECT_DOUBLE_EQ(mesh.nodes[2].x, 25.0);
    EXPECT_DOUBLE_EQ(mesh.nodes[2].y, -0.5);
    // The fifth field 2.5 of node 5 becomes the integer 2, truncated as integerField does.
    EXPECT_EQ(mesh.nodes[2].displacementSystem, 2);
    // Node 6 is kept: free reads as 0 and 1e as 1.
    EXPECT_EQ(mesh.nodes[3].x, 0.0);
    EXPECT_EQ(mesh.nodes[3].y, 1.0);
    // Neither *print record changes the switches, which match those of the cantilever example.
    EXPECT_EQ(mesh.printSwitches, (std::array<int, 13>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}));
    // Without a thickness record the thickness is 1.0, and the output switches stay all zero.
    EXPECT_DOUBLE_EQ(mesh.thickness, 1.0);
    EXPECT_EQ(mesh.outputSwitches, (std::array<int, 6>{}));
}

TEST_F(ModelReaderTest, FieldConversions) {
    bool ok = true;
    // integerField reads up to the first non-digit, so 2.5 gives 2 and -17x gives -17; a word
    // gives 0, and an overflow clamps to INT_MAX.
    EXPECT_EQ(ModelReader::integerField("  2.5"), 2);
    EXPECT_EQ(ModelReader::integerField("-17x"), -17);
    EXPECT_EQ(ModelReader::integerField(" free"), 0);
    EXPECT_EQ(ModelReader::integerField("99999999999999"), INT_MAX);
    // realField reads the longest leading number: a bare exponent 3e gives 3, a comma stops at 1,
    // and plain text gives 0, all without clearing ok.
    EXPECT_DOUBLE_EQ(ModelReader::realField(" -1.5e-3 ", ok), -1.5e-3);
    EXPECT_DOUBLE_EQ(ModelReader::realField("+.25", ok), 0.25);
    EXPECT_DOUBLE_EQ(ModelReader::realField("7.", ok), 7.0);
    EXPECT_DOUBLE_EQ(ModelReader::realField("3e", ok), 3.0);
    EXPECT_DOUBLE_EQ(ModelReader::realField("1,5", ok), 1.0);
    EXPECT_DOUBLE_EQ(ModelReader::realField("in", ok), 0.0);
    EXPECT_TRUE(ok);
    // ok is reset before each value because the expectations differ: it stays true after the
    // finite inputs above but must turn false for overflow, NaN and infinity in any case.
    for (const char* notFinite : {"1e999", "nan", " -NaN(1)", "inf", "+Infinity", "INF"}) {
        ok = true;
        ModelReader::realField(notFinite, ok);
        EXPECT_FALSE(ok) << notFinite;
    }
    // Keywords need the leading star and match in lower case or with the capitals as written, so
    // *gQuad4 is Unknown; a keyword ends at '<' or at a blank, as *node 1 shows.
    EXPECT_EQ(ModelReader::keywordOf("*GQuad4<"), ModelReader::Keyword::GQuad4);
    EXPECT_EQ(ModelReader::keywordOf("*gQuad4<"), ModelReader::Keyword::Unknown);
    EXPECT_EQ(ModelReader::keywordOf("*node 1"), ModelReader::Keyword::Node);
    EXPECT_EQ(ModelReader::keywordOf("node<"), ModelReader::Keyword::Unknown);
}

TEST_F(ModelReaderTest, ConstraintComponentsAndCodes) {
    const CMesh mesh = readText(Header + "*node<5,0,0,0,0>\n*node<6,0,1,0,0>\n*node<7,0,2,0,0>\n"
                                         "*node<8,0,3,0,0>\n"
                                         "*constraint< 1, 5, 0.0, free >\n"
                                         "*constraint< 2, 6, FREE, 0.25 >\n"
                                         "*constraint< 3, 7, Free, freedom >\n"
                                         "*constraint< 4, 8, free, 0 >\n"
                                         "*constraint< 5, 8, 0.5, free >\n");
    // A word starting with free or Free, freedom included, gives FreeValue; FREE in capitals reads
    // as 0 and fixes x.
    EXPECT_EQ(mesh.constraints[0].values[0], 0.0);
    EXPECT_EQ(mesh.constraints[0].values[1], FreeValue);
    // In two dimensions 60 fixes nothing, x adds 1 and y adds 2: node 5 with x fixed gets 61, node
    // 6 with both fixed gets 63, and node 7 with neither stays at 60.
    EXPECT_EQ(mesh.findNode(5).constraintCode, 61);
    EXPECT_EQ(mesh.constraints[1].values[0], 0.0);
    EXPECT_EQ(mesh.constraints[1].values[1], 0.25);
    EXPECT_EQ(mesh.findNode(6).constraintCode, 63);
    EXPECT_EQ(mesh.findNode(7).constraintCode, 60);
    // Records of one node add up: y fixed by the first, x by the second.
    EXPECT_EQ(mesh.findNode(8).constraintCode, 63);
    // prescribedValue gives each component the value from whichever record fixed it, here 0.5 from
    // the second record and 0.0 from the first, or FreeValue when none did.
    EXPECT_EQ(mesh.prescribedValue(8, 0), 0.5);
    EXPECT_EQ(mesh.prescribedValue(8, 1), 0.0);
    EXPECT_EQ(mesh.prescribedValue(7, 0), FreeValue);
}

TEST_F(ModelReaderTest, NodesInCoordinateSystems) {
    // Pi cut to eight digits, which the expected coordinates below use, so the cosine of 90
    // degrees is not exactly 0.
    const double pi = 3.1415926;
    // Both systems are defined after the nodes that use them, so nodes are converted to global
    // coordinates only once all records are read.
    const CMesh mesh = readText(Header + "*node< 7, 3, 2.0, 90.0, 0 >\n"
                                         "*node< 8, 4, 1.0, 2.0, 0 >\n"
                                         "*node< 9, 4, 1.0, 2.0, 0 >\n"
                                         "*system< 3, 1, 0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0 >\n"
                                         "*System< 4, 0, 0, 0.0, 2.0, -1.0, 0.0, 10.0, 20.0 >\n");
    // System 3 has type 1 and origin (1, 1), so node 7 at radius 2 and angle 90 degrees lands at
    // (1 + 2 cos 90°, 1 + 2 sin 90°).
    EXPECT_DOUBLE_EQ(mesh.nodes[0].x, 1.0 + 2.0 * std::cos(90.0 * pi / 180.0));
    EXPECT_DOUBLE_EQ(mesh.nodes[0].y, 1.0 + 2.0 * std::sin(90.0 * pi / 180.0));
    EXPECT_NE(mesh.nodes[0].x, 1.0); // pi to eight digits leaves a trace of the cosine
    // After conversion, the node refers to the global system 0.
    EXPECT_EQ(mesh.nodes[0].system, 0);
    // Cartesian: origin + x' * X axis + y' * Y axis, axes as given (not normalised).
    EXPECT_DOUBLE_EQ(mesh.nodes[1].x, 10.0 + 1.0 * 0.0 + 2.0 * -1.0);
    EXPECT_DOUBLE_EQ(mesh.nodes[1].y, 20.0 + 1.0 * 2.0 + 2.0 * 0.0);
    EXPECT_EQ(mesh.count("system"), 2);
    EXPECT_EQ(mesh.systems[1].type, Cartesian);
}

// Three-dimensional models hold no element the engine can analyse, but their records read with
// the third component.
TEST_F(ModelReaderTest, ThreeDimensionalRecordsCarryTheThirdComponent) {
    // Problem type 5 makes nodes, constraints, forces and systems take three components; the
    // system record lists the x, y and z axes, then the origin.
    const CMesh mesh = readText("*model<solid, 5, 1>\n"
                                "*system<2, 1, 0, 1,0,0, 0,1,0, 0,0,1, 0,0,10>\n"
                                "*node<1, 0, 1.0, 2.0, 3.0, 0>\n"
                                "*node<2, 2, 2.0, 0.0, 4.0, 0>\n"
                                "*gnode<2, 1, 5, 0.0, 0.0, 0.5>\n"
                                "*constraint<1, 1, 0.0, 0.0, free>\n"
                                "*constraint<2, 2, free, free, 0.0>\n"
                                "*force<1, 5, 0, 1.0, 2.0, 3.0>\n");
    ASSERT_EQ(mesh.count("node"), 4);
    EXPECT_EQ(mesh.nodes[0].z, 3.0);
    EXPECT_DOUBLE_EQ(mesh.nodes[1].x, 2.0);
    // Node 2 at local z 4 in system 2, whose origin has z 10, lands at z 14.
    EXPECT_DOUBLE_EQ(mesh.nodes[1].z, 14.0);
    // The gnode record adds nodes 5 and 6 from node 1, stepping z by 0.5 each time, so the second
    // reaches 3.0 + 2 x 0.5 = 4.0.
    EXPECT_DOUBLE_EQ(mesh.nodes[3].z, 4.0);
    // In three dimensions the base code is 56 and z adds 4: x and y fixed gives 59, z alone gives
    // 60, and the unconstrained generated node gives 56.
    EXPECT_EQ(mesh.nodes[0].constraintCode, 59);
    EXPECT_EQ(mesh.nodes[1].constraintCode, 60);
    EXPECT_EQ(mesh.nodes[2].constraintCode, 56);
    EXPECT_EQ(mesh.constraints[0].values[2], FreeValue);
    EXPECT_EQ(mesh.loads[0].values, (std::array<double, 3>{1.0, 2.0, 3.0}));
    EXPECT_EQ(mesh.systems[0].origin, (std::array<double, 3>{0.0, 0.0, 10.0}));
    EXPECT_EQ(mesh.systems[0].zAxis, (std::array<double, 3>{0.0, 0.0, 1.0}));
}

TEST_F(ModelReaderTest, LoadsInFileOrder) {
    const CMesh mesh = readText(Header + "*node<1,0,0,0,0>\n*node<2,0,1,0,0>\n*node<3,0,1,1,0>\n"
                                         "*node<4,0,0,1,0>\n*quad4<1,1,1,1,2,3,4,1>\n"
                                         "*pressure< 1, 1, 7, 1, 3, 2.5 >\n"
                                         "*force< 2, 4, 0, 1.0, -2.0 >\n"
                                         "*Pressure< 3, 1, 0, 0, 2, 1.0, 2.0 >\n"
                                         "*Force< 4, 2, 5, 3.0, 4.0 >\n");
    // count("force") includes pressures: all four load records land in loads, in file order.
    ASSERT_EQ(mesh.count("force"), 4);
    EXPECT_EQ(mesh.loads[0].kind, Pressure);
    EXPECT_EQ(mesh.loads[0].target, 1);
    // A pressure record gives the target element, system, pressure type and edge, then its values;
    // a single value fills only the first component.
    EXPECT_EQ(mesh.loads[0].system, 7);
    EXPECT_EQ(mesh.loads[0].pressureType, 1);
    EXPECT_EQ(mesh.loads[0].edge, 3);
    EXPECT_EQ(mesh.loads[0].values, (std::array<double, 3>{2.5, 0.0, 0.0}));
    EXPECT_EQ(mesh.loads[1].kind, NodalForce);
    EXPECT_EQ(mesh.loads[1].pressureType, 0);
    EXPECT_EQ(mesh.loads[1].values, (std::array<double, 3>{1.0, -2.0, 0.0}));
    EXPECT_EQ(mesh.loads[2].values, (std::array<double, 3>{1.0, 2.0, 0.0}));
    EXPECT_EQ(mesh.loads[3].system, 5);
    // With 1 after the property, this quad4 reads as Quad4Bilinear, and its last field 1 sets
    // design; the base record in ElementGenerationShiftsTheNodeIds has 2 there, and its copies are
    // Quad4Incompatible.
    EXPECT_EQ(mesh.elements[0].type, Quad4Bilinear);
    EXPECT_EQ(mesh.elements[0].design, 1);
}

TEST_F(ModelReaderTest, LongLinesAreTakenEightyCharactersAtATime) {
    // Eighty dashes fill one piece exactly, so the node record right after them starts the next
    // piece and is read.
    const std::string filler(80, '-');
    // A 3 MB line of x yields no record.
    const std::string huge(3 * 1024 * 1024, 'x');
    const CMesh mesh =
        readText(Header + filler + "*node<1,0,4.0,5.0,0>\n" + huge + "\n" + "*title<" +
                 std::string(85, 't') + ">\n" + "*node<2,0,1,1,0>" + std::string(64, ' ') +
                 "*node<3,0,2,2,0>\n" + enginetest::junk() + "\n");
    // The text from enginetest::junk() adds no node.
    ASSERT_EQ(mesh.count("node"), 3);
    EXPECT_EQ(mesh.nodes[0].id, 1);
    EXPECT_EQ(mesh.nodes[0].x, 4.0);
    EXPECT_EQ(mesh.nodes[2].id, 3);
    EXPECT_EQ(mesh.title, std::string(80, 't'));
}

TEST_F(ModelReaderTest, ReadingDeletesTheStaleFilesOfTheModel) {
    // keep.ndp shares an extension with plate.ndp but not the model name, and must survive.
    for (const char* name : {"plate.ndp", "plate.vms", "Print.txt", "model.txt", "keep.ndp"})
        writeFile(name, "old");
    // Reading a model named plate removes plate.ndp and plate.vms, plus the fixed names Print.txt
    // and model.txt.
    readText(Header);
    for (const char* name : {"plate.ndp", "plate.vms", "Print.txt", "model.txt"})
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    EXPECT_TRUE(std::filesystem::exists("keep.ndp"));
}

TEST_F(ModelReaderTest, TheModelFileItselfIsNeverDeletedAsStale) {
    // model.txt and Print.txt are on the deletion list above, yet the input file is kept even when
    // spelled ./Print.txt, so the comparison looks past the ./ prefix.
    for (const char* name : {"model.txt", "./Print.txt", "plate.prt"}) {
        SCOPED_TRACE(name);
        writeFile(name, Header + "*node<1,0,2.0,3.0,0>\n");
        CMesh mesh;
        mesh.readModel(name);
        EXPECT_TRUE(std::filesystem::exists(name));
        ASSERT_EQ(mesh.count("node"), 1);
        EXPECT_EQ(mesh.nodes[0].y, 3.0);
    }
}

TEST_F(ModelReaderTest, NodeGenerationRepeatsTheBaseNodeAlongALine) {
    // The first gnode names node 1 before it is defined, so generation runs after the given nodes
    // are read, and generated nodes follow them; each new node steps by 0.5 in x from the one
    // before.
    const CMesh mesh = readText(Header + "*gnode<3, 1, 10, 0.5, 0.0>\n*node<1,0,0,0,4>\n"
                                         "*GNode<2, 12, 20, 0.0, -1.0>\n*gnode<0, 1, 30, 1, 1>\n");
    ASSERT_EQ(mesh.count("node"), 6);
    const int ids[] = {1, 10, 11, 12, 20, 21};
    const double xs[] = {0.0, 0.5, 1.0, 1.5, 1.5, 1.5};
    const double ys[] = {0.0, 0.0, 0.0, 0.0, -1.0, -2.0};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mesh.nodes[i].id, ids[i]);
        EXPECT_DOUBLE_EQ(mesh.nodes[i].x, xs[i]);
        EXPECT_DOUBLE_EQ(mesh.nodes[i].y, ys[i]);
        // Generated nodes copy the base node's displacement system, 4 here, through both
        // generations.
        EXPECT_EQ(mesh.nodes[i].displacementSystem, 4);
        EXPECT_EQ(mesh.nodes[i].unused, 0);
    }
}

TEST_F(ModelReaderTest, ElementGenerationShiftsTheNodeIds) {
    // Nodes 1 to 4 and 11 to 14 in two rows one apart, built with gnode.
    std::string text = Header + "*node<1,0,0,0,0>\n*gnode<3,1,2,1,0>\n*node<11,0,0,1,0>\n"
                                "*gnode<3,11,12,1,0>\n";
    // The gquad4 record comes before its base element 1; its two copies shift each node id by 1
    // per step, so (1, 2, 12, 11) becomes (2, 3, 13, 12) and then (3, 4, 14, 13).
    text += "*gquad4<2, 1, 2, 1, 1, 1, 1, 1>\n*quad4<1, 3, 2, 1, 2, 12, 11, 0>\n";
    const CMesh mesh = readText(text);
    ASSERT_EQ(mesh.count("element"), 3);
    EXPECT_EQ(mesh.elements[1].id, 2);
    EXPECT_EQ(nodesOf(mesh.elements[1]), (std::array<int, 4>{2, 3, 13, 12}));
    EXPECT_EQ(nodesOf(mesh.elements[2]), (std::array<int, 4>{3, 4, 14, 13}));
    EXPECT_EQ(mesh.elements[2].id, 3);
    // The copies keep the base's property and type but carry design 1, while the base has 0.
    EXPECT_EQ(mesh.elements[2].property, 3);
    EXPECT_EQ(mesh.elements[2].type, Quad4Incompatible);
    EXPECT_EQ(mesh.elements[2].design, 1);
    EXPECT_EQ(mesh.elements[2].active, 1);
    EXPECT_TRUE(mesh.elements[2].gaussRecords.empty());
}

TEST_F(ModelReaderTest, BlockGenerationFillsTheRectangle) {
    const CMesh mesh = readText(Header + "*node<1,0,0,0,0>\n*node<2,0,4,0,0>\n*node<3,0,4,2,0>\n"
                                         "*node<4,0,0,2,0>\n"
                                         "*squad4<100, 1, 7, 1, 4, 2, 1, 2, 3, 4, 1>\n");
    // With 4 divisions along C1-C2 and 2 along C1-C4, the 4 by 2 rectangle has 5 x 3 = 15 nodes,
    // the 4 corners plus 11 new ones numbered from 100, and 4 x 2 = 8 elements.
    ASSERT_EQ(mesh.count("node"), 4 + 11);
    ASSERT_EQ(mesh.count("element"), 8);
    // Lines in order: side C1-C2, side C4-C3, side C1-C4, side C2-C3, inner row.
    const int ids[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110};
    const double xs[] = {1, 2, 3, 1, 2, 3, 0, 4, 1, 2, 3};
    const double ys[] = {0, 0, 0, 2, 2, 2, 1, 1, 1, 1, 1};
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mesh.nodes[4 + i].id, ids[i]);
        EXPECT_DOUBLE_EQ(mesh.nodes[4 + i].x, xs[i]);
        EXPECT_DOUBLE_EQ(mesh.nodes[4 + i].y, ys[i]);
    }
    // Elements run row by row from C1 with counter-clockwise corners: the first covers (0,0),
    // (1,0), (1,1), (0,1), that is nodes 1, 100, 108, 106.
    EXPECT_EQ(nodesOf(mesh.elements[0]), (std::array<int, 4>{1, 100, 108, 106}));
    EXPECT_EQ(nodesOf(mesh.elements[3]), (std::array<int, 4>{102, 2, 107, 110}));
    // The last element closes the block at corner 3 in the top right.
    EXPECT_EQ(nodesOf(mesh.elements[7]), (std::array<int, 4>{110, 107, 3, 105}));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(mesh.elements[i].id, 1 + i);
        EXPECT_EQ(mesh.elements[i].property, 7);
        EXPECT_EQ(mesh.elements[i].type, Quad4Bilinear);
        EXPECT_EQ(mesh.elements[i].design, 1);
        EXPECT_EQ(mesh.elements[i].active, 1);
    }
}

TEST_F(ModelReaderTest, BlockOfOneDivisionAndBlocksBesideOtherRecords) {
    // A block of one division each way creates no nodes and one element on its four corners; the
    // second block, two by one, adds only nodes 20 and 21 between its corners.
    const CMesh mesh = readText(Header + "*node<1,0,0,0,0>\n*node<2,0,1,0,0>\n*node<3,0,1,1,0>\n"
                                         "*node<4,0,0,1,0>\n*node<5,0,3,0,0>\n*node<6,0,3,1,0>\n"
                                         "*SQuad4<10, 1, 1, 2, 1, 1, 1, 2, 3, 4, 0>\n"
                                         "*squad4<20, 2, 1, 2, 2, 1, 2, 5, 6, 3, 0>\n"
                                         "*quad4<9, 1, 2, 1, 2, 3, 4, 0>\n");
    ASSERT_EQ(mesh.count("node"), 8);
    ASSERT_EQ(mesh.count("element"), 4);
    // The plain quad4 record comes first in elements although it is last in the file, so block
    // elements follow the given ones.
    EXPECT_EQ(mesh.elements[0].id, 9);
    EXPECT_EQ(nodesOf(mesh.elements[1]), (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_EQ(nodesOf(mesh.elements[2]), (std::array<int, 4>{2, 20, 21, 3}));
    EXPECT_EQ(nodesOf(mesh.elements[3]), (std::array<int, 4>{20, 5, 6, 21}));
    EXPECT_DOUBLE_EQ(mesh.findNode(21).x, 2.0);
    EXPECT_DOUBLE_EQ(mesh.findNode(21).y, 1.0);
}

TEST_F(ModelReaderTest, SkewedBlockPutsTheNodesOnItsSides) {
    // The corners (0,0), (4,1), (5,3) and (1,2) make a block that is not a rectangle; with two
    // divisions each way, each new side node sits halfway along its side.
    const CMesh mesh = readText(Header + "*node<1,0,0,0,0>\n*node<2,0,4,1,0>\n*node<3,0,5,3,0>\n"
                                         "*node<4,0,1,2,0>\n"
                                         "*squad4<10, 1, 1, 2, 2, 2, 1, 2, 3, 4, 0>\n");
    // Midpoints of C1-C2, C4-C3, C1-C4, C2-C3, then the middle of the inner row.
    const double xs[] = {2.0, 3.0, 0.5, 4.5, 2.5};
    // The inner node is the mean of the four corners: (0 + 4 + 5 + 1) / 4 = 2.5 and (0 + 1 + 3 +
    // 2) / 4 = 1.5.
    const double ys[] = {0.5, 2.5, 1.0, 2.0, 1.5};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(mesh.nodes[4 + i].x, xs[i]);
        EXPECT_DOUBLE_EQ(mesh.nodes[4 + i].y, ys[i]);
    }
}

// Each BadModel supplies the text of a model the reader must refuse and the message expected for
// it.
class ModelReaderDeathTest : public testing::TestWithParam<enginetest::BadModel> {
protected:
    ScratchDir scratch{"badmodel"};
};

TEST_P(ModelReaderDeathTest, RefusedWithOneMessage) {
    const enginetest::BadModel& bad = GetParam();
    writeFile("bad.txt", bad.text);
    // The pattern is anchored to one line on stderr: the version banner, then bad.message anywhere
    // after it. bad.message goes into the regular expression as written.
    EXPECT_EXIT(
        {
            CMesh mesh;
            mesh.readModel("bad.txt");
        },
        testing::ExitedWithCode(1),
        std::string("^TOPAX Engine Version 1\\.2 Beta: [^\n]*") + bad.message + "[^\n]*\n$");
}

INSTANTIATE_TEST_SUITE_P(BadModels, ModelReaderDeathTest,
                         testing::ValuesIn(enginetest::badModels()),
                         [](const testing::TestParamInfo<enginetest::BadModel>& info) {
                             return std::string(info.param.name);
                         });

TEST(ModelReaderMissingFileDeathTest, MissingFileOrDirectory) {
    ScratchDir scratch("missingmodel");
    // A directory named like a model file is refused with the same message as a missing file.
    std::filesystem::create_directory("folder.txt");
    for (const char* name : {"absent.txt", "folder.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(
            {
                CMesh mesh;
                mesh.readModel(name);
            },
            testing::ExitedWithCode(1),
            std::string("^TOPAX Engine Version 1\\.2 Beta: Input error: input file ") + name +
                " does not exist\\.\n$");
    }
}

} // namespace

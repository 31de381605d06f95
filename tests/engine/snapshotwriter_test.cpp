/*
 * Tests of the snapshot writer. A small two-dimensional model from smallModel is written and
 * compared byte for byte with the expected records. Node and element fields are checked against
 * the same printf formats over awkward numbers. The file is read back by the model reader and
 * prints the same text again, and a three-dimensional variant is checked for its extra components.
 * copyMesh is checked for a deep, complete copy and for ending the process when the node count is
 * too large.
 */
#include "optimizer/snapshotwriter.h"
#include "support/gridmesh.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

using optimtest::readFile;
using optimtest::ScratchDir;

namespace {

/// One element of a 1 x 1 grid plus a second, removed element, a force, a pressure, two
/// constraints and a polar system.
CMesh smallModel() {
    // A 1 x 1 grid with spacing 0.5 gives four nodes at (0,0), (0.5,0), (0,0.5) and (0.5,0.5) and
    // one element, as the expected node records show.
    CMesh mesh = optimtest::gridMesh(1, 1, 0.5);
    mesh.name = "BMesh007";
    mesh.title = " QUAD4 User defined model ";
    mesh.nodes[2].x = 0.123456; // four decimals kept
    mesh.elements[0].property = 2;
    mesh.elements[0].design = 1;
    // The copy keeps element 1's nodes, property and design. With active 0 it must be left out of
    // the snapshot, so the expected text below has a single *quad4 record.
    CElement removed = mesh.elements[0];
    removed.id = 2;
    removed.active = 0;
    mesh.elements.push_back(removed);
    mesh.loads = {CLoad{1, NodalForce, 3, 0, 0, 0, {0.0, -1000.0, 0.0}},
                  CLoad{2, Pressure, 1, 0, 1, 2, {5.5, 0.0, 0.0}}};
    mesh.constraints = {CConstraint{1, 1, {FreeValue, 0.0, 0.0}},
                        CConstraint{2, 4, {0.0, FreeValue, 0.0}}};
    // Young's modulus 2e11 is printed in fixed notation, as 200000000000.000000 in the expected
    // text.
    mesh.properties = {CProperty{1, {200.0, 0.3, 7.8}}, CProperty{2, {2e11, 0.3, 7800.0}}};
    mesh.thickness = 0.01;
    // In two dimensions the system record carries only x and y of the first, second and fourth
    // vectors, in three decimals: 1,0 then 0,1 then 1,1. Polar is written as type 1.
    mesh.systems = {CCoordSystem{3, Polar, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}}};
    mesh.outputSwitches = {2, 0, 2, 1, 0, 0};
    return mesh;
}

TEST(SnapshotWriter, TwoDimensionalModelHasEveryRecordInItsFormat) {
    ScratchDir dir("snapshot-2d");
    const CMesh mesh = smallModel();
    SnapshotWriter::writeSnapshot(mesh);
    // The file is named after mesh.name. Node 3's x of 0.123456 appears as 0.1235, and FreeValue
    // components appear as the word free.
    EXPECT_EQ(readFile("BMesh007.txt"),
              "*model<BMesh007, 2, 1 >\n"
              "*title< QUAD4 User defined model >\n\n"
              "*node<     1, 0,    0.0000,    0.0000, 0 >\n"
              "*node<     2, 0,    0.5000,    0.0000, 0 >\n"
              "*node<     3, 0,    0.1235,    0.5000, 0 >\n"
              "*node<     4, 0,    0.5000,    0.5000, 0 >\n\n"
              "*quad4<     1, 2, 2,     1,     2,     4,     3, 1 >\n\n"
              "*force< 1, 3, 0, 0.000000, -1000.000000 >\n"
              "*pressure< 2, 1, 0, 1, 2, 5.500000, 0.000000 >\n\n"
              "*constraint< 1, 1, free, 0.000000 >\n"
              "*constraint< 2, 4, 0.000000, free >\n\n"
              "*property< 1, 200.000000, 0.300000, 7.800000 >\n"
              "*property< 2, 200000000000.000000, 0.300000, 7800.000000 >\n\n"
              "*thickness< 0.010000 >\n\n"
              "*system< 3, 1, 0, 1.000, 0.000, 0.000, 1.000, 1.000, 1.000 >\n\n"
              "*print< 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0 >\n"
              "*output< 2, 0, 2, 1, 0, 0 >\n\n");
}

TEST(SnapshotWriter, NodeAndElementFieldsAreFormattedExactlyAsPrintfDoes) {
    // Halfway cases, values rounding to zero from below, negative zero, field overflow, huge and
    // non-finite values, and wide ids.
    const double values[] = {0.00005,      0.00015,  0.12345,     -0.00004,  -0.0,     2.5e-5,
                             1.23455,      -1.23455, 99999.99995, 123456.7,  -1e20,    1.7e308,
                             5e-324,       1e-7,     -0.49995,    0.99995,   HUGE_VAL, -HUGE_VAL,
                             std::nan(""), 0.1,      0.7,         1e15 + 0.5};
    // 1234567 and 2147483647 are wider than the six-character field, so printf widens the column.
    // The negative and zero ids test the sign handling.
    const int ids[] = {1, 999999, 1234567, -5, 0, 2147483647};
    CMesh mesh = optimtest::gridMesh(1, 1, 1.0);
    mesh.nodes.resize(1);
    mesh.elements[0].active = 1;
    for (std::size_t k = 0; k < std::size(values); ++k) {
        const int id = ids[k % std::size(ids)];
        // y takes the value mirrored from the far end of the list, so each value is tried as both
        // x and y. The ids cycle with k % 6.
        const double x = values[k], y = values[std::size(values) - 1 - k];
        SCOPED_TRACE(k);
        mesh.nodes[0].id = id;
        // System and property are derived from the id so they vary as well. A negative id gives a
        // negative remainder, e.g. -5 % 7 is -5.
        mesh.nodes[0].system = id % 7;
        mesh.nodes[0].x = x;
        mesh.nodes[0].y = y;
        mesh.elements[0].id = id;
        mesh.elements[0].property = id % 13;
        mesh.elements[0].nodes = {id, 2, -3, 444444};
        mesh.elements[0].design = id;
        char line[1024];
        // The expected line is produced by snprintf in the writer's format, so halfway rounding,
        // -0, width overflow and the spelling of nan and inf must match the C library exactly.
        std::snprintf(line, sizeof line, "*node<%6d,%2d,%10.4f,%10.4f, 0 >\n", id, id % 7, x, y);
        const std::string text = SnapshotWriter::snapshotText(mesh);
        EXPECT_NE(text.find(line), std::string::npos) << line;
        std::snprintf(line, sizeof line, "*quad4<%6d,%2d, 2,%6d,     2,    -3,444444, %d >\n", id,
                      id % 13, id, id);
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

TEST(SnapshotWriter, ModelReaderReadsTheSnapshotBackEqual) {
    ScratchDir dir("snapshot-read");
    const CMesh mesh = smallModel();
    SnapshotWriter::writeSnapshot(mesh);
    CMesh read;
    ::testing::internal::CaptureStdout();
    // CaptureStdout keeps the reader's console output out of the test log. The captured text is
    // then dropped.
    read.readModel("BMesh007.txt");
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(read.elements.size(), 1u); // the inactive element is not in the file
    EXPECT_EQ(read.elements[0].property, 2);
    EXPECT_EQ(read.elements[0].design, 1);
    // The file holds only four decimals, so the value read back is exactly the double nearest
    // 0.1235 and no longer 0.123456.
    EXPECT_EQ(read.nodes[2].x, 0.1235);
    EXPECT_EQ(read.nodes[0].constraintCode, 62); // x free, y fixed
    // Equal text from both meshes shows that the write and read lose nothing else that the writer
    // prints.
    EXPECT_EQ(SnapshotWriter::snapshotText(read), SnapshotWriter::snapshotText(mesh));
}

TEST(SnapshotWriter, ThreeDimensionalModelWritesThirdComponentsAndNoThickness) {
    CMesh mesh = smallModel();
    // Brick3D turns the model record into problem type 4 and adds a third component to the node,
    // force and constraint records.
    mesh.problemType = Brick3D;
    mesh.nodes.resize(1);
    mesh.nodes[0].z = 2.5;
    mesh.elements.clear();
    mesh.loads.resize(1);
    mesh.constraints.resize(1);
    mesh.loads[0].values[2] = 7.0;
    const std::string text = SnapshotWriter::snapshotText(mesh);
    EXPECT_NE(text.find("*model<BMesh007, 4, 1 >\n"), std::string::npos);
    EXPECT_NE(text.find("*node<     1, 0,    0.0000,    0.0000,    2.5000, 0 >\n"),
              std::string::npos);
    EXPECT_NE(text.find("*force< 1, 3, 0, 0.000000, -1000.000000, 7.000000 >\n"),
              std::string::npos);
    EXPECT_NE(text.find("*constraint< 1, 1, free, 0.000000, 0.000000 >\n"), std::string::npos);
    // In three dimensions all four system vectors are written with three components each, in two
    // decimals and without padding.
    EXPECT_NE(text.find("*system< 3, 1, 0,1.00,0.00,0.00,0.00,1.00,0.00,0.00,0.00,1.00,1.00,"
                        "1.00,0.00 >\n"),
              std::string::npos);
    // The thickness record is expected only for two-dimensional models.
    EXPECT_EQ(text.find("*thickness"), std::string::npos);
}

TEST(SnapshotWriter, CopyMeshIsDeepAndComplete) {
    const CMesh source = smallModel();
    CMesh target = optimtest::gridMesh(3, 3);
    // The target starts as a larger 3 x 3 grid with equationCount 5, so the test sees that the
    // copy drops the extra nodes and elements and resets equationCount to 0.
    target.equationCount = 5;
    SnapshotWriter::copyMesh(source, target);
    EXPECT_EQ(SnapshotWriter::snapshotText(target), SnapshotWriter::snapshotText(source));
    EXPECT_EQ(target.elements[1].active, 0);
    EXPECT_EQ(target.equationCount, 0);
    // Changing the copy must leave the source's property 2 in place, which shows the element list
    // is not shared.
    target.elements[0].property = 1;
    EXPECT_EQ(source.elements[0].property, 2);
}

TEST(SnapshotWriterDeathTest, CopyRefusesTooManyNodes) {
    const CMesh source = optimtest::gridMesh(200, 100); // 201 x 101 = 20301 nodes
    CMesh target;
    // copyMesh ends the whole process with exit code 1, so the check has to run in a death test.
    EXPECT_EXIT(SnapshotWriter::copyMesh(source, target), ::testing::ExitedWithCode(1),
                "Mesh copy error: number of nodes exceeded.");
}

} // namespace

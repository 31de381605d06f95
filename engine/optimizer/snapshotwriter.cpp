/*
 * Formats a mesh as keyword text, made of lines such as *node< ... >, and writes it to the mesh
 * name plus .txt; it also copies meshes field by field. snapshotText writes its sections in a
 * fixed order, each followed by a blank line: header, nodes, active elements, loads and load
 * cases, constraints, properties, thickness, coordinate systems, and the print and output
 * switches. Node and element lines use the integer and fixed-point helpers, and the remaining
 * lines go through the printf-style append.
 */
#include "snapshotwriter.h"

#include "fatalerror.h"
#include "fea/cmesh.h"
#include "outputfile.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace {

/// Appends printf-style text to `out`.
__attribute__((format(printf, 2, 3))) void append(std::string& out, const char* format, ...) {
    // Most lines fit the 512-byte buffer, so they need only one formatting pass.
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A negative length is an encoding error, and nothing is appended.
    if (length < 0)
        return;
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(length));
        return;
    }
    // Huge numbers in %f fields do not fit the buffer: format again at full length.
    std::string large(static_cast<std::size_t>(length) + 1, '\0');
    // The first call consumed the va_list, so it is started again before reuse.
    va_start(args, format);
    std::vsnprintf(large.data(), large.size(), format, args);
    va_end(args);
    // vsnprintf writes a terminating zero into the last byte, which is dropped here.
    large.pop_back();
    out += large;
}

/// Appends value right-aligned in `width` characters, as "%*d" does.
void appendInt(std::string& out, int value, int width) {
    // 16 characters hold any 32-bit int; the longest, -2147483648, takes 11.
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const int length = static_cast<int>(end - digits);
    // A width of 0, as used for the design field, gives no padding.
    if (length < width)
        out.append(static_cast<std::size_t>(width - length), ' ');
    out.append(digits, static_cast<std::size_t>(length));
}

/// Appends value as "%*.*f" does. std::to_chars rounds the exact binary value correctly, as the
/// C library's printf does, so the bytes are the same; non-finite values go through printf.
void appendFixed(std::string& out, double value, int width, int precision) {
    // Fixed notation of the largest double needs 309 integer digits plus the point and the
    // precision, which fits in 400.
    char digits[400];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    // Non-finite values, and any conversion that fails, are left to printf, which also applies the
    // width to them.
    if (error != std::errc() || !std::isfinite(value)) {
        append(out, "%*.*f", width, precision, value);
        return;
    }
    const int length = static_cast<int>(end - digits);
    if (length < width)
        out.append(static_cast<std::size_t>(width - length), ' ');
    out.append(digits, static_cast<std::size_t>(length));
}

} // namespace

// Builds the whole text in memory. 3-D meshes add a z field to nodes and a third value to loads
// and constraints. Each coordinate system then gets four three-component vectors instead of three
// two-component ones.
std::string SnapshotWriter::snapshotText(const CMesh& mesh) {
    const bool threeD = mesh.isThreeDimensional();
    std::string out;
    out.reserve(128 * (mesh.nodes.size() + mesh.elements.size()) + 1024);

    // Example: name beam, problem type 3 and analysis type 1 give "*model<beam, 3, 1 >".
    append(out, "*model<%s%s%2d%s%2d%s", mesh.name.c_str(), ",", mesh.problemType, ",",
           mesh.analysisType, " >\n");
    append(out, "*title<%s>\n", mesh.title.c_str());
    out += "\n";

    // Nodes and elements make up nearly all of the text: their fields are formatted directly.
    for (const CNode& n : mesh.nodes) {
        out += "*node<";
        // Example: in 2-D, id 12, system 0, x 1.5, y -2 and displacement system 0 give "*node<
        // 12, 0,    1.5000,   -2.0000, 0 >".
        appendInt(out, n.id, 6);
        out += ',';
        appendInt(out, n.system, 2);
        out += ',';
        appendFixed(out, n.x, 10, 4);
        out += ',';
        appendFixed(out, n.y, 10, 4);
        out += ',';
        if (threeD) {
            appendFixed(out, n.z, 10, 4);
            out += ',';
        }
        appendInt(out, n.displacementSystem, 2);
        out += " >\n";
    }
    out += "\n";

    for (const CElement& e : mesh.elements) {
        // Inactive elements are skipped, so only active ones appear in the snapshot.
        if (!e.active)
            continue;
        // Every type other than the two hex types is tagged quad4.
        out += e.type == Hex8Type3 || e.type == Hex8Type4 ? "*hex8<" : "*quad4<";
        appendInt(out, e.id, 6);
        out += ',';
        appendInt(out, e.property, 2);
        out += ',';
        appendInt(out, e.type, 2);
        out += ',';
        // Each node id is followed by a comma; the design value, after a space, closes the list.
        for (int i = 0; i < e.nodeCount; ++i) {
            appendInt(out, e.nodes[static_cast<std::size_t>(i)], 6);
            out += ',';
        }
        out += ' ';
        appendInt(out, e.design, 0);
        out += " >\n";
    }
    out += "\n";

    // A model of one load case of weight 1 is written as one without load cases.
    const bool withCases = mesh.hasLoadCases();
    for (const CLoad& l : mesh.loads) {
        if (l.kind == NodalForce) {
            append(out, "*force< %d%s %d%s %d%s %f%s %f", l.id, ",", l.target, ",", l.system, ",",
                   l.values[0], ",", l.values[1]);
        } else {
            append(out, "*pressure< %d%s %d%s %d%s %d%s %d%s %f%s %f", l.id, ",", l.target, ",",
                   l.system, ",", l.pressureType, ",", l.edge, ",", l.values[0], ",", l.values[1]);
        }
        if (threeD)
            append(out, "%s %f", ",", l.values[2]);
        // The load-case column appears only when load cases exist, matching the *loadcase lines
        // written below.
        if (withCases)
            append(out, ", %d", l.loadCase);
        out += " >\n";
    }
    // Weights in their shortest exact form, so that a resumed run weighs its cases the same.
    for (const CLoadCase& c : mesh.loadCases) {
        // Without load cases the loop ends at once, so no *loadcase lines are written.
        if (!withCases)
            break;
        char weight[32];
        // to_chars without a format gives the shortest text that reads back as the same double,
        // e.g. 0.1 rather than 0.100000.
        const char* end = std::to_chars(weight, weight + sizeof weight, c.weight).ptr;
        // The digits are not zero-terminated, so %.*s is given their length.
        append(out, "*loadcase< %d, %.*s >\n", c.id, static_cast<int>(end - weight), weight);
    }
    out += "\n";

    for (const CConstraint& c : mesh.constraints) {
        append(out, "*constraint< %d%s %d%s", c.id, ",", c.node, ",");
        // FreeValue marks an unconstrained direction and is written as the word free instead of a
        // number.
        if (c.values[0] == FreeValue)
            out += " free,";
        else
            append(out, " %f%s", c.values[0], ",");
        if (c.values[1] == FreeValue)
            out += " free";
        else
            append(out, " %f", c.values[1]);
        if (threeD) {
            if (c.values[2] == FreeValue)
                out += ", free";
            else
                append(out, "%s%f", ", ", c.values[2]);
        }
        out += " >\n";
    }
    out += "\n";

    for (const CProperty& p : mesh.properties)
        append(out, "*property< %d%s %f%s %f%s %f%s", p.id, ",", p.constants[0], ",",
               p.constants[1], ",", p.constants[2], " >\n");
    out += "\n";

    // Thickness is written only for the plate/shell and plane-stress problem types; the blank line
    // follows either way.
    if (mesh.problemType == PlateShell2D || mesh.problemType == PlaneStress2D)
        append(out, "*thickness< %f >\n", mesh.thickness);
    out += "\n";

    for (const CCoordSystem& s : mesh.systems) {
        append(out, "*system< %d%s %d%s %d%s", s.id, ",", s.type, ",", s.reference, ",");
        if (threeD) {
            // Twelve values at %4.2f; the last one closes the line instead of taking a comma.
            const std::array<double, 3>* vectors[] = {&s.xAxis, &s.yAxis, &s.zAxis, &s.origin};
            for (std::size_t v = 0; v < 4; ++v)
                for (std::size_t i = 0; i < 3; ++i)
                    append(out, "%4.2f%s", (*vectors[v])[i], v == 3 && i == 2 ? " >\n" : ",");
        } else {
            // Six values at %6.3f: the x and y of each vector.
            const std::array<double, 3>* vectors[] = {&s.xAxis, &s.yAxis, &s.origin};
            for (std::size_t v = 0; v < 3; ++v)
                for (std::size_t i = 0; i < 2; ++i)
                    append(out, "%6.3f%s", (*vectors[v])[i], v == 2 && i == 1 ? " >\n" : ",");
        }
    }
    out += "\n";

    out += "*print<";
    // Each switch is followed by a comma, except the last, which closes the line.
    for (std::size_t i = 0; i < mesh.printSwitches.size(); ++i)
        append(out, " %d%s", mesh.printSwitches[i],
               i + 1 < mesh.printSwitches.size() ? "," : " >\n");
    out += "*output<";
    for (std::size_t i = 0; i < mesh.outputSwitches.size(); ++i)
        append(out, " %d%s", mesh.outputSwitches[i],
               i + 1 < mesh.outputSwitches.size() ? "," : " >\n");
    out += "\n";
    return out;
}

void SnapshotWriter::writeSnapshot(const CMesh& mesh) {
    const std::string text = snapshotText(mesh);
    // The file is replaced; if it cannot be written, the process ends through FatalError.
    WriteOutputFile(mesh.name + ".txt", text);
}

// Resets target first, so any field not copied here keeps the value that reset gives it. A source
// with more than MaxNodes nodes ends the process before anything is copied. An allocation failure
// during the copies ends it with a memory error.
void SnapshotWriter::copyMesh(const CMesh& source, CMesh& target) {
    target.reset();
    if (source.nodes.size() > static_cast<std::size_t>(MaxNodes))
        FatalError("Mesh copy error: number of nodes exceeded.");
    try {
        target.title = source.title;
        target.name = source.name;
        target.inputFile = source.inputFile;
        target.totalStrainEnergy = source.totalStrainEnergy;
        target.problemType = source.problemType;
        target.analysisType = source.analysisType;
        target.thickness = source.thickness;
        target.outputSwitches = source.outputSwitches;
        target.printSwitches = source.printSwitches;
        target.nodes = source.nodes;
        target.elements = source.elements;
        target.constraints = source.constraints;
        target.loads = source.loads;
        target.loadCases = source.loadCases;
        target.properties = source.properties;
        target.systems = source.systems;
    } catch (const std::bad_alloc&) {
        FatalError("Memory allocation error: pointer referred to NULL memory.");
    }
}

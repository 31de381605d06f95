/*
 * Holds the model's lookups, element setup, storage release and file housekeeping. Node and
 * element ids resolve through a slot-then-map search whose map is rechecked on every hit. Other
 * tables use a plain linear scan. A missing id comes back as the table size, which the find
 * functions turn into a fatal error. Element setup derives node and degree-of-freedom counts from
 * the element type and the problem type, so problemType must be set before elements are
 * initialised.
 */
#include "cmesh.h"

#include "fatalerror.h"

#include <filesystem>
#include <new>
#include <unordered_map>

namespace {

// Position of the first record whose id matches, or the table size. Linear search in table
// order; the first match wins.
template <typename Record> int indexOfId(const std::vector<Record>& table, int id) {
    // The table size is the not-found value: for ids {5, 7} and id 9 the result is 2, so callers
    // compare against size rather than -1.
    const int size = static_cast<int>(table.size());
    for (int i = 0; i < size; ++i)
        if (table[i].id == id)
            return i;
    return size;
}

// Node and element ids are unique (the reader refuses repeated ids) and usually run 1..n in
// table order, so the slot id - 1 is tried first. Otherwise the id's position comes from a map
// of the table that is rebuilt whenever it misses or is out of date; every hit is checked
// against the table, so edits of the table never give a wrong position.
template <typename Record>
int indexOfUniqueId(const std::vector<Record>& table, int id,
                    std::unordered_map<int, int>& positions) {
    const int size = static_cast<int>(table.size());
    // Fast path: in a table of ids 1..n, id 3 is found at slot 2 without touching the map.
    if (id >= 1 && id <= size && table[id - 1].id == id)
        return id - 1;
    auto found = positions.find(id);
    // Checking the position against size and the stored id catches a map left over from a table
    // that has since shrunk or been refilled.
    if (found != positions.end() && found->second < size && table[found->second].id == id)
        return found->second;
    // Rebuild on any miss: an absent id costs a full rebuild on each query. emplace keeps the
    // first position of a repeated id, matching the first-match rule.
    positions.clear();
    positions.reserve(table.size());
    for (int i = 0; i < size; ++i)
        positions.emplace(table[i].id, i);
    found = positions.find(id);
    return found == positions.end() ? size : found->second;
}

// The default case never returns, because FatalError ends the process.
int nodesOfType(int type) {
    switch (type) {
    case Quad4Bilinear:
    case Quad4Incompatible:
        return 4;
    case Hex8Type3:
    case Hex8Type4:
        return 8;
    default:
        FatalError("General error: undefined Element.");
    }
}

} // namespace

// Only the first character counts, so "Nodes", "n" and "nonsense" all give the node count.
int CMesh::count(std::string_view kind) const {
    if (kind.empty())
        return 0;
    switch (kind.front()) {
    case 'C':
    case 'c':
        return static_cast<int>(constraints.size());
    case 'E':
    case 'e':
        return static_cast<int>(elements.size());
    case 'F':
    case 'f':
        return static_cast<int>(loads.size());
    case 'N':
    case 'n':
        return static_cast<int>(nodes.size());
    case 'P':
    case 'p':
        return static_cast<int>(properties.size());
    case 'S':
    case 's':
        return static_cast<int>(systems.size());
    default:
        return 0;
    }
}

// Plate/shell models count as three-dimensional here, so they get 3 degrees of freedom per node.
bool CMesh::isThreeDimensional() const {
    switch (problemType) {
    case PlaneStress2D:
    case PlaneStrain2D:
        return false;
    case PlateShell2D:
    case Brick3D:
    case General3D:
        return true;
    default:
        FatalError("General error: undefined problem type.");
    }
}

int CMesh::nodeIndex(int id) const {
    return indexOfUniqueId(nodes, id, nodePositions_);
}

int CMesh::elementIndex(int id) const {
    return indexOfUniqueId(elements, id, elementPositions_);
}

const CNode& CMesh::findNode(int id) const {
    const int i = nodeIndex(id);
    if (i == static_cast<int>(nodes.size()))
        FatalErrorF("General error: node %d does not exist.", id);
    return nodes[i];
}

// The non-const overload reuses the const lookup; casting away const is sound because *this is
// non-const here.
CNode& CMesh::findNode(int id) {
    return const_cast<CNode&>(static_cast<const CMesh&>(*this).findNode(id));
}

const CElement& CMesh::findElement(int id) const {
    const int i = elementIndex(id);
    if (i == static_cast<int>(elements.size()))
        FatalErrorF("General error: element %d does not exist.", id);
    return elements[i];
}

CElement& CMesh::findElement(int id) {
    return const_cast<CElement&>(static_cast<const CMesh&>(*this).findElement(id));
}

const CProperty& CMesh::findProperty(int id) const {
    const int i = indexOfId(properties, id);
    if (i == static_cast<int>(properties.size()))
        FatalErrorF("General error: property %d does not exist.", id);
    return properties[i];
}

const CCoordSystem& CMesh::findSystem(int id) const {
    const int i = indexOfId(systems, id);
    if (i == static_cast<int>(systems.size()))
        FatalErrorF("General error: coordinate system %d does not exist.", id);
    return systems[i];
}

const CConstraint* CMesh::findConstraintOfNode(int nodeId) const {
    for (const CConstraint& constraint : constraints)
        if (constraint.node == nodeId)
            return &constraint;
    return nullptr;
}

// Every constraint is scanned and the last fixing record wins. If node 4 has 0.0 and then 0.5 for
// component 1, the result is 0.5.
double CMesh::prescribedValue(int nodeId, int component) const {
    double value = FreeValue;
    for (const CConstraint& constraint : constraints) {
        const double v = constraint.values[static_cast<std::size_t>(component)];
        if (constraint.node == nodeId && v != FreeValue)
            value = v;
    }
    return value;
}

void CMesh::elementAt(int position, CElement& element) const {
    if (position < 0 || position >= static_cast<int>(elements.size()))
        FatalErrorF("General error: element position %d outside the table of %zu elements.",
                    position, elements.size());
    element = elements[position];
    // The Gauss setup is reset on the copy: eight-node types integrate 2x2x2, four-node types
    // 2x2x1.
    element.gaussCounts = {2, 2, nodesOfType(element.type) == 8 ? 2 : 1};
    element.gaussPoints = {-CElement::GaussCoordinate, CElement::GaussCoordinate};
    element.gaussWeights = {1.0, 1.0};
}

void CMesh::initElement(CElement& element, std::span<const int> values) const {
    // Values 0 to 2 are id, property and type; they are read before the length can be checked
    // against the node count.
    if (values.size() < 3)
        FatalErrorF("General error: element list of %zu values is too short.", values.size());
    const int type = values[2];
    const int nodeCount = nodesOfType(type);
    // A four-node type needs at least 8 values: id, property, type, four node ids and the design
    // flag.
    if (values.size() < static_cast<std::size_t>(nodeCount) + 4)
        FatalErrorF("General error: element %d of type %d needs %d node ids and a design flag.",
                    values[0], type, nodeCount);
    element.id = values[0];
    element.property = values[1];
    element.type = type;
    element.nodeCount = nodeCount;
    // Depends on problemType through dofsPerNode: a four-node element in plane stress gets 4 × 2 =
    // 8.
    element.dofCount = nodeCount * dofsPerNode();
    element.nodes.fill(0);
    for (int j = 0; j < nodeCount; ++j)
        element.nodes[j] = values[3 + j];
    element.design = values[3 + nodeCount];
    // Equation numbers stay NoEquation until numberEquations assigns them.
    element.equations.fill(NoEquation);
    element.size = 0.0;
    element.gaussPoints = {-CElement::GaussCoordinate, CElement::GaussCoordinate};
    element.gaussWeights = {1.0, 1.0};
    element.gaussCounts = {2, 2, nodeCount == 8 ? 2 : 1};
    // Records are made by the stress computation; a model waiting for its analysis holds none.
    element.gaussRecords.clear();
    element.vonMises = 0.0;
    element.strainEnergy = 0.0;
}

// Assigning a fresh model also drops the kept stiffnesses and the lookup caches.
void CMesh::reset() {
    *this = CMesh();
}

void CMesh::releaseSolverArrays() {
    // Swapping with an empty vector gives the storage back; assigning {} would keep it.
    std::vector<int>().swap(diagonalAddresses);
    std::vector<int>().swap(columnHeights);
    // The stiffness goes through releaseStiffness so both release paths free it the same way.
    releaseStiffness();
    std::vector<double>().swap(loadVector);
    std::vector<std::vector<double>>().swap(caseLoadVectors);
    std::vector<double>().swap(massStorage);
    equationCount = 0;
    storedLength = 0;
}

void CMesh::releaseStiffness() {
    std::vector<double>().swap(stiffness);
}

void CMesh::allocateTables(const TableCounts& counts) {
    // nodeOrder holds positions in the old node table, so it cannot survive a resize.
    nodeOrder.clear();
    try {
        systems.assign(static_cast<std::size_t>(counts.systems), CCoordSystem{});
        nodes.assign(static_cast<std::size_t>(counts.nodes), CNode{});
        elements.assign(static_cast<std::size_t>(counts.elements), CElement{});
        properties.assign(static_cast<std::size_t>(counts.properties), CProperty{});
        constraints.assign(static_cast<std::size_t>(counts.constraints), CConstraint{});
        loads.assign(static_cast<std::size_t>(counts.loads), CLoad{});
    } catch (const std::bad_alloc&) {
        // A size too large for a vector (length_error) and an allocation failure both end with the
        // same message.
        FatalError("Memory allocation error: pointer referred to NULL memory.");
    } catch (const std::length_error&) {
        FatalError("Memory allocation error: pointer referred to NULL memory.");
    }
}

void CMesh::deleteStaleFiles() const {
    static constexpr const char* extensions[] = {
        ".cid", ".cix", ".fr1", ".ld1", ".lid", ".nid", ".nod", ".pd1", ".pid", ".plt", ".prp",
        ".sid", ".thk", ".stm", ".ttl", ".ndp", ".sgp", ".vms", ".sen", ".pop", ".oop", ".prt"};
    // The model file itself is never stale, whatever it is called ("model.txt", "Print.txt").
    auto remove = [this](const std::string& file) {
        std::error_code ignored;
        // A file the same as the input file, by path equivalence rather than by name, is skipped.
        // A failed comparison sets the error code and lets removal go ahead.
        if (std::filesystem::equivalent(file, inputFile, ignored))
            return;
        std::filesystem::remove(file, ignored);
    };
    remove("model.txt");
    for (const char* extension : extensions)
        remove(name + extension);
    // Result files of further load cases, up to the first case that left none: an earlier run
    // of this model may have had more cases than this one.
    static constexpr const char* caseExtensions[] = {".ndp", ".sgp", ".vms", ".sen"};
    // Starts at case 2 because case 1 files carry the bare name and are removed above. The loop
    // stops at the first case with none of the four files, so case 4 files behind a missing case 3
    // remain.
    for (int loadCase = 2;; ++loadCase) {
        bool found = false;
        for (const char* extension : caseExtensions) {
            std::error_code ignored;
            // The remove call comes first so that every extension is tried even after one is
            // found.
            found = std::filesystem::remove(resultFileName(loadCase, extension), ignored) || found;
        }
        if (!found)
            break;
    }
    remove("Print.txt");
}

double CMesh::loadCaseWeight(int id) const {
    // With no declared cases every id weighs 1, with no range check.
    if (loadCases.empty())
        return 1.0;
    if (id < 1 || id > static_cast<int>(loadCases.size()))
        FatalErrorF("Load case error: load case %d is not one of 1 to %zu.", id, loadCases.size());
    return loadCases[static_cast<std::size_t>(id - 1)].weight;
}

bool CMesh::hasLoadCases() const {
    // A single case of weight 1 counts as no cases, so such a model writes as a plain one.
    return loadCases.size() > 1 || (loadCases.size() == 1 && loadCases.front().weight != 1.0);
}

std::string CMesh::resultFileName(int loadCase, std::string_view extension) const {
    std::string file = name;
    // For name "beam": case 1 with ".vms" gives "beam.vms", case 3 gives "beam_case3.vms".
    if (loadCase != 1)
        file += "_case" + std::to_string(loadCase);
    file += extension;
    return file;
}

void CMesh::checkElementFormulation() const {
    // A model with no elements passes under any problem type. Otherwise any element is refused
    // under types 1, 4 and 5, whatever its own type.
    if (elements.empty() || problemType == PlaneStress2D || problemType == PlaneStrain2D)
        return;
    FatalErrorF("Input error: problem type %d has no four-node element formulation; four-node "
                "elements need problem type 2 (plane stress) or 3 (plane strain).",
                problemType);
}

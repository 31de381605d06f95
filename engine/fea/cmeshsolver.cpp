// Equation numbering, skyline assembly, factorisation and solution, and the element results
// derived from the displacements (stresses, von Mises means, strain energies).
#include "fea/cmesh.h"

#include "fatalerror.h"
#include "fea/nodeorder.h"
#include "fea/planestress.h"
#include "fea/skyline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

namespace {

bool isPlaneElement(int type) {
    return type == Quad4Bilinear || type == Quad4Incompatible;
}

// Equation numbers of the element's degrees of freedom gathered from its nodes.
void gatherEquations(const CMesh& model, CElement& element) {
    const int perNode = model.dofsPerNode();
    element.equations.fill(NoEquation);
    for (int n = 0; n < element.nodeCount; ++n) {
        const CNode& node = model.findNode(element.nodes[static_cast<std::size_t>(n)]);
        for (int c = 0; c < perNode; ++c)
            element.equations[static_cast<std::size_t>(n * perNode + c)] =
                node.equations[static_cast<std::size_t>(c)];
    }
}

// The element's formulation, made without copying its Gauss point records: they stay with the
// table element.
CPlaneStress planeOf(CElement& element) {
    std::vector<GaussPointRecord> records = std::move(element.gaussRecords);
    CPlaneStress plane(element);
    element.gaussRecords = std::move(records);
    return plane;
}

// Complete nodal displacements (x, y per node) of a four-node element, prescribed values
// included, from the displacements stored on its nodes.
CPlaneStress::NodalVector nodalDisplacements(const CMesh& model, const CElement& element) {
    CPlaneStress::NodalVector u{};
    for (int n = 0; n < 4; ++n) {
        const CNode& node = model.findNode(element.nodes[static_cast<std::size_t>(n)]);
        u[static_cast<std::size_t>(2 * n)] = node.displacements[0];
        u[static_cast<std::size_t>(2 * n + 1)] = node.displacements[1];
    }
    return u;
}

// Asks for transparent huge pages over the whole 2 MB pages inside [data, data + bytes): the
// stiffness storage of a large model is touched in full at once, and large pages save most of
// its page faults.
void adviseHugePages(double* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t Huge = std::uintptr_t{1} << 21;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + Huge - 1) & ~(Huge - 1);
    const std::uintptr_t end = (start + bytes) & ~(Huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// The number an equation has when the equations are numbered in node table order, which is the
// number the warnings report whatever order the solver used.
int plainEquationNumber(const CMesh& model, int equation) {
    int plain = 0;
    for (const CNode& node : model.nodes)
        for (const int e : node.equations) {
            if (e == equation)
                return plain;
            if (e != NoEquation)
                ++plain;
        }
    return equation;
}

// Index of entry (i, j), i <= j, in the packed upper triangle of an 8 x 8 matrix.
constexpr int packedIndex(int i, int j) {
    return i * 8 - i * (i - 1) / 2 + (j - i);
}

} // namespace

void CMesh::numberEquations() {
    for (CElement& element : elements)
        element.inactive = 1;
    for (CNode& node : nodes)
        node.unused = 1;
    for (CElement& element : elements) {
        if (!element.active)
            continue;
        element.inactive = 0;
        for (int n = 0; n < element.nodeCount; ++n) {
            const int index = nodeIndex(element.nodes[static_cast<std::size_t>(n)]);
            if (index < static_cast<int>(nodes.size()))
                nodes[static_cast<std::size_t>(index)].unused = 0;
        }
    }

    equationCount = 0;
    if (problemType < PlateShell2D || problemType > General3D)
        FatalError("Counting unknowns error: unknown problem type.");
    const bool threeComponents = problemType == Brick3D || problemType == General3D;
    const bool plain = equationOrder == EquationOrder::Plain;
    if (!plain && !nodeorder::isPermutation(nodeOrder, static_cast<int>(nodes.size())))
        nodeOrder = nodeorder::profileReducing(*this);
    const std::size_t count = nodes.size();
    for (std::size_t k = 0; k < count; ++k) {
        CNode& node = nodes[plain ? k : static_cast<std::size_t>(nodeOrder[k])];
        node.equations = {NoEquation, NoEquation, NoEquation};
        node.rotationSlots = {1, 1, 1};
        if (node.unused)
            continue;
        // Bits of the constraint code above its base mark the fixed components x, y, z.
        const int base = threeComponents ? 56 : 60;
        const int fixed = node.constraintCode - base;
        if (fixed < 0 || fixed > (threeComponents ? 7 : 3))
            continue;
        for (int c = 0; c < (threeComponents ? 3 : 2); ++c)
            if (!(fixed & (1 << c)))
                node.equations[static_cast<std::size_t>(c)] = equationCount++;
    }
    if (equationCount == 0)
        std::printf("Trivial problem > Number of equations = %d\n", 0);
}

void CMesh::allocateEquationArrays() {
    // The arrays keep their capacity from an earlier analysis of this model, so a design that is
    // analysed again and again allocates its storage once.
    const std::size_t neq = static_cast<std::size_t>(equationCount);
    columnHeights.assign(neq + 1, 0);
    diagonalAddresses.assign(neq + 2, 0);
    loadVector.assign(neq, 0.0);
    // assembleLoads makes the load vectors of the other cases.
    caseLoadVectors.clear();
    storedLength = 0;
}

void CMesh::buildProfile() {
    const int neq = equationCount;
    std::fill(columnHeights.begin(), columnHeights.end(), 0);
    // Removed elements add nothing to the matrix, so they do not widen the profile either.
    for (CElement& element : elements) {
        if (!element.active)
            continue;
        gatherEquations(*this, element);
        int top = neq;
        for (int k = 0; k < element.dofCount; ++k)
            if (element.equations[static_cast<std::size_t>(k)] != NoEquation)
                top = std::min(top, element.equations[static_cast<std::size_t>(k)]);
        for (int k = 0; k < element.dofCount; ++k) {
            const int b = element.equations[static_cast<std::size_t>(k)];
            if (b != NoEquation)
                columnHeights[static_cast<std::size_t>(b)] =
                    std::max(columnHeights[static_cast<std::size_t>(b)], b - top);
        }
    }
    diagonalAddresses[0] = 0;
    for (int j = 0; j <= neq; ++j)
        diagonalAddresses[static_cast<std::size_t>(j) + 1] =
            diagonalAddresses[static_cast<std::size_t>(j)] +
            columnHeights[static_cast<std::size_t>(j)] + 1;
    storedLength = diagonalAddresses[static_cast<std::size_t>(neq)];
    // Storage that is already large enough is only resized: assembleStiffness zeroes it. New
    // storage comes zero-filled.
    try {
        const std::size_t length = static_cast<std::size_t>(storedLength);
        stiffnessIsZero_ = stiffness.capacity() < length;
        if (stiffnessIsZero_) {
            releaseStiffness();
            stiffness.reserve(length);
            adviseHugePages(stiffness.data(), length * sizeof(double));
        }
        stiffness.resize(length);
        if (analysisType == 2)
            massStorage.resize(static_cast<std::size_t>(storedLength));
        else
            massStorage.clear();
    } catch (const std::bad_alloc&) {
        FatalErrorF("Memory allocation error: the stiffness matrix of %d equations needs %d "
                    "stored entries.",
                    neq, storedLength);
    }
}

void CMesh::assembleStiffness() {
    energyStiffnessKept_ = false;
    if (!stiffnessIsZero_)
        std::fill(stiffness.begin(), stiffness.end(), 0.0);
    stiffnessIsZero_ = false;
    std::fill(massStorage.begin(), massStorage.end(), 0.0);
    std::printf("\n");
    // On a terminal the progress line is rewritten in place; a caller reading a pipe or a file
    // gets only the final line.
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    int done = 0;
    CPlaneStress::PackedStiffness ke{};
    if (keepElementStiffness)
        keptStiffness_.resize(elements.size());
    else
        keptStiffness_ = {};
    for (std::size_t position = 0; position < elements.size(); ++position) {
        CElement& element = elements[position];
        if (!element.active || !isPlaneElement(element.type))
            continue;
        ++done;
        if (terminal && (done % 500 == 1)) {
            std::printf("\rComputing stiffness for %8d elements... ", done);
            std::fflush(stdout);
        }
        gatherEquations(*this, element);
        const CPlaneStress plane = planeOf(element);
        // An element with a fixed freedom may carry the loads of prescribed displacements, which
        // the stiffness computation adds to the load vector: it is always computed.
        const bool allFree =
            std::none_of(element.equations.begin(), element.equations.begin() + element.dofCount,
                         [](int e) { return e == NoEquation; });
        if (!keepElementStiffness || !allFree) {
            plane.stiffness(*this, ke);
        } else {
            KeptStiffness& kept = keptStiffness_[position];
            std::array<double, 11> inputs{};
            for (int n = 0; n < 4; ++n) {
                const CNode& node = findNode(element.nodes[static_cast<std::size_t>(n)]);
                inputs[static_cast<std::size_t>(2 * n)] = node.x;
                inputs[static_cast<std::size_t>(2 * n + 1)] = node.y;
            }
            const CProperty& material = findProperty(element.property);
            inputs[8] = material.youngsModulus();
            inputs[9] = material.poissonRatio();
            inputs[10] = thickness;
            if (kept.type == element.type && kept.inputs == inputs) {
                ke = kept.packed;
            } else {
                plane.stiffness(*this, ke);
                kept = {element.type, inputs, ke};
            }
        }
        const auto& eq = element.equations;
        for (int i = 0; i < 8; ++i) {
            const int p = eq[static_cast<std::size_t>(i)];
            if (p == NoEquation)
                continue;
            const std::size_t column = static_cast<std::size_t>(diagonalAddresses[p]) + p;
            for (int j = 0; j < 8; ++j) {
                const int q = eq[static_cast<std::size_t>(j)];
                if (q == NoEquation || q > p)
                    continue;
                stiffness[column - static_cast<std::size_t>(q)] +=
                    ke[static_cast<std::size_t>(i <= j ? packedIndex(i, j) : packedIndex(j, i))];
            }
        }
    }
    std::printf("%sComputing stiffness for %8d elements... Done.\n", terminal ? "\r" : "", done);
}

void CMesh::assembleLoads() {
    std::printf("Assembling global load vector... ");
    const int perNode = dofsPerNode();
    // Every case starts from the loads of the prescribed displacements that assembleStiffness
    // put into the load vector: the supports are the same in every case.
    const auto cases = static_cast<std::size_t>(loadCaseCount());
    caseLoadVectors.resize(cases - 1);
    for (std::vector<double>& vector : caseLoadVectors)
        vector.assign(loadVector.begin(), loadVector.end());
    for (const CLoad& load : loads) {
        std::vector<double>& rhs =
            load.loadCase <= 1 ? loadVector
                               : caseLoadVectors[static_cast<std::size_t>(load.loadCase - 2)];
        if (load.kind == NodalForce) {
            const CNode& node = findNode(load.target);
            for (int c = 0; c < perNode; ++c) {
                const int e = node.equations[static_cast<std::size_t>(c)];
                if (e != NoEquation)
                    rhs[static_cast<std::size_t>(e)] += load.values[static_cast<std::size_t>(c)];
            }
            continue;
        }
        CElement& element = findElement(load.target);
        if (!isPlaneElement(element.type))
            continue;
        gatherEquations(*this, element);
        const CPlaneStress plane(element);
        const CPlaneStress::NodalVector f = plane.edgeLoad(*this, load);
        for (int k = 0; k < 8; ++k) {
            const int e = element.equations[static_cast<std::size_t>(k)];
            if (e != NoEquation)
                rhs[static_cast<std::size_t>(e)] += f[static_cast<std::size_t>(k)];
        }
    }
    std::printf("Done.\n");
}

void CMesh::factorize() {
    std::printf("Factorizing global stiffness matrix... ");
    std::fflush(stdout);
    // A static analysis has its loads assembled by now: they are reduced along with the
    // factorization, which saves solve a pass over the whole factor.
    loadsReduced_ =
        analysisType == 1 && loadVector.size() >= static_cast<std::size_t>(equationCount);
    std::vector<std::span<double>> rhs;
    if (loadsReduced_) {
        rhs.emplace_back(loadVector);
        for (std::vector<double>& vector : caseLoadVectors)
            rhs.emplace_back(vector);
    }
    skyline::factorize(
        stiffness, diagonalAddresses, equationCount,
        [this](int equation, double pivot) {
            std::printf("\n Stiffness Matrix is singular or nearly singular\n");
            std::printf(" equation = %d  coeff = %e. ", plainEquationNumber(*this, equation),
                        pivot);
        },
        std::span<const std::span<double>>(rhs));
    std::printf("Done.\n");
}

void CMesh::solve() {
    if (caseLoadVectors.empty())
        std::printf("Solving %8d equations... ", equationCount);
    else
        std::printf("Solving %8d equations for %d load cases... ", equationCount, loadCaseCount());
    std::fflush(stdout);
    if (caseLoadVectors.empty()) {
        if (loadsReduced_)
            skyline::solveReduced(stiffness, diagonalAddresses, equationCount, loadVector);
        else
            skyline::solve(stiffness, diagonalAddresses, equationCount, loadVector);
    } else {
        // All cases in one pass over the factor each way.
        std::vector<std::span<double>> rhs{std::span<double>(loadVector)};
        for (std::vector<double>& vector : caseLoadVectors)
            rhs.emplace_back(vector);
        skyline::solveMany(stiffness, diagonalAddresses, equationCount, rhs,
                           loadsReduced_ ? rhs.size() : 0);
    }
    loadsReduced_ = false;
    std::printf("Done.\n");
}

void CMesh::storeDisplacements(int loadCase) {
    const int perNode = dofsPerNode();
    if (loadCase < 1 || loadCase > 1 + static_cast<int>(caseLoadVectors.size()))
        FatalErrorF("Analysis error: load case %d has not been solved.", loadCase);
    const std::vector<double>& solution =
        loadCase == 1 ? loadVector : caseLoadVectors[static_cast<std::size_t>(loadCase - 2)];
    // Values of the components without an equation, by node table position: of each component
    // the value of the last record of the node that fixes it; a record leaving it free does not
    // undo an earlier fixing. A component no record fixes keeps the node's first record's value
    // (FreeValue); a node without records has zeros.
    std::vector<std::array<double, 3>> prescribed(nodes.size(), {0.0, 0.0, 0.0});
    std::vector<bool> listed(nodes.size(), false);
    for (const CConstraint& c : constraints) {
        const int index = nodeIndex(c.node);
        if (index >= static_cast<int>(nodes.size()))
            continue;
        const auto n = static_cast<std::size_t>(index);
        for (std::size_t k = 0; k < 3; ++k)
            if (!listed[n] || c.values[k] != FreeValue)
                prescribed[n][k] = c.values[k];
        listed[n] = true;
    }
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        CNode& node = nodes[n];
        node.displacements.fill(0.0);
        for (int c = 0; c < perNode; ++c) {
            const int e = node.equations[static_cast<std::size_t>(c)];
            double value = 0.0;
            if (e != NoEquation)
                value = solution[static_cast<std::size_t>(e)];
            else
                value = prescribed[n][static_cast<std::size_t>(c)];
            node.displacements[static_cast<std::size_t>(c)] = value;
        }
    }
}

void CMesh::computeStresses() {
    std::printf("Computing stresses... ");
    std::fflush(stdout);
    for (CElement& element : elements) {
        if (!isPlaneElement(element.type))
            continue;
        gatherEquations(*this, element);
        // The element's records move into the computation and back, so their storage is reused.
        CPlaneStress plane = planeOf(element);
        plane.gaussRecords = std::move(element.gaussRecords);
        plane.computeStresses(*this, nodalDisplacements(*this, element));
        element.gaussRecords = std::move(plane.gaussRecords);
    }
    if (printSwitches[7] != 0 || outputSwitches[2] != 0) {
        const bool solid = isThreeDimensional();
        for (CElement& element : elements) {
            double sum = 0.0;
            for (const GaussPointRecord& r : element.gaussRecords) {
                if (solid) {
                    const double a = r.sxx - r.syy, b = r.syy - r.szz, c = r.sxx - r.szz;
                    sum += std::sqrt(0.5 * (a * a + b * b + c * c +
                                            6.0 * (r.sxy * r.sxy + r.syz * r.syz + r.szx * r.szx)));
                } else {
                    sum += std::sqrt(r.sxx * r.sxx + r.syy * r.syy - r.sxx * r.syy +
                                     3.0 * r.sxy * r.sxy);
                }
            }
            element.vonMises = element.gaussRecords.empty()
                                   ? 0.0
                                   : sum / static_cast<double>(element.gaussRecords.size());
        }
    }
    std::printf("Done.\n");
}

void CMesh::computeStrainEnergy() {
    std::printf("Computing element strain energy... ");
    std::fflush(stdout);
    totalStrainEnergy = 0.0;
    // With several load cases the element matrices of the first case serve the others: they
    // depend on the element alone.
    const bool cached = !caseLoadVectors.empty();
    const bool reuse = cached && energyStiffnessKept_;
    if (cached && !reuse)
        energyStiffness_.resize(elements.size());
    std::array<double, 64> own{};
    for (std::size_t position = 0; position < elements.size(); ++position) {
        CElement& element = elements[position];
        element.strainEnergy = 0.0;
        if (!element.isActive() || !isPlaneElement(element.type))
            continue;
        std::array<double, 64>& k = cached ? energyStiffness_[position] : own;
        if (!reuse)
            planeOf(element).strainEnergyStiffness(*this, k);
        // 1/2 u^T (K u), each sum taken from 0 in index order.
        const CPlaneStress::NodalVector u = nodalDisplacements(*this, element);
        double energy = 0.0;
        for (std::size_t i = 0; i < 8; ++i) {
            double ku = 0.0;
            for (std::size_t j = 0; j < 8; ++j)
                ku += k[i * 8 + j] * u[j];
            energy += u[i] * ku;
        }
        element.strainEnergy = 0.5 * energy;
        totalStrainEnergy += element.strainEnergy;
    }
    energyStiffnessKept_ = cached;
    if (!cached)
        std::vector<std::array<double, 64>>().swap(energyStiffness_);
    std::printf("Done.\n");
}

/*
 * Looks up this element's node coordinates, material and the model-wide thickness, builds a
 * Quad4Kernel from them, and hands each computation to it. Any kernel status other than Ok becomes
 * a fatal error. The kernel is rebuilt on every call, so nothing is cached between stiffness,
 * stress and load requests. Stiffness is the only method that writes to the model: it adds the
 * loads of prescribed displacements to model.loadVector.
 */
#include "fea/planestress.h"

#include "fatalerror.h"
#include "fea/cmesh.h"
#include "fea/doublematrix.h"
#include "fea/quad4kernel.h"

// Nodes are taken in the element's own node order, so kernel corner k is nodes[k]. Thickness comes
// from the model, not from the element.
Quad4Kernel CPlaneStress::kernel(const CMesh& model) const {
    std::array<double, 4> x{}, y{};
    for (int k = 0; k < 4; ++k) {
        const CNode& node = model.findNode(nodes[k]);
        x[k] = node.x;
        y[k] = node.y;
    }
    const CProperty& material = model.findProperty(property);
    return Quad4Kernel(x, y, material.youngsModulus(), material.poissonRatio(), model.thickness);
}

void CPlaneStress::stiffness(CMesh& model, PackedStiffness& packed) const {
    const Quad4Kernel k = kernel(model);
    // Prescribed values of the degrees of freedom without an equation.
    Quad4Kernel::Vector8 up{};
    bool anyPrescribed = false;
    // Entry 2 * n + c of up is node n's x (c = 0) or y (c = 1) value. Free and zero values are
    // skipped, so anyPrescribed stays false unless some load work is needed.
    for (int n = 0; n < 4; ++n)
        for (int c = 0; c < 2; ++c) {
            if (equations[2 * n + c] != NoEquation)
                continue;
            const double value = model.prescribedValue(nodes[n], c);
            if (value != FreeValue && value != 0.0) {
                up[2 * n + c] = value;
                anyPrescribed = true;
            }
        }
    Quad4Kernel::Matrix8 m{};
    Quad4Kernel::Vector8 load{};
    Quad4Kernel::Status status = Quad4Kernel::Status::Ok;
    // For the bilinear type the load is -K up, worked out here. For the incompatible type the
    // kernel forms it before condensing the modes out, because the modes change it.
    if (type == Quad4Bilinear) {
        status = k.bilinearStiffness(m);
        if (status == Quad4Kernel::Status::Ok && anyPrescribed)
            for (int i = 0; i < 8; ++i)
                for (int j = 0; j < 8; ++j)
                    load[i] -= m[i * 8 + j] * up[j];
    } else {
        status = k.incompatibleStiffness(up, m, load);
    }
    if (status != Quad4Kernel::Status::Ok)
        FatalError("Getting stiffness error: zero or negative Jacobian.");
    packed = Quad4Kernel::pack(m);
    // Only degrees of freedom with an equation receive load. For example, if node 2 has x
    // prescribed as 0.01, entry up[2] is 0.01, and each row i with an equation gains -m[i*8+2] *
    // 0.01.
    if (anyPrescribed)
        for (int i = 0; i < 8; ++i)
            if (equations[i] != NoEquation)
                model.loadVector[static_cast<std::size_t>(equations[i])] += load[i];
}

void CPlaneStress::computeStresses(const CMesh& model, const NodalVector& u) {
    // The records are reset before the activity check, which is what gives an inactive element
    // four zero records.
    gaussRecords.assign(4, GaussPointRecord{});
    if (!isActive())
        return;
    const Quad4Kernel k = kernel(model);
    Quad4Kernel::Stresses s{};
    if (type == Quad4Bilinear)
        k.bilinearStresses(u, s);
    else if (k.incompatibleStresses(u, s) != Quad4Kernel::Status::Ok)
        FatalError("Computing stress error: zero or negative Jacobian.");
    for (int g = 0; g < 4; ++g) {
        GaussPointRecord& r = gaussRecords[static_cast<std::size_t>(g)];
        r.x = s[g].x;
        r.y = s[g].y;
        r.sxx = s[g].sxx;
        r.syy = s[g].syy;
        r.sxy = s[g].sxy;
    }
}

void CPlaneStress::strainEnergyStiffness(const CMesh& model, std::array<double, 64>& k) const {
    if (kernel(model).bilinearStiffness(k) != Quad4Kernel::Status::Ok)
        FatalError("Computing stiffness error: zero or negative Jacobian.");
}

CPlaneStress::NodalVector CPlaneStress::edgeLoad(const CMesh& model, const CLoad& pressure) const {
    NodalVector f{};
    // The kernel checks the pressure type before the edge, so a record with both a bad type and a
    // bad edge is reported as an unknown pressure type.
    switch (kernel(model).edgeLoad(pressure.edge, pressure.pressureType, pressure.values[0],
                                   pressure.values[1], f)) {
    case Quad4Kernel::Status::Ok:
        break;
    case Quad4Kernel::Status::UnknownEdge:
        FatalErrorF("Computing element load error: edge %d of pressure %d on element %d is not "
                    "1 to 4.",
                    pressure.edge, pressure.id, id);
    default:
        FatalError("Computing element load error: unknown pressure type.");
    }
    return f;
}

GaussPointRecord CPlaneStress::toElementAxes(const CMesh& model,
                                             const GaussPointRecord& record) const {
    Quad4Kernel::PointStress s;
    s.x = record.x;
    s.y = record.y;
    s.sxx = record.sxx;
    s.syy = record.syy;
    s.sxy = record.sxy;
    // Only the three stress components are rotated; the point's x and y are copied from the input
    // record unchanged.
    const Quad4Kernel::PointStress r = kernel(model).toElementAxes(s);
    GaussPointRecord out = record;
    out.sxx = r.sxx;
    out.syy = r.syy;
    out.sxy = r.sxy;
    return out;
}

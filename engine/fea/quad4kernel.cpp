#include "fea/quad4kernel.h"

#include <cmath>

namespace {
constexpr double Gauss[2] = {-Quad4Kernel::GaussPoint, Quad4Kernel::GaussPoint};
} // namespace

constexpr Quad4Kernel::Shape Quad4Kernel::shapeAt(double xi, double eta) {
    Shape s{};
    s.n[0] = 0.25 * (1.0 - xi) * (1.0 - eta);
    s.n[1] = 0.25 * (1.0 + xi) * (1.0 - eta);
    s.n[2] = 0.25 * (1.0 + xi) * (1.0 + eta);
    s.n[3] = 0.25 * (1.0 - xi) * (1.0 + eta);
    s.dxi[0] = -0.25 * (1.0 - eta);
    s.dxi[1] = 0.25 * (1.0 - eta);
    s.dxi[2] = 0.25 * (1.0 + eta);
    s.dxi[3] = -0.25 * (1.0 + eta);
    s.deta[0] = -0.25 * (1.0 - xi);
    s.deta[1] = -0.25 * (1.0 + xi);
    s.deta[2] = 0.25 * (1.0 + xi);
    s.deta[3] = 0.25 * (1.0 - xi);
    return s;
}

namespace {
// Shape values at the centre and at the Gauss points in loop order (xi fastest), worked out by
// the compiler with the same arithmetic as at run time.
constexpr Quad4Kernel::Shape CentreShape = Quad4Kernel::shapeAt(0.0, 0.0);
constexpr Quad4Kernel::Shape GaussShapes[4] = {
    Quad4Kernel::shapeAt(Gauss[0], Gauss[0]), Quad4Kernel::shapeAt(Gauss[1], Gauss[0]),
    Quad4Kernel::shapeAt(Gauss[0], Gauss[1]), Quad4Kernel::shapeAt(Gauss[1], Gauss[1])};
} // namespace

Quad4Kernel::Quad4Kernel(const std::array<double, 4>& x, const std::array<double, 4>& y,
                         double youngs, double poisson, double thickness)
    : x_(x), y_(y), thickness_(thickness) {
    const double f = youngs / (1.0 - poisson * poisson);
    d11_ = f;
    d12_ = poisson * f;
    d33_ = youngs / (2.0 * (1.0 + poisson));
    const Point c = evaluate(CentreShape);
    det0_ = c.det;
    ia_ = c.j22 / c.det;
    ib_ = -c.j12 / c.det;
    ic_ = -c.j21 / c.det;
    id_ = c.j11 / c.det;
}

Quad4Kernel::Point Quad4Kernel::evaluate(double xi, double eta) const {
    return evaluate(shapeAt(xi, eta));
}

Quad4Kernel::Point Quad4Kernel::evaluate(const Shape& shape) const {
    Point p{};
    static_cast<Shape&>(p) = shape;
    for (int k = 0; k < 4; ++k) {
        p.j11 += p.dxi[k] * x_[k];
        p.j12 += p.dxi[k] * y_[k];
        p.j21 += p.deta[k] * x_[k];
        p.j22 += p.deta[k] * y_[k];
    }
    p.det = p.j11 * p.j22 - p.j21 * p.j12;
    return p;
}

void Quad4Kernel::strainColumns(const Point& p, double xi, double eta, Columns& c) const {
    for (int k = 0; k < 4; ++k) {
        const double dx = (p.j22 * p.dxi[k] - p.j12 * p.deta[k]) / p.det;
        const double dy = (-p.j21 * p.dxi[k] + p.j11 * p.deta[k]) / p.det;
        c.p[2 * k] = dx;
        c.q[2 * k] = dy;
        c.p[2 * k + 1] = dy;
        c.q[2 * k + 1] = dx;
    }
    const double pp = -2.0 * xi;
    const double qq = -2.0 * eta;
    c.p[8] = ia_ * pp;
    c.q[8] = ic_ * pp;
    c.p[9] = ib_ * qq;
    c.q[9] = id_ * qq;
    c.p[10] = ic_ * pp;
    c.q[10] = ia_ * pp;
    c.p[11] = id_ * qq;
    c.q[11] = ib_ * qq;
}

template <int N>
void Quad4Kernel::accumulate(const Columns& c, double wNodal, double wModes, int firstRow,
                             double* k) const {
    // Entry (i, j) is b_i . D b_j: the zero strain component of each column drops out, which
    // changes no bit of the sum (the dropped products are zeros). D b_j is kept per column for
    // x rows (ax) and y rows (ay), so each row is one contiguous pass.
    double ax[N], ay[N], cq[N];
    for (int j = 0; j < N; ++j) {
        ax[j] = isYColumn(j) ? d12_ * c.p[j] : d11_ * c.p[j];
        ay[j] = isYColumn(j) ? d11_ * c.p[j] : d12_ * c.p[j];
        cq[j] = d33_ * c.q[j];
    }
    const auto addRow = [&](int i, int nodalColumns) {
        const double* a = isYColumn(i) ? ay : ax;
        const double pi = c.p[i], qi = c.q[i];
        double* row = k + i * N;
        for (int j = 0; j < nodalColumns; ++j)
            row[j] += (pi * a[j] + qi * cq[j]) * wNodal;
        for (int j = nodalColumns; j < N; ++j)
            row[j] += (pi * a[j] + qi * cq[j]) * wModes;
    };
    if (firstRow < 8)
        for (int i = 0; i < 8; ++i)
            addRow(i, 8);
    for (int i = 8; i < N; ++i)
        addRow(i, 0);
}

Quad4Kernel::Status Quad4Kernel::bilinearStiffness(Matrix8& k) const {
    k.fill(0.0);
    GaussData d;
    if (gaussData(d) <= 0.0)
        return Status::BadJacobian;
    for (int g = 0; g < 4; ++g) {
        const double w = d.points[g].det * thickness_;
        accumulate<8>(d.columns[g], w, w, 0, k.data());
    }
    return Status::Ok;
}

double Quad4Kernel::gaussData(GaussData& d) const {
    double minDet = HUGE_VAL;
    for (int g = 0; g < 4; ++g) {
        d.points[g] = evaluate(GaussShapes[g]);
        minDet = std::fmin(minDet, d.points[g].det);
        strainColumns(d.points[g], Gauss[g % 2], Gauss[g / 2], d.columns[g]);
    }
    return minDet;
}

void Quad4Kernel::buildFullStiffness(const GaussData& d, Matrix12& k, int firstRow) const {
    k.fill(0.0);
    // Nodal block integrated with det J, every block involving the modes with det J0.
    for (int g = 0; g < 4; ++g)
        accumulate<12>(d.columns[g], d.points[g].det * thickness_, det0_ * thickness_, firstRow,
                       k.data());
}

void Quad4Kernel::condense(Matrix12& k, Vector12& f, int firstRow) const {
    // Gauss-Jordan elimination of the modes 11, 10, 9, 8: afterwards row j (j >= 8) holds the
    // normalised equation a_j = f(j) - sum over i < j of k(j, i) * u(i), and the upper-left 8 x 8
    // block the condensed stiffness. A zero pivot leaves its mode out.
    for (int j = 11; j >= 8; --j) {
        if (k[j * 12 + j] == 0.0)
            continue;
        for (int r = firstRow; r < 12; ++r) {
            // Once row j is normalised its pivot is exactly 1, so later rows need no division.
            const double s = r > j ? k[r * 12 + j] : k[r * 12 + j] / k[j * 12 + j];
            if (r == j) {
                const double pivot = k[j * 12 + j];
                for (int c = 0; c <= j; ++c)
                    k[j * 12 + c] /= pivot;
                f[j] /= pivot;
            } else {
                for (int c = 0; c <= j; ++c)
                    k[r * 12 + c] -= k[j * 12 + c] * s;
                f[r] -= f[j] * s;
            }
        }
    }
}

Quad4Kernel::Status Quad4Kernel::incompatibleStiffness(const Vector8& up, Matrix8& k,
                                                       Vector8& load) const {
    GaussData d;
    if (gaussData(d) <= 0.0)
        return Status::BadJacobian;
    Matrix12 full;
    buildFullStiffness(d, full);
    // Without prescribed displacements every product below is a zero and f stays 0.
    Vector12 f{};
    for (int j = 0; j < 8; ++j)
        if (up[j] != 0.0)
            for (int i = 0; i < 12; ++i)
                f[i] -= full[i * 12 + j] * up[j];
    condense(full, f);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j)
            k[i * 8 + j] = full[i * 12 + j];
        load[i] = f[i];
    }
    return Status::Ok;
}

void Quad4Kernel::gaussStresses(const GaussData& d, const double* v, int columns,
                                Stresses& out) const {
    for (int g = 0; g < 4; ++g) {
        const Point& p = d.points[g];
        const Columns& b = d.columns[g];
        // Each column adds to one normal strain only (its other one is a zero product).
        double e[3] = {0.0, 0.0, 0.0};
        for (int c = 0; c < columns; ++c) {
            e[isYColumn(c) ? 1 : 0] += b.p[c] * v[c];
            e[2] += b.q[c] * v[c];
        }
        PointStress& s = out[g];
        s.x = s.y = 0.0;
        for (int k = 0; k < 4; ++k) {
            s.x += p.n[k] * x_[k];
            s.y += p.n[k] * y_[k];
        }
        s.sxx = d11_ * e[0] + d12_ * e[1];
        s.syy = d12_ * e[0] + d11_ * e[1];
        s.sxy = d33_ * e[2];
    }
}

void Quad4Kernel::bilinearStresses(const Vector8& u, Stresses& out) const {
    GaussData d;
    gaussData(d);
    gaussStresses(d, u.data(), 8, out);
}

Quad4Kernel::Status Quad4Kernel::incompatibleStresses(const Vector8& u, Stresses& out) const {
    GaussData d;
    if (gaussData(d) <= 0.0)
        return Status::BadJacobian;
    // Only the mode rows are needed: they give the modes from the nodal displacements.
    Matrix12 full;
    buildFullStiffness(d, full, 8);
    Vector12 f{};
    condense(full, f, 8);
    // The modes follow from the nodal displacements through the normalised rows 8..11, in order.
    Vector12 v{};
    for (int i = 0; i < 8; ++i)
        v[i] = u[i];
    for (int j = 8; j < 12; ++j) {
        double a = f[j];
        for (int c = 0; c < j; ++c)
            a -= full[j * 12 + c] * v[c];
        v[j] = a;
    }
    gaussStresses(d, v.data(), 12, out);
    return Status::Ok;
}

Quad4Kernel::Status Quad4Kernel::edgeLoad(int edge, int pressureType, double p, double s,
                                          Vector8& load) const {
    load.fill(0.0);
    if (pressureType < 0 || pressureType > 2)
        return Status::UnknownPressureType;
    if (edge < 1 || edge > 4)
        return Status::UnknownEdge;
    for (double g : Gauss) {
        double xi = g, eta = g, sign = 1.0;
        bool alongXi = true;
        switch (edge) {
        case 1:
            eta = -1.0;
            break;
        case 2:
            xi = 1.0;
            alongXi = false;
            break;
        case 3:
            eta = 1.0;
            sign = -1.0;
            break;
        default:
            xi = -1.0;
            alongXi = false;
            sign = -1.0;
            break;
        }
        const Point pt = evaluate(xi, eta);
        // Tangent in the counter-clockwise direction of the boundary.
        const double ax = sign * (alongXi ? pt.j11 : pt.j21);
        const double ay = sign * (alongXi ? pt.j12 : pt.j22);
        const double length = std::sqrt(ax * ax + ay * ay);
        const double nx = ay / length, ny = -ax / length;
        double qx = 0.0, qy = 0.0;
        if (pressureType == 0) {
            qx = p;
            qy = s;
        } else if (pressureType == 1) {
            qx = p * nx;
            qy = p * ny;
        } else if (edge == 1 || edge == 3) { // n x z
            qx = p * ny;
            qy = -p * nx;
        } else { // z x n
            qx = -p * ny;
            qy = p * nx;
        }
        for (int k = 0; k < 4; ++k) {
            load[2 * k] += qx * pt.n[k] * length;
            load[2 * k + 1] += qy * pt.n[k] * length;
        }
    }
    return Status::Ok;
}

Quad4Kernel::PointStress Quad4Kernel::toElementAxes(const PointStress& in) const {
    double a = (x_[2] + x_[1] - x_[0] - x_[3]) / 2.0;
    double b = (y_[2] + y_[1] - y_[0] - y_[3]) / 2.0;
    const double len = std::sqrt(a * a + b * b);
    a /= len;
    b /= len;
    const double c = -b, d = a;
    PointStress out = in;
    out.sxx = a * a * in.sxx + b * b * in.syy + 2.0 * a * b * in.sxy;
    out.syy = c * c * in.sxx + d * d * in.syy + 2.0 * c * d * in.sxy;
    out.sxy = a * c * in.sxx + b * d * in.syy + (b * c + a * d) * in.sxy;
    return out;
}

Quad4Kernel::Packed8 Quad4Kernel::pack(const Matrix8& k) {
    Packed8 p{};
    int n = 0;
    for (int i = 0; i < 8; ++i)
        for (int j = i; j < 8; ++j)
            p[n++] = k[i * 8 + j];
    return p;
}

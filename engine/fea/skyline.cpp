/*
 * Factorises a symmetric skyline matrix in place as L D L^T and solves with it, column by column.
 * Its arithmetic goes through a table of dot-product and update kernels that is chosen once per
 * process: AVX2/FMA versions when built for x86-64 with GCC-style builtins and the CPU supports
 * both, portable loops otherwise. As a result, the forward reductions done inside factorize round
 * exactly like those of solve, solveReduced and solveMany. factorize reduces each column against
 * the finished columns above it, handling two columns with the same top together. finishColumn
 * then turns the reduced entries into factors and a pivot, and any right-hand sides are reduced
 * straight after. The solve functions run the forward pass, divide by the pivots and
 * back-substitute column by column from the last equation upward.
 */
#include "fea/skyline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Set only for x86-64 GCC-compatible builds; the AVX2 kernels get a per-function target attribute,
// so whether they run is still decided at run time in selectKernels.
#define SKYLINE_HAVE_AVX2 1
#endif

namespace skyline {
namespace {

// Kernels of the reduction: x is a factor column (read once), y0 and y1 the columns being reduced.
// one:  returns sum x[k] * y0[k]
// two:  returns both sums with x loaded once.
// four: the 2 x 2 block of sums x0.y0, x0.y1, x1.y0, x1.y1 with every vector loaded once.
// reversedDot: returns sum x[k] * y[-k]; reversedAxpy: y[-k] -= a * x[k] (the solve's columns are
// stored from the diagonal upward, the right-hand side downward).
struct Kernels {
    double (*one)(const double* x, const double* y0, int len);
    double (*reversedDot)(const double* x, const double* y, int len);
    void (*reversedAxpy)(const double* x, double a, double* y, int len);
    void (*two)(const double* x, const double* y0, const double* y1, int len, double& s0,
                double& s1);
    // s receives x0.y0, x0.y1, x1.y0, x1.y1 in that order; factorize uses s[0], s[1] for row i and
    // s[2], s[3] for row i+1.
    void (*four)(const double* x0, const double* x1, const double* y0, const double* y1, int len,
                 double (&s)[4]);
};

// Four independent accumulators over blocks of four, with the remainder going into s0; len 0
// returns 0. The grouping (s0 + s1) + (s2 + s3) fixes the rounding, so results may differ in the
// last bits from dotAvx2.
double dotPortable(const double* x, const double* y, int len) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int k = 0;
    for (; k + 4 <= len; k += 4) {
        s0 += x[k] * y[k];
        s1 += x[k + 1] * y[k + 1];
        s2 += x[k + 2] * y[k + 2];
        s3 += x[k + 3] * y[k + 3];
    }
    for (; k < len; ++k)
        s0 += x[k] * y[k];
    return (s0 + s1) + (s2 + s3);
}

// y points at the highest element and is read downward (y[0], y[-1], ..., y[-(len - 1)]), so the
// caller must own the len values at and below y.
double reversedDotPortable(const double* x, const double* y, int len) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int k = 0;
    for (; k + 4 <= len; k += 4) {
        s0 += x[k] * y[-k];
        s1 += x[k + 1] * y[-k - 1];
        s2 += x[k + 2] * y[-k - 2];
        s3 += x[k + 3] * y[-k - 3];
    }
    for (; k < len; ++k)
        s0 += x[k] * y[-k];
    return (s0 + s1) + (s2 + s3);
}

// Same downward addressing as reversedDotPortable; each y[-k] is touched once, so the order of the
// updates does not change the result.
void reversedAxpyPortable(const double* x, double a, double* y, int len) {
    for (int k = 0; k < len; ++k)
        y[-k] -= a * x[k];
}

// Steps two elements at a time with two accumulators per column, each x value read once for both
// columns; an odd last element goes into a0 and b0.
void dot2Portable(const double* x, const double* y0, const double* y1, int len, double& r0,
                  double& r1) {
    double a0 = 0.0, a1 = 0.0, b0 = 0.0, b1 = 0.0;
    int k = 0;
    for (; k + 2 <= len; k += 2) {
        a0 += x[k] * y0[k];
        b0 += x[k] * y1[k];
        a1 += x[k + 1] * y0[k + 1];
        b1 += x[k + 1] * y1[k + 1];
    }
    for (; k < len; ++k) {
        a0 += x[k] * y0[k];
        b0 += x[k] * y1[k];
    }
    r0 = a0 + a1;
    r1 = b0 + b1;
}

// One accumulator per sum: each k costs four multiply-adds, and each of the four vectors is read
// once.
void dot4Portable(const double* x0, const double* x1, const double* y0, const double* y1, int len,
                  double (&s)[4]) {
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    for (int k = 0; k < len; ++k) {
        a += x0[k] * y0[k];
        b += x0[k] * y1[k];
        c += x1[k] * y0[k];
        d += x1[k] * y1[k];
    }
    s[0] = a;
    s[1] = b;
    s[2] = c;
    s[3] = d;
}

#ifdef SKYLINE_HAVE_AVX2
// Horizontal sum of the four lanes, computed as (v0 + v2) + (v1 + v3).
__attribute__((target("avx2,fma"))) double hsum(__m256d v) {
    const __m128d lo = _mm256_castpd256_pd128(v);
    const __m128d hi = _mm256_extractf128_pd(v, 1);
    const __m128d s = _mm_add_pd(lo, hi);
    return _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s)));
}

// Sixteen values per step go into four vector accumulators, then blocks of four into s0, then a
// scalar tail added after the horizontal sum; e.g. len 21 gives one block of 16, one of 4 and one
// scalar.
__attribute__((target("avx2,fma"))) double dotAvx2(const double* x, const double* y, int len) {
    __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd();
    __m256d s2 = _mm256_setzero_pd(), s3 = _mm256_setzero_pd();
    int k = 0;
    for (; k + 16 <= len; k += 16) {
        s0 = _mm256_fmadd_pd(_mm256_loadu_pd(x + k), _mm256_loadu_pd(y + k), s0);
        s1 = _mm256_fmadd_pd(_mm256_loadu_pd(x + k + 4), _mm256_loadu_pd(y + k + 4), s1);
        s2 = _mm256_fmadd_pd(_mm256_loadu_pd(x + k + 8), _mm256_loadu_pd(y + k + 8), s2);
        s3 = _mm256_fmadd_pd(_mm256_loadu_pd(x + k + 12), _mm256_loadu_pd(y + k + 12), s3);
    }
    for (; k + 4 <= len; k += 4)
        s0 = _mm256_fmadd_pd(_mm256_loadu_pd(x + k), _mm256_loadu_pd(y + k), s0);
    double s = hsum(_mm256_add_pd(_mm256_add_pd(s0, s1), _mm256_add_pd(s2, s3)));
    for (; k < len; ++k)
        s += x[k] * y[k];
    return s;
}

// The four values y[-k - 3] .. y[-k] in the order y[-k], y[-k - 1], y[-k - 2], y[-k - 3].
__attribute__((target("avx2,fma"))) __m256d loadReversed(const double* y, int k) {
    // Loads y[-k - 3] .. y[-k] as one unaligned block and reverses the lanes, so lane m holds y[-k
    // - m] and lines up with x[k + m].
    return _mm256_permute4x64_pd(_mm256_loadu_pd(y - k - 3), 0x1B);
}

// Two accumulators over blocks of eight, then one block of four, then a scalar tail; e.g. len 13
// runs k 0..7 in the first loop, 8..11 in the second, and 12 as a scalar.
__attribute__((target("avx2,fma"))) double reversedDotAvx2(const double* x, const double* y,
                                                           int len) {
    __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd();
    int k = 0;
    for (; k + 8 <= len; k += 8) {
        s0 = _mm256_fmadd_pd(_mm256_loadu_pd(x + k), loadReversed(y, k), s0);
        s1 = _mm256_fmadd_pd(_mm256_loadu_pd(x + k + 4), loadReversed(y, k + 4), s1);
    }
    for (; k + 4 <= len; k += 4)
        s0 = _mm256_fmadd_pd(_mm256_loadu_pd(x + k), loadReversed(y, k), s0);
    double s = hsum(_mm256_add_pd(s0, s1));
    for (; k < len; ++k)
        s += x[k] * y[-k];
    return s;
}

// Works on blocks of four: reversing the x lanes lines x[k + m] up with y[-k - m] in the block
// starting at y - k - 3, and fnmadd forms y - a * x for all four with one rounding each.
__attribute__((target("avx2,fma"))) void reversedAxpyAvx2(const double* x, double a, double* y,
                                                          int len) {
    const __m256d av = _mm256_set1_pd(a);
    int k = 0;
    for (; k + 4 <= len; k += 4) {
        const __m256d xr = _mm256_permute4x64_pd(_mm256_loadu_pd(x + k), 0x1B);
        double* at = y - k - 3;
        _mm256_storeu_pd(at, _mm256_fnmadd_pd(av, xr, _mm256_loadu_pd(at)));
    }
    for (; k < len; ++k)
        y[-k] -= a * x[k];
}

// Each x block is loaded once and used for both columns; eight-wide steps keep two accumulators
// per column.
__attribute__((target("avx2,fma"))) void
dot2Avx2(const double* x, const double* y0, const double* y1, int len, double& r0, double& r1) {
    __m256d a0 = _mm256_setzero_pd(), a1 = _mm256_setzero_pd();
    __m256d b0 = _mm256_setzero_pd(), b1 = _mm256_setzero_pd();
    int k = 0;
    for (; k + 8 <= len; k += 8) {
        const __m256d x0 = _mm256_loadu_pd(x + k);
        const __m256d x1 = _mm256_loadu_pd(x + k + 4);
        a0 = _mm256_fmadd_pd(x0, _mm256_loadu_pd(y0 + k), a0);
        b0 = _mm256_fmadd_pd(x0, _mm256_loadu_pd(y1 + k), b0);
        a1 = _mm256_fmadd_pd(x1, _mm256_loadu_pd(y0 + k + 4), a1);
        b1 = _mm256_fmadd_pd(x1, _mm256_loadu_pd(y1 + k + 4), b1);
    }
    for (; k + 4 <= len; k += 4) {
        const __m256d x0 = _mm256_loadu_pd(x + k);
        a0 = _mm256_fmadd_pd(x0, _mm256_loadu_pd(y0 + k), a0);
        b0 = _mm256_fmadd_pd(x0, _mm256_loadu_pd(y1 + k), b0);
    }
    double s0 = hsum(_mm256_add_pd(a0, a1));
    double s1 = hsum(_mm256_add_pd(b0, b1));
    for (; k < len; ++k) {
        s0 += x[k] * y0[k];
        s1 += x[k] * y1[k];
    }
    r0 = s0;
    r1 = s1;
}

// Two accumulator sets for the eight-wide steps and one for the four-wide step; each of the four
// sums then gets its own scalar tail after the horizontal sums.
__attribute__((target("avx2,fma"))) void dot4Avx2(const double* x0, const double* x1,
                                                  const double* y0, const double* y1, int len,
                                                  double (&s)[4]) {
    __m256d a0 = _mm256_setzero_pd(), b0 = _mm256_setzero_pd();
    __m256d c0 = _mm256_setzero_pd(), d0 = _mm256_setzero_pd();
    __m256d a1 = _mm256_setzero_pd(), b1 = _mm256_setzero_pd();
    __m256d c1 = _mm256_setzero_pd(), d1 = _mm256_setzero_pd();
    int k = 0;
    for (; k + 8 <= len; k += 8) {
        const __m256d p0 = _mm256_loadu_pd(x0 + k), q0 = _mm256_loadu_pd(x1 + k);
        const __m256d u0 = _mm256_loadu_pd(y0 + k), v0 = _mm256_loadu_pd(y1 + k);
        a0 = _mm256_fmadd_pd(p0, u0, a0);
        b0 = _mm256_fmadd_pd(p0, v0, b0);
        c0 = _mm256_fmadd_pd(q0, u0, c0);
        d0 = _mm256_fmadd_pd(q0, v0, d0);
        const __m256d p1 = _mm256_loadu_pd(x0 + k + 4), q1 = _mm256_loadu_pd(x1 + k + 4);
        const __m256d u1 = _mm256_loadu_pd(y0 + k + 4), v1 = _mm256_loadu_pd(y1 + k + 4);
        a1 = _mm256_fmadd_pd(p1, u1, a1);
        b1 = _mm256_fmadd_pd(p1, v1, b1);
        c1 = _mm256_fmadd_pd(q1, u1, c1);
        d1 = _mm256_fmadd_pd(q1, v1, d1);
    }
    for (; k + 4 <= len; k += 4) {
        const __m256d p0 = _mm256_loadu_pd(x0 + k), q0 = _mm256_loadu_pd(x1 + k);
        const __m256d u0 = _mm256_loadu_pd(y0 + k), v0 = _mm256_loadu_pd(y1 + k);
        a0 = _mm256_fmadd_pd(p0, u0, a0);
        b0 = _mm256_fmadd_pd(p0, v0, b0);
        c0 = _mm256_fmadd_pd(q0, u0, c0);
        d0 = _mm256_fmadd_pd(q0, v0, d0);
    }
    double r[4] = {hsum(_mm256_add_pd(a0, a1)), hsum(_mm256_add_pd(b0, b1)),
                   hsum(_mm256_add_pd(c0, c1)), hsum(_mm256_add_pd(d0, d1))};
    for (; k < len; ++k) {
        r[0] += x0[k] * y0[k];
        r[1] += x0[k] * y1[k];
        r[2] += x1[k] * y0[k];
        r[3] += x1[k] * y1[k];
    }
    s[0] = r[0];
    s[1] = r[1];
    s[2] = r[2];
    s[3] = r[3];
}
#endif

// Both avx2 and fma are required because every AVX2 kernel uses fused multiply-adds.
Kernels selectKernels() {
#ifdef SKYLINE_HAVE_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return {dotAvx2, reversedDotAvx2, reversedAxpyAvx2, dot2Avx2, dot4Avx2};
#endif
    return {dotPortable, reversedDotPortable, reversedAxpyPortable, dot2Portable, dot4Portable};
}

const Kernels& kernels() {
    // A function-local static is initialised once and thread-safely, so every factorize and solve
    // in the process uses one kernel set. This is what keeps factorize's forward reduction
    // bit-equal to solve's.
    static const Kernels k = selectKernels();
    return k;
}

// Number of stored entries above the diagonal of column j; e.g. diag[j] = 10 and diag[j + 1] = 14
// give 3, for rows j - 1 .. j - 3.
int height(std::span<const int> diag, int j) {
    return diag[j + 1] - diag[j] - 1;
}

// Divides the reduced entries of column n by the pivots above it and sets D(n).
void finishColumn(double* a, std::span<const int> diag, int n, const PivotObserver& observer) {
    const int h = height(diag, n);
    double* col = a + diag[n];
    double s = 0.0;
    // Entries k = 1..h hold g, the reduced K(n - k, n); each becomes L = g / D(n - k), and s
    // gathers L * g = L^2 D, the amount the diagonal loses.
    for (int k = 1; k <= h; ++k) {
        const double g = col[k];
        const double l = g / a[diag[n - k]];
        col[k] = l;
        s += l * g;
    }
    double d = col[0] - s;
    // Tiny positive pivots (0 < d <= 1e-99) are reported but kept. An exact zero becomes 1e99,
    // which makes that solution component nearly zero. A negative pivot is flipped: e.g. -2 is
    // reported as -2 and stored as 2.
    if (d <= PivotLimit) {
        if (observer)
            observer(n, d);
        if (d == 0.0)
            d = 1e99;
        else if (d < 0.0)
            d = -d;
    }
    col[0] = d;
}

// Forward reduction of equation n of rhs with the finished factor column n.
void reduce(const Kernels& kern, const double* a, std::span<const int> diag, int n, double* r) {
    // Subtracts L(n - k, n) * r[n - k] for k = 1..h. Rows above n must already be reduced; every
    // caller ensures this by reducing equations in increasing order.
    const int h = height(diag, n);
    if (h > 0)
        r[n] -= kern.reversedDot(a + diag[n] + 1, r + n - 1, h);
}

} // namespace

void factorize(std::span<double> values, std::span<const int> diag, int neq,
               const PivotObserver& onSmallPivot, std::span<double> rhs) {
    // An empty rhs means no right-hand side; otherwise it is wrapped as a one-element list so both
    // overloads share one loop.
    if (rhs.empty()) {
        factorize(values, diag, neq, onSmallPivot, std::span<const std::span<double>>());
        return;
    }
    const std::span<double> one[] = {rhs};
    factorize(values, diag, neq, onSmallPivot, std::span<const std::span<double>>(one));
}

void factorize(std::span<double> values, std::span<const int> diag, int neq,
               const PivotObserver& onSmallPivot, std::span<const std::span<double>> rhs) {
    const Kernels& kern = kernels();
    double* a = values.data();
    int n = 0;
    while (n < neq) {
        const int h = height(diag, n);
        const int top = n - h;
        // Paired when column n + 1 is one entry longer, i.e. both columns start at row top; e.g.
        // heights 3 and 4 at n = 10 both start at row 7.
        const bool paired = n + 1 < neq && height(diag, n + 1) == h + 1;
        double* col0 = a + diag[n];
        double* col1 = paired ? a + diag[n + 1] : nullptr;
        // Reduce the entries of rows top+1 .. n-1 (row i of column n sits at col0[n - i]); each
        // takes the dot product of factor column i with the already reduced entries above it.
        for (int i = top + 1; i < n; ++i) {
            // start is the first row stored in both column i and column n; rows above it
            // contribute nothing. Row top needs no reduction, so the loop begins at top + 1.
            const int start = std::max(top, i - height(diag, i));
            const int len = i - start;
            if (paired && i + 1 < n) {
                // Rows i and i+1 of both columns at once. Counting k from row i-1 upward, factor
                // column i+1 is shifted by one place; its entry for row i (the coupling to the
                // just reduced row i) is applied afterwards.
                const int hNext = height(diag, i + 1);
                // lenNext counts rows of column i + 1 from its start down to i - 1, leaving out
                // row i, whose factor lNext[0] = L(i, i + 1) is applied below. common is the
                // overlap of both factor columns: four reads each vector once over it, and two
                // covers the longer column's remainder.
                const int lenNext = i - std::max(top, i + 1 - hNext);
                const int common = std::max(0, std::min(len, lenNext));
                const double* li = a + diag[i] + 1;
                const double* lNext = a + diag[i + 1] + 1;
                // g0 and g1 point at row i of columns n and n + 1; g[1] is row i - 1 and g[-1] is
                // row i + 1.
                double* g0 = col0 + (n - i);
                double* g1 = col1 + (n + 1 - i);
                double s[4] = {0.0, 0.0, 0.0, 0.0};
                if (common > 0)
                    kern.four(li, lNext + 1, g0 + 1, g1 + 1, common, s);
                if (len > common) {
                    double t0 = 0.0, t1 = 0.0;
                    kern.two(li + common, g0 + 1 + common, g1 + 1 + common, len - common, t0, t1);
                    s[0] += t0;
                    s[1] += t1;
                }
                if (lenNext > common) {
                    double t0 = 0.0, t1 = 0.0;
                    kern.two(lNext + 1 + common, g0 + 1 + common, g1 + 1 + common, lenNext - common,
                             t0, t1);
                    s[2] += t0;
                    s[3] += t1;
                }
                g0[0] -= s[0];
                g1[0] -= s[1];
                // Row i + 1 is completed only after row i, because its last term uses the already
                // reduced g0[0] and g1[0].
                double next0 = g0[-1] - s[2], next1 = g1[-1] - s[3];
                if (hNext >= 1 && i >= top) {
                    next0 -= lNext[0] * g0[0];
                    next1 -= lNext[0] * g1[0];
                }
                g0[-1] = next0;
                g1[-1] = next1;
                // Together with the loop's own ++i, this moves past both rows.
                ++i;
                continue;
            }
            // len is 0 when column i stores nothing above its diagonal, leaving the entry as
            // assembled.
            if (len <= 0)
                continue;
            const double* li = a + diag[i] + 1;
            if (paired) {
                double s0 = 0.0, s1 = 0.0;
                kern.two(li, col0 + (n - i) + 1, col1 + (n + 1 - i) + 1, len, s0, s1);
                col0[n - i] -= s0;
                col1[n + 1 - i] -= s1;
            } else {
                col0[n - i] -= kern.one(li, col0 + (n - i) + 1, len);
            }
        }
        // Column n can be finished only once all its rows are reduced. Right-hand sides are
        // reduced immediately, while the factors are fresh, and before column n + 1, whose
        // reduction reads r[n].
        finishColumn(a, diag, n, onSmallPivot);
        for (const std::span<double> r : rhs)
            reduce(kern, a, diag, n, r.data());
        if (!paired) {
            ++n;
            continue;
        }
        // Column n+1 also needs row top (not reduced: nothing above it) and row n, which uses the
        // factors of column n just finished.
        if (h > 0)
            col1[1] -= kern.one(col0 + 1, col1 + 2, h);
        finishColumn(a, diag, n + 1, onSmallPivot);
        for (const std::span<double> r : rhs)
            reduce(kern, a, diag, n + 1, r.data());
        n += 2;
    }
}

void solve(std::span<const double> values, std::span<const int> diag, int neq,
           std::span<double> rhs) {
    const Kernels& kern = kernels();
    for (int n = 1; n < neq; ++n)
        reduce(kern, values.data(), diag, n, rhs.data());
    solveReduced(values, diag, neq, rhs);
}

void solveReduced(std::span<const double> values, std::span<const int> diag, int neq,
                  std::span<double> rhs) {
    const Kernels& kern = kernels();
    const double* a = values.data();
    double* r = rhs.data();
    // Every pivot D(n) is divided out before the backward pass.
    for (int n = 0; n < neq; ++n)
        r[n] /= a[diag[n]];
    // Back substitution by columns: when column n is reached, every later column has already
    // updated r[n], so r[n] is final and is pushed into rows n - 1 .. n - h. Column 0 has no
    // entries above its diagonal.
    for (int n = neq - 1; n >= 1; --n) {
        const int h = height(diag, n);
        if (h > 0)
            kern.reversedAxpy(a + diag[n] + 1, r[n], r + n - 1, h);
    }
}

void solveMany(std::span<const double> values, std::span<const int> diag, int neq,
               std::span<const std::span<double>> rhs, std::size_t reduced) {
    const Kernels& kern = kernels();
    const double* a = values.data();
    // Only right-hand sides from index reduced onward still need the forward pass; the first
    // reduced ones were handled inside factorize.
    for (int n = 1; n < neq; ++n)
        for (std::size_t k = reduced; k < rhs.size(); ++k)
            reduce(kern, a, diag, n, rhs[k].data());
    for (const std::span<double> r : rhs)
        for (int n = 0; n < neq; ++n)
            r[static_cast<std::size_t>(n)] /= a[diag[n]];
    // Each factor column is read once for all right-hand sides. Every solution sees the same
    // operations, in the same order, as in solveReduced.
    for (int n = neq - 1; n >= 1; --n) {
        const int h = height(diag, n);
        if (h <= 0)
            continue;
        for (const std::span<double> r : rhs)
            kern.reversedAxpy(a + diag[n] + 1, r[static_cast<std::size_t>(n)], r.data() + n - 1, h);
    }
}

} // namespace skyline

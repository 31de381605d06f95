#pragma once

#include <functional>
#include <span>

/// Active-column (skyline) storage of a symmetric matrix and its in-place LDL^T solution.
///
/// Layout: column j occupies values[diag[j]] .. values[diag[j + 1] - 1]; values[diag[j]] is the
/// diagonal K(j, j) and values[diag[j] + k] is K(j - k, j) for k = 1 .. height(j). So diag has
/// at least neq + 1 entries, diag[0] = 0, and the stored length is diag[neq]. After factorize the
/// diagonal places hold D(j) and the column entries the factors L(j - k, j).
namespace skyline {

/// Smallest pivot accepted as it is; smaller or negative pivots are reported and replaced.
inline constexpr double PivotLimit = 1e-99;

/// Called for every pivot <= PivotLimit with the equation (from 0) and the pivot as computed,
/// before it is replaced (an exact zero by 1e99, a negative pivot by its absolute value).
using PivotObserver = std::function<void(int equation, double pivot)>;

/// Factorises the matrix in place. Columns of one node (equal column tops) are reduced in pairs
/// so that each factor column is read once for both; dot products use several vector
/// accumulators in double precision. Given a right-hand side rhs (neq values), its forward
/// reduction is done as each column is finished, while the column is still in cache, with the
/// same arithmetic as solve; solveReduced then completes the solution.
void factorize(std::span<double> values, std::span<const int> diag, int neq,
               const PivotObserver& onSmallPivot, std::span<double> rhs = {});
/// The same with several right-hand sides, each reduced as each column is finished.
void factorize(std::span<double> values, std::span<const int> diag, int neq,
               const PivotObserver& onSmallPivot, std::span<const std::span<double>> rhs);

/// Solves with a factorised matrix: rhs is replaced by the solution.
void solve(std::span<const double> values, std::span<const int> diag, int neq,
           std::span<double> rhs);

/// Completes the solution of a right-hand side that factorize has already reduced: rhs is
/// replaced by the solution, equal bit for bit to what solve gives.
void solveReduced(std::span<const double> values, std::span<const int> diag, int neq,
                  std::span<double> rhs);

/// Solves several right-hand sides with one factorised matrix in one forward and one backward
/// pass: each factor column is read once for all of them. The first `reduced` of them have been
/// reduced by factorize already. Every solution equals bit for bit what solve (or solveReduced)
/// gives for it alone.
void solveMany(std::span<const double> values, std::span<const int> diag, int neq,
               std::span<const std::span<double>> rhs, std::size_t reduced = 0);

} // namespace skyline

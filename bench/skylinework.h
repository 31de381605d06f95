#pragma once

#include <algorithm>
#include <ctime>
#include <vector>

/// CPU seconds this process has used; benchmarks take the least of a few runs of it, since the
/// development machine is shared and wall time says little.
inline double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/// Multiply-adds of the factorization of a skyline profile (diagonal addresses of neq columns):
/// the reduction dot products plus the division step of every column.
inline double factorizationWork(const std::vector<int>& diag, int neq) {
    double work = 0.0;
    for (int n = 0; n < neq; ++n) {
        const int h = diag[n + 1] - diag[n] - 1, top = n - h;
        for (int i = top + 1; i < n; ++i)
            work += i - std::max(top, i - (diag[i + 1] - diag[i] - 1));
        work += h;
    }
    return work;
}

#pragma once

#include <cstdio>
#include <string>

/// Writes a regular grid model in the keyword format: nx x ny nodes at spacing h, numbered row by
/// row as the workbench writes them (or column by column), (nx - 1) x (ny - 1) type-2 plane
/// stress elements, the left column of nodes fixed, a downward force at every node of the right
/// column. Output switches ask for displacements, von Mises stresses and strain energies. With
/// several load cases, case c pulls every node of the right column in its own direction.
inline void writeGridModel(const std::string& file, const std::string& name, int nx, int ny,
                           bool rowByRow = true, int loadCases = 1) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (!f)
        return;
    const double h = 0.01;
    std::fprintf(f, "*model<%s, 2, 1 >\n*title< Grid %d x %d nodes >\n", name.c_str(), nx, ny);
    const auto id = [=](int i, int j) { return rowByRow ? j * nx + i + 1 : i * ny + j + 1; };
    for (int a = 0; a < (rowByRow ? ny : nx); ++a)
        for (int b = 0; b < (rowByRow ? nx : ny); ++b) {
            const int i = rowByRow ? b : a, j = rowByRow ? a : b;
            std::fprintf(f, "*node<%d, 0, %.6f, %.6f, 0 >\n", id(i, j), i * h, j * h);
        }
    int element = 0;
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i)
            std::fprintf(f, "*quad4<%d, 1, 2, %d, %d, %d, %d,0 >\n", ++element, id(i, j),
                         id(i + 1, j), id(i + 1, j + 1), id(i, j + 1));
    std::fprintf(f, "*property<1, 2e11, 0.3, 7800 >\n");
    for (int j = 0; j < ny; ++j)
        std::fprintf(f, "*constraint<%d, %d, 0.0, 0.0 >\n", j + 1, id(0, j));
    if (loadCases == 1)
        for (int j = 0; j < ny; ++j)
            std::fprintf(f, "*force<%d, %d, 0, 0.0, -100.0 >\n", j + 1, id(nx - 1, j));
    for (int c = 0; loadCases > 1 && c < loadCases; ++c) {
        std::fprintf(f, "*loadcase<%d, 1.0 >\n", c + 1);
        for (int j = 0; j < ny; ++j)
            std::fprintf(f, "*force<%d, %d, 0, %.1f, -100.0, %d >\n", c * ny + j + 1, id(nx - 1, j),
                         50.0 * c, c + 1);
    }
    std::fprintf(f, "*thickness<0.01 >\n*print<0,0,0,0,0,0,0,0,0,0,1,1,0 >\n");
    std::fprintf(f, "*output<2,0,2,2,0,0 >\n");
    std::fclose(f);
}

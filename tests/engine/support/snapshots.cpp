/*
 * Finds the numbered design snapshots an optimization leaves in a directory and reads element
 * levels from their *quad4 records, so tests can inspect the final design.
 */
#include "support/snapshots.h"

#include "support/scratchdir.h"

#include <cstdio>
#include <sstream>

namespace optimtest {

std::vector<std::filesystem::path> snapshotFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    // Three-digit numbering allows at most 1000 files, and the first gap ends the list.
    for (int k = 0; k < 1000; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "BMesh%03d.txt", k);
        if (!std::filesystem::exists(dir / name))
            break;
        files.push_back(dir / name);
    }
    return files;
}

std::map<int, int> elementLevels(const std::filesystem::path& snapshot) {
    std::map<int, int> levels;
    std::istringstream in(readFile(snapshot));
    for (std::string line; std::getline(in, line);) {
        int id = 0, level = 0;
        // rfind at position 0 tests the prefix only. Lines whose first two fields do not both
        // parse are skipped, and a repeated id keeps its last level.
        if (line.rfind("*quad4<", 0) == 0 &&
            std::sscanf(line.c_str(), "*quad4<%d,%d", &id, &level) == 2)
            levels[id] = level;
    }
    return levels;
}

std::map<int, int> finalElementLevels(const std::filesystem::path& dir) {
    const std::vector<std::filesystem::path> files = snapshotFiles(dir);
    return files.empty() ? std::map<int, int>{} : elementLevels(files.back());
}

} // namespace optimtest

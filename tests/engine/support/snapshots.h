#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace optimtest {

/// The design snapshots an optimization wrote in `dir` ("BMesh000.txt", "BMesh001.txt", ...),
/// in iteration order up to the first missing one; the last is the final design.
std::vector<std::filesystem::path> snapshotFiles(const std::filesystem::path& dir);

/// Element levels of a snapshot file by element id, from its "*quad4<id, level, ..." records.
std::map<int, int> elementLevels(const std::filesystem::path& snapshot);
/// Element levels of the final design in `dir`; empty when no snapshot was written.
std::map<int, int> finalElementLevels(const std::filesystem::path& dir);

} // namespace optimtest

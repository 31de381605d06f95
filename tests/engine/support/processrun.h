#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace enginetest {

/// Outcome of one run of a program: its exit code (-1 when it did not exit normally, e.g. killed
/// by a signal) and everything it wrote to standard output and standard error.
struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

/// Runs program with arguments in directory and waits for it. Standard input is empty. Each
/// "NAME=value" of environment is set for the program on top of this process's environment. A
/// positive fileSizeLimit caps every file the program writes at that many bytes (RLIMIT_FSIZE,
/// with SIGXFSZ ignored so that a write past it fails with EFBIG, as on a full disk).
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& directory,
                         const std::vector<std::string>& environment = {},
                         long long fileSizeLimit = 0);

} // namespace enginetest

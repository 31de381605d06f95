// The engine on a disk that fills up: every file it writes is checked, and the first write that
// fails ends the run with a message naming the file and the system's reason.
#include "support/processrun.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using enginetest::runProgram;

struct Quota {
    const char* name;
    std::vector<std::string> arguments;
    long long bytes;   // the largest file the engine may write
    const char* named; // the file that passes it first
};

class WriteFailure : public testing::TestWithParam<Quota> {};

TEST_P(WriteFailure, StopsWithTheFileAndTheReason) {
    const Quota& q = GetParam();
    optimtest::ScratchDir scratch(std::string("quota-") + q.name);
    fs::copy_file(fs::path(TOPAX_EXAMPLES_DIR) / "cantilever.txt", "BMesh.txt");
    // Volume steps of 0.5 % and no admission: the small beam keeps changing its design, the run
    // takes its 200 iterations, and its history grows past the limit long before the end.
    std::string parameters = optimtest::readFile(fs::path(TOPAX_EXAMPLES_DIR) / "Parameters.txt");
    const std::string rate = "*EvoVolRatio<0.02>";
    ASSERT_NE(parameters.find(rate), std::string::npos);
    parameters.replace(parameters.find(rate), rate.size(), "*EvoVolRatio<0.005>");
    parameters += "*ARmax<0>\n";
    optimtest::writeFile("Parameters.txt", parameters);

    const auto result = runProgram(TOPAX_EXE, q.arguments, scratch.path(), {}, q.bytes);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(result.err, match,
                                  std::regex("TOPAX Engine Version 1\\.2 Beta: Output error: "
                                             "cannot write (\\S+): File too large\\.\n$")))
        << result.err;
    EXPECT_EQ(match[1].str(), q.named);
    const fs::path named = scratch.path() / q.named;
    ASSERT_TRUE(fs::exists(named)) << named;
    EXPECT_LE(static_cast<long long>(fs::file_size(named)), q.bytes);
    // What was written before the failure stays: the designs of the iterations done.
    if (q.arguments.size() == 2) {
        EXPECT_TRUE(fs::exists(scratch.path() / "BMesh001.txt"));
    }
}

const Quota quotas[] = {
    // The displacement file of 45 nodes has 2160 bytes.
    {"AnalysisResults", {"BMesh.txt"}, 1000, "cantilever.ndp"},
    // The filter file (8804 bytes) and the snapshots fit; the history passes the limit after
    // about 160 iterations.
    {"OptimizationHistory", {"BMesh.txt", "Parameters.txt"}, 10000, "Result.txt"},
};

void PrintTo(const Quota& q, std::ostream* out) {
    *out << q.name;
}

INSTANTIATE_TEST_SUITE_P(Quotas, WriteFailure, testing::ValuesIn(quotas),
                         [](const testing::TestParamInfo<Quota>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

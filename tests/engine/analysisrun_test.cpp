// Whole analyses through the real topax program.
#include "analysistask.h"
#include "support/processrun.h"
#include "support/scratchdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using enginetest::runProgram;
using optimtest::ScratchDir;

// Model of the two-element bar whose listing is compared with analysis_listing.golden;
// listingModelWithPrint also starts from this text.
const fs::path ListingModel = fs::path(TOPAX_TESTDATA_DIR) / "analysis_listing.txt";

// Splits text on '\n' with getline, so a final newline adds no empty last line: "a\nb\n" and
// "a\nb" both give two lines, and empty text gives none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Accepts a token only when strtod consumes all of it. "6.000e+00" passes, "sigma_xx" fails
// because end stays at the start, and "1.0," fails on the comma. value is written even when the
// result is false.
bool isNumber(const std::string& token, double& value) {
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    return !token.empty() && end == token.c_str() + token.size();
}

// Compares a listing with its golden file: same lines of the same length, the same words, and
// numbers that agree to 1e-6 relative or 1e-12 absolute (the golden holds the hand-calculated
// values, e.g. exact zeros where the program prints round-off). The date line is only matched by
// its pattern.
void expectListingMatches(const std::string& actual, const std::string& golden) {
    // Line counts must agree before indexing; ASSERT leaves the function, so the loop never reads
    // past either vector.
    const std::vector<std::string> a = lines(actual), g = lines(golden);
    ASSERT_EQ(a.size(), g.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + a[i]);
        // rfind at position 0 is a prefix test. The golden date line is not compared; the actual
        // line need only have two-digit fields, three spaces before "Time:" and a trailing space.
        if (g[i].rfind("Date: ", 0) == 0) {
            EXPECT_TRUE(std::regex_match(
                a[i], std::regex(R"(Date: \d\d/\d\d/\d\d   Time: \d\d:\d\d:\d\d )")));
            continue;
        }
        // Equal widths check the column layout, which the token-by-token comparison below ignores.
        EXPECT_EQ(a[i].size(), g[i].size());
        std::istringstream as(a[i]), gs(g[i]);
        std::string at, gt;
        while (gs >> gt) {
            // Each golden token needs an actual token; on a short line the ASSERT ends the whole
            // comparison, not just this line.
            ASSERT_TRUE(static_cast<bool>(as >> at));
            double av = 0.0, gv = 0.0;
            // Numbers compare with a tolerance, anything else as text. A golden 6.0 allows 1e-12 +
            // 6e-6; a golden 0 allows only 1e-12.
            if (isNumber(gt, gv) && isNumber(at, av))
                EXPECT_NEAR(av, gv, 1e-12 + 1e-6 * std::abs(gv)) << gt;
            else
                EXPECT_EQ(at, gt);
        }
        // Once the golden line is used up, the actual line must hold no extra token.
        EXPECT_FALSE(static_cast<bool>(as >> at));
    }
}

// Reads the file as raw native doubles, 8 bytes each; a trailing partial record is dropped and an
// empty file gives an empty vector.
std::vector<double> readDoubles(const fs::path& file) {
    const std::string bytes = optimtest::readFile(file);
    std::vector<double> values(bytes.size() / 8);
    std::memcpy(values.data(), bytes.data(), values.size() * 8);
    return values;
}

// The model of the golden listing with its "*print" record replaced.
std::string listingModelWithPrint(const std::string& printRecord) {
    const std::string text = optimtest::readFile(ListingModel);
    // Replaces every "*print<...>" record (no '>' inside) with printRecord; if the model has none,
    // the text comes back unchanged.
    return std::regex_replace(text, std::regex(R"(\*print<[^>]*>)"), printRecord);
}

TEST(AnalysisRun, ListingAndResultFilesOfTheTwoElementBar) {
    ScratchDir scratch("analysis-listing");
    // The copy is named listing.txt, and the result files take that stem: listing.ndp,
    // listing.vms, listing.sgp, listing.sen and listing.log.
    fs::copy_file(ListingModel, scratch.path() / "listing.txt");
    const auto result = runProgram(TOPAX_EXE, {"listing.txt"}, scratch.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Printing results... Done.\n"), std::string::npos);
    expectListingMatches(
        optimtest::readFile(scratch.path() / "Print.txt"),
        optimtest::readFile(fs::path(TOPAX_TESTDATA_DIR) / "analysis_listing.golden"));

    // Stress 3.0 / (1 x 0.5) = 6 everywhere; u = 6 / 1000 * x, v = -0.25 * 6 / 1000 * y.
    const std::vector<double> ndp = readDoubles(scratch.path() / "listing.ndp");
    // Six values per node record and six nodes. Node 2 at x = 1 moves 6 / 1000 * 1 = 0.006; nodes
    // on y = 1 move -0.25 * 0.006 = -0.0015.
    ASSERT_EQ(ndp.size(), 6u * 6u) << "node 7 is used by no element and left out";
    const double expected[6][2] = {{0, 0},       {0.006, 0},       {0.012, 0},
                                   {0, -0.0015}, {0.006, -0.0015}, {0.012, -0.0015}};
    for (int n = 0; n < 6; ++n)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(ndp[6 * n + c], expected[n][c], 1e-9 * 0.012) << "node " << n + 1;
    const std::vector<double> vms = readDoubles(scratch.path() / "listing.vms");
    ASSERT_EQ(vms.size(), 2u);
    EXPECT_NEAR(vms[0], 6.0, 1e-9 * 6.0);
    // Two elements, four Gauss points each, nine values per point.
    ASSERT_EQ(readDoubles(scratch.path() / "listing.sgp").size(), 2u * 4u * 9u);
    // Each element stores sigma^2 / (2E) * volume = 36 / 2000 * 0.5.
    const std::vector<double> sen = readDoubles(scratch.path() / "listing.sen");
    ASSERT_EQ(sen.size(), 2u);
    // 36 / 2000 * 0.5 = 0.009 for each element, so element 2 equals element 1.
    EXPECT_NEAR(sen[1], 0.009, 1e-9 * 0.009);
    // The log holds exactly one line, with whole seconds for a run this short.
    EXPECT_TRUE(std::regex_match(optimtest::readFile(scratch.path() / "listing.log"),
                                 std::regex(R"(FEA finished, time consumed = +\d+ sec\n)")));
}

// A three-dimensional model without elements: nothing to solve, but every listing in its
// three-dimensional form (constraint values and "free" for the unused nodes' displacements).
TEST(AnalysisRun, ThreeDimensionalListing) {
    ScratchDir scratch("analysis-listing3d");
    fs::copy_file(fs::path(TOPAX_TESTDATA_DIR) / "analysis_listing3d.txt",
                  scratch.path() / "solid.txt");
    const auto result = runProgram(TOPAX_EXE, {"solid.txt"}, scratch.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // With no elements there are no equations, yet Print.txt is still written in full.
    EXPECT_NE(result.out.find("Trivial problem > Number of equations = 0\n"), std::string::npos);
    expectListingMatches(
        optimtest::readFile(scratch.path() / "Print.txt"),
        optimtest::readFile(fs::path(TOPAX_TESTDATA_DIR) / "analysis_listing3d.golden"));
    // The result file exists but is empty, because no node is used.
    EXPECT_EQ(fs::file_size(scratch.path() / "solid.ndp"), 0u) << "no node is used";
}

TEST(AnalysisRun, PrintSwitchesSelectTheListing) {
    struct Case {
        const char* name;
        const char* print;
        bool listing;         // Print.txt written and "Printing results... " shown
        const char* lastLine; // last line of Print.txt
    };
    // Each case swaps only the print record. The last three values also differ between cases;
    // listing says whether any output appears at all.
    const Case cases[] = {
        {"switches 0 to 9 off", "*print<0,0,0,0,0,0,0,0,0,0,3,2,1 >", false, ""},
        {"only switch 9", "*print<0,0,0,0,0,0,0,0,0,1,1,1,0 >", true,
         "Total number of equations = 9"},
        {"element axes", "*print<0,0,0,0,0,0,0,0,1,0,1,2,1 >", true,
         " 4   7.887e-01   7.887e-01   6.000e+00   0.000e+00   0.000e+00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch("analysis-print");
        optimtest::writeFile(scratch.path() / "listing.txt", listingModelWithPrint(c.print));
        const auto result = runProgram(TOPAX_EXE, {"listing.txt"}, scratch.path());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The console message and the file must both appear, or both be absent.
        EXPECT_EQ(result.out.find("Printing results... ") != std::string::npos, c.listing);
        EXPECT_EQ(fs::exists(scratch.path() / "Print.txt"), c.listing);
        if (!c.listing)
            continue;
        const std::vector<std::string> text =
            lines(optimtest::readFile(scratch.path() / "Print.txt"));
        ASSERT_FALSE(text.empty());
        // The element-axes case has a numeric last line, so it is compared through
        // expectListingMatches rather than as exact text.
        if (std::string(c.name) == "element axes") {
            // Element 1 only (stride 2); axes flag set: lower-case column names. The bar's axes
            // are the global ones, so the values stay; round-off shows up as tiny numbers.
            EXPECT_NE(std::find(text.begin(), text.end(),
                                "GP# X_coord     Y_coord     sigma_xx    sigma_yy    sigma_xy"),
                      text.end());
            // Only element 1 is listed, so no header for element 2 may appear.
            EXPECT_EQ(std::count(text.begin(), text.end(), "Element      2"), 0);
            // A newline is appended to both strings so that lines() yields exactly one line each;
            // tiny round-off values then pass against the golden zeros.
            expectListingMatches(text.back() + "\n", std::string(c.lastLine) + "\n");
        } else {
            EXPECT_EQ(text.back(), c.lastLine);
        }
    }
}

// A node may carry several constraint records. A component fixed by any of them is fixed (with
// that record's value) whatever the order; the results are those of one record fixing both.
TEST(AnalysisRun, SeveralConstraintRecordsOnOneNode) {
    const std::string cantilever =
        optimtest::readFile(fs::path(TOPAX_EXAMPLES_DIR) / "cantilever.txt");
    // Matches constraint records that set both components to 0.0 and captures their id ($1) and
    // node ($2).
    const std::regex fixedRecord(R"(\*constraint<(\d+), (\d+), 0\.0, 0\.0 >)");
    auto analyse = [](const std::string& model, const char* name) {
        ScratchDir scratch(name);
        optimtest::writeFile(scratch.path() / "cantilever.txt", model);
        const auto result = runProgram(TOPAX_EXE, {"cantilever.txt"}, scratch.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return std::make_pair(readDoubles(scratch.path() / "cantilever.ndp"),
                              readDoubles(scratch.path() / "cantilever.vms"));
    };
    // The unchanged model gives the results that every case must reproduce.
    const auto reference = analyse(cantilever, "constraints-reference");
    ASSERT_FALSE(reference.first.empty());
    ASSERT_FALSE(reference.second.empty());

    struct Case {
        const char* name;
        const char* records; // replaces each fixed record; $1 its id, $2 its node
    };
    // The second record gets id "9" followed by the first id, e.g. 3 becomes 93, so the two
    // records on one node keep different ids.
    const Case cases[] = {
        {"free, then fixed", "*constraint<$1, $2, free, free >\n*constraint<9$1, $2, 0.0, 0.0 >"},
        {"fixed, then free", "*constraint<$1, $2, 0.0, 0.0 >\n*constraint<9$1, $2, free, free >"},
        {"x, then y", "*constraint<$1, $2, 0.0, free >\n*constraint<9$1, $2, free, 0.0 >"},
        {"y, then x", "*constraint<$1, $2, free, 0.0 >\n*constraint<9$1, $2, 0.0, free >"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every matching record is replaced; ASSERT_NE makes sure at least one matched, so the
        // case really changes the model.
        const std::string model = std::regex_replace(cantilever, fixedRecord, c.records);
        ASSERT_NE(model, cantilever);
        const auto results = analyse(model, "constraints-pair");
        ASSERT_EQ(results.first.size(), reference.first.size());
        ASSERT_EQ(results.second.size(), reference.second.size());
        for (std::size_t i = 0; i < results.first.size(); ++i)
            EXPECT_NEAR(results.first[i], reference.first[i],
                        1e-9 * std::abs(reference.first[i]) + 1e-15)
                << "displacement record value " << i;
        for (std::size_t i = 0; i < results.second.size(); ++i)
            EXPECT_NEAR(results.second[i], reference.second[i], 1e-9 * reference.second[i])
                << "stress of element " << i + 1;
    }
}

// Each number is right-aligned in three columns. Minutes appear from 60 s and hours from 3600 s:
// 61 s gives "1 min 1 sec", and 3600 s gives "1 hr 0 min 0 sec".
TEST(AnalysisRun, ElapsedTimeLine) {
    struct Case {
        long seconds;
        const char* line;
    };
    const Case cases[] = {
        {0, "FEA finished, time consumed =   0 sec\n"},
        {59, "FEA finished, time consumed =  59 sec\n"},
        {61, "FEA finished, time consumed =   1 min   1 sec\n"},
        {3599, "FEA finished, time consumed =  59 min  59 sec\n"},
        {3600, "FEA finished, time consumed =   1 hr   0 min   0 sec\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAnalysisTask::elapsedTimeLine(c.seconds), c.line) << c.seconds;
}

} // namespace

/*
 * Checks OptimizationParameters::parse, which reads a parameters text from a stream into the
 * object. It returns an empty string on success, or a report with one help line per failed item.
 * The tests fix the defaults for items the workbench template leaves out, the accepted range of
 * each value, which spellings count as records and which occurrence wins when a record repeats.
 * They also fix the order in which failures are listed.
 */
#include "optimizer/optimizationparameters.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The file the workbench writes, with numbers filled in.
const std::string Template = "=================================\n"
                             "=Parameters for TOPAX:  TOPAX V1.0=\n"
                             "=================================\n"
                             "*Model<BMesh>\n*EvoVolRatio<0.03>\n*FilterRadius<0.15>\n"
                             "*ConvTolerance<0.001>\n*MaxIter<120>\n*ObjVolFraction<0.4>\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Replaces only the first occurrence; each call here names text the template contains.
    text.replace(text.find(from), from.size(), to);
    return text;
}

std::string parse(const std::string& text, OptimizationParameters& p) {
    std::istringstream in(text);
    return p.parse(in);
}

std::string report(const std::string& lines) {
    // The expected failure text: a fixed header, a blank line, the help lines, and one more
    // newline.
    return "Reading parameters error: \n\n" + lines + "\n";
}

TEST(OptimizationParameters, TemplateKeepsDefaultsForEverythingItLeavesOut) {
    OptimizationParameters p;
    ASSERT_EQ(parse(Template, p), "");
    EXPECT_EQ(p.modelName, "BMesh");
    EXPECT_DOUBLE_EQ(p.evoVolRatio, 0.03);
    EXPECT_DOUBLE_EQ(p.filterRadius, 0.15);
    EXPECT_DOUBLE_EQ(p.convTolerance, 0.001);
    EXPECT_EQ(p.maxIterations, 120);
    EXPECT_DOUBLE_EQ(p.volumeFraction, 0.4);
    // Not read from the file: targetRemoved follows the volume fraction, 1 - 0.4 = 0.6.
    EXPECT_DOUBLE_EQ(p.targetRemoved, 0.6);
    EXPECT_EQ(p.objective, MaxStiffness);
    EXPECT_DOUBLE_EQ(p.admissionRatio, 0.02);
    EXPECT_EQ(p.levelCount, 2);
    EXPECT_EQ(p.initialLevel, 2);
    EXPECT_DOUBLE_EQ(p.minDensity, 0.001);
    EXPECT_DOUBLE_EQ(p.maxDensity, 1.0);
    EXPECT_DOUBLE_EQ(p.penalty, 3.0);
    EXPECT_TRUE(p.keepLoadPaths);
    EXPECT_FALSE(p.symmetryX || p.symmetryY);
}

TEST(OptimizationParameters, LoadPathGuardIsSwitchedByItsRecord) {
    const struct {
        const char* line;
        bool keep;
    } cases[] = {{"*KeepLoadPaths<0>\n", false},
                 {"*keeploadpaths< 1 >\n", true},
                 {"*KeepLoadPaths<1>\n*KeepLoadPaths<0>\n", false}};
    // The keyword matches in lower case too, blanks around the digit are allowed, and of two
    // records the last one counts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        OptimizationParameters p;
        ASSERT_EQ(parse(Template + c.line, p), "");
        EXPECT_EQ(p.keepLoadPaths, c.keep);
    }
}

TEST(OptimizationParameters, SymmetryLinesAreReadInMetres) {
    OptimizationParameters p;
    ASSERT_EQ(parse(Template + "*SymmetryY< 0.125 >\n", p), "");
    EXPECT_FALSE(p.symmetryX);
    ASSERT_TRUE(p.symmetryY);
    // The value is stored as written, with no scaling; 1.5e-1 reads as 0.15.
    EXPECT_DOUBLE_EQ(*p.symmetryY, 0.125);
    ASSERT_EQ(parse(Template + "*SymmetryX<1.5e-1>\n", p), "");
    ASSERT_TRUE(p.symmetryX);
    EXPECT_DOUBLE_EQ(*p.symmetryX, 0.15);
}

struct ErrorCase {
    const char* name;
    std::string text;     // the whole file
    // Help lines appear in the order the parser checks items, which places optional items among
    // the required ones.
    std::string expected; // help lines of the report, empty when accepted
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class ParameterErrors : public ::testing::TestWithParam<ErrorCase> {};

// Each row parses a whole file into a fresh object; an empty expected list means parse must return
// the empty string.
TEST_P(ParameterErrors, ReportsExactlyTheFailedItemsInFixedOrder) {
    const ErrorCase& c = GetParam();
    SCOPED_TRACE(c.text);
    OptimizationParameters p;
    EXPECT_EQ(parse(c.text, p), c.expected.empty() ? "" : report(c.expected));
}

// Help lines do not always repeat the record's spelling: MaxIter is reported as *Maxiter and
// MatPenalty as *MPen. The rows fix these ranges: ARmax from 0 up to but not including 1,
// MatPenalty above 1, MaxIter below 1000, and at least two density levels with the initial level
// between 1 and the count. Symmetry lines accept zero and negative values.
INSTANTIATE_TEST_SUITE_P(
    Table, ParameterErrors,
    ::testing::Values(
        ErrorCase{"EmptyFile", "",
                  "*Model<...>\n*Maxiter<...>\n*ObjVolFraction<...>\n*EvoVolRatio<...>\n"
                  "*ConvTolerance<...>\n*FilterRadius<...>\n"},
        ErrorCase{"CapitalKeywordIgnored", replaced(Template, "*Model", "*MODEL"), "*Model<...>\n"},
        ErrorCase{"BlankBeforeBracketGivesZero", replaced(Template, "*MaxIter<", "*MaxIter <"),
                  "*Maxiter<...>\n"},
        ErrorCase{"ObjectiveIsCaseSensitive", Template + "*Objective<maxstiffness>\n",
                  "*Objective<...>\n"},
        ErrorCase{"ObjectiveFrequencyAccepted", Template + "*objective<MaxFrequency>\n", ""},
        ErrorCase{"AdmissionZeroAccepted", Template + "*ARmax<0>\n", ""},
        ErrorCase{"AdmissionOneRefused", Template + "*ARmax<1>\n", "*ARmax<...>\n"},
        ErrorCase{"AdmissionNegativeRefused", Template + "*armax<-0.1>\n", "*ARmax<...>\n"},
        ErrorCase{"PenaltyOneRefused", Template + "*MatPenalty<1>\n", "*MPen<...>\n"},
        ErrorCase{"PenaltyOneAndHalfAccepted", Template + "*matpenalty<1.5>\n", ""},
        // Only 0 and 1: a word such as "off" is refused, not read as the number 0.
        ErrorCase{"LoadPathSwitchTakesNoWords", Template + "*KeepLoadPaths<off>\n",
                  "*KeepLoadPaths<...>\n"},
        ErrorCase{"LoadPathSwitchTakesNoOtherNumbers", Template + "*KeepLoadPaths<2>\n",
                  "*KeepLoadPaths<...>\n"},
        ErrorCase{"NegativeMinDensityRefused", Template + "*Densities<2,2,-0.1,1.0>\n",
                  "*Densities<...>\n"},
        ErrorCase{"SingleLevelRefused", Template + "*Densities<1,1,0.001,1.0>\n",
                  "*Densities<...>\n"},
        ErrorCase{"InitialLevelAboveCountRefused", Template + "*Densities<5,6,0.001,1.0>\n",
                  "*Densities<...>\n"},
        ErrorCase{"InitialLevelZeroRefused", Template + "*densities<5,0,0.001,1.0>\n",
                  "*Densities<...>\n"},
        ErrorCase{"ZeroMaxDensityRefused", Template + "*Densities<2,2,0,0>\n", "*Densities<...>\n"},
        ErrorCase{"SymmetryLineWithoutNumberRefused", Template + "*SymmetryX<centre>\n",
                  "*SymmetryX<...>\n"},
        ErrorCase{"SymmetryLinesAnywhereAccepted", Template + "*symmetryy<-0.25>\n*SymmetryX<0>\n",
                  ""},
        ErrorCase{"OptionalItemFailsOnceAnyOccurrenceFails", Template + "*ARmax<2>\n*ARmax<0.01>\n",
                  "*ARmax<...>\n"},
        ErrorCase{"MaxIterBeyondThreeDigitLabelsRefused", Template + "*MaxIter<1000>\n",
                  "*Maxiter<...>\n"},
        ErrorCase{"ModelNameWithPathRefused", Template + "*Model<../x>\n", "*Model<...>\n"},
        ErrorCase{"ModelNameWithWildcardRefused", Template + "*Model<B*>\n", "*Model<...>\n"},
        ErrorCase{"RangeLimitsOfRequiredReals",
                  "*Model<M>\n*MaxIter<-3>\n*ObjVolFraction<1>\n*EvoVolRatio<0>\n"
                  "*ConvTolerance<1.0>\n*FilterRadius<-1>\n*Objective<x>\n*ARmax<1.5>\n"
                  "*Densities<0,0,0.1,1>\n*MatPenalty<0.5>\n*KeepLoadPaths<>\n",
                  "*Objective<...>\n*Maxiter<...>\n*ObjVolFraction<...>\n*EvoVolRatio<...>\n"
                  "*ARmax<...>\n*ConvTolerance<...>\n*FilterRadius<...>\n*Densities<...>\n"
                  "*MPen<...>\n*KeepLoadPaths<...>\n"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(OptimizationParameters, LowerCaseSpellingsAndOddLinesAreReadLikeTheMixedCaseOnes) {
    OptimizationParameters p;
    // Lower-case keywords count for every required item, whereas the all-capital *MODEL in the
    // table is ignored.
    const std::string text = "*model<abc>\n*maxiter<7>\n*objvolfraction<0.5>\n*evovolratio<0.01>\n"
                             "*convtolerance<1e-3>\n*filterradius<2.5>\n"
                             "*Densities<5,3,1.0,0.2>\n"
                             "*ARmax<nan>\n"   // no decimal number: 0, never NaN
                             " *MaxIter<9>\n"; // an indented line is no record
    ASSERT_EQ(parse(text, p), "");
    EXPECT_EQ(p.modelName, "abc");
    EXPECT_EQ(p.maxIterations, 7);
    EXPECT_DOUBLE_EQ(p.convTolerance, 0.001);
    EXPECT_DOUBLE_EQ(p.filterRadius, 2.5);
    EXPECT_EQ(p.levelCount, 5);
    EXPECT_EQ(p.initialLevel, 3);
    EXPECT_DOUBLE_EQ(p.minDensity, 0.2);
    EXPECT_DOUBLE_EQ(p.maxDensity, 1.0);
    // nan in *ARmax gives 0, which the accepted range allows.
    EXPECT_EQ(p.admissionRatio, 0.0);
}

TEST(OptimizationParameters, LastOccurrenceWinsAndNamesAreCut) {
    OptimizationParameters p;
    ASSERT_EQ(
        parse(Template + "*MaxIter<50>\n*MaxIter<0>\n*Model <ABCDEFGHIJKLMNOPQRSTUVWXY>\n", p), "");
    EXPECT_EQ(p.maxIterations, 0); // a valid occurrence made it present; the last value stays
    EXPECT_EQ(p.modelName, "<ABCDEFGHIJKLMNOPQ");
}

TEST(OptimizationParameters, LinesLongerThanEightyCharactersAreTakenInPieces) {
    OptimizationParameters p;
    // The second piece starts at character 80 and is a record of its own.
    const std::string pad = "=" + std::string(79, ' ');
    // The = and 79 blanks fill the first piece, so *ARmax lands at the first column of the second
    // piece, where a star starts a record.
    ASSERT_EQ(parse(Template + pad + "*ARmax<0.3>\n", p), "");
    EXPECT_DOUBLE_EQ(p.admissionRatio, 0.3);
}

} // namespace

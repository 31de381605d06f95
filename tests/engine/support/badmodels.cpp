#include "badmodels.h"

#include <deque>
#include <ostream>

namespace enginetest {

namespace {

// The first of the seven lines of quadModel.
const std::string Header = "*model<plate, 2, 1 >\n";

// A valid plane stress model of one element with extra lines appended.
std::string quadModel(const std::string& extra) {
    return Header +
           "*node<1,0,0,0,0>\n*node<2,0,1,0,0>\n*node<3,0,1,1,0>\n*node<4,0,0,1,0>\n"
           "*quad4<1,1,2,1,2,3,4,0>\n*property<1,1.0,0.3,1.0>\n" +
           extra;
}

// The one-element model with its property record (line 7) holding the given constants.
std::string quadWithProperty(const std::string& constants) {
    std::string text = quadModel("");
    // 24 is the length of "*property<1,1.0,0.3,1.0>" (10 + 13 + 1 characters), so the whole record
    // is replaced. For example, quadWithProperty("0,0.3,1") gives *property<1,0,0.3,1>.
    text.replace(text.find("*property<1,1.0,0.3,1.0>"), 24, "*property<1," + constants + ">");
    return text;
}

// Rows for every real field that holds a coordinate, a load, a thickness or a prescribed
// displacement, each given "nan", "inf" and "-INF" in turn: the reader names line and field.
void addNotFinite(std::vector<BadModel>& table) {
    struct Field {
        const char* name;
        const char* record; // '@' stands for the value
        const char* field;
    };
    const Field fields[] = {
        {"NodeX", "*node<5,0,@,0,0>", "x"},
        {"NodeY", "*node<5,0,0,@,0>", "y"},
        {"GeneratedNodeStep", "*gnode<1,1,9,@,0>", "dx"},
        {"ForceX", "*force<1,1,0,@,0>", "force x"},
        {"ForceY", "*force<1,1,0,0,@>", "force y"},
        {"Pressure", "*pressure<1,1,0,1,1,@>", "pressure value 1"},
        {"Thickness", "*thickness<@>", "thickness"},
        {"PrescribedX", "*constraint<1,1,@,free>", "prescribed x displacement"},
        {"PrescribedY", "*constraint<1,1,0.0,@>", "prescribed y displacement"},
    };
    const struct {
        const char* name;
        const char* text;
    } values[] = {{"Nan", "nan"}, {"Inf", "inf"}, {"MinusInf", "-INF"}};
    // The table keeps only c_str pointers to names and messages. A deque keeps its existing
    // elements in place when it grows, and these statics live until exit, so every stored pointer
    // stays valid.
    static std::deque<std::string> names;
    static std::deque<std::string> messages;
    // Nine fields times three spellings give 27 rows.
    for (const Field& field : fields) {
        for (const auto& value : values) {
            std::string record = field.record;
            record.replace(record.find('@'), 1, value.text);
            names.push_back(std::string("NotFinite") + field.name + value.name);
            messages.push_back(std::string("line 8: ") + field.field + " \"" + value.text +
                               "\" is not a finite number");
            table.push_back(
                {names.back().c_str(), quadModel(record + "\n"), messages.back().c_str()});
        }
    }
}

} // namespace

// Returns 20000 bytes from a linear congruential sequence with a fixed seed, so the junk is the
// same on every run. Each byte is the state shifted right by 16 and cut to a char.
std::string junk() {
    std::string bytes;
    unsigned state = 12345;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned overflow wraps modulo 2^32, so the update is well defined.
        state = state * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(state >> 16));
    }
    return bytes;
}

const std::vector<BadModel>& badModels() {
    // The table is initialised once, on the first call, even when calls race (C++11 function-local
    // statics). The rows run from files that never reach a valid model record, through record
    // syntax (an unclosed record of 2 << 20 = 2097152 digits), element keywords that do not fit
    // the problem type, generation counts and node limits, and references to missing nodes,
    // elements, systems and bases. They end with repeated ids, ids out of range, material
    // constants and load cases.
    static const std::vector<BadModel> table = [] {
        std::vector<BadModel> rows = {
            {"EmptyFile", "", "Input error: problem type is zero\\."},
            {"NoModelRecord", "*node<1,0,0,0,0>\n", "Input error: problem type is zero\\."},
            {"BinaryJunk", junk(), "Input error: "},
            {"ProblemTypeZero", "*model<m, 0, 1>\n", "Input error: problem type is zero\\."},
            {"UndefinedProblemType", "*model<m, 9, 1>\n",
             "General error: undefined problem type\\."},
            {"ModelRecordTooShort", "*model<m>\n",
             "line 1: record has 1 fields where 3 are needed"},
            {"ModelNameWithSlash", "*model<../m, 2, 1>\n",
             "model name \"\\.\\./m\" is not a plain"},
            {"TruncatedRecord", quadModel("*node<5, 0, 1.0"),
             "line 8: record is not closed by '>'"},
            {"MissingFields", quadModel("*node<5,0,1.0>\n"), "line 8: record has 3 fields where 5"},
            {"MissingBracket", quadModel("*node 5,0,1,1,0>\n"),
             "line 8: '<' must follow the keyword"},
            {"MegabyteRecord", quadModel("*node<5," + std::string(2 << 20, '1') + ">\n"),
             "line 8: record is not closed by '>' within 80"},
            {"Hex8", quadModel("*hex8<2,1,3,1,2,3,4,5,6,7,8,0>\n"),
             "Input error: TOPAX Engine dimension mismatched\\."},
            {"GHex8", quadModel("*GHex8<>\n"), "Input error: TOPAX Engine dimension mismatched\\."},
            {"SHex8", quadModel("*shex8<1>\n"),
             "Input error: TOPAX Engine dimension mismatched\\."},
            {"Quad4OfBrickType", quadModel("*quad4<2,1,3,1,2,3,4,0>\n"),
             "Input error: TOPAX Engine dimension mismatched\\."},
            {"UndefinedElementType", quadModel("*quad4<2,1,7,1,2,3,4,0>\n"),
             "General error: undefined Element\\."},
            {"UnknownPressureType", quadModel("*pressure<1,1,0,3,1,1.0>\n"),
             "Input error: unknown pressure type\\."},
            {"PressureOnEdgeFive", quadModel("*pressure<1,1,0,1,5,1.0>\n"),
             "pressure 1 is on edge 5"},
            {"NegativeNodeCount", quadModel("*gnode<-5,1,10,1.0,0.0>\n"),
             "negative generation count -5"},
            {"NegativeElementCount", quadModel("*gquad4<-1,1,10,1,1,1,1,0>\n"),
             "negative generation count -1"},
            {"TooManyGeneratedNodes", quadModel("*gnode<19997,1,10,1.0,0.0>\n"),
             "Input error: number of nodes exceeded\\."},
            {"NodeLimitAfterAllCounts",
             quadModel("*gnode<10000,1,10,1.0,0.0>\n*gnode<10000,1,20010,1.0,0.0>\n"),
             "Input error: number of nodes exceeded\\."},
            {"HugeCountDoesNotWrap",
             quadModel("*gnode<2147483647,1,10,1,0>\n*gnode<2147483647,1,1,1,0>\n"),
             "Input error: number of nodes exceeded\\."},
            {"AbsurdElementCount", quadModel("*gquad4<2000000000,1,2,0,0,0,0,0>\n"),
             "number of elements exceeded"},
            {"BlockWithoutDivisions", quadModel("*squad4<10,10,1,2,0,3,1,2,3,4,0>\n"),
             "\\*squad4 divisions 0 x 3"},
            {"BlockBeyondNodeLimit", quadModel("*squad4<10,10,1,2,200,200,1,2,3,4,0>\n"),
             "Input error: number of nodes exceeded\\."},
            {"ElementWithMissingNode", quadModel("*quad4<2,1,2,1,2,3,9,0>\n"),
             "element 2 refers to missing node 9\\."},
            {"GeneratedElementWithMissingNode", quadModel("*gquad4<1,1,2,1,1,1,1,0>\n"),
             "element 2 refers to missing node 5\\."},
            {"ConstraintOnMissingNode", quadModel("*constraint<3,9,0.0,free>\n"),
             "constraint 3 refers to missing node 9\\."},
            {"ForceOnMissingNode", quadModel("*force<4,12,0,1.0,0.0>\n"),
             "force 4 refers to missing node 12\\."},
            {"PressureOnMissingElement", quadModel("*pressure<5,8,0,1,1,1.0>\n"),
             "pressure 5 refers to missing element 8\\."},
            {"NodeGenerationFromMissingBase", quadModel("*gnode<2,7,10,1.0,0.0>\n"),
             "\\*gnode record in line 8 refers to missing base node 7\\."},
            {"ElementGenerationFromMissingBase", quadModel("*gquad4<2,7,10,1,1,1,1,0>\n"),
             "\\*gquad4 record in line 8 refers to missing base element 7\\."},
            {"BlockWithMissingCorner", quadModel("*squad4<10,10,1,2,2,2,1,2,3,40,0>\n"),
             "\\*squad4 record in line 8 refers to missing corner node 40\\."},
            {"NodeInMissingSystem", quadModel("*node<5,3,1.0,1.0,0>\n"),
             "node 5 refers to missing coordinate system 3\\."},
            {"SystemOfUnknownType", quadModel("*system<1,2,0,1,0,0,1,0,0>\n"),
             "coordinate system 1 has type 2"},
            {"RepeatedNodeId", quadModel("*node<3,0,5,5,0>\n"), "node 3 is defined more than once"},
            {"RepeatedElementId", quadModel("*quad4<1,1,2,1,2,3,4,0>\n"),
             "element 1 is defined more than once"},
            {"ReservedId", quadModel("*node<-999999,0,5,5,0>\n"), "id -999999 is out of range"},
            {"GeneratedIdsOverflow", quadModel("*gnode<2,1,2147483647,1,0>\n"),
             "id 2147483648 is out of range"},
            {"GeneratedNodeIdsOutOfRange", quadModel("*gquad4<2,1,2,2000000000,1,1,1,0>\n"),
             "id 4000000001 is out of range"},
            {"ElementGenerationNearIntLimits",
             quadModel("*quad4<2,1,2,-2000000000,2,3,4,0>\n*gquad4<2,2,3,2000000000,0,0,0,0>\n"),
             "element 2 refers to missing node -2000000000\\."},
            {"NumberOutOfRange", quadModel("*node<5,0,1e999,0,0>\n"),
             "line 8: x \"1e999\" is not a finite number"},
            {"YoungsModulusZero", quadWithProperty("0,0.3,1"),
             "line 7: property 1 has Young's modulus 0; it must be positive"},
            {"YoungsModulusMissing", quadWithProperty(",0.3,1"),
             "line 7: property 1 has Young's modulus 0; it must be positive"},
            {"YoungsModulusNegativeZero", quadWithProperty("-0,0.3,1"),
             "line 7: property 1 has Young's modulus -0; it must be positive"},
            {"YoungsModulusSubnormal", quadWithProperty("1e-320,0.3,1"), "line 7: "},
            {"YoungsModulusNegative", quadWithProperty("-2e11,0.3,1"),
             "line 7: property 1 has Young's modulus -2e\\+11; it must be positive"},
            {"PoissonsRatioOne", quadWithProperty("1,1,1"),
             "line 7: property 1 has Poisson's ratio 1; it must lie between -1 and 0\\.5"},
            {"PoissonsRatioMinusOne", quadWithProperty("1,-1,1"),
             "line 7: property 1 has Poisson's ratio -1; it must lie between -1 and 0\\.5"},
            {"PoissonsRatioHuge", quadWithProperty("1,1e308,1"),
             "line 7: property 1 has Poisson's ratio 1e\\+308"},
            {"DensityNegative", quadWithProperty("1,0.3,-1"),
             "line 7: property 1 has density -1; it must not be negative"},
            // Load cases: the model's lines 1-7 come first, so the records below are lines 8, 9,
            // ...
            {"LoadNamesUndeclaredCase", quadModel("*force<1,3,0,1.0,0.0,2>\n"),
             "line 8: force 1 names load case 2; the model declares load cases 1 to 1"},
            {"PressureNamesUndeclaredCase",
             quadModel("*loadcase<1,1>\n*loadcase<2,1>\n*pressure<1,1,0,1,2,5.0,0.0,3>\n"),
             "line 10: pressure 1 names load case 3; the model declares load cases 1 to 2"},
            {"LoadCaseZeroNamed", quadModel("*force<1,3,0,1.0,0.0,0>\n"),
             "line 8: force 1 names load case 0"},
            {"LoadCaseWeightZero", quadModel("*loadcase<1,0>\n"),
             "line 8: load case 1 has weight 0; it must be positive"},
            {"LoadCaseWeightNegative", quadModel("*loadcase<1,1>\n*loadcase<2,-0.5>\n"),
             "line 9: load case 2 has weight -0\\.5; it must be positive"},
            {"LoadCaseDeclaredTwice", quadModel("*loadcase<1,1>\n*LoadCase<1,2>\n"),
             "line 9: load case 1 is declared twice, first in line 8"},
            {"LoadCaseIdZero", quadModel("*loadcase<0,1>\n"),
             "line 8: load case id 0; load cases are numbered 1 to 1000"},
            {"LoadCaseGap", quadModel("*loadcase<1,1>\n*loadcase<3,1>\n"),
             "load case 2 is not declared although load case 3 is \\(line 9\\)"},
            {"FourNodeElementsIn3D", "*model<m, 4, 1>\n*quad4<1,1,2,1,2,3,4,0>\n",
             "problem type 4 has no four-node element formulation"},
            {"FourNodeElementsInPlateModel", "*model<m, 1, 1>\n*squad4<1,1,1,2,1,1,1,2,3,4,0>\n",
             "problem type 1 has no four-node element formulation"},
        };
        // The non-finite rows follow the fixed list, and their names and messages point into
        // addNotFinite's static deques.
        addNotFinite(rows);
        return rows;
    }();
    return table;
}

// Makes test output name a row instead of printing its bytes, which matters for the 20000-byte
// junk row and the megabyte record.
void PrintTo(const BadModel& bad, std::ostream* out) {
    *out << bad.name;
}

} // namespace enginetest

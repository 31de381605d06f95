/*
 * Reads a fixed-format model text file into a CMesh and rejects three-dimensional element
 * keywords. loadRecords first cuts the file into 80-character pieces and keeps each piece that
 * starts with a known '*' keyword as a Record viewing one shared text buffer. Each later pass then
 * scans that list for its own keyword, splits the '<...>' part into comma fields and fills the
 * mesh tables. countRecords sizes the tables before any table pass runs, and the passes share
 * nextNode_ and nextElement_ so generated nodes and elements follow the explicit ones. A malformed
 * or inconsistent record ends the run through FatalError, with its line number and text.
 */
#include "modelreader.h"

#include "fatalerror.h"
#include "meshgenerator.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Records are taken from each file line in chunks of this many characters, and the '>' closing a
// record must fall within its chunk.
constexpr std::size_t LineLength = 80;
// The model name from the *model record is cut to this many characters before it becomes the base
// of every per-model file name.
constexpr std::size_t ModelNameLength = 18;
// Most characters of title text kept after the '<'. The title may run past the end of its
// 80-character chunk because readTitle reads a 160-character view.
constexpr std::size_t TitleLength = 80;
constexpr double Pi = 3.1415926;
// Field names for the messages about numbers that are not finite.
const char* const displacementNames[] = {"prescribed x displacement", "prescribed y displacement",
                                         "prescribed z displacement"};
const char* const forceNames[] = {"force x", "force y", "force z"};
const char* const pressureNames[] = {"pressure value 1", "pressure value 2", "pressure value 3"};
// Most load cases a model may declare; each is one more solve per analysis.
constexpr int MaxLoadCases = 1000;
// Far more records than a model within the node and element limits holds; bounds the memory a
// huge file can take before the counting pass refuses it.
constexpr std::size_t MaxRecords = 1000000;

// Maps both accepted spellings of a keyword to its enum value. Matching is exact, so "NODE" or
// "nOde" is not a keyword and its piece is skipped.
struct KeywordName {
    std::string_view lower;
    std::string_view capitalised;
    ModelReader::Keyword keyword;
};

constexpr KeywordName keywordNames[] = {
    {"model", "Model", ModelReader::Keyword::Model},
    {"title", "Title", ModelReader::Keyword::Title},
    {"system", "System", ModelReader::Keyword::System},
    {"node", "Node", ModelReader::Keyword::Node},
    {"gnode", "GNode", ModelReader::Keyword::GNode},
    {"quad4", "Quad4", ModelReader::Keyword::Quad4},
    {"hex8", "Hex8", ModelReader::Keyword::Hex8},
    {"gquad4", "GQuad4", ModelReader::Keyword::GQuad4},
    {"ghex8", "GHex8", ModelReader::Keyword::GHex8},
    {"squad4", "SQuad4", ModelReader::Keyword::SQuad4},
    {"shex8", "SHex8", ModelReader::Keyword::SHex8},
    {"property", "Property", ModelReader::Keyword::Property},
    {"constraint", "Constraint", ModelReader::Keyword::Constraint},
    {"force", "Force", ModelReader::Keyword::Force},
    {"pressure", "Pressure", ModelReader::Keyword::Pressure},
    {"loadcase", "LoadCase", ModelReader::Keyword::LoadCase},
    {"thickness", "Thickness", ModelReader::Keyword::Thickness},
    {"print", "Print", ModelReader::Keyword::Print},
    {"output", "Output", ModelReader::Keyword::Output},
};

// Returns the keyword text after the leading '*', up to the first '<' or space or to the end. For
// "*gquad4< 3,..." it yields "gquad4".
std::string_view keywordText(std::string_view line) {
    const std::size_t end = line.find_first_of("< ", 1);
    return line.substr(1, end == std::string_view::npos ? line.size() - 1 : end - 1);
}

// Record text as it may appear in a one-line message: control and non-ASCII bytes become '?'.
std::string printable(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    return result;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A constraint component counts as free when its field holds "free" or "Free" anywhere, so " free
// " qualifies. "FREE" does not: realField finds no digits in it and gives a fixed value of 0.0.
bool isFreeText(std::string_view field) {
    return field.find("free") != std::string_view::npos ||
           field.find("Free") != std::string_view::npos;
}

// Rejects an empty name, any '/' and any control or DEL byte. All other characters, spaces
// included, pass.
bool isPlainFileName(std::string_view name) {
    if (name.empty())
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}

} // namespace

// The reader keeps a reference to the mesh it fills, so the mesh must outlive it. CMesh::readModel
// keeps both within one statement.
ModelReader::ModelReader(CMesh& mesh) : mesh_(mesh) {}

// Only text starting with '*' can be a keyword. Unknown makes loadRecords drop the piece.
ModelReader::Keyword ModelReader::keywordOf(std::string_view line) {
    if (line.empty() || line.front() != '*')
        return Keyword::Unknown;
    const std::string_view text = keywordText(line);
    for (const KeywordName& name : keywordNames)
        if (text == name.lower || text == name.capitalised)
            return name.keyword;
    return Keyword::Unknown;
}

// Skips leading blanks, takes an optional sign and as many digits as follow, and ignores the rest,
// so "  -12abc" gives -12 and "abc" or "" gives 0. The magnitude is held at 2^40 while digits
// accumulate, so long long cannot overflow. The result is then clamped to int, so "99999999999"
// becomes INT_MAX.
int ModelReader::integerField(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && isBlank(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    long long value = 0;
    for (; i < field.size() && isDigit(field[i]); ++i)
        value = std::min<long long>(value * 10 + (field[i] - '0'), 1LL << 40);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

double ModelReader::realField(std::string_view field, bool& ok) {
    ok = true;
    std::size_t i = 0;
    while (i < field.size() && isBlank(field[i]))
        ++i;
    const std::size_t start = i;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        ++i;
    // strtod would read these as a value; the model has no use for them.
    const auto startsWithWord = [&](std::string_view word) {
        // field.size() - i cannot wrap, because i never passes field.size().
        if (field.size() - i < word.size())
            return false;
        for (std::size_t k = 0; k < word.size(); ++k)
            if ((field[i + k] | 0x20) != word[k])
                return false;
        return true;
    };
    // Checked after the sign, so "-inf" and "+NaN" are refused too. Case is folded by setting bit
    // 0x20.
    if (startsWithWord("nan") || startsWithWord("inf")) {
        ok = false;
        return 0.0;
    }
    std::size_t digits = 0;
    for (; i < field.size() && isDigit(field[i]); ++i)
        ++digits;
    if (i < field.size() && field[i] == '.')
        for (++i; i < field.size() && isDigit(field[i]); ++i)
            ++digits;
    // Returning here also keeps field[start] below in range, since every later path has seen a
    // digit at or after start.
    if (digits == 0)
        return 0.0;
    if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < field.size() && (field[j] == '+' || field[j] == '-'))
            ++j;
        if (j < field.size() && isDigit(field[j])) {
            while (j < field.size() && isDigit(field[j]))
                ++j;
            i = j;
        }
    }
    // from_chars and strtod both round correctly, so they give the same double; strtod is kept
    // for numbers beyond the range, whose result from_chars leaves unset.
    const std::size_t signLength = field[start] == '+' ? 1 : 0;
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(field.data() + start + signLength, field.data() + i, value);
    // from_chars does not accept a leading '+', hence signLength. It also fails, leaving the value
    // unset, when the number is out of range; strtod then gives ±HUGE_VAL for "1e999", which
    // isfinite turns into ok = false.
    if (error != std::errc() || end != field.data() + i) {
        const std::string number(field.substr(start, i - start));
        value = std::strtod(number.c_str(), nullptr);
    }
    ok = std::isfinite(value);
    return value;
}

// Reads the file as binary lines and removes a trailing '\r', so CRLF files behave like LF files.
// Each line is cut into 80-character pieces, and a piece becomes a Record only if it starts with
// '*' and names a known keyword; everything else is ignored. A *title piece also records a view of
// up to 160 characters from the same offset.
void ModelReader::loadRecords(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        FatalErrorF("Input error: input file %s cannot be read.", printable(fileName).c_str());
    // Record texts are gathered in one string, then viewed: no allocation per record.
    struct Piece {
        // Offsets rather than views are stored while recordText_ still grows, because appending
        // may reallocate it and leave earlier views dangling.
        std::size_t text, textLength, extended, extendedLength;
    };
    std::vector<Piece> pieces;
    std::string line;
    int lineNumber = 0;
    while (std::getline(file, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A file line is taken 80 characters at a time; each piece is a line of its own.
        for (std::size_t offset = 0; offset < line.size(); offset += LineLength) {
            // A line of 170 characters yields pieces at offsets 0, 80 and 160, and each piece
            // needs its own '*' in its first column to count.
            if (line[offset] != '*')
                continue;
            Record record;
            record.line = lineNumber;
            const std::string_view piece = std::string_view(line).substr(offset, LineLength);
            record.keyword = keywordOf(piece);
            if (record.keyword == Keyword::Unknown)
                continue;
            // Checked before appending, so at most MaxRecords records are kept.
            if (records_.size() == MaxRecords)
                FatalErrorF("Input error: input file %s holds more than %zu records.",
                            printable(fileName).c_str(), MaxRecords);
            Piece at{recordText_.size(), piece.size(), 0, 0};
            recordText_ += piece;
            if (record.keyword == Keyword::Title) {
                const std::string_view extended =
                    std::string_view(line).substr(offset, 2 * LineLength);
                at.extended = recordText_.size();
                at.extendedLength = extended.size();
                recordText_ += extended;
            }
            records_.push_back(record);
            pieces.push_back(at);
        }
    }
    // Views are made only now that recordText_ no longer changes.
    const std::string_view all = recordText_;
    for (std::size_t r = 0; r < records_.size(); ++r) {
        records_[r].text = all.substr(pieces[r].text, pieces[r].textLength);
        records_[r].extended = all.substr(pieces[r].extended, pieces[r].extendedLength);
    }
    // getline stops both at end of file and on error. bad() separates a read failure from a normal
    // end.
    if (file.bad())
        FatalErrorF("Input error: input file %s cannot be read.", printable(fileName).c_str());
}

// Returns the earliest record of the keyword, so later records of single-value keywords such as
// *model or *thickness are ignored.
const ModelReader::Record* ModelReader::first(Keyword keyword) const {
    for (const Record& record : records_)
        if (record.keyword == keyword)
            return &record;
    return nullptr;
}

// The fields are the texts between the '<' right after the keyword and the first '>', split at
// commas with blanks kept: "*node< 1, 0, 2.5 >" yields "1", " 0" and " 2.5 ". Empty fields count,
// so "<1,,2>" has three. The span views the fields_ member, so the next call overwrites it; each
// caller uses one record's fields before asking for the next.
std::span<const std::string_view> ModelReader::fields(const Record& record, int required) const {
    const std::string_view text = record.text;
    const std::size_t open = 1 + keywordText(text).size();
    if (open >= text.size() || text[open] != '<')
        FatalErrorF("Input error: line %d: '<' must follow the keyword: %s", record.line,
                    printable(text).c_str());
    // Searching only this 80-character piece means a record never continues on another line.
    const std::size_t close = text.find('>', open + 1);
    if (close == std::string_view::npos)
        FatalErrorF("Input error: line %d: record is not closed by '>' within 80 characters: %s",
                    record.line, printable(text).c_str());
    std::vector<std::string_view>& result = fields_;
    result.clear();
    std::size_t begin = open + 1;
    while (true) {
        const std::size_t comma = text.find(',', begin);
        if (comma == std::string_view::npos || comma > close) {
            result.push_back(text.substr(begin, close - begin));
            break;
        }
        result.push_back(text.substr(begin, comma - begin));
        begin = comma + 1;
    }
    if (static_cast<int>(result.size()) < required)
        FatalErrorF("Input error: line %d: record has %zu fields where %d are needed: %s",
                    record.line, result.size(), required, printable(text).c_str());
    return result;
}

// Like realField, but a nan, inf or out-of-range value is fatal, and the message carries the field
// name.
double ModelReader::real(const Record& record, std::string_view field, const char* name) const {
    bool ok = true;
    const double value = realField(field, ok);
    if (!ok)
        FatalErrorF("Input error: line %d: %s \"%s\" is not a finite number: %s", record.line, name,
                    printable(field).c_str(), printable(record.text).c_str());
    return value;
}

// Checks the ids first to first + count - 1 that a generator will assign. Both ends must fit in
// int and differ from EmptyId, and EmptyId must not lie anywhere in the range; first = -1000000
// with count = 5 reaches -999996 and fails. A count of zero or less checks nothing.
void ModelReader::checkIdRange(const Record& record, long long first, long long count) const {
    if (count <= 0)
        return;
    checkedId(record, first);
    checkedId(record, first + count - 1);
    if (first <= EmptyId && first + count - 1 >= EmptyId)
        checkedId(record, EmptyId);
}

// Takes long long so callers can pass sums such as first + count - 1 before narrowing. EmptyId is
// refused because unfilled table slots hold it.
int ModelReader::checkedId(const Record& record, long long id) const {
    if (id < INT_MIN || id > INT_MAX || id == EmptyId)
        FatalErrorF("Input error: line %d: id %lld is out of range: %s", record.line, id,
                    printable(record.text).c_str());
    return static_cast<int>(id);
}

// The pass order matters. The model record sets the dimension that every later pass uses, and
// countRecords sizes the tables before any pass fills them. Explicit nodes and elements come
// before the generators that refer to them, load cases are read before the loads that name them,
// and checkReferences runs last, once every table is full.
void ModelReader::read(const std::string& fileName) {
    std::printf("Reading input file... ");
    std::fflush(stdout);
    std::error_code error;
    // The error code keeps a missing or unreadable path from throwing, and either case is reported
    // as not existing.
    if (!std::filesystem::is_regular_file(fileName, error))
        FatalErrorF("Input error: input file %s does not exist.", printable(fileName).c_str());
    mesh_.inputFile = fileName;
    loadRecords(fileName);

    readModelRecord();
    // Runs once the model name is known, since that name is the base of the per-model files.
    mesh_.deleteStaleFiles();
    readTitle();
    countRecords();
    readSystems();
    readNodes();
    generateNodes();
    readElements();
    generateElements();
    generateBlocks();
    readProperties();
    readConstraints();
    readLoadCases();
    readLoads();
    readSingleValues();
    checkReferences();
    std::printf("Done.\n");
}

// Without a *model record the name and types keep the mesh's current values, and the problem type
// must still be nonzero.
void ModelReader::readModelRecord() {
    if (const Record* record = first(Keyword::Model)) {
        const auto f = fields(*record, 3);
        // Copies out of the record text, so the mesh keeps the name after the reader is gone.
        mesh_.name = std::string(f[0].substr(0, ModelNameLength));
        mesh_.problemType = integerField(f[1]);
        mesh_.analysisType = integerField(f[2]);
    }
    if (mesh_.problemType == 0)
        FatalError("Input error: problem type is zero.");
    threeDimensional_ = mesh_.isThreeDimensional();
    // Every per-model file is the name plus an extension in the working directory.
    if (!isPlainFileName(mesh_.name))
        FatalErrorF("Input error: model name \"%s\" is not a plain file name.",
                    printable(mesh_.name).c_str());
}

// Uses the 160-character extended view, so a title that begins near the end of one 80-character
// piece can still keep its 80 characters.
void ModelReader::readTitle() {
    const Record* record = first(Keyword::Title);
    if (record == nullptr)
        return;
    // The title is free text: it may hold commas and runs to the first '>' or 80 characters.
    const std::string_view text = record->extended;
    const std::size_t open = 1 + keywordText(text).size();
    if (open >= text.size() || text[open] != '<')
        FatalErrorF("Input error: line %d: '<' must follow the keyword: %s", record->line,
                    printable(record->text).c_str());
    std::string_view title = text.substr(open + 1, TitleLength);
    // With no '>' in those characters, find returns npos and the whole substring is kept.
    title = title.substr(0, title.find('>'));
    mesh_.title = std::string(title);
}

// Counts the records of each table, and the nodes and elements that explicit and generated records
// will produce, then allocates the tables once. Totals are held at 2^40 so adding many large
// counts cannot overflow before the limit check. Example: *squad4 with p = 2 and q = 3 adds 3·4 −
// 4 = 8 nodes, as its four corners already exist, and 6 elements.
void ModelReader::countRecords() {
    long long nodes = 0;
    long long elements = 0;
    TableCounts counts;
    constexpr long long cap = 1LL << 40;
    auto add = [&](long long& total, long long amount) { total = std::min(total + amount, cap); };
    for (const Record& record : records_) {
        switch (record.keyword) {
        case Keyword::Hex8:
        case Keyword::GHex8:
        case Keyword::SHex8:
            // Any hexahedral record is rejected here, whatever the problem type.
            FatalError("Input error: TOPAX Engine dimension mismatched.");
        case Keyword::System:
            ++counts.systems;
            break;
        case Keyword::Node:
            add(nodes, 1);
            break;
        case Keyword::Quad4:
            add(elements, 1);
            break;
        case Keyword::GNode:
        case Keyword::GQuad4: {
            // Only the count field is parsed here. It must not be negative, since a negative count
            // would subtract from the total.
            const int count = integerField(fields(record, 1)[0]);
            if (count < 0)
                FatalErrorF("Input error: line %d: negative generation count %d: %s", record.line,
                            count, printable(record.text).c_str());
            add(record.keyword == Keyword::GNode ? nodes : elements, count);
            break;
        }
        case Keyword::SQuad4: {
            const auto f = fields(record, 6);
            const long long p = integerField(f[4]);
            const long long q = integerField(f[5]);
            // p = q = 1 is the smallest block: zero new nodes and one element.
            if (p < 1 || q < 1)
                FatalErrorF("Input error: line %d: *squad4 divisions %lld x %lld; both must be "
                            "at least 1: %s",
                            record.line, p, q, printable(record.text).c_str());
            add(nodes, (p + 1) * (q + 1) - 4);
            add(elements, p * q);
            break;
        }
        case Keyword::Property:
            ++counts.properties;
            break;
        case Keyword::Constraint:
            ++counts.constraints;
            break;
        case Keyword::Force:
        case Keyword::Pressure:
            ++counts.loads;
            break;
        default:
            break;
        }
    }
    // The limits apply to the counts the records announce. Duplicate ids are found only after
    // reading.
    if (nodes > MaxNodes)
        FatalError("Input error: number of nodes exceeded.");
    if (elements > MaxElements)
        FatalErrorF("Input error: number of elements exceeded (%lld, at most %d).", elements,
                    MaxElements);
    counts.nodes = static_cast<int>(nodes);
    counts.elements = static_cast<int>(elements);
    // Each table is sized from counts, and the read passes then fill its slots in record order.
    mesh_.allocateTables(counts);
    mesh_.checkElementFormulation();
}

// Fills systems in record order. A 2-D record holds id, type, reference and three vectors of two
// components (9 fields); a 3-D record holds four vectors of three components (15 fields).
void ModelReader::readSystems() {
    std::size_t next = 0;
    const int axes = threeDimensional_ ? 4 : 3;
    const int components = threeDimensional_ ? 3 : 2;
    for (const Record& record : records_) {
        if (record.keyword != Keyword::System)
            continue;
        const auto f = fields(record, 3 + axes * components);
        CCoordSystem& system = mesh_.systems[next++];
        system.id = integerField(f[0]);
        system.type = integerField(f[1]);
        system.reference = integerField(f[2]);
        if (system.type != Cartesian && system.type != Polar)
            FatalErrorF("Input error: coordinate system %d has type %d; the types are 0 "
                        "(Cartesian) and 1 (polar).",
                        system.id, system.type);
        // In 2-D the third slot also points at origin and only three vectors are read, so zAxis
        // keeps 0 and the third vector read is the origin.
        std::array<double, 3>* vectors[] = {&system.xAxis, &system.yAxis,
                                            threeDimensional_ ? &system.zAxis : &system.origin,
                                            &system.origin};
        const char* const names[2][4][3] = {{{"X axis x", "X axis y", ""},
                                             {"Y axis x", "Y axis y", ""},
                                             {"origin x", "origin y", ""}},
                                            {{"X axis x", "X axis y", "X axis z"},
                                             {"Y axis x", "Y axis y", "Y axis z"},
                                             {"Z axis x", "Z axis y", "Z axis z"},
                                             {"origin x", "origin y", "origin z"}}};
        // Field 3 + v·components + c holds component c of vector v. In 2-D the origin's y is field
        // 3 + 2·2 + 1 = 8.
        for (int v = 0; v < axes; ++v)
            for (int c = 0; c < components; ++c)
                (*vectors[v])[c] =
                    real(record, f[3 + v * components + c], names[threeDimensional_][v][c]);
    }
}

// nextNode_ counts filled node slots across the explicit and generated passes, so generated nodes
// land after the explicit ones.
void ModelReader::readNodes() {
    for (const Record& record : records_) {
        if (record.keyword != Keyword::Node)
            continue;
        const auto f = fields(record, threeDimensional_ ? 6 : 5);
        CNode& node = mesh_.nodes[nextNode_++];
        node.id = checkedId(record, integerField(f[0]));
        const int systemId = integerField(f[1]);
        double x = real(record, f[2], "x");
        double y = real(record, f[3], "y");
        double z = threeDimensional_ ? real(record, f[4], "z") : 0.0;
        node.displacementSystem = integerField(f[threeDimensional_ ? 5 : 4]);
        // System 0 means the coordinates are already global.
        if (systemId != 0) {
            const auto found =
                std::find_if(mesh_.systems.begin(), mesh_.systems.end(),
                             [&](const CCoordSystem& s) { return s.id == systemId; });
            if (found == mesh_.systems.end())
                FatalErrorF("Input error: node %d refers to missing coordinate system %d.", node.id,
                            systemId);
            const CCoordSystem& s = *found;
            // A polar system reads x as the radius and y as the angle in degrees. Radius 2 at 90
            // degrees gives about (0, 2) before the system transform.
            if (s.type == Polar) {
                const double radius = x;
                const double angle = y * Pi / 180.0;
                x = radius * std::cos(angle);
                y = radius * std::sin(angle);
            }
            // Global = origin + x·X + y·Y + z·Z, with the axes used as given.
            const double gx = s.origin[0] + s.xAxis[0] * x + s.yAxis[0] * y + s.zAxis[0] * z;
            const double gy = s.origin[1] + s.xAxis[1] * x + s.yAxis[1] * y + s.zAxis[1] * z;
            const double gz = s.origin[2] + s.xAxis[2] * x + s.yAxis[2] * y + s.zAxis[2] * z;
            x = gx;
            y = gy;
            // 2-D models keep z at 0 whatever the system vectors hold.
            z = threeDimensional_ ? gz : 0.0;
        }
        node.system = 0;
        node.x = x;
        node.y = y;
        node.z = z;
    }
}

// Each *gnode record hands the generator a count, the table position of its base node, the first
// new id and a coordinate step. The base must already be filled, either explicitly or by an
// earlier *gnode record.
void ModelReader::generateNodes() {
    MeshGenerator generator(mesh_, nextNode_, nextElement_);
    for (const Record& record : records_) {
        if (record.keyword != Keyword::GNode)
            continue;
        const auto f = fields(record, threeDimensional_ ? 6 : 5);
        const int count = integerField(f[0]);
        const int baseId = integerField(f[1]);
        const int firstId = checkedId(record, integerField(f[2]));
        checkIdRange(record, firstId, count);
        const int base = mesh_.nodeIndex(baseId);
        // Unfilled slots hold EmptyId, so that id is refused before a lookup could match one. A
        // position at or past nextNode_ is taken as missing.
        if (baseId == EmptyId || base >= nextNode_)
            FatalErrorF("Input error: *gnode record in line %d refers to missing base node %d.",
                        record.line, baseId);
        const std::array<double, 3> step{real(record, f[3], "dx"), real(record, f[4], "dy"),
                                         threeDimensional_ ? real(record, f[5], "dz") : 0.0};
        generator.generateNodes(count, base, firstId, step);
    }
}

// The eight integer fields of a *quad4 record go to initElement unchanged apart from the id check.
// Field 2 is compared with the hexahedral types and rejected when it matches one.
void ModelReader::readElements() {
    for (const Record& record : records_) {
        if (record.keyword != Keyword::Quad4)
            continue;
        const auto f = fields(record, 8);
        std::array<int, 8> values{};
        for (int i = 0; i < 8; ++i)
            values[i] = integerField(f[i]);
        values[0] = checkedId(record, values[0]);
        if (values[2] == Hex8Type3 || values[2] == Hex8Type4)
            FatalError("Input error: TOPAX Engine dimension mismatched.");
        CElement& element = mesh_.elements[nextElement_++];
        mesh_.initElement(element, values);
        element.active = 1;
        element.inactive = 0;
    }
}

// Each *gquad4 record names a base element that is already filled, the first new id, one node-id
// increment per corner, and a last field that is passed straight to the generator.
void ModelReader::generateElements() {
    MeshGenerator generator(mesh_, nextNode_, nextElement_);
    for (const Record& record : records_) {
        if (record.keyword != Keyword::GQuad4)
            continue;
        const auto f = fields(record, 8);
        const int count = integerField(f[0]);
        const int baseId = integerField(f[1]);
        const int firstId = checkedId(record, integerField(f[2]));
        checkIdRange(record, firstId, count);
        const int base = mesh_.elementIndex(baseId);
        if (baseId == EmptyId || base >= nextElement_)
            FatalErrorF("Input error: *gquad4 record in line %d refers to missing base element "
                        "%d.",
                        record.line, baseId);
        std::array<int, 4> increments{};
        for (int j = 0; j < 4; ++j) {
            increments[j] = integerField(f[3 + j]);
            // Node ids change linearly with the copy number: checking the last copy suffices.
            const long long last =
                mesh_.elements[base].nodes[j] + static_cast<long long>(count) * increments[j];
            checkedId(record, last);
        }
        generator.generateElements(count, base, firstId, increments, integerField(f[7]));
    }
}

// An *squad4 record gives the first node and element ids, property, type, divisions p and q, four
// corner node ids and field 10 as design. The corners are turned into table positions before
// generation.
void ModelReader::generateBlocks() {
    MeshGenerator generator(mesh_, nextNode_, nextElement_);
    for (const Record& record : records_) {
        if (record.keyword != Keyword::SQuad4)
            continue;
        const auto f = fields(record, 11);
        MeshGenerator::Block block;
        block.firstNodeId = checkedId(record, integerField(f[0]));
        block.firstElementId = checkedId(record, integerField(f[1]));
        block.property = integerField(f[2]);
        block.type = integerField(f[3]);
        block.p = integerField(f[4]);
        block.q = integerField(f[5]);
        block.design = integerField(f[10]);
        if (block.type == Hex8Type3 || block.type == Hex8Type4)
            FatalError("Input error: TOPAX Engine dimension mismatched.");
        if (block.type != Quad4Bilinear && block.type != Quad4Incompatible)
            FatalError("General error: undefined Element.");
        // Same counts as countRecords: (p+1)(q+1) grid points minus the four existing corners, and
        // p·q elements.
        const long long nodes = static_cast<long long>(block.p + 1) * (block.q + 1) - 4;
        const long long elements = static_cast<long long>(block.p) * block.q;
        checkIdRange(record, block.firstNodeId, nodes);
        checkIdRange(record, block.firstElementId, elements);
        for (int j = 0; j < 4; ++j) {
            const int id = integerField(f[6 + j]);
            const int position = mesh_.nodeIndex(id);
            if (id == EmptyId || position >= nextNode_)
                FatalErrorF("Input error: *squad4 record in line %d refers to missing corner node "
                            "%d.",
                            record.line, id);
            block.corners[j] = position;
        }
        generator.generateBlock(block);
    }
}

void ModelReader::readProperties() {
    std::size_t next = 0;
    for (const Record& record : records_) {
        if (record.keyword != Keyword::Property)
            continue;
        const auto f = fields(record, 4);
        CProperty& property = mesh_.properties[next++];
        property.id = integerField(f[0]);
        const char* const names[] = {"Young's modulus", "Poisson's ratio", "density"};
        for (int i = 0; i < 3; ++i)
            property.constants[i] = real(record, f[1 + i], names[i]);
        // Values that give no stiffness (or an infinite one) would let the analysis run on to
        // displacements of 1e-96, infinity or NaN.
        const double modulus = property.youngsModulus();
        const double ratio = property.poissonRatio();
        const double density = property.density();
        // isnormal refuses 0, subnormals, infinity and NaN, so a modulus of 1e-310 fails as well
        // as 0.
        if (!(std::isnormal(modulus) && modulus > 0.0))
            FatalErrorF("Input error: line %d: property %d has Young's modulus %g; it must be "
                        "positive: %s",
                        record.line, property.id, modulus, printable(record.text).c_str());
        if (!(ratio > -1.0 && ratio < 0.5))
            FatalErrorF("Input error: line %d: property %d has Poisson's ratio %g; it must lie "
                        "between -1 and 0.5: %s",
                        record.line, property.id, ratio, printable(record.text).c_str());
        if (!(density >= 0.0))
            FatalErrorF("Input error: line %d: property %d has density %g; it must not be "
                        "negative: %s",
                        record.line, property.id, density, printable(record.text).c_str());
    }
}

void ModelReader::readConstraints() {
    // 60 is binary 111100, leaving the x and y bits 1 and 2 clear; 56 is 111000, leaving 1, 2 and
    // 4 clear. Every node is reset first, so a component is fixed only by a constraint record.
    const int baseCode = threeDimensional_ ? 56 : 60;
    for (CNode& node : mesh_.nodes)
        node.constraintCode = baseCode;
    const int components = threeDimensional_ ? 3 : 2;
    std::size_t next = 0;
    for (const Record& record : records_) {
        if (record.keyword != Keyword::Constraint)
            continue;
        const auto f = fields(record, 2 + components);
        CConstraint& constraint = mesh_.constraints[next++];
        constraint.id = integerField(f[0]);
        constraint.node = integerField(f[1]);
        // Example: two 2-D records on one node, one fixing only x (code 61) and one fixing only y
        // (code 62), leave 60 | 61 | 62 = 63.
        int code = baseCode;
        for (int c = 0; c < components; ++c) {
            if (isFreeText(f[2 + c])) {
                constraint.values[c] = FreeValue;
            } else {
                constraint.values[c] = real(record, f[2 + c], displacementNames[c]);
                // Component c adds bit 1 << c: x adds 1, y adds 2 and z adds 4.
                code += 1 << c;
            }
        }
        const int position = mesh_.nodeIndex(constraint.node);
        if (constraint.node == EmptyId || position >= static_cast<int>(mesh_.nodes.size()))
            FatalErrorF("Input error: constraint %d refers to missing node %d.", constraint.id,
                        constraint.node);
        // Several records may hold one node: a component fixed by any of them stays fixed.
        mesh_.nodes[position].constraintCode |= code;
    }
}

// Load case ids index declared and mesh_.loadCases at id - 1, and both grow to the highest id
// seen, so records may come in any order. Ids 2 then 1 pass, while ids 1 and 3 alone fail on 2
// after the loop.
void ModelReader::readLoadCases() {
    // "*loadcase< id, weight >": ids 1, 2, ... in any order, each once, weight > 0.
    std::vector<const Record*> declared;
    for (const Record& record : records_) {
        if (record.keyword != Keyword::LoadCase)
            continue;
        const auto f = fields(record, 2);
        const int id = integerField(f[0]);
        const double weight = real(record, f[1], "load case weight");
        if (id < 1 || id > MaxLoadCases)
            FatalErrorF("Input error: line %d: load case id %d; load cases are numbered 1 to %d: "
                        "%s",
                        record.line, id, MaxLoadCases, printable(record.text).c_str());
        if (!(weight > 0.0))
            FatalErrorF("Input error: line %d: load case %d has weight %g; it must be positive: %s",
                        record.line, id, weight, printable(record.text).c_str());
        if (static_cast<int>(declared.size()) < id)
            declared.resize(static_cast<std::size_t>(id), nullptr);
        if (declared[static_cast<std::size_t>(id - 1)] != nullptr)
            FatalErrorF("Input error: line %d: load case %d is declared twice, first in line %d: "
                        "%s",
                        record.line, id, declared[static_cast<std::size_t>(id - 1)]->line,
                        printable(record.text).c_str());
        declared[static_cast<std::size_t>(id - 1)] = &record;
        // loadCases only grows, so an entry filled by a higher id declared earlier is kept.
        if (mesh_.loadCases.size() < declared.size())
            mesh_.loadCases.resize(declared.size());
        mesh_.loadCases[static_cast<std::size_t>(id - 1)] = {id, weight};
    }
    // Gaps are checked only after every record, since a lower id may still follow.
    for (std::size_t k = 0; k < declared.size(); ++k)
        if (declared[k] == nullptr)
            FatalErrorF("Input error: load case %zu is not declared although load case %zu is "
                        "(line %d); load cases are numbered 1, 2, ... without gaps.",
                        k + 1, declared.size(), declared.back()->line);
}

// The load case field is optional. A record too short to hold position gives case 1 without a
// check, while a present field must name a declared case.
int ModelReader::loadCaseOf(const Record& record, std::span<const std::string_view> f, int position,
                            const char* kind, int id) const {
    if (static_cast<int>(f.size()) <= position)
        return 1;
    const int loadCase = integerField(f[static_cast<std::size_t>(position)]);
    if (loadCase < 1 || loadCase > mesh_.loadCaseCount())
        FatalErrorF("Input error: line %d: %s %d names load case %d; the model declares load "
                    "cases 1 to %d: %s",
                    record.line, kind, id, loadCase, mesh_.loadCaseCount(),
                    printable(record.text).c_str());
    return loadCase;
}

// Forces and pressures share the loads table and fill it in record order.
void ModelReader::readLoads() {
    std::size_t next = 0;
    const int components = threeDimensional_ ? 3 : 2;
    for (const Record& record : records_) {
        if (record.keyword == Keyword::Force) {
            const auto f = fields(record, 3 + components);
            CLoad& load = mesh_.loads[next++];
            load.id = integerField(f[0]);
            load.kind = NodalForce;
            load.target = integerField(f[1]);
            load.system = integerField(f[2]);
            for (int c = 0; c < components; ++c)
                load.values[c] = real(record, f[3 + c], forceNames[c]);
            // The optional load case follows the components.
            load.loadCase = loadCaseOf(record, f, 3 + components, "force", load.id);
            if (load.target == EmptyId || mesh_.nodeIndex(load.target) >= mesh_.count("node"))
                FatalErrorF("Input error: force %d refers to missing node %d.", load.id,
                            load.target);
        } else if (record.keyword == Keyword::Pressure) {
            // The type decides how many fields the record needs, so it is taken from a first split
            // of at least five fields. The record is split again below, which overwrites this
            // first span.
            const int type = integerField(fields(record, 5)[3]);
            if (type < 0 || type > 2)
                FatalError("Input error: unknown pressure type.");
            // Type 0 gives 2 or 3 traction components, type 1 gives one value and type 2 gives
            // components − 1 values. A 2-D type 1 pressure thus needs 6 fields, while its load
            // case sits at field index 7.
            const int values = type == 0 ? components : type == 1 ? 1 : components - 1;
            const auto f = fields(record, 5 + values);
            CLoad& load = mesh_.loads[next++];
            load.id = integerField(f[0]);
            load.kind = Pressure;
            load.target = integerField(f[1]);
            load.system = integerField(f[2]);
            load.pressureType = type;
            load.edge = integerField(f[4]);
            for (int c = 0; c < values; ++c)
                load.values[c] = real(record, f[5 + c], pressureNames[c]);
            // The optional load case follows a value slot per component, as the snapshot writer
            // writes them whatever the pressure type: field 8 in 2-D, 9 in 3-D.
            load.loadCase = loadCaseOf(record, f, 5 + components, "pressure", load.id);
            if (load.target == EmptyId || mesh_.elementIndex(load.target) >= mesh_.count("element"))
                FatalErrorF("Input error: pressure %d refers to missing element %d.", load.id,
                            load.target);
            // Only 2-D edges are range-checked; 3-D face numbers are stored as read.
            if (!threeDimensional_ && (load.edge < 1 || load.edge > 4))
                FatalErrorF("Input error: pressure %d is on edge %d; the edges of a four-node "
                            "element are 1 to 4.",
                            load.id, load.edge);
        }
    }
}

// Each value comes from the first record of its keyword. Without such a record the mesh keeps its
// current value.
void ModelReader::readSingleValues() {
    if (const Record* record = first(Keyword::Thickness))
        mesh_.thickness = real(*record, fields(*record, 1)[0], "thickness");
    if (const Record* record = first(Keyword::Print)) {
        const auto f = fields(*record, 13);
        for (int i = 0; i < 13; ++i)
            mesh_.printSwitches[i] = integerField(f[i]);
    }
    // Switches 10 and 11 are raised to at least 1 whether or not a *print record exists.
    mesh_.printSwitches[10] = std::max(mesh_.printSwitches[10], 1);
    mesh_.printSwitches[11] = std::max(mesh_.printSwitches[11], 1);
    if (const Record* record = first(Keyword::Output)) {
        const auto f = fields(*record, 6);
        for (int i = 0; i < 6; ++i)
            mesh_.outputSwitches[i] = integerField(f[i]);
    }
}

// Finds duplicate ids by sorting the id list and looking for equal neighbours; the helper returns
// EmptyId when there is none. Then each element node id must name one of the filled nodes.
void ModelReader::checkReferences() const {
    auto firstRepeated = [](std::vector<int>& ids) {
        // Ids written in rising order, as the workbench writes them, need no sorting.
        if (!std::is_sorted(ids.begin(), ids.end()))
            std::sort(ids.begin(), ids.end());
        const auto repeated = std::adjacent_find(ids.begin(), ids.end());
        return repeated == ids.end() ? EmptyId : *repeated;
    };
    std::vector<int> ids;
    // One buffer serves both the node and the element id lists.
    ids.reserve(std::max(mesh_.nodes.size(), mesh_.elements.size()));
    for (const CNode& node : mesh_.nodes)
        ids.push_back(node.id);
    if (const int id = firstRepeated(ids); id != EmptyId)
        FatalErrorF("Input error: node %d is defined more than once.", id);
    ids.clear();
    for (const CElement& element : mesh_.elements)
        ids.push_back(element.id);
    if (const int id = firstRepeated(ids); id != EmptyId)
        FatalErrorF("Input error: element %d is defined more than once.", id);
    const int nodeCount = mesh_.count("node");
    for (const CElement& element : mesh_.elements)
        for (int j = 0; j < element.nodeCount; ++j)
            if (element.nodes[j] == EmptyId || mesh_.nodeIndex(element.nodes[j]) >= nodeCount)
                FatalErrorF("Input error: element %d refers to missing node %d.", element.id,
                            element.nodes[j]);
}

// The reader is a temporary, so its record buffer and views end with this statement, while the
// mesh keeps only copied values.
void CMesh::readModel(const std::string& fileName) {
    ModelReader(*this).read(fileName);
}

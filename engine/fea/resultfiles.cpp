// Binary result files of an analysis: plain sequences of little-endian IEEE 754 doubles.
#include "fea/cmesh.h"

#include "outputfile.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Collects doubles as little-endian bytes and writes them in one go.
class DoubleWriter {
public:
    // Capacity only: count is an estimate, and add grows the buffer if more values arrive.
    explicit DoubleWriter(std::size_t count) { bytes_.reserve(8 * count); }
    void add(double value) {
        std::uint64_t bits = 0;
        // Copies the bit pattern of the double; its 8 bytes are then stored low byte first.
        std::memcpy(&bits, &value, sizeof bits);
        // On a big-endian host the bytes are reversed, so the file reads the same whatever host
        // wrote it.
        if constexpr (std::endian::native != std::endian::little)
            bits = byteSwapped(bits);
        const std::size_t at = bytes_.size();
        bytes_.resize(at + 8);
        std::memcpy(bytes_.data() + at, &bits, 8);
    }
    void write(const std::string& fileName, bool append) const {
        WriteOutputFile(fileName, std::string_view(bytes_.data(), bytes_.size()), append);
    }

private:
    // Moves byte b to position 7 - b; e.g. 0x0102030405060708 becomes 0x0807060504030201.
    static std::uint64_t byteSwapped(std::uint64_t bits) {
        std::uint64_t swapped = 0;
        for (int b = 0; b < 8; ++b)
            swapped |= ((bits >> (8 * b)) & 0xff) << (8 * (7 - b));
        return swapped;
    }
    std::vector<char> bytes_;
};

} // namespace

// Written with append false, so any earlier file of this name is replaced; unused nodes are
// skipped, so a reader must know which nodes are used to map the values back.
void CMesh::writeDisplacementFile(int loadCase) const {
    DoubleWriter w(6 * nodes.size());
    for (const CNode& node : nodes)
        if (!node.unused)
            for (double d : node.displacements)
                w.add(d);
    w.write(resultFileName(loadCase, ".ndp"), false);
}

void CMesh::writeGaussPointFile(int loadCase) const {
    DoubleWriter w(36 * elements.size());
    for (const CElement& element : elements)
        if (element.isActive())
            for (const GaussPointRecord& r : element.gaussRecords)
                for (double d : {r.x, r.y, r.z, r.sxx, r.syy, r.szz, r.sxy, r.syz, r.szx})
                    w.add(d);
    // Appends, so repeated calls for one load case add to the same file, as the von Mises and
    // strain energy files do.
    w.write(resultFileName(loadCase, ".sgp"), true);
}

void CMesh::writeVonMisesFile(int loadCase) const {
    DoubleWriter w(elements.size());
    for (const CElement& element : elements)
        if (element.isActive())
            w.add(element.vonMises);
    w.write(resultFileName(loadCase, ".vms"), true);
}

void CMesh::writeStrainEnergyFile(int loadCase) const {
    DoubleWriter w(elements.size());
    for (const CElement& element : elements)
        if (element.isActive())
            w.add(element.strainEnergy);
    w.write(resultFileName(loadCase, ".sen"), true);
}

/*
 * Keeps the program's design and non-design materials as two file-level values behind static
 * getters and setters, so every caller reads the value set last, and checks whether a proposed
 * triple can be analysed. The getters return copies, and resetDesign restores only the design
 * material.
 */
#include "engine_link/materials.h"

#include <cmath>

namespace {
Material designMaterial;
Material nonDesignMaterial;
} // namespace

Material Materials::design() {
    return designMaterial;
}

Material Materials::nonDesign() {
    return nonDesignMaterial;
}

void Materials::setDesign(const Material& material) {
    designMaterial = material;
}

void Materials::setNonDesign(const Material& material) {
    nonDesignMaterial = material;
}

void Materials::resetDesign() {
    designMaterial = Material{};
}

QString Materials::refusal(double youngsModulus, double poissonsRatio, double density) {
    const auto text = [](double value) { return QString::number(value, 'g', 6); };
    // A subnormal modulus is as good as none: the displacements overflow.
    if (!std::isnormal(youngsModulus) || !(youngsModulus > 0.0))
        return QString("Young's modulus %1 is not a positive number").arg(text(youngsModulus));
    // Both bounds are strict, so 0.5 and -1 themselves are refused while 0.4999 passes.
    if (!std::isfinite(poissonsRatio) || !(poissonsRatio > -1.0 && poissonsRatio < 0.5))
        return QString("Poisson's ratio %1 is not between -1 and 0.5").arg(text(poissonsRatio));
    // A density of exactly 0 passes.
    if (!std::isfinite(density) || density < 0.0)
        return QString("the density %1 is not a number of at least 0").arg(text(density));
    return {};
}

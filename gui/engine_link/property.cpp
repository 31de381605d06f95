/*
 * Builds the "Property" dialog for the design material, keeping Young's modulus as a mantissa
 * field beside a power-of-ten field. The dialog is filled through setMaterial, and material() puts
 * the modulus back together as mantissa times ten to the exponent. When the mantissa field is
 * left, the whole modulus is split again so the two fields stay normalised. editDesignMaterial
 * runs the dialog modally and stores the result as the design material.
 */
#include "engine_link/property.h"

#include "widgets/numberspinbox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSpinBox>
#include <cmath>

Property::Property(QWidget* parent) : QDialog(parent) {
    setObjectName("PropertyClass");
    setWindowTitle("Property");
    resize(311, 162);

    auto* grid = new QGridLayout(this);
    auto* group = new QGroupBox("Design Property", this);
    auto* form = new QFormLayout(group);

    yModSpinDesign = new NumberSpinBox(group);
    yModSpinDesign->setObjectName("yModSpinDesign");
    // Young's modulus must be positive. A modulus typed whole ("2.1E11") is split into
    // mantissa and exponent when the field is left.
    yModSpinDesign->setRange(0.000001, 1e300);
    yModSpinDesign->setSingleStep(0.1);
    yModSpinDesign->setValue(2);
    // The exponent never goes below 0, which matches splitModulus: it only ever divides and never
    // multiplies.
    yModExpSpinDesign = new QSpinBox(group);
    yModExpSpinDesign->setObjectName("yModExpSpinDesign");
    yModExpSpinDesign->setMinimum(0);
    yModExpSpinDesign->setSingleStep(1);
    yModExpSpinDesign->setPrefix("E+");
    yModExpSpinDesign->setSuffix(" Pa");
    yModExpSpinDesign->setValue(11);
    auto* modulusRow = new QHBoxLayout;
    modulusRow->addWidget(yModSpinDesign);
    modulusRow->addWidget(yModExpSpinDesign);
    form->addRow("Young's Modulus", modulusRow);

    poissonSpinDesign = new NumberSpinBox(group);
    poissonSpinDesign->setObjectName("poissonSpinDesign");
    // Poisson's ratio lies strictly between -1 and 0.5 for any material the engine can analyse.
    poissonSpinDesign->setRange(-0.999, 0.499);
    poissonSpinDesign->setSingleStep(0.1);
    poissonSpinDesign->setValue(0.3);
    form->addRow("Poisson's ratio", poissonSpinDesign);

    densitySpinDesign = new NumberSpinBox(group);
    densitySpinDesign->setObjectName("densitySpinDesign");
    densitySpinDesign->setRange(0, 1e10);
    densitySpinDesign->setSingleStep(100);
    densitySpinDesign->setSuffix(QString::fromUtf8(" kg/m³"));
    densitySpinDesign->setValue(7800);
    form->addRow("Density", densitySpinDesign);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    grid->addWidget(group, 0, 0);
    grid->addWidget(buttons, 1, 0);
    NumberSpinBox::guard(buttons);

    // The modulus is rebuilt from both fields before splitting, so the value is kept and only its
    // form changes. For example, mantissa 0.5 with exponent 11 gives 5e10, which splits to 5 and
    // 10. The fields are rewritten only when the exponent differs, so a mantissa already at most
    // 10 in size is left as typed.
    connect(yModSpinDesign, &QAbstractSpinBox::editingFinished, this, [this] {
        const double modulus = yModSpinDesign->value() * std::pow(10.0, yModExpSpinDesign->value());
        double mantissa = 0;
        int exponent = 0;
        splitModulus(modulus, mantissa, exponent);
        if (exponent != yModExpSpinDesign->value()) {
            yModSpinDesign->setValue(mantissa);
            yModExpSpinDesign->setValue(exponent);
        }
    });
}

// The loop runs while the mantissa's size is above 10, so a size of exactly 10 stays as it is.
// Values already within ±10, such as 0.5 or 0, come back unchanged with exponent 0.
void Property::splitModulus(double modulus, double& mantissa, int& exponent) {
    exponent = 0;
    mantissa = modulus;
    while (mantissa > 10 || mantissa < -10) {
        mantissa /= 10;
        ++exponent;
    }
}

void Property::setMaterial(const Material& material) {
    double mantissa = 0;
    int exponent = 0;
    splitModulus(material.youngsModulus, mantissa, exponent);
    yModSpinDesign->setValue(mantissa);
    yModExpSpinDesign->setValue(exponent);
    poissonSpinDesign->setValue(material.poissonsRatio);
    densitySpinDesign->setValue(material.density);
}

Material Property::material() const {
    return Material{yModSpinDesign->value() * std::pow(10.0, yModExpSpinDesign->value()),
                    poissonSpinDesign->value(), densitySpinDesign->value()};
}

// On Cancel, neither material is touched and the function returns false. On OK, the non-design
// material is reset to a default-constructed Material.
bool Property::editDesignMaterial(QWidget* parent) {
    Property dialog(parent);
    dialog.setMaterial(Materials::design());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Materials::setDesign(dialog.material());
    Materials::setNonDesign(Material{});
    return true;
}

/*
 * Builds the non-modal "Start TOPAX" dialog from spin boxes, two check boxes and a symmetry combo,
 * and turns its values into an OptimizationParameters record or the text of the engine's
 * parameters file. The widgets hold ratios in per cent; they are divided by 100 only in the static
 * parametersText. The combo index encodes the two symmetry flags as x = 1 and y = 2, so "both" is
 * 3, and the constructor, parameters() and setParameters all use this mapping. An axis value is
 * read or written only while its axis is chosen.
 */
#include "engine_link/esoparameters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QSpacerItem>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#include "widgets/numberspinbox.h"

namespace {
// The engine takes ratios strictly between 0 and 1 and a filter radius above 0: a percentage
// stays between 0.01 and below 100. Values are kept exactly as typed, in scientific notation
// or not, so a radius of 0.075 m or 7.5e-2 m reaches the engine as it was given.
QDoubleSpinBox* doubleSpin(QWidget* parent, const char* name, double min, double max, double step,
                           const QString& suffix, double value) {
    // The spin is made as a NumberSpinBox but handed back through its QDoubleSpinBox base. The
    // range is set before the value, so the initial value is checked against the final range.
    auto* spin = new NumberSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(min, max);
    spin->setSingleStep(step);
    spin->setSuffix(suffix);
    spin->setValue(value);
    return spin;
}
} // namespace

ESOParameters::ESOParameters(QWidget* parent) : QDialog(parent) {
    setObjectName("ESOParametersClass");
    setWindowTitle("Start TOPAX");
    resize(517, 271);
    // The dialog does not block the other windows while it is open.
    setWindowModality(Qt::NonModal);

    auto* grid = new QGridLayout(this);

    auto* evolutionary = new QGroupBox("Evolutionary Parameters", this);
    auto* evolutionaryForm = new QFormLayout(evolutionary);
    // Default 2 %, which reaches the engine as 0.02.
    eRateSpin = doubleSpin(evolutionary, "eRateSpin", 0.01, 99.99, 1, "%", 2);
    // The lower bound of 1e-6 m is only a start: setElementSize raises it to fit the plate size.
    filterRadiusSpin = doubleSpin(evolutionary, "filterRadiusSpin", 1e-6, 1000, 0.1, " m", 0.3);
    // The labels keep their trailing blanks: they line up the two groups' fields.
    evolutionaryForm->addRow("Evolutionary volume ratio (%)         ", eRateSpin);
    evolutionaryForm->addRow("Filter radius", filterRadiusSpin);

    auto* termination = new QGroupBox("Termination Control", this);
    auto* terminationForm = new QFormLayout(termination);
    convergenceErrorSpin =
        doubleSpin(termination, "convergenceErrorSpin", 0.01, 99.99, 0.1, "%", 0.1);
    maxIterationSpin = new QSpinBox(termination);
    maxIterationSpin->setObjectName("maxIterationSpin");
    // The engine names iterations with three digits, so it stops at 999.
    maxIterationSpin->setRange(1, 999);
    maxIterationSpin->setSingleStep(1);
    maxIterationSpin->setValue(200);
    // Default 50 %, which reaches the engine as 0.5.
    volumeFractionSpin = doubleSpin(termination, "volumeFractionSpin", 0.01, 99.99, 1, "%", 50);
    terminationForm->addRow("Convergence tolerance (%)            ", convergenceErrorSpin);
    terminationForm->addRow("Max iteration number", maxIterationSpin);
    terminationForm->addRow("Objective volume fraction (%)", volumeFractionSpin);

    NewDesigncheckBox = new QCheckBox("New optimization run", this);
    NewDesigncheckBox->setObjectName("NewDesigncheckBox");
    NewDesigncheckBox->setChecked(true);
    keepLoadPlatesCheckBox = new QCheckBox("Keep plates at loads and supports", this);
    keepLoadPlatesCheckBox->setObjectName("keepLoadPlatesCheckBox");
    keepLoadPlatesCheckBox->setToolTip("Plates touching a loaded or constrained node are never "
                                       "removed by the optimization");
    // The default comes from a default-constructed OptimizationParameters, so the dialog and the
    // record start out the same.
    keepLoadPlatesCheckBox->setChecked(OptimizationParameters{}.keepLoadPlates);

    // The design mirrored about a vertical axis (x = a), a horizontal one (y = b) or both.
    auto* symmetry = new QGroupBox("Symmetry", this);
    auto* symmetryForm = new QFormLayout(symmetry);
    symmetryCombo = new QComboBox(symmetry);
    symmetryCombo->setObjectName("symmetryCombo");
    symmetryCombo->addItems({"none", "about a vertical axis", "about a horizontal axis", "both"});
    symmetryCombo->setToolTip("Mirrored plates keep or lose their material together, so the "
                              "design is symmetric whatever its loads");
    // Both axis spins share a range of ±1e6 m and have no value of their own until setDefaultAxes
    // or setParameters gives them one.
    auto axisSpin = [symmetry](const char* name) {
        auto* spin = new NumberSpinBox(symmetry);
        spin->setObjectName(name);
        spin->setRange(-1e6, 1e6);
        spin->setSuffix(" m");
        return spin;
    };
    axisXSpin = axisSpin("axisXSpin");
    axisXSpin->setToolTip("Where the vertical axis crosses the bottom edge, in metres from the "
                          "left edge of the drawing area");
    axisYSpin = axisSpin("axisYSpin");
    axisYSpin->setToolTip("Where the horizontal axis crosses the left edge, in metres from the "
                          "bottom edge of the drawing area");
    symmetryForm->addRow("Symmetry", symmetryCombo);
    symmetryForm->addRow("Vertical axis at x", axisXSpin);
    symmetryForm->addRow("Horizontal axis at y", axisYSpin);
    // Index 1 or 3 enables the x axis and index 2 or 3 the y axis. This is the same encoding that
    // parameters() reads and setParameters writes.
    auto followChoice = [this] {
        const int choice = symmetryCombo->currentIndex();
        axisXSpin->setEnabled(choice == 1 || choice == 3);
        axisYSpin->setEnabled(choice == 2 || choice == 3);
    };
    connect(symmetryCombo, &QComboBox::currentIndexChanged, this, followChoice);
    // Called once by hand so that the starting choice "none" disables both axes before the user
    // changes anything.
    followChoice();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    NumberSpinBox::guard(buttons);
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    grid->addWidget(evolutionary, 0, 0);
    grid->addWidget(termination, 1, 0);
    grid->addWidget(symmetry, 2, 0);
    grid->addWidget(NewDesigncheckBox, 3, 0);
    grid->addWidget(keepLoadPlatesCheckBox, 4, 0);
    // The expanding spacer takes any extra height, so the groups stay at the top and the buttons
    // at the bottom.
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 0);
    grid->addWidget(buttons, 6, 0);
}

// The getters return the values in the widgets' units, per cent for ratios and metres for the
// radius. The conversion happens only in parametersText.
double ESOParameters::evolutionaryVolumeRatio() const {
    return eRateSpin->value();
}

double ESOParameters::filterRadius() const {
    return filterRadiusSpin->value();
}

double ESOParameters::convergenceTolerance() const {
    return convergenceErrorSpin->value();
}

int ESOParameters::maxIterations() const {
    return maxIterationSpin->value();
}

double ESOParameters::objectiveVolumeFraction() const {
    return volumeFractionSpin->value();
}

bool ESOParameters::newOptimizationRun() const {
    return NewDesigncheckBox->isChecked();
}

bool ESOParameters::keepLoadPlates() const {
    return keepLoadPlatesCheckBox->isChecked();
}

void ESOParameters::setElementSize(double metres) {
    // Half the plate diagonal, side/√2. It is rounded up to the next hundredth and must lie
    // strictly above this reach. Example: a side of 0.1 m gives a reach of 0.0707, so the minimum
    // becomes 0.08. A reach of exactly 0.05 gives 0.06. A side of 0.001 m gives 0.0008, which is
    // lifted to the floor of 0.01.
    const double reach = metres / std::sqrt(2.0);
    double lowest = std::ceil(reach * 100) / 100;
    if (lowest <= reach)
        lowest += 0.01;
    // QDoubleSpinBox raises a current value below the new minimum up to that minimum.
    filterRadiusSpin->setMinimum(std::max(0.01, lowest));
}

void ESOParameters::setFilterRadius(double metres) {
    filterRadiusSpin->setValue(metres);
}

void ESOParameters::setDefaultAxes(const QPointF& centre) {
    axisXSpin->setValue(centre.x());
    axisYSpin->setValue(centre.y());
}

OptimizationParameters ESOParameters::parameters() const {
    // Brace initialization fills the record's first six members in declaration order. The argument
    // order must therefore follow the order in which OptimizationParameters declares them.
    OptimizationParameters p{evolutionaryVolumeRatio(), filterRadius(),
                             convergenceTolerance(),    maxIterations(),
                             objectiveVolumeFraction(), keepLoadPlates()};
    const int choice = symmetryCombo->currentIndex();
    p.symmetricX = choice == 1 || choice == 3;
    p.symmetricY = choice == 2 || choice == 3;
    // An axis that is not chosen keeps the record's default, not the value in the dialog.
    if (p.symmetricX)
        p.axisX = axisXSpin->value();
    if (p.symmetricY)
        p.axisY = axisYSpin->value();
    return p;
}

void ESOParameters::setParameters(const OptimizationParameters& values) {
    eRateSpin->setValue(values.evolutionaryVolumeRatio);
    filterRadiusSpin->setValue(values.filterRadius);
    convergenceErrorSpin->setValue(values.convergenceTolerance);
    maxIterationSpin->setValue(values.maxIterations);
    volumeFractionSpin->setValue(values.objectiveVolumeFraction);
    keepLoadPlatesCheckBox->setChecked(values.keepLoadPlates);
    // This is the inverse of the decoding in parameters(). Example: symmetricX false and
    // symmetricY true give index 2, "about a horizontal axis".
    symmetryCombo->setCurrentIndex((values.symmetricX ? 1 : 0) + (values.symmetricY ? 2 : 0));
    // An axis not chosen keeps the one offered.
    if (values.symmetricX)
        axisXSpin->setValue(values.axisX);
    if (values.symmetricY)
        axisYSpin->setValue(values.axisY);
}

QString ESOParameters::parametersText() const {
    // The text carries only the five numeric values. The keep-plates choice and symmetry are not
    // written to it.
    return parametersText(evolutionaryVolumeRatio(), filterRadius(), convergenceTolerance(),
                          maxIterations(), objectiveVolumeFraction());
}

// Each ratio is printed with 'g' and 6 significant digits. Example: 2 % gives "0.02" and a 0.075 m
// radius gives "0.075". Values needing more digits are rounded, so 0.123456789 gives "0.123457".
// The placeholders %1 to %5 are filled in the order of the arg calls.
QString ESOParameters::parametersText(double evolutionaryVolumeRatio, double filterRadius,
                                      double convergenceTolerance, int maxIterations,
                                      double objectiveVolumeFraction) {
    // Ratios go to the engine as fractions, the radius in metres as typed. The engine is
    // always told to keep every load joined to the supports.
    return QString("=================================\n"
                   "=Parameters for TOPAX:  TOPAX V1.0=\n"
                   "=================================\n"
                   "*Model<BMesh>\n"
                   "*EvoVolRatio<%1>\n"
                   "*FilterRadius<%2>\n"
                   "*ConvTolerance<%3>\n"
                   "*MaxIter<%4>\n"
                   "*ObjVolFraction<%5>\n"
                   "*KeepLoadPaths<1>\n")
        .arg(evolutionaryVolumeRatio / 100, 0, 'g', 6)
        .arg(filterRadius, 0, 'g', 6)
        .arg(convergenceTolerance / 100, 0, 'g', 6)
        .arg(maxIterations)
        .arg(objectiveVolumeFraction / 100, 0, 'g', 6);
}

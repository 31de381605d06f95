/*
 * Builds the drawing surface's modal dialogs from NumberSpinBox fields in a QFormLayout, runs each
 * with exec, and reads the fields back only when the dialog is accepted; otherwise the input comes
 * back unchanged or the optional is empty. Lengths go in multiplied by metres per scene unit and
 * come back divided by it. The two dimension dialogs share askFourLengths, which also carries the
 * shape's material through hidden fields. refuseSpacing builds its warning from the MeshLimits
 * checks and searches for the smallest spacing that passes them.
 */
#include "scenedialogs.h"

#include "mesh/meshlimits.h"
#include "widgets/numberspinbox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A field showing a length in metres.
NumberSpinBox* metreBox(double value, QWidget* parent) {
    auto* box = new NumberSpinBox(parent);
    // No negative length can be typed, so with a positive scale a point entered here never lies
    // left of or above the scene origin.
    box->setRange(0.0, 99999999.0);
    box->setSuffix(QStringLiteral(" m"));
    box->setValue(value);
    return box;
}

// Ok/Cancel buttons wired to the dialog, made after its fields: Ok stays off while a number
// field holds text it cannot read.
QDialogButtonBox* okCancelBox(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    NumberSpinBox::guard(buttons);
    return buttons;
}

// The hidden material fields the "Enter dimensions" dialogs carry through. The modulus is shown
// in units of 1e11; the fields keep every digit, and a material whose fields were left alone
// comes back exactly as it went in.
struct MaterialBoxes {
    MaterialRecord original;
    NumberSpinBox* yMod;
    NumberSpinBox* poisson;
    NumberSpinBox* density;

    // The three fields are children of the dialog but never added to its layout and are hidden, so
    // they go with the dialog and the user does not see them.
    MaterialBoxes(const MaterialRecord& material, QWidget* parent) : original(material) {
        yMod = new NumberSpinBox(parent);
        yMod->setRange(0.0, 2147483647.0);
        yMod->setSuffix(QStringLiteral(" e+11"));
        yMod->setValue(material.yMod / 1e11);
        poisson = new NumberSpinBox(parent);
        poisson->setRange(0.0, 99.0);
        poisson->setValue(material.poisson);
        density = new NumberSpinBox(parent);
        density->setRange(0.0, 2147483647.0);
        density->setSuffix(QStringLiteral(" kg/m3"));
        density->setValue(material.density);
        yMod->hide();
        poisson->hide();
        density->hide();
    }

    // If all three fields still hold what they were given, the original record comes back as it
    // was, so dividing the modulus by 1e11 and multiplying it back cannot change it in its last
    // bits. Once any field differs, all three values are taken from the fields.
    MaterialRecord record() const {
        const MaterialRecord shown{yMod->value() * 1e11, poisson->value(), density->value()};
        const bool untouched = yMod->value() == original.yMod / 1e11 &&
                               poisson->value() == original.poisson &&
                               density->value() == original.density;
        return untouched ? original : shown;
    }
};

} // namespace

QPointF SceneDialogs::askPoint(const QPointF& point, double metresPerUnit, QObject* keyWatcher) {
    QDialog dialog;
    dialog.setWindowTitle(QObject::tr("Enter X, Y dimensions"));
    dialog.installEventFilter(keyWatcher);
    auto* layout = new QFormLayout(&dialog);
    NumberSpinBox* xBox = metreBox(point.x() * metresPerUnit, &dialog);
    NumberSpinBox* yBox = metreBox(point.y() * metresPerUnit, &dialog);
    layout->addRow(QObject::tr("X"), xBox);
    layout->addRow(QObject::tr("Y"), yBox);
    layout->addRow(okCancelBox(&dialog));
    // Cancelling returns the given point itself, with no round trip through metres that could
    // change it.
    if (dialog.exec() != QDialog::Accepted)
        return point;
    // Metres back to scene units: 1.50 m typed at 0.01 m per unit gives 150.
    return QPointF(xBox->value() / metresPerUnit, yBox->value() / metresPerUnit);
}

namespace {
// "Enter dimensions" with four lengths in metres and the shape's material; the lengths in scene
// units, or none when cancelled (the material is then left as it was).
std::optional<std::array<double, 4>> askFourLengths(const std::array<QString, 4>& labels,
                                                    const std::array<double, 4>& units,
                                                    MaterialRecord& material, double metresPerUnit,
                                                    QObject* keyWatcher) {
    QDialog dialog;
    dialog.setWindowTitle(QObject::tr("Enter dimensions"));
    dialog.installEventFilter(keyWatcher);
    auto* layout = new QFormLayout(&dialog);
    // The four pointers start out null and are each filled by the loop below before any is read.
    std::array<NumberSpinBox*, 4> boxes{};
    for (size_t k = 0; k < boxes.size(); ++k) {
        boxes[k] = metreBox(units[k] * metresPerUnit, &dialog);
        layout->addRow(labels[k], boxes[k]);
    }
    // Made after the length fields and before okCancelBox, so the buttons are still made after
    // every field of the dialog.
    const MaterialBoxes materialBoxes(material, &dialog);
    layout->addRow(okCancelBox(&dialog));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    material = materialBoxes.record();
    std::array<double, 4> typed{};
    for (size_t k = 0; k < boxes.size(); ++k)
        typed[k] = boxes[k]->value() / metresPerUnit;
    return typed;
}
} // namespace

QRectF SceneDialogs::askEllipseBox(const QRectF& box, MaterialRecord& material,
                                   double metresPerUnit, QObject* keyWatcher) {
    const auto typed = askFourLengths({QObject::tr("Top-left X"), QObject::tr("Top-left Y"),
                                       QObject::tr("Width"), QObject::tr("Height")},
                                      {box.x(), box.y(), box.width(), box.height()}, material,
                                      metresPerUnit, keyWatcher);
    if (!typed)
        return box;
    // The four values map straight onto x, y, width and height.
    return QRectF((*typed)[0], (*typed)[1], (*typed)[2], (*typed)[3]);
}

QRectF SceneDialogs::askRectangleCorners(const QRectF& box, MaterialRecord& material,
                                         double metresPerUnit, QObject* keyWatcher) {
    // The second pair of fields shows the bottom-right corner, worked out from the box's size.
    const auto typed =
        askFourLengths({QObject::tr("Top-left X"), QObject::tr("Top-left Y"),
                        QObject::tr("Bottom-right X"), QObject::tr("Bottom-right Y")},
                       {box.x(), box.y(), box.x() + box.width(), box.y() + box.height()}, material,
                       metresPerUnit, keyWatcher);
    if (!typed)
        return box;
    const auto& [x, y, right, bottom] = *typed;
    // Corners turn back into a size: top-left (1, 1) m and bottom-right (3, 2) m at 0.01 m per
    // unit give QRectF(100, 100, 200, 100).
    return QRectF(x, y, right - x, bottom - y);
}

bool SceneDialogs::askForces(const QString& title, double& xforce, double& yforce, bool total) {
    // Parented to the active window, while the dimension dialogs above have no parent and take a
    // key watcher instead.
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(title);
    auto* layout = new QFormLayout(&dialog);
    auto forceBox = [&dialog](double value) {
        auto* box = new NumberSpinBox(&dialog);
        // The range is symmetric, so each component can point either way along its axis.
        box->setRange(-2147483647.0, 2147483647.0);
        box->setSuffix(QStringLiteral(" N"));
        box->setValue(value);
        return box;
    };
    NumberSpinBox* xBox = forceBox(xforce);
    NumberSpinBox* yBox = forceBox(yforce);
    // Only a total force gets the label that explains how it is split over the nodes.
    if (total) {
        layout->addRow(QObject::tr("Total force X"), xBox);
        layout->addRow(QObject::tr("Total force Y"), yBox);
        auto* split = new QLabel(QObject::tr("The total force is split evenly over the nodes the "
                                             "load covers:\nthe nodes along the line you drag, or "
                                             "every node inside the rectangle."),
                                 &dialog);
        split->setObjectName("splitNote");
        layout->addRow(split);
    } else {
        layout->addRow(QObject::tr("Force-X"), xBox);
        layout->addRow(QObject::tr("Force-Y"), yBox);
    }
    layout->addRow(okCancelBox(&dialog));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    xforce = xBox->value();
    yforce = yBox->value();
    return true;
}

std::optional<int> SceneDialogs::askFreedom(const QString& title, int current) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(title);
    auto* layout = new QFormLayout(&dialog);
    // The button ids are the constraint kinds 1 to 3, so the checked id is the kind itself.
    QButtonGroup group(&dialog);
    const QStringList texts = {QObject::tr("X-Degree of freedom fixed"),
                               QObject::tr("Y-Degree of freedom fixed"),
                               QObject::tr("All degrees of freedom fixed")};
    for (int kind = 1; kind <= 3; ++kind) {
        auto* button = new QRadioButton(texts[kind - 1], &dialog);
        // A current kind outside 1 to 3 leaves every button unchecked.
        button->setChecked(kind == current);
        group.addButton(button, kind);
        layout->addRow(button);
    }
    layout->addRow(okCancelBox(&dialog));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // checkedId is -1 when no button is checked, which is clamped to 0: starting from kind 0 and
    // pressing Ok at once returns 0.
    return std::max(group.checkedId(), 0);
}

std::optional<double> SceneDialogs::askNodeSpacing() {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QObject::tr("Generate mesh"));
    auto* layout = new QFormLayout(&dialog);
    auto* distance = new NumberSpinBox(&dialog);
    // A spacing of zero would ask for infinitely many plates: a millimetre is the least.
    distance->setRange(0.001, 2147483647.0);
    distance->setSingleStep(0.05);
    distance->setSuffix(QStringLiteral(" m"));
    distance->setValue(0.1);
    layout->addRow(QObject::tr("Distance between nodes: "), distance);
    // Its own buttons, so that Ok reads "Generate"; guard is therefore called on them here, after
    // the spacing field exists.
    auto* buttons = new QDialogButtonBox(Qt::Horizontal, &dialog);
    buttons->addButton(QObject::tr("Generate"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QObject::tr("Cancel"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    NumberSpinBox::guard(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Returned in metres, not scene units; the caller does the conversion.
    return distance->value();
}

void SceneDialogs::refuseSpacing(double metres, const QSizeF& sceneSize, const QRegion& domain,
                                 const QRectF& drawn, double metresPerUnit) {
    // Converts a spacing in metres to scene units and passes only if the scene-wide grid is not
    // refused and the design domain holds no more than MaxNodes nodes.
    const auto fitsBoth = [&](double m) {
        const double units = m / metresPerUnit;
        return MeshLimits::refusal(sceneSize, units).isEmpty() &&
               MeshLimits::domainNodeCount(domain, sceneSize, units, drawn) <= MeshLimits::MaxNodes;
    };
    // The smallest spacing the dialog can take (whole thousandths of a metre) that fits both.
    const double smallest = MeshLimits::smallestDomainSpacing(
        domain, sceneSize, MeshLimits::smallestSpacing(sceneSize), drawn);
    // The smallest fitting spacing in scene units, turned into metres and rounded up to a
    // thousandth, the dialog's step. The 1e-9 keeps a value already on a thousandth from rising by
    // floating-point noise: 1.0000000001 thousandths still gives 0.001 m.
    double fits = std::ceil(smallest * metresPerUnit * 1000 - 1e-9) / 1000;
    // Steps up a thousandth at a time until both limits pass, for at most 1000 steps, so the
    // search adds at most one metre.
    for (int step = 0; step < 1000 && !fitsBoth(fits); ++step)
        fits += 0.001;
    const double spacing = metres / metresPerUnit;
    const QString typed = QString::number(metres, 'f', 3);
    // The grid limit is checked first: if the grid over the whole drawing area is refused, the
    // message gives that grid's size; only otherwise does it count the nodes in the design
    // regions.
    const QString what =
        !MeshLimits::refusal(sceneSize, spacing).isEmpty()
            ? QObject::tr("A node spacing of %1 m gives a grid of %2 nodes over the drawing area; "
                          "the workbench lays out at most %3.")
                  .arg(typed, QString::number(MeshLimits::nodeCount(sceneSize, spacing), 'f', 0))
                  .arg(MeshLimits::MaxGridNodes)
            : QObject::tr("A node spacing of %1 m gives a mesh of %2 nodes over the design "
                          "regions; TOPAX takes at most %3.")
                  .arg(typed)
                  .arg(MeshLimits::domainNodeCount(domain, sceneSize, spacing, drawn))
                  .arg(MeshLimits::MaxNodes);
    // One warning holds the reason, a line break, and the smallest fitting spacing with three
    // decimals.
    QMessageBox::warning(QApplication::activeWindow(), QObject::tr("Generate mesh"),
                         what + QLatin1Char('\n') +
                             QObject::tr("The smallest spacing that fits this drawing is %1 m.")
                                 .arg(QString::number(fits, 'f', 3)));
}

std::optional<double> SceneDialogs::askGridWidth() {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QObject::tr("Width of Grid"));
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(new QLabel(QObject::tr("Please enter grid width "), &dialog));
    auto* width = new NumberSpinBox(&dialog);
    // The least width, 0.05 m, is also the starting value.
    width->setRange(0.05, 2147483647.0);
    width->setSingleStep(0.1);
    width->setSuffix(QStringLiteral(" m"));
    width->setValue(0.05);
    layout->addRow(width);
    layout->addRow(okCancelBox(&dialog));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Returned in metres, like the node spacing.
    return width->value();
}

#pragma once

#include <QDialog>
#include <QPointF>

#include "engine_link/optimizationparameters.h"

class NumberSpinBox;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

// Dialog "Start TOPAX": the optimization parameters asked for just before an optimization
// run. Values are shown as the user types them (per cent, metres); parametersText() turns
// them into the engine's parameters file.
class ESOParameters : public QDialog {
    Q_OBJECT
public:
    explicit ESOParameters(QWidget* parent = nullptr);

    double evolutionaryVolumeRatio() const; // per cent
    double filterRadius() const;            // metres
    double convergenceTolerance() const;    // per cent
    int maxIterations() const;
    double objectiveVolumeFraction() const; // per cent
    bool newOptimizationRun() const;
    bool keepLoadPlates() const;

    void setFilterRadius(double metres);
    // The symmetry axes offered until others are chosen: through the centre of the structure,
    // in metres from the bottom-left corner of the drawing area.
    void setDefaultAxes(const QPointF& centre);
    // The side of a plate in metres: the engine needs a filter radius that reaches the corners
    // of every plate from its centre, so the radius offered starts above half the diagonal.
    void setElementSize(double metres);

    // All values of the dialog but the "New optimization run" choice, which belongs to one run.
    OptimizationParameters parameters() const;
    void setParameters(const OptimizationParameters& values);

    // Text of "Parameters.txt" for the current values.
    QString parametersText() const;
    static QString parametersText(double evolutionaryVolumeRatio, double filterRadius,
                                  double convergenceTolerance, int maxIterations,
                                  double objectiveVolumeFraction);

private:
    QDoubleSpinBox* eRateSpin;
    QDoubleSpinBox* filterRadiusSpin;
    QDoubleSpinBox* convergenceErrorSpin;
    QSpinBox* maxIterationSpin;
    QDoubleSpinBox* volumeFractionSpin;
    QCheckBox* NewDesigncheckBox;
    QCheckBox* keepLoadPlatesCheckBox;
    QComboBox* symmetryCombo;
    NumberSpinBox* axisXSpin;
    NumberSpinBox* axisYSpin;
};

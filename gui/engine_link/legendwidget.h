#pragma once

#include <QColor>
#include <QList>
#include <QVector>
#include <QWidget>

// The colour legend of the stress display: 30 bands from magenta (highest stress) through
// red, yellow, green and cyan to blue (lowest). One top-level window for the whole program,
// created on first use and kept until the program ends.
class LegendWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int BandCount = 30;

    // The shared legend window (created hidden on first use).
    static LegendWidget* instance();
    // Whether the shared window exists and is visible, without creating it.
    static bool isShown();

    // Band levels, highest first; level k is the lower bound of band k, and the upper bound of
    // band k + 1. Band 0 reaches up to the largest value; without it, one band step above
    // level 0 is taken.
    void setLevels(const QList<double>& levels, double largest);
    void setLevels(const QList<double>& levels);
    /// Band levels in pascals, as the engine writes stresses.
    const QList<double>& levels() const { return bandLevels; }
    /// A level as the legend shows it: in MPa, under "Stress (MPa)".
    static QString levelText(double pascals);
    // The largest and the smallest value (MPa) as the legend states them above and below the
    // bands; empty before the first result.
    QString largestText() const;
    QString smallestText() const;
    // The range of band k in MPa, lower bound first: "a to b".
    QString bandText(int band) const;
    static QColor bandColour(int band);
    // The largest displacement magnitude (m) and its node number, stated below the bands;
    // node 0 states nothing.
    void setLargestDisplacement(double magnitude, int node);
    QString largestDisplacementText() const;
    // The load case whose results are shown, named at the top; empty names none (one case).
    void setLoadCaseName(const QString& name);
    QString loadCaseText() const;
    // The heading over the bands: "Stress (MPa)", marked "(out of date)" while the stresses
    // shown were computed for the model before it was changed.
    QString headingText() const;
    void setOutOfDate(bool outOfDate);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LegendWidget();
    // The width that shows every text whole.
    int widthForTexts() const;
    void fitTexts();

    QList<double> bandLevels;
    double largestLevel = 0;
    QVector<QColor> bandColours;
    double largestMagnitude = 0;
    int largestNode = 0;
    QString caseName;
    bool outOfDate = false;
};

#pragma once

#include <QChartView>
#include <QList>
#include <QPointF>
#include <QPointer>

class QAbstractAxis;
class QAction;
class QLineSeries;
class QToolBar;

// Window "Plot optimization history": the volume fraction (left axis, 0 to 1) and the mean
// compliance (right axis) of every iteration of the last optimization, read from the
// engine's "Result.txt". The window deletes itself when it is closed.
class HistoryPlot : public QChartView {
    Q_OBJECT
public:
    // The iteration lines of a "Result.txt" text: points (iteration, volume fraction) and
    // (iteration, mean compliance) for iterations 0 to lastIteration, in iteration order.
    struct History {
        QList<QPointF> volumeFraction;
        QList<QPointF> meanCompliance;
    };
    static History readHistory(const QString& resultText, int lastIteration);
    // readHistory of the workspace's "Result.txt"; false when the file cannot be read.
    static bool readWorkspaceHistory(int lastIteration, History& history);

    HistoryPlot(const History& history, int lastIteration);

    // Builds and shows the plot of the workspace's "Result.txt"; null (and nothing shown)
    // when the file does not exist or holds no iteration.
    static HistoryPlot* showWorkspaceHistory(int lastIteration);

    const History& history() const { return data; }

    // Spikes flatten a linear compliance axis: a logarithmic one is chosen when the largest
    // compliance exceeds this many times the final one (and every compliance is positive).
    static constexpr double SpikeRatio = 20;
    static bool prefersLogScale(const QList<QPointF>& compliance);
    bool isLogarithmic() const { return logarithmic; }
    void setLogarithmic(bool on);

    // The chart as a picture: SVG for a name ending in ".svg", else the image format of the
    // suffix (PNG without one). On failure returns false with the reason in error.
    bool savePicture(const QString& fileName, QString* error);
    // The plotted numbers as CSV: a header line, then iteration, volume fraction, mean
    // compliance per line.
    QString csvText() const;
    bool saveData(const QString& fileName, QString* error);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static bool allPositive(const QList<QPointF>& points);

    History data;
    QLineSeries* complianceSeries = nullptr;
    QAbstractAxis* complianceAxis = nullptr;
    bool logarithmic = false;
    QPointer<QAction> logAction;
    QToolBar* toolStrip = nullptr;
};

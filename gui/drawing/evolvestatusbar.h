#pragma once

#include <QPointF>
#include <QRectF>
#include <QStatusBar>
#include <QString>

class QLabel;

// The main window's status bar: the zoom factor, the pointer position in metres, the number
// of the element under the pointer, the results under the pointer and the iteration shown.
class EvolveStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit EvolveStatusBar(QWidget* parent = nullptr);

    // Shows the canvas's zoom factor; called whenever the canvas zoom changes.
    void showZoom(double zoom);

    // Metres per scene unit, kept equal to the scene's value by the main window.
    void setMetresPerPixel(double metres) { metresPerPixel = metres; }
    double metresPerPixelValue() const { return metresPerPixel; }
    // The drawing area (the scene rectangle): positions are shown from its bottom-left corner,
    // y upwards, as the load dialogs and the model count them.
    void setDrawingArea(const QRectF& area) { drawingArea = area; }

    // Shows for good which workspace the engine runs in (when it is not the user's usual one).
    void showWorkspace(const QString& text);

public slots:
    void setMouseCoOrdinates(QPointF pos);
    // The element under the pointer; 0 clears it.
    void setPlateId(int id);
    // The pointer has left the drawing area: its position, element and results go.
    void clearPointerReadouts();
    // The results under the pointer and the iteration shown; an empty text clears them.
    void setResultReadout(const QString& text);
    void setIterationText(const QString& text);
    // Marks the results shown as computed for the model before it was changed: the iteration
    // text gains "(out of date)", or says so alone when no iteration is shown.
    void setResultsOutOfDate(bool outOfDate);

private:
    QLabel* zoomLabel;
    QLabel* coordinateLabel;
    QLabel* elementLabel;
    QLabel* resultLabel;
    QLabel* iterationLabel;
    QLabel* workspaceLabel = nullptr;
    QString iterationText;
    bool resultsOutOfDate = false;
    double metresPerPixel = 0.01;
    QRectF drawingArea{0, 0, 1000, 700};
};

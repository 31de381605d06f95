/*
 * Lays out the status bar's labels: zoom, pointer position, element and readout on the left, and
 * the iteration on the right as a permanent widget, with a workspace label added there when first
 * asked for. Pointer positions become metres through the drawing area and scale the owner sets.
 * The iteration label is rebuilt from the stored iteration text and out-of-date flag whenever
 * either one changes.
 */
#include "evolvestatusbar.h"

#include <QLabel>

EvolveStatusBar::EvolveStatusBar(QWidget* parent)
    : QStatusBar(parent), zoomLabel(new QLabel(this)), coordinateLabel(new QLabel(this)),
      elementLabel(new QLabel(QString(), this)), resultLabel(new QLabel(this)),
      iterationLabel(new QLabel(this)) {
    zoomLabel->setObjectName("zoomLabel");
    coordinateLabel->setObjectName("coordinateLabel");
    elementLabel->setObjectName("elementLabel");
    addWidget(zoomLabel, 0);
    addWidget(coordinateLabel, 0);
    addWidget(elementLabel, 0);
    resultLabel->setObjectName("resultLabel");
    iterationLabel->setObjectName("iterationLabel");
    // The readout alone has stretch 1, so it takes the spare width while the three labels before
    // it keep their size.
    addWidget(resultLabel, 1);
    addPermanentWidget(iterationLabel, 0);
    // Gives the zoom label its text from the start ("Zoom x 1") before the canvas reports any
    // zoom.
    showZoom(1);
    zoomLabel->setMinimumWidth(100);
    coordinateLabel->setMinimumWidth(150);
}

void EvolveStatusBar::showZoom(double zoom) {
    zoomLabel->setText(tr("Zoom x ") + QString::number(zoom, 'g', 6));
}

void EvolveStatusBar::setMouseCoOrdinates(QPointF pos) {
    // Scene y grows downwards, so y is measured up from the area's bottom edge: with the default
    // area (0, 0, 1000, 700) and 0.01 m per unit, the scene point (200, 600) shows (2.00, 1.00) m.
    const double x = (pos.x() - drawingArea.left()) * metresPerPixel;
    const double y = (drawingArea.bottom() - pos.y()) * metresPerPixel;
    // 0 + 0.0 so that a position on the bottom edge shows 0.00, not -0.00.
    coordinateLabel->setText(tr("(X, Y) = (%1, %2) m")
                                 .arg(x + 0.0, 0, 'f', 2, QLatin1Char(' '))
                                 .arg(y + 0.0, 0, 'f', 2, QLatin1Char(' ')));
}

void EvolveStatusBar::setPlateId(int id) {
    // 0: the pointer is on no element, and the label says nothing.
    elementLabel->setText(id == 0 ? QString() : tr("Element ID %1 ").arg(id, 0, 10));
}

void EvolveStatusBar::clearPointerReadouts() {
    coordinateLabel->clear();
    elementLabel->clear();
    resultLabel->clear();
}

void EvolveStatusBar::setResultReadout(const QString& text) {
    resultLabel->setText(text);
}

void EvolveStatusBar::setIterationText(const QString& text) {
    iterationText = text;
    // Re-applies the current flag, so a new iteration text keeps or drops the "(out of date)"
    // suffix just as the old one had it.
    setResultsOutOfDate(resultsOutOfDate);
}

void EvolveStatusBar::setResultsOutOfDate(bool outOfDate) {
    resultsOutOfDate = outOfDate;
    if (!outOfDate)
        iterationLabel->setText(iterationText);
    else if (iterationText.isEmpty())
        iterationLabel->setText(tr("Results (out of date)"));
    else
        iterationLabel->setText(iterationText + tr(" (out of date)"));
}

void EvolveStatusBar::showWorkspace(const QString& text) {
    // The workspace label is made on first use only, so a bar that is never told a workspace
    // carries no extra label.
    if (!workspaceLabel) {
        workspaceLabel = new QLabel(this);
        workspaceLabel->setObjectName("workspaceLabel");
        addPermanentWidget(workspaceLabel, 0);
    }
    workspaceLabel->setText(text);
}

/*
 * Prints the graphics scene through one high-resolution printer kept for the object's lifetime, so
 * the page setup and printer chosen earlier carry over to later prints. print shows the print
 * dialog, then renders the whole scene rectangle scaled onto the page, warning on failure.
 */
#include "app/canvasprinter.h"

#include <QGraphicsScene>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

CanvasPrinter::CanvasPrinter() : printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

CanvasPrinter::~CanvasPrinter() = default;

bool CanvasPrinter::print(QGraphicsScene* scene, QWidget* parent) {
    QPrintDialog dialog(printer.get(), parent);
    dialog.setWindowTitle(QObject::tr("Print the drawing area"));
    // Cancelling returns false without any message box.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (printScene(scene, printer.get()))
        return true;
    // Names the output file when printing to one, else the printer.
    const QString target =
        printer->outputFileName().isEmpty() ? printer->printerName() : printer->outputFileName();
    QMessageBox::warning(parent, QObject::tr("Print"),
                         QObject::tr("The drawing could not be printed on %1.").arg(target));
    return false;
}

void CanvasPrinter::pageSetup(QWidget* parent) {
    QPageSetupDialog dialog(printer.get(), parent);
    dialog.exec();
}

bool CanvasPrinter::printScene(QGraphicsScene* scene, QPrinter* printer) {
    QPainter painter;
    // Fails when the printer cannot be opened; end's result also counts.
    if (!painter.begin(printer))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    const QRectF area = scene->sceneRect();
    // The whole drawing area on the page, keeping its proportions.
    scene->render(&painter, QRectF(QPointF(0, 0), page.size()), area, Qt::KeepAspectRatio);
    return painter.end();
}

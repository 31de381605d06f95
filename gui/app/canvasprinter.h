#pragma once

#include <memory>

class QGraphicsScene;
class QPrinter;
class QWidget;

// File > Print and Print Setup: the drawing area as it is shown (shapes, mesh, results, loads
// and constraints) on one page, as large as the page allows. The printer and the page set up
// are kept for the next print while the program runs.
class CanvasPrinter {
public:
    CanvasPrinter();
    ~CanvasPrinter();

    // The print dialog, then the scene on the printer chosen; a printer that fails is reported.
    // Returns whether the drawing was printed.
    bool print(QGraphicsScene* scene, QWidget* parent);
    // The page setup dialog for the printer used by print().
    void pageSetup(QWidget* parent);
    // Paints the scene rectangle on one page of the printer; false when the printer cannot be
    // painted on (no printer, a file that cannot be written).
    static bool printScene(QGraphicsScene* scene, QPrinter* printer);

private:
    std::unique_ptr<QPrinter> printer;
};

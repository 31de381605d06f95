/*
 * Checks the status bar's read-outs through its labels, looked up by object name: the zoom factor,
 * the mouse position in metres and the element id. Each test builds its own bar, so none sees
 * another's state. For coordinates, the scale and drawing area are set before the mouse position,
 * and the expected text is compared whole, format included.
 */
#include "drawing/evolvestatusbar.h"

#include <QLabel>
#include <QtTest>

// The status bar's three read-outs.
class TestEvolveStatusBar : public QObject {
    Q_OBJECT

private slots:
    void startsWithZoomOneAndNoElement();
    void coordinates_data();
    void coordinates();
    void zoom_data();
    void zoom();
    void elementLabel();
};

namespace {
// Returns a text naming the missing label instead of dereferencing null, so a renamed label fails
// the comparison with a readable value.
QString labelText(const EvolveStatusBar& bar, const char* name) {
    auto* label = bar.findChild<QLabel*>(name);
    return label ? label->text() : QString("<no label %1>").arg(name);
}
} // namespace

void TestEvolveStatusBar::startsWithZoomOneAndNoElement() {
    EvolveStatusBar bar;
    QCOMPARE(labelText(bar, "zoomLabel"), QString("Zoom x 1"));
    QCOMPARE(labelText(bar, "elementLabel"), QString());
    QCOMPARE(bar.findChild<QLabel*>("zoomLabel")->minimumWidth(), 100);
    QCOMPARE(bar.findChild<QLabel*>("coordinateLabel")->minimumWidth(), 150);
}

// Positions are measured from the bottom-left corner of the drawing area, y upwards.
void TestEvolveStatusBar::coordinates_data() {
    QTest::addColumn<double>("metresPerPixel");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QString>("text");
    const QRectF area(0, 0, 1000, 700);
    // x is 150 × 0.01 = 1.50 and y is (700 − 620) × 0.01 = 0.80, counted up from the area's bottom
    // edge.
    QTest::newRow("default scale")
        << 0.01 << area << QPointF(150, 620) << "(X, Y) = (1.50, 0.80) m";
    QTest::newRow("bottom-left corner keeps two decimals")
        << 0.01 << area << QPointF(0, 700) << "(X, Y) = (0.00, 0.00) m";
    QTest::newRow("top-left corner") << 0.01 << area << QPointF(0, 0) << "(X, Y) = (0.00, 7.00) m";
    // x is 12345 × 0.001 = 12.345, shown as 12.35; y is (700 − 695) × 0.001 = 0.005, shown as
    // 0.01.
    QTest::newRow("rounding") << 0.001 << QRectF(0, 0, 20000, 700) << QPointF(12345, 695)
                              << "(X, Y) = (12.35, 0.01) m";
    QTest::newRow("coarse scale") << 2.5 << QRectF(0, 0, 700, 500) << QPointF(3, 100)
                                  << "(X, Y) = (7.50, 1000.00) m";
}

void TestEvolveStatusBar::coordinates() {
    QFETCH(double, metresPerPixel);
    QFETCH(QRectF, area);
    QFETCH(QPointF, pos);
    QFETCH(QString, text);
    EvolveStatusBar bar;
    bar.setMetresPerPixel(metresPerPixel);
    bar.setDrawingArea(area);
    bar.setMouseCoOrdinates(pos);
    QCOMPARE(labelText(bar, "coordinateLabel"), text);
}

void TestEvolveStatusBar::zoom_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.5") << 1.5 << "Zoom x 1.5";
    QTest::newRow("2") << 2.0 << "Zoom x 2";
    // A float 1.1 widened to double is not exactly 1.1, yet the bar must still show just 1.1.
    QTest::newRow("float 1.1") << double(1.1f) << "Zoom x 1.1";
    QTest::newRow("0.2") << 0.2 << "Zoom x 0.2";
}

void TestEvolveStatusBar::zoom() {
    QFETCH(double, zoom);
    QFETCH(QString, text);
    EvolveStatusBar bar;
    bar.showZoom(zoom);
    QCOMPARE(labelText(bar, "zoomLabel"), text);
}

void TestEvolveStatusBar::elementLabel() {
    EvolveStatusBar bar;
    bar.setPlateId(417);
    QCOMPARE(labelText(bar, "elementLabel"), QString("Element ID 417 "));
}

QTEST_MAIN(TestEvolveStatusBar)
#include "tst_evolvestatusbar.moc"

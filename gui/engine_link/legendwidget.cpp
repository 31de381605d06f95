#include "engine_link/legendwidget.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {
LegendWidget* sharedLegend = nullptr;
}

LegendWidget::LegendWidget() : QWidget(nullptr) {
    setWindowTitle("Legend");
    for (int i = 0; i < BandCount; ++i)
        bandColours.append(bandColour(i));
    // Room for the largest displacement, the caption and all thirty bands with their values.
    resize(200, 40 + 40 + 5 + 20 * BandCount + 20);
}

LegendWidget* LegendWidget::instance() {
    if (!sharedLegend)
        sharedLegend = new LegendWidget;
    return sharedLegend;
}

bool LegendWidget::isShown() {
    return sharedLegend && sharedLegend->isVisible();
}

QColor LegendWidget::bandColour(int band) {
    return QColor::fromHsv((band * 10 + 300) % 360, 255, 255, 255);
}

void LegendWidget::setLevels(const QList<double>& levels) {
    bandLevels = levels;
    fitTexts();
    update();
}

void LegendWidget::setLargestDisplacement(double magnitude, int node) {
    largestMagnitude = magnitude;
    largestNode = node;
    fitTexts();
    update();
}

int LegendWidget::widthForTexts() const {
    const QFontMetrics metrics = fontMetrics();
    // The texts start 10 pixels in (the level values 90 further, beside their bands) and keep
    // 10 pixels to the right edge.
    int widest =
        metrics.boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, largestDisplacementText())
            .width();
    for (double level : bandLevels)
        widest = std::max(widest, 90 + metrics.horizontalAdvance(levelText(level)));
    return 10 + widest + 10;
}

void LegendWidget::fitTexts() {
    // A large node number or value must not be cut off: the legend grows for it, beside the
    // canvas (through its layout) or as a window of its own. It does not shrink again, so that
    // it does not jump with every frame of a run.
    const int needed = widthForTexts();
    if (needed > minimumWidth())
        setMinimumWidth(needed);
    if (isWindow() && width() < needed)
        resize(needed, height());
}

QString LegendWidget::largestDisplacementText() const {
    if (largestNode == 0)
        return {};
    return QString("Largest displacement\n%1 m at node %2")
        .arg(QString::number(largestMagnitude, 'E', 3))
        .arg(largestNode);
}

QString LegendWidget::levelText(double pascals) {
    return QString::number(pascals / 1e6, 'E', 3);
}

void LegendWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.translate(10, 5);
    // The largest displacement comes first, where it stays visible when the window is short.
    const QString largest = largestDisplacementText();
    if (!largest.isEmpty()) {
        painter.drawText(QRect(0, 5, width() - 10, 36), Qt::AlignLeft | Qt::AlignTop, largest);
        painter.translate(0, 40);
    }
    painter.drawText(0, 20, "Stress (MPa)");
    painter.translate(0, 40);
    const int count = std::min<int>(bandLevels.size(), bandColours.size());
    for (int i = 0; i < count; ++i) {
        painter.setBrush(QBrush(bandColours[i], Qt::SolidPattern));
        painter.drawRect(QRect(0, 20 * i, 80, 20).adjusted(0, 0, -1, -1));
        painter.drawText(90, 20 * i + 15, levelText(bandLevels[i]));
    }
}

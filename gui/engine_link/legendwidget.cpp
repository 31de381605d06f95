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
    // Room for the largest displacement, the caption, the largest value, all thirty bands with
    // their ranges and the smallest value.
    resize(260, 40 + 40 + 20 + 5 + 20 * BandCount + 20 + 20);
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

void LegendWidget::setLevels(const QList<double>& levels, double largest) {
    bandLevels = levels;
    largestLevel = largest;
    fitTexts();
    update();
}

void LegendWidget::setLevels(const QList<double>& levels) {
    const double step = levels.size() > 1 ? levels.at(0) - levels.at(1) : 0.0;
    setLevels(levels, levels.isEmpty() ? 0.0 : levels.at(0) + step);
}

QString LegendWidget::largestText() const {
    return bandLevels.isEmpty() ? QString() : tr("largest %1").arg(levelText(largestLevel));
}

QString LegendWidget::smallestText() const {
    return bandLevels.isEmpty() ? QString() : tr("smallest %1").arg(levelText(bandLevels.last()));
}

QString LegendWidget::bandText(int band) const {
    if (band < 0 || band >= bandLevels.size())
        return {};
    const double upper = band == 0 ? largestLevel : bandLevels.at(band - 1);
    return tr("%1 to %2").arg(levelText(bandLevels.at(band)), levelText(upper));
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
    for (int band = 0; band < bandLevels.size(); ++band)
        widest = std::max(widest, 90 + metrics.horizontalAdvance(bandText(band)));
    widest = std::max({widest, metrics.horizontalAdvance(loadCaseText()),
                       metrics.horizontalAdvance(largestText()),
                       metrics.horizontalAdvance(smallestText()),
                       metrics.horizontalAdvance(headingText())});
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

void LegendWidget::setLoadCaseName(const QString& name) {
    caseName = name;
    fitTexts();
    update();
}

QString LegendWidget::headingText() const {
    return outOfDate ? tr("Stress (MPa) (out of date)") : tr("Stress (MPa)");
}

void LegendWidget::setOutOfDate(bool stale) {
    if (stale == outOfDate)
        return;
    outOfDate = stale;
    fitTexts();
    update();
}

QString LegendWidget::loadCaseText() const {
    return caseName.isEmpty() ? QString() : tr("Load case: %1").arg(caseName);
}

QString LegendWidget::levelText(double pascals) {
    return QString::number(pascals / 1e6, 'E', 3);
}

void LegendWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.translate(10, 5);
    // The load case shown comes first, then the largest displacement, where they stay visible
    // when the window is short.
    if (!caseName.isEmpty()) {
        painter.drawText(0, 15, loadCaseText());
        painter.translate(0, 20);
    }
    const QString largest = largestDisplacementText();
    if (!largest.isEmpty()) {
        painter.drawText(QRect(0, 5, width() - 10, 36), Qt::AlignLeft | Qt::AlignTop, largest);
        painter.translate(0, 40);
    }
    painter.drawText(0, 20, headingText());
    painter.translate(0, 25);
    // The largest value tops the bands and the smallest closes them; each band states its range.
    painter.drawText(0, 15, largestText());
    painter.translate(0, 20);
    const int count = std::min<int>(bandLevels.size(), bandColours.size());
    for (int i = 0; i < count; ++i) {
        painter.setBrush(QBrush(bandColours[i], Qt::SolidPattern));
        painter.drawRect(QRect(0, 20 * i, 80, 20).adjusted(0, 0, -1, -1));
        painter.drawText(90, 20 * i + 15, bandText(i));
    }
    painter.drawText(0, 20 * count + 15, smallestText());
}

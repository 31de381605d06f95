#include "engine_link/resultdisplay.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <cmath>

#include "engine_link/enginelink.h"
#include "engine_link/legendwidget.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"

namespace {
constexpr qsizetype DisplacementRecord = 48;

double doubleAt(const QByteArray& bytes, qsizetype offset) {
    return qFromLittleEndian<double>(bytes.constData() + offset);
}
} // namespace

QList<QPointF> ResultDisplay::readDisplacements(const QByteArray& bytes) {
    QList<QPointF> displacements;
    const qsizetype records = bytes.size() / DisplacementRecord;
    displacements.reserve(records);
    for (qsizetype k = 0; k < records; ++k)
        displacements.append(QPointF(doubleAt(bytes, DisplacementRecord * k),
                                     doubleAt(bytes, DisplacementRecord * k + 8)));
    return displacements;
}

QList<double> ResultDisplay::readStresses(const QByteArray& bytes) {
    QList<double> stresses;
    const qsizetype count = bytes.size() / qsizetype(sizeof(double));
    stresses.reserve(count);
    for (qsizetype k = 0; k < count; ++k)
        stresses.append(doubleAt(bytes, k * qsizetype(sizeof(double))));
    return stresses;
}

QList<double> ResultDisplay::bandLevels(double lowest, double highest) {
    const double step = (highest - lowest) / LegendWidget::BandCount;
    QList<double> levels;
    for (int k = 0; k < LegendWidget::BandCount; ++k)
        levels.append((LegendWidget::BandCount - 1 - k) * step + lowest);
    return levels;
}

int ResultDisplay::bandOf(const QList<double>& levels, double stress) {
    // Levels descend: find the first one not greater than the stress.
    const auto it = std::lower_bound(levels.cbegin(), levels.cend(), stress,
                                     [](double level, double value) { return level > value; });
    return it == levels.cend() ? int(levels.size()) - 1 : int(it - levels.cbegin());
}

QString ResultDisplay::loadDisplacements(EvolveMesh* mesh, const QByteArray& bytes, bool show) {
    if (bytes.isEmpty())
        return {};
    const QList<QPointF> displacements = readDisplacements(bytes);
    double largest = 0;
    MeshResults& results = EngineLink::of(mesh)->results();
    results.displacementOfNode.clear();
    results.largestDisplacement = 0;
    results.largestDisplacementNode = 0;
    bool finite = true;
    for (qsizetype k = 0; k < displacements.size(); ++k) {
        const QPointF& u = displacements[k];
        finite = finite && std::isfinite(u.x()) && std::isfinite(u.y());
        largest = std::max({largest, std::abs(u.x()), std::abs(u.y())});
        const double magnitude = std::hypot(u.x(), u.y());
        if (magnitude > results.largestDisplacement || results.largestDisplacementNode == 0) {
            results.largestDisplacement = magnitude;
            results.largestDisplacementNode = int(k + 1);
        }
    }
    LegendWidget::instance()->setLargestDisplacement(results.largestDisplacement,
                                                     results.largestDisplacementNode);
    double scale = largest > 0 ? LargestMove / largest : 0.0;
    // A shape that cannot be scaled to the 30 pixels is shown undeformed: drawing it with an
    // infinite factor would never end.
    QString note;
    if (!finite || !std::isfinite(largest)) {
        note = QString("The analysis gives displacements that are not finite numbers; the "
                       "structure is shown undeformed.");
    } else if (largest == 0) {
        note = QString("The analysis gives no displacement at all; the structure is shown "
                       "undeformed.");
    } else if (!std::isfinite(scale)) {
        note = QString("The largest displacement, %1 m, is too small to be drawn; the structure "
                       "is shown undeformed.")
                   .arg(largest, 0, 'g', 6);
    }
    if (!note.isEmpty())
        scale = 0.0;

    const QMap<int, int>& nodeNumberOf = mesh->nodeNumberOf();
    for (MeshNode* node : mesh->nodes()) {
        const int number = nodeNumberOf.value(node->id, 0);
        if (number < 1 || number > displacements.size())
            continue;
        results.displacementOfNode.insert(node->id, displacements[number - 1]);
        if (!note.isEmpty()) {
            node->deformedX = node->x;
            node->deformedY = node->y;
            continue;
        }
        node->deformedX = node->x + scale * displacements[number - 1].x();
        node->deformedY = node->y + scale * displacements[number - 1].y();
    }

    mesh->setDisplacementsLoaded(true);
    for (PlateItem* plate : mesh->plates()) {
        // Redraw from the new positions even when the plate already shows a deformed outline.
        plate->showDeformed(false);
        if (show)
            plate->showDeformed(true);
    }
    emit mesh->displacementLoaded(show);
    mesh->setDisplacementsShown(show);
    return note;
}

void ResultDisplay::loadStresses(EvolveMesh* mesh, const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    const QList<double> stresses = readStresses(bytes);
    QHash<int, double> stressOfPlate;
    stressOfPlate.reserve(stresses.size());
    for (qsizetype k = 0; k < stresses.size(); ++k)
        stressOfPlate[mesh->plateIdOf().value(int(k + 1), 0)] = stresses[k];
    if (stressOfPlate.isEmpty())
        return;
    const auto [lowest, highest] =
        std::minmax_element(stressOfPlate.cbegin(), stressOfPlate.cend());
    const QList<double> levels = bandLevels(*lowest, *highest);
    LegendWidget* legend = LegendWidget::instance();
    legend->setLevels(levels);

    QList<QColor> colours;
    for (int band = 0; band < LegendWidget::BandCount; ++band)
        colours.append(LegendWidget::bandColour(band));
    // A structure without any stress (no load) is shown in the lowest band, not the highest.
    const bool unstressed = *lowest == 0.0 && *highest == 0.0;
    const bool shown = mesh->areStressesShown();
    // Only plates whose colour changes are touched: a frame of a run mostly keeps its bands.
    for (PlateItem* plate : mesh->plates()) {
        const auto it = stressOfPlate.constFind(plate->id());
        if (it == stressOfPlate.cend())
            continue;
        const int band = unstressed ? LegendWidget::BandCount - 1 : bandOf(levels, it.value());
        const QColor& colour = colours[band];
        if (plate->usesResultColour() == shown && plate->resultColour() == colour)
            continue;
        plate->setResultColour(shown, colour);
    }
    EngineLink::of(mesh)->results().stressOfPlate = std::move(stressOfPlate);
    if (shown) {
        legend->show();
        emit mesh->stressLoaded(true);
    }
}

void ResultDisplay::showDisplacements(EvolveMesh* mesh, bool on) {
    const bool deformed = on && mesh->areDisplacementsLoaded();
    for (PlateItem* plate : mesh->plates())
        plate->showDeformed(deformed);
    mesh->setDisplacementsShown(deformed);
}

void ResultDisplay::showStresses(EvolveMesh* mesh, bool on) {
    for (PlateItem* plate : mesh->plates())
        plate->setResultColour(on, QColor());
    LegendWidget::instance()->setVisible(on);
    mesh->setStressesShown(on);
}

#include "engine_link/resultdisplay.h"

#include <QGraphicsScene>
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

// While the deformed shape is shown, every new result moves every plate. The scene's BSP index
// would take each plate out and put it back each time (tens of milliseconds on a large mesh);
// without an index the moves cost nothing and finding the items under a point runs through the
// list, which is fast enough for hover and clicks. Switched before the plates move away and
// after they are back, so that the index is built once, from the undeformed plates.
void indexForDeformed(EvolveMesh* mesh, bool deformed) {
    QGraphicsScene* scene = mesh->scene();
    const auto method = deformed ? QGraphicsScene::NoIndex : QGraphicsScene::BspTreeIndex;
    if (scene && scene->itemIndexMethod() != method)
        scene->setItemIndexMethod(method);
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
    return applyDisplacements(
        mesh, FrameReader::readDisplacements(bytes, FrameReader::layoutOf(mesh)), show);
}

QString ResultDisplay::applyDisplacements(EvolveMesh* mesh, FrameReader::Displacements read,
                                          bool show) {
    const QList<MeshNode*>& nodes = mesh->nodes();
    if (!read.read || read.inModel.size() != size_t(nodes.size()))
        return {};
    MeshResults& results = EngineLink::of(mesh)->results();
    results.displacementOfNode = std::move(read.displacementOfNode);
    results.largestDisplacement = read.largestDisplacement;
    results.largestDisplacementNode = read.largestDisplacementNode;
    LegendWidget::instance()->setLargestDisplacement(results.largestDisplacement,
                                                     results.largestDisplacementNode);
    for (qsizetype k = 0; k < nodes.size(); ++k) {
        if (!read.inModel[size_t(k)])
            continue;
        nodes[k]->deformedX = read.shownPositions[size_t(k)].x();
        nodes[k]->deformedY = read.shownPositions[size_t(k)].y();
    }

    mesh->setDisplacementsLoaded(true);
    if (show)
        indexForDeformed(mesh, true);
    for (PlateItem* plate : mesh->plates()) {
        // Redrawn from the new positions also when the plate already shows a deformed outline.
        if (show && plate->showsDeformed())
            plate->followDeformation();
        else
            plate->showDeformed(show);
    }
    if (!show)
        indexForDeformed(mesh, false);
    emit mesh->displacementLoaded(show);
    mesh->setDisplacementsShown(show);
    return read.note;
}

void ResultDisplay::loadStresses(EvolveMesh* mesh, const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    applyStresses(mesh, FrameReader::readStresses(bytes, FrameReader::layoutOf(mesh)));
}

int ResultDisplay::applyStresses(EvolveMesh* mesh, FrameReader::Stresses read) {
    const QList<PlateItem*>& plates = mesh->plates();
    if (!read.read || read.bandOfPlate.size() != size_t(plates.size()))
        return 0;
    LegendWidget* legend = LegendWidget::instance();
    legend->setLevels(read.levels, read.highest);

    QList<QColor> colours;
    for (int band = 0; band < LegendWidget::BandCount; ++band)
        colours.append(LegendWidget::bandColour(band));
    const bool shown = mesh->areStressesShown();
    // Only plates whose colour changes are touched: a frame of a run mostly keeps its bands.
    int changed = 0;
    for (qsizetype k = 0; k < plates.size(); ++k) {
        const int band = read.bandOfPlate[size_t(k)];
        if (band < 0)
            continue;
        PlateItem* plate = plates[k];
        const QColor& colour = colours[band];
        if (plate->usesResultColour() == shown && plate->resultColour() == colour)
            continue;
        // A colour that is not shown changes nothing on the screen.
        changed += plate->isOn() && (shown || plate->usesResultColour());
        plate->setResultColour(shown, colour);
    }
    EngineLink::of(mesh)->results().stressOfPlate = std::move(read.stressOfPlate);
    if (shown) {
        legend->show();
        emit mesh->stressLoaded(true);
    }
    return changed;
}

void ResultDisplay::showDisplacements(EvolveMesh* mesh, bool on) {
    const bool deformed = on && mesh->areDisplacementsLoaded();
    if (deformed)
        indexForDeformed(mesh, true);
    for (PlateItem* plate : mesh->plates())
        plate->showDeformed(deformed);
    if (!deformed)
        indexForDeformed(mesh, false);
    mesh->setDisplacementsShown(deformed);
}

void ResultDisplay::showStresses(EvolveMesh* mesh, bool on) {
    for (PlateItem* plate : mesh->plates())
        plate->setResultColour(on, QColor());
    LegendWidget::instance()->setVisible(on);
    mesh->setStressesShown(on);
}

void ResultDisplay::clearResults(EvolveMesh* mesh) {
    if (!mesh->areDisplacementsLoaded() && !mesh->areStressesShown() &&
        !mesh->areDisplacementsShown())
        return;
    // The numbers stay with the engine link, for a project saved once an undo has brought the
    // analysed model back; nothing of them is shown or read off the canvas meanwhile.
    showDisplacements(mesh, false);
    showStresses(mesh, false);
    mesh->setDisplacementsLoaded(false);
    emit mesh->displacementLoaded(false);
    emit mesh->stressLoaded(false);
}

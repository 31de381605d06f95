/*
 * Reads result numbers off the canvas at a scene point. One value is the stress of the plate hit
 * there, taken from the engine link's stored results and the mesh's element numbering. The other
 * is the displacement of a nearby node, matched through the node numbering. text() turns a Reading
 * into the status-bar line.
 */
#include "engine_link/resultreadout.h"

#include <QGraphicsScene>
#include <QLineF>
#include <algorithm>
#include <cmath>

#include "engine_link/enginelink.h"
#include "loads/plateitem.h"
#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"

ResultReadout::Reading ResultReadout::at(EvolveMesh* mesh, const QPointF& scenePos,
                                         double nodeReach) {
    Reading reading;
    // EngineLink::existing is used here, so a mesh that has never been linked to the engine is
    // read as having no results.
    EngineLink* link = mesh && mesh->scene() ? EngineLink::existing(mesh) : nullptr;
    if (!link)
        return reading;
    const MeshResults& results = link->results();
    if (results.stressOfPlate.isEmpty() && results.displacementOfNode.isEmpty())
        return reading;
    // Results neither shown as colours nor as the deformed shape are out of date (the model
    // changed since) or put away: nothing is read off them.
    if (!mesh->areStressesShown() && !mesh->areDisplacementsShown())
        return reading;

    // Only the first plate of this mesh in the hit list decides the stress. If that plate is off,
    // or has no stress or element number, the loop stops rather than reading a plate beneath it.
    for (QGraphicsItem* item : mesh->scene()->items(scenePos)) {
        auto* plate = qgraphicsitem_cast<PlateItem*>(item);
        if (!plate || plate->parentItem() != mesh)
            continue;
        const auto stress = results.stressOfPlate.constFind(plate->id());
        const int element = mesh->elementNumberOf().value(plate->id(), 0);
        if (!plate->isOn() || stress == results.stressOfPlate.cend() || element == 0)
            break;
        reading.element = element;
        reading.stressMPa = stress.value() / 1e6;
        reading.state = plate->isShownRemoved()            ? QStringLiteral("removed")
                        : plate->evolveMode() == NonDesign ? QStringLiteral("non-design")
                                                           : QStringLiteral("design");
        break;
    }

    const bool displaced = mesh->areDisplacementsShown();
    // The nearest node is sought on the shape as drawn, so the deformed positions are used while
    // they are shown.
    if (const MeshNode* node = mesh->nearestNode(scenePos, displaced)) {
        const double distance = QLineF(mesh->shownPosition(node), scenePos).length();
        const auto u = results.displacementOfNode.constFind(node->id);
        const double spacing = mesh->pixelNodeDistance();
        // For example, with a 20-pixel node spacing and a nodeReach of 0, the reach becomes 4
        // pixels; a nodeReach of 15 is capped at 10.
        const double reach = std::clamp(nodeReach, 0.2 * spacing, 0.5 * spacing);
        if (distance <= reach && u != results.displacementOfNode.cend()) {
            reading.node = mesh->nodeNumberOf().value(node->id, 0);
            reading.displacement = u.value();
        }
    }
    return reading;
}

QString ResultReadout::text(const Reading& reading) {
    QStringList parts;
    // The element's number stands in the status bar's "Element ID" label already.
    if (reading.element != 0)
        parts << QString("Stress %1 MPa, %2")
                     .arg(QString::number(reading.stressMPa, 'g', 4), reading.state);
    // The displacement magnitude is computed as hypot(ux, uy). It is printed with three decimals
    // in E notation, alongside both components.
    if (reading.node != 0) {
        const QPointF& u = reading.displacement;
        parts << QString("Node %1: displacement %2 m (ux %3, uy %4)")
                     .arg(reading.node)
                     .arg(QString::number(std::hypot(u.x(), u.y()), 'E', 3),
                          QString::number(u.x(), 'E', 3), QString::number(u.y(), 'E', 3));
    }
    return parts.join("   ");
}

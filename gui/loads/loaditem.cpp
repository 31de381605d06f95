/*
 * Implements the point-load arrow: a static path builder used for drawing, hit-testing and the
 * placement cursor, an outlined painter, and a double-click dialog that edits forces through an
 * undoable command. Whether the parent is an EvolveMesh decides how the stored y force maps to the
 * typed one. Loads follow their node through the attachment, and on a scene change they pass
 * themselves to the load-case hook.
 */
#include "loads/loaditem.h"

#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/editloadcommand.h"
#include "project/undostack.h"
#include "widgets/numberspinbox.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <QUndoStack>
#include <QtMath>
#include <algorithm>
#include <climits>

namespace {
// Process-wide; nextId pre-increments it, so the first id is 1.
int loadCounter = 0;
}

LoadItem::LoadItem(int id, QGraphicsItem* parent) : QAbstractGraphicsShapeItem(parent), loadId(id) {
    setPen(Qt::NoPen);
    setBrush(QBrush(Qt::green));
    setFlag(ItemIsMovable, true);
    setZValue(7);
}

LoadItem::~LoadItem() {
    attachment.detach(this);
}

int LoadItem::nextId() {
    return ++loadCounter;
}

QPainterPath LoadItem::arrowPath(double fx, double fy, int size) {
    QPainterPath head;
    head.moveTo(32, 0);
    head.lineTo(15, -5);
    head.lineTo(15, 5);
    head.closeSubpath();
    QPainterPath shaft;
    shaft.addRect(0, -1, 27, 2);
    QPainterPath arrow = head.united(shaft);
    arrow.setFillRule(Qt::WindingFill);

    // Scale first, then rotate, then move the tail to (32, 32).
    QTransform transform;
    // QTransform applies the last call first: each point is scaled, then rotated, then translated.
    // Example: fx 0, fy 1 and size 32 give -90 degrees, so the tip (32, 0) goes to (0, -32) and
    // then to (32, 0), straight above the tail on screen.
    transform.translate(AnchorOffset, AnchorOffset);
    // Negating the angle makes a positive fy point up, since screen y points down.
    transform.rotateRadians(-std::atan2(fy, fx));
    transform.scale(size / 32.0, size / 32.0);
    QPainterPath mapped = transform.map(arrow);
    mapped.setFillRule(Qt::WindingFill);
    return mapped;
}

QCursor LoadItem::arrowCursor(double fx, double fy, const QColor& colour) {
    // With size 30, the tip and its rim stay inside the 64 x 64 pixmap while the tail sits at its
    // centre (32, 32).
    QPixmap pixmap(2 * 32, 2 * 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Outlined like the arrows of the loads, to stand out on every plate colour.
    paintOutlined(&painter, arrowPath(fx, fy, 30), colour);
    painter.end();
    return QCursor(pixmap, 32, 32);
}

QRectF LoadItem::boundingRect() const {
    // Two units more on every side for the rim around the arrow's tip.
    return QRectF(AnchorOffset - arrowRadius, AnchorOffset - arrowRadius, 2 * arrowRadius,
                  2 * arrowRadius)
        .adjusted(-2, -2, 2, 2);
}

QPainterPath LoadItem::shape() const {
    return arrow();
}

double LoadItem::typedYForce() const {
    // Example: a scene-level item holding yforce -5 reports 5, and a mesh copy holding 5 also
    // reports 5.
    return qgraphicsitem_cast<EvolveMesh*>(parentItem()) ? yforce : -yforce;
}

void LoadItem::setTypedForces(double x, double y) {
    setForces(x, qgraphicsitem_cast<EvolveMesh*>(parentItem()) ? y : -y);
}

QPainterPath LoadItem::arrow() const {
    return arrowPath(xforce, typedYForce(), static_cast<int>(arrowRadius));
}

void LoadItem::paintOutlined(QPainter* painter, const QPainterPath& arrows, const QBrush& fill) {
    QPen rim(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    rim.setCosmetic(true);
    painter->setPen(rim);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(arrows);
    QPen outline(Qt::black, 1);
    outline.setCosmetic(true);
    painter->setPen(outline);
    painter->setBrush(fill);
    painter->drawPath(arrows);
}

void LoadItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    paintOutlined(painter, arrow(), brush());
}

void LoadItem::highlight(bool on) {
    if (on && !highlighted) {
        // The flag keeps repeated calls from darkening or lightening the brush more than once.
        setBrush(QBrush(brush().color().darker(150)));
        highlighted = true;
    } else if (!on && highlighted) {
        setBrush(QBrush(brush().color().lighter(150)));
        highlighted = false;
    }
}

void LoadItem::setRadius(double r) {
    // This is announced before the radius changes, because boundingRect depends on the radius.
    prepareGeometryChange();
    arrowRadius = r;
}

void LoadItem::attachTo(MeshNode* node, EvolveMesh* mesh) {
    attachment.attach(this, node, mesh);
}

QVariant LoadItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    attachment.followChange(this, change);
    // This change also fires on removal; enteredScene runs the hook only when the item still has a
    // scene.
    if (change == ItemSceneHasChanged)
        LoadCaseTag::enteredScene(this);
    return QAbstractGraphicsShapeItem::itemChange(change, value);
}

LoadItem* LoadItem::copyForMesh(int id) const {
    auto* copy = new LoadItem(id);
    copy->xforce = xforce;
    // Scene items hold y negated, while the copy holds it as typed.
    copy->yforce = -yforce;
    copy->accelx = accelx;
    copy->accely = accely;
    // Example: radius 20 becomes 32, and radius 48 stays 48.
    copy->setRadius(std::max(32.0, arrowRadius));
    copy->setPos(pos());
    copy->setLoadCase(loadCase());
    return copy;
}

void LoadItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    QAbstractGraphicsShapeItem::mouseDoubleClickEvent(event);
    // Only a left double-click opens the dialog; the base handler has already run for any button.
    if (event->button() != Qt::LeftButton)
        return;
    setFlag(ItemIsMovable, false);
    QDialog dialog(QApplication::activeWindow());
    auto* layout = new QFormLayout(&dialog);
    auto makeSpin = [&dialog](double value) {
        auto* spin = new NumberSpinBox(&dialog);
        spin->setSuffix(QStringLiteral(" N"));
        // The range matches that of a 32-bit int.
        spin->setRange(-2147483647.0, 2147483647.0);
        spin->setValue(value);
        return spin;
    };
    NumberSpinBox* xSpin = makeSpin(xforce);
    NumberSpinBox* ySpin = makeSpin(typedYForce());
    layout->addRow(QStringLiteral("Force-X"), xSpin);
    layout->addRow(QStringLiteral("Force-Y"), ySpin);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    NumberSpinBox::guard(buttons);
    // A load of zero in both directions is no load: keep the old values then.
    if (dialog.exec() == QDialog::Accepted && (xSpin->value() != 0.0 || ySpin->value() != 0.0) &&
        (xSpin->value() != xforce || ySpin->value() != typedYForce()))
        applicationUndoStack()->push(new EditLoadCommand(this, xSpin->value(), ySpin->value()));
    // Nothing changes on cancel, on an all-zero entry, or when both values equal the current typed
    // ones. Otherwise the edit goes onto the undo stack.
    setFlag(ItemIsMovable, true);
}

/*
 * Holds the behaviour the three shape classes share. Highlighting keeps the scene's selection list
 * and the brush in step, the evolve mode sets the region kind and its colours, and a shape leaving
 * its scene drops its highlight. shapeBase() turns a graphics item back into its BaseItem by
 * checking type().
 */
#include "baseitem.h"

#include "evolveellipse.h"
#include "evolvepolygon.h"
#include "evolverectangle.h"

#include <QBrush>
#include <QGraphicsScene>
#include <QPen>

BaseItem::~BaseItem() = default;

void BaseItem::applyHighlight(QAbstractGraphicsShapeItem* self, bool on) {
    if (!selection)
        return;
    // The flag makes repeated calls harmless: a second highlight neither appends the item twice
    // nor darkens it again. darker(200) halves the colour's value and lighter(200) doubles it, so
    // a value of 100 goes to 50 and back to 100.
    if (on && !highlighted) {
        selection->append(self);
        self->setBrush(QBrush(self->brush().color().darker(200), Qt::SolidPattern));
        highlighted = true;
    } else if (!on && highlighted) {
        selection->removeOne(self);
        self->setBrush(QBrush(self->brush().color().lighter(200), Qt::SolidPattern));
        highlighted = false;
    }
}

void BaseItem::applyEvolveMode(QAbstractGraphicsShapeItem* self, int kind) {
    // The highlight is removed first; otherwise a later lighter() would brighten the new brush set
    // below instead of undoing a darkening.
    applyHighlight(self, false);
    mode = kind;
    switch (kind) {
    case Design:
        self->setBrush(QBrush(Qt::darkGreen, Qt::SolidPattern));
        self->setPen(Qt::NoPen);
        break;
    case NonDesign:
        self->setBrush(QBrush(QColor(255, 160, 0), Qt::SolidPattern));
        self->setPen(Qt::NoPen);
        break;
    case Subtraction:
        self->setBrush(QBrush(Qt::white, Qt::SolidPattern));
        self->setPen(QPen(QBrush(Qt::black), 0, Qt::DashLine));
        break;
    default:
        // An unknown kind is kept as a number; the appearance stays as it was.
        break;
    }
}

void BaseItem::leaveSelectionWhenRemoved(QAbstractGraphicsShapeItem* self,
                                         QGraphicsItem::GraphicsItemChange change,
                                         const QVariant& value) {
    // Removal arrives as ItemSceneChange with a null new scene; a move into another scene keeps
    // the highlight.
    if (change == QGraphicsItem::ItemSceneChange && !value.value<QGraphicsScene*>())
        applyHighlight(self, false);
}

BaseItem* shapeBase(QGraphicsItem* item) {
    if (!item)
        return nullptr;
    // The cast goes through the concrete class because BaseItem is a second base, so its part of
    // the object does not start at the QGraphicsItem address.
    switch (item->type()) {
    case EvolveEllipse::Type:
        return static_cast<EvolveEllipse*>(item);
    case EvolveRectangle::Type:
        return static_cast<EvolveRectangle*>(item);
    case EvolvePolygon::Type:
        return static_cast<EvolvePolygon*>(item);
    default:
        return nullptr;
    }
}

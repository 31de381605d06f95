/*
 * Draws a node constraint from a fixed-support marker: bit 1 of the freedom kind draws it
 * unrotated, bit 2 draws it turned a quarter, so kind 3 shows both. The item follows a mesh node
 * through its attachment, which itemChange keeps informed and the destructor detaches. A
 * double-click opens a modal dialog whose choice becomes the new kind. After that choice, a
 * mesh-parented item also marks the model changed.
 */
#include "loads/freedomitem.h"

#include "mesh/evolvemesh.h"
#include "mesh/meshnode.h"
#include "project/undostack.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Shared by every FreedomItem; nextId pre-increments it, so the first id is 1.
int freedomCounter = 0;
const QString fixedMarker = QStringLiteral(":/Strukta/Resources/fixed.png");
} // namespace

FreedomItem::FreedomItem(int id, QGraphicsItem* parent)
    : QAbstractGraphicsShapeItem(parent), freedomId(id) {
    setFlags(ItemIsMovable);
    setZValue(7);
}

FreedomItem::~FreedomItem() {
    attachment.detach(this);
}

int FreedomItem::nextId() {
    return ++freedomCounter;
}

QPixmap FreedomItem::icon(int freedom) {
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    const QPixmap marker(fixedMarker);
    QPainter painter(&pixmap);
    // Markers are placed relative to (11, 6), the pivot of the quarter turn and the cursor's hot
    // spot. Drawing at (-11, -6) puts the unrotated marker at the pixmap's corner. Kind 0 yields
    // an empty, transparent pixmap.
    painter.translate(11, 6);
    if (freedom & 1)
        painter.drawPixmap(-11, -6, marker);
    if (freedom & 2) {
        // The rotation is about (11, 6), so the second marker swings around the same point as the
        // first. The one-unit shift is along the rotated x axis.
        painter.rotate(-90);
        painter.translate(-1, 0);
        painter.drawPixmap(-11, -6, marker);
    }
    return pixmap;
}

QCursor FreedomItem::cursor(int freedom) {
    return QCursor(icon(freedom), 11, 6);
}

QRectF FreedomItem::boundingRect() const {
    // The symbol with its one-unit white rim.
    return QRectF(-12.5, -7.5, 20.5, 20.5);
}

void FreedomItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QImage image = icon(freedomKind).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (highlighted) {
        QPainter shade(&image);
        // SourceAtop darkens only the pixels the symbol covers and leaves the transparent
        // background as it is.
        shade.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        shade.fillRect(QRect(0, 0, 17, 17), QColor(0, 0, 0, 100));
    }
    // A white rim around the symbol keeps it visible on every plate colour.
    QImage rim = image;
    {
        QPainter white(&rim);
        // SourceIn keeps each pixel's alpha and makes its colour white, giving a white silhouette
        // of the symbol.
        white.setCompositionMode(QPainter::CompositionMode_SourceIn);
        white.fillRect(rim.rect(), Qt::white);
    }
    // The silhouette is drawn one pixel off in each of four directions under the symbol, which
    // forms the rim.
    for (const QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
        painter->drawImage(QPointF(-11, -6) + offset, rim);
    painter->drawImage(QPointF(-11, -6), image);
}

void FreedomItem::highlight(bool on) {
    highlighted = on;
    update();
}

void FreedomItem::attachTo(MeshNode* node, EvolveMesh* mesh) {
    attachment.attach(this, node, mesh);
}

QVariant FreedomItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    attachment.followChange(this, change);
    return QAbstractGraphicsShapeItem::itemChange(change, value);
}

FreedomItem* FreedomItem::copyForMesh() const {
    auto* copy = new FreedomItem(freedomId);
    copy->freedomKind = freedomKind;
    copy->setPos(pos());
    return copy;
}

void FreedomItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    QAbstractGraphicsShapeItem::mouseDoubleClickEvent(event);
    // The item is not movable while the modal dialog runs. Movability comes back after exec
    // whether or not the dialog was accepted.
    setFlag(ItemIsMovable, false);
    QDialog dialog(QApplication::activeWindow());
    auto* layout = new QVBoxLayout(&dialog);
    const QStringList texts = {QStringLiteral("X - displacement fixed"),
                               QStringLiteral("Y - displacement fixed"),
                               QStringLiteral("All displacements fixed")};
    QList<QRadioButton*> buttons;
    for (int i = 0; i < texts.size(); ++i) {
        auto* button = new QRadioButton(texts.at(i), &dialog);
        // Button i stands for kind i + 1 (1 X, 2 Y, 3 all); any other kind leaves every button
        // unchecked.
        button->setChecked(freedomKind == i + 1);
        layout->addWidget(button);
        buttons.append(button);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(box);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    setFlag(ItemIsMovable, true);
    if (!accepted)
        return;
    for (int i = 0; i < buttons.size(); ++i) {
        // If no button is checked, the kind stays as it was.
        if (buttons.at(i)->isChecked())
            setFreedom(i + 1);
    }
    markDesignChanged();
    if (auto* mesh = qgraphicsitem_cast<EvolveMesh*>(parentItem()))
        mesh->setModelChanged(true);
}

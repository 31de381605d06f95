/*
 * Saves the scene as a picture. fileName() settles the name, and save() renders the scene
 * rectangle onto a white pixmap of the same size in scene units.
 */
#include "canvasimage.h"

#include <QFileInfo>
#include <QGraphicsScene>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>

QString CanvasImage::fileName(const QString& chosen) {
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    if (suffix == QLatin1String("png") || suffix == QLatin1String("bmp"))
        return chosen;
    QString name = chosen;
    // The pattern matches from the first run of dots that has no slash after it to the end of the
    // name: "plan.jpg" becomes "plan.png" and "a.b.c" becomes "a.png".
    name.replace(QRegularExpression(QStringLiteral("\\.+[^/]*$")), QStringLiteral(".png"));
    return name;
}

bool CanvasImage::save(QGraphicsScene* scene, const QString& chosen) {
    const QString name = fileName(chosen);
    const QRectF area = scene->sceneRect();
    QPixmap pixmap(qRound(area.width()), qRound(area.height()));
    pixmap.fill(Qt::white);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        scene->render(&painter, QRectF(pixmap.rect()), area, Qt::KeepAspectRatio);
    }
    // A name without a suffix keeps its name and is written as PNG.
    const bool bmp = QFileInfo(name).suffix().toLower() == QLatin1String("bmp");
    return pixmap.save(name, bmp ? "BMP" : "PNG");
}

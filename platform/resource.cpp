/*
 * Loads compiled-in images by name, an SVG file taking precedence over a PNG one, and keeps each
 * loaded image in QPixmapCache under a prefixed key.
 */
#include "resource.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

// "vemba2/NAME" is the compiled-in file ":/vemba2/NAME.svg" or
// ":/vemba2/NAME.png" (pics/). SVG is drawn at the size its document gives.
QPixmap Resource::loadPixmap(const QString &name)
{
    if (name.isEmpty())
        return QPixmap();
    const QString key = QLatin1String("vemba2-resource:") + name;
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;

    const QString base = QLatin1String(":/") + name;
    const QString svg = base + QLatin1String(".svg");
    const QString png = base + QLatin1String(".png");
    if (QFile::exists(svg)) {
        QSvgRenderer renderer(svg);
        if (renderer.isValid()) {
            QSize size = renderer.defaultSize();
            // An SVG document that gives no size is drawn at 32 by 32.
            if (size.isEmpty())
                size = QSize(32, 32);
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            pixmap = QPixmap::fromImage(image);
        }
    } else if (QFile::exists(png)) {
        pixmap.load(png);
    }
    // A name that loads nothing is not cached, so it is looked up again on every call.
    if (!pixmap.isNull())
        QPixmapCache::insert(key, pixmap);
    return pixmap;
}

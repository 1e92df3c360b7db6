/*
 * Gives a file's MIME type, matched by extension only, and a 14-pixel icon for it. pixmap() asks
 * the icon theme for the type's icon name, then for its generic icon name, and draws a tinted
 * sheet when neither gives a pixmap. The result is cached per type, and the cache is cleared when
 * the application object goes away.
 */
#include "doclnk.h"

#include <QCoreApplication>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int iconSize = 14;

// A sheet with a folded corner, tinted by the kind of document.
QPixmap drawnIcon(const QString &type)
{
    // Grey for any unmatched type. audio/x-mpegurl starts with audio/ and takes the audio tint, so
    // the mpegurl and scpls checks only catch types outside audio/.
    QColor tint(0x80, 0x80, 0x80);
    if (type.startsWith(QLatin1String("audio/")))
        tint = QColor(0x2a, 0x6e, 0xd8);
    else if (type.startsWith(QLatin1String("video/")))
        tint = QColor(0xd0, 0x3a, 0x2a);
    else if (type.startsWith(QLatin1String("inode/directory")))
        tint = QColor(0xd8, 0xa0, 0x20);
    else if (type.contains(QLatin1String("mpegurl")) || type.contains(QLatin1String("scpls")))
        tint = QColor(0x2a, 0x9a, 0x4a);

    QImage image(iconSize, iconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath sheet;
    // Half-pixel coordinates put the 1-pixel pen on whole pixels, so the antialiased outline stays
    // sharp.
    sheet.moveTo(2.5, 0.5);
    sheet.lineTo(8.5, 0.5);
    sheet.lineTo(11.5, 3.5);
    sheet.lineTo(11.5, 13.5);
    sheet.lineTo(2.5, 13.5);
    sheet.closeSubpath();
    p.fillPath(sheet, Qt::white);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.drawPath(sheet);
    p.drawLine(QPointF(8.5, 0.5), QPointF(8.5, 3.5));
    p.drawLine(QPointF(8.5, 3.5), QPointF(11.5, 3.5));
    p.fillRect(QRectF(4, 6, 6, 6), tint);
    p.end();
    return QPixmap::fromImage(image);
}

} // namespace

DocLnk::DocLnk(const QString &file)
    : m_file(file)
{
    static const QMimeDatabase db;
    // Matched on the name alone, so the file need not exist; an unknown extension gives
    // application/octet-stream.
    m_type = db.mimeTypeForFile(file, QMimeDatabase::MatchExtension).name();
}

QString DocLnk::file() const
{
    return m_file;
}

QString DocLnk::type() const
{
    return m_type;
}

namespace {

// Per type. Emptied with the application object: pixmaps must not outlive it.
QHash<QString, QPixmap> *iconCache()
{
    static QHash<QString, QPixmap> *cache = nullptr;
    if (!cache) {
        cache = new QHash<QString, QPixmap>;
        // The hash itself is never deleted; only its pixmaps are dropped.
        qAddPostRoutine([] { iconCache()->clear(); });
    }
    return cache;
}

} // namespace

QPixmap DocLnk::pixmap() const
{
    QHash<QString, QPixmap> &cache = *iconCache();
    const auto it = cache.constFind(m_type);
    if (it != cache.cend())
        return *it;

    static const QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForName(m_type);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    QPixmap pm = icon.isNull() ? QPixmap() : icon.pixmap(iconSize, iconSize);
    if (pm.isNull())
        pm = drawnIcon(m_type);
    // The drawn fallback is cached too, so the theme is asked once per type.
    cache.insert(m_type, pm);
    return pm;
}

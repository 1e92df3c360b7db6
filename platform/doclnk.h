#pragma once

#include <QPixmap>
#include <QString>

// A document link: a file's MIME type and a small icon for it.
class DocLnk
{
public:
    explicit DocLnk(const QString &file);

    QString file() const;
    // The MIME type by file name, such as "audio/mpeg" or "video/x-msvideo".
    QString type() const;
    // A small (14 x 14) icon for the type.
    QPixmap pixmap() const;

private:
    QString m_file;
    QString m_type;
};

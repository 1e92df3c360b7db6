#include "filenames.h"

#include <QFile>

#include <dirent.h>

QList<QByteArray> FileNames::undecodable(const QString &folder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (QFile::encodeName(QFile::decodeName(name)) != name)
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

QList<QByteArray> FileNames::undecodableAs(const QString &folder, const QString &name)
{
    QList<QByteArray> found;
    if (!name.contains(QChar::ReplacementCharacter))
        return found;
    for (const QByteArray &raw : undecodable(folder)) {
        if (QFile::decodeName(raw) == name)
            found.append(raw);
    }
    return found;
}

QString FileNames::printable(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (u >= 0x20 && u < 0x7f && u != '\\')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}

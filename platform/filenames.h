#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// File names as the file system holds them: bytes. Qt carries names as text
// decoded from UTF-8, so a name that is not valid UTF-8 (a Latin-1 "caf\xe9",
// stray bytes) comes out with U+FFFD in it and names no file any more; such
// names cannot be handed on, only found and reported.
class FileNames
{
public:
    // The entries of a folder that QDir lists with Files | Dirs |
    // NoDotAndDotDot - no hidden entry, no device, pipe, socket or broken
    // link - in the folder's own order, in one
    // reading of it; every name the text form cannot give back goes into
    // *undecodable instead, whatever it is.
    static QStringList entries(const QString &folder, QList<QByteArray> *undecodable);
    // The names in folder that the text form cannot give back, as bytes.
    static QList<QByteArray> undecodable(const QString &folder);
    // Those of them whose text form (with U+FFFD) is name.
    static QList<QByteArray> undecodableAs(const QString &folder, const QString &name);
    // The bytes for a message: printable ASCII as it is, anything else as \xHH.
    static QString printable(const QByteArray &bytes);
};

#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The text of a configuration file: groups of key/value entries to bytes and
// back. Any QString a key, value or group name holds comes back exactly.
class ConfigText
{
public:
    using Groups = QMap<QString, QMap<QString, QString>>;

    // Never fails: lines that do not read are skipped.
    static Groups parse(const QByteArray &bytes);
    static QByteArray serialize(const Groups &groups);
};

#pragma once

#include "datafile.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// A named configuration file: $HOME/Settings/<name>.conf, "[Group]" lines and
// "key = value" lines in UTF-8. Changes are written when the object goes away
// or on flush(), atomically; the old file is never lost on a failed write.
// A file that exists but could not be read whole is never written: its
// entries read as defaults, and it stays as it was.
class Config
{
public:
    enum Domain { File, User };

    // User: name is a bare name under the settings folder; File: name is a path.
    explicit Config(const QString &name, Domain domain = User);
    ~Config();

    Config(const Config &) = delete;
    Config &operator=(const Config &) = delete;

    static QString configFile(const QString &name, Domain domain = User);

    // True when the file could be read.
    bool isValid() const;
    // The file exists but could not be read whole (no permission, a loop of
    // links, an I/O error, larger than the bound, not a regular file): no
    // write touches it.
    bool isKept() const;
    // Why a kept file could not be read: the system's words ("Permission
    // denied"), "larger than 16 MiB" or "not a regular file"; empty otherwise.
    QString readError() const;
    QString fileName() const;
    bool hasKey(const QString &key) const;
    bool hasGroup(const QString &group) const;

    void setGroup(const QString &group);
    QString group() const;

    QString readEntry(const QString &key, const QString &deflt = QString()) const;
    int readNumEntry(const QString &key, int deflt = 0) const;
    bool readBoolEntry(const QString &key, bool deflt = false) const;
    QStringList readListEntry(const QString &key, QChar sep) const;

    void writeEntry(const QString &key, const QString &value);
    void writeEntry(const QString &key, const char *value);
    void writeEntry(const QString &key, int num);
    void writeEntry(const QString &key, bool b);
    void writeEntry(const QString &key, const QStringList &list, QChar sep);
    void removeEntry(const QString &key);
    void clearGroup();

    // Writes pending changes now. False (and a warning line) when the file
    // could not be written; the old file then stays as it was. Always false
    // with pending changes to a kept file, which is not written at all.
    bool flush();
    // The result of the last write; true when nothing was written yet.
    bool lastWriteOk() const;
    // Why the last write failed, in the system's words ("Permission denied",
    // "No space left on device"), or why a kept file was not written;
    // empty after a write that succeeded.
    QString lastWriteError() const;

private:
    void read();
    void keep(const DataFile::Contents &contents);

    QString m_file;
    QString m_group;
    QMap<QString, QMap<QString, QString>> m_groups;
    bool m_valid = false;
    bool m_kept = false;
    QString m_readError;
    bool m_changed = false;
    bool m_lastWriteOk = true;
    QString m_lastWriteError;
    // The last write failed and nothing changed since: the destructor does
    // not try (and warn) again.
    bool m_failedUnchanged = false;
    // This object's own changes since the last write, per group and key; no
    // value stands for a removed entry. flush() applies them to the file as
    // it is on disk then, so entries written meanwhile by others survive.
    QMap<QString, QMap<QString, std::optional<QString>>> m_pending;
};

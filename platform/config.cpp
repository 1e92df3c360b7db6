#include "config.h"

#include "configtext.h"
#include "datafile.h"
#include "qpeapplication.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Far more than any configuration holds; keeps a stray large file from being
// read without end.
constexpr qint64 maxFileSize = 16 * 1024 * 1024;

using Groups = ConfigText::Groups;

// A decimal whole number and nothing else: QString::toInt alone stops at an
// embedded NUL and would take "2\0junk" for 2.
int wholeNumber(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    if (t.contains(QChar(0))) {
        *ok = false;
        return 0;
    }
    return t.toInt(ok, 10);
}

} // namespace

Config::Config(const QString &name, Domain domain)
    : m_file(configFile(name, domain))
{
    read();
}

Config::~Config()
{
    // A write that failed was reported then; only later changes are tried again.
    if (m_changed && !m_failedUnchanged)
        flush();
}

QString Config::configFile(const QString &name, Domain domain)
{
    if (domain == File)
        return name;
    return QPEApplication::settingsDir() + QLatin1Char('/') + name + QLatin1String(".conf");
}

void Config::read()
{
    m_groups.clear();
    m_valid = false;
    m_kept = false;
    m_readError.clear();
    const DataFile::Contents contents = DataFile::read(m_file, maxFileSize);
    if (contents.status == DataFile::Read) {
        m_groups = ConfigText::parse(contents.bytes);
        m_valid = true;
    } else if (contents.status != DataFile::Missing) {
        keep(contents);
    }
}

// What was not read is not known: a write from the entries read would put
// the defaults in place of the user's.
void Config::keep(const DataFile::Contents &contents)
{
    m_kept = true;
    if (contents.status == DataFile::Cut)
        m_readError = QStringLiteral("larger than %1 MiB").arg(maxFileSize / (1024 * 1024));
    else if (contents.error.isEmpty())
        m_readError = QStringLiteral("could not be read");
    else
        m_readError = contents.error;
    qWarning("Config: %s could not be read whole (%s); it is left as it was", qPrintable(m_file),
             qPrintable(m_readError));
}

bool Config::isValid() const
{
    return m_valid;
}

bool Config::isKept() const
{
    return m_kept;
}

QString Config::readError() const
{
    return m_readError;
}

QString Config::fileName() const
{
    return m_file;
}

bool Config::hasKey(const QString &key) const
{
    const auto g = m_groups.constFind(m_group);
    return g != m_groups.cend() && g->contains(key);
}

bool Config::hasGroup(const QString &group) const
{
    return m_groups.contains(group);
}

void Config::setGroup(const QString &group)
{
    m_group = group;
}

QString Config::group() const
{
    return m_group;
}

QString Config::readEntry(const QString &key, const QString &deflt) const
{
    const auto g = m_groups.constFind(m_group);
    if (g == m_groups.cend())
        return deflt;
    const auto e = g->constFind(key);
    return e == g->cend() ? deflt : *e;
}

int Config::readNumEntry(const QString &key, int deflt) const
{
    if (!hasKey(key))
        return deflt;
    bool ok = false;
    const int n = wholeNumber(readEntry(key), &ok);
    return ok ? n : deflt;
}

bool Config::readBoolEntry(const QString &key, bool deflt) const
{
    if (!hasKey(key))
        return deflt;
    const QString v = readEntry(key).trimmed();
    bool ok = false;
    const int n = wholeNumber(v, &ok);
    if (ok)
        return n != 0;
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return deflt;
}

QStringList Config::readListEntry(const QString &key, QChar sep) const
{
    const QString v = readEntry(key);
    if (v.isEmpty())
        return QStringList();
    return v.split(sep);
}

void Config::writeEntry(const QString &key, const QString &value)
{
    auto &entries = m_groups[m_group];
    const auto e = entries.constFind(key);
    // A null QString is stored as the empty text: the file cannot tell them apart.
    const QString stored = value.isNull() ? QString(QLatin1String("")) : value;
    if (e != entries.cend() && *e == stored)
        return;
    entries.insert(key, stored);
    m_pending[m_group].insert(key, stored);
    m_changed = true;
    m_failedUnchanged = false;
}

void Config::writeEntry(const QString &key, const char *value)
{
    writeEntry(key, QString::fromUtf8(value));
}

void Config::writeEntry(const QString &key, int num)
{
    writeEntry(key, QString::number(num));
}

void Config::writeEntry(const QString &key, bool b)
{
    writeEntry(key, QString(b ? QLatin1String("1") : QLatin1String("0")));
}

void Config::writeEntry(const QString &key, const QStringList &list, QChar sep)
{
    writeEntry(key, list.join(sep));
}

void Config::removeEntry(const QString &key)
{
    auto g = m_groups.find(m_group);
    if (g == m_groups.end() || !g->contains(key))
        return;
    g->remove(key);
    m_pending[m_group].insert(key, std::nullopt);
    m_changed = true;
    m_failedUnchanged = false;
}

void Config::clearGroup()
{
    const auto g = m_groups.constFind(m_group);
    if (g == m_groups.cend() || g->isEmpty())
        return;
    for (auto it = g->cbegin(); it != g->cend(); ++it)
        m_pending[m_group].insert(it.key(), std::nullopt);
    m_groups.remove(m_group);
    m_changed = true;
    m_failedUnchanged = false;
}

bool Config::flush()
{
    if (!m_changed)
        return true;

    // Another program may have changed the file since it was read: start
    // from what is on disk now and apply only this object's own changes.
    // A file that cannot be read whole now is left alone as well.
    Groups merged;
    if (!m_kept) {
        const DataFile::Contents current = DataFile::read(m_file, maxFileSize);
        if (current.status == DataFile::Read)
            merged = ConfigText::parse(current.bytes);
        else if (current.status != DataFile::Missing)
            keep(current);
    }
    if (m_kept) {
        m_lastWriteOk = false;
        m_lastWriteError = QStringLiteral("not written: it could not be read whole (%1)").arg(m_readError);
        m_failedUnchanged = true;
        return false;
    }
    for (auto g = m_pending.cbegin(); g != m_pending.cend(); ++g) {
        for (auto e = g->cbegin(); e != g->cend(); ++e) {
            if (e.value())
                merged[g.key()].insert(e.key(), *e.value());
            else if (merged.contains(g.key()))
                merged[g.key()].remove(e.key());
        }
        if (merged.contains(g.key()) && merged.value(g.key()).isEmpty())
            merged.remove(g.key());
    }

    // A folder that cannot be made fails the write itself, which then says
    // why in the system's words ("Not a directory", "Permission denied").
    QString error;
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    if (!DataFile::write(m_file, ConfigText::serialize(merged), &error) && error.isEmpty())
        error = QStringLiteral("not written");

    m_lastWriteOk = error.isEmpty();
    m_lastWriteError = error;
    if (!m_lastWriteOk) {
        qWarning("Config: could not write %s: %s", qPrintable(m_file), qPrintable(error));
        m_failedUnchanged = true;
        return false;
    }
    m_groups = merged;
    m_pending.clear();
    m_changed = false;
    m_valid = true;
    return true;
}

bool Config::lastWriteOk() const
{
    return m_lastWriteOk;
}

QString Config::lastWriteError() const
{
    return m_lastWriteError;
}

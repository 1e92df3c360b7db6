#include "config.h"

#include "qpeapplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// The file's text, UTF-8 without a byte-order mark:
//
//   [Group]
//   key = value
//
// Entries before the first group line belong to the group "". On reading,
// blank lines, lines starting with '#' or ';', and lines that are neither a
// group line nor hold a '=' are skipped. Blanks (space, tab) around the key,
// after the '=' and at the end of the line are not part of the entry.
//
// So that every QString comes back exactly, keys, values and group names are
// written with these escapes (a backslash before any other character stands
// for that character):
//   \\  backslash        \n  newline         \r  carriage return
//   \t  tab              \s  a blank at the start or end of the text
//   \uHHHH  any other control character (below U+0020, U+007F) and a UTF-16
//           code unit that is not part of a surrogate pair
// Keys also escape '=' as \= and a leading '[', '#' or ';'; group names
// escape ']' as \].
// Numbers are decimal, booleans 0 or 1; readBoolEntry also takes true/false.

namespace {

enum class Part { Key, Value, Group };

QString hex4(ushort u)
{
    return QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
}

QString escape(const QString &text, Part part)
{
    QString out;
    out.reserve(text.size() + 8);
    const int n = text.size();
    int lead = 0;
    while (lead < n && text.at(lead) == QLatin1Char(' '))
        ++lead;
    int trail = n;
    while (trail > lead && text.at(trail - 1) == QLatin1Char(' '))
        --trail;
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        if (c == QLatin1Char(' ') && (i < lead || i >= trail)) {
            out += QLatin1String("\\s");
        } else if (c == QLatin1Char('\\')) {
            out += QLatin1String("\\\\");
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
        } else if (c == QLatin1Char('\r')) {
            out += QLatin1String("\\r");
        } else if (c == QLatin1Char('\t')) {
            out += QLatin1String("\\t");
        } else if (u < 0x20 || u == 0x7f) {
            out += hex4(u);
        } else if (c.isHighSurrogate()) {
            if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                out += c;
                out += text.at(++i);
            } else {
                out += hex4(u);
            }
        } else if (c.isLowSurrogate()) {
            out += hex4(u);
        } else if (part == Part::Key && c == QLatin1Char('=')) {
            out += QLatin1String("\\=");
        } else if (part == Part::Key && i == 0
                   && (c == QLatin1Char('[') || c == QLatin1Char('#') || c == QLatin1Char(';'))) {
            out += QLatin1Char('\\');
            out += c;
        } else if (part == Part::Group && c == QLatin1Char(']')) {
            out += QLatin1String("\\]");
        } else {
            out += c;
        }
    }
    return out;
}

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (i + 1 >= n) {
            out += c;   // a lone backslash at the end stands for itself
            break;
        }
        const QChar e = text.at(++i);
        switch (e.unicode()) {
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 's': out += QLatin1Char(' '); break;
        case 'u': {
            int value = 0;
            bool ok = i + 4 < n;
            for (int k = 1; ok && k <= 4; ++k) {
                const int h = hexValue(text.at(i + k));
                ok = h >= 0;
                value = value * 16 + h;
            }
            if (ok) {
                out += QChar(ushort(value));
                i += 4;
            } else {
                out += e;   // broken escape: keep what is there
            }
            break;
        }
        default:
            out += e;
            break;
        }
    }
    return out;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

QStringView trimBlanks(QStringView s)
{
    int b = 0;
    int e = int(s.size());
    while (b < e && isBlank(s.at(b)))
        ++b;
    while (e > b && isBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// Ends at the first '=' that no backslash escapes; -1 when there is none.
int findSeparator(QStringView line)
{
    for (int i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('\\'))
            ++i;
        else if (line.at(i) == QLatin1Char('='))
            return i;
    }
    return -1;
}

// Far more than any configuration holds; keeps a device or a stray large file
// from being read without end.
constexpr qint64 maxFileSize = 16 * 1024 * 1024;

using Groups = QMap<QString, QMap<QString, QString>>;

Groups parse(const QByteArray &bytes)
{
    Groups groups;
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    QString group;
    const QStringView all(text);
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = all.size();
        const QStringView line = trimBlanks(all.mid(start, end - start));
        start = end + 1;
        if (line.isEmpty() || line.at(0) == QLatin1Char('#') || line.at(0) == QLatin1Char(';'))
            continue;
        if (line.at(0) == QLatin1Char('[')) {
            // A group line ends in a ']' that is not escaped.
            int backslashes = 0;
            for (qsizetype k = line.size() - 2; k >= 1 && line.at(k) == QLatin1Char('\\'); --k)
                ++backslashes;
            if (line.size() >= 2 && line.back() == QLatin1Char(']') && backslashes % 2 == 0) {
                group = unescape(line.mid(1, line.size() - 2));
                continue;
            }
        }
        const int sep = findSeparator(line);
        if (sep < 0)
            continue;
        const QString key = unescape(trimBlanks(line.left(sep)));
        const QString value = unescape(trimBlanks(line.mid(sep + 1)));
        groups[group][key] = value;
    }
    return groups;
}

QByteArray serialize(const Groups &groups)
{
    QString text;
    auto writeGroup = [&text](const QMap<QString, QString> &entries) {
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            text += escape(it.key(), Part::Key);
            text += QLatin1String(" = ");
            text += escape(it.value(), Part::Value);
            text += QLatin1Char('\n');
        }
    };
    const auto general = groups.constFind(QString());
    if (general != groups.cend() && !general->isEmpty())
        writeGroup(*general);
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (it.key().isEmpty() || it->isEmpty())
            continue;
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QLatin1Char('[') + escape(it.key(), Part::Group) + QLatin1String("]\n");
        writeGroup(*it);
    }
    return text.toUtf8();
}

} // namespace

Config::Config(const QString &name, Domain domain)
    : m_file(configFile(name, domain))
{
    read();
}

Config::~Config()
{
    if (m_changed)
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
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.read(maxFileSize + 1);
    if (f.error() != QFileDevice::NoError)
        return;
    if (bytes.size() > maxFileSize) {
        qWarning("Config: %s is too large to be a configuration file", qPrintable(m_file));
        return;
    }
    m_groups = parse(bytes);
    m_valid = true;
}

bool Config::isValid() const
{
    return m_valid;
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
    const int n = readEntry(key).trimmed().toInt(&ok, 10);
    return ok ? n : deflt;
}

bool Config::readBoolEntry(const QString &key, bool deflt) const
{
    if (!hasKey(key))
        return deflt;
    const QString v = readEntry(key).trimmed();
    bool ok = false;
    const int n = v.toInt(&ok, 10);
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
}

bool Config::flush()
{
    if (!m_changed)
        return true;

    // Another program may have changed the file since it was read: start
    // from what is on disk now and apply only this object's own changes.
    Groups merged;
    {
        QFile current(m_file);
        if (current.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = current.read(maxFileSize + 1);
            merged = bytes.size() > maxFileSize ? m_groups : parse(bytes);
        } else if (current.exists()) {
            merged = m_groups;
        }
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

    QString error;
    const QFileInfo info(m_file);
    if (!QDir().mkpath(info.absolutePath())) {
        error = QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
    } else {
        QSaveFile out(m_file);
        if (!out.open(QIODevice::WriteOnly)) {
            error = out.errorString();
        } else {
            const QByteArray bytes = serialize(merged);
            // Qt 6.4's commit() does not notice a failed final flush (a
            // short write, a full disk) and would put the cut file in
            // place: flush first, and give up on any error.
            if (out.write(bytes) != bytes.size() || !out.flush() || out.error() != QFileDevice::NoError) {
                error = out.errorString();
                out.cancelWriting();
            } else if (!out.commit()) {
                error = out.errorString();
            }
        }
    }

    m_lastWriteOk = error.isEmpty();
    if (!m_lastWriteOk) {
        qWarning("Config: could not write %s: %s", qPrintable(m_file), qPrintable(error));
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

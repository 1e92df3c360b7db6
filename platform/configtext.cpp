#include "configtext.h"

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
//   \uHHHH  any other control character (below U+0020, U+007F), U+FEFF and
//           a UTF-16 code unit that is not part of a surrogate pair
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
        } else if (u < 0x20 || u == 0x7f || u == 0xfeff) {
            // U+FEFF too: at the start of the file it would read as a
            // byte-order mark and vanish.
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

} // namespace

ConfigText::Groups ConfigText::parse(const QByteArray &bytes)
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

QByteArray ConfigText::serialize(const Groups &groups)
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


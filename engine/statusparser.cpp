/*
 * Strips terminal escape sequences from mplayer output lines and sorts each line into a status
 * line with a position, a "Playing" announcement with its name, "Starting playback..." or any
 * other. parse first skips leading blanks and escapes to spot a status line without copying and
 * hands it to position. Any other line goes through clean and then prefix tests. position cuts the
 * token after "A:" or "V:" at its colons and adds the parts as hours, minutes and seconds, each
 * read by readNumber.
 */
#include "statusparser.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Length of the escape sequence at data[i] (which is ESC): a CSI sequence
// "ESC [ parameters intermediates final", or ESC and one more character.
qsizetype escapeLength(const char *data, qsizetype i, qsizetype size)
{
    // An ESC at the very end counts alone; a CSI takes parameter bytes 0x30-0x3f, then
    // intermediates 0x20-0x2f, then one final 0x40-0x7e. For example "\x1b[2K" is 4 bytes long. A
    // sequence cut off by the end of the line stops there.
    qsizetype j = i + 1;
    if (j >= size)
        return 1;
    if (data[j] != '[')
        return 2;
    ++j;
    while (j < size && data[j] >= 0x30 && data[j] <= 0x3f)
        ++j;
    while (j < size && data[j] >= 0x20 && data[j] <= 0x2f)
        ++j;
    if (j < size && data[j] >= 0x40 && data[j] <= 0x7e)
        ++j;
    return j - i;
}

// Reads "[-]digits" or, when a fraction is allowed, "[-]digits[.digits]";
// the fraction is dropped. False when the part is not such a number.
bool readNumber(QByteArrayView part, bool fractionAllowed, long long *value)
{
    qsizetype i = 0;
    bool negative = false;
    // A leading '+' is accepted and has no effect.
    if (i < part.size() && (part[i] == '-' || part[i] == '+')) {
        negative = part[i] == '-';
        ++i;
    }
    const qsizetype digitsFrom = i;
    long long v = 0;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
        // Digits after 10^12 is reached are read but no longer added, so v stays below 10^13. Even
        // as hours, times 3600, that fits in a long long.
        if (v < 1000000000000LL)
            v = v * 10 + (part[i] - '0');
    }
    bool anyDigit = i > digitsFrom;
    if (i < part.size() && part[i] == '.' && fractionAllowed) {
        ++i;
        const qsizetype fractionFrom = i;
        while (i < part.size() && part[i] >= '0' && part[i] <= '9')
            ++i;
        anyDigit = anyDigit || i > fractionFrom;
    }
    // A lone "-" or "." fails, while "5." and ".5" read as 5 and 0.
    if (!anyDigit || i != part.size())
        return false;
    *value = negative ? -v : v;
    return true;
}

} // namespace

QByteArray StatusParser::clean(QByteArrayView line)
{
    const char *data = line.data();
    const qsizetype size = line.size();
    // Without an ESC nothing needs scanning, so the line is only trimmed.
    if (!line.contains('\x1b'))
        return line.trimmed().toByteArray();
    QByteArray out;
    out.reserve(size);
    for (qsizetype i = 0; i < size;) {
        if (data[i] == 0x1b) {
            i += escapeLength(data, i, size);
            continue;
        }
        out.append(data[i]);
        ++i;
    }
    return out.trimmed();
}

int StatusParser::position(QByteArrayView statusLine)
{
    // Without audio (no track, or no sound output) the line has only "V:".
    qsizetype i = statusLine.indexOf(QByteArrayView("A:"));
    if (i < 0)
        i = statusLine.indexOf(QByteArrayView("V:"));
    if (i < 0)
        return 0;
    i += 2;
    const qsizetype size = statusLine.size();
    while (i < size && isBlank(statusLine[i]))
        ++i;
    qsizetype end = i;
    // The number ends at a blank, a '(' or an ESC.
    while (end < size && !isBlank(statusLine[end]) && statusLine[end] != '(' && statusLine[end] != 0x1b)
        ++end;
    const QByteArrayView token = statusLine.sliced(i, end - i);

    QByteArrayView parts[3];
    int count = 0;
    qsizetype from = 0;
    // Using <= lets the part after the last colon be taken. Empty parts are skipped, so "1::2"
    // gives two parts, and a fourth part makes the whole position 0.
    while (from <= token.size()) {
        qsizetype colon = token.indexOf(':', from);
        if (colon < 0)
            colon = token.size();
        if (colon > from) {
            if (count == 3)
                return 0;
            parts[count++] = token.sliced(from, colon - from);
        }
        from = colon + 1;
    }
    if (count == 0)
        return 0;

    long long fields[3] = {0, 0, 0}; // hours, minutes, seconds
    // Parts align to the right: two parts are minutes and seconds. Only the seconds may have a
    // fraction, so "1:02:03.5" gives 3723. A part that does not read stays 0.
    const int first = 3 - count;
    for (int k = 0; k < count; ++k) {
        long long v = 0;
        if (readNumber(parts[k], first + k == 2, &v))
            fields[first + k] = v;
    }
    const long long total = (fields[0] * 60 + fields[1]) * 60 + fields[2];
    if (total <= 0)
        return 0;
    // A total above INT_MAX is clamped to INT_MAX.
    return total > 0x7fffffff ? 0x7fffffff : static_cast<int>(total);
}

StatusParser::Line StatusParser::parse(QByteArrayView raw)
{
    Line result;
    // The status line is by far the most frequent: recognise it without
    // copying; escapes only ever follow its number.
    qsizetype i = 0;
    while (i < raw.size() && (isBlank(raw[i]) || raw[i] == 0x1b)) {
        if (raw[i] == 0x1b)
            i += escapeLength(raw.data(), i, raw.size());
        else
            ++i;
    }
    if (raw.size() - i >= 2 && (raw[i] == 'A' || raw[i] == 'V') && raw[i + 1] == ':') {
        result.kind = Position;
        const QByteArrayView rest = raw.sliced(i);
        result.position = position(rest);
        return result;
    }

    const QByteArray line = clean(raw);
    result.text = QString::fromUtf8(line);
    if (line.startsWith("Playing")) {
        result.kind = Playing;
        // "Playing a.mp3." yields the name "a.mp3".
        QString name = QString::fromUtf8(line.mid(7)).trimmed();
        if (name.endsWith(QLatin1Char('.')))
            name.chop(1);
        result.name = name;
    } else if (line.startsWith("Starting playback...")) {
        result.kind = Starting;
    }
    return result;
}

/*
 * Maps mplayer output lines to MediaInfo fields through one table of prefix rows. match finds the
 * first row, in table order, whose prefix begins the line: rows of a tag source are tested against
 * the tag-codec text, the others against the UTF-8 text, and a first-character bitmask narrows the
 * rows to test. apply reads the value after that row's prefix and converts it by the row's
 * conversion into the field the row points at. parse runs both, and the number helpers turn
 * malformed or out-of-range values into 0.
 */
#include "mediainfoparser.h"

#include "mediainfo.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QtAlgorithms>

#include <cmath>
#include <iterator>
#include <limits>

namespace {

using P = MediaInfoParser;

// Null member pointers fill the slots a row does not use: a text row sets only its text field, a
// number row only its number, a real row only its real, and the clip-info row none of them.
constexpr QString MediaInfo::*noText = nullptr;
constexpr int MediaInfo::*noNumber = nullptr;
constexpr float MediaInfo::*noReal = nullptr;

P::Prefix textRow(const char *prefix, P::Source source, QString MediaInfo::*field)
{
    return {prefix, source, P::Text, field, noNumber, noReal};
}

P::Prefix intRow(const char *prefix, int MediaInfo::*field, P::Conversion conversion = P::Int)
{
    return {prefix, P::Utf8Line, conversion, noText, field, noReal};
}

P::Prefix clipInfoRow(const char *prefix)
{
    return {prefix, P::Utf8Line, P::ClipInfo, noText, noNumber, noReal};
}

P::Prefix floatRow(const char *prefix, float MediaInfo::*field)
{
    return {prefix, P::Utf8Line, P::Float, noText, noNumber, field};
}

// The first match in this order wins, so a row placed earlier shadows any later row whose prefix
// it also begins.
const P::Prefix table[] = {
    textRow("Title:", P::TagLine, &MediaInfo::title),
    textRow("OggVorbisComment: title=", P::Utf8Line, &MediaInfo::title),
    textRow("name:", P::TagLine, &MediaInfo::title),
    // mplayer's lavf demuxer prints the container's tags in lower case, as
    // libavformat hands them over: already UTF-8.
    textRow("title: ", P::Utf8Line, &MediaInfo::title),
    textRow("Artist:", P::TagLine, &MediaInfo::artist),
    textRow("OggVorbisComment: artist=", P::Utf8Line, &MediaInfo::artist),
    textRow("author:", P::TagLine, &MediaInfo::artist),
    textRow("artist: ", P::Utf8Line, &MediaInfo::artist),
    textRow("Album:", P::TagLine, &MediaInfo::album),
    textRow("OggVorbisComment: album=", P::Utf8Line, &MediaInfo::album),
    textRow("album: ", P::Utf8Line, &MediaInfo::album),
    textRow("Year:", P::TagLine, &MediaInfo::year),
    textRow("OggVorbisComment: date=", P::Utf8Line, &MediaInfo::year),
    textRow("date: ", P::Utf8Line, &MediaInfo::year),
    textRow("year: ", P::Utf8Line, &MediaInfo::year),
    textRow("Comment:", P::TagLine, &MediaInfo::comment),
    textRow("comments:", P::TagLine, &MediaInfo::comment),
    textRow("OggVorbisComment: DESCRIPTION=", P::Utf8Line, &MediaInfo::comment),
    textRow("comment: ", P::Utf8Line, &MediaInfo::comment),
    textRow("Track:", P::TagLine, &MediaInfo::track),
    textRow("OggVorbisComment: tracknumber=", P::Utf8Line, &MediaInfo::track),
    textRow("track: ", P::Utf8Line, &MediaInfo::track),
    textRow("Genre:", P::TagLine, &MediaInfo::genre),
    textRow("genre: ", P::Utf8Line, &MediaInfo::genre),
    // A name and its value, joined into one line by TagValueLines.
    clipInfoRow("ID_CLIP_INFO_NAME"),
    textRow("ID_FILENAME=", P::Utf8Line, &MediaInfo::fileName),
    textRow("ID_AUDIO_CODEC=", P::Utf8Line, &MediaInfo::audioCodec),
    intRow("ID_AUDIO_FORMAT=", &MediaInfo::audioFormat),
    intRow("ID_AUDIO_BITRATE=", &MediaInfo::audioBitrate),
    intRow("ID_AUDIO_RATE=", &MediaInfo::audioRate),
    intRow("ID_AUDIO_NCH=", &MediaInfo::audioChannels),
    intRow("ID_LENGTH=", &MediaInfo::length, P::Seconds),
    textRow("ID_VIDEO_FORMAT=", P::Utf8Line, &MediaInfo::videoFormat),
    intRow("ID_VIDEO_BITRATE=", &MediaInfo::videoBitrate),
    intRow("ID_VIDEO_WIDTH=", &MediaInfo::videoWidth),
    intRow("ID_VIDEO_HEIGHT=", &MediaInfo::videoHeight),
    floatRow("ID_VIDEO_FPS=", &MediaInfo::fps),
    intRow("ID_VIDEO_ASPECT=", &MediaInfo::aspect),
};

constexpr int tableSize = int(std::size(table));

// TagLine rows read the line as the tag codec decoded it; every other row reads the UTF-8
// decoding.
const QString &lineOf(const P::Prefix &row, const QString &lineUtf8, const QString &lineText)
{
    return row.source == P::TagLine ? lineText : lineUtf8;
}

// What follows the prefix; nothing at all is the unset text, as a tag line
// that names a field without a value clears it.
QString valueAfter(const QString &line, const char *prefix)
{
    // The prefixes are ASCII, so their byte count is also their length in QChars. A line that is
    // exactly "Title:" gives a null value, while "Title: " gives " ", which is a value.
    const int start = int(qstrlen(prefix));
    if (line.size() <= start)
        return QString();
    return line.mid(start);
}

// "<n>=<name>\nID_CLIP_INFO_VALUE<n>=<value>": the value is everything after
// the first value marker of the same n, line breaks included.
void applyClipInfo(MediaInfo &info, const QString &rest)
{
    // With no "=", or an empty n before it, nothing is set. For example, rest
    // "0=album\nID_CLIP_INFO_VALUE0=Foo" gives n "0", the name "album" lying between the "=" and
    // the marker, and the value "Foo".
    const int equals = rest.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return;
    const QString n = rest.left(equals);
    const QString marker = QStringLiteral("\nID_CLIP_INFO_VALUE") + n + QLatin1Char('=');
    const int at = rest.indexOf(marker, equals);
    if (at < 0)
        return;
    QString MediaInfo::*field = P::clipInfoField(rest.mid(equals + 1, at - equals - 1));
    if (!field)
        return;
    const QString value = rest.mid(at + marker.size());
    // An empty value clears the field to unset rather than leaving an empty text.
    info.*field = value.isEmpty() ? QString() : P::boundedText(value);
}

// mplayer's own demuxers print a tag after a blank and pad an ID3v1 field
// with blanks to its full width; neither is part of the value.
QString unpadded(const QString &value)
{
    // Only spaces are stripped, at both ends; tabs and other blanks stay part of the value.
    qsizetype first = 0;
    qsizetype last = value.size();
    while (first < last && value.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && value.at(last - 1) == QLatin1Char(' '))
        --last;
    return value.mid(first, last - first);
}

} // namespace

// With an empty tag text, no TagLine row can be a candidate, so only UTF-8 rows are looked at. Of
// those, only the "ID_" rows other than the clip-info row count as properties.
bool MediaInfoParser::isProperty(const QString &lineUtf8)
{
    const int row = match(lineUtf8, QString());
    return row >= 0 && table[row].conversion != ClipInfo
        && QLatin1String(table[row].prefix).startsWith(QLatin1String("ID_"));
}

MediaInfoParser::SoundLine MediaInfoParser::soundLine(const QString &lineUtf8)
{
    if (lineUtf8.startsWith(QLatin1String("ID_AUDIO_ID=")) || lineUtf8.startsWith(QLatin1String("ADecoder init failed")))
        return SoundStream;
    if (lineUtf8 == QLatin1String("Audio: no sound"))
        return WithoutSound;
    return NoSoundWord;
}

// The own-name check is case-sensitive and comes before the lower-casing. So "Title" gives nullptr
// and is left to the table's tag row, while "TITLE" or "title" maps to the title field.
QString MediaInfo::*MediaInfoParser::clipInfoField(const QString &name)
{
    // mplayer's own demuxers print their tags under these names, in the
    // file's 8-bit encoding; the table reads them from the tag line already.
    static const QStringList ownNames = {"Title", "name", "Artist", "author", "Album", "Year",
                                         "Comment", "comments", "Track", "Genre"};
    if (ownNames.contains(name))
        return nullptr;
    static const QMap<QString, QString MediaInfo::*> fields = {
        {"title", &MediaInfo::title},     {"artist", &MediaInfo::artist},
        {"album", &MediaInfo::album},     {"date", &MediaInfo::year},
        {"year", &MediaInfo::year},       {"comment", &MediaInfo::comment},
        {"track", &MediaInfo::track},     {"genre", &MediaInfo::genre},
    };
    return fields.value(name.toLower(), nullptr);
}

// Every control, format, line-separator or paragraph-separator character becomes one space. A
// surrogate pair is judged as one code point and, if replaced, becomes a single space for both
// halves; for example "a\tb" becomes "a b".
QString MediaInfoParser::shownText(const QString &value)
{
    if (value.isEmpty())
        return value;
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        char32_t c = value.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < value.size() && value.at(i + 1).isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(value.at(i), value.at(i + 1));
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            text += QLatin1Char(' ');
            break;
        default:
            text += value.at(i);
            if (pair)
                text += value.at(i + 1);
            break;
        }
        if (pair)
            ++i;
    }
    return text;
}

// The text is cut to maxText QChars. If the cut leaves a high surrogate last, it is dropped so
// that no half pair is kept. Only then are control characters replaced.
QString MediaInfoParser::boundedText(const QString &value)
{
    QString text = value.left(maxText);
    if (text.size() == maxText && text.back().isHighSurrogate())
        text.chop(1);
    return shownText(text);
}

const MediaInfoParser::Prefix *MediaInfoParser::prefixes(int *count)
{
    if (count)
        *count = tableSize;
    return table;
}

namespace {

// Each row is one bit of a quint64, so the table may hold at most 64 rows.
static_assert(tableSize <= 64, "one bit a prefix row");

// For every first character of a prefix, the rows of each source whose
// prefix begins with it: most lines of the output begin with a character
// no prefix begins with, or one that leaves a row or two to test.
struct FirstCharacters
{
    // Indexed by the row's source value and then by the prefix's first character, masked to 7
    // bits. Each entry holds the bits of the rows that can begin with that character.
    quint64 rows[2][128] = {};
    QLatin1String prefixes[tableSize];

    FirstCharacters()
    {
        for (int i = 0; i < tableSize; ++i) {
            prefixes[i] = QLatin1String(table[i].prefix);
            rows[table[i].source][uchar(table[i].prefix[0]) & 0x7f] |= quint64(1) << i;
        }
    }

    // An empty line, or one whose first character is not ASCII, matches no row.
    quint64 candidates(P::Source source, const QString &line) const
    {
        if (line.isEmpty() || line.at(0).unicode() >= 128)
            return 0;
        return rows[source][line.at(0).unicode()];
    }
};

} // namespace

// The candidates of both decodings are joined, and the lowest set bit is tried first, which keeps
// table order. For example, "ID_LENGTH=12.5" makes every "ID_" row a candidate; ID_CLIP_INFO_NAME
// and the rows before ID_LENGTH= fail their startsWith check until that row matches.
int MediaInfoParser::match(const QString &lineUtf8, const QString &lineText)
{
    static const FirstCharacters first;
    // The rows in table order, as the first match decides.
    quint64 rows = first.candidates(Utf8Line, lineUtf8) | first.candidates(TagLine, lineText);
    while (rows) {
        const int i = qCountTrailingZeroBits(rows);
        // Clears the lowest set bit, the row just tried.
        rows &= rows - 1;
        if (lineOf(table[i], lineUtf8, lineText).startsWith(first.prefixes[i]))
            return i;
    }
    return -1;
}

void MediaInfoParser::apply(int row, MediaInfo &info, const QString &lineUtf8, const QString &lineText)
{
    // A row out of range, such as match's -1, changes nothing.
    if (row < 0 || row >= tableSize)
        return;
    const Prefix &p = table[row];
    const QString value = valueAfter(lineOf(p, lineUtf8, lineText), p.prefix);
    switch (p.conversion) {
    case Text:
        // A null value leaves the field unset. A TagLine value loses its padding spaces before it
        // is bounded.
        info.*(p.text) = value.isNull() ? value : boundedText(p.source == TagLine ? unpadded(value) : value);
        break;
    case ClipInfo:
        applyClipInfo(info, value);
        break;
    case Int:
        info.*(p.number) = toInt(value);
        break;
    case Seconds:
        info.*(p.number) = toSeconds(value);
        break;
    case Float:
        info.*(p.real) = toFloat(value);
        break;
    }
}

bool MediaInfoParser::parse(MediaInfo &info, const QString &lineUtf8, const QString &lineText)
{
    const int row = match(lineUtf8, lineText);
    if (row < 0)
        return false;
    apply(row, info, lineUtf8, lineText);
    return true;
}

// The value must be an optional sign and digits, with only whitespace around them. For example, "
// 44100 " gives 44100 and "12abc" gives 0; a number beyond int's range fails toInt and also gives
// 0.
int MediaInfoParser::toInt(const QString &value)
{
    // QString::toInt reads no further than an embedded NUL, so "2\0junk"
    // would pass as 2: the whole value is checked first.
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (!whole.match(value).hasMatch())
        return 0;
    bool ok = false;
    const int number = value.trimmed().toInt(&ok, 10);
    return ok ? number : 0;
}

namespace {

// Takes the leading decimal without any exponent. For example, "25.000 fps" gives "25.000", and
// ".5" and "5." are also taken; a value with no leading number gives an empty string.
QString leadingDecimal(const QString &value)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))"));
    const QRegularExpressionMatch m = number.match(value);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

// Text after the number is ignored here. A value with no number, or one beyond float's range,
// gives 0.
float MediaInfoParser::toFloat(const QString &value)
{
    const QString number = leadingDecimal(value);
    if (number.isEmpty())
        return 0.0f;
    const double d = number.toDouble();
    if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
        return 0.0f;
    return float(d);
}

// Unlike toFloat, the whole trimmed value must be the number. It is truncated toward zero:
// "123.97" gives 123, "-0.5" gives 0, and "12s" gives 0. A result outside int's range gives 0.
int MediaInfoParser::toSeconds(const QString &value)
{
    const QString number = leadingDecimal(value);
    if (number.isEmpty() || number != value.trimmed())
        return 0;
    const double seconds = std::trunc(number.toDouble());
    if (!std::isfinite(seconds) || seconds > double(std::numeric_limits<int>::max())
        || seconds < double(std::numeric_limits<int>::min()))
        return 0;
    return int(seconds);
}

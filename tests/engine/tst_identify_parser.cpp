#include "testenv.h"

#include "mediainfo.h"
#include "mediainfoparser.h"

#include <QVariant>

namespace {

QVariant field(const MediaInfo &info, const QString &name)
{
    static const QMap<QString, std::function<QVariant(const MediaInfo &)>> fields = {
        {"title", [](const MediaInfo &m) { return QVariant(m.title); }},
        {"artist", [](const MediaInfo &m) { return QVariant(m.artist); }},
        {"album", [](const MediaInfo &m) { return QVariant(m.album); }},
        {"year", [](const MediaInfo &m) { return QVariant(m.year); }},
        {"comment", [](const MediaInfo &m) { return QVariant(m.comment); }},
        {"track", [](const MediaInfo &m) { return QVariant(m.track); }},
        {"genre", [](const MediaInfo &m) { return QVariant(m.genre); }},
        {"fileName", [](const MediaInfo &m) { return QVariant(m.fileName); }},
        {"audioCodec", [](const MediaInfo &m) { return QVariant(m.audioCodec); }},
        {"audioFormat", [](const MediaInfo &m) { return QVariant(m.audioFormat); }},
        {"audioBitrate", [](const MediaInfo &m) { return QVariant(m.audioBitrate); }},
        {"audioRate", [](const MediaInfo &m) { return QVariant(m.audioRate); }},
        {"audioChannels", [](const MediaInfo &m) { return QVariant(m.audioChannels); }},
        {"length", [](const MediaInfo &m) { return QVariant(m.length); }},
        {"videoFormat", [](const MediaInfo &m) { return QVariant(m.videoFormat); }},
        {"videoBitrate", [](const MediaInfo &m) { return QVariant(m.videoBitrate); }},
        {"videoWidth", [](const MediaInfo &m) { return QVariant(m.videoWidth); }},
        {"videoHeight", [](const MediaInfo &m) { return QVariant(m.videoHeight); }},
        {"fps", [](const MediaInfo &m) { return QVariant(m.fps); }},
        {"aspect", [](const MediaInfo &m) { return QVariant(m.aspect); }},
    };
    return fields.value(name)(info);
}

// Compares texts with their null state: an unset text is not an empty one.
void compareField(const MediaInfo &info, const QString &name, const QVariant &expected)
{
    const QVariant actual = field(info, name);
    if (expected.typeId() == QMetaType::QString) {
        QCOMPARE(actual.toString(), expected.toString());
        QCOMPARE(actual.toString().isNull(), expected.toString().isNull());
    } else if (expected.typeId() == QMetaType::Float) {
        QCOMPARE(actual.toFloat(), expected.toFloat());
    } else {
        QCOMPARE(actual.toInt(), expected.toInt());
    }
}

} // namespace

class IdentifyParserTest : public QObject
{
    Q_OBJECT

private slots:
    void oneLine_data();
    void oneLine();
    void eachPrefixIsTestedOnItsOwnLineOnly();
    void linesThatNameNoField_data();
    void linesThatNameNoField();
    void laterLinesReplaceEarlierOnes_data();
    void laterLinesReplaceEarlierOnes();
};

void IdentifyParserTest::oneLine_data()
{
    QTest::addColumn<QString>("utf8");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected");

    const QString none;
    auto row = [](const char *tag, const QString &u, const QString &t, const char *f, const QVariant &v) {
        QTest::newRow(tag) << u << t << QString::fromLatin1(f) << v;
    };
    row("Title: tag line", none, "Title: Song", "title", QString(" Song"));
    row("Title: value not trimmed", none, "Title:  two  ", "title", QString("  two  "));
    row("Ogg title", "OggVorbisComment: title=Song", none, "title", QString("Song"));
    row("name:", none, "name:Clip", "title", QString("Clip"));
    row("Artist:", none, "Artist: Singer", "artist", QString(" Singer"));
    row("Ogg artist", "OggVorbisComment: artist=Band", none, "artist", QString("Band"));
    row("author:", none, "author: Ann", "artist", QString(" Ann"));
    row("Album:", none, "Album: Record", "album", QString(" Record"));
    row("Ogg album", "OggVorbisComment: album=LP", none, "album", QString("LP"));
    row("Year:", none, "Year: 1999", "year", QString(" 1999"));
    row("Ogg date", "OggVorbisComment: date=2004-05", none, "year", QString("2004-05"));
    row("Comment:", none, "Comment: nice", "comment", QString(" nice"));
    row("comments: whole value", none, "comments:x", "comment", QString("x"));
    row("Ogg DESCRIPTION", "OggVorbisComment: DESCRIPTION=long", none, "comment", QString("long"));
    row("Track:", none, "Track: 7", "track", QString(" 7"));
    row("Ogg tracknumber whole value", "OggVorbisComment: tracknumber=7", none, "track", QString("7"));
    row("Genre:", none, "Genre: Rock", "genre", QString(" Rock"));
    row("ID_FILENAME", "ID_FILENAME=/media/a.mp3", none, "fileName", QString("/media/a.mp3"));
    row("ID_FILENAME empty is unset", "ID_FILENAME=", none, "fileName", QString());
    row("Title: without value is unset", none, "Title:", "title", QString());
    row("ID_AUDIO_CODEC", "ID_AUDIO_CODEC=mpg123", none, "audioCodec", QString("mpg123"));
    row("ID_AUDIO_FORMAT", "ID_AUDIO_FORMAT=85", none, "audioFormat", 85);
    row("ID_AUDIO_BITRATE", "ID_AUDIO_BITRATE=128000", none, "audioBitrate", 128000);
    row("ID_AUDIO_RATE", "ID_AUDIO_RATE=44100", none, "audioRate", 44100);
    row("ID_AUDIO_NCH", "ID_AUDIO_NCH=2", none, "audioChannels", 2);
    row("int with blanks and sign", "ID_AUDIO_NCH= -3 ", none, "audioChannels", -3);
    row("int with plus sign", "ID_AUDIO_NCH=+4", none, "audioChannels", 4);
    row("int not a number", "ID_AUDIO_RATE=fast", none, "audioRate", 0);
    row("int with trailing text", "ID_AUDIO_RATE=44100Hz", none, "audioRate", 0);
    row("int beyond 32 bits", "ID_AUDIO_BITRATE=4294967296", none, "audioBitrate", 0);
    row("int without value", "ID_AUDIO_BITRATE=", none, "audioBitrate", 0);
    row("ID_LENGTH whole seconds of a decimal", "ID_LENGTH=213.45", none, "length", 213);
    row("ID_LENGTH below a second", "ID_LENGTH=0.40", none, "length", 0);
    row("ID_LENGTH plain", "ID_LENGTH=125", none, "length", 125);
    row("ID_LENGTH not a number", "ID_LENGTH=n/a", none, "length", 0);
    row("ID_LENGTH beyond 32 bits", "ID_LENGTH=9999999999.5", none, "length", 0);
    row("ID_VIDEO_FORMAT", "ID_VIDEO_FORMAT=I420", none, "videoFormat", QString("I420"));
    row("ID_VIDEO_BITRATE", "ID_VIDEO_BITRATE=800000", none, "videoBitrate", 800000);
    row("ID_VIDEO_WIDTH", "ID_VIDEO_WIDTH=160", none, "videoWidth", 160);
    row("ID_VIDEO_HEIGHT", "ID_VIDEO_HEIGHT=120", none, "videoHeight", 120);
    row("ID_VIDEO_FPS", "ID_VIDEO_FPS=25.000", none, "fps", 25.0f);
    row("ID_VIDEO_FPS fraction", "ID_VIDEO_FPS=29.970", none, "fps", 29.97f);
    row("ID_VIDEO_FPS no number", "ID_VIDEO_FPS=abc", none, "fps", 0.0f);
    row("ID_VIDEO_ASPECT fraction gives 0", "ID_VIDEO_ASPECT=1.3333", none, "aspect", 0);
    row("ID_VIDEO_ASPECT whole", "ID_VIDEO_ASPECT=2", none, "aspect", 2);
    row("first match wins: tag line before UTF-8 line", "ID_LENGTH=5", "Title: x", "title", QString(" x"));
    row("first match wins: UTF-8 line not parsed then", "ID_LENGTH=5", "Title: x", "length", 0);
}

void IdentifyParserTest::oneLine()
{
    QFETCH(QString, utf8);
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QVariant, expected);

    MediaInfo info;
    QVERIFY(MediaInfoParser::parse(info, utf8, text));
    compareField(info, name, expected);
}

void IdentifyParserTest::eachPrefixIsTestedOnItsOwnLineOnly()
{
    int count = 0;
    const MediaInfoParser::Prefix *table = MediaInfoParser::prefixes(&count);
    QCOMPARE(count, 29);
    for (int i = 0; i < count; ++i) {
        const QString line = QString::fromLatin1(table[i].prefix) + QStringLiteral("1");
        const bool tag = table[i].source == MediaInfoParser::TagLine;
        QCOMPARE(MediaInfoParser::match(tag ? QString() : line, tag ? line : QString()), i);
        QCOMPARE(MediaInfoParser::match(tag ? line : QString(), tag ? QString() : line), -1);
    }
}

void IdentifyParserTest::linesThatNameNoField_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("Vorbis key in capitals") << "OggVorbisComment: TITLE=Loud";
    QTest::newRow("prefix inside the line") << "STREAM: Comment: based on the code";
    QTest::newRow("lower-case tag") << "title: x";
    QTest::newRow("unknown ID") << "ID_SEEKABLE=1";
    QTest::newRow("empty") << "";
}

void IdentifyParserTest::linesThatNameNoField()
{
    QFETCH(QString, line);
    MediaInfo info;
    info.title = QStringLiteral("kept");
    QVERIFY(!MediaInfoParser::parse(info, line, line));
    QCOMPARE(info.title, QStringLiteral("kept"));
    QCOMPARE(MediaInfoParser::match(line, line), -1);
}

void IdentifyParserTest::laterLinesReplaceEarlierOnes_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("second Title: replaces the first")
        << QStringList{"Title: one", "Title: two"} << "title" << QVariant(QString(" two"));
    QTest::newRow("Ogg title replaces Title:")
        << QStringList{"Title: one", "OggVorbisComment: title=two"} << "title" << QVariant(QString("two"));
    QTest::newRow("Title: replaces Ogg title")
        << QStringList{"OggVorbisComment: title=one", "Title: two"} << "title" << QVariant(QString(" two"));
    QTest::newRow("later channel count wins")
        << QStringList{"ID_AUDIO_NCH=0", "ID_AUDIO_NCH=2"} << "audioChannels" << QVariant(2);
    QTest::newRow("unconvertible value still overwrites")
        << QStringList{"ID_AUDIO_RATE=8000", "ID_AUDIO_RATE=?"} << "audioRate" << QVariant(0);
    QTest::newRow(".mp3 lengths are not divided")
        << QStringList{"ID_FILENAME=/media/a.mp3", "ID_LENGTH=125.9"} << "length" << QVariant(125);
    QTest::newRow("unknown lines leave the field")
        << QStringList{"Artist: A", "Clip info:", "ID_CLIP_INFO_N=7"} << "artist" << QVariant(QString(" A"));
}

void IdentifyParserTest::laterLinesReplaceEarlierOnes()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, name);
    QFETCH(QVariant, expected);

    MediaInfo info;
    for (const QString &line : lines)
        MediaInfoParser::parse(info, line, line);
    compareField(info, name, expected);
}

VEMBA_TEST_MAIN_CORE(IdentifyParserTest)
#include "tst_identify_parser.moc"

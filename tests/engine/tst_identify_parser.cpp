/*
 * Tests how MediaInfoParser::parse turns one identify output line, passed both as a UTF-8 decoded
 * string and as a tag-codec string, into MediaInfo fields, and which lines leave every field
 * alone. Data rows name the field they check by a string, which a local lookup maps to the
 * MediaInfo member. compareField then compares by the expected value's type and keeps the
 * null/empty distinction for texts. Other tests check the prefix table through match(), the
 * maxText cut and its handling of surrogate pairs, and that repeated parse calls on one MediaInfo
 * overwrite earlier values.
 */
#include "testenv.h"

#include "mediainfo.h"
#include "mediainfoparser.h"

#include <QVariant>

namespace {

// Maps a row's field name to the member's value; only names in the table may be used, since an
// unknown name yields an empty std::function whose call throws std::bad_function_call.
QVariant field(const MediaInfo &info, const QString &name)
{
    // Static, so the map is built once and shared by every row.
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
    // Dispatches on the expected value's type, so rows choose the comparison by writing a QString,
    // a float or an int literal.
    const QVariant actual = field(info, name);
    if (expected.typeId() == QMetaType::QString) {
        QCOMPARE(actual.toString(), expected.toString());
        // QString compares a null and an empty text as equal, so the null state needs its own
        // check; rows use QString() for unset and QString("") for empty.
        QCOMPARE(actual.toString().isNull(), expected.toString().isNull());
    } else if (expected.typeId() == QMetaType::Float) {
        // QCOMPARE on floats is fuzzy, so 29.97f matches a parsed 29.970.
        QCOMPARE(actual.toFloat(), expected.toFloat());
    } else {
        // Every other expected type, including ints built from literals such as 85, falls here.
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
    void clipInfoNamesThatGiveNoField_data();
    void clipInfoNamesThatGiveNoField();
    void longTextsAreCut_data();
    void longTextsAreCut();
    void cutNeverSplitsACharacter();
    void laterLinesReplaceEarlierOnes_data();
    void laterLinesReplaceEarlierOnes();
};

// Columns are the UTF-8 line, the tag-codec line, the checked field and its expected value; a null
// line means that argument carries nothing.
void IdentifyParserTest::oneLine_data()
{
    QTest::addColumn<QString>("utf8");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected");

    const QString none;
    // The field name is passed as Latin-1 and turned into a QString to match the QString column.
    auto row = [](const char *tag, const QString &u, const QString &t, const char *f, const QVariant &v) {
        QTest::newRow(tag) << u << t << QString::fromLatin1(f) << v;
    };
    row("Title: tag line", none, "Title: Song", "title", QString("Song"));
    // ID3v1 fields come padded with blanks to their full width.
    row("Title: padding trimmed", none, "Title:  two words    ", "title", QString("two words"));
    // Blanks-only gives an empty text, while no value at all gives a null one.
    row("Title: only blanks is empty", none, "Title:    ", "title", QString(""));
    // Only blanks are trimmed; the tab is turned into a blank and kept, so the value starts with a
    // blank.
    row("Title: other white space kept", none, "Title: \tx", "title", QString(" x"));
    row("Ogg title", "OggVorbisComment: title=Song", none, "title", QString("Song"));
    // This prefix needs no blank after its colon, unlike the lavf lines.
    row("name:", none, "name:Clip", "title", QString("Clip"));
    row("Artist:", none, "Artist: Singer", "artist", QString("Singer"));
    row("Ogg artist", "OggVorbisComment: artist=Band", none, "artist", QString("Band"));
    row("author:", none, "author: Ann", "artist", QString("Ann"));
    row("Album:", none, "Album: Record                 ", "album", QString("Record"));
    row("Ogg album", "OggVorbisComment: album=LP", none, "album", QString("LP"));
    row("Year:", none, "Year: 1999", "year", QString("1999"));
    row("Ogg date", "OggVorbisComment: date=2004-05", none, "year", QString("2004-05"));
    row("Comment:", none, "Comment: nice", "comment", QString("nice"));
    // The entire text after the colon becomes the comment.
    row("comments: whole value", none, "comments:x", "comment", QString("x"));
    row("Ogg DESCRIPTION", "OggVorbisComment: DESCRIPTION=long", none, "comment", QString("long"));
    row("Track:", none, "Track: 7", "track", QString("7"));
    row("Ogg tracknumber whole value", "OggVorbisComment: tracknumber=7", none, "track", QString("7"));
    row("Genre:", none, "Genre: Rock", "genre", QString("Rock"));
    row("ID_FILENAME", "ID_FILENAME=/media/a.mp3", none, "fileName", QString("/media/a.mp3"));
    // An empty value leaves the text null rather than empty.
    row("ID_FILENAME empty is unset", "ID_FILENAME=", none, "fileName", QString());
    row("Title: without value is unset", none, "Title:", "title", QString());
    row("ID_AUDIO_CODEC", "ID_AUDIO_CODEC=mpg123", none, "audioCodec", QString("mpg123"));
    row("ID_AUDIO_FORMAT", "ID_AUDIO_FORMAT=85", none, "audioFormat", 85);
    row("ID_AUDIO_BITRATE", "ID_AUDIO_BITRATE=128000", none, "audioBitrate", 128000);
    row("ID_AUDIO_RATE", "ID_AUDIO_RATE=44100", none, "audioRate", 44100);
    row("ID_AUDIO_NCH", "ID_AUDIO_NCH=2", none, "audioChannels", 2);
    // Surrounding blanks and a sign are accepted by the integer conversion.
    row("int with blanks and sign", "ID_AUDIO_NCH= -3 ", none, "audioChannels", -3);
    row("int with plus sign", "ID_AUDIO_NCH=+4", none, "audioChannels", 4);
    // Any failed conversion, whether from letters, trailing text, a value above the int range or
    // an empty value, stores 0.
    row("int not a number", "ID_AUDIO_RATE=fast", none, "audioRate", 0);
    row("int with trailing text", "ID_AUDIO_RATE=44100Hz", none, "audioRate", 0);
    row("int beyond 32 bits", "ID_AUDIO_BITRATE=4294967296", none, "audioBitrate", 0);
    row("int without value", "ID_AUDIO_BITRATE=", none, "audioBitrate", 0);
    // Length keeps whole seconds by truncation: 213.45 gives 213 and 0.40 gives 0.
    row("ID_LENGTH whole seconds of a decimal", "ID_LENGTH=213.45", none, "length", 213);
    row("ID_LENGTH below a second", "ID_LENGTH=0.40", none, "length", 0);
    row("ID_LENGTH plain", "ID_LENGTH=125", none, "length", 125);
    row("ID_LENGTH not a number", "ID_LENGTH=n/a", none, "length", 0);
    // A length beyond the int range stores 0 rather than a wrapped value.
    row("ID_LENGTH beyond 32 bits", "ID_LENGTH=9999999999.5", none, "length", 0);
    row("ID_VIDEO_FORMAT", "ID_VIDEO_FORMAT=I420", none, "videoFormat", QString("I420"));
    row("ID_VIDEO_BITRATE", "ID_VIDEO_BITRATE=800000", none, "videoBitrate", 800000);
    row("ID_VIDEO_WIDTH", "ID_VIDEO_WIDTH=160", none, "videoWidth", 160);
    row("ID_VIDEO_HEIGHT", "ID_VIDEO_HEIGHT=120", none, "videoHeight", 120);
    row("ID_VIDEO_FPS", "ID_VIDEO_FPS=25.000", none, "fps", 25.0f);
    row("ID_VIDEO_FPS fraction", "ID_VIDEO_FPS=29.970", none, "fps", 29.97f);
    row("ID_VIDEO_FPS no number", "ID_VIDEO_FPS=abc", none, "fps", 0.0f);
    // Aspect goes through an integer conversion, so 1.3333 fails and stores 0 while 2 stores 2.
    row("ID_VIDEO_ASPECT fraction gives 0", "ID_VIDEO_ASPECT=1.3333", none, "aspect", 0);
    row("ID_VIDEO_ASPECT whole", "ID_VIDEO_ASPECT=2", none, "aspect", 2);
    // The lavf demuxer's lines, as mplayer 1.5 prints them for FLAC, MP4 and Matroska.
    row("lavf title", "title: Title-flac", none, "title", QString("Title-flac"));
    row("lavf artist", "artist: Artist-flac", none, "artist", QString("Artist-flac"));
    row("lavf album", "album: Album-m4a", none, "album", QString("Album-m4a"));
    row("lavf genre", "genre: Jazz", none, "genre", QString("Jazz"));
    row("lavf date", "date: 2021", none, "year", QString("2021"));
    row("lavf year", "year: 1987", none, "year", QString("1987"));
    row("lavf track", "track: 3", none, "track", QString("3"));
    row("lavf comment", "comment: Comment-flac", none, "comment", QString("Comment-flac"));
    // The same line is given in both arguments; the lavf prefix is matched in the UTF-8 argument,
    // so the value is read from there.
    row("lavf lines are UTF-8 lines", QString::fromUtf8("title: caf\xc3\xa9"), "title: caf\xc3\xa9", "title",
        QString::fromUtf8("caf\xc3\xa9"));
    // Name and value as TagValueLines joins them.
    row("clip info title", "ID_CLIP_INFO_NAME0=title\nID_CLIP_INFO_VALUE0=Title-flac", none, "title",
        QString("Title-flac"));
    // Clip info names match regardless of letter case, and the NAME and VALUE indices must be
    // equal.
    row("clip info name in capitals", "ID_CLIP_INFO_NAME2=ARTIST\nID_CLIP_INFO_VALUE2=Artist-mkv", none, "artist",
        QString("Artist-mkv"));
    row("clip info DATE", "ID_CLIP_INFO_NAME5=DATE\nID_CLIP_INFO_VALUE5=2021", none, "year", QString("2021"));
    row("clip info track", "ID_CLIP_INFO_NAME10=track\nID_CLIP_INFO_VALUE10=3", none, "track", QString("3"));
    row("clip info genre", "ID_CLIP_INFO_NAME3=genre\nID_CLIP_INFO_VALUE3=Jazz", none, "genre", QString("Jazz"));
    row("clip info COMMENT", "ID_CLIP_INFO_NAME1=COMMENT\nID_CLIP_INFO_VALUE1=Comment-mkv", none, "comment",
        QString("Comment-mkv"));
    row("clip info album", "ID_CLIP_INFO_NAME5=album\nID_CLIP_INFO_VALUE5=Album-m4a", none, "album",
        QString("Album-m4a"));
    // The value runs to the end of the joined text, so the later line's text, with its break
    // turned into a blank, becomes part of the title.
    row("clip info value of any text", "ID_CLIP_INFO_NAME0=title\nID_CLIP_INFO_VALUE0=a=b: c\nID_LENGTH=9",
        none, "title", QString("a=b: c ID_LENGTH=9"));
    row("clip info empty value is unset", "ID_CLIP_INFO_NAME0=title\nID_CLIP_INFO_VALUE0=", none, "title",
        QString());
    // With indices 0 and 1 the pair gives no value, yet parse still reports a match, because
    // oneLine verifies its result.
    row("clip info value of another n is no value", "ID_CLIP_INFO_NAME0=title\nID_CLIP_INFO_VALUE1=x", none,
        "title", QString());
    // Both \n and \r become blanks.
    row("line breaks in a value become blanks", "title: two\nlines\rhere", none, "title",
        QString("two lines here"));
    // Nothing in a value may break a row's line or turn the text around it.
    row("line and paragraph separators", QString::fromUtf8("title: L\u2028S\u2029P"), none, "title",
        QString("L S P"));
    // The C1 controls become blanks just like ASCII controls.
    row("NEL and C1 controls", QString::fromUtf8("title: N\u0085C\u009bE"), none, "title", QString("N C E"));
    // The override mark becomes a blank, which is why the value keeps a leading blank.
    row("direction override", QString::fromUtf8("artist: \u202eRight"), none, "artist", QString(" Right"));
    row("zero-width and byte-order marks", QString::fromUtf8("album: Z\u200bW\ufeffB"), none, "album",
        QString("Z W B"));
    // A format character above U+FFFF spans two UTF-16 units yet becomes one blank.
    row("format character beyond the BMP", QString::fromUtf8("title: a\U000e0001b"), none, "title",
        QString("a b"));
    // The tag-codec line is cleaned by the same rules as the UTF-8 line.
    row("control characters on the tag line", none, QString::fromUtf8("Title: x\u202ey\u0007z"), "title",
        QString("x y z"));
    // Characters beyond the BMP that are not format characters are kept whole.
    row("other characters beyond the BMP kept", QString::fromUtf8("title: \U0001f3b5"), none, "title",
        QString::fromUtf8("\U0001f3b5"));
    // The explicit length keeps the NUL and the characters after it inside the QString, so the
    // value is not a plain number and converts to 0.
    row("int with text after a NUL", QString::fromLatin1("ID_AUDIO_NCH=2\0junk", 17), none, "audioChannels", 0);
    row("length with text after a NUL", QString::fromLatin1("ID_LENGTH=3.00\0junk", 19), none, "length", 0);
    // Only one match is applied per call: here the tag-line Title: wins, and the UTF-8 ID_LENGTH
    // line is not parsed, so length stays 0.
    row("first match wins: tag line before UTF-8 line", "ID_LENGTH=5", "Title: x", "title", QString("x"));
    row("first match wins: UTF-8 line not parsed then", "ID_LENGTH=5", "Title: x", "length", 0);
}

// Every row must report a match, including rows whose expected value is unset or 0.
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

// match returns the table index of the matching prefix or -1; TagLine entries are looked for only
// in the second argument and all others only in the first. Returning i also proves that no earlier
// entry matches that line.
void IdentifyParserTest::eachPrefixIsTestedOnItsOwnLineOnly()
{
    int count = 0;
    const MediaInfoParser::Prefix *table = MediaInfoParser::prefixes(&count);
    // The count is pinned, so any change to the prefix table must be reflected here.
    QCOMPARE(count, 38);
    for (int i = 0; i < count; ++i) {
        // The appended "1" gives each prefix a non-empty value.
        const QString line = QString::fromLatin1(table[i].prefix) + QStringLiteral("1");
        const bool tag = table[i].source == MediaInfoParser::TagLine;
        QCOMPARE(MediaInfoParser::match(tag ? QString() : line, tag ? line : QString()), i);
        QCOMPARE(MediaInfoParser::match(tag ? line : QString(), tag ? QString() : line), -1);
    }
}

// Lines with a known word in the wrong case, position or form must match nothing.
void IdentifyParserTest::linesThatNameNoField_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("Vorbis key in capitals") << "OggVorbisComment: TITLE=Loud";
    QTest::newRow("prefix inside the line") << "STREAM: Comment: based on the code";
    QTest::newRow("lower-case tag without its blank") << "title:x";
    QTest::newRow("Vorbis key in lower case without prefix") << "title=x";
    QTest::newRow("unknown ID") << "ID_SEEKABLE=1";
    QTest::newRow("empty") << "";
}

// The line goes into both arguments; parse must return false, leave the preset title, and match
// must give -1.
void IdentifyParserTest::linesThatNameNoField()
{
    QFETCH(QString, line);
    MediaInfo info;
    info.title = QStringLiteral("kept");
    QVERIFY(!MediaInfoParser::parse(info, line, line));
    QCOMPARE(info.title, QStringLiteral("kept"));
    QCOMPARE(MediaInfoParser::match(line, line), -1);
}

void IdentifyParserTest::clipInfoNamesThatGiveNoField_data()
{
    QTest::addColumn<QString>("name");
    // mplayer's own demuxers print these in the file's 8-bit encoding; the
    // human line before the pair gives the field, decoded with the tag codec.
    for (const char *own : {"Title", "Artist", "Album", "Year", "Comment", "Track", "Genre", "name", "author",
                            "comments"})
        QTest::newRow(own) << QString::fromLatin1(own);
    // These names are not mapped to any field at all.
    QTest::newRow("encoder") << "encoder";
    QTest::newRow("major_brand") << "major_brand";
}

// All seven text fields are preset; parse's result is ignored, and only an unchanged field counts
// as passing.
void IdentifyParserTest::clipInfoNamesThatGiveNoField()
{
    QFETCH(QString, name);
    MediaInfo info;
    info.title = info.artist = info.album = info.year = info.comment = info.track = info.genre =
        QStringLiteral("kept");
    MediaInfoParser::parse(info, QStringLiteral("ID_CLIP_INFO_NAME0=") + name + QStringLiteral("\nID_CLIP_INFO_VALUE0=x"),
                           QString());
    for (const char *f : {"title", "artist", "album", "year", "comment", "track", "genre"})
        QCOMPARE(field(info, QString::fromLatin1(f)).toString(), QStringLiteral("kept"));
}

// A value of 100 * 1024 = 102400 characters is fed through each route that stores a text.
void IdentifyParserTest::longTextsAreCut_data()
{
    QTest::addColumn<QString>("utf8");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    const QString big(100 * 1024, QLatin1Char('x'));
    QTest::newRow("Title:") << QString() << QString("Title:" + big) << "title";
    QTest::newRow("lavf title") << QString("title: " + big) << QString() << "title";
    QTest::newRow("clip info") << QString("ID_CLIP_INFO_NAME0=comment\nID_CLIP_INFO_VALUE0=" + big) << QString()
                               << "comment";
    QTest::newRow("codec") << QString("ID_AUDIO_CODEC=" + big) << QString() << "audioCodec";
}

void IdentifyParserTest::longTextsAreCut()
{
    QFETCH(QString, utf8);
    QFETCH(QString, text);
    QFETCH(QString, name);
    MediaInfo info;
    QVERIFY(MediaInfoParser::parse(info, utf8, text));
    // Each route must cut the stored text to exactly maxText UTF-16 units, which assumes maxText
    // is below 102400.
    QCOMPARE(field(info, name).toString().size(), MediaInfoParser::maxText);
}

void IdentifyParserTest::cutNeverSplitsACharacter()
{
    // U+1F3B5 is two UTF-16 units; the cut must not keep half of it.
    const QString note = QString::fromUtf8("\xf0\x9f\x8e\xb5");
    // maxText - 1 letters plus the two-unit character make maxText + 1 units; a cut at maxText
    // would keep a lone high surrogate, so the whole pair is dropped and maxText - 1 units remain.
    const QString title = QString(MediaInfoParser::maxText - 1, QLatin1Char('a')) + note;
    const QString kept = MediaInfoParser::boundedText(title);
    QCOMPARE(kept.size(), MediaInfoParser::maxText - 1);
    QVERIFY(!kept.back().isSurrogate());
}

// Each list entry is one parse call on the same MediaInfo, in order.
void IdentifyParserTest::laterLinesReplaceEarlierOnes_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("second Title: replaces the first")
        << QStringList{"Title: one", "Title: two"} << "title" << QVariant(QString("two"));
    QTest::newRow("Ogg title replaces Title:")
        << QStringList{"Title: one", "OggVorbisComment: title=two"} << "title" << QVariant(QString("two"));
    QTest::newRow("Title: replaces Ogg title")
        << QStringList{"OggVorbisComment: title=one", "Title: two"} << "title" << QVariant(QString("two"));
    QTest::newRow("later channel count wins")
        << QStringList{"ID_AUDIO_NCH=0", "ID_AUDIO_NCH=2"} << "audioChannels" << QVariant(2);
    // A value that cannot be converted still stores 0 over the earlier 8000.
    QTest::newRow("unconvertible value still overwrites")
        << QStringList{"ID_AUDIO_RATE=8000", "ID_AUDIO_RATE=?"} << "audioRate" << QVariant(0);
    // A file name ending in .mp3 does not change how length is derived: 125.9 still gives 125.
    QTest::newRow(".mp3 lengths are not divided")
        << QStringList{"ID_FILENAME=/media/a.mp3", "ID_LENGTH=125.9"} << "length" << QVariant(125);
    // A string with an embedded break is one parse call, and its pair replaces the earlier lavf
    // title.
    QTest::newRow("clip info pair replaces the lavf line")
        << QStringList{"title: one", "ID_CLIP_INFO_NAME0=title\nID_CLIP_INFO_VALUE0=two"} << "title"
        << QVariant(QString("two"));
    // Lines that match nothing leave the earlier artist in place.
    QTest::newRow("unknown lines leave the field")
        << QStringList{"Artist: A", "Clip info:", "ID_CLIP_INFO_N=7"} << "artist" << QVariant(QString("A"));
}

// Each line goes into both arguments, and parse's result is ignored, since some lines match
// nothing.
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

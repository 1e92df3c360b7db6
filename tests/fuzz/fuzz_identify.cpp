// Identification output: the split into lines, the walk and the prefix table.
//
// Properties: no line has blanks at either end of its UTF-8 pieces (a tag value
// that spread over several lines comes back as one line, its pieces joined by
// line breaks, and a name may hold a line break); the walk
// announces only names the pass was given, each at most once and in their
// order, and exactly the lines the split marked as announcements; whole
// numbers read back as the numbers they print. And, for a pass laid out the
// way mplayer prints one, with names and tag values taken from the input:
// no line of a name or a tag changes another file's record: each file's
// record is what the file's own output gives when walked alone, unless the
// split calls the pass doubtful (the player then walks the names again, in
// smaller passes), which a pass with no more announcement shapes than names
// never is. Fed to the walk in blocks of any size, as a pass gets its output,
// the output gives the lines, the doubt and the count of the whole.
#include "fuzzcheck.h"
#include "identifyoutput.h"
#include "identifywalk.h"
#include "mediainfo.h"
#include "mediainfoparser.h"

#include <QByteArray>
#include <QMap>
#include <QTextCodec>

namespace {

struct PassFile
{
    QByteArray name;
    QList<QPair<QByteArray, QByteArray>> tags;
    int length = 0;
    bool opens = true;
};

QByteArray commandLine(const QList<PassFile> &files)
{
    QByteArray line = "CommandLine: '-identify' '-v' '-frames' '0' '-vo' 'null' '-ao' 'null'";
    for (const PassFile &file : files)
        line += " '" + file.name + "'";
    return "MPlayer 1.5\nget_path('codecs.conf') -> '/h/codecs.conf'\n" + line + "\n";
}

// One file's output as mplayer 1.5 prints it with -identify -v.
QByteArray section(const PassFile &file)
{
    const QByteArray base = file.name.mid(file.name.lastIndexOf('/') + 1);
    QByteArray out = "get_path('" + base + ".conf') -> '/h/" + base + ".conf'\n\nPlaying " + file.name
        + ".\nget_path('sub/') -> '/h/sub/'\nSTREAM: [file] " + file.name + "\n";
    if (!file.opens)
        return out + "Searching demuxer type for filename " + file.name + " ext: .x\n";
    out += "Clip info:\n";
    for (int n = 0; n < file.tags.size(); ++n) {
        const QByteArray number = QByteArray::number(n);
        out += " " + file.tags.at(n).first + ": " + file.tags.at(n).second + "\nID_CLIP_INFO_NAME" + number + "="
            + file.tags.at(n).first + "\nID_CLIP_INFO_VALUE" + number + "=" + file.tags.at(n).second + "\n";
    }
    out += "ID_CLIP_INFO_N=" + QByteArray::number(file.tags.size()) + "\nID_FILENAME=" + file.name
        + "\nID_DEMUXER=lavfpref\nID_AUDIO_FORMAT=1\nID_LENGTH=" + QByteArray::number(file.length)
        + ".00\nID_AUDIO_CODEC=ffflac\nStarting playback...\n\nUninit audio filters...\n";
    return out;
}

QMap<QString, MediaInfo> walked(const QByteArray &raw, const QList<PassFile> &files, bool *doubtful = nullptr)
{
    QList<QByteArray> names;
    for (const PassFile &file : files)
        names << file.name;
    QMap<QString, MediaInfo> records;
    QString current;
    IdentifyOutput::Handlers handlers;
    handlers.playing = [&](int name) { current = QString::fromUtf8(names.at(name)); };
    handlers.info = [&](const QString &lineUtf8, const QString &lineText) {
        if (!current.isEmpty() && MediaInfoParser::match(lineUtf8, lineText) >= 0)
            MediaInfoParser::parse(records[current], lineUtf8, lineText);
    };
    IdentifyOutput::walk(IdentifyOutput::split(raw, nullptr, names, doubtful), handlers);
    return records;
}

bool same(const MediaInfo &a, const MediaInfo &b)
{
    return a.title == b.title && a.artist == b.artist && a.album == b.album && a.year == b.year
        && a.comment == b.comment && a.track == b.track && a.genre == b.genre && a.fileName == b.fileName
        && a.audioCodec == b.audioCodec && a.audioFormat == b.audioFormat && a.length == b.length
        && a.videoFormat == b.videoFormat && a.videoWidth == b.videoWidth && a.videoHeight == b.videoHeight;
}

bool sameLines(const QList<IdentifyOutput::Line> &a, const QList<IdentifyOutput::Line> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).announced != b.at(i).announced || a.at(i).utf8 != b.at(i).utf8 || a.at(i).text != b.at(i).text)
            return false;
    }
    return true;
}

void checkInBlocks(const QByteArray &raw, const QList<QByteArray> &names, QTextCodec *codec, FuzzRandom &random)
{
    bool doubtful = false;
    const QList<IdentifyOutput::Line> whole = IdentifyOutput::split(raw, codec, names, &doubtful);
    IdentifyWalk walk(names, codec);
    const unsigned most = random.next(2) ? 8 : 1500;
    for (qsizetype at = 0; at < raw.size();) {
        const qsizetype block = qMin(qsizetype(1 + random.next(most)), raw.size() - at);
        walk.append(raw.constData() + at, block);
        at += block;
        walk.advance(walk.size());
    }
    walk.finish();
    FUZZ_CHECK(sameLines(walk.staged(), whole));
    FUZZ_CHECK(walk.doubtful() == doubtful);
    FUZZ_CHECK(walk.announcementShapes() == IdentifyOutput::announcementShapes(raw));
}

void checkFilesKeepToThemselves(const QByteArray &all, FuzzRandom &random)
{
    static const char *const keys[] = {"title", "artist", "album", "comment", "genre", "Title", "date"};
    const QList<QByteArray> pieces = all.split('\0');
    QList<PassFile> files;
    int piece = 0;
    while (piece < pieces.size() && files.size() < 4) {
        PassFile file;
        file.name = "/m/" + pieces.at(piece++).left(200) + QByteArray::number(files.size());
        file.length = int(random.next(10000));
        file.opens = random.next(4) != 0;
        for (unsigned n = random.next(3); n > 0 && piece < pieces.size(); --n)
            file.tags.append({keys[random.next(7)], pieces.at(piece++).left(300)});
        files.append(file);
    }
    QByteArray raw = commandLine(files);
    for (const PassFile &file : std::as_const(files))
        raw += section(file);
    raw += "\nExiting... (End of file)\n";
    checkInBlocks(raw, [&] {
        QList<QByteArray> names;
        for (const PassFile &file : std::as_const(files))
            names << file.name;
        return names;
    }(), nullptr, random);
    bool doubtful = false;
    const QMap<QString, MediaInfo> together = walked(raw, files, &doubtful);
    // A pass of all its names with no more announcement shapes than names
    // is never doubtful.
    FUZZ_CHECK(!doubtful || IdentifyOutput::announcementShapes(raw) > files.size());
    // The player walks a doubtful pass's names again, each alone at last.
    if (doubtful)
        return;
    for (const PassFile &file : std::as_const(files)) {
        const QList<PassFile> alone{file};
        const QString key = QString::fromUtf8(file.name);
        const QMap<QString, MediaInfo> own = walked(commandLine(alone) + section(file), alone);
        FUZZ_CHECK(together.contains(key) == own.contains(key));
        FUZZ_CHECK(same(together.value(key), own.value(key)));
    }
    for (const QString &key : together.keys()) {
        bool known = false;
        for (const PassFile &file : std::as_const(files))
            known = known || key == QString::fromUtf8(file.name);
        FUZZ_CHECK(known);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    static QTextCodec *const tagCodecs[] = { QTextCodec::codecForName("ISO-8859-1"),
                                             QTextCodec::codecForName("UTF-8"),
                                             QTextCodec::codecForName("Shift_JIS"),
                                             QTextCodec::codecForName("UTF-16LE") };
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    FuzzRandom random(data, size);
    QTextCodec *codec = tagCodecs[random.next(4)];

    // The pass's names: what the output itself announces, some left out, so
    // that both real announcements and look-alikes reach the walk.
    QList<QByteArray> names;
    for (qsizetype at = all.indexOf("Playing "); at >= 0; at = all.indexOf("Playing ", at + 1)) {
        const qsizetype end = all.indexOf(".\n", at);
        if (end < 0)
            break;
        if (random.next(4) != 0)
            names << all.mid(at + 8, end - at - 8);
    }

    const QList<IdentifyOutput::Line> lines = IdentifyOutput::split(all, codec, names);
    checkInBlocks(all, names, codec, random);
    int marked = 0;
    MediaInfo info;
    for (const IdentifyOutput::Line &line : lines) {
        // A joined line is its stripped pieces with a line break between them
        // (the tag codec's decoding, UTF-16 say, can hold breaks of its own).
        // An announcement is a requested name, which may hold anything.
        // An echoed name may hold anything as well.
        bool echoes = false;
        for (const QByteArray &name : std::as_const(names))
            echoes = echoes || (name.contains('\n') || name.contains('\r'));
        for (const QString &piece : line.utf8.split(QLatin1Char('\n')))
            FUZZ_CHECK(line.announced >= 0 || echoes || piece == piece.trimmed());
        FUZZ_CHECK(line.text == line.text.trimmed() || line.text.contains(QLatin1Char('\n')));
        FUZZ_CHECK(line.announced >= -1 && line.announced < names.size());
        if (line.announced >= 0) {
            FUZZ_CHECK(IdentifyOutput::kind(line) == IdentifyOutput::Playing);
            ++marked;
        }
        MediaInfoParser::parse(info, line.utf8, line.text);
    }
    int announced = 0;
    int last = -1;
    IdentifyOutput::Handlers handlers;
    handlers.playing = [&](int name) {
        FUZZ_CHECK(name > last && name < names.size());
        last = name;
        ++announced;
    };
    IdentifyOutput::walk(lines, handlers);
    FUZZ_CHECK(announced == marked);

    checkFilesKeepToThemselves(all, random);

    const int n = int(random.next(0x7fffffff)) - int(random.next(0x7fffffff));
    FUZZ_CHECK(MediaInfoParser::toInt(QString::number(n)) == n);
    FUZZ_CHECK(MediaInfoParser::toInt(QStringLiteral(" %1 ").arg(n)) == n);
    const int seconds = int(random.next(0x7fffffff));
    FUZZ_CHECK(MediaInfoParser::toSeconds(QStringLiteral("%1.%2").arg(seconds).arg(random.next(100))) == seconds);
    return 0;
}

#include "identifywalk.h"

#include "tagvaluelines.h"

#include <QTextCodec>

#include <cstring>

namespace {

// What stands for "not told yet" where an offset is answered.
constexpr qsizetype untold = -1;

enum Fit { No, Yes, More };

bool isBreak(char c)
{
    return c == '\n' || c == '\r';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The name without its folder, as mplayer names a file's own config file.
QByteArray baseOf(const QByteArray &name)
{
    return name.mid(name.lastIndexOf('/') + 1);
}

bool spansLines(const QByteArray &text)
{
    return text.contains('\n') || text.contains('\r');
}

bool isAscii(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (uchar(data[i]) >= 0x80)
            return false;
    }
    return true;
}

// Does the codec read ASCII as ASCII, so that an ASCII line decodes the
// same both ways and one decoding can stand for both.
bool readsAsciiAsAscii(QTextCodec *codec)
{
    if (!codec)
        return true;
    QByteArray all;
    for (int c = 1; c < 0x80; ++c)
        all += char(c);
    return codec->toUnicode(all) == QString::fromLatin1(all);
}

const char commandLine[] = "CommandLine:";
constexpr qsizetype commandLineSize = sizeof commandLine - 1;

} // namespace

IdentifyWalk::IdentifyWalk(const QList<QByteArray> &names, QTextCodec *tagCodec, Keep keep)
    : names(names), codec(tagCodec), keep(std::move(keep)), asciiShared(readsAsciiAsAscii(tagCodec)),
      announcements(names, Announcements::Arriving)
{
    echoesAround(-1);
    walked = current();
}

void IdentifyWalk::append(const char *data, qsizetype size)
{
    if (!finished)
        bytes.append(data, size);
}

void IdentifyWalk::append(const QByteArray &data)
{
    if (finished)
        return;
    // A whole output given at once is shared, not copied.
    if (bytes.isEmpty() && offset == 0)
        bytes = data;
    else
        bytes.append(data);
}

void IdentifyWalk::advance(qsizetype walkable)
{
    if (finished)
        return;
    // Lines from walkable on may still be taken back: they are split once
    // they are certain to stay, so that output that floods is never split.
    while (offset + pos < walkable && splitLine()) {
    }
    qsizetype end = -1;
    while (!ready.isEmpty() && ready.constFirst().end <= walkable) {
        Stretch done = ready.takeFirst();
        stage(std::move(done.lines));
        walked = done.atEnd;
        walkedEnd = end = done.end;
    }
    if (end >= 0)
        dropTo(end);
}

void IdentifyWalk::truncate(qsizetype size)
{
    if (finished || size >= this->size())
        return;
    // Lines split from the bytes after the last walked stretch are split
    // again from the bytes that stay.
    ready.clear();
    stretch.clear();
    namesFile = false;
    restore(walked);
    bytes.truncate(qMax(size, walkedEnd) - offset);
    pos = searched = walkedEnd - offset;
    counted = qMin(counted, bytes.size());
}

void IdentifyWalk::finish()
{
    if (finished)
        return;
    arriving = false;
    announcements.setOutput(Announcements::Complete);
    while (splitLine()) {
    }
    for (Stretch &done : ready)
        stage(std::move(done.lines));
    ready.clear();
    stage(std::move(stretch));
    stretch.clear();
    shapes += Announcements::countShapes(bytes.constData(), bytes.size(), counted, bytes.size());
    counted = bytes.size();
    finished = true;
}

QList<IdentifyWalk::Line> IdentifyWalk::staged() const
{
    QList<Line> lines;
    lines.reserve(kept.size());
    unpack([&lines](Line &&line) { lines.append(std::move(line)); });
    return lines;
}

void IdentifyWalk::walkStaged(const IdentifyOutput::Handlers &handlers) const
{
    unpack([&handlers](Line &&line) { IdentifyOutput::walkLine(line, handlers); });
}

void IdentifyWalk::unpack(const std::function<void(Line &&line)> &take) const
{
    qsizetype utf8At = 0;
    qsizetype textAt = 0;
    for (const Staged &packed : kept) {
        Line line;
        line.utf8 = QString::fromUtf8(keptUtf8.constData() + utf8At, packed.utf8Size);
        line.text = packed.textSize < 0 ? line.utf8 : keptTexts.mid(textAt, packed.textSize);
        line.announced = packed.announced;
        utf8At += packed.utf8Size;
        textAt += qMax(packed.textSize, 0);
        take(std::move(line));
    }
}

qsizetype IdentifyWalk::announcementShapes() const
{
    return shapes + Announcements::countShapes(bytes.constData(), bytes.size(), counted, bytes.size());
}

IdentifyWalk::State IdentifyWalk::current() const
{
    State now = state;
    now.expected = announcements.expected();
    return now;
}

void IdentifyWalk::restore(const State &saved)
{
    state = saved;
    announcements.expect(saved.expected);
}

// Splits the line at pos, unless the bytes that decide where it ends and
// what it is have not come yet. Every answer a line gets while the output
// arrives is the one the complete output gives.
bool IdentifyWalk::splitLine()
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    while (pos < size && isBreak(data[pos]))
        ++pos;
    searched = qMax(searched, pos);
    if (pos >= size)
        return false;
    // A line is told once a break follows its start; a long one is searched
    // for it only once.
    while (searched < size && !isBreak(data[searched]))
        ++searched;
    if (arriving && searched == size)
        return false;

    const State before = current();
    qsizetype text = pos;
    while (text < size && isBlank(data[text]))
        ++text;
    qsizetype end = pos;
    Line line;
    const qsizetype from = Announcements::shapeAt(data, size, pos);
    if (from >= 0) {
        const int found = announcements.match(data, size, pos, from, end);
        if (found == Announcements::needMore)
            return false;
        if (found >= 0) {
            line.announced = found;
            echoesAround(found);
        } else {
            // One that announces a name of the pass, yet not in turn.
            const int any = announcements.announcedAny(data, size, pos, from);
            if (any == Announcements::needMore)
                return false;
            if (any >= 0)
                state.doubtful = true;
        }
    }
    if (line.announced < 0) {
        // mplayer repeats its arguments before it turns to the first file.
        if (!state.announced && size - text >= commandLineSize
            && std::memcmp(data + text, commandLine, commandLineSize) == 0)
            end = commandLineEnd(text + commandLineSize);
        else
            end = lineEnd(pos, searched);
        if (end == untold) {
            state.doubtful = before.doubtful;
            return false;
        }
    }
    const QByteArray raw = QByteArray::fromRawData(data + pos, end - pos);
    line.utf8 = QString::fromUtf8(raw).trimmed();
    // Most lines are ASCII: the two decodings are one text, held once.
    if (asciiShared && isAscii(raw.constData(), raw.size()))
        line.text = line.utf8;
    else
        line.text = (codec ? codec->toUnicode(raw) : QString::fromLatin1(raw)).trimmed();
    if (line.announced >= 0)
        state.lastAnnounced = line.announced;
    take(std::move(line), pos, before);
    pos = searched = end;
    return true;
}

// A stretch is told when the announcement after its "ID_FILENAME=" line
// has come; the stretch after it begins there.
void IdentifyWalk::take(Line &&line, qsizetype lineStart, const State &before)
{
    if (line.announced >= 0 && namesFile && !stretch.isEmpty()) {
        ready.append(Stretch{std::move(stretch), offset + lineStart, before});
        stretch.clear();
        namesFile = false;
    }
    if (line.utf8.startsWith(QLatin1String("ID_FILENAME=")))
        namesFile = true;
    stretch.append(std::move(line));
}

void IdentifyWalk::stage(QList<Line> &&lines)
{
    if (lines.isEmpty())
        return;
    QList<Line> joined = TagValueLines::join(std::move(lines));
    for (const Line &line : joined) {
        if (keep && IdentifyOutput::kind(line) == IdentifyOutput::Info && !keep(line))
            continue;
        Staged packed;
        const QByteArray utf8 = line.utf8.toUtf8();
        keptUtf8 += utf8;
        packed.utf8Size = int(utf8.size());
        if (line.text != line.utf8) {
            keptTexts += line.text;
            packed.textSize = int(line.text.size());
        }
        packed.announced = line.announced;
        kept.append(packed);
    }
}

// The walked bytes go but for the last one that is neither a blank nor a
// break, and what follows it: whether a line comes after an empty one, or
// opens with blanks after a break, is still told by what is left.
void IdentifyWalk::dropTo(qsizetype end)
{
    const qsizetype cut = end - offset;
    shapes += Announcements::countShapes(bytes.constData(), bytes.size(), counted, cut);
    counted = cut;
    qsizetype keepFrom = cut - 1;
    while (keepFrom >= 0 && (isBreak(bytes.at(keepFrom)) || isBlank(bytes.at(keepFrom))))
        --keepFrom;
    if (keepFrom <= 0)
        return;
    bytes.remove(0, keepFrom);
    offset += keepFrom;
    pos -= keepFrom;
    searched -= keepFrom;
    counted -= keepFrom;
}

// The names mplayer may echo now: the current file's, whole and without its
// folder, and the next file's, whose config file it looks up before
// announcing it. Only names that span lines need the care.
void IdentifyWalk::echoesAround(int current)
{
    state.announced = state.announced || current >= 0;
    state.echoes.clear();
    for (int index : {current, current + 1}) {
        if (index < 0 || index >= names.size())
            continue;
        const QByteArray &name = names.at(index);
        for (const QByteArray &echo : {name, baseOf(name)}) {
            if (spansLines(echo) && !state.echoes.contains(echo))
                state.echoes.append(echo);
        }
    }
}

// The end of the line that begins at lineStart, past every echoed name in
// it; no break lies in [lineStart, searchFrom).
qsizetype IdentifyWalk::lineEnd(qsizetype lineStart, qsizetype searchFrom) const
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype end = qMax(lineStart, searchFrom);
    for (;;) {
        while (end < size && !isBreak(data[end]))
            ++end;
        if (end >= size)
            return arriving ? untold : end;
        const qsizetype past = pastEcho(lineStart, end);
        if (past == untold || past <= end)
            return past == untold ? untold : end;
        end = past;
    }
}

// "CommandLine:" and every argument quoted, names included, on one line.
qsizetype IdentifyWalk::commandLineEnd(qsizetype from) const
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype at = from;
    int name = 0;
    for (;;) {
        if (name < names.size()) {
            const int fit = quoted(at, names.at(name));
            if (fit == More)
                return untold;
            if (fit == Yes) {
                at += names.at(name).size() + 3;
                ++name;
                continue;
            }
        }
        // The fixed words come before the names and hold no quote.
        if (name == 0) {
            if (arriving && (at >= size || (at + 1 == size && data[at] == ' ')))
                return untold;
            if (at + 1 < size && data[at] == ' ' && data[at + 1] == '\'') {
                qsizetype close = at + 2;
                while (close < size && data[close] != '\'' && !isBreak(data[close]))
                    ++close;
                if (close == size && arriving)
                    return untold;
                if (close < size && data[close] == '\'') {
                    at = close + 1;
                    continue;
                }
            }
        }
        break;
    }
    return lineEnd(at, at);
}

// Whether " '<name>'" stands at at.
int IdentifyWalk::quoted(qsizetype at, const QByteArray &name) const
{
    const qsizetype length = name.size() + 3;
    const qsizetype there = qMin(length, bytes.size() - at);
    const char *data = bytes.constData() + at;
    for (qsizetype i = 0; i < there; ++i) {
        const char wanted = i == 0 ? ' ' : i == 1 || i == length - 1 ? '\'' : name.at(i - 2);
        if (data[i] != wanted)
            return No;
    }
    if (there < length)
        return arriving ? More : No;
    return Yes;
}

// The end of an echoed name whose first line ends the line at lineEnd.
qsizetype IdentifyWalk::pastEcho(qsizetype lineStart, qsizetype lineEnd) const
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    for (const QByteArray &echo : state.echoes) {
        qsizetype first = 0;
        while (!isBreak(echo.at(first)))
            ++first;
        const qsizetype start = lineEnd - first;
        if (start < lineStart)
            continue;
        const qsizetype there = qMin(echo.size(), size - start);
        if (std::memcmp(data + start, echo.constData(), size_t(there)) != 0)
            continue;
        if (there < echo.size()) {
            if (arriving)
                return untold;
            continue;
        }
        return start + echo.size();
    }
    return lineEnd;
}

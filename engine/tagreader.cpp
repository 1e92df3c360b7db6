#include "tagreader.h"

#include "mediainfoparser.h"
#include "playlistfile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>
#include <taglib/tag.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

// A tag is shown as the parser's texts are: no control or format character
// of the file's reaches the window.
QString fromTagLib(const TagLib::String &text)
{
    return MediaInfoParser::boundedText(QString::fromStdWString(text.toWString()));
}

QString number(unsigned int value)
{
    return value ? QString::number(value) : QString();
}

quint32 le32(const unsigned char *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

bool readAt(int fd, off_t at, unsigned char *buffer, size_t size)
{
    return ::pread(fd, buffer, size, at) == ssize_t(size);
}

// A WAV keeps its tags in LIST (INFO) or ID3 chunks, which mplayer does not print.
bool wavHoldsTags(int fd, off_t size)
{
    off_t at = 12;
    unsigned char chunk[8];
    // A file of nothing but empty chunks must not cost a read each.
    for (int chunks = 0; at + 8 <= size; ++chunks) {
        if (chunks == 64)
            return true;
        if (!readAt(fd, at, chunk, sizeof chunk))
            return true;
        if (!std::memcmp(chunk, "LIST", 4) || !std::memcmp(chunk, "id3 ", 4) || !std::memcmp(chunk, "ID3 ", 4))
            return true;
        at += 8 + off_t(le32(chunk + 4)) + (le32(chunk + 4) & 1);
    }
    // A chunk that runs past the end is TagLib's to judge.
    return at != size;
}

// mplayer prints an MP3's ID3v1 tag; TagLib would add only an ID3v2 tag
// (at the start, or at the end before any ID3v1 tag) or an APE tag.
bool mpegHoldsTags(int fd, off_t size)
{
    unsigned char bytes[8];
    off_t end = size;
    if (size >= 128 && readAt(fd, size - 128, bytes, 3) && !std::memcmp(bytes, "TAG", 3))
        end = size - 128;
    if (end >= 10 && (!readAt(fd, end - 10, bytes, 3) || !std::memcmp(bytes, "3DI", 3)))
        return true;
    return end >= 32 && (!readAt(fd, end - 32, bytes, 8) || !std::memcmp(bytes, "APETAGEX", 8));
}

// Could TagLib find a tag text in the file that mplayer's lines did not
// carry? A few bytes tell for the forms that identification meets most;
// any other form is TagLib's to read.
bool mayHoldUnprintedTags(const QString &name)
{
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;
    bool holds = true;
    struct stat info{};
    unsigned char head[12];
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && readAt(fd, 0, head, sizeof head)) {
        const off_t size = info.st_size;
        if (!std::memcmp(head, "RIFF", 4) && !std::memcmp(head + 8, "WAVE", 4))
            holds = wavHoldsTags(fd, size);
        else if (!std::memcmp(head, "YUV4MPEG2", 9))
            holds = false;
        // An MPEG audio frame header: sync, a known version, layer I to III.
        else if (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 && (head[1] & 0x18) != 0x08 && (head[1] & 0x06) != 0)
            holds = mpegHoldsTags(fd, size);
    }
    ::close(fd);
    return holds;
}

} // namespace

TagReader::TagReader(QObject *parent)
    : QObject(parent)
    , nextBatch(new QTimer(this))
{
    qRegisterMetaType<QList<TagReader::Result>>();
    nextBatch->setSingleShot(true);
    nextBatch->setInterval(0);
    connect(nextBatch, &QTimer::timeout, this, &TagReader::deliver);
}

TagReader::~TagReader()
{
    stopping = true;
    if (worker)
        worker->wait();
}

void TagReader::read(const QStringList &names)
{
    if (names.isEmpty())
        return;
    QMutexLocker lock(&mutex);
    queue += names;
    if (running)
        return;
    running = true;
    lock.unlock();
    // The previous worker has left its loop; it only has to return.
    if (worker)
        worker->wait();
    worker.reset(QThread::create([this] { work(); }));
    worker->start(QThread::LowPriority);
}

void TagReader::work()
{
    for (;;) {
        QStringList batch;
        {
            QMutexLocker lock(&mutex);
            if (queue.isEmpty() || stopping) {
                // A long list read leaves no room behind it.
                if (queue.isEmpty())
                    queue.squeeze();
                running = false;
                return;
            }
            batch = queue.mid(0, batchSize);
            queue.remove(0, batch.size());
        }
        QList<Result> results;
        results.reserve(batch.size());
        for (const QString &name : batch) {
            if (stopping)
                break;
            results.append(readFile(name));
        }
        QMutexLocker lock(&mutex);
        ready += results;
        if (!deliveryPending) {
            deliveryPending = true;
            QMetaObject::invokeMethod(this, &TagReader::deliver, Qt::QueuedConnection);
        }
    }
}

void TagReader::deliver()
{
    QList<Result> batch;
    bool more = false;
    {
        QMutexLocker lock(&mutex);
        batch = ready.mid(0, batchSize);
        ready.remove(0, batch.size());
        more = deliveryPending = !ready.isEmpty();
        if (!more)
            ready.squeeze();
    }
    if (more)
        nextBatch->start();
    if (!batch.isEmpty())
        emit tagsRead(batch);
}

TagReader::Result TagReader::readFile(const QString &name)
{
    Result result;
    result.name = name;
    // A pipe or a device could block the worker for good.
    if (PlaylistFile::isStreamAddress(name) || !QFileInfo(name).isFile())
        return result;
    if (!mayHoldUnprintedTags(name))
        return result;
    const TagLib::FileRef file(QFile::encodeName(name).constData(), false);
    const TagLib::Tag *tag = file.isNull() ? nullptr : file.tag();
    if (!tag)
        return result;
    result.opened = true;
    result.tags.title = fromTagLib(tag->title());
    result.tags.artist = fromTagLib(tag->artist());
    result.tags.album = fromTagLib(tag->album());
    result.tags.year = number(tag->year());
    result.tags.comment = fromTagLib(tag->comment());
    // ffmpeg writes an MP3's comment as a TXXX frame named "comment", which
    // only the property map shows.
    if (result.tags.comment.isEmpty()) {
        const TagLib::PropertyMap properties = file.file()->properties();
        const auto comment = properties.find("COMMENT");
        if (comment != properties.end() && !comment->second.isEmpty())
            result.tags.comment = fromTagLib(comment->second.front());
    }
    result.tags.track = number(tag->track());
    result.tags.genre = fromTagLib(tag->genre());
    return result;
}

#include "tagreader.h"

#include "mediainfoparser.h"
#include "playlistfile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <taglib/apetag.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavpackfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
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

// The fields the tag has that are still empty. ffmpeg writes an MP3's
// comment as a TXXX frame named "comment", which only the property map shows.
void fillFrom(MediaInfo &tags, const TagLib::Tag &tag, const TagLib::PropertyMap &properties)
{
    const auto fill = [](QString &field, const QString &value) {
        if (field.isEmpty())
            field = value;
    };
    fill(tags.title, fromTagLib(tag.title()));
    fill(tags.artist, fromTagLib(tag.artist()));
    fill(tags.album, fromTagLib(tag.album()));
    fill(tags.year, number(tag.year()));
    fill(tags.comment, fromTagLib(tag.comment()));
    if (tags.comment.isEmpty()) {
        const auto comment = properties.find("COMMENT");
        if (comment != properties.end() && !comment->second.isEmpty())
            tags.comment = fromTagLib(comment->second.front());
    }
    fill(tags.track, number(tag.track()));
    fill(tags.genre, fromTagLib(tag.genre()));
}

// A WavPack written to a pipe leaves the total in its first block's header
// 0 or unknown; the last block's place in the stream and its sample count
// give it. Any APE or ID3v1 tag after the blocks is stepped over, and only
// the stretch one block can take is searched.
quint64 wavPackSamples(const QString &name)
{
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    quint64 samples = 0;
    struct stat info{};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        off_t end = info.st_size;
        unsigned char bytes[32];
        if (end >= 128 && readAt(fd, end - 128, bytes, 3) && !std::memcmp(bytes, "TAG", 3))
            end -= 128;
        if (end >= 32 && readAt(fd, end - 32, bytes, 32) && !std::memcmp(bytes, "APETAGEX", 8)) {
            // The footer's size counts the items and the footer, not a header.
            const off_t tag = off_t(le32(bytes + 12)) + ((bytes[23] & 0x80) ? 32 : 0);
            end = tag < end ? end - tag : 0;
        }
        constexpr off_t maxBlock = 1 << 20;
        const off_t start = end > maxBlock + 32 ? end - maxBlock - 32 : 0;
        QByteArray buffer(int(end - start), Qt::Uninitialized);
        if (!buffer.isEmpty() && readAt(fd, start, reinterpret_cast<unsigned char *>(buffer.data()), buffer.size())) {
            const auto *data = reinterpret_cast<const unsigned char *>(buffer.constData());
            for (qsizetype at = buffer.lastIndexOf("wvpk"); at >= 0; at = at ? buffer.lastIndexOf("wvpk", at - 1) : -1) {
                if (at + 32 > buffer.size())
                    continue;
                const unsigned char *block = data + at;
                const unsigned version = unsigned(block[8]) | unsigned(block[9]) << 8;
                const quint32 blockSamples = le32(block + 20);
                if (version < 0x402 || version > 0x410 || blockSamples == 0)
                    continue;
                // The high byte of a 40-bit block index sits before the total.
                samples = (quint64(block[10]) << 32 | le32(block + 16)) + blockSamples;
                break;
            }
        }
    }
    ::close(fd);
    return samples;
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
    const TagLib::FileRef file(QFile::encodeName(name).constData(), true, TagLib::AudioProperties::Average);
    if (file.isNull() || !file.tag())
        return result;
    result.opened = true;
    MediaInfo &tags = result.tags;
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file.file())) {
        // TagLib's own view of an MP3 falls back on the ID3v1 tag, read as
        // Latin-1; that tag is mplayer's, read in the encoding the user chose.
        result.replacesPrinted = mpeg->hasID3v1Tag();
        const TagLib::ID3v2::Tag *id3v2 = mpeg->ID3v2Tag();
        if (id3v2)
            fillFrom(tags, *id3v2, id3v2->properties());
        if (const TagLib::APE::Tag *ape = mpeg->APETag())
            fillFrom(tags, *ape, ape->properties());
    } else {
        fillFrom(tags, *file.tag(), file.file()->properties());
    }
    if (const TagLib::AudioProperties *audio = file.audioProperties()) {
        tags.length = audio->lengthInSeconds();
        if (tags.length <= 0 && audio->sampleRate() > 0 && dynamic_cast<TagLib::WavPack::File *>(file.file()))
            tags.length = int(qMin<quint64>(wavPackSamples(name) / quint64(audio->sampleRate()), INT_MAX));
    }
    return result;
}

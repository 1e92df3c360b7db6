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

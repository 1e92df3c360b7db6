#pragma once

#include "mediainfo.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QThread;
class QTimer;

// Reads the tags of local files with TagLib on a worker thread of its own,
// so that a long list never holds up the window. Results come back through
// tagsRead on the thread the reader lives on, one batch per turn of its
// event loop: a worker that posted every batch at once would have the loop
// deliver them all before it looks at input or timers again.
class TagReader : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        QString name;
        // False when TagLib could not open the file, or when the file's form
        // holds no tag beyond what mplayer prints (a WAV without tag
        // chunks, an MP3 with at most an ID3v1 tag, a YUV4MPEG video):
        // nothing is added.
        bool opened = false;
        // True for an MP3 with an ID3v1 tag, the one mplayer prints: its
        // fields are cut to 30 bytes and read in the user's 8-bit encoding,
        // so those of the ID3v2 or APE tag beside it replace them. An MP3's
        // ID3v1 fields are never read here.
        bool replacesPrinted = false;
        // Only the tag texts, title to genre, and the length are filled; the
        // length is 0 when the file does not give it.
        MediaInfo tags;
    };

    explicit TagReader(QObject *parent = nullptr);
    // Waits for the worker to finish the file it is reading.
    ~TagReader() override;

    // Queues the names; the worker starts when none runs.
    void read(const QStringList &names);
    // One file, on the caller's thread. Stream addresses are never opened.
    static Result readFile(const QString &name);

    // Files per batch: enough to keep the window's share small.
    static constexpr int batchSize = 32;

signals:
    void tagsRead(const QList<TagReader::Result> &results);

private:
    void work();
    void deliver();

    QMutex mutex;
    QStringList queue;
    QList<Result> ready;
    bool running = false;
    bool deliveryPending = false;
    QTimer *nextBatch = nullptr;
    std::atomic<bool> stopping{false};
    std::unique_ptr<QThread> worker;
};

Q_DECLARE_METATYPE(TagReader::Result)

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

#include "linesplitter.h"

class OProcess;

// One playback run of mplayer: the child it runs in, the slave commands
// waiting for the child to take them, its status output cut into lines, and
// what it switched on the device, so that the end of the run puts back
// exactly that. Knows no window.
class PlaybackRun
{
public:
    explicit PlaybackRun(OProcess *child);

    // The arguments that fit into one argument vector: the global ones, then
    // whole entries in playing order as long as they fit into budget bytes.
    // entriesTaken tells how many entries went in.
    static QStringList fit(const QStringList &global, const QList<QStringList> &entries, qsizetype budget,
                           int *entriesTaken = nullptr);

    // Starts the child with the arguments, the CPU clock being `clock`;
    // false when it could not be started (the child's startError() says
    // why). Every earlier state is gone.
    bool start(const QStringList &arguments, int clock);
    // A run started and not yet ended.
    bool isActive() const { return active; }

    // Slave commands: the child takes one write at a time and keeps only a
    // pointer to the bytes, so they wait here, owned, until it reports each
    // one written. A command is only ever written to the child that was
    // running when it was given.
    void send(const QByteArray &command);
    // The child has taken the pending write.
    void wrote();
    int queuedCommands() const { return int(commands.size()); }

    // Status output, cut into lines across block borders; flush() gives the
    // last unfinished line at the end of the run.
    QList<QByteArray> feed(QByteArrayView block) { return noteStarts(lines.feed(block)); }
    QList<QByteArray> flush() { return noteStarts(lines.flush()); }

    // "quit" was sent: the run is ending on request. A child that is not
    // gone after a while (stopped by a signal, hung in its output) is sent
    // SIGTERM, and after another while SIGKILL, so that the run ends.
    bool endRequested() const { return endAsked; }
    // mplayer started playing a file in this run.
    bool startedPlaying() const { return started; }

    // The run's files as mplayer takes them up: the index of the one
    // announced now. Gives the index of the one announced before it when
    // that one never began to play (mplayer moved past it), else -1.
    int fileAnnounced(int index);
    // The file announced last began to play.
    void fileStartedPlaying() { announcedStarted = true; }
    // The file announced last when it has not begun to play, else -1.
    int unplayedFile() const { return announcedStarted ? -1 : announced; }
    // The file announced last, -1 before the first.
    int announcedFile() const { return announced; }
    // A file that mplayer moved past without playing, until it is told.
    void keepUnsaid(int index) { unsaid = index; }
    int takeUnsaid() { return std::exchange(unsaid, -1); }
    bool hasUnsaid() const { return unsaid >= 0; }

    // Standard error: mplayer's own words on what went wrong, by lines.
    void noteErrors(QByteArrayView block);
    // Why mplayer did not play the file of the run at index (-1: nothing
    // was announced, the run's own start failed), in its own words: its
    // first error line that names the file, else its last lines since the
    // file was taken up. Empty when it said nothing.
    QString reasonFor(int index, const QByteArray &name);

    // Play pressed while the run ends: the next run starts once it has.
    void queuePlay() { playQueued = true; }
    bool isPlayQueued() const { return playQueued; }

    // How long an ending run may take before it is sent each signal.
    static constexpr int endWaitMs = 1000;

    // What this run switched on the device: the clock it found is put back
    // at its end.
    void clockSwitched() { clockWasSwitched = true; }
    bool switchedClock() const { return clockWasSwitched; }
    int savedClock() const { return clockBefore; }

    // A launcher document to play once this run has ended.
    void playAfterwards(const QString &name) { nextName = name; }

    // The end: everything of the run is dropped; gives the document to play
    // next, if any.
    QString end();

private:
    void writeNext();
    void requestEnd();
    QList<QByteArray> noteStarts(const QList<QByteArray> &found);

    OProcess *child;
    bool active = false;
    int childPid = 0;
    QList<QByteArray> commands;
    bool writing = false;
    LineSplitter lines;
    bool clockWasSwitched = false;
    int clockBefore = 0;
    QString nextName;
    bool endAsked = false;
    bool started = false;
    bool playQueued = false;
    int announced = -1;
    bool announcedStarted = false;
    int unsaid = -1;
    // Where the error lines stood when each of the last files was
    // announced, counted from the start of the run; the latest last.
    struct Announcement
    {
        int index = -1;
        qsizetype errorsBefore = 0;
    };
    QList<Announcement> announcements;
    LineSplitter errorSplitter;
    // The last error lines; errorsDropped counts those let go before them.
    QList<QByteArray> errors;
    qsizetype errorsDropped = 0;
};

#pragma once

#include <QByteArray>
#include <QList>

#include <memory>

class Announcements;

// Follows which file a playback run plays, from its output lines (as the
// line splitter gives them). mplayer announces each file with "Playing
// <name>." and prints names and tags as they are, so a line that only looks
// like an announcement (a title tag holding "Playing x.", a name holding a
// line break) is an ordinary line: a "Playing" line counts only when it
// announces one of the names the run was given, right after an empty line
// (mplayer opens its announcements with a line feed of its own, while a
// text printed inside one of its lines has none before it). An announcement may span
// lines (a name holding line breaks); its lines are held back until it is
// clear what they are.
class StatusReader
{
public:
    struct Line
    {
        // The line; an announcement keeps the breaks of its name as "\n".
        QByteArray bytes;
        // The index of the name it announces, else -1.
        int announced = -1;
    };

    StatusReader();
    ~StatusReader();

    // A new run with these file arguments, in the order given to mplayer.
    void start(const QList<QByteArray> &names);
    // The lines that can be told apart so far.
    QList<Line> read(const QList<QByteArray> &lines);
    // The end of the run: the last lines, and nothing held back any more.
    QList<Line> finish(const QList<QByteArray> &lines = {});

private:
    void take(const QByteArray &line, QList<Line> &out);
    // Decides the held lines when enough of them are there (or at the end).
    void decide(bool final, QList<Line> &out);
    int announced(bool final, qsizetype &end);

    // The run's names with their line breaks as the splitter leaves them.
    QList<QByteArray> names;
    std::unique_ptr<Announcements> announcements;
    qsizetype longest = 0;
    int last = -1;
    QByteArray held;
    bool holding = false;
    qsizetype nameFrom = 0;
    // The line before the next one taken was empty, or there was none.
    bool afterEmptyLine = true;
};

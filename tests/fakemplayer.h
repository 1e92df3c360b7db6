#pragma once

// A stand-in mplayer first on the search path, for tests of what the window
// sends to its child. Each run records its arguments ("argv"), the extra
// video memory switch of its environment ("env") and every slave command it
// reads ("stdin"). An identification run waits while "identify-hold" exists,
// then names each file with a length of 10 s; a playback run prints "output",
// after a short pause (and while "output2-hold" exists) "output2", and ends
// on "quit".

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>

namespace vembatest {

class FakeMplayer
{
public:
    // Puts the stand-in first on the search path of this process.
    bool install()
    {
        if (!dir.isValid())
            return false;
        QFile script(file(QStringLiteral("mplayer")));
        if (!script.open(QIODevice::WriteOnly) || script.write(scriptText()) < 0)
            return false;
        script.close();
        if (!script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return false;
        ::setenv("FAKE_MPLAYER_DIR", QFile::encodeName(dir.path()).constData(), 1);
        searchPath = QFile::encodeName(dir.path()) + ':' + qgetenv("PATH");
        putOnPath();
        return true;
    }

    // The search path install() made, for a test that changed it.
    void putOnPath() const { ::setenv("PATH", searchPath.constData(), 1); }

    // Forgets every run and what the last test had it print.
    void reset()
    {
        for (const char *name : {"count", "output", "output2", "identify-hold", "output2-hold"})
            QFile::remove(file(QLatin1String(name)));
    }

    // A file of the stand-in's folder.
    QString file(const QString &name) const { return dir.filePath(name); }

    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(file(name));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }

    // What run number `run` recorded as `what`, one entry a line.
    QStringList recorded(const QString &what, int run) const
    {
        return lines(QStringLiteral("%1.%2").arg(what).arg(run));
    }

    // While held, an identification run waits before it answers.
    void holdIdentification(bool hold)
    {
        if (hold)
            write(QStringLiteral("identify-hold"), QByteArray());
        else
            QFile::remove(file(QStringLiteral("identify-hold")));
    }

    // While held, a playback run waits before it prints "output2".
    void holdSecondOutput(bool hold)
    {
        if (hold)
            write(QStringLiteral("output2-hold"), QByteArray());
        else
            QFile::remove(file(QStringLiteral("output2-hold")));
    }

    // The identification passes, in order.
    QList<int> identificationRuns() const
    {
        QList<int> found;
        for (int run = 1; run <= runs(); ++run) {
            if (arguments(run).contains(QStringLiteral("-identify")))
                found << run;
        }
        return found;
    }

    // What each playback run prints before it reads commands.
    void setOutput(const QByteArray &output) { write(QStringLiteral("output"), output); }

    int runs() const
    {
        QFile f(file(QStringLiteral("count")));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 0;
    }

    QStringList arguments(int run) const { return recorded(QStringLiteral("argv"), run); }
    QStringList commands(int run) const { return recorded(QStringLiteral("stdin"), run); }

    // The playback runs (not identification passes), in order.
    QList<int> playbackRuns() const
    {
        QList<int> found;
        for (int run = 1; run <= runs(); ++run) {
            if (arguments(run).contains(QStringLiteral("-slave")))
                found << run;
        }
        return found;
    }

    // The status output of a run that plays the named file, at `at` seconds.
    static QByteArray playingOutput(const QString &name, int at = 0)
    {
        const QByteArray seconds = QByteArray::number(at);
        return "MPlayer stand-in\n\nPlaying " + name.toUtf8()
               + ".\nAudio only file format detected.\nStarting playback...\n"
                 "A:   " + seconds + ".0 (00:" + seconds.rightJustified(2, '0') + ".0) of 20.0 (20.0)  0.0% \x1b[J\r";
    }

private:
    QStringList lines(const QString &name) const
    {
        QFile f(file(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static QByteArray scriptText()
    {
        return R"(#!/bin/sh
dir="$FAKE_MPLAYER_DIR"
n=$(cat "$dir/count" 2>/dev/null || echo 0)
n=$((n + 1))
echo "$n" > "$dir/count"
: > "$dir/argv.$n"
for a in "$@"; do printf '%s\n' "$a" >> "$dir/argv.$n"; done
printf '%s\n' "${MPLAYER_W100_USEEXTVRAM-unset}" > "$dir/env.$n"
: > "$dir/stdin.$n"
case " $* " in
*" -identify "*)
    while [ -f "$dir/identify-hold" ]; do sleep 0.05; done
    for a in "$@"; do
        case "$a" in
        /*) printf '\nPlaying %s.\nID_LENGTH=10.00\nStarting playback...\n' "$a" ;;
        esac
    done
    exit 0 ;;
esac
[ -f "$dir/output" ] && cat "$dir/output"
if [ -f "$dir/output2" ]; then
    sleep 0.3
    while [ -f "$dir/output2-hold" ]; do sleep 0.05; done
    cat "$dir/output2"
fi
while IFS= read -r line; do
    printf '%s\n' "$line" >> "$dir/stdin.$n"
    [ "$line" = quit ] && exit 0
done
)";
    }

    QTemporaryDir dir;
    QByteArray searchPath;
};

} // namespace vembatest

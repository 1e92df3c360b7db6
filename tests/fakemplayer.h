#pragma once

// A stand-in mplayer first on the search path, for tests of what the window
// sends to its child. Each run records its arguments and every slave command
// it reads; an identification run names each file with a length of 20 s, a
// playback run prints the output the test gives it and ends on "quit".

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
        const QByteArray path = QFile::encodeName(dir.path()) + ':' + qgetenv("PATH");
        ::setenv("PATH", path.constData(), 1);
        return true;
    }

    // Forgets every run.
    void reset()
    {
        for (int run = 1; run <= runs(); ++run) {
            QFile::remove(file(QStringLiteral("argv.%1").arg(run)));
            QFile::remove(file(QStringLiteral("stdin.%1").arg(run)));
        }
        QFile::remove(file(QStringLiteral("count")));
        holdIdentification(false);
    }

    // While held, an identification run waits before it answers.
    void holdIdentification(bool hold)
    {
        QFile f(file(QStringLiteral("identify-hold")));
        if (hold)
            f.open(QIODevice::WriteOnly);
        else
            f.remove();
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
    void setOutput(const QByteArray &output)
    {
        QFile f(file(QStringLiteral("output")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(output);
    }

    int runs() const
    {
        QFile f(file(QStringLiteral("count")));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 0;
    }

    QStringList arguments(int run) const { return lines(QStringLiteral("argv.%1").arg(run)); }
    QStringList commands(int run) const { return lines(QStringLiteral("stdin.%1").arg(run)); }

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

    // The status output of a run that plays the named file, at 0 s of 20.
    static QByteArray playingOutput(const QString &name)
    {
        return "MPlayer stand-in\nPlaying " + name.toUtf8()
               + ".\nAudio only file format detected.\nStarting playback...\n"
                 "A:   0.0 (00:00.0) of 20.0 (20.0)  0.0% \x1b[J\r";
    }

private:
    QString file(const QString &name) const { return dir.filePath(name); }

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
: > "$dir/stdin.$n"
case " $* " in
*" -identify "*)
    while [ -f "$dir/identify-hold" ]; do sleep 0.05; done
    for a in "$@"; do
        case "$a" in
        /*) printf 'Playing %s.\nID_LENGTH=20.00\nStarting playback...\n' "$a" ;;
        esac
    done
    exit 0 ;;
esac
[ -f "$dir/output" ] && cat "$dir/output"
while IFS= read -r line; do
    printf '%s\n' "$line" >> "$dir/stdin.$n"
    [ "$line" = quit ] && exit 0
done
)";
    }

    QTemporaryDir dir;
};

} // namespace vembatest

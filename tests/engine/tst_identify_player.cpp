#include "testenv.h"

#include "oprocess.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"
#include "sldlgwait.h"

#include <QMessageBox>
#include <QTreeWidgetItem>

class PlayerTestAccess
{
public:
    static QByteArray &raw(Player &p) { return p.identifyOutputRaw; }
    static QStringList &pending(Player &p) { return p.pendingIdentify; }
    static void finishPass(Player &p) { p.identificationFinished(); }
    static QMessageBox *startFailedBox(Player &p) { return p.startFailedBox; }
    static bool startOther(Player &p, const QStringList &command)
    {
        p.process->clearArguments();
        p.process->addArguments(command);
        return p.process->start(OProcess::NotifyOnExit, OProcess::AllChannels);
    }
};

namespace {

const char fakeMplayer[] = R"(#!/bin/sh
if [ "$1" != "-identify" ]; then
    for last; do :; done
    printf 'Playing %s.\nStarting playback...\n' "$last"
    exit 0
fi
shift 8
case "$FAKE_MPLAYER_MODE" in
slow)
    sleep 1
    for f; do printf 'Playing %s.\nID_LENGTH=3.50\nStarting playback...\n' "$f"; done ;;
crash)
    printf 'Playing %s.\nID_LENGTH=10.5\nStarting playback...\n' "$1"
    printf 'Playing %s.\nID_LENGTH=20.5\nID_AUDIO_CO' "$2"
    kill -SEGV $$ ;;
cut)
    printf 'Playing %s.\r\nID_LEN' "$1"; sleep 0.2
    printf 'GTH=7.9\rTitle: caf\303'; sleep 0.2
    printf '\251\nStart'; sleep 0.2
    printf 'ing playback...\r' ;;
*)
    for f; do printf 'Playing %s.\nStarting playback...\n' "$f"; done ;;
esac
)";

QByteArray fixture(const QString &name)
{
    // The data folder is the tests' root or this folder, depending on who registered the test.
    const QString root = qEnvironmentVariable("VEMBA_TEST_DATA");
    for (const QString &dir : {root + QStringLiteral("/engine/data/"), root + QStringLiteral("/data/")}) {
        QFile file(dir + name);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    qFatal("missing fixture");
    return QByteArray();
}

QStringList rowNames(Player &p)
{
    QStringList names;
    for (int i = 0; i < p.form->playlist->topLevelItemCount(); ++i)
        names << p.form->playlist->topLevelItem(i)->text(0);
    return names;
}

QString column(Player &p, int row, const char *name)
{
    const int c = p.form->playlist->columnNames().indexOf(QString::fromLatin1(name));
    return p.form->playlist->topLevelItem(row)->text(c);
}

} // namespace

class IdentifyPlayerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recordedPassAddsThreeRows();
    void identifiedFileAlreadyListedBecomesCurrent();
    void decodedCapturesAreWalkedToo();
    void debugTracesEchoTheLinesUnchanged();
    void emptyRequestChangesNothing();
    void commandLineKeepsNamesFromBeingOptions();
    void missingMplayerIsReportedOnceAndClearsTheFlags();
    void requestsWhileAPassRunsAreMergedIntoOnePass();
    void requestDuringAnotherChildWaitsWithItsFlags();
    void childCrashingMidPassKeepsWhatItFinished();
    void outputCutAtOddPlacesIsJoined();

private:
    void useFake(const char *mode);
    bool waitIdle(Player &p);

    QTemporaryDir fakeDir;
    QByteArray savedPath;
};

void IdentifyPlayerTest::initTestCase()
{
    savedPath = qgetenv("PATH");
    QFile script(fakeDir.path() + QStringLiteral("/mplayer"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(fakeMplayer);
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void IdentifyPlayerTest::init()
{
    qputenv("PATH", savedPath);
}

void IdentifyPlayerTest::cleanup()
{
    qputenv("PATH", savedPath);
    qunsetenv("FAKE_MPLAYER_MODE");
}

void IdentifyPlayerTest::useFake(const char *mode)
{
    qputenv("PATH", QFile::encodeName(fakeDir.path()) + ":" + savedPath);
    qputenv("FAKE_MPLAYER_MODE", mode);
}

bool IdentifyPlayerTest::waitIdle(Player &p)
{
    return QTest::qWaitFor([&] {
        return !p.identifying && !p.process->isRunning() && PlayerTestAccess::pending(p).isEmpty();
    }, 20000);
}

void IdentifyPlayerTest::recordedPassAddsThreeRows()
{
    Player p;
    p.identifying = true;
    PlayerTestAccess::raw(p) = fixture(QStringLiteral("identify_media.txt"));
    PlayerTestAccess::finishPass(p);

    QVERIFY(!p.identifying);
    QCOMPARE(rowNames(p), (QStringList{"/media/card/tone.wav", "/media/card/song.mp3", "/media/card/clip.y4m"}));
    QCOMPARE(p.form->playlist->currentItem(), p.form->playlist->topLevelItem(2));
    QCOMPARE(column(p, 1, "Title"), QStringLiteral(" Song"));
    QCOMPARE(column(p, 1, "Artist"), QStringLiteral(" Singer"));
    QCOMPARE(column(p, 1, "Album"), QStringLiteral(" Record"));
    QCOMPARE(column(p, 1, "Track"), QStringLiteral(" 7"));
    QCOMPARE(column(p, 0, "Playtime"), QStringLiteral("00:02"));
    QCOMPARE(p.mediaInfo.value("/media/card/clip.y4m").videoWidth, 160);
    // Announced but never opened, and nothing recognised about them.
    QVERIFY(!p.mediaInfo.contains("/media/card/random.bin"));
    QVERIFY(!p.mediaInfo.contains("/media/card/missing.wav"));
    QCOMPARE(p.currentFile, QStringLiteral("/media/card/missing.wav"));
    QVERIFY(p.identifyOutputUtf8.contains(QLatin1String("ID_AUDIO_CODEC=mpg123")));
}

void IdentifyPlayerTest::identifiedFileAlreadyListedBecomesCurrent()
{
    Player p;
    p.form->playlist->addToPlaylist(QStringLiteral("/media/a.mp3"), MediaInfo());
    p.form->playlist->addToPlaylist(QStringLiteral("/media/b.mp3"), MediaInfo());
    QCOMPARE(p.form->playlist->currentItem(), p.form->playlist->topLevelItem(1));

    p.identifying = true;
    PlayerTestAccess::raw(p) = "Playing /media/a.mp3.\nTitle: New\nID_LENGTH=61.2\nStarting playback...\n";
    PlayerTestAccess::finishPass(p);

    QCOMPARE(rowNames(p), (QStringList{"/media/a.mp3", "/media/b.mp3"}));
    QCOMPARE(p.form->playlist->currentItem(), p.form->playlist->topLevelItem(0));
    // The row keeps what it had; the record has the new values.
    QCOMPARE(column(p, 0, "Title"), QString());
    QCOMPARE(p.mediaInfo.value("/media/a.mp3").title, QStringLiteral(" New"));
    QCOMPARE(p.mediaInfo.value("/media/a.mp3").length, 61);
}

void IdentifyPlayerTest::decodedCapturesAreWalkedToo()
{
    Player p;
    p.identifying = true;
    p.identifyOutputUtf8 = QStringLiteral("Playing /media/c.ogg.\nOggVorbisComment: title=Q\nStarting playback...\n");
    p.identifyOutputText = QStringLiteral("Playing /media/c.ogg.\nOggVorbisComment: title=Q\nStarting playback...\n");
    PlayerTestAccess::finishPass(p);
    QCOMPARE(rowNames(p), QStringList{"/media/c.ogg"});
    QCOMPARE(p.mediaInfo.value("/media/c.ogg").title, QStringLiteral("Q"));
}

namespace {
QStringList traced;
void traceHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    traced << message;
}
} // namespace

void IdentifyPlayerTest::debugTracesEchoTheLinesUnchanged()
{
    Player p;
    p.settings.debug = true;
    p.identifying = true;
    PlayerTestAccess::raw(p) = "Playing /media/%s.wav.\nA:   1.0 (01.0) of 3.0\rID_LENGTH=3\nStarting playback...\n";
    traced.clear();
    const QtMessageHandler previous = qInstallMessageHandler(traceHandler);
    PlayerTestAccess::finishPass(p);
    qInstallMessageHandler(previous);

    QVERIFY(traced.contains(QStringLiteral("Playing /media/%s.wav.")));
    QVERIFY(traced.contains(QStringLiteral("/media/%s.wav selected.")));
    QVERIFY(traced.contains(QStringLiteral("ID_LENGTH=3")));
    QVERIFY(traced.contains(QStringLiteral("Starting playback...")));
    QVERIFY(traced.contains(QStringLiteral("/media/%s.wav added.")));
    QVERIFY(!traced.join(QLatin1Char('\n')).contains(QLatin1String("A:")));
}

void IdentifyPlayerTest::emptyRequestChangesNothing()
{
    Player p;
    p.identifyOutputUtf8 = QStringLiteral("old");
    p.identifyFiles(QStringList());
    QVERIFY(!p.identifying);
    QVERIFY(!p.waitDialog->isVisible());
    QVERIFY(!p.process->isRunning());
    QCOMPARE(p.identifyOutputUtf8, QStringLiteral("old"));
}

void IdentifyPlayerTest::commandLineKeepsNamesFromBeingOptions()
{
    useFake("slow");
    Player p;
    const QString umlaut = QString::fromUtf8("/media/\xc3\xbc.mp3");
    p.identifyFiles(QStringList{QStringLiteral("/media/a b.wav"), QStringLiteral("-vo"), umlaut});
    QVERIFY(p.identifying);
    QVERIFY(p.waitDialog->isVisible());
    QCOMPARE(p.process->args(),
             (QList<QByteArray>{"mplayer", "-identify", "-v", "-frames", "0", "-vo", "null", "-ao", "null",
                                "/media/a b.wav", "./-vo", umlaut.toUtf8()}));
    QVERIFY(waitIdle(p));
    QVERIFY(!p.waitDialog->isVisible());
}

void IdentifyPlayerTest::missingMplayerIsReportedOnceAndClearsTheFlags()
{
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    Player p;
    p.addingFiles = true;
    p.playAfterIdentify = true;
    p.identifyFile(QStringLiteral("/media/a.wav"));

    QVERIFY(!p.identifying);
    QVERIFY(!p.addingFiles);
    QVERIFY(!p.playAfterIdentify);
    QVERIFY(!p.waitDialog->isVisible());
    QMessageBox *box = PlayerTestAccess::startFailedBox(p);
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QVERIFY(box->text().contains(QLatin1String("mplayer could not be started")));
    QVERIFY(!box->isModal());

    p.addingFiles = true;
    p.identifyFile(QStringLiteral("/media/b.wav"));
    QCOMPARE(p.findChildren<QMessageBox *>().size(), 1);
    QVERIFY(!p.addingFiles);
    box->close();

    // Once mplayer is back the same window identifies again.
    useFake("");
    p.identifyFile(QStringLiteral("/media/c.wav"));
    QVERIFY(waitIdle(p));
    QCOMPARE(rowNames(p), QStringList{"/media/c.wav"});
}

void IdentifyPlayerTest::requestsWhileAPassRunsAreMergedIntoOnePass()
{
    useFake("slow");
    Player p;
    p.identifyFile(QStringLiteral("/media/a.wav"));
    p.identifyFile(QStringLiteral("/media/b.wav"));
    // A launcher document while the pass runs: its playback waits for its pass.
    p.playAfterIdentify = true;
    p.identifyFiles(QStringList{QStringLiteral("/media/c.wav"), QStringLiteral("/media/b.wav")});
    QCOMPARE(PlayerTestAccess::pending(p), (QStringList{"/media/b.wav", "/media/c.wav"}));
    QVERIFY(p.identifying);
    QVERIFY(!p.playAfterIdentify);

    // The first pass ends, the merged one starts over both waiting names.
    QTRY_VERIFY_WITH_TIMEOUT(PlayerTestAccess::pending(p).isEmpty(), 10000);
    QVERIFY(p.identifying);
    QVERIFY(p.playAfterIdentify);
    QCOMPARE(p.process->args().mid(9), (QList<QByteArray>{"/media/b.wav", "/media/c.wav"}));
    QVERIFY(waitIdle(p));
    QCOMPARE(rowNames(p), (QStringList{"/media/a.wav", "/media/b.wav", "/media/c.wav"}));
    QCOMPARE(p.mediaInfo.value("/media/c.wav").length, 3);
}

void IdentifyPlayerTest::requestDuringAnotherChildWaitsWithItsFlags()
{
    useFake("slow");
    Player p;
    QVERIFY(PlayerTestAccess::startOther(p, QStringList{QStringLiteral("sleep"), QStringLiteral("1")}));

    // As a launcher document arrives: both flags set, then the add.
    p.playAfterIdentify = true;
    p.addingFiles = true;
    p.identifyFile(QStringLiteral("/media/doc.wav"));
    QVERIFY(!p.identifying);
    QVERIFY(!p.playAfterIdentify);
    QVERIFY(!p.addingFiles);
    QCOMPARE(PlayerTestAccess::pending(p), QStringList{"/media/doc.wav"});

    // After the other child, the pass runs with what the request asked for.
    QTRY_VERIFY_WITH_TIMEOUT(p.identifying, 10000);
    QVERIFY(p.playAfterIdentify);
    QVERIFY(p.addingFiles);
    QTRY_COMPARE_WITH_TIMEOUT(rowNames(p), QStringList{"/media/doc.wav"}, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!p.playAfterIdentify, 10000);
}

void IdentifyPlayerTest::childCrashingMidPassKeepsWhatItFinished()
{
    useFake("crash");
    Player p;
    p.addingFiles = true;
    p.identifyFiles(QStringList{QStringLiteral("/media/a.wav"), QStringLiteral("/media/b.wav")});
    QVERIFY(waitIdle(p));
    QCOMPARE(rowNames(p), QStringList{"/media/a.wav"});
    QCOMPARE(p.mediaInfo.value("/media/a.wav").length, 10);
    QCOMPARE(p.mediaInfo.value("/media/b.wav").length, 20);
    QVERIFY(!p.addingFiles);
    QVERIFY(!p.waitDialog->isVisible());
}

void IdentifyPlayerTest::outputCutAtOddPlacesIsJoined()
{
    useFake("cut");
    Player p;
    p.settings.enc_mp3 = QStringLiteral("UTF-8");
    const QString name = QString::fromUtf8("/media/caf\xc3\xa9.mp3");
    p.identifyFile(name);
    QVERIFY(waitIdle(p));
    QCOMPARE(rowNames(p), QStringList{name});
    QCOMPARE(p.mediaInfo.value(name).length, 7);
    QCOMPARE(p.mediaInfo.value(name).title, QString::fromUtf8(" caf\xc3\xa9"));
}

VEMBA_TEST_MAIN_APP(IdentifyPlayerTest, QPEApplication)
#include "tst_identify_player.moc"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include "oprocess.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"
#include "slfileselector.h"
#include "testenv.h"
#include "testmedia.h"

#include <csignal>
#include <memory>

#include <sys/stat.h>

class PlayerTestAccess
{
public:
    static bool busy(Player &p) { return p.isIdentifying(); }
    static void setSilence(Player &p, int ms) { p.passSilenceMs = ms; }
};

// Names handed over as documents (the command line, the bus) or opened on
// the file page, with the real mplayer: what gives rows, in what order, and
// what the window says about the rest.
class TestPlaylistDocuments : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void namesHandedOver_data();
    void namesHandedOver();
    void commandLineKeepsItsOrder();
    void heldUpNameIsShownClean();

private:
    QString path(const QString &name) const { return media + QLatin1Char('/') + name; }
    QString messageOf(Player &p) const;
    bool sendDocument(const QString &document);
    // Runs the program on the arguments until it has added rows rows and
    // said what it was to say (and, when it is to play, started playing),
    // then ends it as a session would; its rows (as it saved them) and its
    // trace lines.
    void runProgram(const QStringList &arguments, int rows, const QString &said, QStringList *savedRows,
                    QString *trace, bool plays = false);

    QTemporaryDir tmp;
    QString media;
};

void TestPlaylistDocuments::initTestCase()
{
    QVERIFY(tmp.isValid());
    media = tmp.path() + QStringLiteral("/media");
    QVERIFY(QDir().mkpath(media + QStringLiteral("/folder")));
    testmedia::Id3v1 tag;
    tag.title = "Song";
    for (const char *name : {"song.mp3", "c.mp3", "a.mp3", "d.mp3", "b.mp3"})
        QVERIFY(testmedia::writeMp3(path(QLatin1String(name)), tag, 38));
    for (const char *name : {"folder/first.wav", "folder/second.wav", "folder/third.wav"})
        QVERIFY(testmedia::writeWav(path(QLatin1String(name)), 1));
    QVERIFY(testmedia::writeFile(path(QStringLiteral("folder/notes.txt")), "not a type that is added\n"));
    QVERIFY(testmedia::writeFile(path(QStringLiteral("notes.mp3")), "only words, no sound\n"));
    QVERIFY(testmedia::writeFile(path(QStringLiteral("odd\n\u202Ename.mp3")), "only words, no sound\n"));
    QVERIFY(testmedia::writeFile(path(QStringLiteral("empty.mp3")), QByteArray()));
    QVERIFY(testmedia::writeFile(path(QStringLiteral("list.m3u")), "song.mp3\ngone.mp3\nc.mp3\na.mp3\n"));
    QVERIFY(testmedia::writeFile(path(QStringLiteral("radio.pls")),
                                 "[playlist]\nFile1=http://127.0.0.1:9/x\nNumberOfEntries=1\n"));
}

QString TestPlaylistDocuments::messageOf(Player &p) const
{
    auto *box = p.findChild<QMessageBox *>(QStringLiteral("unopenedBox"));
    return box && box->isVisible() ? box->text() : QString();
}

bool TestPlaylistDocuments::sendDocument(const QString &document)
{
    QProcess qcop;
    qcop.start(qEnvironmentVariable("VEMBA_QCOP_TOOL"),
               {QStringLiteral("QPE/Application/vemba2"), QStringLiteral("setDocument(QString)"), document});
    if (!qcop.waitForStarted(vembatest::LongWait))
        return false;
    // The tool waits for the player's answer, which this thread gives.
    return QTest::qWaitFor([&qcop] { return qcop.state() == QProcess::NotRunning; }, vembatest::LongWait)
        && qcop.exitStatus() == QProcess::NormalExit && qcop.exitCode() == 0;
}

void TestPlaylistDocuments::runProgram(const QStringList &arguments, int rows, const QString &said,
                                       QStringList *savedRows, QString *trace, bool plays)
{
    // A home, and a bus, of its own: it is the only player of its session.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Settings")));
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("runtime")));
    QVERIFY(QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(testmedia::writeFile(home.path() + QStringLiteral("/Settings/vemba2.conf"),
                                 "[Player]\ndebug = 1\n[Playlist]\nsaveplaylist = 1\n"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    QProcess player;
    player.setProcessEnvironment(env);
    player.setProcessChannelMode(QProcess::MergedChannels);
    player.setWorkingDirectory(media);
    QString out;
    connect(&player, &QProcess::readyRead, this, [&] { out += QString::fromUtf8(player.readAll()); });
    player.start(QStringLiteral(VEMBA_PLAYER), arguments);
    QVERIFY(player.waitForStarted(vembatest::LongWait));
    const auto done = [&] {
        return out.count(QStringLiteral(" added.\n")) >= rows && (said.isEmpty() || out.contains(said))
            && (!plays || out.contains(QStringLiteral("Starting mplayer with options: ")));
    };
    QVERIFY2(QTest::qWaitFor(done, vembatest::LongWait), qPrintable(out.right(3000)));
    // Anything more it says about the same names comes with the same pass.
    QTest::qWait(500);
    QCOMPARE(::kill(pid_t(player.processId()), SIGTERM), 0);
    QVERIFY(QTest::qWaitFor([&] { return player.state() == QProcess::NotRunning; }, vembatest::LongWait));
    out += QString::fromUtf8(player.readAll());
    QCOMPARE(player.exitCode(), 0);
    QFile saved(home.path() + QStringLiteral("/Documents/.playlist/Playlist.m3u"));
    savedRows->clear();
    if (saved.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : saved.readAll().split('\n')) {
            const QString row = QString::fromUtf8(line).trimmed();
            if (!row.isEmpty() && !row.startsWith(QLatin1Char('#')))
                *savedRows << row;
        }
    }
    *trace = out;
}

void TestPlaylistDocuments::namesHandedOver_data()
{
    // line: the program's command line; bus: the qcop tool to a running
    // player; page: the file page, Return on a file, the add key on a folder.
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("said");
    // The rows, from the first, are what mplayer is started on.
    QTest::addColumn<bool>("plays");

    const QString one = QStringLiteral("1 file could not be opened: %1.");
    const QStringList none;
    for (const QString &way : {QStringLiteral("line"), QStringLiteral("bus"), QStringLiteral("page")}) {
        const auto row = [&way](const char *kind) -> QTestData & {
            return QTest::newRow(qPrintable(way + QLatin1Char(' ') + QLatin1String(kind))) << way;
        };
        // The file page only adds.
        const bool page = way == QLatin1String("page");
        row("media") << QStringLiteral("song.mp3") << QStringList{"song.mp3"} << QString() << !page;
        row("not media") << QStringLiteral("notes.mp3") << none << one.arg(QStringLiteral("notes.mp3 (not a media file)")) << false;
        row("0-byte") << QStringLiteral("empty.mp3") << none << one.arg(QStringLiteral("empty.mp3 (empty)")) << false;
        if (!page)
            row("missing") << QStringLiteral("missing.mp3") << none << one.arg(QStringLiteral("missing.mp3 (missing)")) << false;
        row("folder") << QStringLiteral("folder") << QStringList{"folder/first.wav", "folder/second.wav", "folder/third.wav"}
                      << QString() << !page;
        row(".m3u") << QStringLiteral("list.m3u") << QStringList{"song.mp3", "c.mp3", "a.mp3"}
                    << one.arg(QStringLiteral("gone.mp3 (missing)")) << !page;
        row(".pls, dead address") << QStringLiteral("radio.pls") << none << one.arg(QStringLiteral("http://127.0.0.1:9/x (Connection refused)")) << false;
        if (way == QLatin1String("bus"))
            row("line break, U+202E") << QStringLiteral("odd\n\u202Ename.mp3") << none << one.arg(QStringLiteral("odd  name.mp3 (not a media file)")) << false;
    }
}

void TestPlaylistDocuments::namesHandedOver()
{
    QFETCH(QString, way);
    QFETCH(QString, name);
    QFETCH(QStringList, rows);
    QFETCH(QString, said);
    QFETCH(bool, plays);
    QStringList expected;
    for (const QString &row : std::as_const(rows))
        expected << path(row);
    // Ends with the names, in order, from the first: the run starts there.
    const QString names = QLatin1Char(' ') + expected.join(QLatin1Char(' '));

    if (way == QLatin1String("line")) {
        QStringList saved;
        QString trace;
        // A relative name, as typed in a shell in the media folder.
        runProgram({name}, int(rows.size()), said, &saved, &trace, plays);
        QCOMPARE(saved, expected);
        QStringList told;
        QStringList runs;
        for (const QString &line : trace.split(QLatin1Char('\n'))) {
            if (line.contains(QLatin1String("could not be opened")))
                told << line;
            if (line.startsWith(QLatin1String("Starting mplayer with options: ")))
                runs << line.trimmed();
        }
        QCOMPARE(told, said.isEmpty() ? QStringList() : QStringList{said});
        QCOMPARE(runs.size(), plays ? 1 : 0);
        if (plays)
            QVERIFY2(runs.constFirst().endsWith(names), qPrintable(runs.constFirst()));
        return;
    }

    Player p;
    p.show();
    QTest::qWait(10);
    if (way == QLatin1String("bus")) {
        QVERIFY(sendDocument(path(name)));
    } else {
        p.stack->setCurrentWidget(p.fileSelector);
        p.updateButtons();
        p.fileSelector->setCurrentDir(media);
        QVERIFY(p.fileSelector->setSelected(path(name)));
        QTreeWidget *list = p.fileSelector->listWidget();
        list->setFocus();
        QTest::keyClick(list, QFileInfo(path(name)).isDir() ? Qt::Key_A : Qt::Key_Return);
    }
    QTest::qWait(10);
    QVERIFY(QTest::qWaitFor([&p] { return !PlayerTestAccess::busy(p); }, vembatest::LongWait));
    QStringList shown;
    for (int i = 0; i < p.form->playlist->topLevelItemCount(); ++i)
        shown << p.form->playlist->topLevelItem(i)->text(0);
    QCOMPARE(shown, expected);
    QCOMPARE(messageOf(p), said);
    if (plays)
        QTRY_VERIFY_WITH_TIMEOUT(!p.process->args().isEmpty(), vembatest::LongWait);
    const QString command = QString::fromUtf8(p.process->args().join(' '));
    if (plays)
        QVERIFY2(command.endsWith(names), qPrintable(command));
    else
        QCOMPARE(command, QString());
}

// Four files on the command line: they are identified by one mplayer run,
// the first plays, and the one run goes on to the others in the order they
// were given.
void TestPlaylistDocuments::commandLineKeepsItsOrder()
{
    const QStringList given{"c.mp3", "a.mp3", "d.mp3", "b.mp3"};
    QStringList expected;
    for (const QString &name : given)
        expected << path(name);
    QStringList saved;
    QString trace;
    runProgram(given, 4, QStringLiteral("Starting mplayer with options: "), &saved, &trace);
    QCOMPARE(saved, expected);
    QStringList runs;
    QStringList passes;
    for (const QString &line : trace.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Starting mplayer with options: ")))
            runs << line.trimmed();
        // mplayer's own echo of its arguments, with -v.
        if (line.startsWith(QLatin1String("CommandLine: '-identify'")))
            passes << line.trimmed();
    }
    QStringList quoted;
    for (const QString &name : std::as_const(expected))
        quoted << QLatin1Char('\'') + name + QLatin1Char('\'');
    QCOMPARE(passes.size(), 1);
    QVERIFY2(passes.constFirst().endsWith(QLatin1Char(' ') + quoted.join(QLatin1Char(' '))),
             qPrintable(passes.constFirst()));
    QCOMPARE(runs.size(), 1);
    QVERIFY2(runs.constFirst().endsWith(QLatin1Char(' ') + expected.join(QLatin1Char(' '))), qPrintable(runs.constFirst()));
}

// A name mplayer holds up on (a pipe nobody writes) holds a line break and
// a direction override: the box shows them as blanks, as the rows would.
void TestPlaylistDocuments::heldUpNameIsShownClean()
{
    const QString name = path(QStringLiteral("held\nup\u202Eback.mp3"));
    QVERIFY(::mkfifo(QFile::encodeName(name).constData(), 0644) == 0);
    Player p;
    p.show();
    PlayerTestAccess::setSilence(p, 1500);
    QVERIFY(sendDocument(name));
    QVERIFY(QTest::qWaitFor([&p] { return !PlayerTestAccess::busy(p); }, vembatest::LongWait));
    // Told once, with its reason, among the names that gave no row.
    QCOMPARE(messageOf(p), QStringLiteral("1 file could not be opened: held up back.mp3 (no answer for 2 seconds)."));
    QVERIFY(!p.findChild<QMessageBox *>(QStringLiteral("startFailedBox")));
    QFile::remove(name);
}

VEMBA_TEST_MAIN_APP(TestPlaylistDocuments, QPEApplication)
#include "tst_playlistdocuments.moc"

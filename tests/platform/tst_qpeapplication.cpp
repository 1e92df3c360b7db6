/*
 * Tests QPEApplication: the Documents and Settings folders under the home directory, the
 * per-program application channel and its following a later rename, command-line documents turning
 * into setDocument messages once the event loop runs, quit() and raise() acting on the main
 * widget, and volumeChange decoding on the system channel. main prepares a test home and two
 * document files, changes into Documents so a relative name can resolve, and gives the application
 * a command line of its own. It also connects a recorder channel before the loop starts, so
 * startup messages are captured. QTest runs the slots in declaration order against that one
 * application and the shared globals, and runTool sends messages from a separate process.
 */
#include "qcopchannel.h"
#include "qcopenvelope.h"
#include "qpeapplication.h"
#include "testenv.h"

#include <QCloseEvent>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest/QtTest>

#include <unistd.h>

namespace {

// What arrived on the application channel, recorded from before the event
// loop first ran.
QStringList receivedDocuments;
// Set in main right after the recorder is connected and before qExec; true would mean documents
// were delivered while the application was being constructed, not once the loop runs.
bool anythingBeforeTheLoop = false;
QString absoluteDocument;
// The path the relative argument "second.ogg" should become, since main changes into Documents
// before building the application.
QString relativeDocumentResolved;

// Counts close events and can refuse them, so a test can tell that quit() went through closeEvent
// and respected its answer, not just hid the window.
class CloseCounter : public QWidget
{
public:
    int closes = 0;
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        if (refuse)
            event->ignore();
        else
            event->accept();
    }
};

// Runs the external tool named by VEMBA_QCOP_TOOL with the given arguments. Returns its exit code,
// or -1 if it does not start or does not finish within LongWait.
int runTool(const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(qEnvironmentVariable("VEMBA_QCOP_TOOL"), arguments);
    // The events go on meanwhile: the message reaches this process's socket.
    if (!p.waitForStarted(vembatest::LongWait))
        return -1;
    // qWaitFor keeps processing events while polling, unlike QProcess::waitForFinished, which
    // blocks this thread; the message the tool sends must be handled here while the tool runs.
    if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, vembatest::LongWait))
        return -1;
    return p.exitCode();
}

} // namespace

class TestQPEApplication : public QObject
{
    Q_OBJECT

private slots:
    void foldersAreUnderHome()
    {
        QCOMPARE(QPEApplication::documentDir(), QDir::homePath() + QStringLiteral("/Documents"));
        QCOMPARE(QPEApplication::settingsDir(), QDir::homePath() + QStringLiteral("/Settings"));
        QVERIFY(QFileInfo(QPEApplication::documentDir()).isDir());
        QVERIFY(QFileInfo(QPEApplication::settingsDir()).isDir());
    }

    void applicationChannelIsNamedAfterTheProgram()
    {
        auto *app = static_cast<QPEApplication *>(qApp);
        // Expected to match the argv[0] that main hands the application.
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("vemba2"));
        QCOMPARE(app->appChannelName(), QStringLiteral("QPE/Application/vemba2"));
        QVERIFY(QCopChannel::isRegistered(QStringLiteral("QPE/Application/vemba2")));
        QVERIFY(QCopChannel::isRegistered(QStringLiteral("QPE/System")));
    }

    void commandLineDocumentsArriveAsSetDocumentOnceTheLoopRuns()
    {
        // Works only as the first slot, while receivedDocuments still holds just the startup
        // messages.
        QVERIFY(!anythingBeforeTheLoop);
        // Order follows the command line: the absolute path as given, the relative one resolved
        // against the working directory, and the URL unchanged; "--some-option" produces no
        // message.
        QTRY_COMPARE_WITH_TIMEOUT(receivedDocuments, QStringList({ absoluteDocument, relativeDocumentResolved,
                                                      QStringLiteral("http://radio.example/stream") }), vembatest::LongWait);
        // Sent once only.
        QTest::qWait(200);
        // The extra wait after all three arrived would catch a second delivery of the same batch.
        QCOMPARE(receivedDocuments.size(), 3);
    }

    void launcherDocumentFromAnotherProcessArrives()
    {
        // Startup documents are cleared so only the tool's message is compared.
        receivedDocuments.clear();
        QCOMPARE(runTool({ QStringLiteral("QPE/Application/vemba2"), QStringLiteral("setDocument(QString)"),
                           QStringLiteral("/from/launcher.mp3") }),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(receivedDocuments, QStringList { QStringLiteral("/from/launcher.mp3") }, vembatest::LongWait);
    }

    void quitClosesTheMainWidgetLikeTheCloseButton()
    {
        auto *app = static_cast<QPEApplication *>(qApp);
        CloseCounter w;
        app->setMainWidget(&w);
        QCOMPARE(app->mainWidget(), &w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, vembatest::LongWait));

        // The window's own rules may refuse.
        w.refuse = true;
        // Refused close: closes reaches 1 but the widget must stay visible.
        QCopChannel::send(app->appChannelName(), QStringLiteral("quit()"));
        QTRY_COMPARE_WITH_TIMEOUT(w.closes, 1, vembatest::LongWait);
        QTest::qWait(50);
        QVERIFY(w.isVisible());

        // From another process, as the launcher sends it; accepted this time.
        w.refuse = false;
        QCOMPARE(runTool({ QStringLiteral("QPE/Application/vemba2"), QStringLiteral("quit()") }), 0);
        QTRY_COMPARE_WITH_TIMEOUT(w.closes, 2, vembatest::LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), vembatest::LongWait);
        // Reset so later slots, such as quitWithoutMainWidgetDoesNothingHarmful, find no main
        // widget; w is destroyed at the end of this scope.
        app->setMainWidget(nullptr);
    }

    void raiseBringsTheMainWidgetToTheFront_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("minimised") << QStringLiteral("minimised");
        QTest::newRow("maximised, then minimised") << QStringLiteral("maximised");
        QTest::newRow("covered by another window") << QStringLiteral("covered");
    }

    // raise() from another process, as a second start sends it: the main
    // widget is shown as it was before it was minimised, in front and active.
    void raiseBringsTheMainWidgetToTheFront()
    {
        QFETCH(QString, how);
        auto *app = static_cast<QPEApplication *>(qApp);
        QWidget w;
        app->setMainWidget(&w);
        // The maximised row checks that raise() brings back the maximised state, as compared at
        // the end.
        if (how == QLatin1String("maximised"))
            w.showMaximized();
        else
            w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, vembatest::LongWait));
        // The covered row leaves the window in its normal state, only behind another window.
        if (how != QLatin1String("covered")) {
            w.showMinimized();
            QTRY_VERIFY_WITH_TIMEOUT(w.isMinimized(), vembatest::LongWait);
        }
        // Another program's window, say, has the focus now.
        QWidget other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other, vembatest::LongWait));
        other.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(other.isActiveWindow(), vembatest::LongWait);
        QVERIFY(!w.isActiveWindow());

        QCOMPARE(runTool({ QStringLiteral("QPE/Application/vemba2"), QStringLiteral("raise()") }), 0);
        QTRY_VERIFY_WITH_TIMEOUT(w.isActiveWindow(), vembatest::LongWait);
        QVERIFY(w.isVisible());
        QVERIFY(!w.isMinimized());
        QCOMPARE(w.isMaximized(), how == QLatin1String("maximised"));
        QVERIFY(!other.isActiveWindow());
        app->setMainWidget(nullptr);
    }

    // Depends on every earlier slot resetting the main widget; it passes as long as handling
    // quit() causes no failure.
    void quitWithoutMainWidgetDoesNothingHarmful()
    {
        auto *app = static_cast<QPEApplication *>(qApp);
        QVERIFY(!app->mainWidget());
        QCopChannel::send(app->appChannelName(), QStringLiteral("quit()"));
        QTest::qWait(50);
    }

    void volumeChangeOnTheSystemChannel_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("muted");
        // QDataStream writes a qint32 as four big-endian bytes, so int32(1) is 00 00 00 01.
        auto int32 = [](qint32 v) {
            QByteArray d;
            QDataStream out(&d, QIODevice::WriteOnly);
            out << v;
            return d;
        };
        QTest::newRow("muted as int32") << int32(1) << true;
        QTest::newRow("not muted as int32") << int32(0) << false;
        // A single-byte payload is also expected to read as a bool.
        QTest::newRow("one-byte bool") << QByteArray(1, '\x01') << true;
    }

    void volumeChangeOnTheSystemChannel()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, muted);
        QSignalSpy spy(static_cast<QPEApplication *>(qApp), &QPEApplication::volumeChanged);
        QCopChannel::send(QStringLiteral("QPE/System"), QStringLiteral("volumeChange(bool)"), data);
        // Exactly one emission per message, with the decoded flag as its first argument.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, vembatest::LongWait);
        QCOMPARE(spy.at(0).at(0).toBool(), muted);
    }

    void volumeChangeFromEnvelopeAndFromAnotherProcess()
    {
        QSignalSpy spy(static_cast<QPEApplication *>(qApp), &QPEApplication::volumeChanged);
        {
            QCopEnvelope e(QStringLiteral("QPE/System"), QStringLiteral("volumeChange(bool)"));
            // The spy is checked only after this block ends and the envelope is destroyed.
            e << qint32(1);   // the mute flag travels as a 32-bit integer
        }
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, vembatest::LongWait);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        // The tool is given the flag as the text "0".
        QCOMPARE(runTool({ QStringLiteral("QPE/System"), QStringLiteral("volumeChange(bool)"), QStringLiteral("0") }), 0);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, vembatest::LongWait);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
    }

    void otherSystemMessagesAndBrokenDataAreIgnored()
    {
        QSignalSpy spy(static_cast<QPEApplication *>(qApp), &QPEApplication::volumeChanged);
        // A different system message, which must not emit volumeChanged.
        QCopChannel::send(QStringLiteral("QPE/System"), QStringLiteral("setBlankLCD(int)"), QByteArray(4, '\0'));
        // Two bytes match neither accepted shape, a four-byte int32 or a one-byte bool, so no
        // signal is expected.
        QCopChannel::send(QStringLiteral("QPE/System"), QStringLiteral("volumeChange(bool)"), QByteArray("\x01\x02", 2));
        // A fixed wait, because an absence cannot be waited for with QTRY.
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
    }

    void theChannelFollowsALaterApplicationName()
    {
        auto *app = static_cast<QPEApplication *>(qApp);
        QCoreApplication::setApplicationName(QStringLiteral("renamed"));
        QCOMPARE(app->appChannelName(), QStringLiteral("QPE/Application/renamed"));
        QVERIFY(QCopChannel::isRegistered(QStringLiteral("QPE/Application/renamed")));
        CloseCounter w;
        app->setMainWidget(&w);
        QCopChannel::send(QStringLiteral("QPE/Application/renamed"), QStringLiteral("quit()"));
        QTRY_COMPARE_WITH_TIMEOUT(w.closes, 1, vembatest::LongWait);
        app->setMainWidget(nullptr);
        // Restoring the name must also drop the registration of the renamed channel.
        QCoreApplication::setApplicationName(QStringLiteral("vemba2"));
        QVERIFY(!QCopChannel::isRegistered(QStringLiteral("QPE/Application/renamed")));
    }
};

// The application gets a command line of its own, as the player would:
// documents and an option among them. QTest gets the real one.
int main(int argc, char *argv[])
{
    // Created first, so the paths below are taken from the home directory it sets up.
    vembatest::TestHome home;
    const QString docs = QDir::homePath() + QStringLiteral("/Documents");
    QDir().mkpath(docs);
    absoluteDocument = docs + QStringLiteral("/First Song.mp3");
    relativeDocumentResolved = docs + QStringLiteral("/second.ogg");
    // Opening for writing creates the two files empty; if either fails, main returns 1 before any
    // test runs.
    for (const QString &f : { absoluteDocument, relativeDocumentResolved }) {
        QFile file(f);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
    }
    // The relative "second.ogg" on the application's command line resolves against this directory.
    if (::chdir(QFile::encodeName(docs).constData()) != 0)
        return 1;

    QByteArray a0("vemba2"), a1 = QFile::encodeName(absoluteDocument), a2("--some-option"),
        a3("second.ogg"), a4("http://radio.example/stream");
    // The array is null-terminated as argv is, and appArgc counts only the five arguments.
    char *appArgv[] = { a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr };
    int appArgc = 5;
    QPEApplication app(appArgc, appArgv);
    app.setAttribute(Qt::AA_Use96Dpi, true);

    // Listens on the application's own channel and records each setDocument(QString) payload. It
    // is connected before qExec starts the loop, so the messages sent once the loop runs are
    // caught.
    QCopChannel recorder(app.appChannelName());
    QObject::connect(&recorder, &QCopChannel::received, [](const QString &msg, const QByteArray &data) {
        if (msg != QLatin1String("setDocument(QString)"))
            return;
        QDataStream in(data);
        QString doc;
        in >> doc;
        receivedDocuments << doc;
    });
    // Taken after setup but before any event processing; the first test slot checks it is false.
    anythingBeforeTheLoop = !receivedDocuments.isEmpty();

    TestQPEApplication tc;
    // Records the source directory so QFINDTESTDATA can locate files relative to this test.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_qpeapplication.moc"

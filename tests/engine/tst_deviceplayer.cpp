/*
 * Checks the messages Player sends on the QPE/System QCop channel for suspend intervals and LCD
 * blanking, together with the lcdBlanked flag and the debug trace each call leaves. One Player
 * serves the whole case, and init turns its debug flag off before each test. A QCopChannel
 * listener with a QSignalSpy records what arrives, and messagesOf picks out the named messages and
 * decodes their qint32 arguments. Messages do not arrive at once, so tests wait with
 * QTRY_COMPARE_WITH_TIMEOUT.
 */
#include "testenv.h"

#include "player.h"
#include "qcopchannel.h"
#include "qpeapplication.h"

#include <QDataStream>
#include <QSignalSpy>

#include <memory>

namespace {

// Filled by captureMessage only while messages() has it installed around the call under test.
QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    capturedMessages << text;
}

struct Message
{
    QString name;
    QList<qint32> args;
};

// The messages of the given names that reached the listener, with their
// int arguments decoded.
QList<Message> messagesOf(const QSignalSpy &spy, const QStringList &names)
{
    QList<Message> out;
    for (const QList<QVariant> &call : spy) {
        // Each spy entry holds the message name first and its argument bytes second.
        const QString name = call.at(0).toString();
        if (!names.contains(name))
            continue;
        Message m{name, {}};
        QDataStream in(call.at(1).toByteArray());
        qint32 value = 0;
        // Reads qint32 values until the data ends; a short or bad tail stops the loop instead of
        // adding a half-read value.
        while (!in.atEnd()) {
            in >> value;
            if (in.status() != QDataStream::Ok)
                break;
            m.args << value;
        }
        out << m;
    }
    return out;
}

} // namespace

class TestDevicePlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void messages_data();
    void messages();
    void intervalsWithoutSystemConfiguration();
    void twoBlanksSendTwice();

private:
    std::unique_ptr<Player> player;
};

void TestDevicePlayer::initTestCase()
{
    // Made once for the whole case. The tests change its fields, so init resets the debug flag and
    // messages() sets the other fields it relies on.
    player = std::make_unique<Player>();
}

void TestDevicePlayer::cleanupTestCase()
{
    player.reset();
}

void TestDevicePlayer::init()
{
    player->settings.debug = false;
}

void TestDevicePlayer::messages_data()
{
    QTest::addColumn<int>("call");   // 0 suspend off, 1 suspend on, 2 blank, 3 unblank
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<qint32>>("args");
    QTest::addColumn<bool>("blanked");   // lcdBlanked afterwards
    QTest::addColumn<QStringList>("trace");

    const QString intervals = QStringLiteral("setScreenSaverIntervals(int,int,int)");
    const QString blank = QStringLiteral("setBlankLCD(int)");
    // Suspend off sends the intervals 0, 0, 0, and suspend on sends the three suspendIntervals the
    // test sets, 7, 8 and 9. Only the suspend rows with debug on expect a trace line; the LCD rows
    // expect none, even with debug on.
    QTest::newRow("suspend off") << 0 << false << intervals << QList<qint32>{0, 0, 0} << false
                                 << QStringList();
    QTest::newRow("suspend off, debug") << 0 << true << intervals << QList<qint32>{0, 0, 0} << false
                                        << QStringList{QStringLiteral("Disabling suspend")};
    QTest::newRow("suspend on") << 1 << false << intervals << QList<qint32>{7, 8, 9} << false
                                << QStringList();
    QTest::newRow("suspend on, debug")
        << 1 << true << intervals << QList<qint32>{7, 8, 9} << false
        << QStringList{QStringLiteral("Enabling suspend with 7 8 9")};
    QTest::newRow("blank") << 2 << true << blank << QList<qint32>{1} << true << QStringList();
    QTest::newRow("unblank") << 3 << true << blank << QList<qint32>{0} << false << QStringList();
}

void TestDevicePlayer::messages()
{
    QFETCH(int, call);
    QFETCH(bool, debug);
    QFETCH(QString, message);
    QFETCH(QList<qint32>, args);
    QFETCH(bool, blanked);
    QFETCH(QStringList, trace);

    player->suspendIntervals[0] = 7;
    player->suspendIntervals[1] = 8;
    player->suspendIntervals[2] = 9;
    player->settings.debug = debug;
    // Only the two LCD calls may change the flag, and each must change it.
    player->lcdBlanked = call == 3;

    // The listener exists before the call, so the message the call sends is not missed.
    QCopChannel listener(QStringLiteral("QPE/System"));
    QSignalSpy spy(&listener, &QCopChannel::received);
    capturedMessages.clear();
    // The handler is installed only around the call, so lines logged later, while waiting for
    // delivery, are not compared.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    switch (call) {
    case 0: player->setSuspendEnabled(false); break;
    case 1: player->setSuspendEnabled(true); break;
    case 2: player->blankLCD(); break;
    case 3: player->unblankLCD(); break;
    }
    qInstallMessageHandler(previous);
    QCOMPARE(capturedMessages, trace);
    QCOMPARE(player->lcdBlanked, blanked);

    const QStringList names{message};
    // Waits until exactly one such message is there; messagesOf runs again on each retry as new
    // entries reach the spy.
    QTRY_COMPARE_WITH_TIMEOUT(messagesOf(spy, names).size(), 1, vembatest::LongWait);
    const Message m = messagesOf(spy, names).first();
    QCOMPARE(m.args, args);
    // The window hears its own blank message; it must agree with the call.
    QCOMPARE(player->lcdBlanked, blanked);
}

void TestDevicePlayer::intervalsWithoutSystemConfiguration()
{
    // No qpe configuration exists in the test's home: a new window hands the
    // system 20, 30 and 60 back.
    QFile::remove(QPEApplication::settingsDir() + QStringLiteral("/qpe.conf"));
    Player fresh;
    QCopChannel listener(QStringLiteral("QPE/System"));
    QSignalSpy spy(&listener, &QCopChannel::received);
    fresh.setSuspendEnabled(true);
    const QStringList names{QStringLiteral("setScreenSaverIntervals(int,int,int)")};
    QTRY_COMPARE_WITH_TIMEOUT(messagesOf(spy, names).size(), 1, vembatest::LongWait);
    QCOMPARE(messagesOf(spy, names).first().args, (QList<qint32>{20, 30, 60}));
}

void TestDevicePlayer::twoBlanksSendTwice()
{
    QCopChannel listener(QStringLiteral("QPE/System"));
    QSignalSpy spy(&listener, &QCopChannel::received);
    // The second blank is sent although lcdBlanked is already true: the test waits for two
    // messages, each with argument 1.
    player->blankLCD();
    player->blankLCD();
    const QStringList names{QStringLiteral("setBlankLCD(int)")};
    QTRY_COMPARE_WITH_TIMEOUT(messagesOf(spy, names).size(), 2, vembatest::LongWait);
    for (const Message &m : messagesOf(spy, names))
        QCOMPARE(m.args, QList<qint32>{1});
    // Leaves the shared window unblanked for the tests that follow.
    player->unblankLCD();
}

VEMBA_TEST_MAIN_APP(TestDevicePlayer, QPEApplication)
#include "tst_deviceplayer.moc"

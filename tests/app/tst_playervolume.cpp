/*
 * Tests how Player reads, steps, clamps, stores and announces the system volume. Each test writes
 * the qpe Volume group before a new Player is built, listens on the QPE/System QCop channel
 * through a signal spy, and empties the spy with a marker round trip, so announcements() lists
 * only the volumeChange(bool) messages of the test itself. Checks read back both VolumePercent and
 * VolumeRightPercent and compare the announced mute flags in the order they came.
 */
#include <QDataStream>
#include <algorithm>
#include <QSignalSpy>

#include "config.h"
#include "devicepaths.h"
#include "player.h"
#include "qcopchannel.h"
#include "qpeapplication.h"
#include "testenv.h"

// The system volume: the "qpe" Volume entries, the level's range, mute and
// the announcements on QPE/System.
class TestPlayerVolume : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readAtStart_data();
    void readAtStart();
    void steps_data();
    void steps();
    void setVolumeClamps_data();
    void setVolumeClamps();
    void muteKeepsTheLevel();
    void noticeFromElsewhere();

private:
    // Entries of the Volume group; a negative number leaves the entry out.
    static void writeSystem(bool mute, int percent, int rightPercent);
    static int entry(const QString &key);
    // The mute flags of the volumeChange(bool) messages seen so far.
    QList<int> announcements();
    void settle();

    Player *player = nullptr;
    QCopChannel *listener = nullptr;
    QSignalSpy *messages = nullptr;
};

void TestPlayerVolume::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("vemba2"));
    // No mixer on this machine: the level lives in the system configuration.
    DevicePaths::setMixerDevice(QStringLiteral("/nonexistent/mixer"));
}

void TestPlayerVolume::init()
{
    // Written before the Player is built, since it reads the level when constructed; a test
    // needing other start values builds its own Player.
    writeSystem(false, 50, 50);
    listener = new QCopChannel(QStringLiteral("QPE/System"));
    messages = new QSignalSpy(listener, &QCopChannel::received);
    player = new Player;
    // Settling after construction also drops anything the new Player announced while starting.
    settle();
}

// Messages of earlier tests may still be on their way; a marker sent now
// arrives after all of them.
void TestPlayerVolume::settle()
{
    QCopChannel::send(QStringLiteral("QPE/System"), QStringLiteral("marker()"));
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(messages->cbegin(), messages->cend(), [](const QList<QVariant> &m) {
        return m.at(0).toString() == QLatin1String("marker()");
    }), vembatest::LongWait);
    messages->clear();
}

void TestPlayerVolume::cleanup()
{
    delete player;
    delete messages;
    delete listener;
    player = nullptr;
}

void TestPlayerVolume::writeSystem(bool mute, int percent, int rightPercent)
{
    Config qpe(QStringLiteral("qpe"));
    qpe.setGroup(QStringLiteral("Volume"));
    // Clearing first removes entries left by an earlier test, so an omitted entry is really
    // absent.
    qpe.clearGroup();
    qpe.writeEntry(QStringLiteral("VolumeMute"), mute);
    // Only -1 leaves an entry out; other negatives such as -7 are written, so readAtStart can test
    // a stored negative level.
    if (percent >= 0 || percent < -1)
        qpe.writeEntry(QStringLiteral("VolumePercent"), percent);
    if (rightPercent >= 0 || rightPercent < -1)
        qpe.writeEntry(QStringLiteral("VolumeRightPercent"), rightPercent);
}

int TestPlayerVolume::entry(const QString &key)
{
    Config qpe(QStringLiteral("qpe"));
    qpe.setGroup(QStringLiteral("Volume"));
    // -1 means the key is absent.
    return qpe.hasKey(key) ? qpe.readNumEntry(key, -1000) : -1;
}

QList<int> TestPlayerVolume::announcements()
{
    // Delivers pending QCop messages into the spy before it is read.
    QCoreApplication::processEvents();
    QList<int> flags;
    for (const QList<QVariant> &m : std::as_const(*messages)) {
        if (m.at(0).toString() != QLatin1String("volumeChange(bool)"))
            continue;
        QDataStream in(m.at(1).toByteArray());
        qint32 flag = -1;
        in >> flag;
        // An argument that does not decode as a qint32 is listed as -1, so it shows up in a
        // comparison instead of vanishing.
        flags.append(in.status() == QDataStream::Ok ? flag : -1);
    }
    return flags;
}

void TestPlayerVolume::readAtStart_data()
{
    QTest::addColumn<bool>("mute");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("volume");
    QTest::newRow("stored level") << false << 70 << 70 << 70;
    // A missing or negative level starts at 50, one above 100 at 100.
    QTest::newRow("nothing stored") << false << -1 << -1 << 50;
    QTest::newRow("stored too high") << false << 150 << 150 << 100;
    QTest::newRow("stored negative") << false << -7 << -7 << 50;
    // When muted, the level comes from VolumeRightPercent (40, not 10); without that entry
    // VolumePercent is used.
    QTest::newRow("muted, kept level") << true << 10 << 40 << 40;
    QTest::newRow("muted, no kept level") << true << 30 << -1 << 30;
}

void TestPlayerVolume::readAtStart()
{
    QFETCH(bool, mute);
    QFETCH(int, percent);
    QFETCH(int, right);
    QFETCH(int, volume);
    // The Player from init has already read its level, so the entries are rewritten and a new
    // Player is built.
    delete player;
    writeSystem(mute, percent, right);
    player = new Player;
    QCOMPARE(player->volume, volume);
    QCOMPARE(player->muted, mute);
}

void TestPlayerVolume::steps_data()
{
    QTest::addColumn<bool>("mute");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("volume");
    // Steps are 5 and kept within 0..100: 98 up gives 100, 3 down gives 0; a muted step changes
    // the level and stays muted.
    QTest::newRow("98 up") << false << 98 << true << 100;
    QTest::newRow("100 up") << false << 100 << true << 100;
    QTest::newRow("3 down") << false << 3 << false << 0;
    QTest::newRow("0 down") << false << 0 << false << 0;
    QTest::newRow("50 up") << false << 50 << true << 55;
    QTest::newRow("muted 40 up") << true << 40 << true << 45;
    QTest::newRow("muted 2 down") << true << 2 << false << 0;
}

void TestPlayerVolume::steps()
{
    QFETCH(bool, mute);
    QFETCH(int, level);
    QFETCH(bool, up);
    QFETCH(int, volume);
    // Another party changed the system volume since the start.
    writeSystem(mute, level, level);
    // The step starts from the level just written, not from the 50 the Player read at start: 98 up
    // gives 100, not 55.
    if (up)
        player->volumeUp();
    else
        player->volumeDown();
    QCOMPARE(player->volume, volume);
    QCOMPARE(player->muted, mute);
    // Both entries take the new level, muted or not.
    QCOMPARE(entry(QStringLiteral("VolumePercent")), volume);
    QCOMPARE(entry(QStringLiteral("VolumeRightPercent")), volume);
    // Written and announced also when the level did not change.
    QTRY_COMPARE_WITH_TIMEOUT(announcements(), QList<int>{mute ? 1 : 0}, vembatest::LongWait);
}

void TestPlayerVolume::setVolumeClamps_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("volume");
    QTest::newRow("-20") << -20 << 0;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("64") << 64 << 64;
    QTest::newRow("100") << 100 << 100;
    QTest::newRow("250") << 250 << 100;
}

void TestPlayerVolume::setVolumeClamps()
{
    QFETCH(int, value);
    QFETCH(int, volume);
    // setVolume clamps to 0..100 before storing: -20 stores 0, 250 stores 100.
    player->setVolume(value);
    QCOMPARE(player->volume, volume);
    QCOMPARE(entry(QStringLiteral("VolumePercent")), volume);
    QCOMPARE(entry(QStringLiteral("VolumeRightPercent")), volume);
    // Even a level set directly out of range is never stored.
    player->volume = value;
    player->writeVolume();
    QCOMPARE(entry(QStringLiteral("VolumePercent")), volume);
}

void TestPlayerVolume::muteKeepsTheLevel()
{
    player->setVolume(60);
    // Drops the announcement of setVolume, so the list below starts empty.
    settle();
    player->setMute(true);
    QVERIFY(player->muted);
    // Muting keeps the stored level at 60 rather than writing 0.
    QCOMPARE(entry(QStringLiteral("VolumePercent")), 60);
    QCOMPARE(entry(QStringLiteral("VolumeRightPercent")), 60);
    QTRY_COMPARE_WITH_TIMEOUT(announcements(), QList<int>{1}, vembatest::LongWait);
    // The notice coming back only sets the flag.
    QCOMPARE(player->muted, true);
    QCOMPARE(player->volume, 60);

    // A step while muted changes the kept level and stays muted.
    player->volumeUp();
    QCOMPARE(player->volume, 65);
    QVERIFY(player->muted);
    QTRY_COMPARE_WITH_TIMEOUT(announcements(), (QList<int>{1, 1}), vembatest::LongWait);

    player->setMute(false);
    QVERIFY(!player->muted);
    QCOMPARE(player->volume, 65);
    // Unmuting announces 0, and after that notice comes back the level is still 65, the stored
    // one.
    QTRY_COMPARE_WITH_TIMEOUT(announcements(), (QList<int>{1, 1, 0}), vembatest::LongWait);
    QCOMPARE(player->volume, 65);
    QVERIFY(!player->muted);
    // Steps work from the kept level: 65 down to 60.
    player->volumeDown();
    QCOMPARE(player->volume, 60);
}

void TestPlayerVolume::noticeFromElsewhere()
{
    player->setVolume(20);
    settle();
    // The stored level changes behind the Player's back to 33 while it holds 20.
    writeSystem(false, 33, 33);
    QByteArray muted;
    QDataStream(&muted, QIODevice::WriteOnly) << qint32(1);
    QCopChannel::send(QStringLiteral("QPE/System"), QStringLiteral("volumeChange(bool)"), muted);
    QTRY_VERIFY_WITH_TIMEOUT(player->muted, vembatest::LongWait);
    // A mute notice only sets the flag and leaves the level at 20.
    QCOMPARE(player->volume, 20);

    QByteArray unmuted;
    QDataStream(&unmuted, QIODevice::WriteOnly) << qint32(0);
    QCopChannel::send(QStringLiteral("QPE/System"), QStringLiteral("volumeChange(bool)"), unmuted);
    // An unmute notice rereads the stored level, so 33 replaces 20.
    QTRY_COMPARE_WITH_TIMEOUT(player->volume, 33, vembatest::LongWait);
    QVERIFY(!player->muted);
    // Nothing is announced in answer.
    QCOMPARE(announcements(), (QList<int>{1, 0}));
}

VEMBA_TEST_MAIN_APP(TestPlayerVolume, QPEApplication)
#include "tst_playervolume.moc"
